// The sharing codec front: encoder and decoder set-up over recording fakes, the key-frame gate and
// frame buffer of the viewing side, and real x264 output checked with ffprobe.
#include "RtH264Codec.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "MediaTools.h"
#include "TestSupport.h"

namespace {

// What the fakes were asked, reset by every fixture.
struct CCodecCalls {
    // Calls to the four factory entries are counted separately, so a test can compare what was
    // made with what was freed. A refused creation is not counted.
    int m_nEncodersMade = 0;
    int m_nEncodersFreed = 0;
    int m_nDecodersMade = 0;
    int m_nDecodersFreed = 0;
    int m_nSetOutDataFormat = 0;
    // Starts at -1 so that a format which was never set differs from the value 1 the decoder test
    // expects.
    int m_nLastOutDataFormat = -1;
    int m_nForceKeyFrame = 0;
    // Makes both factory functions refuse, for encoder and decoder alike.
    bool m_bFailCreate = false;
    // Returned by the fake encoder's Initialize. Zero is success, and the front must free the
    // encoder on the nonzero value EncoderFailures sets.
    int m_nInitializeResult = 0;
    OrvoVideoCodecParam m_lastParam;
    // EncodeFrame's answer: the frame type and the parts it writes back to back.
    int m_nFrameType = 1;
    // Each string becomes one entry of the out and length arrays. The fake does not check the
    // count against the caller's arrays, so keep it within MAX_ENCODED_PARTS.
    std::vector<std::string> m_parts;
};
// The factory functions take no context argument, so the fakes and the tests can only meet through
// this one global.
CCodecCalls g_calls;

class CFakeEncoder : public IOrvoEncoder {
public:
    virtual ~CFakeEncoder() = default;
    int Initialize(OrvoVideoCodecParam& aParam, bool) override {
        g_calls.m_lastParam = aParam;
        return g_calls.m_nInitializeResult;
    }
    int SetFrameSize(int, int) override { return 0; }
    // Answers from g_calls alone and ignores the picture. Array entries past the last part are not
    // written, so callers must zero the arrays first if they want to see where the parts end.
    int EncodeFrame(const unsigned char*, unsigned char** aOut, int* aLength, unsigned char& aType) override {
        m_buffer.clear();
        // All parts are joined before any address is taken, because growing the string may move
        // its storage and leave earlier pointers dangling.
        for (std::string const& part : g_calls.m_parts) m_buffer += part;
        size_t at = 0;
        for (size_t k = 0; k < g_calls.m_parts.size(); ++k) {
            // Parts are adjacent in one buffer: with lengths 7 and 9, the first starts at offset 0
            // and the second at 7. The pointers last until the next EncodeFrame or the encoder's
            // deletion.
            aOut[k] = reinterpret_cast<unsigned char*>(&m_buffer[at]);
            aLength[k] = static_cast<int>(g_calls.m_parts[k].size());
            at += g_calls.m_parts[k].size();
        }
        // On a zero result the type argument is left as the caller had it, so the return value
        // alone tells of the failure.
        if (g_calls.m_nFrameType) aType = static_cast<unsigned char>(g_calls.m_nFrameType);
        return g_calls.m_nFrameType;
    }
    int EncodeFrame(const unsigned char*, std::vector<H264SubFrameData*>**) override { return 0; }
    int EncodeFrameWithPartition(const unsigned char*, OrvoRtpPacketization**, int&) override { return 0; }
    bool ForceKeyFrame() override { return ++g_calls.m_nForceKeyFrame > 0; }
    void SetFps(int) override {}
    int GetFps() override { return 0; }
    bool SetQP(int) override { return true; }
    int GetQP() override { return 0; }
    bool AdjustBitRate(int, bool) override { return true; }
    int GetBitRate() override { return 0; }
    int SetInDataFormat(int) override { return 1; }
    int AdjustFramePeriod(int) override { return 0; }
    int GetFieldCodingFlag() override { return 0; }
    int PassAppRtcpData(unsigned long) override { return 1; }

private:
    std::string m_buffer;
};

class CFakeDecoder : public IOrvoDecoder {
public:
    virtual ~CFakeDecoder() = default;
    void SetOutDataFormat(int aFormat) override {
        ++g_calls.m_nSetOutDataFormat;
        g_calls.m_nLastOutDataFormat = aFormat;
    }
    bool IsKeyFrame(unsigned char*, int) override { return true; }
    // Delivery tests expect success even though this returns false: what they check is that
    // DecodeFromH264Tag hands out the frame's bytes as they came in.
    bool DecodeFrame(const unsigned char*, int&, unsigned char**, int&, int&, int&, unsigned long&) override {
        return false;
    }
};

// The counter is a template argument (a pointer to a member of CCodecCalls), so each instance is a
// plain function fit for the factory table. On refusal neither the counter nor *aOut is touched.
template <class Interface, class Fake, int CCodecCalls::*Made>
BOOL MakeFake(Interface** aOut) {
    if (g_calls.m_bFailCreate) return FALSE;
    ++(g_calls.*Made);
    *aOut = new Fake();
    return TRUE;
}
// Deletes through the concrete fake type, so it does not rely on the interface having a virtual
// destructor. The count goes up before the delete and would do so for a null pointer too.
template <class Interface, class Fake, int CCodecCalls::*Freed>
void FreeFake(Interface* aCodec) {
    ++(g_calls.*Freed);
    delete static_cast<Fake*>(aCodec);
}

// Filled by position: make and free the encoder, then make and free the decoder.
const CRtH264CodecFactory kFakes = {
    MakeFake<IOrvoEncoder, CFakeEncoder, &CCodecCalls::m_nEncodersMade>,
    FreeFake<IOrvoEncoder, CFakeEncoder, &CCodecCalls::m_nEncodersFreed>,
    MakeFake<IOrvoDecoder, CFakeDecoder, &CCodecCalls::m_nDecodersMade>,
    FreeFake<IOrvoDecoder, CFakeDecoder, &CCodecCalls::m_nDecodersFreed>,
};
// 6220800 bytes, the frame buffer size expected for pictures within 1920 x 1080, however small.
const size_t kDefaultBuffer = 1920 * 1080 * 3;

class RtH264CodecTest : public ::testing::Test {
protected:
    // Runs after m_log and m_codec are constructed, so counters start from zero whatever their
    // constructors did. Frees made when m_codec is destroyed come after the test body, which is
    // why the destructor test uses a codec of its own.
    RtH264CodecTest() { g_calls = CCodecCalls(); }
    // The flag is global, so it is cleared here even when an ASSERT ends a test early. Otherwise
    // later tests would have their allocations refused.
    ~RtH264CodecTest() override { rttest::g_failNothrowArrays = false; }

