/*
 * Writes and reads the bodies of message types 21 to 25. Encode puts the type byte first through
 * the base class and then the fields in wire order; Decode reads the same fields in the same
 * order, without the type byte; GetLength adds up the same fields, so the three must change
 * together. Types 22 and 24 end in data bytes held by COrvoConfDataBuffer, which borrows the
 * sender's bytes for encoding and owns a copy after a decode.
 */
#include "OrvoConfRecognitionPdu.h"

#include <new>

#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {
enum { U32_LENGTH = 4 };
}  // namespace

// Data bytes

int COrvoConfDataBuffer::Encode(CRtMessageBlock& aMb) const {
    // Size 0 is a message without data, so it succeeds before the pointer is looked at.
    if (!m_dwSize) return RT_OK;
    if (!m_pData) return RT_ERROR_FAILURE;
    return aMb.Write(m_pData, m_dwSize) == RT_OK ? RT_OK : RT_ERROR_FAILURE;
}

int COrvoConfDataBuffer::Read(CRtMessageBlock& aMb, unsigned aSize) {
    // The old contents go first, so a failed read leaves an empty buffer and not the bytes of an
    // earlier message.
    m_pOwned.reset();
    m_pData = nullptr;
    m_dwSize = 0;
    if (!aSize) return RT_OK;
    // The size comes from the message itself, so it is compared with what the block still holds: a
    // size of 5000 with 100 bytes left ends here.
    if (aSize > aMb.GetChainedLength()) return RT_ERROR_FAILURE;
    m_pOwned.reset(new (std::nothrow) unsigned char[aSize]);
    RT_ASSERTE_RETURN(m_pOwned, RT_ERROR_OUT_OF_MEMORY);
    if (RT_FAILED(aMb.Read(m_pOwned.get(), aSize))) return RT_ERROR_FAILURE;
    // Pointer and size are set only once the bytes are in, so GetSize does not count bytes that
    // failed to arrive.
    m_pData = m_pOwned.get();
    m_dwSize = aSize;
    return RT_OK;
}

// 21

int CQISRData::Encode(CRtMessageBlock& aMb) const {
    // The base Encode runs while the writer's arguments are evaluated, so the type byte lands
    // ahead of the body, and its result is passed on to the writer.
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << OrvoPlainSid(m_UserId) << m_strMsg;
    return os.GetResult();
}

int CQISRData::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> OrvoPlainSid(m_UserId) >> m_strMsg;
    return is.GetResult();
}

int CQISRData::GetLength() const {
    return TYPE_LENGTH + COrvoSID::WIRE_LENGTH + COrvoPduWriter::StringLength(m_strMsg);
}

// 22

CIDOCRRqst::CIDOCRRqst() : CIDOCRRqst(CRtString(), 0, 0, 0, 0, 0, nullptr, 0, 0) {}

CIDOCRRqst::CIDOCRRqst(CRtString const& aText, unsigned aWord1, unsigned aWord2, unsigned aWord3,
                       unsigned aWord4, unsigned aWord5, unsigned char const* aData, unsigned aDataSize,
                       unsigned aDataWord)
    : COrvoConfPduBase(PDU_TYPE),
      m_strText(aText),
      m_dwWord{aWord1, aWord2, aWord3, aWord4, aWord5},
      m_dwDataWord(aDataWord),
      m_Data(aData, aDataSize) {}

int CIDOCRRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_strText;
    for (unsigned word : m_dwWord) os << word;
    // The size has to travel ahead of the bytes, because Decode must know how many to take.
    os << m_Data.GetSize() << m_dwDataWord << m_Data;
    return os.GetResult();
}

int CIDOCRRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned size = 0;
    is >> m_strText;
    for (unsigned& word : m_dwWord) is >> word;
    is >> size >> m_dwDataWord;
    // Read takes its bytes straight from the block, so it may run only after the reader has passed
    // the fields ahead of them. If one of those failed, size means nothing and the read is
    // skipped. Fail hands the buffer's result to the reader for GetResult.
    if (is.IsGood()) is.Fail(m_Data.Read(aMb, size));
    return is.GetResult();
}

// The 2 stands for the data size and the data word. With the five words that makes 7 * 4 = 28
// bytes, and the type byte brings the fixed part to 29.
int CIDOCRRqst::GetLength() const {
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strText) + (WORD_COUNT + 2) * U32_LENGTH +
           static_cast<int>(m_Data.GetSize());
}

// 23

int CIDOCRRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_strText1 << m_dwWord1 << m_dwWord2 << m_strText2 << m_strText3 << m_strText4;
    return os.GetResult();
}

int CIDOCRRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_strText1 >> m_dwWord1 >> m_dwWord2 >> m_strText2 >> m_strText3 >> m_strText4;
    return is.GetResult();
}

// The fixed part is 1 + 2 * 4 = 9 bytes; the four strings make up the rest.
int CIDOCRRspn::GetLength() const {
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strText1) + 2 * U32_LENGTH +
           COrvoPduWriter::StringLength(m_strText2) + COrvoPduWriter::StringLength(m_strText3) +
           COrvoPduWriter::StringLength(m_strText4);
}

// 24

CIDFaceRqst::CIDFaceRqst()
    : CIDFaceRqst(CRtString(), 0, CRtString(), CRtString(), 0, 0, 0, 0, nullptr, 0, 0) {}

CIDFaceRqst::CIDFaceRqst(CRtString const& aText1, unsigned aValue, CRtString const& aText2,
                         CRtString const& aText3, unsigned aWord1, unsigned aWord2, unsigned aWord3,
                         unsigned aWord4, unsigned char const* aData, unsigned aDataSize, unsigned aDataWord)
    : COrvoConfPduBase(PDU_TYPE),
      m_strText1(aText1),
      m_dwValue(aValue),
      m_strText2(aText2),
      m_strText3(aText3),
      m_dwWord{aWord1, aWord2, aWord3, aWord4},
      m_dwDataWord(aDataWord),
      m_Data(aData, aDataSize) {}

int CIDFaceRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_strText1 << m_dwValue << m_strText2 << m_strText3;
    for (unsigned word : m_dwWord) os << word;
    os << m_Data.GetSize() << m_dwDataWord << m_Data;
    return os.GetResult();
}

int CIDFaceRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned size = 0;
    is >> m_strText1 >> m_dwValue >> m_strText2 >> m_strText3;
    for (unsigned& word : m_dwWord) is >> word;
    is >> size >> m_dwDataWord;
    // The data comes last here too, so a failure in an earlier field skips the read and leaves
    // m_Data as it was.
    if (is.IsGood()) is.Fail(m_Data.Read(aMb, size));
    return is.GetResult();
}

// The fixed part is 1 for the type, 4 for m_dwValue and (4 + 2) * 4 = 24, so 29 bytes before the
// three strings and the data.
int CIDFaceRqst::GetLength() const {
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strText1) + U32_LENGTH +
           COrvoPduWriter::StringLength(m_strText2) + COrvoPduWriter::StringLength(m_strText3) +
           (WORD_COUNT + 2) * U32_LENGTH + static_cast<int>(m_Data.GetSize());
}

// 25

int CIDFaceRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_strText1 << m_dwWord1 << m_dwWord2 << m_strText2;
    return os.GetResult();
}

int CIDFaceRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_strText1 >> m_dwWord1 >> m_dwWord2 >> m_strText2;
    return is.GetResult();
}

int CIDFaceRspn::GetLength() const {
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strText1) + 2 * U32_LENGTH +
           COrvoPduWriter::StringLength(m_strText2);
}
