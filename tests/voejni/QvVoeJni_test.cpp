// The delivered voice-engine JNI library: its exports and dependencies, its load hook driven by
// hand, and the path conversion it carries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <stdlib.h>

#include <set>
#include <sstream>
#include <string>

#include "MediaTools.h"
#include "TestSupport.h"
#include "VoeJniUtf8.h"

namespace {

// Returns what the command prints, or an empty string when it exits with a failure. The callers
// rely on that: an empty text can't match the expected names or the required dependency, so a
// failing tool fails the test instead of passing it.
std::string Lines(std::string const& aCommand) {
    rttest::CTempDir dir;
    std::string out = dir.Path() + "/out";
    if (rttest::RunShell(aCommand + " > " + out) != 0) return "";
    return rttest::ReadFile(out);
}

}  // namespace

TEST(QvVoeJniLibrary, ExportsExactlyTheLoadHookTheVmAndTheElevenNatives) {
    if (!rttest::HaveTool("nm")) GTEST_SKIP() << "nm not installed (Debian package binutils)";
    std::istringstream lines(Lines(std::string("nm -D --defined-only ") + QVVOEJNI_SHARED_LIBRARY));
    std::set<std::string> names;
    // The name is the text after the last space, so "0000000000001a2b T JNI_OnLoad" gives
    // "JNI_OnLoad". A line without a space is taken whole, because npos + 1 wraps to 0.
    for (std::string line; std::getline(lines, line);) names.insert(line.substr(line.rfind(' ') + 1));
    std::set<std::string> expected = {"JNI_OnLoad", "g_jVM"};
    for (char const* native : {"Init", "UnInit", "StartRecord", "StopRecord", "SetProcessStatus", "SetAecmMode",
                               "SetMinBufferSize", "StopPlay", "StartPlay", "IsPlayBackDeviceRunning",
                               "SetVolumeScaleRatio"}) {
        expected.insert(std::string("Java_com_example_voetest_QVVoe_") + native);
    }
    // Comparing whole sets catches both a missing export and an additional one.
    EXPECT_EQ(expected, names);
}

TEST(QvVoeJniLibrary, DependsOnTheEngineLibraryAndNotOnTheMainLibrary) {
    if (!rttest::HaveTool("readelf")) GTEST_SKIP() << "readelf not installed (Debian package binutils)";
    std::string dynamic = Lines(std::string("readelf -d ") + QVVOEJNI_SHARED_LIBRARY);
    EXPECT_NE(std::string::npos, dynamic.find("[libQvVoeExWrapper.so]"));
    EXPECT_EQ(std::string::npos, dynamic.find("duvezed"));
}

TEST(QvVoeJniLibrary, LoadHookNeedsAnEngineObject) {
    // The two failing rows run before the succeeding one, so the null expected in g_jVM can't be
    // hidden by a pointer stored earlier. A null failCreate stands for the variable being unset.
    struct {
        char const* failCreate;
        jint result;
    } const rows[] = {{"1", -1}, {"2", -1}, {nullptr, JNI_VERSION_1_4}};
    // RTLD_NOW binds the undefined functions here, so an unresolved one shows up as a load error
    // and not in the middle of the hook.
    void* library = dlopen(QVVOEJNI_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto onLoad = reinterpret_cast<jint (*)(JavaVM*, void*)>(dlsym(library, "JNI_OnLoad"));
    auto vm = static_cast<JavaVM**>(dlsym(library, "g_jVM"));
    ASSERT_NE(nullptr, onLoad);
    ASSERT_NE(nullptr, vm);
    // Only the address of this int serves as the VM. It is static because the library stays loaded
    // and g_jVM still holds the pointer after the last row.
    static int s_vm;
    JavaVM* fakeVm = reinterpret_cast<JavaVM*>(&s_vm);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.failCreate ? row.failCreate : "unset");
        if (row.failCreate) {
            setenv("QV_VOE_FAIL_CREATE", row.failCreate, 1);
        } else {
            unsetenv("QV_VOE_FAIL_CREATE");
        }
        EXPECT_EQ(row.result, onLoad(fakeVm, nullptr));
        EXPECT_EQ(row.result == JNI_VERSION_1_4 ? fakeVm : nullptr, *vm);
    }
    unsetenv("QV_VOE_FAIL_CREATE");
}

TEST(QvVoeJniUtf8, StandardUtf8OfUtf16Units) {
    // U+1D11E is the unit pair D834 DD1E and must become the single sequence F0 9D 84 9E, not two
    // 3-byte ones. Each unpaired surrogate becomes EF BF BD, the encoding of U+FFFD.
    struct {
        char const* name;
        std::u16string units;
        std::string utf8;
    } const rows[] = {
        {"ascii", u"/tmp/a", "/tmp/a"},
        {"two bytes", u"\u00e9", "\xc3\xa9"},
        {"three bytes", u"\u20ac", "\xe2\x82\xac"},
        {"outside the BMP as one 4-byte sequence", u"\U0001D11E", "\xf0\x9d\x84\x9e"},
        {"unpaired high surrogate", std::u16string(1, u'\xD834') + u"a", "\xef\xbf\xbd" "a"},
        {"unpaired low surrogate", std::u16string(1, u'\xDD1E'), "\xef\xbf\xbd"},
        {"high surrogate at the end", std::u16string(u"a") + std::u16string(1, u'\xD834'), "a\xef\xbf\xbd"},
        {"empty", u"", ""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.utf8, voejni::Utf16ToUtf8(reinterpret_cast<jchar const*>(row.units.data()),
                                                static_cast<jsize>(row.units.size())));
    }
}