    // Runs DecodeFromH264Tag on aFrame; the out pointer, or null when it gave no frame.
    char* Deliver(std::string const& aFrame, int aKeyFrame) {
        char* out = nullptr;
        // Marker values: a refused frame must leave the length at -7, and width and height must
        // stay 11 and 12 whether or not a frame is delivered.
        int length = -7;
        int width = 11, height = 12;
        int result = m_codec.DecodeFromH264Tag(&out, length, nullptr, aFrame.data(),
                                               static_cast<int>(aFrame.size()), aKeyFrame, width, height, 0);
        EXPECT_EQ(11, width);
        EXPECT_EQ(12, height);
        if (result != 1) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(-7, length);
            return nullptr;
        }
        EXPECT_EQ(static_cast<int>(aFrame.size()), length);
        // Copies exactly length bytes, since frames hold zero bytes. The returned pointer is into
        // the codec's own buffer, so the next call may overwrite what it points to.
        EXPECT_EQ(aFrame, std::string(out, length));
        return out;
    }
    int Encode(char** aOut, int* aLengths, int* aKeyFrame) {
        // One 4:2:0 picture of 320 x 240: 76800 luma bytes plus half as many for chroma, 115200 in
        // all. Tests that expect success must initialise the encoder at that size.
        std::string frame(320 * 240 * 3 / 2, '\x10');
        return m_codec.EncodeToH264Tag(aOut, aLengths, aKeyFrame, frame.data(),
                                       static_cast<int>(frame.size()), 0);
    }

    // Declared before m_codec so that it is destroyed after it and still captures what the codec
    // logs while shutting down.
    rttest::CLogCapture m_log;
    CRtH264Codec m_codec{kFakes};
};

