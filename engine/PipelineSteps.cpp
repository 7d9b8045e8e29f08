// The program's pipeline steps: each calls the module that owns its
// operation.
#include "engine/PipelineSteps.h"

#include "analysis/BlankPageDetector.h"
#include "analysis/ContentCenter.h"
#include "analysis/OutputSize.h"
#include "analysis/TextBinarizer.h"
#include "analysis/TextComponentFinder.h"
#include "analysis/TextDirectionAnalyzer.h"
#include "analysis/WhiteBorders.h"
#include "core/PaperSize.h"
#include "core/Units.h"
#include "engine/ImageEnhancer.h"
#include "engine/ImageProcessor.h"
#include "imaging/PixelOps.h"

namespace velodoc {

// ---- Running ----

void CPipelineSteps::RemoveBkColor(CImageProcessor& e, int32_t depth) {
  // Depth 8: the grey plane (the colour plane goes along for the picture
  // detection); 24: the colour plane. Any other depth leaves the page.
  if (depth != 8 && depth != 24) return;
  // The depth becomes the view's colour flag, and the request carries it on in the page, so one
  // remover serves both the grey and the colour path.
  const BkColorRemoverRequest r =
      MakeBkColorRemoverRequest(e.Settings().rmbkcolor, e.PlanesView(depth == 24));
  // The tap comes before the remover because the remover paints into the engine's planes: an
  // observer still sees the page as it was.
  e.Tap(r);
  CBkColorRemover remover;
  remover.RemoveBkColor(r);
}

// No depth test is made here. The colour-only flag of this step's row in ResultSequence() marks it
// as unfit for grey results, so a direct caller has to check the depth first.
void CPipelineSteps::RemoveRedStamps(CImageProcessor& e) {
  const RedStampProcessorRequest r = MakeRedStampRemovalRequest(e.Settings().rmredseal, e.ResultView());
  e.Tap(r);
  CRedStampProcessor stamps;
  stamps.Process(r);
}

void CPipelineSteps::StrengthenRedStamps(CImageProcessor& e) {
  const RedStampProcessorRequest r =
      MakeRedStampStrengtheningRequest(e.Settings().strenredseal, e.ResultView());
  e.Tap(r);
  CRedStampProcessor stamps;
  stamps.Process(r);
}

void CPipelineSteps::ChangeBkColor(CImageProcessor& e) {
  // The grey copy serves the picture detection only: none without it.
  ImageBuffer grey;
  // The view borrows the grey buffer and does not own it, so the buffer is declared first and
  // stays alive until the changer has finished. The same ignorepic value later goes into the
  // request as pictureKind.
  const PageView page = e.Settings().modifycolor.ignorepic != 0 ? e.ResultView(&grey) : e.ResultView();
  const BkColorChangerRequest r = MakeBkColorChangerRequest(e.Settings(), page);
  e.Tap(r);
  CBkColorChanger changer;
  changer.ChangeBkColor(r);
}

void CPipelineSteps::RemoveColour(CImageProcessor& e) {
  // The remover works on a grey copy of the colour result beside it.
  ImageBuffer grey;
  // Only the change to the colour result outlasts the step; the grey copy is the step's own buffer
  // and is freed on return.
  const ColorRemoverRequest r = MakeColorRemoverRequest(e.Settings().rmcolor, e.ResultView(&grey));
  e.Tap(r);
  CColorRemover remover;
  remover.RemoveColor(r);
}

namespace {

// A remover's comparison copy for the engine: whether the call asked for one
// and the page it made, if any.
ComparisonCopy TakeComparison(ComparisonImage& image) {
  ComparisonCopy copy;
  // Copied even when no page was made: a call that asked for a copy but produced none reports
  // requested as true with an empty page, which differs from a call that never asked.
  copy.requested = image.requested;
  // Moved rather than copied, as the remover that holds the page is about to be destroyed by the
  // calling step.
  if (!image.Empty()) copy.page = std::move(image.page);
  return copy;
}

}  // namespace

// One call runs one pass with a fresh remover. With both operations on, the step is called twice,
// and the second pass sees the planes as the first left them.
RemoverComparisons CPipelineSteps::RemoveBordersOrStains(CImageProcessor& e, BorderPass pass,
                                                         const std::string& name) {
  PageView page = e.PlanesView(e.Planes().srcBitCount == 24);
  // The name must be set before the request is built, because the request takes its own copy of
  // the view.
  page.imageName = name;
  const BlackBorderRemoverRequest r = MakeBorderOrStainRequest(e.Settings(), pass, page);
  e.Tap(r);
  CBlackBorderRemover remover;
  remover.Remove(r);
  RemoverComparisons made;
  // Both border entries are filled whatever the pass, even when no copy was asked for; holeColour
  // stays unset, which tells the engine that the hole remover did not run.
  made.borderColour = TakeComparison(remover.ColourComparison());
  made.borderGrey = TakeComparison(remover.GreyComparison());
  return made;
}

RemoverComparisons CPipelineSteps::RemoveBindHoles(CImageProcessor& e, bool colourVariant,
                                                   const std::string& name) {
  // The caller chooses the variant here, whereas RemoveBordersOrStains reads the depth from the
  // source's bit count.
  PageView page = e.PlanesView(colourVariant);
  page.imageName = name;
  const BindHoleRemoverRequest r = MakeBindHoleRequest(e.Settings(), page);
  e.Tap(r);
  CBindHoleRemover remover;
  remover.RemoveHoles(r);
  // The two border entries stay unset, so the engine's records from an earlier border or stain
  // pass are not replaced by this step.
  RemoverComparisons made;
  made.holeColour = TakeComparison(remover.ColourComparison());
  return made;
}

void CPipelineSteps::RemoveBlackBackground(CImageProcessor& e, bool colour,
                                           const BlackBackgroundOptions& options, const std::string& name) {
  PageView page = e.PlanesView(colour);
  page.imageName = name;
  // The colour plane reduced to 0 / 255 per channel tells the coloured pixels,
  // which stay out of the background unless they may belong to it.
  ImageBuffer thresholded;
  // A grey page, a view without a colour plane, or the option to include coloured pixels leaves
  // the buffer empty, and the request then gets a null pointer instead of a plane.
  if (colour && page.color && !options.includeColourPixels) {
    // A full copy, because BinarizeByMean overwrites its input and the real colour plane is still
    // to be cleaned.
    thresholded = e.Planes().color;
    BinarizeByMean(thresholded.Data(), page.width, page.height, 0);
  }
  // The request only borrows the reduced plane, so the buffer has to live until Remove has
  // returned; that is why it is declared outside the block that fills it.
  const BlackBorderRemoverRequest r =
      MakeBlackBackgroundRequest(options, page, thresholded.Empty() ? nullptr : thresholded.Data());
  e.Tap(r);
  CBlackBorderRemover remover;
  remover.Remove(r);
}

// The enhancer's request is built inside RunEnhanceStep, so the tap is handed along instead of
// being called here.
void CPipelineSteps::EnhanceImage(CImageProcessor& e, bool colour) {
  // A fresh enhancer for the page; its working buffers go with it.
  RunEnhanceStep(e.PlanesView(colour), e.Settings().autocontrast, e.TapFor<ImageEnhancerRequest>());
}

namespace {

// The skew detection's request: the page given, the levelled copy when there
// is one, the deskew settings.
SkewRequest SkewRequestOn(const CImageProcessor& e, const PageView& page) {
  SkewRequest r;
  r.page = page;
  // An empty buffer is passed as null, so the detector has one test for "no levelled copy". The
  // pointer belongs to the engine's planes and must not be kept beyond the call.
  r.levelledPlane = e.Planes().levelled.Empty() ? nullptr : e.Planes().levelled.Data();
  r.correct = e.Settings().correct;
  return r;
}

}  // namespace

SkewResult CPipelineSteps::DetectSkewAngle(CImageProcessor& e, const PageView& page, int32_t maxAngle,
                                           int32_t method, bool paperArea) {
  SkewRequest r = SkewRequestOn(e, page);
  // Set after the shared part because the inspection builds its request with the same helper and
  // leaves this field at its default.
  r.paperArea = paperArea;
  e.Tap(r);
  // The detector is the engine's and outlives this call, unlike the cleaners that are built inside
  // their steps. The angle is returned, not stored: keeping it is the caller's task.
  return e.SkewDetector().DetectSkewAngle(r, maxAngle, method);
}

void CPipelineSteps::FillBorders(CImageProcessor& e, bool colour) {
  FillBordersRequest request = MakeFillBordersRequest(e.Settings().fillborder);
  // MakeFillBordersRequest knows only the settings group, so the page and its vertical resolution
  // are added here, before the tap sees the request.
  request.page = e.PlanesView(colour);
  request.yDpi = e.Planes().yDpi;
  e.Tap(request);
  // Grey pages are painted white whatever the fill mode.
  if (colour)
    FillBordersWithColour(request);
  else
    FillBordersGray(request);
}

// The turned result is the source and the plane chosen by colour is the destination; the other
// plane is not written. The keepsize setting is passed into the cut functions rather than tested
// here, so with it off the answer comes from them.
bool CPipelineSteps::KeepOriginalSize(CImageProcessor& e, bool colour) {
  const bool keep = e.Settings().correct.keepsize != 0;
  ImageBuffer& plane = colour ? e.Planes().color : e.Planes().gray;
  const ImageBuffer& turned = e.Result();
  // Width and height are those of the engine's planes, the size from before the turn, not the size
  // of the turned result.
  const bool cut = colour ? KeepOriginalSizeRgb(keep, turned, e.Planes().width, e.Planes().height, plane,
                                                e.Planes().cutX, e.Planes().cutY)
                          : KeepOriginalSizeGray(keep, turned, e.Planes().width, e.Planes().height, plane,
                                                 e.Planes().cutX, e.Planes().cutY);
  // After a cut the plane holds a new window, so the page's resolution is stamped on it again.
  // Without a cut its resolution fields are left alone.
  if (cut) {
    plane.xDpi = e.Planes().xDpi;
    plane.yDpi = e.Planes().yDpi;
  }
  return cut;
}

void CPipelineSteps::BinarizeText(CImageProcessor& e) {
  // A colour result is binarised with a grey copy of it beside it.
  ImageBuffer grey;
  // The binarizer lives for this step, while its request is built in the helper; hence the tap
  // goes in as an argument.
  CTextBinarizer binarizer;
  RunTextBinarizeStep(binarizer, e.ResultView(&grey), e.Settings().binarize,
                      e.TapFor<TextBinarizerRequest>());
}

void CPipelineSteps::RotateByTextDirection(CImageProcessor& e) {
  // The result as it is: a colour result is scored on its grey copy, which
  // goes before the page is turned.
  int32_t angle = 0;
  {
    // The inner block ends the grey copy's life before the turn allocates a second page, so the
    // two extra buffers are never held together.
    ImageBuffer grey;
    angle = DecideTextDirection(e.ResultView(&grey), e.Settings().rotatetextdirect,
                                e.TapFor<TextDirectionAnalyzerRequest>())
                .angle;
  }
  // A page that already stands upright keeps its buffer, with no copy made.
  if (angle == 0) return;
  // A quarter turn swaps the sides, for example 2480 x 3508 becomes 3508 x 2480, so it needs a new
  // page instead of a change in place.
  ImageBuffer turned = RotatePageQuarterTurn(angle, e.Result());
  // An empty page means that the turn gave nothing; the old result then stays in force rather than
  // being replaced by an empty one.
  if (!turned.Empty()) e.SetResult(std::move(turned));
}

// Only a verdict is given and nothing is removed here: the row in ResultSequence() passes it to
// MarkFrameBlank.
bool CPipelineSteps::DetectBlankPage(CImageProcessor& e) {
  // The result as it is: a colour result is judged on its thresholded grey.
  return RunBlankPageStep(e.BlankPageDetector(), e.ResultView(), e.Settings().rmblankpage, true,
                          e.TapFor<BlankPageDetectorRequest>());
}

void CPipelineSteps::CenterContent(CImageProcessor& e) {
  CenterResultContent(e, e.Settings().center);
}

void CPipelineSteps::CutEdgeByBkColor(CImageProcessor& e) {
  // The options carry no page yet; CutResultByBkColor puts the current result into its own copy.
  CutResultByBkColor(e, BkColorEdgeCutterRequestFrom(e.Settings().cutbybkcolor));
}

ContentEdges CPipelineSteps::CutWhiteBorders(CImageProcessor& e, const KeepMargins& keep) {
  // Enabled is passed as true because the pipeline has already decided that the operation runs.
  return CutResultWhiteBorders(e, true, e.Settings().cutwhite.checkscale, keep, e.Settings().cutwhite);
}

void CPipelineSteps::FitOutputSize(CImageProcessor& e, int32_t width, int32_t height) {
  // Force is false, so the operation's bit in this pass still decides whether the page is placed.
  FitResultToOutputSize(e, width, height, false, e.Settings().output, e.Settings().dpi);
}

// ---- The edge operations with the caller's settings ----

namespace {

// A new page of the engine's result: the resolution goes along.
void HandOver(CImageProcessor& e, ImageBuffer&& page) {
  // The resolution has to be read before SetResult, which replaces the page it is read from.
  page.xDpi = e.Result().xDpi;
  page.yDpi = e.Result().yDpi;
  e.SetResult(std::move(page));
}

}  // namespace

void CenterResultContent(CImageProcessor& e, const ProcessSettings::Center& settings) {
  // In place: the result keeps its buffer.
  CenterPageContent(e.ContentCenter(), e.ResultView(), settings, e.TapFor<ContentCenterRequest>());
}

void CutResultByBkColor(CImageProcessor& e, const BkColorEdgeCutterRequest& options) {
  // This guard stands before the tap, so a grey result shows no request at all.
  if (e.Result().bitCount != 24) return;
  // The caller's options are constant, and whatever page they hold is replaced by the engine's
  // current result.
  BkColorEdgeCutterRequest r = options;
  r.page = e.ResultView();
  // The cutter and its working copy live for this call; a cut is a new page
  // that the engine owns, so a later run that cuts nothing leaves the result
  // as it is.
  e.Tap(r);
  CBkColorEdgeCutter cutter;
  ImageBuffer cut;
  if (cutter.CutEdgeByBkColor(r, cut)) HandOver(e, std::move(cut));
}

ContentEdges CutResultWhiteBorders(CImageProcessor& e, bool enabled, float checkScale,
                                   const KeepMargins& keep, const ProcessSettings::Cutwhite& settings) {
  // The early return gives default edges, the same "no cut" answer the caller gets when nothing
  // was found.
  if (!e.HasResult() || !enabled) return {};
  const bool colour = e.Result().bitCount == 24;
  WhiteBorderRequest r;
  r.page = e.ResultView();
  r.enabled = enabled;
  r.search = ContentSearchFrom(settings);
  // The caller's value overrides the one ContentSearchFrom took from the settings, so the order of
  // these two lines matters.
  r.search.checkScale = checkScale;
  r.marginLeft = keep.left;
  r.marginRight = keep.right;
  r.marginTop = keep.top;
  r.marginBottom = keep.bottom;
  // The two maxima go along whether or not the limit is on; the flag tells the cutter if they
  // count.
  r.limitCut = settings.limitcut != 0;
  r.maxCutHor = settings.maxcuthor;
  r.maxCutVer = settings.maxcutver;
  // The size of the engine's planes goes beside the result's own size in r.page, since turning or
  // cutting may have made the two differ.
  r.pageWidth = e.Planes().width;
  r.pageHeight = e.Planes().height;

  // Text objects only: the content is searched on a copy of the result that
  // keeps only the characters (the colour copy on a colour page, beside a grey
  // copy for the labelling; the grey copy itself on a grey page).
  ImageBuffer textOnly;
  // Both buffers are declared outside the branch because the text-only copy is still read by the
  // cut at the end of the function.
  ImageBuffer grey;
  if (!settings.allobj) {
    // The finder wipes what is not text, so it must work on a copy; the result itself is still the
    // page that gets cropped.
    textOnly = e.Result();
    TextComponentFinderRequest text;
    text.page = r.page;
    if (colour) {
      // Called only to fill the grey buffer. The returned view is dropped, as the page's other
      // fields were already copied from r.page.
      e.ResultView(&grey);
      text.page.gray = grey.Data();
      text.page.color = textOnly.Data();
    } else {
      text.page.gray = textOnly.Data();
    }
    // A fixed level for the labelling; it does not follow the threshold in the white-border
    // settings.
    text.threshold = 160;
    e.Tap(text);
    CTextComponentFinder finder;
    finder.Find(text);
    // Frees the grey copy before the crop is allocated. The finder's request still points at it,
    // so that request must not be used again below.
    grey = ImageBuffer{};
    // The search looks at the text-only copy while r.page stays the real result, so the borders
    // are found from text but the crop keeps pictures and lines. With allobj on this field keeps
    // its default.
    r.detection = textOnly.Data();
  }
  e.Tap(r);
  ImageBuffer crop;
  ContentEdges edges;
  const bool cut = colour ? CutWhiteBorders(r, crop, edges) : CutWhiteBordersGray(r, crop, edges);
  // The edges are returned either way, but without a cut the result keeps its old page.
  if (cut) HandOver(e, std::move(crop));
  return edges;
}

void FitResultToOutputSize(CImageProcessor& e, int32_t width, int32_t height, bool force,
                           const ProcessSettings::Output& output, const ProcessSettings::Dpi& dpi) {
  // A result that is already a canvas is left alone, so a second call, forced or not, does not
  // place a canvas upon a canvas.
  if (!e.HasResult() || e.ResultIsCanvas()) return;
  // Force skips only this test of the operation's bit, not the tests above it.
  if (!force && !e.IsOperationOn(kOpFixedOutputSize)) return;
  OutputSizeRequest r;
  r.page = e.ResultView();
  r.widthPx = width;
  r.heightPx = height;
  r.xDpi = e.Planes().xDpi;
  r.yDpi = e.Planes().yDpi;
  r.output = output;
  r.dpi = dpi;
  e.Tap(r);
  ImageBuffer canvas;
  const bool placed = e.Result().bitCount == 24 ? FitOutputSizeRgb(r, canvas) : FitOutputSize(r, canvas);
  // A refused placing leaves the result as it is, and the empty canvas is dropped.
  if (!placed) return;
  // Read from the old result while it still exists; the hand-over below replaces it.
  canvas.xDpi = e.Result().xDpi;
  canvas.yDpi = e.Result().yDpi;
  // Handed over through its own call and not SetResult, so that the engine can tell a canvas from
  // an ordinary page when this function is entered again.
  e.SetCanvasResult(std::move(canvas));
}

// ---- Inspection ----

InspectionResult CPipelineSteps::InspectImage(CImageProcessor& e) {
  // The engine's copy of the criteria; each item runs only when it is on.
  const DetectSettings& d = e.Detect();
  const PagePlanes& planes = e.Planes();
  const bool colourSource = planes.srcBitCount == 24;
  InspectionResult m;
  if (d.skewcheck) {
    // A plain assignment, which is right only while this check comes first; moved further down it
    // would wipe the bits of the checks before it.
    m.checkBits = kCheckSkew;
    const SkewRequest r = SkewRequestOn(e, e.PlanesView(colourSource));
    e.Tap(r);
    m.skew = e.SkewDetector().DetectSkewAngleForCheck(r).angle;
  }
  if (d.blackbordercheck) {
    m.checkBits |= kCheckBlackBorder;
    // The measure paints the components it finds: it works on kept copies of
    // the planes, so the planes are as they were for the checks after it.
    e.KeepImageCopies(planes.width, planes.height, planes.gray.Empty() ? nullptr : planes.gray.Data(),
                      planes.color.Empty() ? nullptr : planes.color.Data());
    // The view of the planes supplies size, depth and resolution, then both pixel pointers are
    // turned to the kept copies. Leaving one unchanged would let the measure paint into the
    // engine's own plane.
    PageView kept = e.PlanesView(colourSource);
    kept.gray = e.Kept().gray.Empty() ? nullptr : e.Kept().gray.Data();
    kept.color = e.Kept().color.Empty() ? nullptr : e.Kept().color.Data();
    const BlackBorderRemoverRequest r = BorderMeasureRequest(kept, d.blackbordertype);
    e.Tap(r);
    {
      // The block ends the remover's life before the copies it worked on are given up, so its
      // figures are read inside.
      CBlackBorderRemover remover;
      remover.Remove(r);
      m.borderArea = remover.BorderAreaMm2();
      m.borderCount = remover.BorderCount();
    }
    // A zero size with null planes gives up the copies; the view and the request above must not be
    // used after this.
    e.KeepImageCopies(0, 0, nullptr, nullptr);
  }
  if (d.stainscheck) {
    // The stain measure leaves the planes as they are.
    m.checkBits |= kCheckStains;
    const BlackBorderRemoverRequest r =
        StainMeasureRequest(e.PlanesView(colourSource), static_cast<float>(d.stainsingleareamax));
    e.Tap(r);
    CBlackBorderRemover remover;
    remover.Remove(r);
    m.stainArea = remover.StainAreaMm2();
    m.stainCount = remover.StainCount();
  }
  if (d.blankcheck) {
    m.checkBits |= kCheckBlankPage;
    // Without a grey plane the check's bit is still reported, with blankPage at 0, so such a page
    // counts as not blank.
    if (!planes.gray.Empty()) {
      // The detector is given this separate mask, made from the grey plane, instead of the plane
      // itself.
      ImageBuffer mask;
      MakeOtsuMaskClamped(planes.gray.Data(), planes.width, planes.height, mask);
      // The two ratios come from the inspection's criteria, but the detection type is taken from
      // the processing settings.
      m.blankPage = RunBlankPageCheck(e.BlankPageDetector(), mask.Data(),
                                      planes.color.Empty() ? nullptr : planes.color.Data(), planes.width,
                                      planes.height, planes.xDpi, d.blankcontentratio, d.blanktextratio,
                                      e.Settings().rmblankpage.type, e.TapFor<BlankPageDetectorRequest>())
                        ? 1
                        : 0;
    }
  }
  if (d.textanglecheck) {
    // The grey page as it lies and its three quarter turns, dark at 200.
    m.checkBits |= kCheckTextAngle;
    TextDirectionAnalyzerRequest r;
    r.page = e.PlanesView(false);
    // The colour pointer is cleared so that the scoring rests on the grey plane alone, even for a
    // colour source.
    r.page.color = nullptr;
    r.threshold = 200;
    r.sensitive = false;
    e.Tap(r);
    CTextDirectionAnalyzer analyzer;
    m.textAngle = InspectionTextAngle(ScoreQuarterTurns(analyzer, r));
  }
  if (d.sizecheck) {
    m.checkBits |= kCheckPaperSize;
    // The horizontal resolution serves for both sides of the page.
    m.sizeClass = ClassifyPaperSize(planes.width, planes.height, planes.xDpi, d.sizetolerance);
  }
  // The DPI item measures nothing: the page's resolution is reported.
  if (d.dpicheck) m.checkBits |= kCheckDpi;
  return m;
}

// Scores of 10, 40, 25 and 40 have their first maximum at the second place, the turn by -90, so
// the function returns 90; the equal score at -270 comes later and loses.
int32_t InspectionTextAngle(const std::array<int32_t, 4>& scores) {
  // The turns are -90, -180 and -270: the angle reported is their size.
  return -TextTurnAngle(scores);
}

// ---- Requests filled from the settings ----

FillBordersRequest MakeFillBordersRequest(const ProcessSettings::Fillborder& s) {
  // The plain margins and the millimetre margins are both passed together with the unit, so
  // choosing between them is left to the filler. The page is not set here; the step adds it.
  FillBordersRequest r;
  r.enabled = s.on != 0;
  r.fillMode = s.fillcolor;
  r.unit = s.unit;
  r.left = s.left;
  r.right = s.right;
  r.top = s.top;
  r.bottom = s.bottom;
  r.leftMm = s.leftmm;
  r.rightMm = s.rightmm;
  r.topMm = s.topmm;
  r.bottomMm = s.bottommm;
  return r;
}

BlackBackgroundOptions MakeBlackBackgroundOptions(const ProcessSettings::Rmblackboard& s,
                                                  bool removeBackground, int32_t dpi) {
  BlackBackgroundOptions options;
  // The stain and border switches keep their default of 0, so these options ask for the background
  // removal alone.
  options.removeBackground = removeBackground ? 1 : 0;
  // Rounded to the nearest pixel: 2 mm at 300 dpi is 23.62, plus 0.5 is 24.12, cut to 24.
  options.spreadPx = MmToPixelsRounded(s.ratioarea, dpi);
  options.bandPx = MmToPixelsRounded(s.whiteframewid, dpi);
  options.threshold = s.threshold;
  options.includeColourPixels = s.includecolorpixel;
  options.fillMode = s.fillcolor;
  return options;
}

BlackBorderRemoverRequest MakeBorderOrStainRequest(const ProcessSettings& s, BorderPass pass,
                                                   const PageView& page) {
  const int dpi = page.dpi;
  BlackBorderRemoverRequest r;  // its defaults are the step's start values
  r.page = page;
  // The stain pass returns from inside this branch, so the two removal switches are never both set
  // by this function.
  if (pass == BorderPass::kStains) {
    const ProcessSettings::Rmstains& st = s.rmstains;
    r.removeStains = 1;
    r.threshold = st.threhold;
    r.stainMaxAreaMm2 = st.areamax;
    // For 1 mm at 200 dpi this gives 7.87 + 0.5 = 8.37, cut to 8. The sum is done in float here
    // instead of through MmToPixelsRounded.
    r.spreadPx = SaturatedCast(static_cast<float>(dpi) * (st.radius / 25.4f) + 0.5f);
    r.fillMode = st.fillcolor;
    r.makeComparison = (s.comparepic.bits & kCompareStains) ? 1 : 0;
    r.useDilatedCopy = st.usedalitedimage;
    return r;
  }
  const ProcessSettings::Rmblackborder& b = s.rmblackborder;
  r.removeBorders = 1;
  r.threshold = b.threhold;
  r.borderType = b.type;
  r.textRegion = b.region;
  r.fillMode = b.fillcolor;
  r.marginUnit = b.unit;
  // The order is left, top, right, bottom. MakeBindHoleRequest fills its sides as left, right,
  // top, bottom, so the two lists must not be copied from one to the other.
  r.marginPercent = {b.left, b.top, b.right, b.bottom};
  r.marginMm = {b.leftmm, b.topmm, b.rightmm, b.bottommm};
  // Corners go left-top, right-top, left-bottom, right-bottom, in percent here and in millimetres
  // below; marginUnit goes along to the remover with both sets.
  r.cornerPercent = {b.ignorelefttop, b.ignorerighttop, b.ignoreleftbottom, b.ignorerightbottom};
  r.cornerMm = {b.ignorelefttopmm, b.ignorerighttopmm, b.ignoreleftbottommm, b.ignorerightbottommm};
  r.ignoreSeal = b.ignoreseal;
  r.spreadPx = MmToPixelsRounded(b.ratio, dpi);
  r.largeSpreadPx = MmToPixelsRounded(b.largeratio, dpi);
  r.makeComparison = (s.comparepic.bits & kCompareBlackBorder) ? 1 : 0;
  // The border pass takes this switch from senseimprove, while the stain pass takes it from
  // usedalitedimage.
  r.useDilatedCopy = b.senseimprove;
  r.protectLines = b.protectline;
  return r;
}

BlackBorderRemoverRequest MakeBlackBackgroundRequest(const BlackBackgroundOptions& o, const PageView& page,
                                                     const uint8_t* thresholdedColourPlane) {
  BlackBorderRemoverRequest r;
  r.page = page;
  const bool colour = page.bitDepth == 24;
  // Dropped on a grey page even if the caller passes one, so the remover never gets a colour plane
  // beside a grey page.
  r.thresholdedColourPlane = colour ? thresholdedColourPlane : nullptr;
  r.threshold = o.threshold;
  r.removeStains = o.removeStains;
  r.removeBorders = o.removeBorders;
  r.removeBackground = o.removeBackground;
  r.spreadPx = o.spreadPx;
  r.bandPx = o.bandPx;
  r.includeColourPixels = o.includeColourPixels;
  r.fillMode = colour ? o.fillMode : 0;
  // This and the values below are fixed for the operation and do not come from the settings; the
  // spread is 10 pixels at any resolution.
  r.largeSpreadPx = 10;
  r.stainMaxAreaMm2 = 4.0f;
  // No comparison copy is made, which is why RemoveBlackBackground has nothing to return.
  r.makeComparison = 0;
  r.useDilatedCopy = 1;
  r.protectLines = 1;
  return r;
}

BindHoleRemoverRequest MakeBindHoleRequest(const ProcessSettings& s, const PageView& page) {
  const ProcessSettings::Bindhole& b = s.bindhole;
  BindHoleRemoverRequest r;
  r.page = page;
  r.makeComparison = (s.comparepic.bits & kCompareBindingHoles) ? 1 : 0;
  // Always on: the decision to run the step was taken by the caller, and bindhole.on is not read
  // here.
  r.enabled = 1;
  // The order is left, right, top, bottom, unlike the border remover's list.
  r.sidePercent = {b.left, b.right, b.top, b.bottom};
  r.areaMinMm2 = b.areamin;
  r.areaMaxMm2 = b.areamax;
  r.thresholdMin = b.thresholdmin;
  r.thresholdMax = b.thresholdmax;
  // Stays in millimetres, as the field's name says; the border request converts its distances to
  // pixels instead.
  r.radiusMm = b.radius;
  r.cornerPercent = {b.ignorelefttop, b.ignorerighttop, b.ignoreleftbottom, b.ignorerightbottom};
  // bindhole.backtype is not passed on.
  r.backgroundNotWhite = page.bitDepth == 24 && !IsMostlyWhite(page.color, page.width, page.height) ? 1 : 0;
  r.colourDelta = b.colordelta;
  r.fillMode = b.fillcolor;
  r.useDilatedCopy = b.usedalitedimage;
  return r;
}

BkColorRemoverRequest MakeBkColorRemoverRequest(const ProcessSettings::Rmbkcolor& s, const PageView& page) {
  BkColorRemoverRequest r;
  r.page = page;
  r.brightness = s.bright;
  r.contrast = s.contrast;
  r.darken = s.curve;
  r.colourDelta = s.colordelta;
  r.saturation = s.colorsatuation;
  r.colourRadiusMm = s.colorradius;
  r.rebuildMask = 1;
  r.colourPolicy = s.rmcolortype;
  r.textAware = s.strenstyle;
  r.keepColours = s.keepcontentcolor;
  r.pictureContrast = s.illstrationcontrast;
  r.pictureBrightness = s.illstrationbright;
  // The same strokewidth setting also drives the recolouring's openingPasses in
  // MakeBkColorChangerRequest, so a change to it reaches both operations.
  r.openingPasses = s.strokewidth;
  r.pictureKind = s.illstration;
  return r;
}

namespace {

// What the removal and the strengthening take alike from their settings.
template <class StampSettings>
RedStampProcessorRequest RedStampRequest(const StampSettings& s, const PageView& page, int32_t mode) {
  // A template because the two settings groups are separate types that share field names; renaming
  // one of these fields in either group stops that instance from compiling.
  RedStampProcessorRequest r;
  r.page = page;
  r.colourDelta = s.colordelta;
  r.saturation = s.colorsatuation;
  // A constant: page.dpi is not used for this field, whatever the page's own resolution.
  r.resolution = 300;
  r.minAreaMm2 = s.area;
  r.stampType = s.type;
  r.mode = mode;
  return r;
}

}  // namespace

RedStampProcessorRequest MakeRedStampRemovalRequest(const ProcessSettings::Rmredseal& s,
                                                    const PageView& page) {
  RedStampProcessorRequest r = RedStampRequest(s, page, kStampRemove);
  // The removal takes both strengths from the settings and fixes the clip; the strengthening below
  // does the reverse, fixing both strengths and taking the clip from strenvalue.
  r.eraseStrength = s.erase;
  r.textStrength = s.textstren;
  r.clipPerMille = 10;
  return r;
}

RedStampProcessorRequest MakeRedStampStrengtheningRequest(const ProcessSettings::Strenredseal& s,
                                                          const PageView& page) {
  RedStampProcessorRequest r = RedStampRequest(s, page, kStampStrengthen);
  r.eraseStrength = 20;
  r.textStrength = 10;
  r.clipPerMille = s.strenvalue;
  return r;
}

BkColorChangerRequest MakeBkColorChangerRequest(const ProcessSettings& s, const PageView& page) {
  BkColorChangerRequest r;
  r.page = page;
  r.page.imageName.clear();  // the batch step passes no name
  r.targetColour = s.modifycolor.bkcolor;
  // ChangeBkColor tests the same value to decide on the grey copy: 0 means neither a picture kind
  // nor a grey plane made for it.
  r.pictureKind = s.modifycolor.ignorepic;
  r.openingPasses = s.rmbkcolor.strokewidth;
  return r;
}

ColorRemoverRequest MakeColorRemoverRequest(const ProcessSettings::Rmcolor& s, const PageView& page) {
  ColorRemoverRequest r;
  r.page = page;
  r.removeType = s.type;
  r.colourDelta = s.colordelta;
  r.saturation = s.colorsatuation;
  // For 0.5 mm at 300 dpi this is 5.91 + 0.5 = 6.41, cut to 6. The font size below stays in
  // millimetres.
  r.radiusPx = MmToPixelsRounded(s.radius, page.dpi);
  r.fontSizeMm = s.fontsize;
  return r;
}

KeepMargins MakeKeepMargins(const ProcessSettings::Cutwhite& c, int32_t dpi) {
  KeepMargins keep;
  if (c.margin == 1) {
    // The pixels per millimetre are whole before the margins are multiplied: 300 dpi gives 11, not
    // 11.81, so a 5 mm margin keeps 55 pixels and not 59.
    const auto perMm = static_cast<float>(PixelsPerMm(dpi));
    // The product is cut, not rounded: 2.5 mm at 11 pixels per millimetre is 27.5 and becomes 27.
    keep.left = SaturatedCast(perMm * c.leftmm);
    keep.right = SaturatedCast(perMm * c.rightmm);
    keep.top = SaturatedCast(perMm * c.topmm);
    keep.bottom = SaturatedCast(perMm * c.bottommm);
  } else {
    // Any value of margin other than 1 lands here, and the resolution then plays no part.
    keep.left = c.leftpixel;
    keep.right = c.rightpixel;
    keep.top = c.toppixel;
    keep.bottom = c.bottompixel;
  }
  return keep;
}

// ---- Where each operation lives ----

// The field's name and its two accessors from one spelling of the field.
#define VELODOC_ENABLE_FIELD(field) \
#field, [](const ProcessSettings& s) -> int32_t { return static_cast<int32_t>(s.field); }, \
      [](ProcessSettings& s, int32_t v) { s.field = static_cast<decltype(s.field)>(v); }

const std::array<OperationHome, kOperationCount>& OperationHomes() {
  // Built once, on the first call. The macro supplies three initialisers per row, the field's
  // name, getter and setter, whose captureless lambdas become plain function pointers. A row too
  // many does not compile, but a missing one would leave a zeroed row with null pointers at the
  // end.
  static const std::array<OperationHome, kOperationCount> homes = {{
      {kOpRemoveBackground, "去底色", VELODOC_ENABLE_FIELD(rmbkcolor.on), "RemoveBkColor"},
      {kOpEnhance, "图像增强", VELODOC_ENABLE_FIELD(autocontrast.on), "EnhanceImage"},
      {kOpFillBorders, "用颜色填充边", VELODOC_ENABLE_FIELD(fillborder.on), "FillBorders"},
      {kOpRemoveBlackBackground, "去黑底", VELODOC_ENABLE_FIELD(rmblackboard.on), "RemoveBlackBackground"},
      {kOpRemoveBlackBorder, "去黑边", VELODOC_ENABLE_FIELD(rmblackborder.on), "RemoveBordersOrStains"},
      {kOpRemoveBindingHoles, "去装订孔", VELODOC_ENABLE_FIELD(bindhole.on), "RemoveBindHoles"},
      {kOpRemoveStains, "去污点", VELODOC_ENABLE_FIELD(rmstains.on), "RemoveBordersOrStains"},
      {kOpDeskew, "校正", VELODOC_ENABLE_FIELD(correct.on), "DetectSkewAngle, KeepOriginalSize"},
      {kOpCenterContent, "内容居中", VELODOC_ENABLE_FIELD(center.on), "CenterContent"},
      {kOpCutWhiteEdges, "白色背景切白边", VELODOC_ENABLE_FIELD(cutwhite.on), "CutWhiteBorders"},
      {kOpCutByBackground, "根据背景色切边", VELODOC_ENABLE_FIELD(cutbybkcolor.on), "CutEdgeByBkColor"},
      {kOpRemoveRedStamp, "去除红色印章", VELODOC_ENABLE_FIELD(rmredseal.on), "RemoveRedStamps"},
      {kOpStrengthenRedStamp, "加强红色印章", VELODOC_ENABLE_FIELD(strenredseal.on), "StrengthenRedStamps"},
      {kOpRemoveBlankPage, "去白页", VELODOC_ENABLE_FIELD(rmblankpage.on), "DetectBlankPage"},
      {kOpChangeBackground, "修改背景色", VELODOC_ENABLE_FIELD(modifycolor.on), "ChangeBkColor"},
      {kOpRotateByText, "按文字方向旋正", VELODOC_ENABLE_FIELD(rotatetextdirect.on), "RotateByTextDirection"},
      {kOpRemoveColour, "去除彩色", VELODOC_ENABLE_FIELD(rmcolor.on), "RemoveColour"},
      {kOpBinarizeText, "文字二值化", VELODOC_ENABLE_FIELD(binarize.on), "BinarizeText"},
      {kOpDeskewByPaper, "按纸张区域纠偏", VELODOC_ENABLE_FIELD(correctbypaper.on), "DetectSkewAngle"},
      // The savers write the resolution (engine/ImageSaving.cpp); no step.
      {kOpChangeDpi, "修改DPI", VELODOC_ENABLE_FIELD(dpi.on), "the savers"},
      {kOpFixedOutputSize, "固定输定尺寸", VELODOC_ENABLE_FIELD(output.on), "FitOutputSize"},
  }};
  return homes;
}

#undef VELODOC_ENABLE_FIELD

const std::array<ResultStep, 11>& ResultSequence() {
  using E = CImageProcessor;
  using S = IPipelineSteps;
  // The rows' order is the running order, so moving one changes the page the later steps receive.
  // The fixed output size stands last so that no other step in this table cuts or turns the
  // finished canvas. A new step also needs the array's size changed here and in the header.
  static const std::array<ResultStep, 11> sequence = {{
      {kOpCenterContent, false, 0, [](E& e, S& s) { s.CenterContent(e); }},
      {kOpCutByBackground, true, 0, [](E& e, S& s) { s.CutEdgeByBkColor(e); }},
      {kOpCutWhiteEdges, false, 0,
       [](E& e, S& s) {
         // The margins are computed when the step runs, from the settings at that moment, with the
         // horizontal resolution used for all four sides. The edges found go straight to the
         // engine to be kept.
         e.KeepCutWhiteEdges(s.CutWhiteBorders(e, MakeKeepMargins(e.Settings().cutwhite, e.Planes().xDpi)));
       }},
      {kOpRemoveRedStamp, true, 0, [](E& e, S& s) { s.RemoveRedStamps(e); }},
      // With both red-stamp operations on only the removal runs.
      {kOpStrengthenRedStamp, true, kOpRemoveRedStamp, [](E& e, S& s) { s.StrengthenRedStamps(e); }},
      {kOpRemoveBlankPage, false, 0, [](E& e, S& s) { e.MarkFrameBlank(s.DetectBlankPage(e)); }},
      {kOpChangeBackground, true, 0, [](E& e, S& s) { s.ChangeBkColor(e); }},
      {kOpRotateByText, false, 0, [](E& e, S& s) { s.RotateByTextDirection(e); }},
      {kOpRemoveColour, true, 0, [](E& e, S& s) { s.RemoveColour(e); }},
      {kOpBinarizeText, false, 0, [](E& e, S& s) { s.BinarizeText(e); }},
      {kOpFixedOutputSize, false, 0,
       [](E& e, S& s) { s.FitOutputSize(e, e.Settings().output.widpixel, e.Settings().output.heipixel); }},
  }};
  return sequence;
}

IPipelineSteps& ProgramPipelineSteps() {
  // One object serves every engine, so a data member added to CPipelineSteps would be shared
  // between their workers; per-page state belongs in the engine or on the step's stack.
  static CPipelineSteps steps;
  return steps;
}

}  // namespace velodoc
