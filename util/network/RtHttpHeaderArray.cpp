/*
 * Keeps the header lines of an HTTP message and turns heads from text into fields and back.
 * ParseLine takes the lines in the order they arrive: the first goes to the virtual
 * ParseFirstLine_t, later ones to ParseHeaderLine, and the empty line completes the head after the
 * optional length check. Parsed and locally set headers meet in SetEntry, which decides between
 * adding, joining, replacing and removing. Lookups share Find, a linear scan in which the first
 * match wins. Clear is needed before the same object can read another head.
 */
#include "RtHttpHeaderArray.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "RtDebug.h"
#include "RtLog.h"

char const* const CRtHttpHeaderArray::s_szHttpHeaderNewLine = "\r\n";

namespace {

// Names that carry one value: a second value replaces the first.
CRtHttpAtom const* const kSingleValued[] = {
    &CRtHttpAtomList::Accept_Charset,
    &CRtHttpAtomList::Content_Type,
    &CRtHttpAtomList::Content_Length,
    &CRtHttpAtomList::User_Agent,
    &CRtHttpAtomList::Referer,
    &CRtHttpAtomList::Host,
    &CRtHttpAtomList::Authorization,
    &CRtHttpAtomList::Proxy_Authorization,
    &CRtHttpAtomList::If_Modified_Since,
    &CRtHttpAtomList::If_Unmodified_Since,
    &CRtHttpAtomList::From,
    &CRtHttpAtomList::Location,
    &CRtHttpAtomList::Max_Forwards,
};

// Repeated challenges and cookies stay one per line.
bool JoinsWithLineFeed(CRtHttpAtom const& aAtom) {
    // Challenges and cookie dates contain commas themselves, so values joined by ", " could not be
    // told apart again.
    return aAtom == CRtHttpAtomList::Set_Cookie || aAtom == CRtHttpAtomList::WWW_Authenticate ||
           aAtom == CRtHttpAtomList::Proxy_Authenticate;
}

// Length of s_szHttpHeaderNewLine; ParseLine cuts this many characters off, so the two must change
// together.
size_t const kNewLineLength = 2;

bool EndsWithNewLine(CRtString const& aLine) {
    return aLine.size() >= kNewLineLength && aLine.compare(aLine.size() - kNewLineLength, kNewLineLength,
                                                           CRtHttpHeaderArray::s_szHttpHeaderNewLine) == 0;
}

char const* VersionText(int aVersion) {
    if (aVersion == 10) return "1.0";
    if (aVersion == 11) return "1.1";
    return "";
}

// Room reserved for a flattened head.
size_t const kHeadReserve = 256;

}  // namespace

// An entry with an atom is compared by atom, one with only a text name by its letters without
// regard to case.
bool CRtHttpHeaderArray::CEntry::Matches(CRtHttpAtom const& aAtom) const {
    if (m_Atom.get()) return m_Atom == aAtom;
    return aAtom.get() && ::strcasecmp(m_strName.c_str(), aAtom.get()) == 0;
}

bool CRtHttpHeaderArray::Clear() {
    m_Entries.clear();
    m_bHaveAllHeaders = false;
    m_bFirstLineRead = false;
    return true;
}

// ParseLine therefore fails on the first line of a bare array; the chunked decoder passes its
// trailer lines to ParseHeaderLine directly.
bool CRtHttpHeaderArray::ParseFirstLine_t(char const*) {
    return false;
}

size_t CRtHttpHeaderArray::Find(CRtHttpAtom const& aAtom) const {
    size_t i = 0;
    while (i < m_Entries.size() && !m_Entries[i].Matches(aAtom)) ++i;
    return i;
}

// The pointer leads into the vector, so adding or removing an entry can make it invalid.
bool CRtHttpHeaderArray::LookupEntry(CRtHttpAtom const& aAtom, CEntry*& aEntry) const {
    size_t const i = Find(aAtom);
    aEntry = i < m_Entries.size() ? const_cast<CEntry*>(&m_Entries[i]) : nullptr;
    return aEntry != nullptr;
}

bool CRtHttpHeaderArray::PeekHeader(CRtHttpAtom const& aAtom) const {
    return Find(aAtom) < m_Entries.size();
}

bool CRtHttpHeaderArray::GetHeader(CRtHttpAtom const& aAtom, CRtString& aValue) const {
    size_t const i = Find(aAtom);
    if (i == m_Entries.size()) return false;
    aValue = m_Entries[i].m_strValue;
    return true;
}

// Works by exclusion: a name not listed in kSingleValued, built-in or not, counts as repeatable.
bool CRtHttpHeaderArray::CanAppendToHeader(CRtHttpAtom const& aAtom) const {
    for (CRtHttpAtom const* single : kSingleValued) {
        if (*single == aAtom) return false;
    }
    return true;
}

bool CRtHttpHeaderArray::SetHeader(CRtHttpAtom const& aAtom, CRtString const& aValue) {
    return SetEntry(aAtom, CRtString(), aValue);
}

