/*
 * Looks up settings in an ini file below a home directory that an environment variable names. Each
 * lookup opens the file anew and scans it line by line up to the wanted key, so later edits to the
 * file are picked up. The numeric and boolean readers all go through the string reader and convert
 * its text. The name of the home variable is shared global state without a lock, so it should be
 * set before other threads read settings.
 */
#include "RtConfig.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

namespace {

const size_t kMaxSettingsLine = 2048;
const size_t kMaxEnvName = 512;
const size_t kMaxCmdline = 256;
char const kBlanks[] = " \t\r\n";
char const kDefaultHome[] = "/tmp/";
char const kSettingsFile[] = "conf/qxnor.ini";

// Holds the name of the environment variable, not the directory itself; the variable is looked up
// again on each call.
char g_cur_env[kMaxEnvName] = "QXNOR_RT_HOME";

std::string Trim(std::string const& aText) {
    size_t begin = aText.find_first_not_of(kBlanks);
    if (begin == std::string::npos) return std::string();
    size_t end = aText.find_last_not_of(kBlanks);
    return aText.substr(begin, end - begin + 1);
}

// Quotes go first, so a quoted value followed by ";" keeps its quotes.
std::string CleanValue(std::string aValue) {
    // Strips one matching pair of quotes, then one trailing semicolon: "a b" in quotes gives a b,
    // and a quoted x; gives x.
    size_t len = aValue.size();
    if (len >= 2 && (aValue[0] == '"' || aValue[0] == '\'') && aValue[len - 1] == aValue[0]) {
        aValue = Trim(aValue.substr(1, len - 2));
    }
    if (!aValue.empty() && aValue.back() == ';') aValue.pop_back();
    return aValue;
}

bool IsComment(char const* aLine) {
    size_t start = strspn(aLine, kBlanks);
    return aLine[start] == '#';
}

// Gives the section name when aLine is a section header.
bool ParseHeader(std::string const& aLine, std::string& aName) {
    // The brackets are searched for anywhere in the line. If the closing one comes first, the line
    // still counts as a header, with an empty name.
    size_t open = aLine.find('[');
    size_t close = aLine.find(']');
    if (open == std::string::npos || close == std::string::npos) return false;
    aName = close > open ? Trim(aLine.substr(open + 1, close - open - 1)) : std::string();
    return true;
}

bool FindValue(FILE* aFile, char const* aSection, char const* aKey, std::string& aValue) {
    char line[kMaxSettingsLine];
    bool inSection = false;
    while (fgets(line, sizeof(line), aFile)) {
        if (IsComment(line)) continue;
        std::string text(line);
        std::string name;
        if (ParseHeader(text, name)) {
            // The next header ends the search, so a second section of the same name is not
            // consulted.
            if (inSection) return false;
            inSection = strcasecmp(name.c_str(), aSection) == 0;
            continue;
        }
        // Splitting at the first equals sign lets the value contain further ones. Keys and section
        // names match in any case, and the first matching key wins.
        size_t equal = text.find('=');
        if (!inSection || equal == std::string::npos) continue;
        if (strcasecmp(Trim(text.substr(0, equal)).c_str(), aKey) != 0) continue;
        aValue = CleanValue(Trim(text.substr(equal + 1)));
        return true;
    }
    return false;
}

std::string SettingsPath() {
    std::string path = get_qxnor_home_dir();
    if (path.empty() || path.back() != '/') path += '/';
    return path + kSettingsFile;
}

std::string ReadCmdline() {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(getpid()));
    FILE* file = fopen(path, "rb");
    if (!file) return std::string();
    char buffer[kMaxCmdline];
    size_t read = fread(buffer, 1, sizeof(buffer), file);
    fclose(file);
    // Built with an explicit length because the words are separated by zero bytes; a reader that
    // treats the result as a C string sees only the first word.
    return std::string(buffer, read);
}

}  // namespace

int get_string_param(char const* aSection, char const* aKey, char* aValue, unsigned long aSize) {
    if (!aValue || aSize == 0) return 0;
    // Emptied before any lookup, so the caller has a terminated string on every later return.
    aValue[0] = '\0';
    if (!aSection || !aKey) return 0;
    FILE* file = fopen(SettingsPath().c_str(), "r");
    if (!file) return 0;
    std::string value;
    bool found = FindValue(file, aSection, aKey, value);
    fclose(file);
    if (!found) return 0;
    size_t len = value.size() < aSize - 1 ? value.size() : aSize - 1;
    memcpy(aValue, value.data(), len);
    aValue[len] = '\0';
    return len > 0 ? 1 : 0;
}

// Gives 0 for a missing key as well as for text that does not start with a number; text after the
// digits is ignored, so "12ms" gives 12.
int get_int_param(char const* aSection, char const* aKey) {
    char value[64];
    int result = 0;
    if (get_string_param(aSection, aKey, value, sizeof(value))) sscanf(value, "%d", &result);
    return result;
}

uint16_t get_uint16_param(char const* aSection, char const* aKey) {
    // Keeps the low 16 bits only: 70000 becomes 4464.
    return static_cast<uint16_t>(get_int_param(aSection, aKey));
}

uint32_t get_uint32_param(char const* aSection, char const* aKey) {
    char value[64];
    unsigned result = 0;
    if (get_string_param(aSection, aKey, value, sizeof(value))) sscanf(value, "%u", &result);
    return result;
}

bool get_bool_param(char const* aSection, char const* aKey, bool aDefault) {
    char value[64];
    // The default covers only a missing or empty value; any other text than TRUE, such as "1" or
    // "yes", gives false even when the default is true.
    if (!get_string_param(aSection, aKey, value, sizeof(value))) return aDefault;
    return strcasecmp(value, "TRUE") == 0;
}

// An empty value counts as unset: it would make every path relative to the working directory.
char const* get_qxnor_home_env() {
    char const* home = getenv(g_cur_env);
    return home && *home ? home : kDefaultHome;
}

char const* get_qxnor_home_dir() {
    return get_qxnor_home_env();
}

void set_qxnor_home_env(char const* aName) {
    if (!aName) return;
    snprintf(g_cur_env, sizeof(g_cur_env), "%s", aName);
}

int init_config(char const* aName) {
    // Refuses a long name outright, whereas set_qxnor_home_env cuts it to the buffer.
    if (!aName || strlen(aName) > kMaxEnvName - 2) return 0;
    set_qxnor_home_env(aName);
    return 1;
}

// Never freed: the logger reads it from static destructors too.
char const* get_exec_name() {
    static std::string const* const s_cmdline = new std::string(ReadCmdline());
    return s_cmdline->c_str();
}
