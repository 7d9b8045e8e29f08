/*
 * Reads page and archive numbers out of names by searching for separators from the right, and
 * picks the lowest usable page number.
 */
#include "tools/SealNames.h"

#include "core/NumberFormat.h"

namespace velodoc {

int32_t PageNumberFromName(const std::string& name) {
  const size_t dot = name.rfind('.'), dash = name.rfind('-');
  if (dot == std::string::npos || dash == std::string::npos) return -1;
  // "scan-012.jpg" gives "012"; in "v1.2-7" the dot comes first, so the text runs to the end: "7".
  const std::string number = dot > dash ? name.substr(dash + 1, dot - dash - 1) : name.substr(dash + 1);
  if (number.empty()) return -1;
  return ParseIntLenient(number);
}

ArchiveNumber SplitArchiveNumber(const std::string& name) {
  const size_t last = name.rfind('-');
  // With the last dash at 0, last - 1 would wrap round and find the same dash again.
  const size_t second =
      last == std::string::npos || last == 0 ? std::string::npos : name.rfind('-', last - 1);
  ArchiveNumber n;
  n.strArchivePrefix = second == std::string::npos ? name : name.substr(0, second);
  if (last == std::string::npos) {
    n.nArchiveVolume = n.nArchiveSerial = ParseIntLenient(name);
    return n;
  }
  // "A-3-15" gives prefix "A", volume 3, serial 15.
  n.nArchiveVolume = ParseIntLenient(
      second == std::string::npos ? name.substr(0, last) : name.substr(second + 1, last - second - 1));
  n.nArchiveSerial = ParseIntLenient(name.substr(last + 1));
  return n;
}

int FirstPageIndex(const std::vector<int32_t>& pageNumbers) {
  int best = -1;
  for (size_t i = 0; i < pageNumbers.size(); ++i) {
    const int32_t n = pageNumbers[i];
    // The strict < keeps the earlier of equals.
    if (n >= 0 && n <= kMaxFirstPageNumber && (best < 0 || n < pageNumbers[best])) best = static_cast<int>(i);
  }
  return best;
}

}  // namespace velodoc
