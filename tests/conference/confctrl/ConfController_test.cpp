/*
 * Checks the container that builds the conference components and keeps each one twice: as a node,
 * looked up by type number, and as a pointer in the component set. ConfInit fills both and a
 * second call replaces them, while ConfExit empties them and also answers 0 on a container never
 * filled. Most tests drive CConfController directly; the last goes through the facade interface
 * and its create and destroy pair. Results reach a sink that records them, and a fake conference
 * maker lets the tests answer for the conference.
 */
#include "ConfController.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ConfClientComponent.h"
#include "ConfControllerComponent.h"
#include "ConfDataComponent.h"
#include "FakeConference.h"
#include "IAudioComponent.h"
#include "IIMClientComponent.h"
#include "IVideoComponent.h"

namespace {

class CRecordingControllerSink : public IConfControllerSink {
public:
    void OnConfInit(int aResult) override { m_inits.push_back(aResult); }
    void OnConfExit(int aResult) override { m_exits.push_back(aResult); }
    std::vector<int> m_inits;
    std::vector<int> m_exits;
};

// Lists the set's nine pointers as void* so that one loop can test them for null. The addresses
// are those of the facades, not of their IComponentBase parts, so they can't be compared with a
// node's pComponent.
std::vector<void*> SetPointers(tagComponentSet const& aSet) {
    return {aSet.ConfClient, aSet.Chat, aSet.Video, aSet.Audio, aSet.ConfData, aSet.DS, aSet.AS, aSet.FT, aSet.IMClient};
}

// The node number also becomes the second half of the user ID; Entry(0x100) is later looked up as
// 0x100.
COrvoRosterInfo Entry(unsigned aNode) { return COrvoRosterInfo(COrvoSID(aNode), CCmUserID(1, aNode), "", 0, 0, ""); }

}  // namespace

TEST(ConfControllerTest, ConfInitFillsTheNodeListByType) {
    CConfController controller;
    ASSERT_EQ(0, controller.ConfInit(nullptr, 0));
    // Nine numbers for the nine pointers in the set; any other number below the count must have no
    // node.
    std::set<int> const expected = {1, 2, 3, 4, 7, 8, 9, 14, 16};
    for (int type = 0; type < COMPONENT_TYPE_COUNT; ++type) {
        tagComponetNode* node = controller.GetNode(type);
        if (!expected.count(type)) {
            EXPECT_EQ(nullptr, node) << "type " << type;
            continue;
        }
        ASSERT_NE(nullptr, node) << "type " << type;
        EXPECT_EQ(type, node->type);
        EXPECT_EQ(type, node->pComponent->GetComponentType()) << "the node holds the component's base part";
    }
    for (void* component : SetPointers(*controller.GetComponentSet())) EXPECT_NE(nullptr, component);

    // The node of a facade whose base is not its first part still points at that part.
    tagComponentSet* set = controller.GetComponentSet();
    // The cast moves the pointer to the base part; comparing raw addresses would fail where that
    // part has an offset.
    EXPECT_EQ(static_cast<IComponentBase*>(set->ConfClient), controller.GetNode(1)->pComponent);
    EXPECT_EQ(static_cast<IComponentBase*>(set->ConfData), controller.GetNode(14)->pComponent);
}

TEST(ConfControllerTest, CreateComponentIgnoresTypesWithoutAFacade) {
    CConfController controller;
    // Prepares the list without ConfInit, so any node found below could come only from the
    // CreateComponent calls.
    controller.InitNodeList();
    for (int type : {5, 6, 12, 0, 17, 20}) controller.CreateComponent(static_cast<_COMPONENT_TYPE>(type));
    for (int type = 0; type < COMPONENT_TYPE_COUNT; ++type) EXPECT_EQ(nullptr, controller.GetNode(type));
    for (void* component : SetPointers(*controller.GetComponentSet())) EXPECT_EQ(nullptr, component);
}

