#pragma once
// The inspection result file: an XML document (UTF-8, with the declaration)
// with the root "detectresult", its "header" and then "items" with one "item"
// per list entry; every value is an attribute, numbers in the C locale as
// "%d" and "%.2f" (so angles and areas keep two decimals).
//
// Result files lie in the configuration folder's "check" subfolder and are
// named after the last component of the run's source folder and the local
// time of the write.
#include <ctime>
#include <filesystem>
#include <string>

#include "inspection/DetectResult.h"

namespace velodoc {

// GetFileNameFromPath(sourceFolder) + "_%04d%02d%02d-%02d%02d%02d.xml" from
// the local date and time (a folder ending in "/" gives the "_" first).
std::string DetectResultFileName(const std::string& sourceFolder, const std::tm& localTime);

// Writes one result file, replacing any file there (through a temporary
// file beside it, so a failed write leaves the old file). False when it
// cannot be written.
bool WriteDetectResultXml(const std::filesystem::path& path, const DetectResultHeader& header,
                          const CDetectResultList& list);

// What reading a result file changed.
enum class DetectFileRead {
  kUnreadable,  // missing, unreadable or malformed, or no root "detectresult": nothing changed
  kNoItems,     // the header (when the file has one) was read; no "items" after it: the list kept
  kItems,       // the header (when present) and the list were read
};

// Reads a result file by the reading rules: the first "header" under the
// root replaces `header` (integers from the leading digits of their text,
// the limits by decimal conversion, missing values 0, the path as text); the
// first "items" after the header (after the root's start without one)
// replaces the list with its "item" children in document order (other
// elements are skipped; missing values 0, an empty path). Without a header,
// `header` is left alone. The version and the bits are not checked. Item
// paths written on another system with "\" between folders are read with "/".
DetectFileRead ReadDetectResultXml(const std::filesystem::path& path, DetectResultHeader& header,
                                   CDetectResultList& list);

}  // namespace velodoc
