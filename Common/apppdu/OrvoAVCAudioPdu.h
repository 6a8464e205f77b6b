// The audio/video control PDUs of speakers and the microphone, the audio codec, the voice
// parameters and the device lists: types 11, 12, 18, 19, 23, 29, 35 and 36.
#pragma once

#include <memory>
#include <vector>

#include "OrvoAVCPdu.h"
#include "OrvoSID.h"
#include "RtString.h"

// A user's microphone privilege as the audio component keeps it.
struct MICROPHONE_PRIVILEGE_INFO {
    unsigned dwUserId;
    unsigned char bActive;
};

// One decoded entry of the active-speaker notice.
struct CActiveUserInfo {
    unsigned dwUserId = 0;
    int nActive = 0;
};

// 11: source (plain), destination (plain), u8 count, then per user a u32 id and an i32 flag.
class COrvoAVCPduSpeakerActiveNotify : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 11, ENTRY_LENGTH = 8, MAX_ENTRIES = 0xFF };

    COrvoAVCPduSpeakerActiveNotify();
    // The vector and its entries are borrowed until the message is encoded; each flag byte
    // travels widened to an i32. More than 255 entries, or a null one, fail the encode.
    COrvoAVCPduSpeakerActiveNotify(COrvoSID const& aSrcId, COrvoSID const& aDestId,
                                   std::vector<MICROPHONE_PRIVILEGE_INFO*> const& aInfo);

    int Encode(CRtMessageBlock& aMb) const;
    // 10007 when the entry array cannot be made.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    COrvoSID const& GetSrcID() const { return m_SrcId; }
    COrvoSID const& GetDestID() const { return m_DestId; }
    unsigned char GetActiveNum() const;
    // From a decoded message only: 10001 when aIndex is not below the count or nothing was decoded.
    int GetActiveUserInfo(CActiveUserInfo& aInfo, unsigned char aIndex) const;

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    std::vector<MICROPHONE_PRIVILEGE_INFO*> const* m_pPrivilegeInfo;
    unsigned char m_ActiveNum;
    std::unique_ptr<CActiveUserInfo[]> m_pAcitveInfo;
};

// 12: source, muted speaker, i32 muted flag.
class COrvoAVCPduSpeakerMuteRqst : public COrvoAVCPduTwoIdFlag {
public:
    enum { PDU_TYPE = 12 };

    COrvoAVCPduSpeakerMuteRqst() : COrvoAVCPduSpeakerMuteRqst(COrvoSID(), COrvoSID(), 0) {}
    COrvoAVCPduSpeakerMuteRqst(COrvoSID const& aSrcId, COrvoSID const& aMutedSpeakerId, int aMuted)
        : COrvoAVCPduTwoIdFlag(PDU_TYPE, aSrcId, aMutedSpeakerId, aMuted) {}

    COrvoSID const& GetSrcId() const { return m_FirstId; }
    COrvoSID const& GetMutedSpeakerId() const { return m_SecondId; }
    int IsMuted() const { return m_nFlag; }
};

// 18: the requester asks to pass the microphone to the destination (flag non-zero) or to take
// it back (0).
class COrvoAVCPduPassOrBackMicro : public COrvoAVCPduTwoIdFlag {
public:
    enum { PDU_TYPE = 18 };

    COrvoAVCPduPassOrBackMicro() : COrvoAVCPduPassOrBackMicro(COrvoSID(), COrvoSID(), 0) {}
    COrvoAVCPduPassOrBackMicro(COrvoSID const& aRqstId, COrvoSID const& aDstId, int aPassMicro)
        : COrvoAVCPduTwoIdFlag(PDU_TYPE, aRqstId, aDstId, aPassMicro) {}

    COrvoSID const& GetRqstId() const { return m_FirstId; }
    COrvoSID const& GetDstId() const { return m_SecondId; }
    int IsPassMicro() const { return m_nFlag; }
};

// 36: the notice of a microphone passed or taken back.
class COrvoAVCPduPassOrBackMicroNotify : public COrvoAVCPduTwoIdFlag {
public:
    enum { PDU_TYPE = 36 };

    COrvoAVCPduPassOrBackMicroNotify() : COrvoAVCPduPassOrBackMicroNotify(COrvoSID(), COrvoSID(), 0) {}
    COrvoAVCPduPassOrBackMicroNotify(COrvoSID const& aSrcId, COrvoSID const& aDstId, int aPassMicro)
        : COrvoAVCPduTwoIdFlag(PDU_TYPE, aSrcId, aDstId, aPassMicro) {}

