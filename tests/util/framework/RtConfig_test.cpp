/*
 * Writes a settings file into a temporary home directory and reads it back through the parameter
 * functions, which pins down the parsing rules. The home is found through an environment variable,
 * and both that variable and its configured name are state of the whole process. The fixture sets
 * QXNOR_RT_HOME before each of its tests, and the test that switches to another variable name
 * switches back at its end.
 */
#include "RtConfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "TestSupport.h"

namespace {

// The order of the lines matters: DUP needs its two values in this sequence, and LATE must follow
// a second LOG header that comes after another section.
char const kSettings[] =
    "# settings of the tests\n"
    "[ log ]\n"
    "PLAIN =  plain value \n"
    "DOUBLE = \" double quoted \"\n"
    "SINGLE = 'single'\n"
    "SEMI = value;\n"
    "SEMI2 = value;;\n"
    "QUOTESEMI = \"quoted\";\n"
    "MIXED = \"mixed'\n"
    "lower_key = lower\n"
    "  # COMMENTED = hidden\n"
    "CRLF = crlf\r\n"
    "URL = a=b\n"
    "DUP = first\n"
    "DUP = second\n"
    "EMPTY =\n"
    "NUMBER = 70000\n"
    "BIG = 4000000000\n"
    "YES = true\n"
    "NO = yes\n"
    "[OTHER]\n"
    "ONLY_OTHER = other value\n"
    "[LOG]\n"
    "LATE = after the next header\n";

class RtConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QXNOR_RT_HOME", m_home.Path().c_str(), 1);
        rttest::WriteFile(m_home.Path() + "/conf/qxnor.ini", kSettings);
    }

    static std::string Get(char const* aSection, char const* aKey) {
        // Left uninitialised, so Get relies on the call storing an empty string even when the key
        // is missing.
        char value[256];
        get_string_param(aSection, aKey, value, sizeof(value));
        return value;
    }

    rttest::CTempDir m_home;
};

// Section and key names match without regard to case. One trailing semicolon is dropped, so
// "value;;" keeps one. Quotes go only when the raw value both starts and ends with the same kind:
// QUOTESEMI ends in a semicolon and keeps them. Blanks inside the quotes are trimmed as well. The
// first "=" splits the line, the first duplicate wins, and a section ends at the next header,
// which hides LATE.
TEST_F(RtConfigTest, ValuesFollowTheFileRules) {
    struct Case {
        char const* section;
        char const* key;
        char const* expected;
    } const cases[] = {
        {"LOG", "PLAIN", "plain value"},
        {"LOG", "DOUBLE", "double quoted"},
        {"LOG", "SINGLE", "single"},
        {"LOG", "SEMI", "value"},
        {"LOG", "SEMI2", "value;"},
        {"LOG", "QUOTESEMI", "\"quoted\""},
        {"LOG", "MIXED", "\"mixed'"},
        {"Log", "LOWER_KEY", "lower"},
        {"LOG", "COMMENTED", ""},
        {"LOG", "# COMMENTED", ""},
        {"LOG", "CRLF", "crlf"},
        {"LOG", "URL", "a=b"},
        {"LOG", "DUP", "first"},
        {"LOG", "EMPTY", ""},
        {"LOG", "ONLY_OTHER", ""},
        {"other", "ONLY_OTHER", "other value"},
        {"LOG", "LATE", ""},
        {"MISSING", "PLAIN", ""},
    };
    for (Case const& c : cases) EXPECT_EQ(c.expected, Get(c.section, c.key)) << c.section << "/" << c.key;
}

TEST_F(RtConfigTest, StringParamReportsNonEmptyAndCutsToTheBuffer) {
    // Five bytes hold four characters and the terminator, so "plain value" is cut to "plai".
    char value[5] = "xxxx";
    EXPECT_EQ(1, get_string_param("LOG", "PLAIN", value, sizeof(value)));
    EXPECT_STREQ("plai", value);
    EXPECT_EQ(0, get_string_param("LOG", "EMPTY", value, sizeof(value)));
    EXPECT_STREQ("", value);
    EXPECT_EQ(0, get_string_param("LOG", "PLAIN", nullptr, 10));
}

TEST_F(RtConfigTest, NumbersAndBools) {
    EXPECT_EQ(70000, get_int_param("LOG", "NUMBER"));
    // Only the low 16 bits remain: 4464.
    EXPECT_EQ(70000 - 65536, get_uint16_param("LOG", "NUMBER"));
    // Above the largest 32-bit signed value, 2147483647, so a detour through int would spoil it.
    EXPECT_EQ(4000000000u, get_uint32_param("LOG", "BIG"));
    EXPECT_EQ(0, get_int_param("LOG", "PLAIN"));
    EXPECT_EQ(0, get_int_param("LOG", "MISSING"));
    EXPECT_TRUE(get_bool_param("LOG", "YES", false));
    // A value that is present but not recognised, such as "yes", gives false and not the default;
    // an empty one gives the default.
    EXPECT_FALSE(get_bool_param("LOG", "NO", true));
    EXPECT_TRUE(get_bool_param("LOG", "EMPTY", true));
    EXPECT_FALSE(get_bool_param("LOG", "MISSING", false));
}

TEST_F(RtConfigTest, HomeFallsBackToTmpAndFollowsTheVariableName) {
    EXPECT_EQ(m_home.Path(), get_qxnor_home_dir());
    // No slash at the end of the home: one is inserted before the file name.
    EXPECT_EQ("plain value", Get("LOG", "PLAIN"));

    setenv("RT_OTHER_HOME", "/nowhere/", 1);
    set_qxnor_home_env("RT_OTHER_HOME");
    EXPECT_STREQ("/nowhere/", get_qxnor_home_env());
    // The new home has no settings file, which reads as an empty value and not as an error.
    EXPECT_EQ("", Get("LOG", "PLAIN"));

    unsetenv("RT_OTHER_HOME");
    EXPECT_STREQ("/tmp/", get_qxnor_home_env());

    // Both refused names leave RT_OTHER_HOME in force. It is unset by now, so the home is still
    // the fallback.
    EXPECT_EQ(0, init_config(nullptr));
    EXPECT_EQ(0, init_config(std::string(511, 'A').c_str()));
    EXPECT_STREQ("/tmp/", get_qxnor_home_env());
    EXPECT_EQ(1, init_config("QXNOR_RT_HOME"));
    EXPECT_EQ(m_home.Path(), get_qxnor_home_env());
}

TEST(RtConfigExecName, IsTheCommandLineOfThisProcess) {
    std::string name = get_exec_name();
    // Depends on the name of the test executable; renaming the binary breaks this check.
    EXPECT_NE(std::string::npos, name.find("RtConfig_test")) << name;
    EXPECT_EQ(name, get_exec_name());
}

}  // namespace
