// The controller-ping messages: what a client asks a controller before it connects to a conference,
// share-data or IM server, the controller's answers, and the decoder of every member of the family.
#pragma once

#include <vector>

#include "CmUserID.h"
#include "ConfDetailInfo.h"
#include "OrvoPduBase.h"
#include "OrvoSvrDataPdu.h"
#include "RtMessageBlock.h"
#include "RtString.h"
#include "TransportAddress.h"

// On the wire every member is its u16 type, then its body; strings are a u16 length and the bytes, a
// user id is site id then user id (two u32), an address is u16 port then the IP string, followed by
// the u32 protocol where a member says so.

// The root: a type from 10101 to 10118 and a single-thread reference count; a holder adds the first
// reference and its last release deletes the message.
class CGcPduBase : public CPduBaseEx<unsigned short> {
public:
    enum : unsigned short { BASE_TYPE = 10000, FIRST_TYPE = 10101, LAST_TYPE = 10118 };

    CGcPduBase() : CPduBaseEx<unsigned short>(BASE_TYPE) {}

protected:
    // Every member carries the type of its class from construction on.
    explicit CGcPduBase(unsigned short aType) : CGcPduBase() { m_Type = aType; }
};

// One ping server of a provider: two strings.
struct PingServerInfo {
    CRtString first;
    CRtString second;

    bool operator==(PingServerInfo const& aOther) const {
        return first == aOther.first && second == aOther.second;
    }
};

// A provider's ping servers: a string, then a u32 count and that many entries.
struct IspPingServersInfo {
    enum { MIN_SERVER_LENGTH = 4 };  // an entry of two empty strings

    CRtString isp;
    std::vector<PingServerInfo> servers;

    int GetLength() const;
    int Encode(CRtMessageBlock& aMb) const;
    // Replaces the list; a count the remaining bytes cannot hold fails before the list grows.
    int Decode(CRtMessageBlock& aMb);
};

// The body of the controller request (10101, 10107, and the start of 10109). This client neither
// sends nor handles it, so its fields are named by kind and position.
struct CGcCpRqstBody {
    unsigned short m_wWord1 = 0;
    CRtString m_strText1;
    CRtString m_strText2;
    CRtString m_strText3;
    CRtString m_strText4;
    CCmUserID m_userID;
    CRtString m_strText5;
    int m_nWord2 = 0;
    unsigned short m_wWord3 = 0;
    unsigned m_dwWord4 = 0;
    unsigned m_dwWord5 = 0;
    unsigned m_dwWord6 = 0;
    CRtString m_strText6;
    CRtString m_strText7;
    unsigned m_dwWord7 = 0;
    unsigned short m_wWord8 = 0;
    unsigned m_dwWord9 = 0;

    int GetLength() const;
    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
};

// 10101: a controller request; decoded only.
class CGcClientPduCpRqst : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10101 };

    CGcClientPduCpRqst();
    explicit CGcClientPduCpRqst(CGcCpRqstBody const& aBody);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;
    // The body alone, the type having been read already.
    int DecodeBody(CRtMessageBlock& aMb);

    CGcCpRqstBody m_body;

protected:
    CGcClientPduCpRqst(unsigned short aType, CGcCpRqstBody const& aBody);
};

// 10102: a controller answer with two addresses; decoded only.
class CGcClientPduCpRspn : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10102 };

    CGcClientPduCpRspn();
    CGcClientPduCpRspn(CRtString const& aText1, CRtString const& aText2, TransportAddress const& aFirst,
                       TransportAddress const& aSecond, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CRtString m_strText1;
    CRtString m_strText2;
    TransportAddress m_firstAddress;   // with protocol
    TransportAddress m_secondAddress;  // with protocol
    int m_result;
};

// 10103: the IM client's ping (ping type 0): cluster id, user id.
class CGcClientPduImPingRqst : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10103 };

    CGcClientPduImPingRqst();
    CGcClientPduImPingRqst(CRtString const& aClusterId, CCmUserID const& aUserId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CRtString m_clusterID;
    CCmUserID m_userID;

protected:
    CGcClientPduImPingRqst(unsigned short aType, CRtString const& aClusterId, CCmUserID const& aUserId);
};

// 10104: the IM controller's answer: result, user id, then two addresses without protocol.
class CGcClientPduImPingRspn : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10104 };
    enum : int {
        RESULT_SERVER_UNAVAILABLE = 8004,  // ping again
        RESULT_REDIRECT = 8005,            // the first address is the next controller to try
    };

    CGcClientPduImPingRspn();
    CGcClientPduImPingRspn(int aResult, CCmUserID const& aUserId, TransportAddress const& aFirst,
                           TransportAddress const& aSecond);

    int Encode(CRtMessageBlock& aMb) const override;
    // The addresses read back with protocol NET_PROTOCOL_NONE.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    int m_result;
    CCmUserID m_userID;
    TransportAddress m_firstAddress;
    TransportAddress m_secondAddress;

