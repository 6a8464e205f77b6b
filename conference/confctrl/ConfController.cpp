/*
 * Two views of the same components are kept here: m_set holds a typed pointer to each one, and
 * m_nodeList is an array indexed by component type whose nodes carry base pointers. ConfInit tears
 * down what is left, allocates the array, creates the components, hands the array and the
 * conference data to those that take them, and reports to the sink last. ConfExit and the
 * destructor both run DestroyAllComponents, which releases the components through m_set and then
 * the array. The array has to exist before CreateComponent runs, or a component gets its place in
 * m_set but no node.
 */
#include "ConfController.h"

#include <new>

#include "ConfClientComponent.h"
#include "ConfDataComponent.h"
#include "IASComponent.h"
#include "IAudioComponent.h"
#include "IChatComponent.h"
#include "IDSComponent.h"
#include "IFTComponent.h"
#include "IIMClientComponent.h"
#include "IVideoComponent.h"
#include "RtLog.h"

namespace {

// The trace text in ConfInit spells this number out, so the two have to change together.
const int CONF_INIT_DONE = 4564;

}  // namespace

CConfController::CConfController() : m_nodeList(nullptr), m_ControllerSink(nullptr) {}

CConfController::~CConfController() { DestroyAllComponents(); }

tagComponetNode* CConfController::GetNode(int aType) const {
    // Null covers three cases: no array yet, a type outside 0 to COMPONENT_TYPE_COUNT - 1, and a
    // type whose component was not created.
    if (!m_nodeList || aType < 0 || aType >= COMPONENT_TYPE_COUNT) return nullptr;
    return m_nodeList[aType];
}

void CConfController::InitNodeList() {
    if (m_nodeList) return;
    m_nodeList = new tagComponetNode*[COMPONENT_TYPE_COUNT];
    // new[] leaves the pointers unset, and both Create and DestoryNodeList delete entries without
    // a test, so they must start null.
    for (int i = 0; i < COMPONENT_TYPE_COUNT; ++i) m_nodeList[i] = nullptr;
}

void CConfController::DestoryNodeList() {
    if (!m_nodeList) return;
    for (int i = 0; i < COMPONENT_TYPE_COUNT; ++i) delete m_nodeList[i];
    delete[] m_nodeList;
    m_nodeList = nullptr;
}

template <class Facade>
void CConfController::Create(Facade*& aSlot, _COMPONENT_TYPE aType) {
    Facade::CreateInstance(&aSlot);
    // The slot, not the result of CreateInstance, decides whether there is a component to list.
    if (!aSlot || !m_nodeList) return;
    delete m_nodeList[aType];
    // The cast to the base needs the full class, which is why the component headers are included
    // above.
    m_nodeList[aType] = new tagComponetNode{static_cast<IComponentBase*>(aSlot), aType};
}

void CConfController::CreateComponent(_COMPONENT_TYPE aType) {
    switch (aType) {
        case COMPONENT_TYPE_CONFDATA: return Create(m_set.ConfData, aType);
        case COMPONENT_TYPE_CONFCLIENT: return Create(m_set.ConfClient, aType);
        case COMPONENT_TYPE_CHAT: return Create(m_set.Chat, aType);
        case COMPONENT_TYPE_DS: return Create(m_set.DS, aType);
        case COMPONENT_TYPE_AS: return Create(m_set.AS, aType);
        case COMPONENT_TYPE_VIDEO: return Create(m_set.Video, aType);
        case COMPONENT_TYPE_AUDIO: return Create(m_set.Audio, aType);
        case COMPONENT_TYPE_FT: return Create(m_set.FT, aType);
        case COMPONENT_TYPE_IMCLIENT: return Create(m_set.IMClient, aType);
        default: return;
    }
}

template <class Facade>
void CConfController::Destroy(Facade*& aSlot, char const* aName) {
    if (!aSlot) return;
    Facade::DestoryInstance(&aSlot);
    // A null name only drops the trace line, as for IMClient; the component is released all the
    // same.
    if (aName) RT_INFO_TRACE("CConfController::DestroyAllComponents " << aName << "::DestoryInstance end");
}

// Conference control goes first: nothing reaches a component through its list while the others go.
void CConfController::DestroyAllComponents() {
    Destroy(m_set.ConfClient, "IConfClientComponent");
    Destroy(m_set.Chat, "IChatComponent");
    Destroy(m_set.ConfData, "IConfDataComponent");
    Destroy(m_set.DS, "IDSComponent");
    Destroy(m_set.AS, "IASComponent");
    Destroy(m_set.Video, "IVideoComponent");
    Destroy(m_set.Audio, "IAudioComponent");
    Destroy(m_set.FT, "IFTComponent");
    Destroy(m_set.IMClient, nullptr);
    // The array goes last because ConfClient was given its address through SetComponents.
    DestoryNodeList();
}

int CConfController::ConfInit(char* /*aParam*/, int /*aLength*/) {
    DestroyAllComponents();
    InitNodeList();
    for (_COMPONENT_TYPE type : {COMPONENT_TYPE_CONFDATA, COMPONENT_TYPE_CONFCLIENT, COMPONENT_TYPE_CHAT,
                                 COMPONENT_TYPE_DS, COMPONENT_TYPE_AS, COMPONENT_TYPE_VIDEO, COMPONENT_TYPE_AUDIO,
                                 COMPONENT_TYPE_FT, COMPONENT_TYPE_IMCLIENT}) {
        CreateComponent(type);
    }
    // Wiring waits until the loop is done, so it does not depend on the creation order. This
    // pointer is null if ConfData was not created, and is then passed on as null.
    IConfData* confData = m_set.ConfData;
    if (m_set.ConfClient) {
        m_set.ConfClient->SetComponents(m_nodeList, COMPONENT_TYPE_COUNT);
        m_set.ConfClient->SetConfdata(confData);
    }
    if (m_set.Chat) m_set.Chat->SetConfData(confData);
    if (m_set.DS) m_set.DS->SetConfData(confData);
    if (m_set.Audio) m_set.Audio->SetConfData(confData);
    if (m_set.Video) m_set.Video->SetConfData(confData);
    RT_INFO_TRACE("int CConfController::ConfInit(char* param, int length)m_ControllerSink::"
                  << (void*)m_ControllerSink);
    if (m_ControllerSink) {
        RT_INFO_TRACE("m_ControllerSink->OnConfInit(4564);" << (void*)m_ControllerSink);
        // The sink is called directly from ConfInit, after the wiring, so it can already use the
        // component set.
        m_ControllerSink->OnConfInit(CONF_INIT_DONE);
    }
    return 0;
}

// The sink pointer is left in place, so a later ConfInit reports to the same one.
int CConfController::ConfExit(char* /*aParam*/, int /*aLength*/) {
    DestroyAllComponents();
    return 0;
}
