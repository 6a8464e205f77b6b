// Value types and type numbers shared by the annotation objects and their byte format.
#pragma once

namespace qxnconf {

enum {
    ATN_OBJECT_BASE = 160,  // never drawn
    ATN_OBJECT_LINE = 161,
    ATN_OBJECT_RECT = 162,
    ATN_OBJECT_ELLIPSE = 163,
    ATN_OBJECT_CHECK = 164,
    ATN_OBJECT_POLYLINE = 165,
    ATN_OBJECT_HILIGHT = 166,
    ATN_OBJECT_POINTER = 167,
    ATN_OBJECT_TEXT = 168,
    ATN_OBJECT_POLYGON = 169,
    ATN_OBJECT_COUSTOM = 170
};

// Every class starts with this colour.
enum { ATN_DEFAULT_COLOR = 255 };

struct __tagPoint {
    int x;
    int y;
};

struct tagrect {
    int left;
    int top;
    int right;
    int bottom;
};

// A font description laid out as the LOGFONTW record; all zero when new.
class CConfLogFont {
public:
    enum { FACE_NAME_UNITS = 32 };

    CConfLogFont();
    virtual ~CConfLogFont();
    CConfLogFont(CConfLogFont const&) = default;
    CConfLogFont& operator=(CConfLogFont const&) = default;

    int lfHeight;
    int lfWidth;
    int lfEscapement;
    int lfOrientation;
    int lfWeight;
    unsigned char lfItalic;
    unsigned char lfUnderline;
    unsigned char lfStrikeOut;
    unsigned char lfCharSet;
    unsigned char lfOutPrecision;
    unsigned char lfClipPrecision;
    unsigned char lfQuality;
    unsigned char lfPitchAndFamily;
    unsigned short lfFaceName[FACE_NAME_UNITS];  // UTF-16
};

}  // namespace qxnconf
