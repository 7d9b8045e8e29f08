#pragma once
// The manual window's steps on the engine: the window's display copy goes in
// (ReloadFromSnapshot), one ManualOperation runs (RunManualStep), the result
// comes back as a new display copy (GetDisplayImage).
//
// Each step fills its module's request from the record through the batch
// step's filler (PipelineSteps.h) given the record's values, and calls the
// module that owns the operation: nothing here repeats an algorithm. Every
// step ends with the engine's result and its output depth by the bit-depth
// rule (ManualOutputBits).
#include <cstdint>

#include "core/Image.h"
#include "core/ManualOperation.h"

namespace velodoc {

class CImageProcessor;

// The pencil as the pencil page holds it when the step runs.
struct ManualPen {
  int32_t size = 2;
  ColorRef colour = 0;
};

// A box in picture pixels, rows from the top, right and bottom exclusive.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The bit-depth rule: 24 for a colour page, else 1 when the source was 1-bit
// and 8 when it was not.
int32_t ManualOutputBits(const CImageProcessor& e);
// Whether the engine's working page is colour (a 24-bit source with its
// colour plane).
bool ManualPageIsColour(const CImageProcessor& e);

// Makes a 24-bit snapshot the engine's working page: the planes at its size
// (the grey plane by the grey rule for a colour page; for a grey page the
// snapshot's blue byte as it is, so grey levels survive the round trip), no
// result until a step makes one (UsePlaneAsResult), the output depth by the
// rule, the manual save path in effect. False, changing nothing, for a null
// snapshot or a size below 1.
bool ReloadFromSnapshot(CImageProcessor& e, const uint8_t* snapshot, int32_t width, int32_t height);

// The page's plane (colour for a colour page, else grey) becomes the result,
// without a copy, at the output depth of the rule.
void UsePlaneAsResult(CImageProcessor& e);

// A new 24-bit copy of the result (or, without one, of the page's plane):
// grey bytes tripled, colour rows as they are.
ImageBuffer GetDisplayImage(const CImageProcessor& e);
// The same into `into`, reusing its storage when it has that size already.
void CopyDisplayImage(const CImageProcessor& e, ImageBuffer& into);

// Runs the record's step on the engine's working page (nothing for the types
// that run none).
void RunManualStep(CImageProcessor& e, const ManualOperation& op, const ManualPen& pen);

// The single steps RunManualStep dispatches to.
void ManualCenter(CImageProcessor& e, const ManualOperation& op);
void ManualDeskew(CImageProcessor& e, const ManualOperation& op);
void ManualTurn(CImageProcessor& e, const ManualOperation& op);
void ManualCutByBkColor(CImageProcessor& e, const ManualOperation& op);
void ManualCutWhite(CImageProcessor& e, const ManualOperation& op);
void ManualRemoveBkColor(CImageProcessor& e, const ManualOperation& op);
void ManualRemoveBlackBackground(CImageProcessor& e, const ManualOperation& op);
void ManualRemoveStains(CImageProcessor& e, const ManualOperation& op);
void ManualRemoveBlackBorders(CImageProcessor& e, const ManualOperation& op);
void ManualRemoveBindHoles(CImageProcessor& e, const ManualOperation& op);
void ManualContrast(CImageProcessor& e, const ManualOperation& op);
void ManualChangeBkColor(CImageProcessor& e, const ManualOperation& op);
void EraseBox(CImageProcessor& e, const ManualOperation& op);
void ManualCrop(CImageProcessor& e, const ManualOperation& op);
void ManualPencil(CImageProcessor& e, const ManualOperation& op, const ManualPen& pen);

// Paints the box (clipped to the page) of a colour plane: fillType 0 with
// the colour, else from the colours around it.
void FillBoxRgb(uint8_t* bgr, int32_t width, int32_t height, Box box, ColorRef colour, int32_t fillType);

// The crop of a plane (8- or 24-bit) by the box as the crop rules move it
// into the page; the whole plane when the box is empty in either direction.
ImageBuffer CropPlane(const ImageBuffer& plane, Box box);
// The box the crop takes: moved and clipped into a page of width x height.
Box ClampCropBox(Box box, int32_t width, int32_t height);

}  // namespace velodoc
