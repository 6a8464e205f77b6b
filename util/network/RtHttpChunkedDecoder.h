// CRtHttpChunkedDecoder: decodes a body sent with chunked transfer coding, arrival by arrival,
// into the parser's body string; trailer lines go to a header array of their own.
#pragma once

#include <ctype.h>

#include "RtDebug.h"
#include "RtHttpHeaderArray.h"
#include "RtLog.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtString.h"

// Limits on what a peer may make us hold while a message is read.
enum {
    // A head line or a chunk framing line without its line feed.
    RT_HTTP_MAX_LINE_LENGTH = 16 * 1024,
    // All head lines, or all trailer lines, of one message.
    RT_HTTP_MAX_HEAD_LENGTH = 64 * 1024,
    // A body of any framing: Content-Length, the sum of the chunks, or read until the close.
    RT_HTTP_MAX_BODY_LENGTH = 32 * 1024 * 1024,
};

template <class ParserType>
class CRtHttpChunkedDecoder : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    enum { STATE_SIZE_LINE = 0, STATE_CHUNK_DATA = 1, STATE_TRAILER = 2, STATE_DONE = 4 };

    explicit CRtHttpChunkedDecoder(ParserType* aParser) : m_pParser(aParser) {
        m_strLine.reserve(kLineReserve);
        m_strInput.reserve(kInputReserve);
    }

    // 1 on success (aConsumed: the bytes used; only bytes after the end of the body are left),
    // 0 on a framing error.
    int HandleChunkedContent(char const* aBuf, unsigned aLength, CRtString& aBody, unsigned& aConsumed) {
        RT_ASSERTE_RETURN(aBuf, 0);
        m_strInput.append(aBuf, aLength);
        aConsumed = aLength;
        m_nPos = 0;
        int rv = Decode(aBody);
        if (m_nState == STATE_DONE) {
            size_t const unused = m_strInput.size() - m_nPos;
            aConsumed = aLength - static_cast<unsigned>(unused < aLength ? unused : aLength);
            m_strInput.clear();
        } else {
            m_strInput.erase(0, m_nPos);
        }
        return rv;
    }

    int GetState() const { return m_nState; }
    CRtHttpHeaderArray const& GetTrailer() const { return m_Trailer; }

