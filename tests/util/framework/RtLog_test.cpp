/*
 * Runs the logger through its trace macros and TraceString, then compares the files it writes with
 * text rebuilt from a fake clock, the process id and the calling thread's id. The fixture points
 * the logger at a temporary home through an environment variable, and a test that needs settings
 * writes the ini file there before it first touches the logger. The logger is shared by the whole
 * process, so TearDown destroys it between tests. Files are read while the logger is still
 * running, which makes the closing marker part of the expected text. The last tests format values
 * with CRtLogRecorder alone and need no fixture.
 */
#include "RtLog.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RtDefines.h"
#include "TestSupport.h"

namespace {

// Expected as the last line of a file still in use. Tests that trace several lines find it once,
// at the end, so later lines must take its place rather than follow it.
char const kEndLine[] = ">>>>> End of Log <<<<<\n";
// Stands in place of kEndLine in a file that reached its size limit and was left for the next
// index.
char const kEndOfFileLine[] = "-----------------------------  END OF FILE  -----------------------------\n";

// Every test starts the logger in a fresh home, with a clock that moves only when told.
class RtLogTest : public ::testing::Test {
protected:
    // The 123456 microseconds show up as .123 in each line's stamp. The final 1 lets setenv
    // replace the home left by the previous test.
    RtLogTest() : m_clock(CRtTimeValue(1700000000, 123456)) {
        setenv("QXNOR_RT_HOME", (m_home.Path() + "/").c_str(), 1);
    }
    // The logger goes before the clock and the home, so that its last line lands here.
    void TearDown() override { CRtLog::Destroy(); }

    // The file holds a single [LOG] section, and several keys are passed as one string with line
    // breaks between them. Call it before the first logger call of a test; no test here expects a
    // running logger to notice a change.
    void WriteSettings(std::string const& aLogSection) {
        rttest::WriteFile(m_home.Path() + "/conf/qxnor.ini", "[LOG]\n" + aLogSection + "\n");
    }

    // Asks the clock again on each call and converts to local time, so names and stamps follow
    // both the fake clock and the TZ in force. Moving the clock changes what FileName and Line
    // return from then on.
    tm Today() const {
        time_t seconds = m_clock.Now().GetSec();
        tm local;
        localtime_r(&seconds, &local);
        return local;
    }

    std::string DefaultDir() const { return m_home.Path() + "/logs"; }

    // In UTC, process 42 gets RtLog_test_info_20231114_42.0.log for the fixture's start time. A
    // test that moves the clock to another day must keep the old name beforehand.
    std::string FileName(char const* aKind, int aIndex) const {
        tm day = Today();
        char name[256];
        snprintf(name, sizeof(name), "RtLog_test_%s_%04d%02d%02d_%d.%d.log", aKind, day.tm_year + 1900,
                 day.tm_mon + 1, day.tm_mday, static_cast<int>(getpid()), aIndex);
        return name;
    }

    // Tests compare the result with an empty string where nothing has been written yet.
    std::string Read(char const* aKind, int aIndex) const { return ReadIn(DefaultDir(), aKind, aIndex); }
    std::string ReadIn(std::string const& aDir, char const* aKind, int aIndex) const {
        return rttest::ReadFile(aDir + "/" + FileName(aKind, aIndex));
    }

    // The exact line the logger writes from this thread at the fake time.
    std::string Line(char const* aLevel, std::string const& aText) const {
        // With the fixture's time in UTC the prefix is "$20231114 22:13:20.123 ", then the thread
        // id and "info: ". The id is that of the caller, so the expected line must be built on the
        // same thread that traced it.
        tm now = Today();
        char prefix[128];
        snprintf(prefix, sizeof(prefix), "$%04d%02d%02d %02d:%02d:%02d.%03d %lu %s: ", now.tm_year + 1900,
                 now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec,
                 static_cast<int>(m_clock.Now().GetUsec() / 1000), (unsigned long)pthread_self(), aLevel);
        return prefix + aText + "\n";
    }

    // Expected once at the top of each file, including files opened by rotation, a new day or a
    // new directory.
    static std::string PidLine() { return "$PID: " + std::to_string(getpid()) + "\n"; }