TEST_F(RtH264CodecTest, EncoderGetsScreenSettings) {
    // The first argument picks the side: 1 sets up the encoder, 0 the decoder. Here 27 must arrive
    // as qp and 10 as fps.
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 27, 10, 1366, 768));
    OrvoVideoCodecParam expected;
    expected.height = 768;
    expected.width = 1366;
    expected.keyFrameInterval = 60;
    expected.referenceFrames = 1;
    expected.fps = 10;
    expected.inputFormat = 23;
    expected.outputFormat = 23;
    expected.qp = 27;
    // Compares the whole structure, so a field the front changes without it being listed above
    // fails the test as well.
    EXPECT_EQ(0, memcmp(&expected, &g_calls.m_lastParam, sizeof(expected)));
    EXPECT_EQ(0, g_calls.m_nDecodersMade);
}

// Same-size initialisations keep the frame buffer: with every new buffer refused they still work,
// while a new size cannot get one.
TEST_F(RtH264CodecTest, EncoderReplacedEachTimeFrameBufferKept) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 640, 480));
    rttest::g_failNothrowArrays = true;
    // Passes only if the existing buffer is reused, because a new allocation would be refused now.
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 640, 480));
    EXPECT_EQ(2, g_calls.m_nEncodersMade);
    EXPECT_EQ(1, g_calls.m_nEncodersFreed);
    EXPECT_EQ(kDefaultBuffer, m_codec.GetFrameBufferSize());
    // 800 x 600 would fit in the old buffer, yet a changed size drops it before asking for a new
    // one. The refusal therefore leaves size 0 rather than the previous buffer.
    EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, m_codec.Initialize(1, 32, 30, 10, 800, 600));
    EXPECT_EQ(0u, m_codec.GetFrameBufferSize());
}

TEST_F(RtH264CodecTest, EncoderFailures) {
    g_calls.m_nInitializeResult = 1;
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, m_codec.Initialize(1, 32, 30, 10, 640, 480));
    EXPECT_EQ(1, g_calls.m_nEncodersFreed);
    char* out[CRtH264Codec::MAX_ENCODED_PARTS] = {};
    int lengths[CRtH264Codec::MAX_ENCODED_PARTS] = {};
    int key = 5;
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Encode(out, lengths, &key));  // no encoder left
    // Without an encoder the request is silently dropped; it must not reach a freed one.
    m_codec.RequestIFrame();
    EXPECT_EQ(0, g_calls.m_nForceKeyFrame);

    // The Initialize failure is still switched on, but creation is refused first, so a different
    // error code comes back.
    g_calls.m_bFailCreate = true;
    EXPECT_EQ(RT_ERROR_NULL_POINTER, m_codec.Initialize(1, 32, 30, 10, 640, 480));
    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("WARN: CRtH264Codec::init Encoder fail!"));
    EXPECT_NE(std::string::npos, log.find("ERROR: CRtH264Codec::Can not create H264 Encoder"));
}

TEST_F(RtH264CodecTest, EncodeReportsKeyFlagFromFrameType) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 320, 240));
    // The literals are split because a hex escape takes in every hex digit after it, and the
    // letters a to f would join it. The explicit lengths (4 + 1 + 2 = 7 and 4 + 1 + 4 = 9) keep
    // the leading zero bytes from ending the string.
    g_calls.m_parts = {std::string("\0\0\0\1\x67"
                                   "ab",
                                   7),
                       std::string("\0\0\0\1\x65"
                                   "cdef",
                                   9)};
    const struct {
        int m_nType;
        int m_nKey;
    } cases[] = {{1, 1}, {2, 1}, {3, 0}, {5, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_nType);
        g_calls.m_nFrameType = c.m_nType;
        char* out[CRtH264Codec::MAX_ENCODED_PARTS] = {};
        int lengths[CRtH264Codec::MAX_ENCODED_PARTS] = {};
        // Neither 0 nor 1, so the check fails if the front leaves the flag unwritten.
        int key = 9;
        ASSERT_EQ(RT_OK, Encode(out, lengths, &key));
        EXPECT_EQ(c.m_nKey, key);
        EXPECT_EQ(7, lengths[0]);
        EXPECT_EQ(9, lengths[1]);
        EXPECT_EQ(0, lengths[2]);
        // Reads 16 bytes from the first pointer alone: callers may treat the parts as one
        // contiguous block.
        EXPECT_EQ(g_calls.m_parts[0] + g_calls.m_parts[1], std::string(out[0], lengths[0] + lengths[1]));
    }
}