protected:
    CGcClientPduImPingRspn(unsigned short aType, int aResult, CCmUserID const& aUserId,
                           TransportAddress const& aFirst, TransportAddress const& aSecond);
};

// 10105: the IM client's ping for ping type 1; the layout of 10103.
class CGcClientPduQyPingRqst : public CGcClientPduImPingRqst {
public:
    enum : unsigned short { PDU_TYPE = 10105 };

    CGcClientPduQyPingRqst();
    CGcClientPduQyPingRqst(CRtString const& aClusterId, CCmUserID const& aUserId);
};

// 10106: the answer to 10105; the layout of 10104.
class CGcClientPduQyPingRspn : public CGcClientPduImPingRspn {
public:
    enum : unsigned short { PDU_TYPE = 10106 };

    CGcClientPduQyPingRspn();
    CGcClientPduQyPingRspn(int aResult, CCmUserID const& aUserId, TransportAddress const& aFirst,
                           TransportAddress const& aSecond);
};

// 10107: the layout of 10101; decoded only.
class CGcClientPduCpRqst_MultiAddress : public CGcClientPduCpRqst {
public:
    enum : unsigned short { PDU_TYPE = 10107 };

    CGcClientPduCpRqst_MultiAddress();
    explicit CGcClientPduCpRqst_MultiAddress(CGcCpRqstBody const& aBody);
};

// 10108, also the class of 10110: two strings, a counted list of addresses, one more address (all
// with protocol), the result. Decode keeps the type it reads, so a decoded 10110 reads 10110.
class CGcClientPduCpRspn_MultiAddress : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10108, SECOND_PDU_TYPE = 10110 };
    enum { MIN_ADDRESS_LENGTH = 8 };  // port, empty IP string, protocol

    CGcClientPduCpRspn_MultiAddress();
    CGcClientPduCpRspn_MultiAddress(CRtString const& aText1, CRtString const& aText2,
                                    std::vector<TransportAddress> const& aSrcServers,
                                    TransportAddress const& aTopServer, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    // Replaces the list; a count the remaining bytes cannot hold fails before the list grows.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CRtString m_strText1;
    CRtString m_strText2;
    std::vector<TransportAddress> m_srcServers;
    TransportAddress m_topServer;
    int m_result;

protected:
    CGcClientPduCpRspn_MultiAddress(unsigned short aType, CRtString const& aText1, CRtString const& aText2,
                                    std::vector<TransportAddress> const& aSrcServers,
                                    TransportAddress const& aTopServer, int aResult);
};

// 10109: the body of 10101, three strings, a word, then the rest of the message as an opaque block;
// decoded only. Encode links a shared duplicate of the block behind the fields (owned by the
// encoded chain: free it with DestroyChained); Decode takes every byte left as the block.
class CGcClientPduCpRqst_BoxVersion : public CGcClientPduCpRqst {
public:
    enum : unsigned short { PDU_TYPE = 10109 };

    CGcClientPduCpRqst_BoxVersion();
    // Keeps a shared duplicate of aBlock, which stays the caller's.
    CGcClientPduCpRqst_BoxVersion(CGcCpRqstBody const& aBody, CRtString const& aText8,
                                  CRtString const& aText9, CRtString const& aText10, unsigned aWord10,
                                  CRtMessageBlock const& aBlock);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    // The fields alone: the block travels in further segments.
    int GetLength() const override;

    // Null when empty; owned by the message.
    CRtMessageBlock* GetBlock() const { return m_block.Get(); }

    CRtString m_strText8;
    CRtString m_strText9;
    CRtString m_strText10;
    unsigned m_dwWord10;

private:
    COrvoPduPayload m_block;
};

// 10111: the conference ping: the conference, the user, the user's area, role, server type and the
// main conference server id.
class CGcClientPduConfPingRqst : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10111 };
    enum : unsigned { ROLE_HOST = 0x80000000u };
    enum : unsigned short { SERVER_TYPE_CONFERENCE = 1 };

    CGcClientPduConfPingRqst();
    CGcClientPduConfPingRqst(CConfDetailInfo const& aConfDetail, CCmUserID const& aUserId,
                             CRtString const& aUserArea, unsigned aRole, unsigned short aServerType,
                             unsigned aMainConferenceServerId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CConfDetailInfo const& GetConfDetailInfo() const { return m_confDetail; }
    CCmUserID const& GetUserID() const { return m_userID; }
    CRtString const& GetUserArea() const { return m_userArea; }
    unsigned GetRole() const { return m_role; }
    unsigned short GetServerType() const { return m_serverType; }
    unsigned GetMainConferenceServerID() const { return m_mainConfServerID; }
    bool IsHost() const { return (m_role & ROLE_HOST) != 0; }

private:
    CConfDetailInfo m_confDetail;
    CCmUserID m_userID;
    CRtString m_userArea;
    unsigned m_role;
    unsigned short m_serverType;
    unsigned m_mainConfServerID;
};

