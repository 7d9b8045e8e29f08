#pragma once
// The steps of the pipeline that belong to the analysers and cleaners, behind
// one small seam. The pipeline (engine/Pipeline.cpp) decides which steps run,
// in which order, on which planes and with which of the engine's records; each
// step then calls the module that owns the operation.
//
// CPipelineSteps is the program's set: each step calls the module of its
// operation. Tests derive from CPipelineSteps to record the calls.
//
// Every step runs on the worker that owns the engine. Before deskewing a step
// works on the engine's planes (e.Planes(): gray, color, page size width x
// height); after deskewing on the result (e.Result(): one buffer of the
// engine, 8-bit grey or 24-bit colour, with its own size), in the order of
// ResultSequence() (below, beside OperationHomes()).
//
// What a step may touch. It reads the engine's copies of the settings and
// criteria (e.Settings(), e.Detect()) and the page (e.Planes(), e.Result(),
// through the views below); it changes the planes or the result in place, or
// hands the result a new page. It writes no other record of the engine: what
// it measures or makes besides the page it returns, and the engine keeps it
// (the skew search its SkewResult, the removers their RemoverComparisons, the
// white-border cut its ContentEdges, the blank-page check its verdict, the
// inspection its InspectionResult).
//
// How an operation's step is written. Its row in OperationHomes() (below)
// names its bit, its enable field and its step; the step is already declared
// here and the pipeline already calls it where the operation runs. Writing it
// touches the operation's own module and its CPipelineSteps member in
// PipelineSteps.cpp, nothing else:
//
//   1. The page. The request's first field is the page view the engine gives:
//        r.page = e.PlanesView(colour);   // before deskewing: the planes
//        r.page = e.ResultView(&grey);    // after: the result; `grey` (an
//                                         // ImageBuffer on the stack) receives
//                                         // a colour result's grey copy
//      The planes are borrowed for the call; the module changes them in place
//      or only reads them.
//   2. The settings. The module reads its own group of the engine's copy,
//      e.Settings().<group> (core/ProcessSettings.h): pass the group, or, when
//      the module's request has fields of its own, fill them in one function
//      beside the step (MakeFillBordersRequest, MakeBlackBackgroundOptions and
//      MakeKeepMargins below are such functions).
//   3. The call. Build the module's class in the step (its working buffers go
//      with it when the step returns); only a class whose state the engine
//      keeps from call to call (the blank-page detector, the content centring,
//      the skew detector) is the engine's, reached through its accessor. Show
//      the request to the engine's tap just before the call, e.Tap(r), or give
//      a module helper that builds its request itself e.TapFor<Request>()
//      (IRequestTap below). The module reports nothing but its result: a
//      failure the operator must hear of is the step's to post
//      (engine/EngineNotice.h).
//   4. The result. A module that changes the page in place needs nothing more.
//      A module that makes a new page (a cut, a turn, a new size) returns it as
//      an ImageBuffer of 8 or 24 bits, and the step hands it over:
//        e.SetResult(std::move(page));
//      The engine owns it from then on and frees the page it replaces. A
//      remover's comparison copies are the step's return value (a
//      RemoverComparisons); the pipeline hands them to the engine. No buffer
//      of the step outlives the call.
//
// The engine links every module folder below it (engine/CMakeLists.txt), so
// the step only includes its module's header.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/BkColorEdgeCutter.h"
#include "analysis/ContentEdges.h"
#include "analysis/SkewDetector.h"
#include "cleanup/BindHoleRemover.h"
#include "cleanup/BkColorChanger.h"
#include "cleanup/BkColorRemover.h"
#include "cleanup/BlackBorderRemover.h"
#include "cleanup/ColorRemover.h"
#include "cleanup/RedStampProcessor.h"
#include "core/Operations.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/RequestSeen.h"
#include "imaging/EdgeFill.h"

