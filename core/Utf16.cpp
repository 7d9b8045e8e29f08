/*
 * Converts text between UTF-8, UTF-16 and code points, one character at a time. NextCodePoint
 * decodes one UTF-8 character and moves the caller's index past it; both UTF-8 converters and the
 * length limit loop on it, so they agree on what counts as a character. The two append functions
 * do the encoding. No state is kept between calls.
 */
#include "core/Utf16.h"

namespace velodoc {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `i`, advancing `i`; U+FFFD for a malformed sequence
// (one byte consumed), an overlong form, a surrogate or a value beyond U+10FFFF.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // Lead bytes 0x80..0xBF and 0xF8..0xFF match none of the patterns and give -1.
  const int extra = lead < 0x80         ? 0
                    : (lead >> 5) == 6  ? 1
                    : (lead >> 4) == 14 ? 2
                    : (lead >> 3) == 30 ? 3
                                        : -1;
  ++i;
  if (extra == 0) return lead;
  if (extra < 0 || i + extra > s.size()) return kReplacement;
  char32_t c = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k - 1]);
    // `i` still stands just past the lead, so the offending byte is read again as a possible lead
    // of the next character.
    if ((next & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (next & 0x3F);
  }
  i += extra;
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // `i` is past the whole sequence here: C0 80 decodes to 0, below 0x80, and gives one U+FFFD for
  // both bytes.
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendUtf16(out, NextCodePoint(utf8, i));
  return out;
}

std::u32string Utf8ToCodePoints(const std::string& utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out.push_back(NextCodePoint(utf8, i));
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // The ++i steps over the low half, which the loop would otherwise meet again as a lone
      // surrogate.
      c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string LimitUtf16Units(const std::string& utf8, size_t maxUnits) {
  size_t units = 0, i = 0;
  while (i < utf8.size()) {
    size_t next = i;
    const size_t width = NextCodePoint(utf8, next) >= 0x10000 ? 2 : 1;
    if (units + width > maxUnits) break;
    units += width;
    // Moves on only once the character fits, so a two-unit character with one unit left is dropped
    // whole.
    i = next;
  }
  return utf8.substr(0, i);
}

}  // namespace velodoc
