// CSDPduBase: the root of the share-data messages (session-server units of types 401 to 431), the
// decoding factory of the types a link may receive, and the counts of messages made and destroyed.
#pragma once

#include <atomic>

#include "OrvoSID.h"
#include "OrvoSvrPduBase.h"
#include "RtMessageBlock.h"
#include "RtString.h"

class CSDPduBase : public COrvoSvrPduBase {
public:
    enum : unsigned short {
        SD_DATA_PUSH = 401,
        SD_DATA_PUSH_CONFIRM = 402,
        SD_DATA_PUSH_ABORT = 403,
        SD_DATA_PULL_RQST = 404,
        SD_DATA_PULL_RSPN = 405,
        SD_DATA_PULL_RSPN_FAIL = 406,
        SD_DATA_PULL_ABORT = 407,
        SD_DATA_INFO_NOTIFY = 408,
        SD_DATA_OWNN_NOTIFY = 409,
        SD_FILE_INFO_UPDATE = 410,
        SD_NODE_INFO_UPDATE = 411,
        SD_DATA_P2P_CONFIRM = 412,
        SD_NODE_JOIN_GROUP_RQST = 413,
        SD_NODE_JOIN_GROUP_RSPN = 414,
        SD_NODE_AUTH_RQST = 416,
        SD_NODE_AUTH_RSPN = 417,
        SD_FILE_INFO_RQST = 418,
        SD_SLAVE_CONNECT_GROUP_RQST = 419,
        SD_SLAVE_CONNECT_GROUP_RESP = 420,
        SD_SLAVE_JOIN_GROUP_RQST = 421,
        SD_SLAVE_JOIN_GROUP_RESP = 422,
        SD_FILE_INFO_RSPN = 423,
        SD_DATA_SEND_ITEM = 431,
    };
    // The header word: block data (401, 405, 431) or anything else.
    enum : unsigned { DATA_WORD = 5, COMMAND_WORD = 1 };

    // Priority 1; counts the message.
    CSDPduBase(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aWord);
    ~CSDPduBase() override;

    // The u16 type at the read position, nothing consumed; the block's peek result.
    static int PeekType(CRtMessageBlock const& aMb, unsigned short& aType);
    // On success aPdu holds one reference for the caller. 10001 for a type the factory does not
    // build, 10007 when the message cannot be made, else the message's Decode result.
    static int DecodePdu(CRtMessageBlock& aMb, CSDPduBase*& aPdu);
    // " [sd pdu c-%d d-%d]"
    static CRtString GetStatisticsTraceInfo();

    // 401, 405 and 431 carry block bytes.
    bool IsDataPdu() const;

    static std::atomic<int> s_pdu_createcount;
    static std::atomic<int> s_pdu_destoycount;
};
