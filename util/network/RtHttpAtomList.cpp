/*
 * Gives HTTP header and method names one shared text pointer each, so that they are compared by
 * address instead of by spelling. The built-in atoms are constants; the first lookup copies them
 * into a set ordered without regard to case. ResolveAtom then trims a name, searches that set and,
 * when asked to, adds a private copy of an unknown name. One mutex guards the set, the owned texts
 * and the filled flag. The pointer table must keep the methods last, since IsMethod goes by
 * position.
 */
#include "RtHttpAtomList.h"

#include <stdlib.h>

#include "RtDebug.h"
#include "RtLog.h"

// The constexpr constructor and literal arguments make these atoms constant-initialised, so they
// are valid even while other static objects are being constructed. The spelling given here is what
// get() returns, whatever the case of the name looked up: "content-length" resolves to the pointer
// to "Content-Length".
CRtHttpAtom const CRtHttpAtomList::Accept("Accept");
CRtHttpAtom const CRtHttpAtomList::Accept_Charset("Accept-Charset");
CRtHttpAtom const CRtHttpAtomList::Accept_Encoding("Accept-Encoding");
CRtHttpAtom const CRtHttpAtomList::Accept_Language("Accept-Language");
CRtHttpAtom const CRtHttpAtomList::Accept_Ranges("Accept-Ranges");
CRtHttpAtom const CRtHttpAtomList::Age("Age");
CRtHttpAtom const CRtHttpAtomList::Allow("Allow");
CRtHttpAtom const CRtHttpAtomList::Authentication("Authentication");
CRtHttpAtom const CRtHttpAtomList::Authorization("Authorization");
CRtHttpAtom const CRtHttpAtomList::Cache_Control("Cache-Control");
CRtHttpAtom const CRtHttpAtomList::Connection("Connection");
CRtHttpAtom const CRtHttpAtomList::Content_Base("Content-Base");
CRtHttpAtom const CRtHttpAtomList::Content_Encoding("Content-Encoding");
CRtHttpAtom const CRtHttpAtomList::Content_Language("Content-Language");
CRtHttpAtom const CRtHttpAtomList::Content_Length("Content-Length");
CRtHttpAtom const CRtHttpAtomList::Content_Location("Content-Location");
CRtHttpAtom const CRtHttpAtomList::Content_MD5("Content-MD5");
CRtHttpAtom const CRtHttpAtomList::Content_Range("Content-Range");
CRtHttpAtom const CRtHttpAtomList::Content_Transfer_Encoding("Content-Transfer-Encoding");
CRtHttpAtom const CRtHttpAtomList::Content_Type("Content-Type");
CRtHttpAtom const CRtHttpAtomList::Date("Date");
CRtHttpAtom const CRtHttpAtomList::Derived_From("Derived-From");
// get() gives the spelling "Etag"; "ETag" still resolves to this atom because the set ignores
// case.
CRtHttpAtom const CRtHttpAtomList::ETag("Etag");
CRtHttpAtom const CRtHttpAtomList::Expect("Expect");
CRtHttpAtom const CRtHttpAtomList::Expires("Expires");
CRtHttpAtom const CRtHttpAtomList::From("From");
CRtHttpAtom const CRtHttpAtomList::Forwarded("Forwarded");
CRtHttpAtom const CRtHttpAtomList::Host("Host");
CRtHttpAtom const CRtHttpAtomList::If_Match("If-Match");
CRtHttpAtom const CRtHttpAtomList::If_Match_Any("If-Match-Any");
CRtHttpAtom const CRtHttpAtomList::If_Modified_Since("If-Modified-Since");
CRtHttpAtom const CRtHttpAtomList::If_None_Match("If-None-Match");
CRtHttpAtom const CRtHttpAtomList::If_None_Match_Any("If-None-Match-Any");
CRtHttpAtom const CRtHttpAtomList::If_Range("If-Range");
CRtHttpAtom const CRtHttpAtomList::If_Unmodified_Since("If-Unmodified-Since");
CRtHttpAtom const CRtHttpAtomList::Keep_Alive("Keep-Alive");
CRtHttpAtom const CRtHttpAtomList::Last_Modified("Last-Modified");
CRtHttpAtom const CRtHttpAtomList::Link("Link");
CRtHttpAtom const CRtHttpAtomList::Location("Location");
CRtHttpAtom const CRtHttpAtomList::Max_Forwards("Max-Forwards");
CRtHttpAtom const CRtHttpAtomList::Message_Id("Message-Id");
CRtHttpAtom const CRtHttpAtomList::Mime("Mime");
CRtHttpAtom const CRtHttpAtomList::Pragma("Pragma");
CRtHttpAtom const CRtHttpAtomList::Vary("Vary");
CRtHttpAtom const CRtHttpAtomList::Proxy_Authenticate("Proxy-Authenticate");
CRtHttpAtom const CRtHttpAtomList::Proxy_Authorization("Proxy-Authorization");
CRtHttpAtom const CRtHttpAtomList::Proxy_Connection("Proxy-Connection");
CRtHttpAtom const CRtHttpAtomList::Range("Range");
CRtHttpAtom const CRtHttpAtomList::Referer("Referer");
CRtHttpAtom const CRtHttpAtomList::Retry_After("Retry-After");
CRtHttpAtom const CRtHttpAtomList::Server("Server");
CRtHttpAtom const CRtHttpAtomList::TE("TE");
CRtHttpAtom const CRtHttpAtomList::Title("Title");
CRtHttpAtom const CRtHttpAtomList::Trailer("Trailer");
CRtHttpAtom const CRtHttpAtomList::Transfer_Encoding("Transfer-Encoding");
CRtHttpAtom const CRtHttpAtomList::Upgrade("Upgrade");
CRtHttpAtom const CRtHttpAtomList::URI("URI");
CRtHttpAtom const CRtHttpAtomList::User_Agent("User-Agent");
CRtHttpAtom const CRtHttpAtomList::Version("Version");
CRtHttpAtom const CRtHttpAtomList::Warning("Warning");
CRtHttpAtom const CRtHttpAtomList::WWW_Authenticate("WWW-Authenticate");
CRtHttpAtom const CRtHttpAtomList::Set_Cookie("Set-Cookie");
CRtHttpAtom const CRtHttpAtomList::Cookie("Cookie");
CRtHttpAtom const CRtHttpAtomList::Content_Disposition("Content-Disposition");
// Methods share one set with the headers, so no method may differ from a header by case alone: the
// set would keep only the first one inserted, and ResolveAtom would never return the other
// constant.
CRtHttpAtom const CRtHttpAtomList::Options("OPTIONS");
CRtHttpAtom const CRtHttpAtomList::Head("HEAD");
CRtHttpAtom const CRtHttpAtomList::Post("POST");
CRtHttpAtom const CRtHttpAtomList::Put("PUT");
CRtHttpAtom const CRtHttpAtomList::Get("GET");
CRtHttpAtom const CRtHttpAtomList::Index("INDEX");
CRtHttpAtom const CRtHttpAtomList::Delete("DELETE");
CRtHttpAtom const CRtHttpAtomList::Trace("TRACE");
CRtHttpAtom const CRtHttpAtomList::Connect("CONNECT");
CRtHttpAtom const CRtHttpAtomList::M_Post("M-POST");

