/*
 * Holds the tool pages' rules without any widgets. The form functions turn settings into values
 * keyed by control id, and SaveOutput goes the other way for the fixed-output page. For the view,
 * the page number and erase.tool select the drag tool and the cursor, and a finished box or stroke
 * then becomes a manual operation. SaveOutput is the one function here that changes the settings.
 */
#include "manual/ManualToolPages.h"

#include "core/SettingRanges.h"

namespace velodoc {

// ---- "框选去污" ----

PageForm EraseForm(const ManualPageSettings& s) {
  PageForm f;
  // Tool 1 checks control 5172 and unchecks the rest; a stored tool outside 0 to 4 leaves every
  // radio unchecked.
  for (size_t i = 0; i < erase::kTools.size(); ++i) f.values[erase::kTools[i]] = s.erase.tool == int32_t(i);
  f.values[erase::kFillType] = s.erase.filltype;
  f.values[erase::kEraserSize] = s.erase.erasersize;
  return f;
}

// ---- "画笔" ----

PageForm PencilForm(const ManualPageSettings& s) {
  PageForm f;
  f.values[pencil::kSize] = s.pencil.size;
  return f;
}

// ---- "固定输出" ----

PageForm OutputForm(const ManualPageSettings& s) {
  using namespace output;
  PageForm f;
  for (size_t i = 0; i < kModes.size(); ++i) f.values[kModes[i]] = s.output.sizetype == int32_t(i);
  f.values[kPaper] = s.output.papersize;
  PutInt(f, kWidth, s.output.widpixel);
  PutInt(f, kHeight, s.output.heipixel);
  // The quality belongs to filesave, not to the output part, and SaveOutput writes it back there.
  f.values[kJpegQuality] = s.filesave.jpgquality;
  return f;
}

OutputEnabled OutputControlsEnabled(int32_t mode) {
  // Any mode other than 1 and 2 enables neither group.
  return {mode == output::kPaperMode, mode == output::kFixedPixelsMode};
}

namespace {

// A side of the fixed output: an empty edit keeps the stored value.
void ReadSide(const std::string& text, int32_t& side) {
  // The test comes before parsing so that a cleared edit is not taken as a number.
  if (text.empty()) return;
  // Typing 0 stores 1, and 40000 stores 32768.
  side = ClampPage(ParseIntLenient(text), static_cast<int32_t>(kRangeOutputPixels.lo),
                   static_cast<int32_t>(kRangeOutputPixels.hi));
}

}  // namespace

void SaveOutput(const PageForm& f, ManualPageSettings& s) {
  using namespace output;
  for (size_t i = 0; i < kModes.size(); ++i) {
    if (f.Checked(kModes[i])) s.output.sizetype = static_cast<int32_t>(i);
  }
  s.output.papersize = f.Value(kPaper);
  // The sides are read independently: an empty width with a height of 800 changes the height
  // alone.
  ReadSide(f.Text(kWidth), s.output.widpixel);
  ReadSide(f.Text(kHeight), s.output.heipixel);
  s.filesave.jpgquality = f.Value(kJpegQuality);
}

// ---- The view's tools ----

manual::ViewTool DragToolOf(int page, const ManualPageSettings& s) {
  using manual::ViewTool;
  switch (page) {
    case kEraseToolPage:
      switch (s.erase.tool) {
        case 0: return ViewTool::kPickColour;
        case 1: return ViewTool::kEraseInside;
        case 2: return ViewTool::kEraseOutside;
        default: return ViewTool::kPan;
      }
    case kCropToolPage: return ViewTool::kCrop;
    case kPencilToolPage: return ViewTool::kPencil;
    default: return ViewTool::kPan;
  }
}

ToolCursor ToolCursorOf(int page, const ManualPageSettings& s) {
  if (page == kCropToolPage) return ToolCursor::kCross;
  // The pencil page ends here as well, so strokes are drawn under the view's own cursor.
  if (page != kEraseToolPage) return ToolCursor::kSystem;
  switch (s.erase.tool) {
    case 0: return ToolCursor::kPick;
    case 1:
    case 2: return ToolCursor::kCross;
    default: return ToolCursor::kEraser;
  }
}

// Picking, panning and the pencil make no box step, so callers must be ready for null. The corners
// are passed on as they come, without sorting or clipping.
std::unique_ptr<ManualOperation> BoxStep(manual::ViewTool tool, const manual::ViewRect& box,
                                         const ManualPageSettings& s) {
  using manual::ViewTool;
  int32_t type = 0;
  switch (tool) {
    case ViewTool::kEraseInside: type = kManualEraseInside; break;
    case ViewTool::kEraseOutside: type = kManualEraseOutside; break;
    case ViewTool::kCrop: type = kManualCrop; break;
    default: return nullptr;
  }
  return BuildBoxOperation(type, box.left, box.top, box.right, box.bottom, s);
}

// Keeps the order and any repeated points; an empty stroke gives an empty list, which StrokeStep
// still hands to BuildPencil.
std::vector<ManualPoint> StrokePoints(const std::vector<manual::ViewPoint>& points) {
  std::vector<ManualPoint> stroke;
  stroke.reserve(points.size());
  for (const manual::ViewPoint& p : points) stroke.push_back({p.x, p.y});
  return stroke;
}

std::unique_ptr<ManualOperation> StrokeStep(const std::vector<manual::ViewPoint>& points) {
  return BuildPencil(StrokePoints(points));
}

}  // namespace velodoc
