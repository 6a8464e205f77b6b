/*
 * Checks that launching the signal stop ends the main thread's object by way of the network
 * thread. The test launches, sends one no-op event through the network queue so that the posted
 * stop has run, and then expects the main queue to refuse events.
 */
#include "RtSignalStop.h"

#include <gtest/gtest.h>

#include "RtDefines.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

class CNoOpEvent : public IRtEvent {
public:
    int OnEventFire() override { return RT_OK; }
};

TEST(SignalStop, StopsTheMainThreadFromTheNetworkThreadOnce) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    ASSERT_NE(nullptr, pManager);
    CRtThread* pMain = pManager->GetThread(CRtThreadManager::TT_MAIN);
    ASSERT_NE(nullptr, pMain);
    IRtEventQueue* pNetworkQueue = pManager->GetThreadEventQueue(CRtThreadManager::TT_NETWORK);
    ASSERT_NE(nullptr, pNetworkQueue);

    ASSERT_EQ(RT_OK, CRtSignalStop::Instance()->Launch(0));
    // Runs after the posted stop on the network thread.
    ASSERT_EQ(RT_OK, pNetworkQueue->SendEvent(new CNoOpEvent));
    EXPECT_TRUE(pMain->IsStopped());
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED,
              pManager->GetThreadEventQueue(CRtThreadManager::TT_MAIN)->PostEvent(new CNoOpEvent));

    // A repeated launch after the stop must still report success.
    EXPECT_EQ(RT_OK, CRtSignalStop::Instance()->Launch(0));
}

}  // namespace
