/*
 * Checks the shared helpers under the answer readers: looking up a child element's value, mapping
 * the return code, turning a time text into seconds, and bounding how deeply an answer may nest.
 * The bound matters because deep nesting can exhaust a small thread stack. The nesting tests
 * therefore run a real reader on a thread with 256 KiB of stack, passing input and results through
 * CDeepRead.
 */
#include "WebAnswerReading.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "TimeZone.h"
#include "WebAnswerHandlers.h"

namespace {

std::string Repeat(std::string const& aText, int aCount) {
    std::string text;
    for (int i = 0; i < aCount; ++i) text += aText;
    return text;
}

// The deepest point is exactly aDepth elements, which lets a test sit right on the bound or one
// past it.
std::string Nested(int aDepth) {
    std::string text;
    for (int i = 0; i < aDepth; ++i) text += "<a>";
    for (int i = 0; i < aDepth; ++i) text += "</a>";
    return text;
}

TEST(WebAnswerReading, ElementValues) {
    TiXmlDocument document;
    ASSERT_TRUE(ParseAnswer(document,
                            "<r><t>text</t><empty/><f>false</f><z>0</z><F>False</F><n>-42x</n><nan>abc</nan>"
                            "<deep><x>1</x></deep><t>second</t></r>"));
    // pRoot belongs to document, so document has to outlive every use of it.
    TiXmlElement const* pRoot = document.FirstChildElement();
    // GetBOOL is false here just for "false" and "0", so a missing element counts as true.
    // GetDWORD tells a missing element, -1, from an empty or non-numeric one, 0, and reads leading
    // digits, so "-42x" gives -42. GetText is empty for an element that holds only a child, and
    // the first of two elements named t wins.
    struct {
        char const* name;
        bool truth;
        int number;
        char const* text;
    } const cases[] = {
        {"missing", true, -1, ""}, {"empty", true, 0, ""},   {"f", false, 0, "false"},  {"z", false, 0, "0"},
        {"F", true, 0, "False"},   {"n", true, -42, "-42x"}, {"nan", true, 0, "abc"},   {"deep", true, 0, ""},
        {"t", true, 0, "text"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.truth, GetBOOL(pRoot, c.name)) << c.name;
        EXPECT_EQ(c.number, GetDWORD(pRoot, c.name)) << c.name;
        EXPECT_EQ(c.text, GetText(pRoot, c.name)) << c.name;
    }
}

TEST(WebAnswerReading, ReturnCodeRule) {
    // Zero passes, 104 has its own result 4010, and any other code tried, as well as a missing
    // return, gives 4005.
    struct {
        char const* xml;
        int result;
    } const cases[] = {
        {"<r><return>0</return></r>", 0},
        {"<r><return>104</return></r>", 4010},
        {"<r><return>-3</return></r>", 4005},
        {"<r/>", 4005},
    };
    for (auto const& c : cases) {
        TiXmlDocument document;
        ASSERT_TRUE(ParseAnswer(document, c.xml));
        EXPECT_EQ(c.result, ParseReturn(document.FirstChildElement())) << c.xml;
    }
}

TEST(WebAnswerReading, ParseTimeIsUtcInEveryZone) {
    for (char const* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        rttest::CTimeZone tz(zone);
        // The same seconds are expected in each zone. A bare date means midnight: 1577923200 plus
        // 3 h 4 min 5 s, or 11045, is 1577934245. The July row falls in New York's daylight saving
        // time, and the 2037 row lies just below the signed 32-bit limit. Digits after the two for
        // seconds are ignored, so "0599" reads as 5.
        struct {
            char const* text;
            unsigned seconds;
        } const cases[] = {
            {"2020-01-02T03:04:05", 1577934245u},
            {"2020-01-02", 1577923200u},
            {"2020-07-15T12:00:00", 1594814400u},
            {"2037-12-31T23:59:59", 2145916799u},
            {"2020-01-02T03:04:0599", 1577934245u},
        };
        for (auto const& c : cases) {
            unsigned out = 0;
            EXPECT_EQ(0, ParseTime(c.text, out)) << zone << " " << c.text;
            EXPECT_EQ(c.seconds, out) << zone << " " << c.text;
        }
        // An empty text is refused with 10008 and must not touch the output.
        unsigned kept = 77;
        EXPECT_EQ(10008, ParseTime("", kept));
        EXPECT_EQ(77u, kept);
    }
}

TEST(WebAnswerReading, NestingBeyondTheBoundIsNotWellFormed) {
    EXPECT_TRUE(WithinAnswerDepth(Nested(kMaxAnswerDepth)));
    EXPECT_FALSE(WithinAnswerDepth(Nested(kMaxAnswerDepth + 1)));
    // Self-closing tags, comments, declarations and quoted ">" do not nest.
    std::string flat = "<?xml version=\"1.0\"?><!-- <a><a> --><r a=\"x>y\">";
    // Each round adds an unclosed "<a>" inside CDATA; a scan that counted it would end 200 levels
    // deep.
    for (int i = 0; i < 200; ++i) flat += "<e/><![CDATA[<a>]]>";
    EXPECT_TRUE(WithinAnswerDepth(flat + "</r>"));
}

// Carries the answer text into the thread and the outcome back. A result still at -1 means the
// reader never ran.
struct CDeepRead {
    std::string text;
    int result = -1;
    std::string error;
    std::string user;
};

void* ReadDeep(void* aArg) {
    CDeepRead* pRead = static_cast<CDeepRead*>(aArg);
    CRtString info;
    pRead->result = WAUserOrgHandle().Parse(pRead->text, info);
    // The error text is fetched on the thread that parsed, so the check holds even if the text is
    // kept per thread.
    pRead->error = Web_GetLastError();
    pRead->user = info;
    return nullptr;
}

// On a small stack, as a device thread has.
CDeepRead ReadOnSmallStack(std::string const& aText) {
    CDeepRead read;
    read.text = aText;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    EXPECT_EQ(0, pthread_create(&thread, &attr, ReadDeep, &read));
    // The thread writes into read, a local of this function, so it must have finished before the
    // return.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return read;
}

TEST(WebAnswerReading, DeepAnswersAreRefusedWithoutCrashing) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<u>";
    CDeepRead const refused = ReadOnSmallStack("<r><return>0</return>" + deep + "</r>");
    EXPECT_EQ(4001, refused.result);
    EXPECT_EQ("Invaild Response XML", refused.error);

