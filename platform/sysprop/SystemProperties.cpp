/*
 * Answers a property lookup from the process environment, emptying the caller's buffer first so
 * that a failed lookup leaves an empty string.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/system_properties.h>

#include <string>

int __system_property_get(char const* aName, char* aValue) {
    if (!aValue) return 0;
    aValue[0] = '\0';
    if (!aName) return 0;
    std::string variable(aName);
    for (char& c : variable) {
        if (c == '.') c = '_';
    }
    char const* value = getenv(variable.c_str());
    if (!value) return 0;
    // One byte is kept for the terminator, so a 100-byte value is cut to 91.
    size_t length = strnlen(value, PROP_VALUE_MAX - 1);
    memcpy(aValue, value, length);
    aValue[length] = '\0';
    return static_cast<int>(length);
}