TEST_F(RtH264CodecTest, EncodeFailuresGive10004) {
    char* out[CRtH264Codec::MAX_ENCODED_PARTS] = {};
    int lengths[CRtH264Codec::MAX_ENCODED_PARTS] = {};
    int key = 9;
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Encode(out, lengths, &key));  // not initialised
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 320, 240));

    // The encoder failed but left a part behind: the front clears it.
    g_calls.m_parts = {std::string("\0\0\0\1\x41", 5)};
    g_calls.m_nFrameType = 0;
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Encode(out, lengths, &key));
    EXPECT_EQ(nullptr, out[0]);
    EXPECT_EQ(0, lengths[0]);
    // The key flag keeps the caller's value when encoding fails.
    EXPECT_EQ(9, key);

    // A frame type but nothing written.
    g_calls.m_parts.clear();
    g_calls.m_nFrameType = 3;
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Encode(out, lengths, &key));

    // A frame shorter than the picture the encoder will read is never handed to it.
    g_calls.m_parts = {std::string("\0\0\0\1\x41", 5)};
    // 115199 bytes, one short. The fake would succeed with the type and part set above, so only
    // the front's own length check can cause this error.
    std::string shortFrame(320 * 240 * 3 / 2 - 1, 'x');
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, m_codec.EncodeToH264Tag(out, lengths, &key, shortFrame.data(),
                                                                static_cast<int>(shortFrame.size()), 0));

    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("ERROR: CRtH264Codec::EncodeToH264Tag, can not encode frame."));
    EXPECT_NE(std::string::npos,
              log.find("WARN: CRtH264Codec::EncodeToH264Tag failed *pOutLength = 0 *ppOutTag "));
}

TEST_F(RtH264CodecTest, RequestIFrameForcesKeyFrame) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 320, 240));
    // The count is read straight after the call: the request goes to the encoder at once and is
    // not saved for the next frame.
    m_codec.RequestIFrame();
    EXPECT_EQ(1, g_calls.m_nForceKeyFrame);
}

TEST_F(RtH264CodecTest, DecoderMarkMadeOnceAndSetToBgr0) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 1280, 720));
    EXPECT_EQ(1, g_calls.m_nDecodersMade);
    EXPECT_EQ(1, g_calls.m_nSetOutDataFormat);
    EXPECT_EQ(1, g_calls.m_nLastOutDataFormat);
    // Same size again: warned about, format set again.
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 1280, 720));
    EXPECT_EQ(2, g_calls.m_nSetOutDataFormat);
    // A new size leaves the decoder alone.
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 1024, 768));
    EXPECT_EQ(2, g_calls.m_nSetOutDataFormat);
    EXPECT_EQ(1, g_calls.m_nDecodersMade);
    EXPECT_EQ(0, g_calls.m_nDecodersFreed);

    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("ERROR: CRtH264Codec::create H264 Decoder! this="));
    EXPECT_NE(std::string::npos, log.find("info: CRtH264Codec::CreateH264Decoder() this="));
    EXPECT_NE(std::string::npos, log.find("WARN: [AS]CRtH264Codec::Initialize NULL != m_pH264Dec  this="));
}

TEST_F(RtH264CodecTest, DecoderCreationFailureFreesFrameBuffer) {
    g_calls.m_bFailCreate = true;
    EXPECT_EQ(RT_ERROR_NULL_POINTER, m_codec.Initialize(0, 32, 30, 10, 1280, 720));
    EXPECT_EQ(0u, m_codec.GetFrameBufferSize());
    EXPECT_NE(std::string::npos, m_log.Text().find("ERROR: CRtH264Codec::Can not create H264 Decoder!"));
    // A later success at the same size gets a buffer again.
    g_calls.m_bFailCreate = false;
    // The failed attempt must not leave its size remembered as current, or this call would take
    // the same-size path and find no buffer.
    EXPECT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 1280, 720));
    EXPECT_EQ(kDefaultBuffer, m_codec.GetFrameBufferSize());
}