    rttest::CTempDir m_home;
    rttest::CFakeClock m_clock;
};

// Names a parameterised case after its settings text.
template <class Case>
std::string SettingsName(::testing::TestParamInfo<Case> const& aInfo) {
    std::string name;
    // Test names may hold just letters, digits and underscores, so "LOG_LEVEL_MAX = 2" becomes
    // "LOG_LEVEL_MAX___2". The cast matters because isalnum is undefined for negative char values.
    // Two settings that differ in punctuation alone would collide, and GoogleTest rejects
    // duplicate names.
    for (char const* p = aInfo.param.settings; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // GoogleTest also refuses an empty name, which the case without settings would produce.
    return name.empty() ? "none" : name;
}

TEST_F(RtLogTest, LevelsGoToTheInfoFileAndErrorsAlsoToTheErrorFile) {
    RT_ERROR_TRACE("e" << 0);
    RT_WARNING_TRACE("w" << 1);
    RT_INFO_TRACE("i" << 2);
    RT_STATE_TRACE("s" << 3);
    RT_FUNC_TRACE("f" << 4);

    EXPECT_EQ(DefaultDir(), CRtLog::Instance()->GetLogDir());
    // The comparison depends on the order of the names: error sorts before info.
    EXPECT_EQ((std::vector<std::string>{FileName("error", 0), FileName("info", 0)}),
              rttest::ListDir(DefaultDir()));
    EXPECT_EQ(PidLine() + Line("ERROR", "e0") + Line("WARN", "w1") + Line("info", "i2") + Line("stat", "s3") +
                  Line("func", "f4") + kEndLine,
              Read("info", 0));
    EXPECT_EQ(PidLine() + Line("ERROR", "e0") + kEndLine, Read("error", 0));
}

TEST_F(RtLogTest, FullFilesEndAndRotateThroughTenIndexes) {
    WriteSettings("LOG_FILE_SIZE = 1000");
    auto text = [](int aNumber) {
        char buffer[128];
        // The text is 5 + 4 + 1 + 80 = 90 characters as long as the number fits four digits, which
        // keeps all lines equally long.
        snprintf(buffer, sizeof(buffer), "line %04d %s", aNumber, std::string(80, 'x').c_str());
        return std::string(buffer);
    };
    // Lines all have the same length; a file takes lines until its size reaches 1000 bytes.
    size_t lineLength = Line("info", text(0)).size();
    // Finds the smallest count that brings the file to 1000 bytes or more. With a 15-digit thread
    // id a line has 136 bytes; after an 11-byte PID line, seven lines give 963 and eight give
    // 1099, so perFile is 8. It is computed because the lengths of both ids vary between runs.
    int perFile = 0;
    while (PidLine().size() + perFile * lineLength < 1000) ++perFile;

    // The "<=" adds one line beyond ten full files, and that line opens the eleventh. With 8 lines
    // per file, 81 lines are traced.
    for (int i = 0; i <= 10 * perFile; ++i) RT_INFO_TRACE(text(i).c_str());

    // No error is traced, yet the error file exists and stays at index 0: the two kinds rotate
    // separately.
    std::vector<std::string> expectedNames{FileName("error", 0)};
    for (int index = 0; index < 10; ++index) expectedNames.push_back(FileName("info", index));
    EXPECT_EQ(expectedNames, rttest::ListDir(DefaultDir()));

    // Index 0 is left out because its first contents are gone by now; it is checked after the
    // loop.
    for (int index = 1; index < 10; ++index) {
        std::string expected = PidLine();
        for (int i = index * perFile; i < (index + 1) * perFile; ++i) expected += Line("info", text(i));
        EXPECT_EQ(expected + kEndOfFileLine, Read("info", index)) << index;
    }
    // The eleventh file reuses index 0 and replaces the first one.
    EXPECT_EQ(PidLine() + Line("info", text(10 * perFile)) + kEndLine, Read("info", 0));
}

// Pairs the settings text with the highest level number that should still reach the info file.
struct LevelMaxCase {
    char const* settings;
    unsigned highest;
};
// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& aOut, LevelMaxCase const& aCase) {
    return aOut << aCase.settings;
}

class RtLogLevelMaxTest : public RtLogTest, public ::testing::WithParamInterface<LevelMaxCase> {};

// Traces levels 0 to 10 under module 0, whose lines carry no module name, so the text follows the
// level's colon directly.
TEST_P(RtLogLevelMaxTest, LevelsAboveTheLimitAreDropped) {
    WriteSettings(GetParam().settings);
    for (unsigned level = 0; level <= 10; ++level) {
        CRtLog::Instance()->TraceString(level, 0, ("L" + std::to_string(level)).c_str());
    }
    std::string info = Read("info", 0);
    for (unsigned level = 0; level <= 10; ++level) {
        // The colon before and the line break after the text keep "L1" from matching inside "L10".
        bool kept = info.find(": L" + std::to_string(level) + "\n") != std::string::npos;
        EXPECT_EQ(level <= GetParam().highest, kept) << level;
    }
}

// With no setting, or with 0, levels up to 8 pass and 9 and 10 are dropped. A limit of 2 is
// expected to act as 4, while 6 is taken as it stands.
INSTANTIATE_TEST_SUITE_P(Limits, RtLogLevelMaxTest,
                         ::testing::Values(LevelMaxCase{"", 8}, LevelMaxCase{"LOG_LEVEL_MAX = 0", 8},
                                           LevelMaxCase{"LOG_LEVEL_MAX = 2", 4},
                                           LevelMaxCase{"LOG_LEVEL_MAX = 6", 6}),
                         SettingsName<LevelMaxCase>);

// Here lines is the number of traced lines after which the buffer should reach the file.
struct BufferLineCase {
    char const* settings;
    int lines;
};
std::ostream& operator<<(std::ostream& aOut, BufferLineCase const& aCase) {
    return aOut << aCase.settings;
}

class RtLogBufferLineTest : public RtLogTest, public ::testing::WithParamInterface<BufferLineCase> {};

TEST_P(RtLogBufferLineTest, FileIsWrittenOnceTheBufferIsFull) {
    WriteSettings(GetParam().settings);
    std::string expected = PidLine();
    for (int i = 1; i <= GetParam().lines; ++i) {
        // Runs before line i is traced, so nothing may have been written up to then. With a buffer
        // of 3, the checks before n1, n2 and n3 all find an empty result, and tracing n3 brings
        // out all three lines.
        EXPECT_EQ("", Read("info", 0)) << i;
        RT_INFO_TRACE("n" << i);
        expected += Line("info", "n" + std::to_string(i));
    }
    // The logger has not been destroyed at this point, so the text can only have come from the
    // full buffer being written.
    EXPECT_EQ(expected + kEndLine, Read("info", 0));
}

// The values 0 and 101 lie just outside the accepted range of 1 to 100 and act as 1, which writes
// each line at once; they do not act as the nearest bound.
INSTANTIATE_TEST_SUITE_P(Clamping, RtLogBufferLineTest,
                         ::testing::Values(BufferLineCase{"LOG_BUFFER_LINE = 0", 1},
                                           BufferLineCase{"LOG_BUFFER_LINE = 101", 1},
                                           BufferLineCase{"LOG_BUFFER_LINE = 3", 3},
                                           BufferLineCase{"LOG_BUFFER_LINE = 100", 100}),
                         SettingsName<BufferLineCase>);

struct LevelSettingCase {
    char const* settings;
    bool stateKept;
};
std::ostream& operator<<(std::ostream& aOut, LevelSettingCase const& aCase) {
    return aOut << aCase.settings;
}

class RtLogLevelSettingTest : public RtLogTest, public ::testing::WithParamInterface<LevelSettingCase> {};

// The info line is expected in each case, which shows that the key for level 3 leaves level 2
// alone.
TEST_P(RtLogLevelSettingTest, LevelKeyEnablesUnlessAllLevelsAreOn) {
    WriteSettings(GetParam().settings);
    RT_STATE_TRACE("s3");
    RT_INFO_TRACE("i2");
    std::string expected = PidLine() + (GetParam().stateKept ? Line("stat", "s3") : "") + Line("info", "i2");
    EXPECT_EQ(expected + kEndLine, Read("info", 0));
}

// Level 3 goes quiet only when LOG_LEVEL_ALL is FALSE and the second field of its own key is
// false, in either letter case. A value without that field ("ab") or a missing key leaves it on.
// In the last case LOG_LEVEL_ALL is not given, and the level's own FALSE has no effect.
INSTANTIATE_TEST_SUITE_P(
    Settings, RtLogLevelSettingTest,
    ::testing::Values(LevelSettingCase{"LOG_LEVEL_ALL = FALSE\nLOG_LEVEL_3 = stat,FALSE", false},
                      LevelSettingCase{"LOG_LEVEL_ALL = FALSE\nLOG_LEVEL_3 = stat,false", false},
                      LevelSettingCase{"LOG_LEVEL_ALL = FALSE\nLOG_LEVEL_3 = ab", true},
                      LevelSettingCase{"LOG_LEVEL_ALL = FALSE\nLOG_LEVEL_3 = stat,TRUE", true},
                      LevelSettingCase{"LOG_LEVEL_ALL = FALSE", true},
                      LevelSettingCase{"LOG_LEVEL_3 = stat,FALSE", true}),
    SettingsName<LevelSettingCase>);

TEST_F(RtLogTest, LevelKeysNameLevelsWhenLevelZeroIsNamed) {
    // Naming level 0 switches the whole set of names over to the keys. Level 2 has no key here and
    // so loses its built-in "info", leaving an empty name before the colon. The settings tests
    // above name level 3 without level 0 and still see "info".
    WriteSettings("LOG_LEVEL_0 = bad,TRUE\nLOG_LEVEL_3 = state,TRUE");
    RT_ERROR_TRACE("e0");
    RT_INFO_TRACE("i2");
    RT_STATE_TRACE("s3");
    EXPECT_EQ(PidLine() + Line("bad", "e0") + Line("", "i2") + Line("state", "s3") + kEndLine,
              Read("info", 0));
}

TEST_F(RtLogTest, DisabledLogWritesNothing) {
    WriteSettings("LOG_ENABLE = false");
    RT_ERROR_TRACE("e0");
    // Not even the error file appears, although an enabled logger creates it before any error is
    // traced.
    EXPECT_TRUE(rttest::ListDir(DefaultDir()).empty());
}

TEST_F(RtLogTest, SetLogLevelEnablesLevelsUpToTheGivenOne) {
    CRtLog* log = CRtLog::Instance();
    // Leaves levels 0 and 1 on, so the info line (level 2) is dropped and the warning passes.
    log->SetLogLevel(1);
    RT_INFO_TRACE("dropped");
    RT_WARNING_TRACE("w1");
    log->SetLogLevel(99);  // out of range: ignored
    RT_INFO_TRACE("dropped");
    // Turns off level 0 as well, which is why the error file is expected to hold nothing, not even
    // its PID line.
    log->SetLogLevel(-1);
    RT_ERROR_TRACE("dropped");
    EXPECT_EQ(PidLine() + Line("WARN", "w1") + kEndLine, Read("info", 0));
    EXPECT_EQ("", Read("error", 0));
}

TEST_F(RtLogTest, SetLogPathMovesToAShorterDirectoryWithTheNextIndexes) {
    std::string longDir = m_home.Path() + "/a/rather/long/directory/for/logs";
    // Names the same directory as longDir with some separators as backslashes; GetLogDir must
    // return it with forward slashes throughout.
    std::string configured = m_home.Path() + "/a\\rather/long\\directory/for/logs";
    WriteSettings("LOG_DIR = " + configured);
    CRtLog* log = CRtLog::Instance();
    EXPECT_EQ(longDir, log->GetLogDir());
    RT_INFO_TRACE("before");
    // Leaves just level 0 on. The func line traced after the move is still expected, so setLogPath
    // must turn the other levels back on.
    log->SetLogLevel(0);

    std::string shortDir = m_home.Path() + "/s";
    // The length leaves out the terminating zero. Because the new path is shorter than the old
    // one, leftover characters of the old path would show in GetLogDir.
    log->setLogPath(shortDir.c_str(), static_cast<int>(shortDir.size()));
    EXPECT_EQ(shortDir, log->GetLogDir());
    RT_FUNC_TRACE("after");

    EXPECT_EQ(PidLine() + Line("info", "before") + kEndLine, ReadIn(longDir, "info", 0));
    // The move goes on to index 1 for both kinds instead of starting again at 0. The file left
    // behind ends with the usual end-of-log line, not the end-of-file one.
    EXPECT_EQ((std::vector<std::string>{FileName("error", 1), FileName("info", 1)}),
              rttest::ListDir(shortDir));
    EXPECT_EQ(PidLine() + Line("func", "after") + kEndLine, ReadIn(shortDir, "info", 1));
}

TEST_F(RtLogTest, NewDayRestartsIndexesInFilesOfThatDay) {
    RT_ERROR_TRACE("day one");
    // Taken before the clock moves, since FileName builds names for the current fake day.
    std::string dayOneInfo = FileName("info", 0);
    m_clock.Advance(CRtTimeValue(24 * 3600));
    // The line that notices the new day still goes to the old file.
    RT_INFO_TRACE("noticed");
    RT_ERROR_TRACE("day two");

    // An assertion, because if both days gave the same name the checks below would compare a file
    // with itself.
    ASSERT_NE(dayOneInfo, FileName("info", 0));
    // One error and one info file for each of the two days.
    EXPECT_EQ(4u, rttest::ListDir(DefaultDir()).size());
    EXPECT_NE(std::string::npos, rttest::ReadFile(DefaultDir() + "/" + dayOneInfo).find("noticed\n"));
    EXPECT_EQ(PidLine() + Line("ERROR", "day two") + kEndLine, Read("info", 0));
    EXPECT_EQ(PidLine() + Line("ERROR", "day two") + kEndLine, Read("error", 0));
}

// The last day a 32-bit time_t can name, spelled out rather than computed the logger's way.
TEST_F(RtLogTest, StampsAndFileNamesCarryTheLastDayOf2037) {
    setenv("TZ", "UTC", 1);
    // Makes the new TZ take effect; localtime_r need not read the variable again by itself.
    tzset();
    // One second before 2038-01-01 00:00:00 UTC; the 999000 microseconds must be shown as .999.
    m_clock.Set(CRtTimeValue(2145916799, 999000));
    RT_INFO_TRACE("late");

    std::vector<std::string> const names = rttest::ListDir(DefaultDir());
    ASSERT_EQ(2u, names.size());
    // The error file sorts first, so index 1 is the info file.
    EXPECT_NE(std::string::npos, names[1].find("_info_20371231_")) << names[1];
    EXPECT_NE(std::string::npos, Read("info", 0).find("$20371231 23:59:59.999 "));
    unsetenv("TZ");
    tzset();
}

// Modules 1 to 16 can be registered. Module 0 cannot, but tracing under it works and adds no name;
// a trace under 17 is dropped without a line.
TEST_F(RtLogTest, ModuleNamesStandBeforeTheTextOfOtherModules) {
    CRtLog* log = CRtLog::Instance();
    EXPECT_EQ(RT_ERROR_INVALID_ARG, log->RegisterModule(0, "zero"));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, log->RegisterModule(17, "beyond"));
    EXPECT_EQ(RT_OK, log->RegisterModule(16, "last"));
    EXPECT_EQ(RT_OK, log->RegisterModule(1, "net"));
    log->TraceString(CRtLog::LEVEL_INFO, 1, "one");
    log->TraceString(CRtLog::LEVEL_INFO, 0, "zero");
    log->TraceString(CRtLog::LEVEL_INFO, 17, "dropped");
    EXPECT_EQ(PidLine() + Line("info", "[net] one") + Line("info", "zero") + kEndLine, Read("info", 0));
}

