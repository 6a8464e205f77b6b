// The application-sharing messages: a u32 type, then little-endian fields written with the byte
// stream. Every record encodes its fields after the type and decodes them from a received message.
#pragma once

#include <stdint.h>

#include "OrvoSID.h"
#include "RtByteStream.h"
#include "RtString.h"

enum AS_PDU_TYPE : uint32_t {
    AS_PDU_NONE = 0,
    AS_PDU_SHARE_INFO = 103,
    AS_PDU_ACTION = 104,
    AS_PDU_RESERVED_105 = 105,
    AS_PDU_COMMENT = 106,
    AS_PDU_CONTROL = 107,
    AS_PDU_NOTIFY = 108,
    AS_PDU_JOIN_CHANNEL = 109,
    AS_PDU_NOTIFY_EX = 110,
    AS_PDU_FLASH_DATA_264 = 113,
    AS_PDU_FLASH_HEAD_264 = 114,
    AS_PDU_RESERVED_115 = 115,
    AS_PDU_ADMISSION = 116,
    AS_PDU_FLASH_DATA_JPG = 117,
    AS_PDU_SVC_NOTIFY = 119,
    AS_PDU_AUDIO = 120,
};

// The type of a received message: its first four bytes, 0 when it is shorter.
uint32_t AsPduType(unsigned char const* aData, unsigned aLength);

class CAsPduBase {
public:
    enum { TYPE_LENGTH = 4, HEAD_ROOM = 100 };

    explicit CAsPduBase(uint32_t aType) : m_dwType(aType) {}
    virtual ~CAsPduBase() = default;

    uint32_t GetType() const { return m_dwType; }
    // The whole message (type, fields, raw tail) into aOut; false when it cannot be encoded.
    bool Encode(CRtString& aOut) const;
    // Type and fields from a received message; false when any field is cut off. A raw tail is
    // left to the record (see GetTail).
    bool Decode(unsigned char const* aData, unsigned aLength);

protected:
    virtual void EncodeFields(CRtByteStreamIntel& aStream) const = 0;
    virtual void DecodeFields(CRtByteStreamIntel& aStream) = 0;
    // Bytes written as they are after the fields, and their count.
    virtual unsigned char const* TailData() const { return nullptr; }
    virtual unsigned TailLength() const { return 0; }
    // The variable part of the fields, for sizing the message block.
    virtual unsigned VariableLength() const { return 0; }
    // After a successful decode: the bytes that follow the fields.
    virtual void TakeTail(unsigned char const*, unsigned) {}

private:
    uint32_t m_dwType;
};