// 10112: the answer to the conference ping: the layout of 10108 (the list names the source servers,
// the single address the top server), then the u32 server id.
class CGcClientPduConfPingRspn : public CGcClientPduCpRspn_MultiAddress {
public:
    enum : unsigned short { PDU_TYPE = 10112 };
    enum : int {
        RESULT_REDIRECT = 40101,            // try the listed addresses next
        RESULT_SERVER_UNAVAILABLE = 40208,  // ping again
    };

    CGcClientPduConfPingRspn();
    CGcClientPduConfPingRspn(CRtString const& aText1, CRtString const& aText2,
                             std::vector<TransportAddress> const& aSrcServers,
                             TransportAddress const& aTopServer, int aResult, unsigned aServerId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    unsigned m_serverID;

protected:
    CGcClientPduConfPingRspn(unsigned short aType, CRtString const& aText1, CRtString const& aText2,
                             std::vector<TransportAddress> const& aSrcServers,
                             TransportAddress const& aTopServer, int aResult, unsigned aServerId);
};

// 10113: the share-data group ping: two strings, the user, three strings, then the group block.
// Encode links a shared duplicate of the block behind the fields (owned by the encoded chain: free
// it with DestroyChained, the request may go first); Decode takes every byte left as the block.
class CGcClientPduSDGroupPingRqst : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10113 };

    CGcClientPduSDGroupPingRqst();
    // Keeps a shared duplicate of aGroup, which stays the caller's.
    CGcClientPduSDGroupPingRqst(CRtString const& aText1, CRtString const& aText2, CCmUserID const& aUserId,
                                CRtString const& aText3, CRtString const& aText4, CRtString const& aText5,
                                CRtMessageBlock const& aGroup);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    // The fields alone: the group block travels in further segments.
    int GetLength() const override;

    // Null when empty; owned by the message.
    CRtMessageBlock* GetGroupBlock() const { return m_group.Get(); }

    CRtString m_strText1;
    CRtString m_strText2;
    CCmUserID m_userID;
    CRtString m_strText3;
    CRtString m_strText4;
    CRtString m_strText5;

private:
    COrvoPduPayload m_group;
};

// 10114: the answer to the group ping; the layout of 10112.
class CGcClientPduSDGroupPingRspn : public CGcClientPduConfPingRspn {
public:
    enum : unsigned short { PDU_TYPE = 10114 };

    CGcClientPduSDGroupPingRspn();
    CGcClientPduSDGroupPingRspn(CRtString const& aText1, CRtString const& aText2,
                                std::vector<TransportAddress> const& aSrcServers,
                                TransportAddress const& aTopServer, int aResult, unsigned aServerId);
};

// 10115: asks for the client's public address; the type alone.
class CGcClientPduGetClientPublicAddressRqst : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10115 };

    CGcClientPduGetClientPublicAddressRqst() : CGcPduBase(PDU_TYPE) {}
};

// 10116: the client's public address as a string.
class CGcClientPduGetClientPublicAddressRspn : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10116 };

    CGcClientPduGetClientPublicAddressRspn();
    explicit CGcClientPduGetClientPublicAddressRspn(CRtString const& aPublicAddress);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CRtString m_publicAddress;
};

// 10117: asks for the ping servers; one word.
class CGcClientPduGetPingServerAddressRqst : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10117 };
    enum : unsigned { DEFAULT_WORD = 1 };

    explicit CGcClientPduGetPingServerAddressRqst(unsigned aWord = DEFAULT_WORD);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    unsigned m_dwWord;
};

// 10118: two providers' ping servers and a word; the conference core uses the first record only.
class CGcClientPduGetPingServerAddressRspn : public CGcPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10118 };

    CGcClientPduGetPingServerAddressRspn();
    CGcClientPduGetPingServerAddressRspn(IspPingServersInfo const& aFirst, IspPingServersInfo const& aSecond,
                                         int aWord);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    IspPingServersInfo m_first;
    IspPingServersInfo m_second;
    int m_nWord;
};

class CGcClientPduDecoder {
public:
    // On success aPdu holds one reference, which the caller releases. 1236 (nothing consumed) for a
    // block without a type from 10101 to 10118, 10007 when the object cannot be made, else the
    // message's Decode result; aPdu is null unless the result is 0.
    static int DecodePdu(CRtMessageBlock& aMb, CGcPduBase*& aPdu);
};
