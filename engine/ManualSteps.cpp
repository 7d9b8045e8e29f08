// The manual window's steps on the engine.
#include "engine/ManualSteps.h"

#include <algorithm>
#include <cstring>

#include "analysis/BkColorEdgeCutter.h"
#include "analysis/SkewDetector.h"
#include "core/Units.h"
#include "engine/EngineNotice.h"
#include "engine/ImageProcessor.h"
#include "imaging/EdgeFill.h"
#include "imaging/PencilStrokes.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"

namespace velodoc {

namespace {

// The radius FillFromBorderColour refills an erased box with.
constexpr int kEraseFillRadius = 25;

// The page's own plane: colour for a colour page, else grey.
ImageBuffer& PagePlane(CImageProcessor& e) {
  // A reference is returned so that callers can paint into the plane or move it out.
  return ManualPageIsColour(e) ? e.Planes().color : e.Planes().gray;
}

// A new page (a turn, a crop) as the result, with the page's resolution.
void NewPageAsResult(CImageProcessor& e, ImageBuffer&& page) {
  page.xDpi = e.Planes().xDpi;
  page.yDpi = e.Planes().yDpi;
  e.SetResult(std::move(page));
  // The output depth comes from the source page, not from the new buffer: a turned bilevel page is
  // held in 8 bits but still saved with 1.
  e.SetOutputBits(ManualOutputBits(e));
}

// The manual steps turn the 8-bit working planes the reload made.
RotationPage RotationPageOf(const CImageProcessor& e) {
  RotationPage page = e.PlanesToTurn();
  page.bitCount = 8;
  return page;
}

// The page's planes as a request's page, with an empty image name.
PageView ManualPlanes(CImageProcessor& e) {
  // The view refers to the engine's planes, so it must be used before UsePlaneAsResult moves a
  // plane away.
  PageView page = e.PlanesView(ManualPageIsColour(e));
  page.imageName.clear();
  return page;
}

// A box clipped to the page: columns below the width, rows below the height.
Box ClipBox(Box b, int32_t width, int32_t height) {
  // Right and bottom are exclusive, so they may equal the width and height. On a page 100 wide, -5
  // to 140 becomes 0 to 100. A reversed box is not reordered and the paint loops find no pixel in
  // it.
  b.left = std::clamp(b.left, 0, width);
  b.right = std::clamp(b.right, 0, width);
  b.top = std::clamp(b.top, 0, height);
  b.bottom = std::clamp(b.bottom, 0, height);
  return b;
}

Box BoxOf(const ManualBoxParams& p) {
  return {p.left, p.top, p.right, p.bottom};
}

// Paints the pixels of a plane inside the box (inside) or outside it with one
// pixel value of `bytes` bytes; rows of the box count from the top.
void PaintBox(ImageBuffer& plane, Box box, const uint8_t* value, int bytes, bool inside) {
  const int stride = plane.Stride();
  for (int r = 0; r < plane.height; ++r) {
    // Rows are stored bottom-up: with a height of 10, picture row 0 is stored row 9.
    uint8_t* row = plane.Data() + static_cast<size_t>(plane.height - 1 - r) * stride;
    const bool rowIn = r >= box.top && r < box.bottom;
    for (int x = 0; x < plane.width; ++x) {
      const bool in = rowIn && x >= box.left && x < box.right;
      // Comparing the two flags serves both directions. With inside false an empty box leaves no
      // pixel "in", so the whole plane is painted.
      if (in == inside) std::memcpy(row + static_cast<size_t>(x) * bytes, value, static_cast<size_t>(bytes));
    }
  }
}

}  // namespace

// The plane is moved, not copied, and is empty afterwards. A step that edits the planes must
// therefore call this last, and a step that works on the result calls it first.
void UsePlaneAsResult(CImageProcessor& e) {
  // The plane itself: the next reload makes new planes.
  e.SetResult(std::move(PagePlane(e)));
  e.SetOutputBits(ManualOutputBits(e));
}

// Both the source depth and a filled colour plane are needed. Once the colour plane has been moved
// into the result this answers false, so a step must ask before handing the plane over.
bool ManualPageIsColour(const CImageProcessor& e) {
  return e.Planes().srcBitCount == 24 && !e.Planes().color.Empty();
}

// Depths other than 24 and 1 are saved with 8 bits. The value only steers saving; the planes of a
// bilevel page stay 8-bit.
int32_t ManualOutputBits(const CImageProcessor& e) {
  if (e.Planes().srcBitCount == 24) return 24;
  return e.Planes().srcBitCount == 1 ? 1 : 8;
}

// Restores the planes from a 24-bit snapshot so that the next step starts from that page. The
// snapshot must hold height rows of RgbRowStride(width) bytes in the planes' own row order. False
// is returned before anything is changed.
bool ReloadFromSnapshot(CImageProcessor& e, const uint8_t* snapshot, int32_t width, int32_t height) {
  if (!snapshot || width < 1 || height < 1) return false;
  const bool colour = e.Planes().srcBitCount == 24;
  const int rgbStride = RgbRowStride(width);
  // The size is taken from the snapshot because an earlier crop or turn may have changed it.
  e.Planes().width = width;
  e.Planes().height = height;
  e.Planes().color = ImageBuffer{};
  e.Planes().gray = ImageBuffer(width, height, 8);
  if (colour) {
    e.Planes().color = ImageBuffer(width, height, 24);
    std::memcpy(e.Planes().color.Data(), snapshot, e.Planes().color.pixels.size());
    // The grey plane is computed anew from the restored colours, so the two planes show the same
    // page.
    GreyPlaneFromBgr(e.Planes().color.Data(), e.Planes().gray.Data(), width, height);
  } else {
    // A grey page's snapshot is its grey plane tripled: the byte comes back
    // as it is.
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = snapshot + static_cast<size_t>(y) * rgbStride;
      uint8_t* dst = e.Planes().gray.Row(y);
      for (int x = 0; x < width; ++x) dst[x] = src[static_cast<size_t>(x) * 3];
    }
  }
  for (ImageBuffer* plane : {&e.Planes().gray, &e.Planes().color}) {
    plane->xDpi = e.Planes().xDpi;
    plane->yDpi = e.Planes().yDpi;
  }
  // The page is the planes until a step makes its result.
  e.ClearResult();
  e.SetOutputBits(ManualOutputBits(e));
  // Manual mode makes ResolveSavePath return the operator's path, and it keeps AssembleFrames and
  // DeleteBlankPageOutput from acting on this page.
  e.Target().saveMode = kSaveManual;
  return true;
}