    // r and user are two levels, and the kMaxAnswerDepth - 2 nested elements bring the total to
    // exactly the bound, which must still be accepted.
    std::string atBound = "<r><return>0</return><user>";
    for (int i = 0; i < kMaxAnswerDepth - 2; ++i) atBound += "<u>";
    for (int i = 0; i < kMaxAnswerDepth - 2; ++i) atBound += "</u>";
    CDeepRead const read = ReadOnSmallStack(atBound + "</user></r>");
    EXPECT_EQ(0, read.result);
    EXPECT_EQ("no error", read.error);
}

// Texts whose markup TinyXML reads otherwise than a plain scan of tags would: each nests 100,000
// elements deep when TinyXML reads it.
TEST(WebAnswerReading, DeepAnswersInDisguiseAreRefusedWithoutCrashing) {
    // The declaration switches TinyXML to UTF-8, where the lead byte \xF0 claims the three bytes
    // after it and so swallows "</b" as text.
    std::string const utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // In the declaration rows each of 2000 rounds opens 50 elements and quotes 80 end tags. A scan
    // that counted the quoted tags would sink by 30 a round, while TinyXML goes down to 100,000.
    struct {
        char const* name;
        std::string text;
    } const cases[] = {
        {"end tags before the root", Repeat("</a>", 100000) + Repeat("<b>", 100000)},
        {"end tags quoted in a declaration", Repeat(Repeat("<b>", 50) + "<?xml version='" + Repeat("</b>", 80) + "'?>", 2000)},
        {"end tags inside a character reference", "<r>" + Repeat("<b>&#x</b>x41;", 100000)},
        {"end tags behind a multi-byte lead", utf8 + "<r>" + Repeat("<b>\xF0</b>", 100000)},
        {"a quote in a node TinyXML passes over", "<1 '>" + Repeat("<b>", 100000) + "'>"},
        {"a byte-order mark before a declaration's version",
         utf8 + Repeat(Repeat("<b>", 50) + "<?xml \xEF\xBB\xBFversion='" + Repeat("</b>", 80) + "'?>", 2000)},
    };
    for (auto const& c : cases) {
        CDeepRead const refused = ReadOnSmallStack(c.text);
        EXPECT_EQ(4001, refused.result) << c.name;
        EXPECT_EQ("Invaild Response XML", refused.error) << c.name;
    }
    // What the site sends still reads: a byte-order mark, the declaration, multi-byte text, references.
    CDeepRead const read = ReadOnSmallStack("\xEF\xBB\xBF" + utf8 + "<r><return>0</return><user a='>'>\xE4\xB8\xAD&#x4E2D;&#20013;&amp;</user></r>");
    EXPECT_EQ(0, read.result);
    // The same character arrives three ways, as raw UTF-8, as hexadecimal 4E2D and as decimal
    // 20013, followed by "&". The quoted ">" in the attribute must not end the tag.
    EXPECT_EQ("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD&", read.user);
}

}  // namespace
