// The invitation and recording messages: inviting an H.323 terminal, switching application
// sharing towards H.323, the server-side recording and the cloud recording with its state.
#pragma once

#include "OrvoSID.h"
#include "OrvoSvrDataPdu.h"
#include "OrvoSvrPduBase.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// 118, up: invite an H.323 user; the payload (the encoded conference detail) follows the strings
// to the end of the message and travels as further segments.
class COrvoSvrInviteH323UserRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 118 };
    COrvoSvrInviteH323UserRqstPdu();
    // Keeps a shared duplicate of aPayload, which stays the caller's.
    COrvoSvrInviteH323UserRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                  CRtString const& aGatewayIP, CRtString const& aMcuIP,
                                  CRtString const& aH323UserName, CRtMessageBlock const& aPayload);

    // The strings in the first segment, then the payload linked behind (free with DestroyChained).
    int Encode(CRtMessageBlock& aMb) const override;
    // The payload shares every byte after the third string.
    int Decode(CRtMessageBlock& aMb) override;
    // Header and strings; the payload is not counted.
    int GetLength() override;

    // Null when there is none; owned by the message.
    CRtMessageBlock* GetData() const { return m_Payload.Get(); }

    CRtString m_gatewayIP;
    CRtString m_mcuIP;
    CRtString m_H323UserName;

private:
    COrvoPduPayload m_Payload;
};

// 119, down: the invitation's result.
class COrvoSvrInviteH323UserRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 119 };
    COrvoSvrInviteH323UserRspnPdu();
    COrvoSvrInviteH323UserRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                  CRtString const& aGatewayIP, CRtString const& aMcuIP,
                                  CRtString const& aH323UserName, int aRetcode);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString m_gatewayIP;
    CRtString m_mcuIP;
    CRtString m_H323UserName;
    int m_retcode;
};

// A header-only request of the H.323 sharing switch; decoded, never acted on.
template <unsigned short TypeT>
class COrvoSvrAsToH323RqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = TypeT };
    COrvoSvrAsToH323RqstPdu() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}
    COrvoSvrAsToH323RqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination)
        : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination) {}
};

// A message whose body is one signed result word.
class COrvoSvrResultPdu : public COrvoSvrPduBase {
public:
    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int m_result;

protected:
    COrvoSvrResultPdu(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                      int aResult)
        : COrvoSvrPduBase(aType, aSource, aDestination), m_result(aResult) {}
};

// The answer of the H.323 sharing switch, or of the server-side recording (built from a result
// alone, both header identifiers empty).
template <unsigned short TypeT>
class COrvoSvrResultPduT : public COrvoSvrResultPdu {
public:
    enum { PDU_TYPE = TypeT };
    COrvoSvrResultPduT() : COrvoSvrResultPdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0) {}
    explicit COrvoSvrResultPduT(int aResult) : COrvoSvrResultPdu(PDU_TYPE, COrvoSID(), COrvoSID(), aResult) {}
    COrvoSvrResultPduT(COrvoSID const& aSource, COrvoSID const& aDestination, int aResult)
        : COrvoSvrResultPdu(PDU_TYPE, aSource, aDestination, aResult) {}
};

// 140 to 143: application sharing towards H.323 on and off.
typedef COrvoSvrAsToH323RqstPdu<140> COrvoSvrActivateAsToH323RqstPdu;
typedef COrvoSvrResultPduT<141> COrvoSvrActivateAsToH323RspnPdu;
typedef COrvoSvrAsToH323RqstPdu<142> COrvoSvrInactivateAsToH323RqstPdu;
typedef COrvoSvrResultPduT<143> COrvoSvrInactivateAsToH323RspnPdu;

// 155, both ways: start a cloud recording; five strings, then four 32-bit numbers.
class COrvoStartRecordPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 155, TEXT_COUNT = 5, NUMBER_COUNT = 4 };
    COrvoStartRecordPdu();
    COrvoStartRecordPdu(COrvoSID const& aSource, COrvoSID const& aDestination);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    // In wire order: the own identity in decimal, the caller's text, three texts of the
    // conference data.
    CRtString m_texts[TEXT_COUNT];
    // The caller's four arguments.
    unsigned m_numbers[NUMBER_COUNT];
};

// 156, both ways: stop the cloud recording; the header alone.
class COrvoStopRecordPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 156 };
    COrvoStopRecordPdu();
    COrvoStopRecordPdu(COrvoSID const& aSource, COrvoSID const& aDestination);
};

// 157, down: the recording state.
class COrvoRecordStateResponsePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 157 };
    COrvoRecordStateResponsePdu();

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int m_state;
    int m_IsRecording;
};

// 220, up: begin recording on the server (never decoded here).
class COrvoSvrPduUserBeginRecordRqst : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 220 };
    COrvoSvrPduUserBeginRecordRqst();
    COrvoSvrPduUserBeginRecordRqst(COrvoSID const& aSource, COrvoSID const& aDestination,
                                   CRtString const& aConfId, COrvoSID const& aNodeId, unsigned aWord);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString m_confID;
    COrvoSID m_nodeID;
    unsigned m_dwWord;
};

// 222, up: end recording on the server (never decoded here).
class COrvoSvrPduUserEndRecordRqst : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 222 };
    COrvoSvrPduUserEndRecordRqst();
    COrvoSvrPduUserEndRecordRqst(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CRtString const& aConfId, unsigned aWord);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString m_confID;
    unsigned m_dwWord;
};

// 221 and 223, down: the server-side recording's answers.
typedef COrvoSvrResultPduT<221> COrvoSvrPduUserBeginRecordRspn;
typedef COrvoSvrResultPduT<223> COrvoSvrPduUserEndRecordRspn;

// One identifier and one string as a byte string (identifier, then u16 length and bytes).
class COrvoSvrInviteH323UserData {
public:
    COrvoSvrInviteH323UserData() = default;
    COrvoSvrInviteH323UserData(COrvoSID const& aId, CRtString const& aText) : m_id(aId), m_text(aText) {}

    // 10001 (aBytes untouched) when the identifier is refused or the string is too long.
    int Encode(CRtString& aBytes) const;
    // 10001 when the two do not fit in aBytes.
    int Decode(CRtString const& aBytes);

    COrvoSID m_id;
    CRtString m_text;
};

// The factory's entries for the decodable types above (all but 220 and 222).
COrvoSvrPduTypeList OrvoSvrInvitePduTypes();
