// HTTP header and method names: CRtHttpAtom is one canonical name text compared by identity, and
// CRtHttpAtomList is the process-wide table that maps any letter case of a name to its atom.
#pragma once

#include <string.h>
#include <strings.h>

#include <set>
#include <vector>

#include "RtMutex.h"
#include "RtSingleton.h"
#include "RtString.h"

// aText without the spaces at both ends.
CRtString RtHttpTrimSpaces(CRtString const& aText);

class CRtHttpAtom {
public:
    constexpr CRtHttpAtom() : m_pszText(nullptr) {}
    constexpr explicit CRtHttpAtom(char const* aText) : m_pszText(aText) {}

    // The canonical text; null for no atom.
    char const* get() const { return m_pszText; }

    bool operator==(CRtHttpAtom const& aOther) const { return m_pszText == aOther.m_pszText; }
    bool operator!=(CRtHttpAtom const& aOther) const { return m_pszText != aOther.m_pszText; }
    // Case-insensitive order of the texts.
    bool operator<(CRtHttpAtom const& aOther) const { return ::strcasecmp(m_pszText, aOther.m_pszText) < 0; }

private:
    char const* m_pszText;
};

class CRtHttpAtomList {
public:
    static CRtHttpAtomList* Instance() { return CRtSingletonT<CRtHttpAtomList>::Instance(); }

    // Inserts the built-in atoms, once.
    void CreateAtomTable();
    // The atom of aText (trimmed of spaces, any case); when it is not known, a new atom if aAdd is
    // non-zero, else a null atom. Names read from the network are resolved with aAdd 0.
    CRtHttpAtom ResolveAtom(CRtString const& aText, int aAdd);

    // Headers.
    static CRtHttpAtom const Accept;
    static CRtHttpAtom const Accept_Charset;
    static CRtHttpAtom const Accept_Encoding;
    static CRtHttpAtom const Accept_Language;
    static CRtHttpAtom const Accept_Ranges;
    static CRtHttpAtom const Age;
    static CRtHttpAtom const Allow;
    static CRtHttpAtom const Authentication;
    static CRtHttpAtom const Authorization;
    static CRtHttpAtom const Cache_Control;
    static CRtHttpAtom const Connection;
    static CRtHttpAtom const Content_Base;
    static CRtHttpAtom const Content_Encoding;
    static CRtHttpAtom const Content_Language;
    static CRtHttpAtom const Content_Length;
    static CRtHttpAtom const Content_Location;
    static CRtHttpAtom const Content_MD5;
    static CRtHttpAtom const Content_Range;
    static CRtHttpAtom const Content_Transfer_Encoding;
    static CRtHttpAtom const Content_Type;
    static CRtHttpAtom const Date;
    static CRtHttpAtom const Derived_From;
    static CRtHttpAtom const ETag;
    static CRtHttpAtom const Expect;
    static CRtHttpAtom const Expires;
    static CRtHttpAtom const From;
    static CRtHttpAtom const Forwarded;
    static CRtHttpAtom const Host;
    static CRtHttpAtom const If_Match;
    static CRtHttpAtom const If_Match_Any;
    static CRtHttpAtom const If_Modified_Since;
    static CRtHttpAtom const If_None_Match;
    static CRtHttpAtom const If_None_Match_Any;
    static CRtHttpAtom const If_Range;
    static CRtHttpAtom const If_Unmodified_Since;
    static CRtHttpAtom const Keep_Alive;
    static CRtHttpAtom const Last_Modified;
    static CRtHttpAtom const Link;
    static CRtHttpAtom const Location;
    static CRtHttpAtom const Max_Forwards;
    static CRtHttpAtom const Message_Id;
    static CRtHttpAtom const Mime;
    static CRtHttpAtom const Pragma;
    static CRtHttpAtom const Vary;
    static CRtHttpAtom const Proxy_Authenticate;
    static CRtHttpAtom const Proxy_Authorization;
    static CRtHttpAtom const Proxy_Connection;
    static CRtHttpAtom const Range;
    static CRtHttpAtom const Referer;
    static CRtHttpAtom const Retry_After;
    static CRtHttpAtom const Server;
    static CRtHttpAtom const TE;
    static CRtHttpAtom const Title;
    static CRtHttpAtom const Trailer;
    static CRtHttpAtom const Transfer_Encoding;
    static CRtHttpAtom const Upgrade;
    static CRtHttpAtom const URI;
    static CRtHttpAtom const User_Agent;
    static CRtHttpAtom const Version;
    static CRtHttpAtom const Warning;
    static CRtHttpAtom const WWW_Authenticate;
    static CRtHttpAtom const Set_Cookie;
    static CRtHttpAtom const Cookie;
    static CRtHttpAtom const Content_Disposition;
    // Methods.
    static CRtHttpAtom const Options;
    static CRtHttpAtom const Head;
    static CRtHttpAtom const Post;
    static CRtHttpAtom const Put;
    static CRtHttpAtom const Get;
    static CRtHttpAtom const Index;
    static CRtHttpAtom const Delete;
    static CRtHttpAtom const Trace;
    static CRtHttpAtom const Connect;
    static CRtHttpAtom const M_Post;

    // The ten request methods.
    static bool IsMethod(CRtHttpAtom const& aAtom);

private:
    friend class CRtSingletonT<CRtHttpAtomList>;
    CRtHttpAtomList();
    ~CRtHttpAtomList();
    CRtHttpAtomList(CRtHttpAtomList const&) = delete;
    CRtHttpAtomList& operator=(CRtHttpAtomList const&) = delete;

    CRtHttpAtom Find_l(char const* aText) const;

    std::set<CRtHttpAtom> m_Atoms;
    // Texts of atoms added at run time.
    std::vector<char*> m_Owned;
    CRtMutexThreadRecursive m_Mutex;
    bool m_bTableCreated = false;
};
