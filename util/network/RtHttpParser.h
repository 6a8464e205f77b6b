// CRtHttpParserT: assembles one HTTP message from arrivals, the head lines into a head object and
// the body (by Content-Length, chunked coding, or for a response without either, until the
// connection closes) into a string. The channel type is told when the message is complete.
#pragma once

#include <strings.h>

#include <new>

#include "RtDebug.h"
#include "RtHttpChunkedDecoder.h"
#include "RtHttpHeaderArray.h"
#include "RtLog.h"
#include "RtMessageBlock.h"

// Whether a message with neither Content-Length nor chunked coding has a body that ends with the
// connection: true for responses, false for requests (they then have no body).
inline bool RtHttpBodyEndsAtClose(CRtHttpResponseHead const&) {
    return true;
}
inline bool RtHttpBodyEndsAtClose(CRtHttpRequestHead const&) {
    return false;
}

// Decimal digits within aLimit; anything else (a sign, garbage, too many digits) is refused.
bool RtHttpParseContentLength(CRtString const& aText, unsigned aLimit, unsigned& aLength);

template <class HeadType, class ChannelType>
class CRtHttpParserT {
public:
    typedef CRtHttpChunkedDecoder<CRtHttpParserT> DecoderType;

    // aHead belongs to the channel; aChannel gets OnResponseFinished.
    CRtHttpParserT(HeadType* aHead, ChannelType* aChannel) : m_pHead(aHead), m_pChannel(aChannel) {}
    ~CRtHttpParserT() { DropDecoder(); }
    CRtHttpParserT(CRtHttpParserT const&) = delete;
    CRtHttpParserT& operator=(CRtHttpParserT const&) = delete;

    void Clear() {
        m_pHead->Clear();
        m_strLine.clear();
        m_strContent.clear();
        m_bFramingDecided = false;
        m_bUntilClose = false;
        m_dwContentLength = 0;
        m_dwContentRead = 0;
        m_dwHeadLength = 0;
        DropDecoder();
        m_bFinished = false;
        m_bSkipBody = false;
    }

    // Takes complete head lines from the block; 0 or 10001.
    int ParseHead(CRtMessageBlock& aData) {
        if (m_pHead->HaveAllHeaders()) return RT_OK;
        CRtString const text = aData.FlattenChained();
        size_t pos = 0;
        while (!m_pHead->HaveAllHeaders() && pos < text.size()) {
            size_t const lf = text.find('\n', pos);
            size_t const end = lf == CRtString::npos ? text.size() : lf + 1;
            if (m_strLine.size() + (end - pos) > RT_HTTP_MAX_LINE_LENGTH ||
                m_dwHeadLength + (end - pos) > RT_HTTP_MAX_HEAD_LENGTH) {
                RT_ERROR_TRACE("CRtHttpParserT::ParseHead, head too long!"
                               << " this=" << this);
                return RT_ERROR_FAILURE;
            }
            m_dwHeadLength += static_cast<unsigned>(end - pos);
            m_strLine.append(text, pos, end - pos);
            pos = end;
            if (lf == CRtString::npos) break;
            int const rv = ParseLine();
            if (RT_FAILED(rv)) return rv;
        }
        aData.AdvanceChainedReadPtr(static_cast<unsigned>(pos));
        return RT_OK;
    }

    // 0 the message is complete, 10013 more is needed, 10001 bad framing, 10007 no memory.
    int HandleContent(CRtMessageBlock& aData) {
        if (!m_bFramingDecided) {
            int const rv = DecideFraming();
            if (RT_FAILED(rv)) return rv;
        }
        for (CRtMessageBlock* mb = &aData; mb && !IsBodyComplete(); mb = mb->GetNext()) {
            int const rv = TakeSegment(*mb);
            if (RT_FAILED(rv)) return rv;
        }
        if (!IsBodyComplete()) return RT_ERROR_PARTIAL_DATA;
        Finish();
        return RT_OK;
    }

    // The connection closed: a body read until the close ends here. 0, or 10001 when the message
    // was not framed that way.
    int FinishAtClose() {
        if (!m_bUntilClose || m_bFinished) return RT_ERROR_FAILURE;
        Finish();
        return RT_OK;
    }

    // A copy of the body in a new chain for the caller (null when empty).
    int GetContent(CRtMessageBlock*& aOut) {
        aOut = nullptr;
        RT_ASSERTE_RETURN(m_bFinished, RT_ERROR_NOT_INITIALIZED);
        if (m_strContent.empty()) return RT_OK;
        unsigned const size = static_cast<unsigned>(m_strContent.size());
        CRtMessageBlock* pBlock = new (std::nothrow)
            CRtMessageBlock(size, m_strContent.data(),
                            CRtMessageBlock::COPY_INTO_OWN_DATA | CRtMessageBlock::DUPLICATED, size);
        if (pBlock && !pBlock->GetDataBlock()) {
            delete pBlock;
            pBlock = nullptr;
        }
        if (!pBlock) return RT_ERROR_OUT_OF_MEMORY;
        aOut = pBlock;
        return RT_OK;
    }

