// CPlayChannel: one play channel of the voice engine, bound to the remote user it plays.
#pragma once

#include <atomic>

#include "IQvVoeExWrapper.h"
#include "OrvoSID.h"

class CPlayChannel {
public:
    CPlayChannel() = default;
    // Stops the channel and gives its engine channel back.
    ~CPlayChannel();
    CPlayChannel(CPlayChannel const&) = delete;
    CPlayChannel& operator=(CPlayChannel const&) = delete;

    void SetVoeWrapper(IQvVoeExWrapper* aEngine) { m_pEngine = aEngine; }
    // Creates the engine channel on first use; 0 without an engine.
    int StartPlay();
    void ProcessInput(unsigned char* aData, int aLength);
    void StopPlay();
    void SetUserID(COrvoSID const& aUser) { m_user = aUser; }
    COrvoSID const& GetUserID() const { return m_user; }
    bool IsActive() const { return m_bActive; }

private:
    IQvVoeExWrapper* m_pEngine = nullptr;
    COrvoSID m_user;
    // Read by the Java thread that stops voice as well as the main worker thread.
    std::atomic<bool> m_bActive{false};
    int m_nChannelId = -1;
};