TEST_F(RtLogTest, ModuleNamesHiddenWhenDisplayIsOff) {
    // Module 2 is silenced by its own key once LOG_MODULE_ALL is FALSE, while module 1, which has
    // no key, stays on. Its registered name is left out of the line because of the display
    // setting.
    WriteSettings("LOG_MODULE_NAME_DISPLAY = FALSE\nLOG_MODULE_ALL = FALSE\nLOG_MODULE_2 = off,FALSE");
    CRtLog* log = CRtLog::Instance();
    log->RegisterModule(1, "net");
    log->TraceString(CRtLog::LEVEL_INFO, 1, "one");
    log->TraceString(CRtLog::LEVEL_INFO, 2, "dropped");
    EXPECT_EQ(PidLine() + Line("info", "one") + kEndLine, Read("info", 0));
}

TEST_F(RtLogTest, LongTextIsCut) {
    RT_INFO_TRACE(CRtString(3000, 'a') << "tail");
    // The 1984 characters are 2048 - 64, what a recorder with a 2048-byte buffer keeps by the rule
    // tested in KeepsAtMostCapacityLess64Bytes. The string is cut partway and "tail" is dropped
    // altogether.
    EXPECT_EQ(PidLine() + Line("info", std::string(1984, 'a')) + kEndLine, Read("info", 0));
}

