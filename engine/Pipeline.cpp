// The pipeline: which operations run on a page, in which order and on which
// planes; the frame loop of a multi-page TIFF; the end of every frame.
//
// Two orders. When the operator's list equals the table, one pass of the
// built-in sequence runs (RunOperations), which treats some operations
// together; otherwise every enabled operation runs in the list's order in a
// pass of its own, the result of one pass becoming the page of the next. The
// inspection and the blank-page search never run in the operator's order.
#include <algorithm>
#include <exception>
#include <utility>

#include "core/Logger.h"
#include "core/Units.h"
#include "engine/EngineNotice.h"
#include "engine/ImageProcessor.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"

namespace velodoc {

namespace {

void Free(ImageBuffer& buffer) {
  buffer = ImageBuffer{};
}

void Invert(ImageBuffer& buffer) {
  for (uint8_t& v : buffer.pixels) v = static_cast<uint8_t>(255 - v);
}

}  // namespace

// ---- Which operations run ----

bool CImageProcessor::IsOperationEnabled(int32_t bit) const {
  if (m_nMode == kModeBlankSearch) return m_scanSteps.FlagFor(bit) != 0;
  if (bit == kOpChangeDpi) return false;  // the savers apply 修改DPI themselves
  return m_settings.EnableFlag(bit) != 0;
}

bool CImageProcessor::IsOperationOn(int32_t bit) const {
  if (m_nMode == kModeBlankSearch || m_passes.userOrder == 0) return IsOperationEnabled(bit);
  if (m_passes.current < 0 || static_cast<size_t>(m_passes.current) >= m_passes.operations.size())
    return false;
  return m_passes.operations[static_cast<size_t>(m_passes.current)].bit == bit;
}

// ---- Entries ----

bool CImageProcessor::LoadImageForRun(const fs::path& path, bool firstLoad) {
  bool anyOn = false;
  for (const OperationOrderEntry& entry : OperationTable()) anyOn = anyOn || IsOperationEnabled(entry.bit);
  m_source.colourOnly = !anyOn && m_nMode != kModeInspect && m_settings.filesave.retaincolor;
  return LoadImageFile(path, firstLoad);
}

bool CImageProcessor::ProcessImage(const fs::path& path, const fs::path& folder, const std::string& name,
                                   int32_t job, bool firstLoad) {
  if (m_nMode == kModeInspect) {
    m_passes.userOrder = 0;
    if (!LoadImageFile(path, firstLoad)) return false;
    InspectImage(folder, name);
    return true;
  }
  if (m_nMode == kModeProcess && !OrderEqualsTable(m_order)) {
    m_passes.userOrder = 1;
    return RunOrderedOperations(path, folder, name, job, firstLoad);
  }
  m_passes.userOrder = 0;
  if (!LoadImageForRun(path, firstLoad)) return false;
  return RunDecodedPage(path, folder, name, job);
}

bool CImageProcessor::RunOrderedOperations(const fs::path& path, const fs::path& folder,
                                           const std::string& name, int32_t job, bool firstLoad) {
  m_passes.userOrder = m_nMode == kModeProcess ? 1 : 0;
  if (!LoadImageForRun(path, firstLoad)) return false;
  return RunDecodedPage(path, folder, name, job);
}

bool CImageProcessor::RunDecodedPage(const fs::path& path, const fs::path& folder, const std::string& name,
                                     int32_t /*job*/) {
  m_target.folder = folder;
  m_target.name = name;
  if (m_source.frameIndex <= 0) m_frames.blankCount = 0;
  try {
    // One frame after the other in this engine; a frame that fails fails the
    // file and leaves none of its frames behind.
    for (;;) {
      RunFrame(folder, name);
      if (!FinishImage()) {
        RemoveTempFrames();
        return false;
      }
      if (!HasMoreFrames()) return true;
      if (!LoadNextFrame(path)) return false;
    }
  } catch (const std::exception& ex) {  // out of memory: the file is not taken
    LogDebug("%s: %s\r\n", name.c_str(), ex.what());
    RemoveTempFrames();
    return false;
  }
}

void CImageProcessor::RunFrame(const fs::path& folder, const std::string& name) {
  m_result.blank = 0;
  if (m_passes.userOrder != 0 && m_nMode == kModeProcess) {
    RunOrderedPasses(folder, name);
    return;
  }
  m_passes.userOrder = 0;
  // The batch may have made the frame's levelled copy already.
  if (m_settings.correct.method == 2 && m_planes.levelled.Empty()) MakeLevelledCopy(1.0f, 1.0f);
  RunOperations(folder, name);
}

void CImageProcessor::RunOrderedPasses(const fs::path& folder, const std::string& name) {
  m_passes.operations.clear();
  for (const OperationOrderEntry& entry : m_order)
    if (IsOperationEnabled(entry.bit)) m_passes.operations.push_back(entry);
  const auto count = static_cast<int32_t>(m_passes.operations.size());
  if (count == 0) {
    // Nothing enabled: one pass in which nothing is on leaves the page itself
    // as the result, so the page is written unchanged.
    m_passes.current = 0;
    RunOperations(folder, name);
    return;
  }
  for (int32_t c = 0; c < count; ++c) {
    m_passes.current = c;
    if (c > 0) PromoteResult();
    if (m_passes.operations[static_cast<size_t>(c)].bit == kOpDeskew && m_settings.correct.method == 2)
      MakeLevelledCopy(1.0f, 1.0f);
    RunOperations(folder, name);
  }
  m_passes.current = count;
}

// ---- One pass ----

void CImageProcessor::RunOperations(const fs::path& folder, const std::string& name) {
  m_target.folder = folder;
  m_target.name = name;
  const bool colourPage = ProcessedInColour();

  if (IsOperationOn(kOpRemoveBackground) && m_planes.srcBitCount != 1) {
    if (!colourPage)
      RemoveBkColor(8);
    else if (m_settings.rmbkcolor.allpic)
      RemoveBkColor(24);
  }
  EnhanceImage();
  RemoveBordersAndStains(name);
  FillEdgesAndBlackBackground(name);
  if (!Deskew()) UsePageAsResult();

  if (colourPage || m_planes.bitCount == 8) {
    RunResultSteps(colourPage);
  } else {
    PostEngineErrorNotice();
  }
}

void CImageProcessor::RemoveBkColor(int32_t depth) {
  Steps().RemoveBkColor(*this, depth);
}

void CImageProcessor::EnhanceImage() {
  if (IsOperationOn(kOpEnhance)) Steps().EnhanceImage(*this, ProcessedInColour());
}

void CImageProcessor::RemoveBordersAndStains(const std::string& name) {
  // One remover call: stains when both are on.
  const bool stains = IsOperationOn(kOpRemoveStains);
  if (stains || IsOperationOn(kOpRemoveBlackBorder))
    KeepComparisons(
        Steps().RemoveBordersOrStains(*this, stains ? BorderPass::kStains : BorderPass::kBlackBorders, name));
  // The variant follows the source depth, not filesave.retaincolor.
  if (IsOperationOn(kOpRemoveBindingHoles))
    KeepComparisons(Steps().RemoveBindHoles(*this, m_planes.srcBitCount == 24, name));
}

void CImageProcessor::FillEdgesAndBlackBackground(const std::string& name) {
  const bool fill = IsOperationOn(kOpFillBorders);
  const bool black = IsOperationOn(kOpRemoveBlackBackground);
  if (!fill && !black) return;
  const bool colour = m_settings.filesave.retaincolor && !m_planes.color.Empty();
  if (fill) Steps().FillBorders(*this, colour);
  if (black)
    Steps().RemoveBlackBackground(
        *this, colour, MakeBlackBackgroundOptions(m_settings.rmblackboard, black, m_planes.xDpi), name);
}

// Deskew and paper-area deskew. True when the turned page became the result;
// false when neither operation is on, the angle found is 0 or the page could
// not be turned (it is then left as it was).
bool CImageProcessor::Deskew() {
  const bool byPaper = IsOperationOn(kOpDeskewByPaper);
  const bool deskew = IsOperationOn(kOpDeskew);
  if (!byPaper && !deskew) return false;
  m_result.skewAngle = 0.0f;
  if (byPaper)
    DetectOnThresholdedCopies();
  else
    KeepSkewAngle(Steps().DetectSkewAngle(*this, PlanesView(m_planes.srcBitCount == 24),
                                          m_settings.correct.angle, m_settings.correct.method, false));
  Free(m_planes.levelled);
  Free(m_planes.mask);
  // A straight page is left as it is: a turn by 0 degrees would still put it
  // on a canvas one pixel larger each way and resample it.
  if (m_result.skewAngle == 0.0f) return false;

  const bool colourPath = ProcessedInColour();
  RotationPage page = PlanesToTurn();
  page.levelsOnly = TurnKeptAsLevels(colourPath);
  const ProcessSettings::Correct& c = m_settings.correct;
  ImageBuffer turned;
  if (!RotateByAngle(page, -static_cast<double>(m_result.skewAngle), c.fillcolor, c.inter, c.fillcolor,
                     colourPath, turned)) {
    // A page that is neither kept in colour nor 8-bit cannot be turned.
    if (page.width > 0 && page.height > 0 && !RotationDepthSupported(page, colourPath))
      PostEngineErrorNotice();
    return false;
  }

  // The turn consumes the working page; the turned page is the result.
  Free(m_planes.gray);
  Free(m_planes.color);
  SetResult(std::move(turned));
  if (deskew && c.keepsize && Steps().KeepOriginalSize(*this, colourPath))
    SetResult(std::move(colourPath ? m_planes.color : m_planes.gray));
  return true;
}

bool CImageProcessor::TurnKeptAsLevels(bool colourPath) const {
  if (colourPath || m_planes.srcBitCount != 1 || m_nMode != kModeProcess) return false;
  // In the operator's order the result of a pass before the last is the next
  // pass's page.
  if (m_passes.userOrder != 0 && static_cast<size_t>(m_passes.current) + 1 != m_passes.operations.size())
    return false;
  for (const ResultStep& step : ResultSequence())
    if (IsOperationOn(step.bit)) return false;
  return true;
}

// The paper-area correction detects on thresholded copies of the planes: the
// grey copy at its mean, the colour copy by its mean grey, both inverted when
// the paper is lighter than its background. The planes are back afterwards.
void CImageProcessor::DetectOnThresholdedCopies() {
  ImageBuffer grey = m_planes.gray;
  ThresholdGrayAtMean(grey.Data(), m_planes.width, m_planes.height);
  ImageBuffer colour;
  if (!m_planes.color.Empty()) {
    colour = m_planes.color;
    BinarizeByMean(colour.Data(), m_planes.width, m_planes.height, 0);
  }
  if (m_settings.correctbypaper.paperlighter) {
    Invert(grey);
    Invert(colour);
  }
  PageView page = PlanesView(m_planes.srcBitCount == 24);
  page.gray = grey.Data();
  page.color = colour.Empty() ? nullptr : colour.Data();
  KeepSkewAngle(
      Steps().DetectSkewAngle(*this, page, m_settings.correct.angle, m_settings.correct.method, true));
}

void CImageProcessor::KeepSkewAngle(const SkewResult& found) {
  m_result.skewAngle = found.angle;
  // The detector made the levelled copy with 1 % at both ends.
  if (found.levelledCopyMade) m_planes.clipLow = m_planes.clipHigh = 1.0f;
}

void CImageProcessor::UsePageAsResult() {
  // The plane itself becomes the result: the steps after deskewing work on
  // the result only.
  if (m_settings.filesave.retaincolor && !m_planes.color.Empty())
    SetResult(std::move(m_planes.color));
  else
    SetResult(std::move(m_planes.gray));
}

void CImageProcessor::RunResultSteps(bool colour) {
  IPipelineSteps& steps = Steps();
  for (const ResultStep& step : ResultSequence()) {
    // The colour-only operations do not run on grey pages.
    if (step.colourOnly && !colour) continue;
    if (!IsOperationOn(step.bit) || (step.unlessBit != 0 && IsOperationOn(step.unlessBit))) continue;
    step.run(*this, steps);
  }
  m_result.outputBits = colour ? 24 : m_planes.srcBitCount == 1 ? 1 : 8;
}

// ---- The end of a frame ----

bool CImageProcessor::FinishImage() {
  if (m_result.blank) ++m_frames.blankCount;
  if (m_source.frameCount <= 1) return true;
  // The blank-page search only looks: no frame goes to disk.
  if (m_nMode == kModeBlankSearch) return true;
  if (m_nMode == kModeProcess && m_result.blank && m_settings.rmblankpage.on) {
    LeaveOutFrame();
    return true;
  }
  return SaveFrameToTemp();
}

bool CImageProcessor::DocumentIsBlank() const {
  if (m_source.frameCount > 1) return m_frames.blankCount >= m_source.frameCount;
  return m_result.blank != 0;
}

// ---- Inspection and the levelled copy ----

void CImageProcessor::InspectImage(const fs::path& folder, const std::string& name) {
  m_target.folder = folder;
  m_target.name = name;
  m_measured = Steps().InspectImage(*this);
  if (m_measured.checkBits & kCheckSkew) {
    m_result.skewAngle = m_measured.skew;
    Free(m_planes.mask);
    Free(m_planes.levelled);
  }
  if (m_measured.checkBits & kCheckBlankPage) m_result.blank = m_measured.blankPage;
}

void CImageProcessor::KeepComparisons(RemoverComparisons&& made) {
  const auto keep = [](std::optional<ComparisonCopy>& copy, ComparisonCopy& kept) {
    if (!copy) return;
    kept.requested = copy->requested;
    if (!copy->page.Empty()) kept.page = std::move(copy->page);
  };
  keep(made.borderGrey, m_comparisons.borderGrey);
  keep(made.borderColour, m_comparisons.borderColour);
  keep(made.holeColour, m_comparisons.holeColour);
}

void CImageProcessor::KeepImageCopies(int32_t width, int32_t height, const uint8_t* grey,
                                      const uint8_t* colour) {
  Free(m_kept.gray);
  Free(m_kept.color);
  if (width <= 0 || height <= 0) return;
  const auto keep = [&](const uint8_t* plane, int bits, ImageBuffer& kept) {
    if (!plane) return;
    kept = ImageBuffer(width, height, bits);
    std::copy(plane, plane + kept.pixels.size(), kept.Data());
    kept.xDpi = m_planes.xDpi;
    kept.yDpi = m_planes.yDpi;
  };
  keep(grey, 8, m_kept.gray);
  keep(colour, 24, m_kept.color);
}

void CImageProcessor::MakeLevelledCopy(float lowPercent, float highPercent) {
  Free(m_planes.levelled);
  m_planes.clipLow = lowPercent;
  m_planes.clipHigh = highPercent;
  if (m_planes.srcBitCount == 24) {
    if (m_planes.color.Empty()) return;
    m_planes.levelled = m_planes.color;
    AutoLevelsPerChannel(m_planes.levelled.Data(), m_planes.width, m_planes.height, 24, lowPercent,
                         highPercent);
  } else if (m_planes.bitCount == 8) {
    if (m_planes.gray.Empty()) return;
    m_planes.levelled = m_planes.gray;
    AutoLevels(m_planes.levelled.Data(), m_planes.width, m_planes.height, lowPercent, highPercent);
  }
}

}  // namespace velodoc
