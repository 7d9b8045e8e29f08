/*
 * Converts numbers to and from text, mostly with std::to_chars and std::from_chars, which ignore
 * the locale. The strict parsers reject text with anything left over after the number; the lenient
 * ones take the leading number and turn a failure into a plain value. These four first trim blanks
 * and drop one leading plus, which from_chars does not accept.
 */
#include "core/NumberFormat.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace velodoc {

std::string FormatInt(long long value) {
  // The longest long long takes 20 characters with its sign, so the conversion cannot run out of
  // room.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string FormatFixed(double value, int decimals) {
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // Reached when the digits do not fit the buffer; a double alone can need 309 digits before the
  // point.
  if (res.ec != std::errc()) return "0";
  std::string s(buf, res.ptr);
  // printf prints "-0.0" for small negatives as well; keep that form.
  return s;
}

std::string FormatFloat1(double value) {
  return FormatFixed(value, 1);
}
std::string FormatFloat2(double value) {
  return FormatFixed(value, 2);
}

namespace {
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  // Line ends are cut at the back only, so a line read with its CR LF still parses.
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  return t;
}
}  // namespace

std::optional<long long> ParseInt(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses "12abc", and a number beyond long long fails through ec.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> ParseDouble(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

int ParseIntLenient(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // On overflow from_chars leaves v at 0, so the sign has to come from the text. Values that fit
  // long long but not int are clamped below: "3000000000" gives 2147483647.
  if (res.ec == std::errc::result_out_of_range)
    return text.starts_with('-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  if (res.ec != std::errc()) return 0;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

double ParseDoubleLenient(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // Unlike the integer version, an out-of-range number such as "1e999" gives 0 and is not clamped.
  if (res.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

double ParseDoubleAsAtof(const char* text) {
  if (!text) return 0.0;
  // Created once, on the first call, and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

}  // namespace velodoc
