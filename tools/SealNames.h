#pragma once
// What the archive seal tool reads from names: a file's page number, a
// folder's archive number, and which file of a folder is its first page.
#include <cstdint>
#include <string>
#include <vector>

namespace velodoc {

// The page number of a file name: the text between its last "-" and its last
// "." (to the end when the dot comes first), read as _wtoi reads; -1 when the
// name has no "-" or no ".", or that text is empty.
int32_t PageNumberFromName(const std::string& name);

// The archive number of a folder name "prefix-volume-serial": the prefix is
// the name before its second-to-last "-" (the whole name without one), the
// volume the text between the two last "-" (before the last one when there
// is only one; the whole name without any), the serial the text after the
// last "-" (the whole name without any); numbers read as _wtoi reads.
struct ArchiveNumber {
  std::string strArchivePrefix;
  int32_t nArchiveVolume = 0;
  int32_t nArchiveSerial = 0;
  bool operator==(const ArchiveNumber&) const = default;
};
ArchiveNumber SplitArchiveNumber(const std::string& folderName);

// Page numbers below this one can make a file the first page.
inline constexpr int32_t kMaxFirstPageNumber = 99999999;

// Of a folder's children (their page numbers in the folder's order, folders
// given as -1), the index of the first page: the smallest number in
// 0 ... kMaxFirstPageNumber, the earlier child on equal numbers; -1 when
// none has such a number.
int FirstPageIndex(const std::vector<int32_t>& pageNumbers);

}  // namespace velodoc
