// CFakeController: a controller for ping tests on our own reliable TCP server: it answers its
// requests in order with the actions it was given.
// Header only: the test support library does not see the network headers.
#pragma once

#include "FakeRlbServer.h"

namespace rttest {

typedef CServerAction CControllerAction;

class CFakeController : public CFakeRlbServer {
public:
    ~CFakeController() override { Stop(); }

    // Actions are taken in order, the last one for every later request; without any it stays silent.
    void Then(CControllerAction aAction) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_actions.push_back(std::move(aAction));
    }

protected:
    CServerAction Choose(std::string const&, size_t aIndex) override {
        if (m_actions.empty()) return CServerAction::Silent();
        return m_actions[std::min(aIndex, m_actions.size() - 1)];
    }

private:
    std::vector<CControllerAction> m_actions;
};

}  // namespace rttest
