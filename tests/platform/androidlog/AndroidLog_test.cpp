/*
 * Checks that a capture turns log calls into lines such as "I/Tag: message", leaves out what is
 * logged before or after it, and cuts an overlong message.
 */
#include "AndroidLog.h"

#include <gtest/gtest.h>

#include <string>

TEST(AndroidLog, CaptureKeepsFormattedLinesInLogcatFormUntilStopped) {
    __android_log_print(ANDROID_LOG_INFO, "Before", "not kept");
    rtplatform::AndroidLogStartCapture();
    __android_log_print(ANDROID_LOG_INFO, "JNIInterface", "JNI_OnLoad::start");
    __android_log_print(ANDROID_LOG_ERROR, "Tag", "%s %d of %u", "read", -3, 7u);
    // A null tag and a null text both count as empty, which leaves "W/: ".
    __android_log_write(ANDROID_LOG_WARN, nullptr, nullptr);
    // 42 is not an Android priority, so its letter is '?'.
    __android_log_write(42, "odd", "priority");
    EXPECT_EQ("I/JNIInterface: JNI_OnLoad::start\nE/Tag: read -3 of 7\nW/: \n?/odd: priority\n",
              rtplatform::AndroidLogStopCapture());

    __android_log_print(ANDROID_LOG_INFO, "After", "not kept");
    // Stopping with no capture running gives an empty text.
    EXPECT_EQ("", rtplatform::AndroidLogStopCapture());
}

TEST(AndroidLog, AMessageLongerThanTheLogKeepsIsCut) {
    std::string longText(10000, 'x');
    rtplatform::AndroidLogStartCapture();
    __android_log_print(ANDROID_LOG_INFO, "T", "%s", longText.c_str());
    std::string lines = rtplatform::AndroidLogStopCapture();
    // The limit of 4095 applies to the message alone, without the "I/T: " prefix.
    EXPECT_EQ("I/T: " + std::string(4095, 'x') + "\n", lines);
}