TEST(ConfControllerTest, SecondConfInitRebuildsEverythingAndExitEmpties) {
    // Declared before the controller and so destroyed after it, which keeps the maker alive while
    // components go away.
    rttest::CFakeConferenceMaker maker;
    CConfController controller;
    CRecordingControllerSink sink;
    EXPECT_EQ(0, controller.ConfExit(nullptr, 0)) << "an empty container";

    ASSERT_EQ(0, controller.ConfInit(nullptr, 0));
    EXPECT_TRUE(sink.m_inits.empty()) << "no sink, no report";
    controller.SetSink(&sink);
    // Copies the pointers, not the components; they must not be used after the next ConfInit.
    tagComponentSet first = *controller.GetComponentSet();
    first.ConfData->UpdateCOrvoRosterInfo(Entry(0x100), UPDATE_ROSTER_INFO_ADD);
    first.ConfClient->SetMixVideo();

    ASSERT_EQ(0, controller.ConfInit(nullptr, 0));
    // One entry after two ConfInit calls, because the first ran before SetSink.
    EXPECT_EQ(std::vector<int>{4564}, sink.m_inits);
    tagComponentSet second = *controller.GetComponentSet();
    COrvoRosterInfo out;
    EXPECT_EQ(-1, second.ConfData->GetRosterInfo(0x100, out, true)) << "a fresh roster-data store";

    EXPECT_EQ(0, controller.ConfExit(nullptr, 0));
    for (void* component : SetPointers(*controller.GetComponentSet())) EXPECT_EQ(nullptr, component);
    for (int type = 0; type < COMPONENT_TYPE_COUNT; ++type) EXPECT_EQ(nullptr, controller.GetNode(type));
    // ConfExit adds to neither list although the sink is still set.
    EXPECT_EQ(std::vector<int>{4564}, sink.m_inits);
    EXPECT_TRUE(sink.m_exits.empty());
    // Leaks of the first set would fail the program under LeakSanitizer.
}

TEST(ConfControllerTest, ConferenceControlIsWiredToTheListAndTheRosterData) {
    rttest::CFakeConferenceMaker maker;
    CConfController controller;
    ASSERT_EQ(0, controller.ConfInit(nullptr, 0));
    tagComponentSet* set = controller.GetComponentSet();
    // Stored before the join, so that its absence after the leave answer proves the clearing.
    set->ConfData->UpdateCOrvoRosterInfo(Entry(0x100), UPDATE_ROSTER_INFO_ADD);

    std::string xml = "<r><message><confId>1</confId><ps><p><n>MeetingNo</n><v>9</v></p>"
                      "<p><n>UserID</n><v>5</v></p></ps></message></r>";
    ASSERT_EQ(0, set->ConfClient->JoinConference(xml.c_str(), static_cast<int>(xml.size())));
    ASSERT_NE(nullptr, maker.Last());
    // A leave answer clears the roster data conference control was given.
    maker.Last()->Sink()->OnConferenceLeaveConfirm();
    COrvoRosterInfo out;
    EXPECT_EQ(-1, set->ConfData->GetRosterInfo(0x100, out, true));

    EXPECT_EQ(0, controller.ConfExit(nullptr, 0));
    EXPECT_EQ(0u, maker.Live()) << "conference control released its conference when destroyed";
}

TEST(ConfControllerTest, FacadeOwnsTheContainer) {
    IConfControllerComponent* facade = nullptr;
    ASSERT_EQ(0, IConfControllerComponent::CreateInstance(&facade));
    ASSERT_NE(nullptr, facade);
    facade->SetSinks(nullptr);
    CRecordingControllerSink sink;
    facade->SetSink(&sink);
    EXPECT_EQ(0, facade->ConfInit(nullptr, 0));
    EXPECT_EQ(std::vector<int>{4564}, sink.m_inits);
    EXPECT_EQ(COMPONENT_TYPE_AUDIO, facade->GetComponentSet()->Audio->GetComponentType());
    EXPECT_EQ(COMPONENT_TYPE_IMCLIENT, facade->GetComponentSet()->IMClient->GetComponentType());
    // Takes the address of the pointer and nulls it, so the caller keeps no dangling facade.
    EXPECT_EQ(0, IConfControllerComponent::DestoryInstance(&facade));
    EXPECT_EQ(nullptr, facade);
}
