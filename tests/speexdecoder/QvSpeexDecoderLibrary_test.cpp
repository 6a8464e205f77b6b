// The delivered shared library: loaded with dlopen, driven through its two exports, and exporting
// nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ISpeexDecoder.h"
#include "MediaTools.h"
#include "SpeexTestFrames.h"
#include "TestSupport.h"

namespace {

// dlsym returns an untyped pointer, so the compiler cannot check these against the library; they
// must be kept equal to the exported signatures.
typedef int (*CreateFn)(ISpeexDecoder**);
typedef void (*DestroyFn)(ISpeexDecoder*);

class SpeexLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's function references at load, so an unresolved one fails
        // here and not in the middle of a test. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded later.
        m_pHandle = dlopen(QVSPEEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_pHandle) << dlerror();
        m_create = reinterpret_cast<CreateFn>(dlsym(m_pHandle, "CreateSpeexDecoder"));
        m_destroy = reinterpret_cast<DestroyFn>(dlsym(m_pHandle, "DestroySpeexDecoder"));
        ASSERT_NE(nullptr, m_create);
        ASSERT_NE(nullptr, m_destroy);
    }
    void TearDown() override {
        // Decoders must be destroyed before this, as their code is unmapped with the library.
        if (m_pHandle) dlclose(m_pHandle);
    }

    void* m_pHandle = nullptr;
    CreateFn m_create = nullptr;
    DestroyFn m_destroy = nullptr;
};

TEST_F(SpeexLibraryTest, DecodesEachModeThroughExports) {
    struct Case {
        int m_nRate;
        unsigned long m_nBytes;
    };
    // Bytes are two per sample: a narrowband frame of 160 samples gives 320. 48000 shares the
    // ultra-wideband mode with 32000, hence the same 640 samples and 1280 bytes.
    const Case cases[] = {{8000, 320}, {16000, 640}, {32000, 1280}, {48000, 1280}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_nRate);
        ISpeexDecoder* decoder = speextest::ReadyDecoder(m_create, c.m_nRate);
        ASSERT_NE(nullptr, decoder);
        for (std::string const& packet : speextest::EncodePackets(c.m_nRate, 5))
            EXPECT_EQ(c.m_nBytes, speextest::DecodedBytes(decoder, packet));
        m_destroy(decoder);
    }
}

TEST_F(SpeexLibraryTest, RefusesRateAbove48000) {
    ISpeexDecoder* decoder = nullptr;
    ASSERT_EQ(1, m_create(&decoder));
    // One above the highest accepted rate.
    _SpeexDecConfig config = {48001, 1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, decoder->Create(&config, nullptr));
    // Ends the capture; the text is dropped.
    testing::internal::GetCapturedStderr();
    // The packet is a valid one, so 0 bytes shows that the refused Create left the decoder unable
    // to decode.
    EXPECT_EQ(0u, speextest::DecodedBytes(decoder, speextest::EncodePackets(32000, 1)[0]));
    m_destroy(decoder);
}

TEST(SpeexLibraryExports, OnlyTheFactoryFunctions) {
    if (!rttest::HaveTool("nm")) GTEST_SKIP() << "nm not installed (Debian package binutils)";
    rttest::CTempDir dir;
    std::string listing = dir.Path() + "/symbols";
    ASSERT_EQ(
        0, rttest::RunShell(std::string("nm -D --defined-only ") + QVSPEEX_SHARED_LIBRARY + " > " + listing));
    std::istringstream lines(rttest::ReadFile(listing));
    std::string line, names;
    while (std::getline(lines, line)) names += line.substr(line.rfind(' ') + 1) + " ";
    // nm sorts by name, which fixes the order of the two.
    EXPECT_EQ("CreateSpeexDecoder DestroySpeexDecoder ", names);
}

}  // namespace
