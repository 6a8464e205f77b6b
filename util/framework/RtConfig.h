// Reader of the ini-style settings file "conf/qxnor.ini" under the SDK home directory, and the home and
// command line helpers the logger builds its paths from.
#pragma once

#include <stdint.h>

// Copies the value of aKey in [aSection] into aValue (cut to aSize - 1 bytes); an empty value when the file,
// the section or the key is missing. Returns 1 when the value is not empty, else 0.
int get_string_param(char const* aSection, char const* aKey, char* aValue, unsigned long aSize);
int get_int_param(char const* aSection, char const* aKey);
uint16_t get_uint16_param(char const* aSection, char const* aKey);
uint32_t get_uint32_param(char const* aSection, char const* aKey);
// True when the value is "TRUE" in any case; aDefault when the key is missing or empty.
bool get_bool_param(char const* aSection, char const* aKey, bool aDefault);

// The home directory: the value of the home variable, or "/tmp/" when it is not set.
char const* get_qxnor_home_env();
char const* get_qxnor_home_dir();
// Replaces the name of the home variable (initially "QXNOR_RT_HOME").
void set_qxnor_home_env(char const* aName);
// The same for names of at most 510 characters; returns 1 when the name was taken, else 0.
int init_config(char const* aName);

// The process command line as read once from /proc/<pid>/cmdline; its words are separated by zero bytes.
char const* get_exec_name();