namespace velodoc {

class CImageProcessor;
struct BlankPageDetectorRequest;
struct ContentCenterRequest;
struct ImageEnhancerRequest;
struct OutputSizeRequest;
struct SkewRequest;
struct TextBinarizerRequest;
struct TextComponentFinderRequest;
struct TextDirectionAnalyzerRequest;
struct WhiteBorderRequest;

// Every request a step hands its module, shown first to the engine's tap
// (CImageProcessor::SetRequestTap) with the engine as it is at that moment.
// The program sets no tap; a test derives to see what each module receives.
class IRequestTap {
 public:
  virtual ~IRequestTap() = default;
  virtual void Seen(const CImageProcessor&, const BkColorRemoverRequest&) {}       // 0x1
  virtual void Seen(const CImageProcessor&, const ImageEnhancerRequest&) {}        // 0x4
  virtual void Seen(const CImageProcessor&, const BlackBorderRemoverRequest&) {}   // 0x200, 0x10, 0x8; checks
  virtual void Seen(const CImageProcessor&, const BindHoleRemoverRequest&) {}      // 0x100
  virtual void Seen(const CImageProcessor&, const FillBordersRequest&) {}          // 0x8000
  virtual void Seen(const CImageProcessor&, const SkewRequest&) {}                 // 0x2, 0x100000; check
  virtual void Seen(const CImageProcessor&, const ContentCenterRequest&) {}        // 0x20
  virtual void Seen(const CImageProcessor&, const BkColorEdgeCutterRequest&) {}    // 0x80
  virtual void Seen(const CImageProcessor&, const TextComponentFinderRequest&) {}  // 0x40
  virtual void Seen(const CImageProcessor&, const WhiteBorderRequest&) {}          // 0x40
  virtual void Seen(const CImageProcessor&, const RedStampProcessorRequest&) {}    // 0x400, 0x800
  virtual void Seen(const CImageProcessor&, const BlankPageDetectorRequest&) {}    // 0x1000; check
  virtual void Seen(const CImageProcessor&, const BkColorChangerRequest&) {}       // 0x2000
  virtual void Seen(const CImageProcessor&, const TextDirectionAnalyzerRequest&) {}  // 0x4000; check
  virtual void Seen(const CImageProcessor&, const ColorRemoverRequest&) {}           // 0x40000
  virtual void Seen(const CImageProcessor&, const TextBinarizerRequest&) {}          // 0x80000
  virtual void Seen(const CImageProcessor&, const OutputSizeRequest&) {}             // 0x20000
};

// The options of the black-background removal (0x8), fields in the order the
// remover's wrappers take them.
struct BlackBackgroundOptions {
  uint8_t removeStains = 0;
  uint8_t removeBorders = 0;
  uint8_t removeBackground = 0;
  int32_t spreadPx = 0;
  int32_t bandPx = 0;
  int32_t threshold = 0;
  uint8_t includeColourPixels = 0;
  int32_t fillMode = 0;
};

// The margins the white-border cut keeps, in pixels.
struct KeepMargins {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Which removal the border-and-stain step runs in its one remover call.
enum class BorderPass { kStains, kBlackBorders };

// A comparison copy a remover hands the engine (by moving its page in): the
// page before the removal with the removed areas marked, 8-bit grey or
// 24-bit colour. The engine owns it until the page is written.
struct ComparisonCopy {
  ImageBuffer page;
  bool requested = false;  // the remover's last call asked for one
};

// The comparison copies of one removal step, each of the remover that ran
// (none of the others). The engine keeps each one given: whether the call
// asked for it always, its page only when the call made one (a call that made
// none leaves the page of an earlier call where it is).
struct RemoverComparisons {
  std::optional<ComparisonCopy> borderGrey;
  std::optional<ComparisonCopy> borderColour;
  std::optional<ComparisonCopy> holeColour;
};

// What the inspection measured: the check bits of the items that ran, and
// each item's measurement (0 for an item that did not run).
struct InspectionResult {
  int32_t checkBits = 0;
  float skew = 0.0f;        // 0x1: the skew angle in degrees
  float borderArea = 0.0f;  // 0x4: the black borders' area in mm²
  int32_t borderCount = 0;  //      and their number
  float stainArea = 0.0f;   // 0x8: the stains' area in mm²
  int32_t stainCount = 0;   //      and their number
  uint8_t blankPage = 0;    // 0x10: the page is blank
  int32_t textAngle = 0;    // 0x20: 0, 90, 180 or 270
  int32_t sizeClass = 0;    // 0x40: 4 A4, 2 A3, 1 A2, 0 none
};

class IPipelineSteps {
 public:
  virtual ~IPipelineSteps() = default;

