// The common reading of the site's XML answers: parsing within a nesting bound, element values
// (text, number, truth, time), the return-code rule and the process-wide last-error text.
#pragma once

#include <tinyxml.h>

#include "RtString.h"

enum {
    WA_ERROR_INVALID_XML = 4001,
    WA_ERROR_REFUSED = 4002,
    WA_ERROR_SERVER = 4005,
    WA_ERROR_SERVER_104 = 4010,
};

// TinyXML parses recursively: deeper answers are refused before parsing, as not well-formed.
static int const kMaxAnswerDepth = 64;

extern CRtString g_webErrorMessage;
extern char const kInvalidAnswerXml[];

// True when TinyXML would nest the text's elements no deeper than aMaxDepth; text it might read
// otherwise than the scan (stray end tags, references or multi-byte leads hiding markup) is refused.
bool WithinAnswerDepth(CRtString const& aText, int aMaxDepth = kMaxAnswerDepth);
// Parses within the bound; false for text that is too deep or not well-formed.
bool ParseAnswer(TiXmlDocument& aDocument, CRtString const& aText);

// The root element of a well-formed answer; null otherwise, after setting "Invaild Response XML"
// when aSetError is set.
TiXmlElement const* AnswerRoot(TiXmlDocument& aDocument, CRtString const& aAnswer, bool aSetError);
// The root of an answer that parses and whose return code is 0; otherwise null with aCode the
// reading's result (4001 after setting "Invaild Response XML", or the code after storing the
// answer's error text).
TiXmlElement const* AcceptedAnswerRoot(TiXmlDocument& aDocument, CRtString const& aAnswer, int& aCode);
// The first child element of that name; null for a null element.
TiXmlElement const* ChildElement(TiXmlElement const* aElement, char const* aName);

CRtString GetText(TiXmlElement const* aElement, char const* aName);
int GetDWORD(TiXmlElement const* aElement, char const* aName);
bool GetBOOL(TiXmlElement const* aElement, char const* aName);
// 0, 4010 (return code 104) or 4005 (any other code, a missing one included).
int ParseReturn(TiXmlElement const* aRoot);
void ParseErrorMessage(TiXmlElement const* aRoot);
void Error(CRtString const& aText);
void NoError();
CRtString const& Web_GetLastError();
// year-month-dayThour:minute:second as UTC seconds; 10008 and nothing stored for an empty text.
int ParseTime(CRtString const& aText, unsigned& aTime);