TEST_F(RtH264CodecTest, FrameBufferSizes) {
    // The default applies when width is at most 1920 and height at most 1080; otherwise the size
    // is width x height x 3, even if smaller. So 1921 x 100 gives 576300 bytes, less than 320 x
    // 240 gets. Repeating 320 x 240 at the end checks the way back to the default.
    const struct {
        int m_nWidth;
        int m_nHeight;
        size_t m_nSize;
    } cases[] = {
        {320, 240, kDefaultBuffer},    {1920, 1080, kDefaultBuffer}, {2560, 1440, 11059200},
        {1080, 1920, 1080 * 1920 * 3}, {1921, 100, 1921 * 100 * 3},  {320, 240, kDefaultBuffer},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_nWidth << "x" << c.m_nHeight);
        ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, c.m_nWidth, c.m_nHeight));
        EXPECT_EQ(c.m_nSize, m_codec.GetFrameBufferSize());
    }
}

// Sizes from a stream head are the peer's: nonsense ones change nothing.
TEST_F(RtH264CodecTest, RefusesImpossibleSizes) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    // Covers zero and negative sides, a side above 8192, and pictures whose sides pass but whose
    // area does not: 8192 x 8192 is refused while 8192 x 4352 is accepted. The INT32_MAX pair
    // would overflow an int multiplication.
    const int sizes[][2] = {{0, 480},   {640, 0},   {-640, 480},  {640, -1},
                            {8193, 16}, {16, 8193}, {8192, 8192}, {INT32_MAX, INT32_MAX}};
    for (auto const& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_codec.Initialize(0, 32, 30, 10, s[0], s[1]));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_codec.Initialize(1, 32, 30, 10, s[0], s[1]));
    }
    EXPECT_EQ(kDefaultBuffer, m_codec.GetFrameBufferSize());
    // The size check comes before the factory is asked for an encoder.
    EXPECT_EQ(0, g_calls.m_nEncodersMade);
    // Still the 640 x 480 decoder: the same size sets its format again.
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    // The format is set again only when the size is unchanged, so a count of 2 proves that no
    // refused size was stored.
    EXPECT_EQ(2, g_calls.m_nSetOutDataFormat);
    // The largest accepted picture.
    EXPECT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 8192, 4352));
    EXPECT_EQ(8192u * 4352 * 3, m_codec.GetFrameBufferSize());
}

TEST_F(RtH264CodecTest, FramesHeldBackUntilFirstKeyFrame) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    EXPECT_EQ(nullptr, Deliver(std::string("\0\0\0\1\x41p0", 7), 0));
    char* first = Deliver(std::string("\0\0\0\1\x65key", 8), 1);
    ASSERT_NE(nullptr, first);
    // The same pointer shows that frames reuse one buffer; each delivery overwrites the one
    // before.
    EXPECT_EQ(first, Deliver(std::string("\0\0\0\1\x41p1", 7), 0));
    // The gate stays open after the first key frame. It goes by the key flag passed in, not by the
    // bytes, so filler data passes too.
    EXPECT_EQ(first, Deliver(std::string(1000000, 'z'), 0));
    EXPECT_NE(std::string::npos,
              m_log.Text().find("WARN: CRtH264Codec::pInData is not keyfreme in first frame."));
}

TEST_F(RtH264CodecTest, EmptyFramesIgnored) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    char* out = nullptr;
    int length = -7, width = 0, height = 0;
    // Null data with a positive length, then valid data with zero length: either one alone makes
    // the frame empty.
    EXPECT_EQ(0, m_codec.DecodeFromH264Tag(&out, length, nullptr, nullptr, 10, 1, width, height, 0));
    EXPECT_EQ(0, m_codec.DecodeFromH264Tag(&out, length, nullptr, "x", 0, 1, width, height, 0));
    EXPECT_EQ(-7, length);
    EXPECT_EQ(nullptr, out);
}

// A key frame without a decoder opens the gate, though nothing is delivered.
TEST_F(RtH264CodecTest, KeyFrameWithoutDecoderStillCounts) {
    EXPECT_EQ(nullptr, Deliver("key", 1));
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    // Not a key frame, so it gets through only because the earlier one was remembered across
    // Initialize.
    EXPECT_NE(nullptr, Deliver("p", 0));
}