private:
    static size_t const kLineReserve = 2024;
    static size_t const kInputReserve = 16200;

    size_t Left() const { return m_strInput.size() - m_nPos; }

    int Decode(CRtString& aBody) {
        while (Left() > 0) {
            if (m_nState == STATE_DONE) return 1;
            if (m_nState == STATE_CHUNK_DATA) {
                int const rv = ReadChunkData(aBody);
                if (rv <= 0) return rv + 1;
                continue;
            }
            int const rv = TakeLine();
            if (rv <= 0) return rv + 1;
            if (!(m_nState == STATE_SIZE_LINE ? HandleSizeLine() : HandleTrailerLine())) return 0;
        }
        return 1;
    }

    // 1 a line is in m_strLine, 0 wait for more, -1 error.
    int TakeLine() {
        size_t const lf = m_strInput.find('\n', m_nPos);
        size_t end = lf == CRtString::npos ? m_strInput.size() : lf;
        // A CR at the end of what we have may be the first half of CR LF.
        if (end > m_nPos && m_strInput[end - 1] == '\r') --end;
        if (m_strLine.size() + (end - m_nPos) > RT_HTTP_MAX_LINE_LENGTH) {
            RT_ERROR_TRACE("CRtHttpChunkedDecoder::HandleChunkedContent, line too long! this=" << this);
            return -1;
        }
        m_strLine.append(m_strInput, m_nPos, end - m_nPos);
        if (lf == CRtString::npos) {
            m_nPos = end;
            return 0;
        }
        m_nPos = lf + 1;
        size_t const first = m_strLine.find_first_not_of(" \t");
        m_strLine.erase(0, first == CRtString::npos ? m_strLine.size() : first);
        return 1;
    }

    bool HandleSizeLine() {
        CRtString const digits = m_strLine.substr(0, m_strLine.find(';'));
        unsigned size = 0;
        if (!ParseChunkSize(digits, size)) {
            RT_ERROR_TRACE("CRtHttpChunkedDecoder::HandleChunkedContent, sscanf() failed! str=" << m_strLine);
            return false;
        }
        m_nState = size > 0 ? STATE_CHUNK_DATA : STATE_TRAILER;
        m_dwChunkLeft = size;
        m_strLine.clear();
        m_bCrSeen = false;
        return true;
    }

    // Hexadecimal digits, optionally followed by blanks, within the parser's body limit.
    bool ParseChunkSize(CRtString const& aText, unsigned& aSize) const {
        size_t i = 0;
        unsigned long long value = 0;
        for (; i < aText.size() && ::isxdigit(static_cast<unsigned char>(aText[i])); ++i) {
            value = value * 16 + static_cast<unsigned>(HexValue(aText[i]));
            if (value > m_pParser->GetBodyLimit()) return false;
        }
        if (i == 0 || aText.find_first_not_of(" \t", i) != CRtString::npos) return false;
        aSize = static_cast<unsigned>(value);
        return true;
    }

    static int HexValue(char aDigit) {
        if (aDigit >= '0' && aDigit <= '9') return aDigit - '0';
        return (aDigit | 0x20) - 'a' + 10;
    }

    bool HandleTrailerLine() {
        if (m_strLine.empty()) {
            m_nState = STATE_DONE;
            return true;
        }
        m_dwTrailerLength += static_cast<unsigned>(m_strLine.size());
        if (m_dwTrailerLength > RT_HTTP_MAX_HEAD_LENGTH) {
            RT_ERROR_TRACE("CRtHttpChunkedDecoder::HandleChunkedContent, trailer too long! this=" << this);
            return false;
        }
        m_Trailer.ParseHeaderLine(m_strLine.c_str());
        m_strLine.clear();
        return true;
    }

    // 1 the chunk and its CR LF are read, 0 wait for more, -1 framing error.
    int ReadChunkData(CRtString& aBody) {
        if (m_dwChunkLeft > 0) {
            if (Left() < m_dwChunkLeft) return 0;
            if (aBody.size() + m_dwChunkLeft > m_pParser->GetBodyLimit()) {
                RT_ERROR_TRACE("CRtHttpChunkedDecoder::HandleChunkedContent, body too long! this=" << this);
                return -1;
            }
            aBody.append(m_strInput, m_nPos, m_dwChunkLeft);
            m_nPos += m_dwChunkLeft;
            m_dwChunkLeft = 0;
        }
        if (!m_bCrSeen) {
            if (Left() == 0) return 0;
            if (m_strInput[m_nPos] != '\r') {
                RT_ERROR_TRACE("CRtHttpChunkedDecoder::HandleChunkedContent,*aBuf != '\\r', aBuf=" << Rest());
                return -1;
            }
            ++m_nPos;
            m_bCrSeen = true;
        }
        if (Left() == 0) return 0;
        if (m_strInput[m_nPos] != '\n') {
            RT_ERROR_TRACE("CRtHttpChunkedDecoder::HandleChunkedContent,*aBuf != '\\n', aBuf=" << Rest());
            return -1;
        }
        ++m_nPos;
        m_nState = STATE_SIZE_LINE;
        return 1;
    }

    // A short piece of the undecoded input, for the log.
    CRtString Rest() const { return m_strInput.substr(m_nPos, 64); }

    int m_nState = STATE_SIZE_LINE;
    CRtString m_strLine;
    unsigned m_dwChunkLeft = 0;
    bool m_bCrSeen = false;
    CRtHttpHeaderArray m_Trailer;
    unsigned m_dwTrailerLength = 0;
    CRtString m_strInput;
    // Where decoding stands in m_strInput during one call.
    size_t m_nPos = 0;
    ParserType* m_pParser;
};
