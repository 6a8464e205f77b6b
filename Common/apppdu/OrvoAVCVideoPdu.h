// The audio/video control PDUs of video: subscription, the shown and popped views, the loop, the
// video and filter parameters, the H.323 and synchronisation notices, the control notice, the
// B-frame start, the initial parameters and closing a video: types 17, 21, 22, 24 to 28, 30 to 32,
// 34 and 61. The numeric fields without a name belong to the video component.
#pragma once

#include "OrvoAVCPdu.h"
#include "OrvoSID.h"

// 17: source, i32 subscribe flag.
class COrvoAVCPduSubScribe : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 17 };

    COrvoAVCPduSubScribe() : COrvoAVCPduSubScribe(COrvoSID(), 0) {}
    COrvoAVCPduSubScribe(COrvoSID const& aSrcId, int aSubScribe)
        : COrvoAVCPduBase(PDU_TYPE), m_SrcId(aSrcId), m_nSubScribe(aSubScribe) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + COrvoSID::WIRE_LENGTH + 4; }

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    int IsSubScribe() const { return m_nSubScribe; }

private:
    COrvoSID m_SrcId;
    int m_nSubScribe;
};

// 21: source, the shown user, i32 new-show flag.
class COrvoAVCPduNewShow : public COrvoAVCPduTwoIdFlag {
public:
    enum { PDU_TYPE = 21 };

    COrvoAVCPduNewShow() : COrvoAVCPduNewShow(COrvoSID(), COrvoSID(), 0) {}
    COrvoAVCPduNewShow(COrvoSID const& aSrcId, COrvoSID const& aShowId, int aNewShow)
        : COrvoAVCPduTwoIdFlag(PDU_TYPE, aSrcId, aShowId, aNewShow) {}

    COrvoSID const& GetSrcId() const { return m_FirstId; }
    COrvoSID const& GetShowId() const { return m_SecondId; }
    int IsNewShow() const { return m_nFlag; }
};

// 22: i32 pop-view flag, then i32 screen flag.
class COrvoAVCPduPopShow : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 22 };

    // Screen first, then pop-view: the reverse of the wire order.
    explicit COrvoAVCPduPopShow(int aScreen = 0, int aPopView = 0)
        : COrvoAVCPduBase(PDU_TYPE), m_nPopView(aPopView), m_nScreen(aScreen) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 8; }

    int IsPopView() const { return m_nPopView; }
    int IsScreen() const { return m_nScreen; }

private:
    int m_nPopView;
    int m_nScreen;
};

// 24: i32 loop flag, u16 elapsed time, u16 loop count.
class COrvoAVCPduVideoLoop : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 24 };

    explicit COrvoAVCPduVideoLoop(int aLoop = 0, unsigned short aElipsTime = 0, unsigned short aLoopNum = 0)
        : COrvoAVCPduBase(PDU_TYPE), m_nLoop(aLoop), m_wElipsTime(aElipsTime), m_wLoopNum(aLoopNum) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 8; }

    int IsLoop() const { return m_nLoop; }
    unsigned short ElipsTime() const { return m_wElipsTime; }
    unsigned short LoopNum() const { return m_wLoopNum; }

private:
    int m_nLoop;
    unsigned short m_wElipsTime;
    unsigned short m_wLoopNum;
};

// The numeric fields of 25 behind its flags, in wire order. The last one may be missing from a
// received message.
struct CVideoParamFields {
    unsigned short wSizeIndex = 0;
    unsigned dwParam1 = 0;
    unsigned short wParam2 = 0;
    int nParam3 = 0;
    unsigned short wParam4 = 0;
    unsigned dwParam5 = 0;
};

// 25: source, destination, i32 set flag, i32 get flag, then the fields above.
class COrvoAVCPduVideoParam : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 25 };

    COrvoAVCPduVideoParam();
    COrvoAVCPduVideoParam(COrvoSID const& aSrcId, COrvoSID const& aDestId, int aSet, int aGet,
                          CVideoParamFields const& aFields);

    int Encode(CRtMessageBlock& aMb) const;
    // A message that ends before the last field leaves it as it was.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 8 + 18; }

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    COrvoSID const& GetDestId() const { return m_DestId; }
    int IsSet() const { return m_nSet; }
    int IsGet() const { return m_nGet; }
    // The picture size, 0 to 12, that applies when the get flag is 0.
    unsigned short GetSizeIndex() const { return m_Fields.wSizeIndex; }
    CVideoParamFields const& GetFields() const { return m_Fields; }

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    int m_nSet;
    int m_nGet;
    CVideoParamFields m_Fields;
};

// 26: source, destination, i32 set flag, i32 get flag, u32, i32.
class COrvoAVCPduVideoFilterParam : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 26 };

    COrvoAVCPduVideoFilterParam();
    // The get flag comes before the set flag here, unlike on the wire.
    COrvoAVCPduVideoFilterParam(COrvoSID const& aSrcId, COrvoSID const& aDestId, int aGet, int aSet,
                                unsigned aParam1, int aParam2);

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 16; }

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    COrvoSID const& GetDestId() const { return m_DestId; }
    int IsSet() const { return m_nSet; }
    int IsGet() const { return m_nGet; }
    unsigned GetParam1() const { return m_dwParam1; }
    int GetParam2() const { return m_nParam2; }

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    int m_nSet;
    int m_nGet;
    unsigned m_dwParam1;
    int m_nParam2;
};