// Lengths from the peer that the buffer cannot hold, or that are negative, are refused and do not
// count as the first key frame.
TEST_F(RtH264CodecTest, RefusesFramesThatDoNotFit) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    // 6220801 bytes, one more than the buffer holds.
    std::string big(kDefaultBuffer + 1, 'b');
    EXPECT_EQ(nullptr, Deliver(big, 1));
    char* out = nullptr;
    int length = -7, width = 0, height = 0;
    EXPECT_EQ(0, m_codec.DecodeFromH264Tag(&out, length, nullptr, "k", -1, 1, width, height, 0));
    // INT32_MIN has no positive counterpart in an int, so a check that negates the length would go
    // wrong here.
    EXPECT_EQ(0, m_codec.DecodeFromH264Tag(&out, length, nullptr, "k", INT32_MIN, 1, width, height, 0));
    EXPECT_EQ(nullptr, Deliver("p", 0));            // still waiting for a key frame
    EXPECT_NE(nullptr, Deliver(big.substr(1), 1));  // exactly the buffer's size fits
}

TEST_F(RtH264CodecTest, DestructorFreesBothCodecs) {
    {
        // A local codec in its own block, so its destructor has run by the time the counters are
        // read. Setting up the encoder leaves the decoder in place; both are freed at the end.
        CRtH264Codec codec(kFakes);
        ASSERT_EQ(RT_OK, codec.Initialize(0, 32, 30, 10, 640, 480));
        ASSERT_EQ(RT_OK, codec.Initialize(1, 32, 30, 10, 640, 480));
    }
    EXPECT_EQ(1, g_calls.m_nDecodersFreed);
    EXPECT_EQ(1, g_calls.m_nEncodersFreed);
    EXPECT_NE(std::string::npos, m_log.Text().find("info: CRtH264Codec::DestroyH264Decoder() this="));
}

// Sharer, main and viewer threads at once: the mutex keeps the buffer and codecs consistent (this
// is for the sanitizer builds to judge).
TEST_F(RtH264CodecTest, ThreadsShareTheFront) {
    ASSERT_EQ(RT_OK, m_codec.Initialize(0, 32, 30, 10, 640, 480));
    ASSERT_EQ(RT_OK, m_codec.Initialize(1, 32, 30, 10, 640, 480));
    g_calls.m_parts = {std::string("\0\0\0\1\x65", 5)};
    // The buffer is only the caller's until the next call, so the viewer here checks results only.
    std::thread viewer([this] {
        for (int i = 0; i < 200; ++i) {
            std::string frame(100 + i, 'v');
            char* out = nullptr;
            int length = 0, width = 0, height = 0;
            // Each frame carries the key flag, so the gate cannot be a reason for refusal. Success
            // must hold even while the main thread is replacing the buffer.
            EXPECT_EQ(1, m_codec.DecodeFromH264Tag(&out, length, nullptr, frame.data(),
                                                   static_cast<int>(frame.size()), 1, width, height, 0));
        }
    });
    std::thread sharer([this] {
        char* out[CRtH264Codec::MAX_ENCODED_PARTS] = {};
        int lengths[CRtH264Codec::MAX_ENCODED_PARTS] = {};
        int key = 0;
        for (int i = 0; i < 200; ++i) Encode(out, lengths, &key);
    });
    // The width alternates between 640 and 800, so from the second pass on each call changes the
    // size and replaces the buffer under the other two threads.
    for (int i = 0; i < 50; ++i) m_codec.Initialize(0, 32, 30, 10, 640 + (i % 2) * 160, 480);
    // Both threads use the fixture through this, and destroying an unjoined std::thread ends the
    // process, so they are joined before the test returns.
    viewer.join();
    sharer.join();
}

