/*
 * Checks that __system_property_get answers from the environment variable whose name has
 * underscores for dots, returns the length of what it copied, and gives an empty string and 0 for
 * an unset one.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/system_properties.h>

#include <gtest/gtest.h>

#include <string>

TEST(SystemProperties, ReadsTheVariableNamedAfterThePropertyWithinTheValueLimit) {
    std::string const longValue(200, '7');
    struct Case {
        char const* value;  // null: unset
        std::string expected;
    };
    Case const cases[] = {
        {"30", "30"},
        {"", ""},
        {nullptr, ""},
        {longValue.c_str(), std::string(PROP_VALUE_MAX - 1, '7')},
    };
    for (Case const& c : cases) {
        if (c.value)
            setenv("ro_build_version_sdk", c.value, 1);
        else
            unsetenv("ro_build_version_sdk");
        char value[PROP_VALUE_MAX];
        // With no zero byte left in the buffer, a missing terminator shows up even for the empty
        // results.
        memset(value, 'z', sizeof(value));
        int length = __system_property_get("ro.build.version.sdk", value);
        EXPECT_EQ(c.expected, std::string(value)) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(static_cast<int>(c.expected.size()), length);
    }
    // The dotted name itself is never looked up.
    unsetenv("ro_build_version_sdk");
    setenv("ro.build.version.sdk", "5", 1);
    char value[PROP_VALUE_MAX];
    EXPECT_EQ(0, __system_property_get("ro.build.version.sdk", value));
}
