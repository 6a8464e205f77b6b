#include "JNIConfClient.h"

#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "RecordingConfClient.h"

TEST(JNIConfClient, WithoutAMainThreadActionsFailAndQueriesStillAnswer) {
    rttest::CLogCapture log;
    rttest::CRecordingConfClient component;
    component.m_nSelfId = 0x0a000100;
    component.SetResult("IsSupportCloudRecord", 1);
    CJNIConfClient wrapper(nullptr, &component);
    EXPECT_EQ(-1, wrapper.JoinConference("<x/>", 4));
    EXPECT_EQ(-1, wrapper.LeaveConference(0));
    EXPECT_EQ(-1, wrapper.CloseConference());
    EXPECT_EQ(-1, wrapper.SetMeetingBox());
    EXPECT_EQ(-1, wrapper.SetMixVideo());
    unsigned id = 0;
    wrapper.GetSelfID(&id);
    EXPECT_EQ(0x0a000100u, id);
    EXPECT_EQ(1, wrapper.IsSupportCloudRecord());
    ASSERT_EQ(2u, component.Calls().size()) << "only the queries reached it";
    std::string text = log.Text();
    std::string const line = "JniConference::Switch2MainThread MainThread IS NULL";
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    // One line per action, each in the info and the error file.
    EXPECT_EQ(10, count);
}

TEST(JNIConfClient, AfterAnExitNothingReachesTheComponent) {
    rttest::CRecordingConfClient component;
    component.m_nSelfId = 5;
    CJNIConfClient wrapper(nullptr, &component);
    wrapper.ClearTargets();
    unsigned id = 99;
    EXPECT_EQ(-1, wrapper.GetSelfID(&id));
    EXPECT_EQ(99u, id) << "nothing written";
    EXPECT_EQ(0, wrapper.IsSupportSvc());
    EXPECT_EQ(0, wrapper.IsSupportCloudRecord());
    EXPECT_TRUE(component.Calls().empty());
}
