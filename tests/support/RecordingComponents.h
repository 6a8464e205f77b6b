// Recording components for conference control's component list: each writes every call it gets,
// with its type and the argument that matters, into one log shared by all of them, so that tests
// see the order across components. CRecordingNodeList builds the 17-entry list over them.
// Header only: the test support library does not see the component headers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ComponentBase.h"
#include "IComponentVideo.h"

namespace rttest {

typedef std::vector<std::string> CComponentCallLog;

template <class Base>
class CRecordingComponentT : public Base {
public:
    CRecordingComponentT(_COMPONENT_TYPE aType, CComponentCallLog& aLog) : m_type(aType), m_log(aLog) {}

    _COMPONENT_TYPE GetComponentType() const override { return m_type; }
    int Attach(ISessionClient* aSession) override {
        m_pSession = aSession;
        return Add("Attach");
    }
    int Detach(int aReason) override { return Add("Detach", aReason); }
    int SetUserInfo(COrvoRosterInfo const& aInfo) override {
        m_userInfo = aInfo;
        return Add("SetUserInfo");
    }
    int SetSecurity(bool aOn) override { return Add("SetSecurity", aOn); }
    int BeginRecord(bool aBegin) override { return Add("BeginRecord", aBegin); }
    int SetH323UserInside(bool aInside) override { return Add("SetH323UserInside", aInside); }
    int SetSvcSupportFlag(bool aSvc) override { return Add("SetSvcSupportFlag", aSvc); }

    ISessionClient* m_pSession = nullptr;
    COrvoRosterInfo m_userInfo;

protected:
    // "<type>:<call>" or "<type>:<call>(<argument>)".
    int Add(char const* aCall, int aArg = -1) {
        std::string line = std::to_string(m_type) + ":" + aCall;
        if (aArg >= 0) line += "(" + std::to_string(aArg) + ")";
        m_log.push_back(line);
        return 0;
    }

    _COMPONENT_TYPE m_type;
    CComponentCallLog& m_log;
};

typedef CRecordingComponentT<IComponentBaseEx> CRecordingComponent;

class CRecordingVideoComponent : public CRecordingComponentT<IComponentVideo> {
public:
    explicit CRecordingVideoComponent(CComponentCallLog& aLog) : CRecordingComponentT(COMPONENT_TYPE_VIDEO, aLog) {}
    int SetMixVideoFlag(bool aMix) override { return Add("SetMixVideoFlag", aMix); }
    int UpdateUserInfo(COrvoRosterInfo const&, bool aRemoved) override { return Add("UpdateUserInfo", aRemoved); }
};

// The list conference control gets from the container, over recording components of the types asked.
class CRecordingNodeList {
public:
    enum { COUNT = COMPONENT_TYPE_COUNT };

    explicit CRecordingNodeList(std::vector<_COMPONENT_TYPE> const& aTypes) {
        for (tagComponetNode*& entry : m_entries) entry = nullptr;
        for (_COMPONENT_TYPE type : aTypes) {
            if (type == COMPONENT_TYPE_VIDEO) {
                m_components.push_back(std::make_unique<CRecordingVideoComponent>(m_log));
            } else {
                m_components.push_back(std::make_unique<CRecordingComponent>(type, m_log));
            }
            m_nodes.push_back(std::make_unique<tagComponetNode>(tagComponetNode{m_components.back().get(), type}));
            m_entries[type] = m_nodes.back().get();
        }
    }
    // Every session-bound type the container makes.
    static std::vector<_COMPONENT_TYPE> AllSessionTypes() {
        return {COMPONENT_TYPE_AS, COMPONENT_TYPE_DS, COMPONENT_TYPE_CHAT, COMPONENT_TYPE_FT, COMPONENT_TYPE_VIDEO,
                COMPONENT_TYPE_AUDIO};
    }

    tagComponetNode** Entries() { return m_entries; }
    CComponentCallLog& Log() { return m_log; }
    // The recording component of a type, or null.
    CRecordingComponentT<IComponentBaseEx>* Component(_COMPONENT_TYPE aType) {
        if (!m_entries[aType] || aType == COMPONENT_TYPE_VIDEO) return nullptr;
        return static_cast<CRecordingComponent*>(m_entries[aType]->pComponent);
    }
    CRecordingVideoComponent* Video() {
        return m_entries[COMPONENT_TYPE_VIDEO]
                   ? static_cast<CRecordingVideoComponent*>(m_entries[COMPONENT_TYPE_VIDEO]->pComponent)
                   : nullptr;
    }

private:
    CComponentCallLog m_log;
    std::vector<std::unique_ptr<IComponentBaseEx>> m_components;
    std::vector<std::unique_ptr<tagComponetNode>> m_nodes;
    tagComponetNode* m_entries[COUNT];
};

}  // namespace rttest
