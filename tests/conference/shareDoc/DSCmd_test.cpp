/*
 * Checks the command objects without a session: which types the factory makes, what a fresh page
 * data command holds, and how step commands look through their base classes. The step tests fill a
 * derived object and read it through a base reference, so they fail if a derived class keeps its
 * own copy of a field that its base getters do not see.
 */
#include "DSCmd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// What a handler of page data reads from a command.
struct PageDataView {
    unsigned doc, page, length;
    unsigned char* data;
    unsigned width, height;
    int picture, device;
};

// Taking the base type by reference makes the reads use the base getters even for a step command.
PageDataView Read(CDSCmdPageData const& aCommand) {
    return {aCommand.GetDocID(),  aCommand.GetPageID(),      aCommand.GetDataLength(),
            aCommand.GetData(),   aCommand.GetWidth(),       aCommand.GetHeight(),
            aCommand.GetPictureType(), aCommand.GetSupportDevice()};
}

}  // namespace

TEST(DSCmd, FactoryMakesOnlyTheBridgeTypes) {
    struct Case {
        int type;
        bool made;
    } const cases[] = {{0, true}, {10, true}, {18, true}, {1, false}, {2, false}, {16, false}, {19, false},
                       {-1, false}, {20, false}};
    for (Case const& c : cases) {
        // The factory answers an unsupported type with null, which callers must test before use.
        // The table includes -1 and 20 as well as types that have commands but are not made here.
        std::unique_ptr<CDSCmdBase> command(CDSCmdFactory::CreateCmd(c.type));
        ASSERT_EQ(command != nullptr, c.made) << c.type;
        if (!command) continue;
        EXPECT_EQ(command->GetCmdType(), c.type);
        EXPECT_EQ(command->GetDocType(), 0);
    }
}

TEST(DSCmd, NewPageDataIsEmptyButForTheSupportDevice) {
    std::unique_ptr<CDSCmdBase> made(CDSCmdFactory::CreateCmd(DSCMD_PAGEDATA));
    auto* data = dynamic_cast<CDSCmdPageData*>(made.get());
    ASSERT_NE(data, nullptr);
    PageDataView view = Read(*data);
    // The fields are unsigned, so one sum of 0 covers all five of them.
    EXPECT_EQ(view.doc + view.page + view.length + view.width + view.height, 0u);
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.picture, 0);
    EXPECT_EQ(view.device, DS_SUPPORT_DEVICE_DEFAULT);
    EXPECT_FALSE(data->GetNdfMode());
}

TEST(DSCmd, StepCommandsReadAsTheirBase) {
    unsigned char bytes[3] = {1, 2, 3};
    CDSCmdPageStepData stepData;
    stepData.Init(7, 8, 5, 3, bytes, 640, 480);
    stepData.SetPictureType(DS_PICTURE_PNG);
    CDSCmdPageData& asData = stepData;
    PageDataView view = Read(asData);
    EXPECT_EQ(view.doc, 7u);
    EXPECT_EQ(view.page, 8u);
    EXPECT_EQ(view.length, 3u);
    // The pointers are equal, so Init keeps the caller's address and copies nothing. The bytes
    // must outlive the use of the command.
    EXPECT_EQ(view.data, bytes);
    EXPECT_EQ(view.width, 640u);
    EXPECT_EQ(view.height, 480u);
    EXPECT_EQ(view.picture, DS_PICTURE_PNG);
    EXPECT_EQ(stepData.GetStepID(), 5);
    EXPECT_EQ(stepData.GetCmdType(), DSCMD_PAGESTEPDATA);

    CDSCmdNewPageStep newStep;
    newStep.Init(7, 8, 2, 100, 200);
    CDSCmdNewPage const& asPage = newStep;
    EXPECT_EQ(asPage.GetDocID(), 7u);
    EXPECT_EQ(asPage.GetPageID(), 8u);
    EXPECT_EQ(asPage.GetWidth(), 100u);
    EXPECT_EQ(asPage.GetHeight(), 200u);
    EXPECT_EQ(newStep.GetStepID(), 2);

    CDSCmdSwitchPageStep switchStep;
    switchStep.Init(7, 8, 3);
    CDSCmdSwitchPage const& asSwitch = switchStep;
    EXPECT_EQ(asSwitch.GetDocID(), 7u);
    EXPECT_EQ(asSwitch.GetPageID(), 8u);
    EXPECT_EQ(switchStep.GetStepID(), 3);
}
