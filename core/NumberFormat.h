#pragma once
// Numbers in files are written and read in the C locale whatever the user's
// locale: "%.1f" always gives "0.5", never "0,5".
#include <optional>
#include <string>
#include <string_view>

namespace velodoc {

std::string FormatInt(long long value);               // "%d"
std::string FormatFixed(double value, int decimals);  // "%.Nf"
std::string FormatFloat1(double value);               // "%.1f"
std::string FormatFloat2(double value);               // "%.2f"

// Full-string parses; nullopt for text that is no number.
std::optional<long long> ParseInt(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

// The edit-control rules: text that is no number gives 0. Leading blanks and a
// trailing tail after the number are tolerated as atoi/atof would.
int ParseIntLenient(std::string_view text);
double ParseDoubleLenient(std::string_view text);

// atof in the C locale: the number at the start of the text after blanks, 0
// when there is none; unlike ParseDoubleLenient it keeps "nan" and "inf" and
// gives infinity for a number too large for a double.
double ParseDoubleAsAtof(const char* text);

}  // namespace velodoc