TEST_F(RtLogTest, DestroyLogsItsLineAndTheFilesStayOpen) {
    RT_INFO_TRACE("first");
    std::ostringstream pointer;
    // Destroy logs the address of the instance, so the pointer has to be captured before the call.
    pointer << "CRtLog::Destroy s_rtLog=" << static_cast<void const*>(CRtLog::Instance());
    CRtLog::Destroy();
    // Tracing after Destroy still works and continues the same file: no second PID line and no new
    // index.
    RT_INFO_TRACE("again");
    EXPECT_EQ(
        PidLine() + Line("info", "first") + Line("info", pointer.str()) + Line("info", "again") + kEndLine,
        Read("info", 0));
}

TEST_F(RtLogTest, LinesFromManyThreadsStayWhole) {
    const int kThreads = 4;
    const int kLines = 200;
    // Creates the logger before the threads start, so they compete over writing lines and not over
    // creating it.
    CRtLog::Instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) RT_INFO_TRACE("t" << t << " n" << i);
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::istringstream info(Read("info", 0));
    std::string line;
    std::getline(info, line);
    EXPECT_EQ(PidLine(), line + "\n");
    // Holds, for each thread, the line number expected next. Threads may interleave freely, but
    // each one's lines must appear in the order it traced them: "t1 n0", "t0 n0", "t1 n1" passes,
    // whereas "t1 n1" before "t1 n0" fails.
    std::vector<int> next(kThreads, 0);
    while (std::getline(info, line) && line + "\n" != kEndLine) {
        int t = -1;
        int n = -1;
        // Scanning starts at the level name because the thread id before it differs from line to
        // line.
        ASSERT_EQ(2, sscanf(line.c_str() + line.find(" info: "), " info: t%d n%d", &t, &n)) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(next[t]++, n) << line;
    }
    // Each counter must end at 200, so a lost line fails the test even if all the others are
    // whole.
    EXPECT_EQ(std::vector<int>(kThreads, kLines), next);
}