namespace {

// Every built-in atom, in table order: the headers, then the methods.
CRtHttpAtom const* const kStaticAtoms[] = {
    &CRtHttpAtomList::Accept,
    &CRtHttpAtomList::Accept_Charset,
    &CRtHttpAtomList::Accept_Encoding,
    &CRtHttpAtomList::Accept_Language,
    &CRtHttpAtomList::Accept_Ranges,
    &CRtHttpAtomList::Age,
    &CRtHttpAtomList::Allow,
    &CRtHttpAtomList::Authentication,
    &CRtHttpAtomList::Authorization,
    &CRtHttpAtomList::Cache_Control,
    &CRtHttpAtomList::Connection,
    &CRtHttpAtomList::Content_Base,
    &CRtHttpAtomList::Content_Encoding,
    &CRtHttpAtomList::Content_Language,
    &CRtHttpAtomList::Content_Length,
    &CRtHttpAtomList::Content_Location,
    &CRtHttpAtomList::Content_MD5,
    &CRtHttpAtomList::Content_Range,
    &CRtHttpAtomList::Content_Transfer_Encoding,
    &CRtHttpAtomList::Content_Type,
    &CRtHttpAtomList::Date,
    &CRtHttpAtomList::Derived_From,
    &CRtHttpAtomList::ETag,
    &CRtHttpAtomList::Expect,
    &CRtHttpAtomList::Expires,
    &CRtHttpAtomList::From,
    &CRtHttpAtomList::Forwarded,
    &CRtHttpAtomList::Host,
    &CRtHttpAtomList::If_Match,
    &CRtHttpAtomList::If_Match_Any,
    &CRtHttpAtomList::If_Modified_Since,
    &CRtHttpAtomList::If_None_Match,
    &CRtHttpAtomList::If_None_Match_Any,
    &CRtHttpAtomList::If_Range,
    &CRtHttpAtomList::If_Unmodified_Since,
    &CRtHttpAtomList::Keep_Alive,
    &CRtHttpAtomList::Last_Modified,
    &CRtHttpAtomList::Link,
    &CRtHttpAtomList::Location,
    &CRtHttpAtomList::Max_Forwards,
    &CRtHttpAtomList::Message_Id,
    &CRtHttpAtomList::Mime,
    &CRtHttpAtomList::Pragma,
    &CRtHttpAtomList::Vary,
    &CRtHttpAtomList::Proxy_Authenticate,
    &CRtHttpAtomList::Proxy_Authorization,
    &CRtHttpAtomList::Proxy_Connection,
    &CRtHttpAtomList::Range,
    &CRtHttpAtomList::Referer,
    &CRtHttpAtomList::Retry_After,
    &CRtHttpAtomList::Server,
    &CRtHttpAtomList::TE,
    &CRtHttpAtomList::Title,
    &CRtHttpAtomList::Trailer,
    &CRtHttpAtomList::Transfer_Encoding,
    &CRtHttpAtomList::Upgrade,
    &CRtHttpAtomList::URI,
    &CRtHttpAtomList::User_Agent,
    &CRtHttpAtomList::Version,
    &CRtHttpAtomList::Warning,
    &CRtHttpAtomList::WWW_Authenticate,
    &CRtHttpAtomList::Set_Cookie,
    &CRtHttpAtomList::Cookie,
    &CRtHttpAtomList::Content_Disposition,
    &CRtHttpAtomList::Options,
    &CRtHttpAtomList::Head,
    &CRtHttpAtomList::Post,
    &CRtHttpAtomList::Put,
    &CRtHttpAtomList::Get,
    &CRtHttpAtomList::Index,
    &CRtHttpAtomList::Delete,
    &CRtHttpAtomList::Trace,
    &CRtHttpAtomList::Connect,
    &CRtHttpAtomList::M_Post,
};

}  // namespace

