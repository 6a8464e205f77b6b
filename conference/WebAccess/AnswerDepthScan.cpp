#include "AnswerDepthScan.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>
#include <tinyxml.h>

#include <string_view>

namespace {

size_t const npos = CRtString::npos;
// Skipped by TinyXML's UTF-8 reading wherever it skips white space.
char const* const kByteOrderMarks[] = {"\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF"};

// What TinyXML takes for white space, a name's first character and its other characters.
bool IsBlank(char aChar) { return isspace(static_cast<unsigned char>(aChar)) != 0; }

bool IsNameStart(char aChar) {
    unsigned char const c = static_cast<unsigned char>(aChar);
    return c >= 127 || isalpha(c) || c == '_';
}

bool IsNameChar(char aChar) {
    unsigned char const c = static_cast<unsigned char>(aChar);
    return c >= 127 || isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool IsDigit(char aChar, bool aHex) {
    unsigned char const c = static_cast<unsigned char>(aChar);
    return aHex ? isxdigit(c) != 0 : isdigit(c) != 0;
}

}  // namespace

// TinyXML reads up to its first zero byte.
CAnswerDepthScan::CAnswerDepthScan(CRtString const& aText) : m_pText(aText.c_str()), m_nSize(strlen(aText.c_str())) {}

bool CAnswerDepthScan::Within(int aMaxDepth) const {
    if (!PlainBytes()) return false;
    int depth = 0;
    size_t i = StartsWith(0, kByteOrderMarks[0]) ? 3 : 0;
    for (i = Find(i, "<"); i < m_nSize; i = Find(i, "<")) {
        EKind kind = OTHER;
        i = NodeEnd(i, depth > 0, kind);
        if (i == npos) return false;
        if (kind == OPENS && ++depth > aMaxDepth) return false;
        if (kind == CLOSES) --depth;
    }
    return true;
}

bool CAnswerDepthScan::StartsWith(size_t aAt, char const* aText, bool aAnyCase) const {
    size_t const length = strlen(aText);
    if (aAt + length > m_nSize) return false;
    return aAnyCase ? strncasecmp(m_pText + aAt, aText, length) == 0 : memcmp(m_pText + aAt, aText, length) == 0;
}

size_t CAnswerDepthScan::Find(size_t aFrom, char const* aText) const {
    size_t const at = std::string_view(m_pText, m_nSize).find(aText, aFrom);
    return at == std::string_view::npos ? m_nSize : at;
}

size_t CAnswerDepthScan::EndOf(size_t aFrom, char const* aText) const {
    size_t const at = Find(aFrom, aText);
    return at < m_nSize ? at + strlen(aText) - 1 : npos;
}

size_t CAnswerDepthScan::SkipBlanks(size_t aAt) const {
    while (aAt < m_nSize && IsBlank(m_pText[aAt])) ++aAt;
    return aAt;
}

// A numeric character reference is read up to its ";" looking only at the digits before it, so
// anything else between "&#" and ";" would go unseen.
bool CAnswerDepthScan::PlainReference(size_t aAt) const {
    size_t p = aAt + 2;
    bool const hex = p < m_nSize && m_pText[p] == 'x';
    if (hex) ++p;
    while (p < m_nSize && IsDigit(m_pText[p], hex)) ++p;
    return p < m_nSize && m_pText[p] == ';';
}

// TinyXML's UTF-8 reading takes a lead byte's followers unseen: none may be markup, a quote or
// the end; byte-order marks, which it skips as white space, may only open the text.
bool CAnswerDepthScan::PlainBytes() const {
    for (size_t i = 0; i < m_nSize; ++i) {
        if (StartsWith(i, "&#") && !PlainReference(i)) return false;
        for (char const* pMark : kByteOrderMarks) {
            if (i > 0 && StartsWith(i, pMark)) return false;
        }
        int const length = TiXmlBase::utf8ByteTable[static_cast<unsigned char>(m_pText[i])];
        for (int k = 1; k < length; ++k) {
            char const next = i + k < m_nSize ? m_pText[i + k] : '\0';
            if (next == '\0' || next == '<' || next == '"' || next == '\'') return false;
        }
    }
    return true;
}

// Past an attribute at aAt (name, "=", a quoted or bare value), or npos.
size_t CAnswerDepthScan::AttributeEnd(size_t aAt) const {
    size_t p = SkipBlanks(aAt);
    if (p >= m_nSize || !IsNameStart(m_pText[p])) return npos;
    while (p < m_nSize && IsNameChar(m_pText[p])) ++p;
    p = SkipBlanks(p);
    if (p >= m_nSize || m_pText[p] != '=') return npos;
    p = SkipBlanks(p + 1);
    if (p >= m_nSize) return npos;
    char const quote = m_pText[p];
    if (quote == '"' || quote == '\'') {
        char const end[2] = {quote, '\0'};
        size_t const close = Find(p + 1, end);
        return close < m_nSize ? close + 1 : npos;
    }
    for (; p < m_nSize && !IsBlank(m_pText[p]) && m_pText[p] != '/' && m_pText[p] != '>'; ++p) {
        if (m_pText[p] == '"' || m_pText[p] == '\'') return npos;
    }
    return p < m_nSize ? p : npos;
}

// The ">" of a declaration from aAt (after "<?xml"): its version, encoding and standalone values
// are read as attributes, so a quoted ">" does not end it.
size_t CAnswerDepthScan::DeclarationEnd(size_t aAt) const {
    size_t p = aAt;
    while (p < m_nSize) {
        if (m_pText[p] == '>') return p;
        p = SkipBlanks(p);
        if (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) || StartsWith(p, "standalone", true)) {
            p = AttributeEnd(p);
            if (p == npos) return npos;
        } else {
            while (p < m_nSize && m_pText[p] != '>' && !IsBlank(m_pText[p])) ++p;
        }
    }
    return npos;
}

// The ">" of an element's start tag from aAt (its name); aEmpty for "/>".
size_t CAnswerDepthScan::StartTagEnd(size_t aAt, bool& aEmpty) const {
    size_t p = aAt;
    while (p < m_nSize && IsNameChar(m_pText[p])) ++p;
    for (;;) {
        p = SkipBlanks(p);
        if (p >= m_nSize) return npos;
        if (m_pText[p] == '/') {
            aEmpty = true;
            return p + 1 < m_nSize && m_pText[p + 1] == '>' ? p + 1 : npos;
        }
        if (m_pText[p] == '>') return p;
        p = AttributeEnd(p);
        if (p == npos) return npos;
    }
}

// Past the node at aAt ("<"), or npos; aKind tells what it does to the nesting.
size_t CAnswerDepthScan::NodeEnd(size_t aAt, bool aInElement, EKind& aKind) const {
    size_t last = npos;
    if (StartsWith(aAt, "<?xml", true)) {
        last = DeclarationEnd(aAt + 5);
    } else if (StartsWith(aAt, "<!--")) {
        last = EndOf(aAt + 4, "-->");
    } else if (StartsWith(aAt, "<![CDATA[")) {
        last = EndOf(aAt + 9, "]]>");
    } else if (aAt + 1 < m_nSize && IsNameStart(m_pText[aAt + 1])) {
        bool empty = false;
        last = StartTagEnd(aAt + 1, empty);
        aKind = empty ? OTHER : OPENS;
    } else {
        // An end tag inside an element; anything else TinyXML passes over up to the next ">".
        if (aInElement && StartsWith(aAt, "</")) aKind = CLOSES;
        last = EndOf(aAt, ">");
    }
    return last == npos ? npos : last + 1;
}
