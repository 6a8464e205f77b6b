// Send-side media buffers as tables: a script of frames pushed into a video, media-play or
// application-sharing buffer (nothing sent meanwhile unless the script erases the head), with the
// packages left, the frame and key-frame counts and the state after it. The packages are made from
// hand-written 209 messages.
#include "videobuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MediaWire.h"
#include "PduWire.h"

namespace {

using rttest::COwnedBlock;

enum EKind { VIDEO, MEDIA_PLAY, SHARING };

// Pushes the frames of a script and names every package by its place in the script (1 first).
// Tokens, blank separated: [Nx][=]<L>[packages][~] or E. L: I key frame, S SI frame (video), P plain
// frame (video 10, media play 12, sharing 14), p and q video P0 (6) and P1 (9). '=' gives the first
// package the previous package's timestamp, '~' leaves the frame without its last package, E erases
// the head. N repeats the frame.
class CFeed {
public:
    explicit CFeed(EKind aKind, bool aDropSwitch = true) : m_kind(aKind) {
        m_mgt.SetDropSwitch(aDropSwitch);
        if (aKind == VIDEO) m_pBuffer = m_mgt.GetBuffer(COrvoSID(rttest::kMediaDestination));
        if (aKind == MEDIA_PLAY) m_owned.reset(new CMPBuffer());
        if (aKind == SHARING) m_owned.reset(new CASBuffer());
        if (m_owned) m_pBuffer = m_owned.get();
    }

    void Run(std::string const& aScript) {
        std::istringstream tokens(aScript);
        std::string token;
        while (tokens >> token) Token(token);
    }

    CDropBuffer& Buffer() { return *m_pBuffer; }

    // The script places of the packages left, as "1-7,33".
    std::string Left() {
        std::vector<unsigned> ids;
        for (CDataPackage* pPackage : m_pBuffer->GetPackages()) ids.push_back(m_ids[pPackage]);
        std::string text;
        for (size_t i = 0; i < ids.size();) {
            size_t j = i;
            while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
            if (!text.empty()) text += ",";
            text += std::to_string(ids[i]);
            if (j > i) text += "-" + std::to_string(ids[j]);
            i = j + 1;
        }
        return text;
    }

    bool Congested() {
        if (m_kind == VIDEO) return static_cast<CVideoBuffer*>(m_pBuffer)->IsCongested();
        if (m_kind == MEDIA_PLAY) return static_cast<CMPBuffer*>(m_pBuffer)->IsCongested();
        return false;
    }

    CDataPackage* Make(std::string const& aBytes, unsigned aFlag) {
        COwnedBlock block(aBytes);
        if (m_kind == VIDEO) return CVideoPackage::CreatePackage(DATA_PRIORITY_LOW, aFlag, block.Get());
        if (m_kind == MEDIA_PLAY) return CMPPackage::CreatePackage(DATA_PRIORITY_LOW, aFlag, block.Get());
        return CASPackage::CreatePackage(DATA_PRIORITY_LOW, aFlag, block.Get());
    }

private:
    unsigned FlagOf(char aLetter) const {
        switch (m_kind) {
            case VIDEO:
                return aLetter == 'I' ? 7 : aLetter == 'S' ? 8 : aLetter == 'p' ? 6 : aLetter == 'q' ? 9 : 10;
            case MEDIA_PLAY:
                return aLetter == 'I' ? 11 : 12;
            default:
                return aLetter == 'I' ? 13 : 14;
        }
    }

    void Token(std::string token) {
        if (token == "E") {
            m_pBuffer->Erase(m_pBuffer->Get());
            return;
        }
        int repeat = 1;
        size_t const x = token.find('x');
        if (x != std::string::npos) {
            repeat = std::stoi(token.substr(0, x));
            token = token.substr(x + 1);
        }
        bool const sameTimestamp = token[0] == '=';
        if (sameTimestamp) token = token.substr(1);
        bool const open = token.back() == '~';
        if (open) token.pop_back();
        char const letter = token[0];
        int const packages = token.size() > 1 ? std::stoi(token.substr(1)) : 1;
        for (int r = 0; r < repeat; ++r) Frame(FlagOf(letter), packages, open, sameTimestamp && r == 0);
    }

