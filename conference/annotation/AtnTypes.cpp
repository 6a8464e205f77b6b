/*
 * Starts a font description with all fields zero, so unset fields have defined values when
 * written.
 */
#include "AtnTypes.h"

#include <string.h>

namespace qxnconf {

CConfLogFont::CConfLogFont()
    : lfHeight(0),
      lfWidth(0),
      lfEscapement(0),
      lfOrientation(0),
      lfWeight(0),
      lfItalic(0),
      lfUnderline(0),
      lfStrikeOut(0),
      lfCharSet(0),
      lfOutPrecision(0),
      lfClipPrecision(0),
      lfQuality(0),
      lfPitchAndFamily(0) {
    // Clears only the array; clearing the whole object would overwrite its virtual table pointer.
    memset(lfFaceName, 0, sizeof(lfFaceName));
}

CConfLogFont::~CConfLogFont() = default;

}  // namespace qxnconf