bool CRtHttpHeaderArray::SetEntry(CRtHttpAtom const& aKey, CRtString const& aOwnName,
                                  CRtString const& aValue) {
    CRtString const value = RtHttpTrimSpaces(aValue);
    size_t const i = Find(aKey);
    if (value.empty()) {
        if (i < m_Entries.size()) m_Entries.erase(m_Entries.begin() + static_cast<long>(i));
        return true;
    }
    if (i == m_Entries.size()) {
        // For a name outside the table the key only points at the caller's text, so the entry
        // keeps its own copy of the name and a null atom.
        m_Entries.push_back(CEntry{aOwnName.empty() ? aKey : CRtHttpAtom(), value, aOwnName});
        return true;
    }
    CRtString& existing = m_Entries[i].m_strValue;
    // A second "Accept: b" after "Accept: a" yields "a, b", whereas a second Host replaces the
    // first.
    if (CanAppendToHeader(aKey)) {
        existing += JoinsWithLineFeed(aKey) ? "\n" : ", ";
        existing += value;
    } else {
        existing = value;
    }
    return true;
}

int CRtHttpHeaderArray::GetContentLength() const {
    CRtString value;
    if (!GetHeader(CRtHttpAtomList::Content_Length, value)) return -1;
    return ::atoi(value.c_str());
}

void CRtHttpHeaderArray::Flatten(CRtString& aOut) const {
    for (CEntry const& entry : m_Entries) {
        aOut += entry.GetName();
        aOut += ": ";
        aOut += entry.m_strValue;
        aOut += s_szHttpHeaderNewLine;
    }
}

bool CRtHttpHeaderArray::ParseHeaderLine(char const* aLine, CRtHttpAtom* aAtom, CRtString* aValue) {
    RT_ASSERTE_RETURN(aLine, false);
    // A colon anywhere in the line wins. Only without one are blank, tab and "=" tried, in that
    // order, so "Foo bar=1" is split after "Foo".
    char const* pSeparator = ::strchr(aLine, ':');
    for (char const* other : {" ", "\t", "="}) {
        if (!pSeparator) pSeparator = ::strchr(aLine, other[0]);
    }
    if (!pSeparator || pSeparator == aLine) return true;

    CRtString const name = RtHttpTrimSpaces(CRtString(aLine, static_cast<size_t>(pSeparator - aLine)));
    if (name.empty()) return true;
    // For "Host: a" this is " a": aValue receives it untrimmed, while SetEntry trims what it
    // stores.
    CRtString const value(pSeparator + 1);
    // Only the built-in names become atoms; a peer must not grow the process-wide table.
    CRtHttpAtom const atom = CRtHttpAtomList::Instance()->ResolveAtom(name, 0);
    if (aAtom) *aAtom = atom;
    if (aValue) *aValue = value;
    // For a name outside the table this atom points into the local name, so it must not be kept
    // beyond this call.
    CRtHttpAtom const key = atom.get() ? atom : CRtHttpAtom(name.c_str());
    // Without a bound, a head of many short lines costs time in the square of their number.
    if (m_Entries.size() >= kMaxParsedEntries && Find(key) == m_Entries.size()) {
        RT_ERROR_TRACE("CRtHttpHeaderArray::ParseHeaderLine, too many names! name=" << name
                                                                                    << " this=" << this);
        // A name already held still passes at the limit, since it adds no entry.
        return false;
    }
    if (atom.get()) return SetHeader(atom, value);
    return SetEntry(key, name, value);
}

bool CRtHttpHeaderArray::ParseLine(CRtString const& aLine) {
    RT_ASSERTE_RETURN(!m_bHaveAllHeaders, true);
    if (!EndsWithNewLine(aLine)) {
        RT_ERROR_TRACE("CRtHttpHeaderArray::ParseLine, not a line. aLine=" << aLine << " this=" << this);
        return false;
    }
    CRtString const line = aLine.substr(0, aLine.size() - kNewLineLength);
    if (line.empty()) {
        if (!m_bFirstLineRead) {
            RT_ERROR_TRACE("CRtHttpHeaderArray::ParseLine, no first line!"
                           << " this=" << this);
            return false;
        }
        // Checked before the head is marked complete, so a refused head stays incomplete. With the
        // default limit 2097152 passes and 2097153 does not; a missing length is -1 and passes
        // too.
        if (m_bCheckLength && GetContentLength() > m_nMaxContentLength) {
            RT_WARNING_TRACE("CRtHttpHeaderArray::ParseLine, content too long! length="
                             << GetContentLength() << " max=" << m_nMaxContentLength << " this=" << this);
            return false;
        }
        m_bHaveAllHeaders = true;
        return true;
    }
    if (m_bFirstLineRead) return ParseHeaderLine(line.c_str());
    if (!ParseFirstLine_t(line.c_str())) return false;
    // Set only on success, so after a refused first line the next line is again taken as a first
    // line.
    m_bFirstLineRead = true;
    return true;
}

bool CRtHttpRequestHead::Clear() {
    m_Method = CRtHttpAtom();
    m_nVersion = 0;
    m_strRequestURI.clear();
    return CRtHttpHeaderArray::Clear();
}

