// The conference provider: one object per (conference ID, user), its references, and the hand-off to
// the network thread.
#include "confprovider.h"

#include <pthread.h>

#include <atomic>

#include "ConfTestKit.h"
#include "LogCapture.h"
#include "conference.h"

namespace {

using conftest::CConfThreadTest;
using conftest::CRecordingConfSink;

class ConfProviderTest : public CConfThreadTest {
protected:
    // Runs the creation on the conference thread and hands back its result. The object comes out
    // through aOut, so a test can check the code and the pointer separately.
    int Create(char const* aConfId, CCmUserID const& aUser, IConferenceSink const* aSink, IConference*& aOut) {
        int rv = -1;
        OnConf([&] { rv = IConference::CreateInstance(aConfId, aUser, 0, aSink, aOut); });
        return rv;
    }
    // The provider's list is read on the conference thread too, the same one that changes it.
    size_t Listed() {
        size_t count = 0;
        OnConf([&] { count = CConfProvider::Instance()->GetConferenceCount(); });
        return count;
    }
    void Destroy(IConference* aConference) {
        OnConf([&] { IConference::DestoryInstance(aConference); });
    }

    rttest::CLogCapture m_log;
    CRecordingConfSink m_sink;
};

TEST_F(ConfProviderTest, CreateFindAndDestroy) {
    // Shared by all the refused calls, so one check at the end shows that none of them wrote an
    // object.
    IConference* none = nullptr;
    struct Invalid {
        char const* m_id;
        CCmUserID m_user;
        IConferenceSink const* m_sink;
    };
    // Each case breaks one argument and keeps the other two valid: an empty conference ID, a user
    // ID of 0, a null sink.
    Invalid const invalid[] = {{"", CCmUserID(1, 2), &m_sink}, {"1001", CCmUserID(1, 0), &m_sink},
                               {"1001", CCmUserID(1, 2), nullptr}};
    for (Invalid const& c : invalid) EXPECT_EQ(RT_ERROR_INVALID_ARG, Create(c.m_id, c.m_user, c.m_sink, none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(0u, Listed());

    IConference* first = nullptr;
    IConference* again = nullptr;
    IConference* otherUser = nullptr;
    IConference* otherSite = nullptr;
    ASSERT_EQ(0, Create("1001", CCmUserID(1, 2), &m_sink, first));
    // RT_ERROR_FOUND still hands out a usable object. The caller gets the existing one and owes a
    // DestoryInstance for it, just as after a 0.
    ASSERT_EQ(RT_ERROR_FOUND, Create("1001", CCmUserID(1, 2), &m_sink, again));
    EXPECT_EQ(first, again);
    // Same conference and site with another user, then the same user number on another site: both
    // give new objects, so the site is part of the key.
    ASSERT_EQ(0, Create("1001", CCmUserID(1, 3), &m_sink, otherUser));
    ASSERT_EQ(0, Create("1001", CCmUserID(9, 2), &m_sink, otherSite));
    EXPECT_NE(first, otherUser);
    EXPECT_NE(first, otherSite);
    EXPECT_EQ(3u, Listed());

    CConference* conf = static_cast<CConference*>(first);
    unsigned refs = 0;
    CConference* found = nullptr;
    OnConf([&] {
        // Read before the lookup in the next line: 1 for the list, 1 for first and 1 for again.
        refs = conf->GetReference();
        found = CConfProvider::Instance()->GetConference("1001", CCmUserID(1, 2), 0);
    });
    // The list's reference and one for each handing out.
    EXPECT_EQ(3u, refs);
    EXPECT_EQ(conf, found);

    // Giving back the second handing out unlists the object; the first one stays valid.
    conf->AddReference();  // the test's own, to read it after the provider let go
    // The count goes from 4, with the test's own, to 2: the list and this handing out let go,
    // while first and the test's own remain. The lookup by GetConference above added none.
    Destroy(again);
    EXPECT_EQ(2u, Listed());
    OnConf([&] { refs = conf->GetReference(); });
    EXPECT_EQ(2u, refs);
    OnConf([&] { conf->ReleaseReference(); });
    // The object is no longer listed, so this gives back its last reference only and takes nothing
    // else off the list.
    Destroy(first);
    Destroy(otherUser);
    Destroy(otherSite);
    EXPECT_EQ(0u, Listed());

    // A null conference is reported in the log and otherwise ignored.
    Destroy(nullptr);
    EXPECT_NE(std::string::npos, m_log.Text().find("Assert failed: conference"));
}

// Records where and whether it ran.
struct CNetMark {
    void Mark() {
        // Long enough that a caller not waiting would read the flag first.
        usleep(50000);
        // The thread id is written before the atomic flag is set, so whoever sees the flag true
        // can read the plain m_thread.
        m_thread = ::pthread_self();
        m_ran = true;
    }
    std::atomic<bool> m_ran{false};
    pthread_t m_thread = pthread_t();
};

TEST_F(ConfProviderTest, Switch2NetThreadSendsOrPosts) {
    CNetMark sent;
    CNetMark posted;
    int sendResult = -1;
    int postResult = -1;
    bool ranBeforeReturn = false;
    OnConf([&] {
        // The last argument chooses the hand-off: 0 sends and waits for the call to finish, 1
        // posts it and returns at once.
        sendResult = CConfProvider::Instance()->Switch2NetThread(Bind::bind(&sent, &CNetMark::Mark), 0);
        // Copied on the conference thread right after the return. Read later, it would be true for
        // a posted call as well.
        ranBeforeReturn = sent.m_ran;
        postResult = CConfProvider::Instance()->Switch2NetThread(Bind::bind(&posted, &CNetMark::Mark), 1);
    });
    EXPECT_EQ(0, sendResult);
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(0, postResult);
    // The posted call works on a local of this test, so it has to be over before the test reads it
    // or returns.
    rttest::Settle();
    EXPECT_TRUE(posted.m_ran);
    pthread_t net = pthread_t();
    rttest::RunOnNet([&] { net = ::pthread_self(); });
    EXPECT_TRUE(pthread_equal(net, sent.m_thread));
    EXPECT_TRUE(pthread_equal(net, posted.m_thread));
    int nullResult = -1;
    // A null functor is refused with a code of its own, even though the sending form is asked for.
    OnConf([&] { nullResult = CConfProvider::Instance()->Switch2NetThread(nullptr, 0); });
    EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, nullResult);
}

}  // namespace