    bool IsFinished() const { return m_bFinished; }
    bool HaveAllHeaders() const { return m_pHead->HaveAllHeaders(); }
    // The head is read and the body runs until the connection closes.
    bool IsReadingUntilClose() const { return m_bUntilClose && !m_bFinished; }
    void SetNoBody(bool aNoBody) { m_bNoBody = aNoBody; }
    // The current message has no body whatever its head says (a tunnel follows its head).
    void SkipBody() { m_bSkipBody = true; }
    bool GetNoBody() const { return m_bNoBody; }
    DecoderType const* GetDecoder() const { return m_pDecoder; }

    // Largest body accepted: the general bound, or the head's own where it checks lengths.
    unsigned GetBodyLimit() const {
        unsigned limit = RT_HTTP_MAX_BODY_LENGTH;
        int const headMax = m_pHead->GetMaxContentLength();
        if (m_pHead->GetCheckLength() && headMax >= 0 && static_cast<unsigned>(headMax) < limit)
            limit = static_cast<unsigned>(headMax);
        return limit;
    }

private:
    // The line buffer holds one line up to its line feed.
    int ParseLine() {
        size_t const size = m_strLine.size();
        if (size < 2 || m_strLine[size - 2] != '\r') {
            RT_ERROR_TRACE("CRtHttpParserT::ParseHead, not \"\\r\\n\"!"
                           << " this=" << this);
            return RT_ERROR_FAILURE;
        }
        if (!m_pHead->ParseLine(m_strLine)) return RT_ERROR_FAILURE;
        m_strLine.clear();
        return RT_OK;
    }

    int DecideFraming() {
        m_bFramingDecided = true;
        if (m_bNoBody || m_bSkipBody) return RT_OK;

        CRtString coding;
        if (m_pHead->GetHeader(CRtHttpAtomList::Transfer_Encoding, coding) &&
            ::strcasecmp(RtHttpTrimSpaces(coding).c_str(), "chunked") == 0) {
            m_pDecoder = new (std::nothrow) DecoderType(this);
            if (!m_pDecoder) return RT_ERROR_OUT_OF_MEMORY;
            m_pDecoder->AddReference();
            m_dwContentLength = 0xFFFFFFFF;
            return RT_OK;
        }

        CRtString declared;
        unsigned length = 0;
        if (m_pHead->GetHeader(CRtHttpAtomList::Content_Length, declared) &&
            !RtHttpParseContentLength(declared, GetBodyLimit(), length)) {
            RT_ERROR_TRACE("CRtHttpParserT::HandleContent, bad Content-Length=" << declared
                                                                                << " this=" << this);
            return RT_ERROR_FAILURE;
        }
        // The head's rule: -1 without the header, 0 for the responses that never have a body.
        if (m_pHead->GetContentLength() >= 0)
            m_dwContentLength = static_cast<unsigned>(m_pHead->GetContentLength());
        else
            m_bUntilClose = RtHttpBodyEndsAtClose(*m_pHead);
        return RT_OK;
    }

    bool IsBodyComplete() const {
        if (m_pDecoder) return m_pDecoder->GetState() == DecoderType::STATE_DONE;
        return !m_bUntilClose && m_dwContentRead == m_dwContentLength;
    }

    int TakeSegment(CRtMessageBlock& aSegment) {
        unsigned const length = aSegment.GetTopLevelLength();
        if (length == 0) return RT_OK;
        char const* pData = aSegment.GetTopLevelReadPtr();
        if (m_pDecoder) {
            unsigned consumed = 0;
            if (!m_pDecoder->HandleChunkedContent(pData, length, m_strContent, consumed))
                return RT_ERROR_FAILURE;
            aSegment.AdvanceTopLevelReadPtr(consumed);
            return RT_OK;
        }
        unsigned take = length;
        if (m_bUntilClose) {
            if (m_strContent.size() + length > GetBodyLimit()) {
                RT_ERROR_TRACE("CRtHttpParserT::HandleContent, body too long! this=" << this);
                return RT_ERROR_FAILURE;
            }
        } else if (length > m_dwContentLength - m_dwContentRead) {
            // The rest belongs to whatever follows the message.
            take = m_dwContentLength - m_dwContentRead;
            RT_WARNING_TRACE("CRtHttpParserT::HandleContent, m_dwContentRead="
                             << m_dwContentRead + length << " > m_dwContentLength=" << m_dwContentLength
                             << " this=" << this);
        }
        m_strContent.append(pData, take);
        m_dwContentRead += take;
        aSegment.AdvanceTopLevelReadPtr(take);
        return RT_OK;
    }

    void Finish() {
        m_bFinished = true;
        m_pChannel->OnResponseFinished();
    }

    void DropDecoder() {
        if (m_pDecoder) m_pDecoder->ReleaseReference();
        m_pDecoder = nullptr;
    }

    HeadType* m_pHead;
    CRtString m_strLine;
    DecoderType* m_pDecoder = nullptr;
    bool m_bFramingDecided = false;
    // The body runs until the connection closes.
    bool m_bUntilClose = false;
    bool m_bFinished = false;
    CRtString m_strContent;
    unsigned m_dwContentLength = 0;
    unsigned m_dwContentRead = 0;
    unsigned m_dwHeadLength = 0;
    bool m_bNoBody = false;
    bool m_bSkipBody = false;
    ChannelType* m_pChannel;
};
