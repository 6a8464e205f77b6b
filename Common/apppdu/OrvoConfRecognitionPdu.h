// The conference messages of the recognition services: recognised speech (21), text recognition
// requests and answers (22, 23) and face recognition requests and answers (24, 25). This system
// only decodes them; the unnamed fields belong to the peers that send them.
#pragma once

#include <memory>

#include "OrvoConfPdu.h"
#include "OrvoSID.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// The data bytes of 22 and 24: the sender's buffer (borrowed) or, after a decode, one the
// message owns.
class COrvoConfDataBuffer {
public:
    COrvoConfDataBuffer() : m_pData(nullptr), m_dwSize(0) {}
    // aData (aSize bytes) stays the caller's and must outlive the buffer.
    COrvoConfDataBuffer(unsigned char const* aData, unsigned aSize) : m_pData(aData), m_dwSize(aSize) {}
    COrvoConfDataBuffer(COrvoConfDataBuffer const&) = delete;
    COrvoConfDataBuffer& operator=(COrvoConfDataBuffer const&) = delete;

    // The bytes alone (their size travels apart); 10001 for a size without its buffer.
    int Encode(CRtMessageBlock& aMb) const;
    // Frees an owned buffer, then takes the next aSize bytes of aMb; 10001, allocating nothing,
    // when fewer remain, 10007 when the buffer cannot be made.
    int Read(CRtMessageBlock& aMb, unsigned aSize);

    unsigned char const* Get() const { return m_pData; }
    unsigned GetSize() const { return m_dwSize; }

private:
    unsigned char const* m_pData;
    unsigned m_dwSize;
    std::unique_ptr<unsigned char[]> m_pOwned;
};

// 21: user id (plain both ways), message string.
class CQISRData : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 21 };

    CQISRData() : CQISRData(COrvoSID(), CRtString()) {}
    CQISRData(COrvoSID const& aUserId, CRtString const& aMsg)
        : COrvoConfPduBase(PDU_TYPE), m_UserId(aUserId), m_strMsg(aMsg) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    COrvoSID const& GetUserID() const { return m_UserId; }
    CRtString const& GetMsg() const { return m_strMsg; }

private:
    COrvoSID m_UserId;
    CRtString m_strMsg;
};

// 22: a string, five u32, the data size u32, a u32, then the data.
class CIDOCRRqst : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 22, WORD_COUNT = 5 };

    CIDOCRRqst();
    // aData is borrowed until the message is destroyed.
    CIDOCRRqst(CRtString const& aText, unsigned aWord1, unsigned aWord2, unsigned aWord3, unsigned aWord4,
               unsigned aWord5, unsigned char const* aData, unsigned aDataSize, unsigned aDataWord);

    int Encode(CRtMessageBlock& aMb) const;
    // 10001, allocating nothing, when the data size runs past the block.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetText() const { return m_strText; }
    // aIndex 0 to 4; 0 beyond.
    unsigned GetWord(unsigned aIndex) const { return aIndex < WORD_COUNT ? m_dwWord[aIndex] : 0; }
    unsigned GetDataWord() const { return m_dwDataWord; }
    unsigned char const* GetData() const { return m_Data.Get(); }
    unsigned GetDataSize() const { return m_Data.GetSize(); }

private:
    CRtString m_strText;
    unsigned m_dwWord[WORD_COUNT];
    unsigned m_dwDataWord;
    COrvoConfDataBuffer m_Data;
};

// 23: a string, two u32 (the second 0xFFFFFFFF by default), three strings.
class CIDOCRRspn : public COrvoConfPduBase {
public:
    enum : unsigned { PDU_TYPE = 23, DEFAULT_WORD2 = 0xFFFFFFFF };

    CIDOCRRspn() : CIDOCRRspn(CRtString(), 0, DEFAULT_WORD2, CRtString(), CRtString(), CRtString()) {}
    CIDOCRRspn(CRtString const& aText1, unsigned aWord1, unsigned aWord2, CRtString const& aText2,
               CRtString const& aText3, CRtString const& aText4)
        : COrvoConfPduBase(PDU_TYPE),
          m_strText1(aText1),
          m_dwWord1(aWord1),
          m_dwWord2(aWord2),
          m_strText2(aText2),
          m_strText3(aText3),
          m_strText4(aText4) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetText1() const { return m_strText1; }
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }
    CRtString const& GetText2() const { return m_strText2; }
    CRtString const& GetText3() const { return m_strText3; }
    CRtString const& GetText4() const { return m_strText4; }

private:
    CRtString m_strText1;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    CRtString m_strText2;
    CRtString m_strText3;
    CRtString m_strText4;
};

// 24: a string, a u32, two strings, four u32, the data size u32, a u32, then the data.
class CIDFaceRqst : public COrvoConfPduBase {
public:
    enum { PDU_TYPE = 24, WORD_COUNT = 4 };

    CIDFaceRqst();
    // aData is borrowed until the message is destroyed.
    CIDFaceRqst(CRtString const& aText1, unsigned aValue, CRtString const& aText2, CRtString const& aText3,
                unsigned aWord1, unsigned aWord2, unsigned aWord3, unsigned aWord4,
                unsigned char const* aData, unsigned aDataSize, unsigned aDataWord);

    int Encode(CRtMessageBlock& aMb) const;
    // 10001, allocating nothing, when the data size runs past the block.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetText1() const { return m_strText1; }
    unsigned GetValue() const { return m_dwValue; }
    CRtString const& GetText2() const { return m_strText2; }
    CRtString const& GetText3() const { return m_strText3; }
    // aIndex 0 to 3; 0 beyond.
    unsigned GetWord(unsigned aIndex) const { return aIndex < WORD_COUNT ? m_dwWord[aIndex] : 0; }
    unsigned GetDataWord() const { return m_dwDataWord; }
    unsigned char const* GetData() const { return m_Data.Get(); }
    unsigned GetDataSize() const { return m_Data.GetSize(); }

private:
    CRtString m_strText1;
    unsigned m_dwValue;
    CRtString m_strText2;
    CRtString m_strText3;
    unsigned m_dwWord[WORD_COUNT];
    unsigned m_dwDataWord;
    COrvoConfDataBuffer m_Data;
};

// 25: a string, two u32 (the second 0xFFFFFFFF by default), a string.
class CIDFaceRspn : public COrvoConfPduBase {
public:
    enum : unsigned { PDU_TYPE = 25, DEFAULT_WORD2 = 0xFFFFFFFF };

    CIDFaceRspn() : CIDFaceRspn(CRtString(), 0, DEFAULT_WORD2, CRtString()) {}
    CIDFaceRspn(CRtString const& aText1, unsigned aWord1, unsigned aWord2, CRtString const& aText2)
        : COrvoConfPduBase(PDU_TYPE),
          m_strText1(aText1),
          m_dwWord1(aWord1),
          m_dwWord2(aWord2),
          m_strText2(aText2) {}

    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    CRtString const& GetText1() const { return m_strText1; }
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }
    CRtString const& GetText2() const { return m_strText2; }

private:
    CRtString m_strText1;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    CRtString m_strText2;
};