    COrvoSID const& GetSrcId() const { return m_FirstId; }
    COrvoSID const& GetDstId() const { return m_SecondId; }
    int IsPassMicro() const { return m_nFlag; }
};

// 19: source, u16 count, the speakers' identifiers, i32 new-speaker flag.
class COrvoAVCPduNewSpeaker : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 19 };

    COrvoAVCPduNewSpeaker();
    // aSpeakerIds (aCount of them) is borrowed until the message is encoded.
    COrvoAVCPduNewSpeaker(COrvoSID const& aSrcId, COrvoSID const* aSpeakerIds, unsigned short aCount,
                          int aNewSpeaker);

    int Encode(CRtMessageBlock& aMb) const;
    // 10007 when the identifier array cannot be made.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    // GetSpeakerNum() identifiers: the sender's array, or after decoding one the message owns.
    COrvoSID const* GetSpeakerId() const { return m_pSpeakerId; }
    unsigned short GetSpeakerNum() const { return m_wSpeakerNum; }
    int IsNewSpeaker() const { return m_nNewSpeaker; }

private:
    COrvoSID m_SrcId;
    COrvoSID const* m_pSpeakerId;
    unsigned short m_wSpeakerNum;
    int m_nNewSpeaker;
    std::unique_ptr<COrvoSID[]> m_pNewSpeakerId;
};

// 23: the audio codec to change to.
class COrvoAVAudioCodecChangRqst : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 23, DEFAULT_CODEC = 0xFF };

    explicit COrvoAVAudioCodecChangRqst(unsigned char aNewCodec = DEFAULT_CODEC)
        : COrvoAVCPduBase(PDU_TYPE), m_NewCodec(aNewCodec) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 1; }

    unsigned char GetNewCodec() const { return m_NewCodec; }

private:
    unsigned char m_NewCodec;
};

// 29: two identifiers and four voice parameters, whose meaning is the audio component's. The
// first two travel swapped: parameter 2, 1, 3, 4.
class COrvoAVCPduVoipParam : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 29 };

    COrvoAVCPduVoipParam();
    COrvoAVCPduVoipParam(COrvoSID const& aSrcId, COrvoSID const& aDestId, int aParam1, int aParam2,
                         unsigned aParam3, unsigned aParam4);

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 16; }

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    COrvoSID const& GetDestId() const { return m_DestId; }
    int GetParam1() const { return m_nParam1; }
    int GetParam2() const { return m_nParam2; }
    unsigned GetParam3() const { return m_dwParam3; }
    unsigned GetParam4() const { return m_dwParam4; }

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    int m_nParam1;
    int m_nParam2;
    unsigned m_dwParam3;
    unsigned m_dwParam4;
};

// 35: a user's list of audio or video devices: source, destination, u16 device type, u16 count,
// u16 selection, i32 enable-selection flag, then count strings.
class COrvoAVCPduAVDeviceInfo : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 35 };

    COrvoAVCPduAVDeviceInfo();
    COrvoAVCPduAVDeviceInfo(COrvoSID const& aSrcId, COrvoSID const& aDestId);

    int Encode(CRtMessageBlock& aMb) const;
    // Replaces the list with the received one; a count the remaining bytes cannot hold fails
    // before the list is sized.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    // n empty strings in place of the list.
    void SetSize(unsigned short aSize) { m_Values.assign(aSize, CRtString()); }
    unsigned short GetSize() const { return static_cast<unsigned short>(m_Values.size()); }
    // Ignored when aIndex is not below the count.
    void SetVal(unsigned short aIndex, CRtString const& aValue);
    // Empty when aIndex is not below the count.
    CRtString GetVal(unsigned short aIndex) const;
    void SetDeviceType(unsigned short aType) { m_wDeviceType = aType; }
    unsigned short GetDeviceType() const { return m_wDeviceType; }
    void SetSel(unsigned short aSel) { m_wSel = aSel; }
    unsigned short GetSel() const { return m_wSel; }
    void SetEnableSel(int aEnable) { m_nEnableSel = aEnable; }
    int GetEnableSel() const { return m_nEnableSel; }
    COrvoSID const& GetSrcId() const { return m_SrcId; }
    COrvoSID const& GetDestId() const { return m_DestId; }

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    unsigned short m_wDeviceType;
    unsigned short m_wSel;
    int m_nEnableSel;
    std::vector<CRtString> m_Values;
};