// 103: a share request (0 start, 1 end) or the conference side's answer (2 granted, 3 refused).
class CAsShareInfoPdu : public CAsPduBase {
public:
    enum { REQUEST_START = 0, REQUEST_STOP = 1, ANSWER_GRANTED = 2, ANSWER_REFUSED = 3 };
    CAsShareInfoPdu(uint32_t aUserId = 0, unsigned char aRequest = 0)
        : CAsPduBase(AS_PDU_SHARE_INFO), m_dwUserId(aUserId), m_byRequest(aRequest) {}
    uint32_t m_dwUserId;
    unsigned char m_byRequest;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 104: action records of a controlling viewer, 12 bytes each, as the application gave them.
class CAsActionPdu : public CAsPduBase {
public:
    enum { RECORD_LENGTH = 12 };
    explicit CAsActionPdu(CRtString const& aActions = CRtString())
        : CAsPduBase(AS_PDU_ACTION), m_actions(aActions) {}
    CRtString m_actions;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
    unsigned VariableLength() const override { return static_cast<unsigned>(m_actions.size()); }
};

// 106: an annotation added (1, 3), deleted (2) or all deleted (127).
class CAsCommentPdu : public CAsPduBase {
public:
    enum { ACTION_NEW = 1, ACTION_DELETE = 2, ACTION_NEW_AGAIN = 3, ACTION_CLEAR = 127 };
    CAsCommentPdu(unsigned char aAction = 0, uint32_t aUserId = 0, uint32_t aObjectId = 0,
                  CRtString const& aData = CRtString())
        : CAsPduBase(AS_PDU_COMMENT), m_byAction(aAction), m_dwUserId(aUserId), m_dwObjectId(aObjectId),
          m_data(aData) {}
    unsigned char m_byAction;
    uint32_t m_dwUserId;
    uint32_t m_dwObjectId;
    CRtString m_data;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
    unsigned VariableLength() const override { return static_cast<unsigned>(m_data.size()); }
};

// 107: a remote-control command between two participants, carrying the sender's identifier.
class CAsControlPdu : public CAsPduBase {
public:
    enum {
        CMD_GRANT_OFFER = 2,
        CMD_GRANT_ANSWER = 3,
        CMD_APPLY = 5,
        CMD_APPLY_ANSWER = 6,
        CMD_APPLY_CANCEL = 7,
        CMD_CANCEL_CTRL = 8,
        CMD_COMMENT_ALLOWED = 11,
        CMD_COMMENT_FORBIDDEN = 12,
    };
    CAsControlPdu(unsigned char aCommand = 0, uint32_t aParam = 0, uint32_t aSequence = 0,
                  COrvoSID const& aSender = COrvoSID())
        : CAsPduBase(AS_PDU_CONTROL), m_byCommand(aCommand), m_dwParam(aParam), m_dwSequence(aSequence),
          m_sender(aSender) {}
    unsigned char m_byCommand;
    uint32_t m_dwParam;
    uint32_t m_dwSequence;
    CRtString m_text;
    COrvoSID m_sender;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 108 (with the share mode) and 110 (without): a share started (0) or stopped (1).
class CAsNotifyPduEx : public CAsPduBase {
public:
    enum { KIND_START = 0, KIND_STOP = 1 };
    CAsNotifyPduEx(unsigned char aKind = 0, COrvoSID const& aId = COrvoSID())
        : CAsNotifyPduEx(AS_PDU_NOTIFY_EX, aKind, aId) {}
    unsigned char m_byKind;
    COrvoSID m_id;

protected:
    CAsNotifyPduEx(uint32_t aType, unsigned char aKind, COrvoSID const& aId)
        : CAsPduBase(aType), m_byKind(aKind), m_id(aId) {}
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

class CAsNotifyPdu : public CAsNotifyPduEx {
public:
    CAsNotifyPdu(unsigned char aKind = 0, COrvoSID const& aId = COrvoSID(), unsigned char aMode = 0)
        : CAsNotifyPduEx(AS_PDU_NOTIFY, aKind, aId), m_byMode(aMode) {}
    unsigned char m_byMode;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 109: a viewer joins (modes 1 to 4) or leaves (0) the shared stream.
class CAsJoinChannelPdu : public CAsPduBase {
public:
    CAsJoinChannelPdu(unsigned char aMode = 0, COrvoSID const& aId = COrvoSID())
        : CAsPduBase(AS_PDU_JOIN_CHANNEL), m_byMode(aMode), m_id(aId) {}
    unsigned char m_byMode;
    COrvoSID m_id;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 113 and 117 share this head: frame sequence, chunk count, chunk index; then the chunk length and
// the chunk's bytes.
class CAsDataPduBase : public CAsPduBase {
public:
    enum { MAX_CHUNK = 4096, MAX_CHUNKS = 255 };
    explicit CAsDataPduBase(uint32_t aType, uint32_t aSequence = 0, unsigned char aCount = 0,
                            unsigned char aIndex = 0, unsigned char const* aChunk = nullptr, uint32_t aLength = 0)
        : CAsPduBase(aType), m_dwSequence(aSequence), m_byCount(aCount), m_byIndex(aIndex),
          m_dwChunkLength(aLength), m_pChunk(aChunk), m_nFollowing(aChunk ? aLength : 0) {}
    uint32_t m_dwSequence;
    unsigned char m_byCount;
    unsigned char m_byIndex;
    uint32_t m_dwChunkLength;
    // Sending: the chunk. Received: the bytes after the length field, and how many there are.
    unsigned char const* m_pChunk;
    unsigned m_nFollowing;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
    unsigned char const* TailData() const override { return m_pChunk; }
    unsigned TailLength() const override { return m_nFollowing; }
    void TakeTail(unsigned char const* aData, unsigned aLength) override {
        m_pChunk = aData;
        m_nFollowing = aLength;
    }
};

class CAsFlashData264Pdu : public CAsDataPduBase {
public:
    CAsFlashData264Pdu(uint32_t aSequence = 0, unsigned char aCount = 0, unsigned char aIndex = 0,
                       unsigned char const* aChunk = nullptr, uint32_t aLength = 0)
        : CAsDataPduBase(AS_PDU_FLASH_DATA_264, aSequence, aCount, aIndex, aChunk, aLength) {}
};

class CAsFlashDataJPGPdu : public CAsDataPduBase {
public:
    CAsFlashDataJPGPdu() : CAsDataPduBase(AS_PDU_FLASH_DATA_JPG) {}
};

// 114: the stream head of a share: kind (1), bits per pixel, width, height, quality.
class CAsFlashHead264Pdu : public CAsPduBase {
public:
    CAsFlashHead264Pdu(int aBitsPerPixel = 0, int aWidth = 0, int aHeight = 0, int aQuality = 0)
        : CAsPduBase(AS_PDU_FLASH_HEAD_264), m_nKind(1), m_nBitsPerPixel(aBitsPerPixel), m_nWidth(aWidth),
          m_nHeight(aHeight), m_nQuality(aQuality) {}
    int m_nKind;
    int m_nBitsPerPixel;
    int m_nWidth;
    int m_nHeight;
    int m_nQuality;
    CRtString m_text;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 116: the sharer's admission switch (0 allowed, 1 not).
class CAsAdmissionPdu : public CAsPduBase {
public:
    CAsAdmissionPdu(uint32_t aValue = 0, COrvoSID const& aId = COrvoSID())
        : CAsPduBase(AS_PDU_ADMISSION), m_dwValue(aValue), m_id(aId) {}
    uint32_t m_dwValue;
    COrvoSID m_id;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 119: the sharer's SVC level and whether its screen is above that level's size.
class CAsSvcNotifyPdu : public CAsPduBase {
public:
    CAsSvcNotifyPdu(unsigned char aOverLevel = 0, unsigned char aLevel = 0)
        : CAsPduBase(AS_PDU_SVC_NOTIFY), m_byOverLevel(aOverLevel), m_byLevel(aLevel) {}
    unsigned char m_byOverLevel;
    unsigned char m_byLevel;
    CRtString m_text;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override;
    void DecodeFields(CRtByteStreamIntel& aStream) override;
};

// 120: one Speex frame of sharing sound, behind its length.
class CAsAudioPdu : public CAsPduBase {
public:
    // The receive path decodes from a buffer of this size.
    enum { MAX_FRAME = 1024 };
    CAsAudioPdu(unsigned char const* aFrame = nullptr, uint32_t aLength = 0)
        : CAsPduBase(AS_PDU_AUDIO), m_dwLength(aLength), m_pFrame(aFrame), m_nFollowing(aFrame ? aLength : 0) {}
    uint32_t m_dwLength;
    unsigned char const* m_pFrame;
    unsigned m_nFollowing;

protected:
    void EncodeFields(CRtByteStreamIntel& aStream) const override { aStream << m_dwLength; }
    void DecodeFields(CRtByteStreamIntel& aStream) override { aStream >> m_dwLength; }
    unsigned char const* TailData() const override { return m_pFrame; }
    unsigned TailLength() const override { return m_nFollowing; }
    void TakeTail(unsigned char const* aData, unsigned aLength) override {
        m_pFrame = aData;
        m_nFollowing = aLength;
    }
};