// 27: three identifiers and an i32.
class COrvoAVCPduVideoH323Indication : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 27 };

    COrvoAVCPduVideoH323Indication();
    COrvoAVCPduVideoH323Indication(COrvoSID const& aFirstId, COrvoSID const& aSecondId,
                                   COrvoSID const& aThirdId, int aValue);

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 3 * COrvoSID::WIRE_LENGTH + 4; }

    COrvoSID const& GetFirstId() const { return m_FirstId; }
    COrvoSID const& GetSecondId() const { return m_SecondId; }
    COrvoSID const& GetThirdId() const { return m_ThirdId; }
    int GetValue() const { return m_nValue; }

private:
    COrvoSID m_FirstId;
    COrvoSID m_SecondId;
    COrvoSID m_ThirdId;
    int m_nValue;
};

// 28: three identifiers and four i32, the first two travelling swapped: 2, 1, 3, 4.
class COrvoAVCPduVideoSyncIndication : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 28 };

    COrvoAVCPduVideoSyncIndication();
    COrvoAVCPduVideoSyncIndication(COrvoSID const& aFirstId, COrvoSID const& aSecondId,
                                   COrvoSID const& aThirdId, int aParam1, int aParam2, int aParam3,
                                   int aParam4);

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 3 * COrvoSID::WIRE_LENGTH + 16; }

    COrvoSID const& GetFirstId() const { return m_FirstId; }
    COrvoSID const& GetSecondId() const { return m_SecondId; }
    COrvoSID const& GetThirdId() const { return m_ThirdId; }
    int GetParam1() const { return m_nParam1; }
    int GetParam2() const { return m_nParam2; }
    int GetParam3() const { return m_nParam3; }
    int GetParam4() const { return m_nParam4; }

private:
    COrvoSID m_FirstId;
    COrvoSID m_SecondId;
    COrvoSID m_ThirdId;
    int m_nParam1;
    int m_nParam2;
    int m_nParam3;
    int m_nParam4;
};

// 30: an identifier and a u32.
class COrvoAVCPduVideoCtrlIndication : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 30 };

    COrvoAVCPduVideoCtrlIndication() : COrvoAVCPduVideoCtrlIndication(COrvoSID(), 0) {}
    COrvoAVCPduVideoCtrlIndication(COrvoSID const& aId, unsigned aValue)
        : COrvoAVCPduBase(PDU_TYPE), m_Id(aId), m_dwValue(aValue) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + COrvoSID::WIRE_LENGTH + 4; }

    COrvoSID const& GetId() const { return m_Id; }
    unsigned GetValue() const { return m_dwValue; }

private:
    COrvoSID m_Id;
    unsigned m_dwValue;
};

// 31: the type byte alone.
class COrvoAVCPduStartVideoBFrame : public COrvoAVCPduNoBody {
public:
    enum { PDU_TYPE = 31 };
    COrvoAVCPduStartVideoBFrame() : COrvoAVCPduNoBody(PDU_TYPE) {}
};

// 34: the type byte alone.
class COrvoAVCPduVideoH323 : public COrvoAVCPduNoBody {
public:
    enum { PDU_TYPE = 34 };
    COrvoAVCPduVideoH323() : COrvoAVCPduNoBody(PDU_TYPE) {}
};

// 32: source, destination, then u32 B, u8 A, u8 C, u8 D, i16 E, four u8 F, u8 G, u16 H. A is the
// sender's capture size in its table of picture sizes, G its size class (1 to 12). H may be
// missing from a received message.
class COrvoAVCPduVideoParamInit : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 32, F_COUNT = 4 };

    COrvoAVCPduVideoParamInit();
    COrvoAVCPduVideoParamInit(COrvoSID const& aSrcId, COrvoSID const& aDestId, unsigned char aSizeIndex,
                              unsigned aParamB, unsigned char aParamC, unsigned char aParamD, short aParamE,
                              char aParamF1, char aParamF2, char aParamF3, char aParamF4,
                              unsigned char aSizeClass, unsigned short aParamH);

    int Encode(CRtMessageBlock& aMb) const;
    // A message that ends before H leaves it as it was.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 16; }

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    COrvoSID const& GetDestId() const { return m_DestId; }
    unsigned char GetSizeIndex() const { return m_SizeIndex; }
    unsigned GetParamB() const { return m_dwParamB; }
    unsigned char GetParamC() const { return m_ParamC; }
    unsigned char GetParamD() const { return m_ParamD; }
    short GetParamE() const { return m_sParamE; }
    // aIndex 0 to 3; 0 beyond.
    char GetParamF(unsigned aIndex) const { return aIndex < F_COUNT ? m_ParamF[aIndex] : 0; }
    unsigned char GetSizeClass() const { return m_SizeClass; }
    unsigned short GetParamH() const { return m_wParamH; }

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    unsigned char m_SizeIndex;
    unsigned m_dwParamB;
    unsigned char m_ParamC;
    unsigned char m_ParamD;
    short m_sParamE;
    char m_ParamF[F_COUNT];
    unsigned char m_SizeClass;
    unsigned short m_wParamH;
};

// 61: user (plain), channel (plain), i32 on-or-close flag; both identifiers are read unchecked too.
class COrvoAvCloseVideo : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 61 };

    COrvoAvCloseVideo() : COrvoAvCloseVideo(COrvoSID(), COrvoSID(), 0) {}
    COrvoAvCloseVideo(COrvoSID const& aUserId, COrvoSID const& aChannelId, int aOnorClose)
        : COrvoAVCPduBase(PDU_TYPE), m_UserId(aUserId), m_ChannelId(aChannelId), m_nOnorClose(aOnorClose) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 4; }

    COrvoSID const& GetUserId() const { return m_UserId; }
    COrvoSID const& GetChannelId() const { return m_ChannelId; }
    int GetOnorClose() const { return m_nOnorClose; }

private:
    COrvoSID m_UserId;
    COrvoSID m_ChannelId;
    int m_nOnorClose;
};