ImageBuffer GetDisplayImage(const CImageProcessor& e) {
  ImageBuffer copy;
  CopyDisplayImage(e, copy);
  return copy;
}

// Shows the result if there is one, else the colour or grey plane, in 24 bits whatever the source
// depth.
void CopyDisplayImage(const CImageProcessor& e, ImageBuffer& copy) {
  const ImageBuffer* source = &e.Result();
  if (!e.HasResult())
    source = e.Planes().srcBitCount == 24 && !e.Planes().color.Empty() ? &e.Planes().color : &e.Planes().gray;
  if (source->Empty()) {
    copy = ImageBuffer{};
    return;
  }
  // The caller's buffer is reused while size and depth match, which spares an allocation on
  // repeated redraws; otherwise it is replaced.
  if (copy.width != source->width || copy.height != source->height || copy.bitCount != 24 || copy.Empty())
    copy = ImageBuffer(source->width, source->height, 24);
  copy.xDpi = source->xDpi;
  copy.yDpi = source->yDpi;
  for (int y = 0; y < source->height; ++y) {
    const uint8_t* src = source->Row(y);
    uint8_t* dst = copy.Row(y);
    if (source->bitCount == 24) {
      std::memcpy(dst, src, static_cast<size_t>(source->width) * 3);
      continue;
    }
    // A grey value of 200 becomes 200, 200, 200. ReloadFromSnapshot takes the first of the three
    // bytes back, so a grey page survives the round trip unchanged.
    for (int x = 0; x < source->width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
  }
}

// The steps expect planes freshly made by ReloadFromSnapshot, since most of them move a plane into
// the result. An unknown type does nothing and leaves the result as it was.
void RunManualStep(CImageProcessor& e, const ManualOperation& op, const ManualPen& pen) {
  switch (op.type) {
    case kManualCenter: ManualCenter(e, op); break;
    case kManualDeskew: ManualDeskew(e, op); break;
    case kManualTurn: ManualTurn(e, op); break;
    case kManualCutByBkColor: ManualCutByBkColor(e, op); break;
    case kManualCutWhite: ManualCutWhite(e, op); break;
    case kManualRemoveBkColor: ManualRemoveBkColor(e, op); break;
    case kManualBlackBackground: ManualRemoveBlackBackground(e, op); break;
    case kManualStains: ManualRemoveStains(e, op); break;
    case kManualBlackBorders: ManualRemoveBlackBorders(e, op); break;
    case kManualBindHoles: ManualRemoveBindHoles(e, op); break;
    case kManualContrast: ManualContrast(e, op); break;
    case kManualBkColor: ManualChangeBkColor(e, op); break;
    case kManualEraseInside:
    // Both erase types share one function, which reads op.type again to tell inside from outside.
    case kManualEraseOutside: EraseBox(e, op); break;
    case kManualCrop: ManualCrop(e, op); break;
    case kManualPencil: ManualPencil(e, op, pen); break;
    default: break;
  }
}

void ManualCenter(CImageProcessor& e, const ManualOperation& op) {
  // Centring works on the result, so the plane is handed over first.
  UsePlaneAsResult(e);
  // This is a copy: the record's values apply to this step alone, and fields the record lacks keep
  // the stored settings.
  ProcessSettings::Center c = e.Settings().center;
  c.on = 1;
  c.type = op.center.type;
  c.checkscalehor = op.center.checkscalehor;
  c.checkscalever = op.center.checkscalever;
  c.allobj = op.center.allobj;
  CenterResultContent(e, c);
}

// Finds the skew angle on the planes, remembers it and turns the page back by it. When no angle is
// found, the page cannot be turned or the rotation fails, the plane becomes the result as it is.
void ManualDeskew(CImageProcessor& e, const ManualOperation& op) {
  const ManualDeskewParams& p = op.deskew;
  SkewRequest r;
  r.page = ManualPlanes(e);
  r.correct = e.Settings().correct;
  r.correct.angle = p.angle;
  r.correct.method = p.method;
  r.correct.twocolumn = p.twocolumns;
  e.Tap(r);
  float angle = 0.0f;
  float score = 0.0f;
  bool found = false;
  // Method 3 leaves its angle in the detector, from where it is fetched; the other methods return
  // it through the angle argument.
  if (p.method == 3) {
    found = e.SkewDetector().DetectSkewByLines(r);
    angle = e.SkewDetector().SkewAngle();
  } else {
    found = e.SkewDetector().RunSkewMethod(r, p.angle, p.method, p.twocolumns != 0, angle, score);
  }
  SkewResult kept;
  // A failed search is kept as 0, so an angle from an earlier page or step does not linger in the
  // engine.
  kept.angle = found ? angle : 0.0f;
  e.KeepSkewAngle(kept);
  if (kept.angle == 0.0f) return UsePlaneAsResult(e);

  const bool colourPath = e.Settings().filesave.retaincolor && ManualPageIsColour(e);
  // A colour page not kept in colour cannot be turned: the operator hears of
  // it and the page stays as it was.
  if (ManualPageIsColour(e) && !colourPath) {
    PostEngineErrorNotice();
    return UsePlaneAsResult(e);
  }
  const RotationPage page = RotationPageOf(e);
  ImageBuffer turned;
  // The sign is reversed to undo the skew: a detected angle of 1.5 turns the page by -1.5.
  if (!RotateByAngle(page, -static_cast<double>(kept.angle), p.fillcolor, p.nointerpolation, p.fillcolor,
                     colourPath, turned))
    return UsePlaneAsResult(e);  // the page stays as it was
  // The turned page is cut back to the old size into the working plane, which then becomes the
  // result. If that cut is not made, the whole turned page is used below.
  if (p.keepsize) {
    ImageBuffer& plane = colourPath ? e.Planes().color : e.Planes().gray;
    const bool cut = colourPath ? KeepOriginalSizeRgb(true, turned, e.Planes().width, e.Planes().height,
                                                      plane, e.Planes().cutX, e.Planes().cutY)
                                : KeepOriginalSizeGray(true, turned, e.Planes().width, e.Planes().height,
                                                       plane, e.Planes().cutX, e.Planes().cutY);
    if (cut) {
      NewPageAsResult(e, std::move(plane));
      return;
    }
  }
  NewPageAsResult(e, std::move(turned));
}

void ManualTurn(CImageProcessor& e, const ManualOperation& op) {
  ImageBuffer turned;
  // A rotation that fails still yields a result, namely the page unturned.
  if (RotateManually(RotationPageOf(e), static_cast<double>(op.turn.angle), op.turn.fillcolor, turned))
    NewPageAsResult(e, std::move(turned));
  else
    UsePlaneAsResult(e);
}

void ManualCutByBkColor(CImageProcessor& e, const ManualOperation& op) {
  // The cut works on the result, so the plane must be in place before the request is run.
  UsePlaneAsResult(e);
  const ManualCutEdgeParams& p = op.cutEdge;
  // Starting from the stored settings fills the fields that the manual record does not carry,
  // without changing the settings themselves.
  ProcessSettings::Cutbybkcolor c = e.Settings().cutbybkcolor;
  c.on = 1;
  c.red = p.red;
  c.yellow = p.yellow;
  c.green = p.green;
  c.cyan = p.cyan;
  c.blue = p.blue;
  c.purple = p.purple;
  c.black = p.black;
  c.white = p.white;
  c.blackonlytext = p.blackonlytext;
  c.magrinunit = p.marginunit;
  c.searchtype = p.searchtype;
  c.margin = p.margin;
  c.contentratio = p.contentratio;
  c.areamaxcancel = p.areamaxcancel;
  c.skipwhite = p.skipwhite;
  c.checkwidth = p.detectwidth;
  // A grey page stays as it is.
  CutResultByBkColor(e, BkColorEdgeCutterRequestFrom(c));
}

void ManualCutWhite(CImageProcessor& e, const ManualOperation& op) {
  UsePlaneAsResult(e);
  const ManualCutWhiteParams& p = op.cutWhite;
  ProcessSettings::Cutwhite c = e.Settings().cutwhite;
  c.margin = p.marginunit;
  // The record has one set of margins and a unit, so the same numbers fill the pixel and the
  // millimetre fields. The cast drops fractions: 12.7 gives 12 pixels but stays 12.7 in the
  // millimetre field.
  c.leftpixel = static_cast<int32_t>(p.left);
  c.rightpixel = static_cast<int32_t>(p.right);
  c.toppixel = static_cast<int32_t>(p.top);
  c.bottompixel = static_cast<int32_t>(p.bottom);
  c.leftmm = p.left;
  c.rightmm = p.right;
  c.topmm = p.top;
  c.bottommm = p.bottom;
  // The margins come from the edited copy c, while the last argument is the stored cutwhite,
  // untouched by the record.
  CutResultWhiteBorders(e, true, p.checkscale, MakeKeepMargins(c, e.Planes().xDpi), e.Settings().cutwhite);
}

void ManualRemoveBkColor(CImageProcessor& e, const ManualOperation& op) {
  const ManualRmBkColorParams& p = op.rmBkColor;
  ProcessSettings::Rmbkcolor c = e.Settings().rmbkcolor;
  c.bright = p.bright;
  c.contrast = p.contrast;
  c.curve = p.curve;
  c.colordelta = p.colordelta;
  c.colorsatuation = p.colorsatuation;
  c.colorradius = p.radiation;
  c.rmcolortype = p.rmcolortype;
  c.strenstyle = p.strenstyle;
  c.keepcontentcolor = p.keepcontentcolor;
  // The illustration fields and the stroke width are zeroed so that values stored for a batch do
  // not reach the manual step.
  c.illstrationcontrast = 0;
  c.illstrationbright = 0;
  c.strokewidth = 0;
  c.illstration = 0;
  BkColorRemoverRequest r = MakeBkColorRemoverRequest(c, ManualPlanes(e));
  r.rebuildMask = p.textmask;
  e.Tap(r);
  CBkColorRemover remover;
  remover.RemoveBkColor(r);
  // The remover worked on the planes through the request's view, so the plane is moved to the
  // result only now.
  UsePlaneAsResult(e);
}

void ManualRemoveBlackBackground(CImageProcessor& e, const ManualOperation& op) {
  const ManualBlackBackgroundParams& p = op.blackBackground;
  ProcessSettings::Rmblackboard c = e.Settings().rmblackboard;
  c.ratioarea = p.radiation;
  c.whiteframewid = p.detectwidth;
  c.threshold = p.threshold;
  c.includecolorpixel = p.includecolorpixel;
  c.fillcolor = p.fillcolor;
  // The options are built from the edited copy and the page's horizontal resolution; the stored
  // settings stay as they are.
  const BlackBackgroundOptions options = MakeBlackBackgroundOptions(c, true, e.Planes().xDpi);
  const bool colour = e.Settings().filesave.retaincolor && !e.Planes().color.Empty();
  e.Steps().RemoveBlackBackground(e, colour, options, std::string());
  UsePlaneAsResult(e);
}

namespace {

// The border-and-stain request of the manual steps: the batch's filler on
// the record's values, with the manual window's fixed fields.
BlackBorderRemoverRequest ManualBorderRequest(CImageProcessor& e, const ManualOperation& op,
                                              BorderPass pass) {
  ProcessSettings s = e.Settings();
  // Comparison images are switched off in the copy, before the request is built from it.
  s.comparepic.bits = 0;
  const PageView page = ManualPlanes(e);
  if (pass == BorderPass::kStains) {
    const ManualStainParams& p = op.stains;
    s.rmstains.areamax = p.areamax;
    s.rmstains.threhold = p.threshold;
    s.rmstains.radius = p.radius;
    s.rmstains.fillcolor = p.fillcolor;
    s.rmstains.usedalitedimage = p.senseimprove;
    BlackBorderRemoverRequest r = MakeBorderOrStainRequest(s, pass, page);
    // Set on the finished request, so it holds whatever the builder derived from the settings.
    r.protectLines = 1;
    return r;
  }
  const ManualBlackBorderParams& p = op.blackBorders;
  ProcessSettings::Rmblackborder& b = s.rmblackborder;
  b.threhold = p.threshold;
  b.type = p.type;
  b.fillcolor = p.fillcolor;
  b.region = p.region;
  // The record carries a single set of margins, so unit and the millimetre fields get fixed values
  // here instead of whatever the stored settings hold.
  b.unit = 0;
  b.left = static_cast<float>(p.left);
  b.top = static_cast<float>(p.top);
  b.right = static_cast<float>(p.right);
  b.bottom = static_cast<float>(p.bottom);
  b.leftmm = b.topmm = b.rightmm = b.bottommm = 15.0f;
  b.ignorelefttop = static_cast<float>(p.ignorelefttop);
  b.ignorerighttop = static_cast<float>(p.ignorerighttop);
  b.ignoreleftbottom = static_cast<float>(p.ignoreleftbottom);
  b.ignorerightbottom = static_cast<float>(p.ignorerightbottom);
  b.ignorelefttopmm = b.ignorerighttopmm = b.ignoreleftbottommm = b.ignorerightbottommm = 0.0f;
  b.ignoreseal = p.ignoreseal;
  b.ratio = p.radiation;
  b.senseimprove = 1;
  b.protectline = 1;
  BlackBorderRemoverRequest r = MakeBorderOrStainRequest(s, pass, page);
  // Set after the request is built, so this spread replaces the one the builder chose.
  r.largeSpreadPx = 10;
  return r;
}

// Shared by the stain and border steps. The request refers to the planes, so the remover has to
// finish before UsePlaneAsResult moves one of them.
void RunBorderRemover(CImageProcessor& e, const BlackBorderRemoverRequest& r) {
  e.Tap(r);
  CBlackBorderRemover remover;
  remover.Remove(r);
  UsePlaneAsResult(e);
}

}  // namespace

void ManualRemoveStains(CImageProcessor& e, const ManualOperation& op) {
  RunBorderRemover(e, ManualBorderRequest(e, op, BorderPass::kStains));
}

void ManualRemoveBlackBorders(CImageProcessor& e, const ManualOperation& op) {
  RunBorderRemover(e, ManualBorderRequest(e, op, BorderPass::kBlackBorders));
}

void ManualRemoveBindHoles(CImageProcessor& e, const ManualOperation& op) {
  const ManualBindHoleParams& p = op.bindHole;
  ProcessSettings s = e.Settings();
  // As in the border steps, the copy asks for no comparison image.
  s.comparepic.bits = 0;
  ProcessSettings::Bindhole& b = s.bindhole;
  // The step follows the record's own enable flag and not the stored switch.
  b.on = p.enable;
  b.left = p.left;
  b.right = p.right;
  b.top = p.top;
  b.bottom = p.bottom;
  b.areamin = p.areamin;
  b.areamax = p.areamax;
  b.thresholdmin = p.thresholdmin;
  b.thresholdmax = p.thresholdmax;
  b.radius = p.radius;
  b.ignorelefttop = p.ignorelefttop;
  b.ignorerighttop = p.ignorerighttop;
  b.ignoreleftbottom = p.ignoreleftbottom;
  b.ignorerightbottom = p.ignorerightbottom;
  b.backtype = p.backtype;
  b.colordelta = p.colordelta;
  b.fillcolor = p.fillcolor;
  b.usedalitedimage = p.usedalitedimage;
  const BindHoleRemoverRequest r = MakeBindHoleRequest(s, ManualPlanes(e));
  e.Tap(r);
  CBindHoleRemover remover;
  remover.RemoveHoles(r);
  UsePlaneAsResult(e);
}

void ManualContrast(CImageProcessor& e, const ManualOperation& op) {
  // The clip limits are stored in the planes and stay there after the step; the levelling below
  // reads them back and changes the page's own plane in place.
  e.Planes().clipLow = op.contrast.low;
  e.Planes().clipHigh = op.contrast.high;
  if (ManualPageIsColour(e))
    AutoLevelsRgb(e.Planes().color.Data(), e.Planes().width, e.Planes().height, 24, e.Planes().clipLow,
                  e.Planes().clipHigh);
  else
    AutoLevels(e.Planes().gray.Data(), e.Planes().width, e.Planes().height, e.Planes().clipLow,
               e.Planes().clipHigh);
  UsePlaneAsResult(e);
}

void ManualChangeBkColor(CImageProcessor& e, const ManualOperation& op) {
  // Only a colour page is recoloured.
  if (!ManualPageIsColour(e)) return;
  ProcessSettings s = e.Settings();
  s.modifycolor.bkcolor = op.bkColor.bkcolor;
  s.modifycolor.ignorepic = op.bkColor.ignorepic;
  // The changer gets a fresh grey copy made from the present colours, and the engine's own grey
  // plane is left out of it. The request points into this buffer, so it must live until
  // ChangeBkColor returns.
  ImageBuffer grey(e.Planes().width, e.Planes().height, 8);
  GreyPlaneFromBgr(e.Planes().color.Data(), grey.Data(), e.Planes().width, e.Planes().height);
  PageView page = ManualPlanes(e);
  page.gray = grey.Data();
  BkColorChangerRequest r = MakeBkColorChangerRequest(s, page);
  e.Tap(r);
  CBkColorChanger changer;
  changer.ChangeBkColor(r);
  UsePlaneAsResult(e);
}

// Fill type 0 paints the box in the given colour. Other types paint it white, mark its pixels in a
// mask and let FillFromBorderColour refill them. Rows are bottom-up and box rows count from the
// top.
void FillBoxRgb(uint8_t* bgr, int32_t width, int32_t height, Box box, ColorRef colour, int32_t fillType) {
  if (!bgr || width <= 0 || height <= 0) return;
  box = ClipBox(box, width, height);
  const int stride = RgbRowStride(width);
  const auto rowOf = [&](int r) { return bgr + static_cast<size_t>(height - 1 - r) * stride; };
  // The pixels are stored blue, green, red, so the colour is taken apart in that order.
  const uint8_t value[3] = {static_cast<uint8_t>(BlueOf(colour)), static_cast<uint8_t>(GreenOf(colour)),
                            static_cast<uint8_t>(RedOf(colour))};
  const uint8_t white[3] = {255, 255, 255};
  const uint8_t* paint = fillType == 0 ? value : white;
  std::vector<uint8_t> mask;
  // The mask is needed only for the refill, and an empty mask also serves below as the sign for a
  // plain fill. Its rows use the 8-bit stride and the same bottom-up order as the page.
  if (fillType != 0) mask.assign(static_cast<size_t>(GrayRowStride(width)) * height, 0);
  for (int r = box.top; r < box.bottom; ++r) {
    uint8_t* row = rowOf(r);
    for (int x = box.left; x < box.right; ++x) {
      std::memcpy(row + static_cast<size_t>(x) * 3, paint, 3);
      if (!mask.empty()) mask[static_cast<size_t>(height - 1 - r) * GrayRowStride(width) + x] = 1;
    }
  }
  if (!mask.empty()) FillFromBorderColour(bgr, width, height, mask.data(), kEraseFillRadius);
}

// The fill type matters only for the inside of a box on a colour page. Erasing outside, and both
// directions on a grey page, paint the plain colour or its grey value.
void EraseBox(CImageProcessor& e, const ManualOperation& op) {
  const Box box = ClipBox(BoxOf(op.box), e.Planes().width, e.Planes().height);
  const ColorRef colour = op.box.fillcolor;
  const bool inside = op.type == kManualEraseInside;
  if (ManualPageIsColour(e)) {
    if (inside) {
      FillBoxRgb(e.Planes().color.Data(), e.Planes().width, e.Planes().height, box, colour, op.box.filltype);
    } else {
      const uint8_t value[3] = {static_cast<uint8_t>(BlueOf(colour)), static_cast<uint8_t>(GreenOf(colour)),
                                static_cast<uint8_t>(RedOf(colour))};
      PaintBox(e.Planes().color, box, value, 3, false);
    }
  } else {
    const uint8_t grey = GreyOfColorRef(colour);
    PaintBox(e.Planes().gray, box, &grey, 1, inside);
  }
  UsePlaneAsResult(e);
}

// Width and height are taken before the box is moved, so a negative edge shifts the box instead of
// trimming it: on a page 100 wide, -10 to 40 becomes 0 to 50. A box larger than the page is cut to
// the page.
Box ClampCropBox(Box b, int32_t width, int32_t height) {
  int32_t w = b.right - b.left;
  int32_t h = b.bottom - b.top;
  if (w > width) {
    b.left = 0;
    b.right = width;
    w = width;
  }
  if (h > height) {
    b.top = 0;
    b.bottom = height;
    h = height;
  }
  if (b.left < 0) b.left = 0;
  if (b.top < 0) b.top = 0;
  if (b.left + w > width) {
    b.left = 0;
    b.right = w;
  }
  if (b.top + h > height) {
    b.top = 0;
    b.bottom = h;
  }
  b.right = b.left + w;
  b.bottom = b.top + h;
  return b;
}

// Returns a new buffer and leaves the plane alone. An empty plane gives an empty image; a box
// without width or height, or a reversed one, gives the whole page.
ImageBuffer CropPlane(const ImageBuffer& plane, Box box) {
  if (plane.Empty()) return {};
  if (box.right == box.left || box.bottom == box.top) return plane;
  const Box b = ClampCropBox(box, plane.width, plane.height);
  const int w = b.right - b.left;
  const int h = b.bottom - b.top;
  if (w <= 0 || h <= 0) return plane;
  const int bytes = plane.bitCount / 8;
  ImageBuffer crop(w, h, plane.bitCount);
  crop.xDpi = plane.xDpi;
  crop.yDpi = plane.yDpi;
  // Picture row top + i is stored row height - 1 - top - i; the crop keeps the
  // bottom-up order.
  for (int i = 0; i < h; ++i) {
    // On a page 100 high, with top 10 and a crop 50 high, picture row 0 of the crop is read from
    // stored row 89 and written to row 49.
    const uint8_t* src = plane.Row(plane.height - 1 - (b.top + i)) + static_cast<size_t>(b.left) * bytes;
    std::memcpy(crop.Row(h - 1 - i), src, static_cast<size_t>(w) * bytes);
  }
  return crop;
}

void ManualCrop(CImageProcessor& e, const ManualOperation& op) {
  ImageBuffer crop = CropPlane(PagePlane(e), BoxOf(op.box));
  // CropPlane returns nothing only for an empty plane, and then the result is left as it was.
  if (crop.Empty()) return;
  NewPageAsResult(e, std::move(crop));
}

void ManualPencil(CImageProcessor& e, const ManualOperation& op, const ManualPen& pen) {
  if (ManualPageIsColour(e))
    DrawPencilStrokes(op.points, e.Planes().color.Data(), e.Planes().width, e.Planes().height,
                      RgbRowStride(e.Planes().width), pen.size, pen.colour);
  // Strokes are drawn on colour pages only; a grey page becomes the result unchanged.
  UsePlaneAsResult(e);
}

}  // namespace velodoc
