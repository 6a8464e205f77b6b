// CRtString: the byte string of the system; holds arbitrary bytes, zero bytes included.
#pragma once

#include <string>

class CRtString : public std::string {
public:
    CRtString() = default;
    CRtString(char const* aText) : std::string(aText ? aText : "") {}
    CRtString(char const* aData, size_type aLength) : std::string(aData, aLength) {}
    CRtString(size_type aCount, char aChar) : std::string(aCount, aChar) {}
    CRtString(std::string const& aOther) : std::string(aOther) {}
    CRtString(std::string&& aOther) : std::string(std::move(aOther)) {}
    // Narrows each wide character to one byte; characters beyond Latin-1 become '?'.
    explicit CRtString(wchar_t const* aWide);

    CRtString& operator=(char const* aText) {
        assign(aText ? aText : "");
        return *this;
    }
    CRtString& operator=(std::string const& aOther) {
        assign(aOther);
        return *this;
    }
};
