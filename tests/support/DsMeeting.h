// CDsMeeting: document-sharing clients over one fake session bus with shared roster data, each a
// component behind its facade with a sink that writes down every command it is told. Header only:
// the test support library does not see the component headers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ConfData.h"
#include "DSDocManager.h"
#include "Ds.h"
#include "DsRecorders.h"
#include "FakeSession.h"
#include "IDSComponent.h"
#include "SessionKey.h"

namespace rttest {

class CDsMeeting {
public:
    enum : unsigned { ROLE_HOST = 0xD0000000u, ROLE_PRESENTER = 0x40000000u, ROLE_ATTENDEE = 0x10000000u };

    struct Client {
        CFakeSession* session = nullptr;
        IDSComponent* facade = nullptr;
        CDsSinkRecorder sink;
        unsigned node = 0;
        CDs& Ds() const { return *facade->GetImpl(); }
        CDSDocManager& Model() const { return *Ds().GetDocManager(); }
        // 0, or the result of the command.
        int Send(CDSCmdBase& aCommand) const { return facade->SendCommend(&aCommand); }
    };

    explicit CDsMeeting(bool aSecurity = false) { m_bus.SetSecurity(aSecurity); }
    ~CDsMeeting() {
        for (auto& client : m_clients) IDSComponent::DestoryInstance(&client->facade);
    }
    CDsMeeting(CDsMeeting const&) = delete;
    CDsMeeting& operator=(CDsMeeting const&) = delete;

    // A client in the roster, attached and enrolled.
    Client& Join(unsigned aNode, unsigned aRole) {
        m_confData.UpdateCOrvoRosterInfo(Roster(aNode, aRole), UPDATE_ROSTER_INFO_ADD);
        auto client = std::make_unique<Client>();
        client->node = aNode;
        client->session = m_bus.AddSession(CSessionKey(0x100, 1), COrvoSID(aNode));
        IDSComponent::CreateInstance(&client->facade);
        client->facade->SetSink(&client->sink);
        client->facade->SetConfData(&m_confData);
        client->facade->SetUserInfo(Roster(aNode, aRole));
        client->facade->Attach(client->session);
        m_bus.Pump();
        m_clients.push_back(std::move(client));
        return *m_clients.back();
    }

    static COrvoRosterInfo Roster(unsigned aNode, unsigned aRole) {
        return COrvoRosterInfo(COrvoSID(aNode), CCmUserID(1, aNode >> 8), "user", aRole, 0, "");
    }

    size_t Pump() { return m_bus.Pump(); }
    CFakeSessionBus& Bus() { return m_bus; }
    CConfData& Roster() { return m_confData; }

private:
    CFakeSessionBus m_bus;
    CConfData m_confData;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace rttest