    void Frame(unsigned aFlag, int aPackages, bool aOpen, bool aSameTimestamp) {
        if (!aSameTimestamp) m_timestamp += 3000;
        for (int k = 0; k < aPackages; ++k) {
            bool const last = k == aPackages - 1 && !aOpen;
            unsigned const id = ++m_next;
            std::string bytes;
            if (m_kind == VIDEO)
                bytes = rttest::VideoMessage(aFlag, static_cast<unsigned short>(id), m_timestamp, last);
            else if (m_kind == MEDIA_PLAY)
                bytes = rttest::MPMessage(aFlag, 500 + id, static_cast<unsigned>(k), last ? 1 : 0);
            else
                bytes = rttest::ASMessage(aFlag, static_cast<unsigned char>(aPackages), static_cast<unsigned char>(k));
            CDataPackage* pPackage = Make(bytes, aFlag);
            ASSERT_NE(nullptr, pPackage);
            m_ids[pPackage] = id;
            m_pBuffer->Push(pPackage);
        }
    }

    EKind m_kind;
    CVideoBufferMgt m_mgt;
    std::unique_ptr<CDropBuffer> m_owned;
    CDropBuffer* m_pBuffer = nullptr;
    std::map<CDataPackage const*, unsigned> m_ids;
    unsigned m_next = 0;
    unsigned m_timestamp = 1000;
};

struct CBufferRow {
    char const* m_name;
    EKind m_kind;
    char const* m_script;
    char const* m_left;
    unsigned m_frames;
    unsigned m_keys;
    bool m_congested;
    bool m_waiting;
};

CBufferRow const kRows[] = {
    // Video: a P package before the first key frame is refused; the key frame's start is taken.
    {"video waits for a key frame", VIDEO, "p I2", "2-3", 1, 1, false, false},
    {"video frame left open then a new timestamp clears", VIDEO, "I~ P P I", "4", 1, 1, false, false},
    {"video package of the ended frame's timestamp clears", VIDEO, "I =P", "", 0, 0, false, true},
    // The 31st completion drops every P0 and P1 package and congests.
    {"video 31 frames drop P0 and P1", VIDEO, "I 10xP 10xp 10xq", "1-11", 11, 1, true, false},
    {"video congested frees P0 and P1 on arrival", VIDEO, "I 10xP 20xp p q P", "1-11,34", 12, 1, true, false},
    // Congested with one key frame at the head: nothing before the newest key frame to drop.
    {"video congested, one key frame at the head", VIDEO, "I 30xP P", "1-32", 32, 1, true, false},
    // The second key frame drops P frames backward from it until 8 frames remain.
    {"video congested, two key frames keep 8", VIDEO, "I 30xP P I", "1-7,33", 8, 2, true, false},
    {"video congested, 13 frames of which 2 key frames", VIDEO, "I 30xP P I 5xP", "1-2,33-38", 8, 2, true, false},
    {"video congested, 13 frames of which 3 key frames", VIDEO, "I 30xP P I 4xP I", "38", 1, 1, true, false},
    // A key frame whose first package has been sent stays beside the newest one.
    {"video head inside a key frame keeps it", VIDEO, "I2 E 30xP I 4xP I", "2,38", 2, 2, true, false},
    // An SI package filling the buffer stops the drops; any other frame type starts them again.
    {"video SI frames stop the drops", VIDEO, "I S 30xS", "1-32", 32, 32, false, false},
    {"video another frame after SI frames drops again", VIDEO, "I S 30xS P", "1-33", 33, 32, true, false},
    // Media play: 21 frames drop the P frames before the newest key frame and congest.
    {"media play waits for a key frame", MEDIA_PLAY, "P I2", "2-3", 1, 1, false, false},
    {"media play 21 frames", MEDIA_PLAY, "I 10xP I 9xP", "1,12-21", 11, 2, true, false},
    {"media play congested frees P frames", MEDIA_PLAY, "I 10xP I 9xP P I", "1,12-21,23", 12, 3, true, false},
    {"media play congested with 4 key frames", MEDIA_PLAY, "I 10xP I 9xP P I I", "24", 1, 1, true, false},
    // Sharing: no wait; a new key frame replaces every complete frame still waiting.
    {"sharing takes any first frame", SHARING, "P", "1", 1, 0, false, true},
    {"sharing key frame replaces the waiting frames", SHARING, "I2 P I2", "4-5", 1, 1, false, true},
    {"sharing key frame finishes a frame being sent", SHARING, "I2 E P I2", "2,4-5", 2, 2, false, true},
};

void PrintTo(CBufferRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

class BufferTable : public ::testing::TestWithParam<CBufferRow> {};

TEST_P(BufferTable, PushSequence) {
    CBufferRow const& row = GetParam();
    CFeed feed(row.m_kind);
    feed.Run(row.m_script);
    EXPECT_EQ(row.m_left, feed.Left());
    EXPECT_EQ(row.m_frames, feed.Buffer().GetFrameCount());
    EXPECT_EQ(row.m_keys, feed.Buffer().GetIFrameCount());
    EXPECT_EQ(row.m_congested, feed.Congested());
    EXPECT_EQ(row.m_waiting, feed.Buffer().IsWaitingForI());
}

std::string RowName(::testing::TestParamInfo<CBufferRow> const& aInfo) {
    std::string name;
    for (char const* p = aInfo.param.m_name; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, BufferTable, ::testing::ValuesIn(kRows), RowName);

TEST(VideoBuffer, DropSwitchOffKeepsEveryFrame) {
    CFeed feed(VIDEO, false);
    feed.Run("I 40xp");
    EXPECT_EQ("1-41", feed.Left());
    EXPECT_EQ(41u, feed.Buffer().GetFrameCount());
    EXPECT_FALSE(feed.Congested());
}

TEST(VideoBuffer, SendingFromTheHeadCountsFramesOff) {
    CFeed feed(VIDEO);
    feed.Run("I2 P");
    CDropBuffer& buffer = feed.Buffer();
    buffer.Erase(buffer.Get());  // the key frame's first package: no frame ends
    EXPECT_EQ(2u, buffer.GetFrameCount());
    buffer.Erase(buffer.Get());
    EXPECT_EQ(1u, buffer.GetFrameCount());
    EXPECT_EQ(0u, buffer.GetIFrameCount());
    EXPECT_EQ("3", feed.Left());
}

TEST(DropBuffer, EraseOfAnotherThanTheHeadChangesNothing) {
    CFeed feed(SHARING);
    feed.Run("I2 P");
    CDropBuffer& buffer = feed.Buffer();
    buffer.Erase(buffer.GetPackages().back());
    buffer.Erase(nullptr);
    EXPECT_EQ("1-3", feed.Left());
    EXPECT_EQ(2u, buffer.GetFrameCount());
    CFeed empty(SHARING);
    empty.Buffer().Erase(nullptr);
    EXPECT_EQ(nullptr, empty.Buffer().Get());
}

// A sharing buffer has no count limit until a key frame: 65536 frames wrap the u16 frame count, and
// the first frame sent then finds the count at 0 and clears the buffer.
TEST(DropBuffer, CountInconsistencyClearsTheBuffer) {
    CFeed feed(SHARING);
    feed.Run("I 65535xP");
    CDropBuffer& buffer = feed.Buffer();
    ASSERT_EQ(65536u, buffer.GetPackages().size());
    EXPECT_EQ(0u, buffer.GetFrameCount());
    buffer.Erase(buffer.Get());
    EXPECT_TRUE(buffer.GetPackages().empty());
    EXPECT_EQ(0u, buffer.GetIFrameCount());
    EXPECT_TRUE(buffer.IsWaitingForI());
}

TEST(DropBuffer, ClearFreesAndWaitsAgain) {
    CFeed feed(VIDEO);
    feed.Run("I P");
    feed.Buffer().Clear();
    EXPECT_EQ("", feed.Left());
    EXPECT_EQ(0u, feed.Buffer().GetFrameCount());
    feed.Run("P I");
    EXPECT_EQ("4", feed.Left());
}

// Fields read from a message split inside them; one byte short of each kind's minimum gives none.
TEST(DataPackage, FieldsAcrossSegmentsAndMinimumLengths) {
    std::string const video = rttest::VideoMessage(7, 0xBEEF, 0xA1B2C3D4, true, "");
    rttest::CSplitBlock split(video, CDataPackage::APP_DATA_HEADER + 4);
    std::unique_ptr<CVideoPackage> package(CVideoPackage::CreatePackage(DATA_PRIORITY_URGENT, 7, split.Get()));
    ASSERT_NE(nullptr, package);
    EXPECT_EQ(0xBEEF, package->GetSequence());
    EXPECT_EQ(0xA1B2C3D4u, package->GetTimestamp());
    EXPECT_TRUE(package->IsTheLastPackage());
    EXPECT_TRUE(package->IsIFrame());
    EXPECT_EQ(DATA_PRIORITY_URGENT, package->GetPriority());
    EXPECT_EQ(video, package->GetBlock()->FlattenChained());

    struct {
        EKind m_kind;
        std::string m_bytes;
        unsigned m_minimum;
    } const kinds[] = {
        {VIDEO, rttest::VideoMessage(7, 1, 1, true), CVideoPackage::MIN_LENGTH},
        {MEDIA_PLAY, rttest::MPMessage(11, 1, 0, 1), CMPPackage::MIN_LENGTH},
        {SHARING, rttest::ASMessage(13, 1, 0), CASPackage::MIN_LENGTH},
    };
    for (auto const& kind : kinds) {
        CFeed feed(kind.m_kind);
        std::unique_ptr<CDataPackage> whole(feed.Make(kind.m_bytes.substr(0, kind.m_minimum), 7));
        EXPECT_NE(nullptr, whole) << kind.m_kind;
        std::unique_ptr<CDataPackage> shorter(feed.Make(kind.m_bytes.substr(0, kind.m_minimum - 1), 7));
        EXPECT_EQ(nullptr, shorter) << kind.m_kind;
    }
}

TEST(DataPackage, SharingAndMediaPlayFields) {
    CFeed sharing(SHARING);
    std::unique_ptr<CDataPackage> first(sharing.Make(rttest::ASMessage(13, 3, 0), 13));
    std::unique_ptr<CDataPackage> middle(sharing.Make(rttest::ASMessage(13, 3, 1), 13));
    std::unique_ptr<CDataPackage> last(sharing.Make(rttest::ASMessage(14, 3, 2), 14));
    EXPECT_TRUE(first->IsTheFirstPackage() && !first->IsTheLastPackage() && first->IsIFrame());
    EXPECT_TRUE(!middle->IsTheFirstPackage() && !middle->IsTheLastPackage());
    EXPECT_TRUE(last->IsTheLastPackage() && !last->IsIFrame());
    EXPECT_EQ(3u, last->GetFrameCount());
    // Only a frame's first package takes a new number.
    EXPECT_NE(0u, first->GetSequence());
    EXPECT_EQ(0u, middle->GetSequence());

    CFeed play(MEDIA_PLAY);
    std::unique_ptr<CDataPackage> open(play.Make(rttest::MPMessage(12, 9, 4, 0), 12));
    std::unique_ptr<CDataPackage> marked(play.Make(rttest::MPMessage(12, 9, 5, 1), 12));
    EXPECT_FALSE(open->IsTheLastPackage() || open->IsTheFirstPackage() || open->IsIFrame());
    EXPECT_TRUE(marked->IsTheLastPackage());
    EXPECT_EQ(6u, marked->GetFrameCount());
    EXPECT_EQ(static_cast<unsigned short>(open->GetSequence() + 1), marked->GetSequence());
}

TEST(VideoBufferMgt, BuffersByDestination) {
    CVideoBufferMgt mgt;
    CVideoBuffer* a = mgt.GetBuffer(COrvoSID(0x01200105));
    EXPECT_EQ(a, mgt.GetBuffer(COrvoSID(0x01200105)));
    EXPECT_NE(a, mgt.GetBuffer(COrvoSID(0x01200205)));
    EXPECT_EQ(2u, mgt.GetBufferCount());
    mgt.DeleteBuffer(COrvoSID(0x01200105));
    mgt.DeleteBuffer(COrvoSID(0x01200999));
    EXPECT_EQ(1u, mgt.GetBufferCount());
    mgt.ClearBuffers();
    EXPECT_EQ(0u, mgt.GetBufferCount());
}

}  // namespace
