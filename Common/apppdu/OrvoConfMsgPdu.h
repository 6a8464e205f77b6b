// The conference messages of conference control: channel requests and answers (11, 12), option
// requests and answers (13, 14), the roster count (15), tips (16), the create-session notice (17),
// the conference message (18), telephone notices (19), transparent user data (20) and the
// live-broadcast request and answer (30, 31).
#pragma once

#include <memory>

#include "OrvoConfPdu.h"
#include "OrvoSID.h"
#include "OrvoSvrDataPdu.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// One entry of a channel list: the channel's identifier (validity checked) and its type.
class COrvoChannInfo {
public:
    enum { DEFAULT_CHANN_TYPE = 0xFF, WIRE_LENGTH = COrvoSID::WIRE_LENGTH + 1 };

    COrvoChannInfo() : m_ChannType(DEFAULT_CHANN_TYPE) {}
    COrvoChannInfo(unsigned char aChannType, COrvoSID const& aChannId)
        : m_ChannId(aChannId), m_ChannType(aChannType) {}
    COrvoChannInfo(COrvoChannInfo const&) = default;
    COrvoChannInfo& operator=(COrvoChannInfo const&) = default;
    virtual ~COrvoChannInfo() = default;

    int GetLength() const { return WIRE_LENGTH; }
    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);

    COrvoSID const& GetChannId() const { return m_ChannId; }
    unsigned char GetChannType() const { return m_ChannType; }

private:
    COrvoSID m_ChannId;
    unsigned char m_ChannType;
};

// A u16 count and that many entries: the sender's array (borrowed) or, after a decode, one the
// list owns.
class COrvoChannInfoList {
public:
    COrvoChannInfoList() : m_ChannInfo(nullptr), m_wInfoNum(0) {}
    // aInfo (aCount entries) stays the caller's and must outlive the list.
    COrvoChannInfoList(COrvoChannInfo const* aInfo, unsigned short aCount)
        : m_ChannInfo(aInfo), m_wInfoNum(aCount) {}
    COrvoChannInfoList(COrvoChannInfoList const&) = delete;
    COrvoChannInfoList& operator=(COrvoChannInfoList const&) = delete;

    int GetLength() const { return 2 + m_wInfoNum * COrvoChannInfo::WIRE_LENGTH; }
    // 10001 for a count without its array.
    int Encode(CRtMessageBlock& aMb) const;
    // Replaces the entries; a count the remaining bytes cannot hold fails before anything is made,
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb);

    unsigned short GetInfoNum() const { return m_wInfoNum; }
    // 10001 when aIndex is not below the count.
    int GetChannInfo(unsigned aIndex, COrvoChannInfo& aInfo) const;

private:
    COrvoChannInfo const* m_ChannInfo;
    unsigned short m_wInfoNum;
    std::unique_ptr<COrvoChannInfo[]> m_OwnedChannInfo;
};

// 11: channel type u8, priority type u8, then the channel list.
class COrvoConfChannRqst : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 11 };

    COrvoConfChannRqst() : COrvoConfChannRqst(0, 0, nullptr, 0) {}
    // aInfo is borrowed until the message is destroyed.
    COrvoConfChannRqst(unsigned char aChanType, unsigned char aPriType, COrvoChannInfo const* aInfo,
                       unsigned short aCount)
        : COrvoConfPduBase(PDU_TYPE), m_ChanType(aChanType), m_PriType(aPriType), m_List(aInfo, aCount) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 + m_List.GetLength(); }

    unsigned char GetChanType() const { return m_ChanType; }
    unsigned char GetPriType() const { return m_PriType; }
    unsigned short GetInfoNum() const { return m_List.GetInfoNum(); }
    int GetChannInfo(unsigned aIndex, COrvoChannInfo& aInfo) const {
        return m_List.GetChannInfo(aIndex, aInfo);
    }

private:
    unsigned char m_ChanType;
    unsigned char m_PriType;
    COrvoChannInfoList m_List;
};

// 12: channel type u8, then the channel list.
class COrvoConfChannRspn : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 12 };

    COrvoConfChannRspn() : COrvoConfChannRspn(0, nullptr, 0) {}
    // aInfo is borrowed until the message is destroyed.
    COrvoConfChannRspn(unsigned char aChanType, COrvoChannInfo const* aInfo, unsigned short aCount)
        : COrvoConfPduBase(PDU_TYPE), m_ChanType(aChanType), m_List(aInfo, aCount) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 1 + m_List.GetLength(); }

    unsigned char GetChanType() const { return m_ChanType; }
    unsigned short GetInfoNum() const { return m_List.GetInfoNum(); }
    int GetChannInfo(unsigned aIndex, COrvoChannInfo& aInfo) const {
        return m_List.GetChannInfo(aIndex, aInfo);
    }

private:
    unsigned char m_ChanType;
    COrvoChannInfoList m_List;
};

// 13: option type u8.
class COrvoConfOptRqst : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 13 };

    explicit COrvoConfOptRqst(unsigned char aOptType = 0) : COrvoConfPduBase(PDU_TYPE), m_OptType(aOptType) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 1; }

    unsigned char GetOptType() const { return m_OptType; }

private:
    unsigned char m_OptType;
};

// 14: option type u8, option result i32.
class COrvoConfOptRspn : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 14 };

    explicit COrvoConfOptRspn(unsigned char aOptType = 0, int aOptResult = 0)
        : COrvoConfPduBase(PDU_TYPE), m_OptType(aOptType), m_nOptResult(aOptResult) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 5; }

    unsigned char GetOptType() const { return m_OptType; }
    int GetOptResult() const { return m_nOptResult; }

