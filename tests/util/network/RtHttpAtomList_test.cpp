/*
 * Checks how header and method names turn into shared atoms: lookup ignores case and outer blanks,
 * an unknown name is added when the caller allows it, and one name gives one atom even across
 * threads. The tests share the table behind Instance(), so a name added by one test stays visible
 * to the others.
 */
#include "RtHttpAtomList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

CRtHttpAtom Resolve(char const* aText, int aAdd) {
    return CRtHttpAtomList::Instance()->ResolveAtom(aText, aAdd);
}

TEST(HttpAtomList, KnownNamesInAnyCaseGiveTheCanonicalAtom) {
    struct {
        char const* m_pszText;
        CRtHttpAtom const& m_Atom;
        char const* m_pszCanonical;
    } const cases[] = {
        {"  content-length ", CRtHttpAtomList::Content_Length, "Content-Length"},
        {"ETAG", CRtHttpAtomList::ETag, "Etag"},
        {"www-authenticate", CRtHttpAtomList::WWW_Authenticate, "WWW-Authenticate"},
        {"te", CRtHttpAtomList::TE, "TE"},
        {"Connect", CRtHttpAtomList::Connect, "CONNECT"},
        {"m-post", CRtHttpAtomList::M_Post, "M-POST"},
        {"Content-Disposition", CRtHttpAtomList::Content_Disposition, "Content-Disposition"},
    };
    for (auto const& c : cases) {
        CRtHttpAtom const atom = Resolve(c.m_pszText, 0);
        EXPECT_EQ(c.m_Atom, atom) << c.m_pszText;
        ASSERT_NE(nullptr, atom.get());
        EXPECT_STREQ(c.m_pszCanonical, atom.get());
    }
}

TEST(HttpAtomList, UnknownNamesAreAddedOnlyWhenAllowed) {
    // Has to run before the adding call below, and no other test in the process may add this name,
    // or the lookup would find it.
    EXPECT_EQ(nullptr, Resolve("X-Unknown-Name", 0).get());
    CRtHttpAtom const added = Resolve("X-Unknown-Name", 1);
    ASSERT_NE(nullptr, added.get());
    EXPECT_STREQ("X-Unknown-Name", added.get());
    // Once added it is found in any case, without adding again.
    EXPECT_EQ(added, Resolve(" x-unknown-name", 0));
    EXPECT_EQ(added, Resolve("X-UNKNOWN-NAME", 1));
}

TEST(HttpAtomList, EmptyNameGivesNoAtom) {
    EXPECT_EQ(nullptr, Resolve("", 1).get());
    // Three blanks count as an empty name, even with adding allowed.
    EXPECT_EQ(nullptr, Resolve("   ", 1).get());
}

TEST(HttpAtomList, MethodsAreTheTenRequestMethods) {
    for (char const* method :
         {"OPTIONS", "HEAD", "POST", "PUT", "GET", "INDEX", "DELETE", "TRACE", "CONNECT", "M-POST"})
        EXPECT_TRUE(CRtHttpAtomList::IsMethod(Resolve(method, 0))) << method;
    EXPECT_FALSE(CRtHttpAtomList::IsMethod(CRtHttpAtomList::Host));
    EXPECT_FALSE(CRtHttpAtomList::IsMethod(CRtHttpAtom()));
}

TEST(HttpAtomList, ConcurrentAddsOfOneNameYieldOneAtom) {
    std::vector<CRtHttpAtom> seen(8);
    std::vector<std::thread> threads;
    // Even and odd threads use different spellings, so the race covers the case-insensitive match
    // too. Each thread writes its own element, so the vector needs no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Resolve(i % 2 ? "x-raced" : "X-Raced", 1); });
    for (std::thread& t : threads) t.join();
    for (CRtHttpAtom const& atom : seen) EXPECT_EQ(seen[0], atom);
}

}  // namespace