  // ---- On the page's planes, before deskewing (e.Planes(), at the page size) ----

  // 0x1 去底色: depth 8 (the grey plane; the colour plane goes along when the
  // source has one) or 24 (the colour plane).
  virtual void RemoveBkColor(CImageProcessor& e, int32_t depth) = 0;
  // 0x4 图像增强: on the colour plane (and the grey plane recomputed) when
  // colour, else on the grey plane alone.
  virtual void EnhanceImage(CImageProcessor& e, bool colour) = 0;
  // 0x200 去污点 or 0x10 去黑边: one remover call for the chosen pass; returns
  // the remover's two comparison copies.
  virtual RemoverComparisons RemoveBordersOrStains(CImageProcessor& e, BorderPass pass,
                                                   const std::string& name) = 0;
  // 0x100 去装订孔: the colour variant for a 24-bit source, else the grey one;
  // returns the remover's colour comparison copy.
  // The removers' request comes from e.Settings().bindhole and the binding-hole
  // bit of e.Settings().comparepic.
  virtual RemoverComparisons RemoveBindHoles(CImageProcessor& e, bool colourVariant,
                                             const std::string& name) = 0;
  // 0x8000 用颜色填充边: the colour plane (colour) or the grey plane, outside
  // the margins of e.Settings().fillborder.
  virtual void FillBorders(CImageProcessor& e, bool colour) = 0;
  // 0x8 去黑底 on a colour page (the colour plane) or a grey page.
  virtual void RemoveBlackBackground(CImageProcessor& e, bool colour, const BlackBackgroundOptions& options,
                                     const std::string& name) = 0;

  // ---- Deskew (0x2 校正, 0x100000 按纸张区域纠偏) ----

  // The skew of `page`: the planes in the engine or, for the paper-area
  // correction, their thresholded copies; with the engine's levelled copy and
  // deskew settings. The engine keeps the angle found (KeepSkewAngle).
  virtual SkewResult DetectSkewAngle(CImageProcessor& e, const PageView& page, int32_t maxAngle,
                                     int32_t method, bool paperArea) = 0;
  // After the turn (the turned page is the result), with correct.keepsize on
  // and 0x2 on: cuts the turned page back to the page size into the colour
  // plane (colour) or the grey plane. True when the plane now holds the
  // page-size window, which then becomes the result; false leaves the turned
  // page as the result.
  virtual bool KeepOriginalSize(CImageProcessor& e, bool colour) = 0;

  // ---- On the result, after deskewing (a colour result is a page processed in colour) ----

  virtual void CenterContent(CImageProcessor& e) = 0;     // 0x20 内容居中
  virtual void CutEdgeByBkColor(CImageProcessor& e) = 0;  // 0x80 根据背景色切边 (colour only)
  // 0x40 白色背景切白边: the edges of the cut (none found: all -1).
  virtual ContentEdges CutWhiteBorders(CImageProcessor& e, const KeepMargins& keep) = 0;
  virtual void RemoveRedStamps(CImageProcessor& e) = 0;      // 0x400 去除红色印章 (colour only)
  virtual void StrengthenRedStamps(CImageProcessor& e) = 0;  // 0x800 加强红色印章 (colour only)
  // 0x1000 去白页: true when the page is blank.
  virtual bool DetectBlankPage(CImageProcessor& e) = 0;
  virtual void ChangeBkColor(CImageProcessor& e) = 0;          // 0x2000 修改背景色 (colour only)
  virtual void RotateByTextDirection(CImageProcessor& e) = 0;  // 0x4000 按文字方向旋正
  virtual void RemoveColour(CImageProcessor& e) = 0;           // 0x40000 去除彩色 (colour only)
  virtual void BinarizeText(CImageProcessor& e) = 0;           // 0x80000 文字二值化
  // 0x20000 固定输定尺寸 to width x height.
  virtual void FitOutputSize(CImageProcessor& e, int32_t width, int32_t height) = 0;

