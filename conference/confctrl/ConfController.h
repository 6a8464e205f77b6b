// CConfController: the component container: makes the meeting's components in a fixed order, wires
// conference control and the roster data into the others, lists them by type, and unmakes them.
#pragma once

#include "ComponentBase.h"
#include "IConfController.h"

class CConfController : public IConfController {
public:
    CConfController();
    ~CConfController() override;
    CConfController(CConfController const&) = delete;
    CConfController& operator=(CConfController const&) = delete;

    // A second call rebuilds every component; always 0.
    int ConfInit(char* aParam, int aLength) override;
    int ConfExit(char* aParam, int aLength) override;
    virtual void SetSink(IConfControllerSink* aSink) { m_ControllerSink = aSink; }
    virtual tagComponentSet* GetComponentSet() { return &m_set; }

    // Entry aType of the node list, or null.
    tagComponetNode* GetNode(int aType) const;
    void InitNodeList();
    void CreateComponent(_COMPONENT_TYPE aType);
    void DestroyAllComponents();
    void DestoryNodeList();

private:
    template <class Facade>
    void Create(Facade*& aSlot, _COMPONENT_TYPE aType);
    template <class Facade>
    void Destroy(Facade*& aSlot, char const* aName);

    tagComponetNode** m_nodeList;
    tagComponentSet m_set;
    IConfControllerSink* m_ControllerSink;
};
