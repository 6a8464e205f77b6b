/*
 * Drives JNI_OnLoad with a hand-built VM whose GetEnv answers s_getEnvResult and notes the version
 * asked for. The refusal is tested first, while g_jvm is still null, so it shows that a failed
 * load stores nothing.
 */
#include "JniEntry.h"

#include <gtest/gtest.h>

#include "AndroidLog.h"

namespace {

jint s_getEnvResult = JNI_OK;
jint s_askedVersion = 0;

jint JNICALL FakeGetEnv(JavaVM*, void** aEnv, jint aVersion) {
    s_askedVersion = aVersion;
    *aEnv = nullptr;
    return s_getEnvResult;
}

// A VM whose only function is GetEnv, answering as the test says.
struct CFakeVm {
    CFakeVm() {
        m_Functions.GetEnv = &FakeGetEnv;
        m_Vm.functions = &m_Functions;
    }
    // Zeroed apart from GetEnv, so using another VM function would call through a null pointer.
    JNIInvokeInterface_ m_Functions{};
    JavaVM m_Vm{};
};

}  // namespace

TEST(JniEntry, OnLoadNeedsJni14AndStoresTheVm) {
    CFakeVm refusing;
    s_getEnvResult = JNI_EVERSION;
    rtplatform::AndroidLogStartCapture();
    EXPECT_EQ(-1, JNI_OnLoad(&refusing.m_Vm, nullptr));
    EXPECT_EQ("I/JNIInterface: JNI_OnLoad::start\nI/JNI_OnLoad : ERROR: GetEnv failed\n",
              rtplatform::AndroidLogStopCapture());
    EXPECT_EQ(JNI_VERSION_1_4, s_askedVersion);
    EXPECT_EQ(nullptr, g_jvm);

    CFakeVm accepting;
    s_getEnvResult = JNI_OK;
    rtplatform::AndroidLogStartCapture();
    EXPECT_EQ(0x10004, JNI_OnLoad(&accepting.m_Vm, nullptr));
    EXPECT_EQ("I/JNIInterface: JNI_OnLoad::start\n", rtplatform::AndroidLogStopCapture());
    EXPECT_EQ(&accepting.m_Vm, g_jvm);
    // The VM is a local of this test, so the global pointer must not outlive it.
    g_jvm = nullptr;
}