// The library's own x264 encoder behind the front; ffprobe reads the access units back.
TEST(RtH264CodecX264, AccessUnitsFormAStreamFfprobeReads) {
    if (!rttest::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed (Debian package ffmpeg)";
    // Thirty frames stay below the key-frame interval of 60 the front sets, so the only key frames
    // expected are the first and the forced one.
    const int width = 320, height = 240, frames = 30, forced = 20;
    CRtH264Codec codec;
    ASSERT_EQ(RT_OK, codec.Initialize(1, 32, 30, 10, width, height));
    std::string stream, keys;
    // Filling with 0x80 makes the chroma neutral. The loop below rewrites only the first width x
    // height bytes, the luma plane.
    std::string picture(width * height * 3 / 2, '\x80');
    for (int f = 0; f < frames; ++f) {
        // A diagonal gradient that moves by 4 each frame, so successive pictures differ. Pixel
        // 1610 is column 10 of row 5, and in frame 3 it is 10 + 5 + 12 = 27. Sums above 255 wrap.
        for (int i = 0; i < width * height; ++i)
            picture[i] = static_cast<char>((i % width + i / width + 4 * f) & 0xFF);
        // Asked for before the frame is encoded, so frame 20 itself must be the key frame.
        if (f == forced) codec.RequestIFrame();
        std::vector<char*> out(CRtH264Codec::MAX_ENCODED_PARTS, nullptr);
        std::vector<int> lengths(CRtH264Codec::MAX_ENCODED_PARTS, 0);
        int key = -1;
        ASSERT_EQ(RT_OK, codec.EncodeToH264Tag(out.data(), lengths.data(), &key, picture.data(),
                                               static_cast<int>(picture.size()), 0));
        // Unused entries stay zero, so the sum of all lengths is the size of the access unit, and
        // one append from out[0] takes every part.
        int total = 0;
        for (int length : lengths) total += length;
        stream.append(out[0], total);
        keys += key ? '1' : '0';
    }
    // One, nineteen zeros, one, nine zeros: thirty flags, one per frame.
    EXPECT_EQ(std::string("1") + std::string(forced - 1, '0') + "1" + std::string(frames - forced - 1, '0'),
              keys);

    rttest::CTempDir dir;
    std::string file = dir.Path() + "/share.264", info = dir.Path() + "/info.txt";
    rttest::WriteFile(file, stream);
    // With -count_frames ffprobe decodes the stream, so the count covers frames it could really
    // read. The nw=1 option drops the section headers and leaves plain name=value lines.
    ASSERT_EQ(0, rttest::RunShell(
                     "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                     "stream=codec_name,width,height,nb_read_frames:frame=key_frame -of default=nw=1 " +
                     file + " > " + info));
    std::string text = rttest::ReadFile(info);
    EXPECT_NE(std::string::npos, text.find("codec_name=h264\n"));
    EXPECT_NE(std::string::npos, text.find("width=320\nheight=240\n"));
    EXPECT_NE(std::string::npos, text.find("nb_read_frames=30\n"));
    std::string probedKeys;
    // The search text is 10 characters long, so the flag digit stands at offset 10 from each
    // match.
    for (size_t at = text.find("key_frame="); at != std::string::npos; at = text.find("key_frame=", at + 1))
        probedKeys += text[at + 10];
    EXPECT_EQ(keys, probedKeys);
}

TEST(RtH264CodecInstance, OneForTheProcess) {
    CRtH264Codec* codec = CRtH264Codec::GetInstance();
    ASSERT_NE(nullptr, codec);
    EXPECT_EQ(codec, CRtH264Codec::GetInstance());
}

TEST(RtH264CodecConvert, PlanarToRgb24WithIntegerFactors) {
    // 2 x 2 picture: four Y values, one Cb, one Cr.
    const struct {
        // Input order is Y, Cb, Cr, then the expected R, G, B. Grey 16 must stay 16, so luma is
        // not stretched to full range. In the last row R is (200 x 256 - 359 x 128) >> 8 = 5248 >>
        // 8 = 20, and B exceeds 255 and is clamped.
        unsigned char m_y, m_cb, m_cr;
        unsigned char m_r, m_g, m_b;
    } cases[] = {
        {255, 128, 128, 255, 255, 255},
        {16, 128, 128, 16, 16, 16},
        {100, 50, 200, 200, 75, 0},  // R 51448>>8, G 19288>>8, B negative, clamped
        {200, 255, 0, 20, 247, 255},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.m_y));
        unsigned char yuv[6] = {c.m_y, c.m_y, c.m_y, c.m_y, c.m_cb, c.m_cr};
        unsigned char rgb[12] = {};
        CRtH264Codec::ccvt_420p_rgb888(2, 2, yuv, rgb);
        // The four pixels share one chroma pair and have equal luma, so all must come out the
        // same, with R stored first.
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(c.m_r, rgb[p * 3]);
            EXPECT_EQ(c.m_g, rgb[p * 3 + 1]);
            EXPECT_EQ(c.m_b, rgb[p * 3 + 2]);
        }
    }
}

}  // namespace