TEST(RtLogRecorder, FormatsValues) {
    // Each entry streams values into a fresh recorder. HEX holds for the next number alone, so 255
    // gives "ff" and then "255", and DECIMAL cancels it. A null text pointer adds nothing, while a
    // null void pointer prints as 0x0.
    struct Case {
        void (*build)(CRtLog::CRtLogRecorder&);
        char const* expected;
    } const cases[] = {
        {[](CRtLog::CRtLogRecorder& r) { r << CRtLog::HEX << 255 << " " << 255; }, "ff 255"},
        {[](CRtLog::CRtLogRecorder& r) { r << CRtLog::HEX << -1; }, "ffffffff"},
        {[](CRtLog::CRtLogRecorder& r) { r << CRtLog::HEX << 4096L << CRtLog::HEX << 4096LL << 16u; },
         "10001000"
         "16"},
        {[](CRtLog::CRtLogRecorder& r) { r << CRtLog::HEX << CRtLog::DECIMAL << 255u; }, "255"},
        {[](CRtLog::CRtLogRecorder& r) { r << -5L << " " << 5UL << " " << -7LL << " " << 7ULL; },
         "-5 5 -7 7"},
        {[](CRtLog::CRtLogRecorder& r) {
             // Characters are written as numbers: 'A' gives 65, followed by 200, -3 and 65535 with
             // nothing in between.
             r << 'A' << (unsigned char)200 << (short)-3 << (unsigned short)65535;
         },
         "65200-365535"},
        {[](CRtLog::CRtLogRecorder& r) { r << 1.5 << " " << 0.25f; }, "1.500000 0.250000"},
        {[](CRtLog::CRtLogRecorder& r) { r << (void const*)0x1234 << " " << (void const*)nullptr; },
         "0x1234 0x0"},
        {[](CRtLog::CRtLogRecorder& r) { r << "a" << (char const*)nullptr << CRtString("b"); }, "ab"},
    };
    for (Case const& c : cases) {
        char buffer[2048];
        CRtLog::CRtLogRecorder recorder(buffer, sizeof(buffer));
        c.build(recorder);
        EXPECT_STREQ(c.expected, (char*)recorder);
    }
}

TEST(RtLogRecorder, KeepsAtMostCapacityLess64Bytes) {
    char buffer[100];
    CRtLog::CRtLogRecorder recorder(buffer, sizeof(buffer));
    // Of the 100 bytes, 100 - 64 = 36 may hold text: thirty letters and the first six digits. A
    // number can thus be cut in the middle, and what follows is dropped.
    recorder << std::string(30, 'a').c_str() << 123456789 << "bbbbbbbbbb";
    EXPECT_EQ(std::string(30, 'a') + "123456", (char*)recorder);
    recorder << "more";
    EXPECT_EQ(36u, std::string((char*)recorder).size());

    // With a capacity below 64 there is no room for text, but the result must still be a
    // terminated empty string.
    char tiny[10];
    CRtLog::CRtLogRecorder empty(tiny, sizeof(tiny));
    empty << "text" << 5;
    EXPECT_STREQ("", (char*)empty);
}

}  // namespace
