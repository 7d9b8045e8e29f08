// The split operations of the A3-to-A4 and cut-in-half tools: the geometry
// comes from analysis/PageSplit.h, the halves are written by the savers.
#include <cstring>

#include "analysis/PageSplit.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "engine/ImageProcessor.h"

namespace velodoc {

namespace {

// "%s_2.%s", "%sB.%s", "%sA.%s": a suffix before the last dot (a name
// without one gets the suffix at its end).
std::string WithSuffix(const std::string& fileName, const char* suffix) {
  const auto [stem, ext] = SplitFileName(fileName);
  return JoinFileName(stem + suffix, ext);
}

// Logs the refusal and turns it into an outcome with written false, so a caller can return it
// directly. The name goes only to the log, not into the outcome.
SplitOutcome Failed(const std::string& fileName, std::string reason) {
  LogDebug("%s: %s\r\n", fileName.c_str(), reason.c_str());
  // The reason is moved only after the log line has read it.
  return SplitOutcome{false, std::move(reason)};
}

}  // namespace

// Copies one rectangle of the loaded page into a buffer of its own, makes that the engine's result
// for the saver and clears the result again. The working planes are only read, so a second call
// can cut the other half from the same page.
SplitOutcome CImageProcessor::SplitPage(const fs::path& folder, const std::string& fileName,
                                        const PageRect& rect, int index, const std::string* outputName) {
  // An explicit output name wins over the index. Without one, index 0 keeps the file name and any
  // other index gets the suffix: scan.tif becomes scan_2.tif.
  const std::string name = outputName ? *outputName : (index == 0 ? fileName : WithSuffix(fileName, "_2"));
  m_target.saveMode = kSaveTools;
  if (m_planes.gray.Empty()) return Failed(fileName, "no page is loaded");
  // The row copy below does no bounds checks of its own, so the rectangle has to pass here first.
  if (!IsWritableHalf(rect, m_planes.width, m_planes.height))
    return Failed(name, "the half is empty or outside the page");
  if (IsSourcePath(OutputPathFor(folder, name)))
    return Failed(name, "the half would be written over its source");

  // A 24-bit source without its colour plane is cut from the grey plane and saved by the last
  // branch below.
  const bool colour = m_planes.srcBitCount == 24 && !m_planes.color.Empty();
  const ImageBuffer& plane = colour ? m_planes.color : m_planes.gray;
  const int bytes = colour ? 3 : 1;
  ImageBuffer half(rect.right - rect.left, rect.bottom - rect.top, colour ? 24 : 8, 0);
  half.xDpi = m_planes.xDpi;
  half.yDpi = m_planes.yDpi;
  // Right and bottom are exclusive. With left 100, a colour row is read from byte 300 on, a grey
  // row from byte 100.
  for (int y = rect.top; y < rect.bottom; ++y)
    std::memcpy(half.Row(y - rect.top), plane.Row(y) + static_cast<size_t>(rect.left) * bytes,
                static_cast<size_t>(half.width) * bytes);
  // The savers get only folder and name, so the half reaches them as the engine's result.
  SetResult(std::move(half));
  bool saved = false;
  if (colour)
    saved = SaveColourImage(folder, name);
  else if (m_planes.srcBitCount == 1)
    saved = SaveBilevelImage(folder, name);
  else
    saved = SaveImageFile(folder, name);
  // Cleared before the check, so a failed save leaves no half behind as the result either.
  ClearResult();
  if (!saved) return Failed(name, "the half cannot be written");
  return SplitOutcome{true, {}};
}

SplitOutcome CImageProcessor::SplitA3Page(const fs::path& folder, const std::string& fileName,
                                          const A3SplitSettings& settings) {
  m_target.saveMode = kSaveTools;
  const std::string secondName = WithSuffix(fileName, "_2");
  // Both names are checked before the first half is written; SplitPage alone would find a clash of
  // the second name only afterwards.
  for (const std::string* name : {&fileName, &secondName})
    if (IsSourcePath(OutputPathFor(folder, *name)))
      return Failed(fileName, "a half would be written over its source: nothing written");

  // A grey page is searched and painted in its grey plane, a colour page in
  // its colour plane.
  A3SplitRequest request;
  request.page = PlanesView(m_planes.srcBitCount == 24 && !m_planes.color.Empty());
  request.darkThreshold = settings.darkThreshold;
  request.searchSeparator = settings.splitMode == 1;
  CA3SplitFinder finder;
  if (!finder.Find(request)) return Failed(fileName, "no page is loaded");
  // Both halves must be writable before either is saved, so an empty second half does not leave a
  // lone first one.
  if (!IsWritableHalf(finder.First(), m_planes.width, m_planes.height) ||
      !IsWritableHalf(finder.Second(), m_planes.width, m_planes.height))
    return Failed(fileName, "a half is empty: nothing written");

  SplitOutcome first = SplitPage(folder, fileName, finder.First(), 0);
  if (!first.written) return first;
  return SplitPage(folder, fileName, finder.Second(), 1);
}

SplitOutcome CImageProcessor::CutPageInHalf(const fs::path& folder, const std::string& fileName,
                                            const HalfCutSettings& settings) {
  m_target.saveMode = kSaveTools;
  // The first half gets B and the second A: scan.tif gives scanB.tif and scanA.tif.
  const std::string firstName = WithSuffix(fileName, "B"), secondName = WithSuffix(fileName, "A");
  for (const std::string* name : {&firstName, &secondName})
    if (IsSourcePath(OutputPathFor(folder, *name)))
      return Failed(fileName, "a half would be written over its source: nothing written");

  HalfSplitRequest request;
  request.page = PlanesView(m_planes.srcBitCount == 24 && !m_planes.color.Empty());
  request.threshold = 128;
  request.stripWidthMm = settings.stripWidthMm;
  request.direction = settings.direction;
  CHalfSplitLayout layout;
  // Compute fails for a missing page as well as for an unknown direction; the empty grey plane
  // tells which reason to report.
  if (!layout.Compute(request))
    return Failed(fileName, m_planes.gray.Empty()
                                ? "no page is loaded"
                                : "no cutting direction " + std::to_string(settings.direction));
  if (!layout.Refusal().empty()) return Failed(fileName, layout.Refusal() + ": nothing written");

  // The names are passed explicitly, so the index has no effect on them here.
  SplitOutcome first = SplitPage(folder, fileName, layout.First(), 0, &firstName);
  if (!first.written) return first;
  return SplitPage(folder, fileName, layout.Second(), 1, &secondName);
}

}  // namespace velodoc
