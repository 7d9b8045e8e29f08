#pragma once
// The rules of the option pages that choose what a drag on the processed
// view does (box erase, crop, pencil) and of the fixed-output page: their
// controls from the page settings, the tool and cursor of each page, the
// steps the view's boxes and strokes make, and the fixed-output save. Plain
// C++; the pages copy their controls to and from these forms.
#include <array>
#include <memory>
#include <vector>

#include "manual/ImageView.h"
#include "manual/ManualPageRules.h"
#include "manual/ManualPageSettings.h"

namespace velodoc {

// The window's pages that set up the view's tools.
inline constexpr int kEraseToolPage = 9;
inline constexpr int kOutputSizePage = 10;
inline constexpr int kCropToolPage = 11;
inline constexpr int kPencilToolPage = 14;

// ---- "框选去污" (page 9) ----
namespace erase {
// "从图中取色", "去除框内", "去除框外", "橡皮擦", "智能橡皮擦": erase.tool 0 to 4.
inline constexpr std::array<int, 5> kTools = {5179, 5172, 5173, 5174, 5175};
inline constexpr int kFirstHiddenTool = 3;  // the eraser tools are hidden
inline constexpr int kSwatch = 5177, kFillType = 1252, kEraserSize = 5176;
}  // namespace erase
PageForm EraseForm(const ManualPageSettings& s);

// ---- "画笔" (page 14) ----
namespace pencil {
inline constexpr int kSize = 1352, kSizeText = 1366, kSwatch = 1353;
inline constexpr int kMinSize = 1, kMaxSize = 12;
}  // namespace pencil
PageForm PencilForm(const ManualPageSettings& s);

// ---- "固定输出" (page 10) ----
namespace output {
// "按实际结果", "按纸张尺寸" (hidden), "固定像素": output.sizetype 0 to 2.
inline constexpr std::array<int, 3> kModes = {5162, 7101, 5163};
inline constexpr int kPaper = 5161, kWidth = 1118, kHeight = 1119;
inline constexpr int kJpegQuality = 1041, kJpegText = 1068;
inline constexpr int kMinJpegQuality = 30, kMaxJpegQuality = 100;
inline constexpr int kPaperMode = 1, kFixedPixelsMode = 2;
inline constexpr char kSaved[] = "保存设置完成";
}  // namespace output
PageForm OutputForm(const ManualPageSettings& s);
// Which controls a mode enables: the paper list in mode 1, the width and
// height in mode 2.
struct OutputEnabled {
  bool paper = false;
  bool pixels = false;
};
OutputEnabled OutputControlsEnabled(int32_t mode);
// "保存(A)": the mode of the last checked radio (the stored one when none is),
// the paper, the width and height read only from an edit that is not empty
// and held within 1..32768 (0 would make an empty canvas, 40000 one of
// gigabytes), the JPEG quality from the slider.
void SaveOutput(const PageForm& form, ManualPageSettings& s);

// ---- The view's tools ----

// What a drag on the processed view does on page `page`: the erase page's
// tool (picking, erasing inside or outside; its eraser tools pan), a crop box
// on the crop page, a stroke on the pencil page, a pan anywhere else.
manual::ViewTool DragToolOf(int page, const ManualPageSettings& s);
// The pointer over the processed view: the system's cursor, a cross for the
// boxes, a picture of the page's own for picking and for the eraser tools.
enum class ToolCursor { kSystem, kCross, kPick, kEraser };
ToolCursor ToolCursorOf(int page, const ManualPageSettings& s);
// The step a box of the view makes: "擦除框内" with the fill colour and
// policy, "擦除框外" with the colour, "裁剪"; null for another tool.
std::unique_ptr<ManualOperation> BoxStep(manual::ViewTool tool, const manual::ViewRect& box,
                                         const ManualPageSettings& s);
// A stroke's points as the pencil's record holds them.
std::vector<ManualPoint> StrokePoints(const std::vector<manual::ViewPoint>& points);
// "画笔" with the stroke's points (picture pixels, stored-row order).
std::unique_ptr<ManualOperation> StrokeStep(const std::vector<manual::ViewPoint>& points);

}  // namespace velodoc