// Strips blanks only, not tabs or line ends. For "  Host " the first kept index is 2 and the last
// is 5, so 5 - 2 + 1 = 4 characters are copied.
CRtString RtHttpTrimSpaces(CRtString const& aText) {
    size_t const first = aText.find_first_not_of(' ');
    // Empty or all-blank text has no first index, and npos as a start would make substr throw.
    if (first == CRtString::npos) return CRtString();
    return aText.substr(first, aText.find_last_not_of(' ') - first + 1);
}

size_t const kAtomCount = sizeof(kStaticAtoms) / sizeof(kStaticAtoms[0]);
// The methods are the last ten table entries: 74 - 10 = 64, so indexes 0 to 63 are headers and 64
// to 73 are methods. A new header goes before Options; a new method must also raise this count.
size_t const kMethodCount = 10;
// Stops the build when the table grows or shrinks without this number being revised; it checks the
// size, not the order.
static_assert(kAtomCount == 74, "the built-in table has 74 names");

// Leaves the set empty; the first ResolveAtom fills it through CreateAtomTable.
CRtHttpAtomList::CRtHttpAtomList() {
    RT_INFO_TRACE("CRtHttpAtomList::CRtHttpAtomList"
                  << " this=" << this);
}

// Frees only the texts copied by ResolveAtom, as the built-in ones are literals. Atoms of added
// names point into this memory, so they must not be used once the list is gone.
CRtHttpAtomList::~CRtHttpAtomList() {
    for (char* text : m_Owned) ::free(text);
}

void CRtHttpAtomList::CreateAtomTable() {
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(m_Mutex);
    // Tested under the lock, so that two threads making the first lookup cannot both fill the set.
    if (m_bTableCreated) return;
    // The copies hold the same pointers as the constants, which is what lets a resolved name
    // compare equal to CRtHttpAtomList::Host and the like.
    for (CRtHttpAtom const* atom : kStaticAtoms) m_Atoms.insert(*atom);
    m_bTableCreated = true;
}

// The caller holds m_Mutex and passes a non-null text, since the set's ordering hands it to
// strcasecmp.
CRtHttpAtom CRtHttpAtomList::Find_l(char const* aText) const {
    auto const found = m_Atoms.find(CRtHttpAtom(aText));
    // Returns the stored atom, not the search key: the key points at the caller's buffer and would
    // equal no other atom.
    return found == m_Atoms.end() ? CRtHttpAtom() : *found;
}

CRtHttpAtom CRtHttpAtomList::ResolveAtom(CRtString const& aText, int aAdd) {
    CRtString const strValue = RtHttpTrimSpaces(aText);
    RT_ASSERTE_RETURN(!strValue.empty(), CRtHttpAtom());
    // Takes and releases the lock by itself before the guard below is made.
    CreateAtomTable();

    // Held from the search to the insertion, so that two threads adding the same new name end up
    // with one atom.
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(m_Mutex);
    CRtHttpAtom atom = Find_l(strValue.c_str());
    if (atom.get() || !aAdd) return atom;

    // The copy is needed because strValue dies with this call while the atom lives on. The first
    // spelling becomes the canonical one: after "x-foo" is added, "X-Foo" resolves to the text
    // "x-foo". Added names stay until the list is destroyed.
    char* pText = ::strdup(strValue.c_str());
    if (!pText) return CRtHttpAtom();
    m_Owned.push_back(pText);
    atom = CRtHttpAtom(pText);
    m_Atoms.insert(atom);
    return atom;
}

// Compares pointers, so the atom has to be one of the constants or come from ResolveAtom; one
// built around another buffer holding "GET" does not match. A null atom gives false.
bool CRtHttpAtomList::IsMethod(CRtHttpAtom const& aAtom) {
    for (size_t i = kAtomCount - kMethodCount; i < kAtomCount; ++i) {
        if (*kStaticAtoms[i] == aAtom) return true;
    }
    return false;
}