  // ---- Inspection ----

  // The checks of the inspection sequence on the decoded page (first frame),
  // each when the engine's criteria (e.Detect()) turn it on, in this order;
  // returns the check bits of the items that ran and their measurements
  // (InspectionResult; 0x80 measures nothing: the page's DPI is reported).
  // The planes are as they were afterwards.
  virtual InspectionResult InspectImage(CImageProcessor& e) = 0;
};

// The program's steps: each calls its operation's module; the README lists
// what runs.
class CPipelineSteps : public IPipelineSteps {
 public:
  void RemoveBkColor(CImageProcessor& e, int32_t depth) override;
  void EnhanceImage(CImageProcessor& e, bool colour) override;
  RemoverComparisons RemoveBordersOrStains(CImageProcessor& e, BorderPass pass,
                                           const std::string& name) override;
  RemoverComparisons RemoveBindHoles(CImageProcessor& e, bool colourVariant,
                                     const std::string& name) override;
  void FillBorders(CImageProcessor& e, bool colour) override;
  void RemoveBlackBackground(CImageProcessor& e, bool colour, const BlackBackgroundOptions& options,
                             const std::string& name) override;
  SkewResult DetectSkewAngle(CImageProcessor& e, const PageView& page, int32_t maxAngle, int32_t method,
                             bool paperArea) override;
  bool KeepOriginalSize(CImageProcessor& e, bool colour) override;
  void CenterContent(CImageProcessor& e) override;
  void CutEdgeByBkColor(CImageProcessor& e) override;
  ContentEdges CutWhiteBorders(CImageProcessor& e, const KeepMargins& keep) override;
  void RemoveRedStamps(CImageProcessor& e) override;
  void StrengthenRedStamps(CImageProcessor& e) override;
  bool DetectBlankPage(CImageProcessor& e) override;
  void ChangeBkColor(CImageProcessor& e) override;
  void RotateByTextDirection(CImageProcessor& e) override;
  void RemoveColour(CImageProcessor& e) override;
  void BinarizeText(CImageProcessor& e) override;
  void FitOutputSize(CImageProcessor& e, int32_t width, int32_t height) override;
  InspectionResult InspectImage(CImageProcessor& e) override;
};

// The inspection's text angle from the scores of the page as it lies and
// turned by -90, -180 and -270 degrees: 0, 90, 180 or 270, the first highest
// score (ties keep the earlier angle).
int32_t InspectionTextAngle(const std::array<int32_t, 4>& scores);

// ---- The requests filled from the settings, one function per operation ----

// 0x8000: the fill-edges request from its settings group.
FillBordersRequest MakeFillBordersRequest(const ProcessSettings::Fillborder& settings);

// 0x8: the black-background options; removeBackground is 1 when the operation
// is on, the two distances trunc(mm / 25.4 x dpi + 0.5).
BlackBackgroundOptions MakeBlackBackgroundOptions(const ProcessSettings::Rmblackboard& settings,
                                                  bool removeBackground, int32_t dpi);

// 0x200 / 0x10: the remover's request for the stain pass or the black-border
// pass on `page` (the planes before deskewing, depth 24 for a colour source);
// millimetres become pixels as trunc(mm / 25.4 x dpi + 0.5).
BlackBorderRemoverRequest MakeBorderOrStainRequest(const ProcessSettings& settings, BorderPass pass,
                                                   const PageView& page);

// 0x8: the remover's request for the black background on a colour page (with
// the page's colour plane reduced by BinarizeByMean, or null when coloured
// pixels may belong to the background) or a grey page (bitDepth 8, white
// paint whatever the options' fill mode).
BlackBorderRemoverRequest MakeBlackBackgroundRequest(const BlackBackgroundOptions& options,
                                                     const PageView& page,
                                                     const uint8_t* thresholdedColourPlane);

// 0x100: the hole remover's request from the settings; the colour variant
// (page depth 24) tells paper that is not mostly white.
BindHoleRemoverRequest MakeBindHoleRequest(const ProcessSettings& settings, const PageView& page);

// 0x1: the background remover's request on `page` (the planes before
// deskewing; depth 24 takes a colour path, 8 the grey path), the class mask
// rebuilt.
BkColorRemoverRequest MakeBkColorRemoverRequest(const ProcessSettings::Rmbkcolor& settings,
                                                const PageView& page);

// 0x400 / 0x800: the red-stamp request on a colour result: removal from
// rmredseal (clipPerMille 10), strengthening from strenredseal (eraseStrength
// 20, textStrength 10); resolution 300 either way.
RedStampProcessorRequest MakeRedStampRemovalRequest(const ProcessSettings::Rmredseal& settings,
                                                    const PageView& page);
RedStampProcessorRequest MakeRedStampStrengtheningRequest(const ProcessSettings::Strenredseal& settings,
                                                          const PageView& page);

// 0x2000: the recolouring request; the picture detection's stroke width
// comes from rmbkcolor.strokewidth.
BkColorChangerRequest MakeBkColorChangerRequest(const ProcessSettings& settings, const PageView& page);

// 0x40000: the colour remover's request; radiusPx = trunc(rmcolor.radius /
// 25.4 x dpi + 0.5).
ColorRemoverRequest MakeColorRemoverRequest(const ProcessSettings::Rmcolor& settings, const PageView& page);

// 0x40: the margins the white-border cut keeps: in millimetres (margin 1)
// trunc(dpi x 0.03937008) pixels per millimetre times each margin,
// truncated; else the pixel margins as they are.
KeepMargins MakeKeepMargins(const ProcessSettings::Cutwhite& settings, int32_t dpi);

// ---- The edge operations with the caller's settings ----
//
// Each works on the engine's result and hands a new page to it; the steps
// call them with the engine's settings, the manual window with its own.

// 0x20: centres the result's content with the settings given.
void CenterResultContent(CImageProcessor& e, const ProcessSettings::Center& settings);

// 0x80: cuts a colour result by its background colour with the options given
// (their page is the result's); a grey result stays as it is.
void CutResultByBkColor(CImageProcessor& e, const BkColorEdgeCutterRequest& options);

// 0x40: cuts the white borders of the result, the 24-bit cut on a colour
// result, the 8-bit cut on a grey one, keeping the margins given. Content is
// searched on the result itself with settings.allobj on, else on its
// text-only copy; the threshold and the max-cut limits come from `settings`.
// Returns the edges of the cut (all -1 when it did not run).
ContentEdges CutResultWhiteBorders(CImageProcessor& e, bool enabled, float checkScale,
                                   const KeepMargins& keep, const ProcessSettings::Cutwhite& settings);

// 0x20000: puts the result on the canvas of the output size (width x height
// asked for, then the rules of `output`, papers at the page's resolution or at
// dpi.dst). Runs when forced or when the operation runs in this pass, and not
// on a result that already is such a canvas.
void FitResultToOutputSize(CImageProcessor& e, int32_t width, int32_t height, bool force,
                           const ProcessSettings::Output& output, const ProcessSettings::Dpi& dpi);

// ---- Where each operation lives ----

// One row per operation: its bit, its display name, its enable flag in the
// settings (the field's name and its accessors) and the step that runs it.
struct OperationHome {
  int32_t bit;
  const char* name;
  const char* enableField;
  int32_t (*enabled)(const ProcessSettings&);
  void (*setEnabled)(ProcessSettings&, int32_t);
  const char* step;
};

// The 21 rows in the operation table's order. The processing enable flags
// (ProcessSettings::EnableFlag) must agree with it.
const std::array<OperationHome, kOperationCount>& OperationHomes();

// One step of the sequence on the result, after deskewing: its operation,
// whether it runs on grey pages too, an operation whose being on leaves it
// out (0 for none) and its call.
struct ResultStep {
  int32_t bit;
  bool colourOnly;
  int32_t unlessBit;
  void (*run)(CImageProcessor& e, IPipelineSteps& steps);
};

// The steps on the result in the order they run; a grey page takes those
// that are not colour-only.
const std::array<ResultStep, 11>& ResultSequence();

// The one shared instance of the program's steps (they keep no state: every
// engine's own state lives in the engine).
IPipelineSteps& ProgramPipelineSteps();

}  // namespace velodoc