private:
    unsigned char m_OptType;
    int m_nOptResult;
};

// 15: the roster's total number, u16.
class COrvoconfRostNum : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 15 };

    explicit COrvoconfRostNum(unsigned short aTotalNum = 0)
        : COrvoConfPduBase(PDU_TYPE), m_wTotalNum(aTotalNum) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2; }

    unsigned short GeTtotalNum() const { return m_wTotalNum; }

private:
    unsigned short m_wTotalNum;
};

// 16: tips text, tips type u8.
class COrvoConfTipsInfo : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 16 };

    COrvoConfTipsInfo() : COrvoConfTipsInfo(CRtString(), 0) {}
    COrvoConfTipsInfo(CRtString const& aTipsInfo, unsigned char aTipsType)
        : COrvoConfPduBase(PDU_TYPE), m_strTipsInfo(aTipsInfo), m_TipsType(aTipsType) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetTipsInfo() const { return m_strTipsInfo; }
    unsigned char GetTipsType() const { return m_TipsType; }

private:
    CRtString m_strTipsInfo;
    unsigned char m_TipsType;
};

// 17: the type byte alone.
class COrvoConfNeedCreateSession : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 17 };

    COrvoConfNeedCreateSession() : COrvoConfPduBase(PDU_TYPE) {}

    int Decode(CRtMessageBlock&) { return RT_OK; }
};

// 18: message string, value u32, message type u8.
class COrvoConfMsg : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 18 };

    COrvoConfMsg() : COrvoConfMsg(0, 0, CRtString()) {}
    COrvoConfMsg(unsigned char aMsgType, unsigned aValue, CRtString const& aMsg)
        : COrvoConfPduBase(PDU_TYPE), m_strMsg(aMsg), m_dwValue(aValue), m_MsgType(aMsgType) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetMsg() const { return m_strMsg; }
    unsigned char GetMsgType() const { return m_MsgType; }
    unsigned GetVal() const { return m_dwValue; }

private:
    CRtString m_strMsg;
    unsigned m_dwValue;
    unsigned char m_MsgType;
};

// 19: node id (plain both ways), UT type u16, UT phone, UT name, UT error u32.
class COrvoConfUTPhone : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 19 };

    COrvoConfUTPhone() : COrvoConfUTPhone(COrvoSID(), 0, CRtString(), CRtString(), 0) {}
    COrvoConfUTPhone(COrvoSID const& aNodeId, unsigned short aUTType, CRtString const& aUTPhone,
                     CRtString const& aUTName, unsigned aUTError)
        : COrvoConfPduBase(PDU_TYPE),
          m_NodeId(aNodeId),
          m_wUTType(aUTType),
          m_strUTPhone(aUTPhone),
          m_strUTName(aUTName),
          m_dwUTError(aUTError) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    COrvoSID const& GetUTNodeID() const { return m_NodeId; }
    unsigned short GetUTType() const { return m_wUTType; }
    CRtString const& GetUTPhone() const { return m_strUTPhone; }
    CRtString const& GetUTName() const { return m_strUTName; }
    unsigned GetUTError() const { return m_dwUTError; }

private:
    COrvoSID m_NodeId;
    unsigned short m_wUTType;
    CRtString m_strUTPhone;
    CRtString m_strUTName;
    unsigned m_dwUTError;
};

// 20: every byte after the type is the payload, without a length.
class COrvoTransparentData : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 20 };

    COrvoTransparentData() : COrvoConfPduBase(PDU_TYPE) {}
    // Shares aData's readable bytes; aData stays the caller's.
    explicit COrvoTransparentData(CRtMessageBlock const& aData)
        : COrvoConfPduBase(PDU_TYPE), m_Payload(aData) {}

    // The type byte, then a duplicate of the payload linked behind aMb (sharing its bytes), which
    // aMb's chain owns: free it with DestroyChained.
    int Encode(CRtMessageBlock& aMb) const;
    // Cuts every byte left in aMb off as the payload.
    int Decode(CRtMessageBlock& aMb);
    // The type byte and the payload; only the type byte goes into aMb itself.
    int GetLength() const { return TYPE_LENGTH + static_cast<int>(m_Payload.GetLength()); }

    // Null when there is no payload; owned by the message.
    CRtMessageBlock* GetData() const { return m_Payload.Get(); }

private:
    COrvoPduPayload m_Payload;
};

// 30: a string and the live status u32 (2 by default).
class COrvoConfLiveRqst : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 30, DEFAULT_LIVE_STATUS = 2 };

    COrvoConfLiveRqst() : COrvoConfLiveRqst(CRtString(), DEFAULT_LIVE_STATUS) {}
    COrvoConfLiveRqst(CRtString const& aText, unsigned aLiveStatus)
        : COrvoConfPduBase(PDU_TYPE), m_strText(aText), m_dwLiveStatus(aLiveStatus) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetText() const { return m_strText; }
    unsigned GetLiveStatus() const { return m_dwLiveStatus; }

private:
    CRtString m_strText;
    unsigned m_dwLiveStatus;
};

// 31: the live status u32 (2 by default).
class COrvoConfLiveRspn : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 31, DEFAULT_LIVE_STATUS = 2 };

    explicit COrvoConfLiveRspn(unsigned aLiveStatus = DEFAULT_LIVE_STATUS)
        : COrvoConfPduBase(PDU_TYPE), m_dwLiveStatus(aLiveStatus) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 4; }

    unsigned GetLiveStatus() const { return m_dwLiveStatus; }

private:
    unsigned m_dwLiveStatus;
};
