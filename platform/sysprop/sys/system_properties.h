// System properties as this system reads them (<sys/system_properties.h>). This host has none:
// our stand-in reads the environment variable named after the property with its dots as
// underscores ("ro.build.version.sdk" is ro_build_version_sdk).
#pragma once

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value (at most PROP_VALUE_MAX - 1 bytes, zero-terminated) and returns its length;
// an unset property gives an empty value and 0.
int __system_property_get(char const* aName, char* aValue);

#ifdef __cplusplus
}
#endif
