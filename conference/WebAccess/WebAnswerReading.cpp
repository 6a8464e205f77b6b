/*
 * Turns the text of a site answer into values: the depth scan runs first, TinyXML then builds the
 * document, and small readers pick single children out of the root element. A refused answer can
 * leave its text in the shared g_webErrorMessage, which stays until Error or NoError replaces it.
 * The elements handed out belong to the caller's TiXmlDocument, so that document must outlive
 * them.
 */
#include "WebAnswerReading.h"

#include <stdlib.h>

#include "AnswerDepthScan.h"
#include "RtDefines.h"
#include "WebFieldHelpers.h"

CRtString g_webErrorMessage = "no error";
char const kInvalidAnswerXml[] = "Invaild Response XML";

namespace {

char const kNoError[] = "no error";

// Counts days from 1970-01-01. The year is shifted to begin in March, which puts a leap day at its
// end, and is then split into 400-year eras of 146097 days. For 2025-01-01 the shifted year is
// 2024, era 5, yoe 24, doy 306 and doe 9072, which gives 20089.
long long DaysFromCivil(long long aYear, long long aMonth, long long aDay) {
    // Months outside 1..12 carry into the year, as the calendar functions do.
    long long months = aYear * 12 + (aMonth - 1);
    // Rounds down for negative values, where plain division would round towards zero: months of -1
    // gives year -1 and month 12.
    long long year = months >= 0 ? months / 12 : -((-months + 11) / 12);
    unsigned const month = static_cast<unsigned>(months - year * 12) + 1;
    year -= month <= 2;
    long long const era = (year >= 0 ? year : year - 399) / 400;
    unsigned const yoe = static_cast<unsigned>(year - era * 400);
    unsigned const doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    unsigned const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468 + (aDay - 1);
}

// Reads a decimal number of at most aMaxDigits at aText[aPos]; false when there is none.
bool ReadNumber(CRtString const& aText, size_t& aPos, long long& aValue, size_t aMaxDigits = 9) {
    size_t begin = aPos;
    bool negative = false;
    if (begin < aText.size() && (aText[begin] == '-' || aText[begin] == '+')) negative = aText[begin++] == '-';
    size_t end = begin;
    long long value = 0;
    // The digit limit keeps the value below 10^9, so the day and second sums in ParseTime stay far
    // from overflow.
    while (end < aText.size() && end - begin < aMaxDigits && aText[end] >= '0' && aText[end] <= '9') {
        value = value * 10 + (aText[end++] - '0');
    }
    // aPos and aValue are still untouched here, so a failed read leaves the caller's field at its
    // default.
    if (end == begin) return false;
    aValue = negative ? -value : value;
    aPos = end;
    return true;
}

}  // namespace

bool WithinAnswerDepth(CRtString const& aText, int aMaxDepth) { return CAnswerDepthScan(aText).Within(aMaxDepth); }

bool ParseAnswer(TiXmlDocument& aDocument, CRtString const& aText) {
    if (!WithinAnswerDepth(aText)) return false;
    aDocument.Parse(aText.c_str());
    return !aDocument.Error();
}

TiXmlElement const* AnswerRoot(TiXmlDocument& aDocument, CRtString const& aAnswer, bool aSetError) {
    TiXmlElement const* pRoot = ParseAnswer(aDocument, aAnswer) ? aDocument.FirstChildElement() : nullptr;
    if (!pRoot && aSetError) Error(kInvalidAnswerXml);
    return pRoot;
}

TiXmlElement const* AcceptedAnswerRoot(TiXmlDocument& aDocument, CRtString const& aAnswer, int& aCode) {
    TiXmlElement const* pRoot = AnswerRoot(aDocument, aAnswer, true);
    aCode = pRoot ? ParseReturn(pRoot) : WA_ERROR_INVALID_XML;
    if (!pRoot || aCode == RT_OK) return pRoot;
    ParseErrorMessage(pRoot);
    return nullptr;
}

TiXmlElement const* ChildElement(TiXmlElement const* aElement, char const* aName) {
    return aElement ? aElement->FirstChildElement(aName) : nullptr;
}

CRtString GetText(TiXmlElement const* aElement, char const* aName) {
    TiXmlElement const* pChild = aElement ? aElement->FirstChildElement(aName) : nullptr;
    char const* pText = pChild ? pChild->GetText() : nullptr;
    return UTF82Ascii(CRtString(pText));
}

// A missing child gives -1, a child without text gives 0. ParseReturn sees that difference: no
// return element is an error, an empty one reads as code 0.
int GetDWORD(TiXmlElement const* aElement, char const* aName) {
    TiXmlElement const* pChild = aElement ? aElement->FirstChildElement(aName) : nullptr;
    if (!pChild) return -1;
    char const* pText = pChild->GetText();
    return pText ? atoi(pText) : 0;
}

// The comparison is exact and case-sensitive, so "False" counts as true.
bool GetBOOL(TiXmlElement const* aElement, char const* aName) {
    CRtString const text = GetText(aElement, aName);
    return text != "false" && text != "0";
}

int ParseReturn(TiXmlElement const* aRoot) {
    int const code = GetDWORD(aRoot, "return");
    if (code == 0) return RT_OK;
    return code == 104 ? WA_ERROR_SERVER_104 : WA_ERROR_SERVER;
}

void ParseErrorMessage(TiXmlElement const* aRoot) { Error(GetText(aRoot, "ErrorMessage")); }

void Error(CRtString const& aText) { g_webErrorMessage = aText; }

void NoError() { g_webErrorMessage = kNoError; }

// Returns the shared text itself, not a copy; a later Error or NoError changes what the reference
// shows.
CRtString const& Web_GetLastError() { return g_webErrorMessage; }

int ParseTime(CRtString const& aText, unsigned& aTime) {
    if (aText.empty()) return RT_ERROR_INVALID_ARG;
    long long fields[6] = {0, 0, 0, 0, 0, 0};
    char const separators[6] = {0, '-', '-', 'T', ':', ':'};
    size_t pos = 0;
    // Reading stops at the first missing separator or number and the remaining fields stay 0, so a
    // date without a time means midnight. Each separator is consumed before its number, which
    // keeps the '-' of a date from being taken as a sign.
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (pos >= aText.size() || aText[pos] != separators[i]) break;
            ++pos;
        }
        if (!ReadNumber(aText, pos, fields[i], i == 5 ? 2 : 9)) break;
    }
    long long const seconds =
        DaysFromCivil(fields[0], fields[1], fields[2]) * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5];
    // Keeps the seconds modulo 2^32. 1970-01-02T00:01:05 gives 86465, while one second before 1970
    // gives 4294967295.
    aTime = static_cast<unsigned>(static_cast<unsigned long long>(seconds));
    return RT_OK;
}
