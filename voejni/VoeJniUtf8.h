// Standard UTF-8 of a Java string's UTF-16 units, for the engine's paths: a character outside the
// BMP becomes one 4-byte sequence, an unpaired surrogate U+FFFD.
#pragma once

#include <jni.h>

#include <string>

namespace voejni {

std::string Utf16ToUtf8(jchar const* aUnits, jsize aCount);

}  // namespace voejni
