/*
 * Holds the logic of the scan settings page as plain functions over the settings and a struct of
 * control states, so it runs without a window. Settings flow to the controls in SyncControls, and
 * the compression choice flows back in ChooseCompression. Names and typed numbers go through the
 * same helpers as the real scan, so the example shows the same number format.
 */
#include "scan/ScanPageRules.h"

#include <algorithm>

#include "scan/ScanNaming.h"
#include "scan/ScanSession.h"

namespace velodoc {

void SyncControls(const ScanSessionSettings& s, ScanPageControls& c) {
  for (int i = 0; i < static_cast<int>(std::size(kScanDpiItems)); ++i) {
    if (kScanDpiItems[i] == s.ScanDpi) c.dpiIndex = i;
  }
  for (int i = 0; i < 3; ++i) {
    if (kScanDepthItems[i] == s.ScanBitDepth) c.depthIndex = i;
  }
  // Pixel types 0 to 2 serve directly as list positions; a higher value leaves the selection
  // alone.
  if (s.ScanPixelType <= 2) c.colourIndex = s.ScanPixelType;
  c.duplexIndex = s.ScanDuplex != 0 ? 1 : 0;
  c.formatIndex = s.ScanFileFormat != 0 ? 1 : 0;
  // Must come after formatIndex is set, since the items depend on the format, and before the
  // search through them.
  FillCompressionList(c);
  const int flag = s.ScanCompressFlag != 0 ? 1 : 0;
  for (size_t i = 0; i < c.compressionItems.size(); ++i) {
    if (CompressFlagOfItem(c.compressionItems[i]) == flag) {
      c.compressionIndex = static_cast<int>(i);
      break;
    }
  }
  c.jpegQuality = s.ScanJpegQuality;
}

void ChooseCompression(ScanPageControls& c, int index, ScanSessionSettings& s) {
  if (index < 0 || static_cast<size_t>(index) >= c.compressionItems.size()) return;
  c.compressionIndex = index;
  const int flag = CompressFlagOfItem(c.compressionItems[static_cast<size_t>(index)]);
  // A negative flag moves the selection but leaves the setting unchanged.
  if (flag >= 0) s.ScanCompressFlag = flag;
}

std::string UpdateExample(const ScanSessionSettings& s) {
  const std::string sub = TrimBlanks(s.ScanSubFolder);
  return (sub.empty() ? std::string() : sub + "/") + ScanFileStem(s, s.ScanStartCode) +
         (s.ScanFileFormat != 0 ? ".tif" : ".jpg");
}

namespace {

std::string LastName(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string FolderPrefix(const std::string& folderName, const std::string& scanFolder) {
  const std::string name = LastName(folderName);
  if (!name.empty()) return name;
  // Trailing separators are dropped, so "/scans/Box/" gives "Box".
  std::string folder = scanFolder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return LastName(folder);
}

std::optional<std::string> NextNumberedFolder(const std::string& folderName) {
  size_t digits = 0;
  while (digits < folderName.size() &&
         std::isdigit(static_cast<unsigned char>(folderName[folderName.size() - 1 - digits])))
    ++digits;
  if (digits == 0) return std::nullopt;
  const std::string head = folderName.substr(0, folderName.size() - digits);
  std::string number = folderName.substr(folderName.size() - digits);
  // Decimal addition on the text: any number of digits.
  int i = static_cast<int>(number.size()) - 1;
  // Trailing nines turn to 0 and carry: "109" becomes "110". When all are nines, i ends below 0
  // and a 1 goes in front.
  for (; i >= 0 && number[static_cast<size_t>(i)] == '9'; --i) number[static_cast<size_t>(i)] = '0';
  if (i < 0) {
    number.insert(number.begin(), '1');
  } else {
    ++number[static_cast<size_t>(i)];
  }
  return head + number;
}

uint32_t NamingEditNumber(const std::string& text) {
  return static_cast<uint32_t>(ReadScanNumber(text));
}

void TimedScanCountdown::Start(const std::string& intervalText, uint32_t now) {
  const int64_t typed = ReadScanNumber(intervalText);
  // A number too large to read comes back as -1, counts as 0 and so gives the minimum.
  m_interval = std::max<uint32_t>(kMinimumInterval, typed < 0 ? 0u : static_cast<uint32_t>(typed));
  m_last = now;
  m_running = true;
}

bool TimedScanCountdown::Tick(uint32_t now, uint32_t& left) {
  left = 0;
  if (!m_running) return false;
  const uint32_t elapsed = now - m_last;  // wraps with the tick
  // Strictly greater: at exactly the interval `left` is 0 and the scan comes with a later tick.
  if (elapsed > m_interval) {
    // Counted from this tick, not from the due time, so a late tick is not made up for.
    m_last = now;
    return true;
  }
  // With an interval of 5000 and 1200 elapsed this gives 3800.
  left = m_last + m_interval - now;
  return false;
}

}  // namespace velodoc