bool CRtHttpRequestHead::SetMethod(CRtHttpAtom const& aMethod) {
    if (!CRtHttpAtomList::IsMethod(aMethod)) return false;
    m_Method = aMethod;
    return true;
}

bool CRtHttpRequestHead::ParseFirstLine_t(char const* aLine) {
    // In "GET /a HTTP/1.1" the blanks are at 3 and 6, so the target is the 2 characters from 4 and
    // the version starts at 7.
    CRtString const line(aLine);
    size_t const first = line.find(' ');
    size_t const second = first == CRtString::npos ? CRtString::npos : line.find(' ', first + 1);
    // Methods from the network are looked up, not added, like header names.
    CRtHttpAtom const method = first == CRtString::npos || first == 0
                                   ? CRtHttpAtom()
                                   : CRtHttpAtomList::Instance()->ResolveAtom(line.substr(0, first), 0);
    if (!method.get() || second == CRtString::npos || second == first + 1) {
        RT_ERROR_TRACE("CRtHttpRequestHead::ParseFirstLine_t, unknow method. aLine=" << line
                                                                                     << " this=" << this);
        return false;
    }
    // Must happen by now, because ParseLine tests the flag at the empty line that ends this head.
    if (method == CRtHttpAtomList::Post) SetCheckLength(true);
    // Method and target are stored before the version is checked, so they are set even when an
    // unknown version returns false.
    m_Method = method;
    m_strRequestURI = line.substr(first + 1, second - first - 1);

    char const* pVersion = line.c_str() + second + 1;
    if (::strcasecmp(pVersion, "HTTP/1.1") == 0) {
        m_nVersion = 11;
    } else if (::strcasecmp(pVersion, "HTTP/1.0") == 0) {
        m_nVersion = 10;
    } else {
        RT_ERROR_TRACE(
            "CRtHttpRequestHead::ParseFirstLine_t, unknow HTTP version. aLine=" << line << " this=" << this);
        return false;
    }
    return true;
}

CRtString CRtHttpRequestHead::Flatten() const {
    CRtString text;
    text.reserve(kHeadReserve);
    if (m_Method.get()) text += m_Method.get();
    text += " ";
    text += m_strRequestURI;
    text += " HTTP/";
    text += VersionText(m_nVersion);
    text += s_szHttpHeaderNewLine;
    CRtHttpHeaderArray::Flatten(text);
    return text;
}

bool CRtHttpResponseHead::Clear() {
    m_nStatus = -1;
    m_nVersion = 0;
    m_strReason.clear();
    return CRtHttpHeaderArray::Clear();
}

// "HTTP/1.1 404 Not Found" has its status at position 9 and gives 11, 404 and "Not Found"; "HTTP
// 200" has it at position 5 and gives 10, 200 and "OK".
bool CRtHttpResponseHead::ParseFirstLine_t(char const* aLine) {
    size_t const length = ::strlen(aLine);
    if (length < 4 || ::strncasecmp(aLine, "HTTP", 4) != 0) {
        RT_ERROR_TRACE("CRtHttpResponseHead::ParseFirstLine_t, no HTTP ahead. aLine=" << aLine
                                                                                      << " this=" << this);
        return false;
    }
    size_t statusPos = 5;
    int version = 10;
    if (length > 4 && aLine[4] == '/') {
        char const* pVersion = aLine + 5;
        if (::strncmp(pVersion, "1.0", 3) == 0) {
            version = 10;
        } else if (::strncmp(pVersion, "1.1", 3) == 0) {
            version = 11;
        } else {
            RT_ERROR_TRACE("CRtHttpResponseHead::ParseFirstLine_t, unknow HTTP version. aLine="
                           << pVersion << " this=" << this);
            return false;
        }
        statusPos = 9;
    }
    m_nVersion = version;
    // Held at the terminator when the line ends early: "HTTP/1.1" alone gives status 0 and reason
    // "OK".
    char const* pStatus = aLine + (statusPos < length ? statusPos : length);
    m_nStatus = ::atoi(pStatus);
    char const* pBlank = ::strchr(pStatus, ' ');
    m_strReason = pBlank && pBlank[1] ? CRtString(pBlank + 1) : CRtString("OK");
    return true;
}

// Hides the base method, which is not virtual, so a call made through CRtHttpHeaderArray, as in
// ParseLine, still gives the value of the header line.
int CRtHttpResponseHead::GetContentLength() const {
    // These responses carry no body, whatever length the header names.
    if (m_nStatus == 204 || m_nStatus == 205 || m_nStatus == 304) return 0;
    return CRtHttpHeaderArray::GetContentLength();
}

CRtString CRtHttpResponseHead::Flatten() const {
    CRtString text;
    text.reserve(kHeadReserve);
    text += "HTTP/";
    if (*VersionText(m_nVersion)) {
        text += VersionText(m_nVersion);
        text += " ";
    }
    text += std::to_string(m_nStatus);
    text += " ";
    text += m_strReason;
    text += s_szHttpHeaderNewLine;
    CRtHttpHeaderArray::Flatten(text);
    return text;
}
