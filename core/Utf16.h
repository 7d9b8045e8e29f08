#pragma once
// UTF-8 texts to and from UTF-16 code units, for the files and limits that
// count in UTF-16 units. Malformed input becomes U+FFFD; nothing throws
// beyond allocation.
#include <cstddef>
#include <string>

namespace velodoc {

std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);
// Appends the UTF-8 form of a code point (U+10FFFF at most).
void AppendUtf8(std::string& out, char32_t c);
// The UTF-8 text as code points.
std::u32string Utf8ToCodePoints(const std::string& utf8);

// The text cut to at most `maxUnits` UTF-16 units, never inside a character.
std::string LimitUtf16Units(const std::string& utf8, size_t maxUnits);

}  // namespace velodoc
