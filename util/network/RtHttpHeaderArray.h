// HTTP heads: CRtHttpHeaderArray is an ordered list of header lines with HTTP's rules for
// repeated names; CRtHttpRequestHead and CRtHttpResponseHead add the first line of a request or
// a response, parsed line by line and written back as text.
#pragma once

#include <vector>

#include "RtHttpAtomList.h"
#include "RtString.h"

class CRtHttpHeaderArray {
public:
    // One header line. Names from the built-in table are atoms; any other name read from the
    // network is kept in m_strName with a null atom, so that peers cannot grow the atom table.
    struct CEntry {
        CRtHttpAtom m_Atom;
        CRtString m_strValue;
        CRtString m_strName;

        char const* GetName() const { return m_Atom.get() ? m_Atom.get() : m_strName.c_str(); }
        bool Matches(CRtHttpAtom const& aAtom) const;
    };

    // Largest Content-Length accepted when the length check is on.
    static int const kDefaultMaxContentLength = 0x200000;
    // Names a peer's head may bring: each new name is looked up among all the others.
    static constexpr size_t kMaxParsedEntries = 256;
    static char const* const s_szHttpHeaderNewLine;

    CRtHttpHeaderArray() = default;
    virtual ~CRtHttpHeaderArray() = default;

    // Entries removed, head marks reset; the length check stays.
    virtual bool Clear();
    // The array itself has no first line.
    virtual bool ParseFirstLine_t(char const* aLine);

    bool LookupEntry(CRtHttpAtom const& aAtom, CEntry*& aEntry) const;
    bool PeekHeader(CRtHttpAtom const& aAtom) const;
    bool GetHeader(CRtHttpAtom const& aAtom, CRtString& aValue) const;
    // False for the names that may appear only once.
    bool CanAppendToHeader(CRtHttpAtom const& aAtom) const;
    // Trims spaces; an empty value removes the first such entry; a repeatable name is extended.
    bool SetHeader(CRtHttpAtom const& aAtom, CRtString const& aValue);
    // atoi of Content-Length; -1 when absent.
    int GetContentLength() const;
    // Appends "Name: value\r\n" per entry.
    void Flatten(CRtString& aOut) const;
    // "name: value" (or the first blank, tab or "=" as separator); lines without one are ignored.
    // False for a new name once kMaxParsedEntries names are held.
    bool ParseHeaderLine(char const* aLine, CRtHttpAtom* aAtom = nullptr, CRtString* aValue = nullptr);
    // One line of a head with its "\r\n"; the empty line completes the head.
    bool ParseLine(CRtString const& aLine);

    bool HaveAllHeaders() const { return m_bHaveAllHeaders; }
    void SetCheckLength(bool aCheck) { m_bCheckLength = aCheck; }
    bool GetCheckLength() const { return m_bCheckLength; }
    void SetMaxContentLength(int aMax) { m_nMaxContentLength = aMax; }
    int GetMaxContentLength() const { return m_nMaxContentLength; }
    std::vector<CEntry> const& GetEntries() const { return m_Entries; }

protected:
    bool m_bHaveAllHeaders = false;

private:
    // aKey finds the entry; aOwnName is kept for a name outside the table (aKey then points at it).
    bool SetEntry(CRtHttpAtom const& aKey, CRtString const& aOwnName, CRtString const& aValue);
    // Index of the first entry matching aAtom, or the number of entries.
    size_t Find(CRtHttpAtom const& aAtom) const;

    bool m_bFirstLineRead = false;
    bool m_bCheckLength = false;
    int m_nMaxContentLength = kDefaultMaxContentLength;
    std::vector<CEntry> m_Entries;
};

class CRtHttpRequestHead : public CRtHttpHeaderArray {
public:
    CRtHttpRequestHead() = default;

    bool Clear() override;
    // "METHOD target HTTP/1.x"; a POST turns the length check on.
    bool ParseFirstLine_t(char const* aLine) override;
    // Only the ten request methods.
    bool SetMethod(CRtHttpAtom const& aMethod);
    CRtString Flatten() const;

    CRtHttpAtom GetMethod() const { return m_Method; }
    int GetVersion() const { return m_nVersion; }
    void SetVersion(int aVersion) { m_nVersion = aVersion; }
    CRtString const& GetRequestURI() const { return m_strRequestURI; }
    void SetRequestURI(CRtString const& aTarget) { m_strRequestURI = aTarget; }

private:
    CRtHttpAtom m_Method;
    int m_nVersion = 0;
    CRtString m_strRequestURI;
};

class CRtHttpResponseHead : public CRtHttpHeaderArray {
public:
    CRtHttpResponseHead() = default;

    bool Clear() override;
    // "HTTP/1.x status reason" (or "HTTP status" as 1.0); the reason defaults to "OK".
    bool ParseFirstLine_t(char const* aLine) override;
    // 0 for 204, 205 and 304.
    int GetContentLength() const;
    CRtString Flatten() const;

    int GetVersion() const { return m_nVersion; }
    void SetVersion(int aVersion) { m_nVersion = aVersion; }
    int GetStatus() const { return m_nStatus; }
    void SetStatus(int aStatus) { m_nStatus = aStatus; }
    CRtString const& GetReason() const { return m_strReason; }
    void SetReason(CRtString const& aReason) { m_strReason = aReason; }

private:
    int m_nVersion = 0;
    int m_nStatus = -1;
    CRtString m_strReason;
};
