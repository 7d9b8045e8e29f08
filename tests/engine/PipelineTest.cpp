// The pipeline: the built-in sequence and the operator's order, the colour
// and grey branches, the enable flags of processing and of the blank-page
// search, the steps that run for real (fill edges, the paper-area copies, the
// turn by the detected angle, blank pages), multi-page TIFF frames one by one,
// and the failures of a run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Notice.h"
#include "engine/ImageProcessor.h"
#include "imaging/Rotation.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// Records every step the pipeline calls, with the pass (-1 in the built-in
// sequence) and the frame, then runs the program's step (so the steps that
// exist still work). Hooks let a test look at the engine or answer for a step.
class RecordingSteps : public CPipelineSteps {
 public:
  // A plain record filled by brace initialisation in Note, so the field order (name, pass, frame)
  // must stay as it is.
  struct Call {
    std::string what;
    int pass = -1;
    int frame = 0;
  };
  // Kept in call order and never cleared. Tests compare the whole list, so an extra step fails a
  // test just as a missing one does.
  std::vector<Call> calls;
  // Runs after the call is noted and before the program's removal, so the hook sees the planes
  // exactly as the step receives them.
  std::function<void(CImageProcessor&, int32_t depth)> onBkColor;
  // Runs after the program's detector and gets its result by reference. What the hook writes to
  // found.angle is what the pipeline is given, which lets a test turn a page without needing a
  // really skewed one.
  std::function<void(CImageProcessor&, bool paper, SkewResult& found)> onSkew;
  PageView skewPage;  // the page of the last skew search, valid during onSkew
  std::function<bool(CImageProcessor&, bool colour)> keepSize;  // default: the program's (not built)
  std::function<bool(CImageProcessor&)> blank;                  // default: the real detector

  // Drops the pass and the frame. Tests that care about those read the calls themselves.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.what);
    return names;
  }

  void RemoveBkColor(CImageProcessor& e, int32_t depth) override {
    Note(e, "RemoveBkColor " + std::to_string(depth));
    if (onBkColor) onBkColor(e, depth);
    CPipelineSteps::RemoveBkColor(e, depth);
  }
  void EnhanceImage(CImageProcessor& e, bool colour) override {
    Note(e, "Enhance" + Kind(colour));
    CPipelineSteps::EnhanceImage(e, colour);
  }
  // One step serves both removals and the pass tells them apart: a value other than kStains is
  // recorded as "Borders".
  RemoverComparisons RemoveBordersOrStains(CImageProcessor& e, BorderPass pass,
                                           const std::string& name) override {
    Note(e, pass == BorderPass::kStains ? "Stains" : "Borders");
    return CPipelineSteps::RemoveBordersOrStains(e, pass, name);
  }
  RemoverComparisons RemoveBindHoles(CImageProcessor& e, bool colourVariant,
                                     const std::string& name) override {
    Note(e, "BindHoles" + Kind(colourVariant));
    return CPipelineSteps::RemoveBindHoles(e, colourVariant, name);
  }
  void RemoveBlackBackground(CImageProcessor& e, bool colour, const BlackBackgroundOptions& o,
                             const std::string& name) override {
    Note(e, "BlackBackground" + Kind(colour));
    lastBlackBackground = o;
    CPipelineSteps::RemoveBlackBackground(e, colour, o, name);
  }
  // The view is copied into skewPage before the detector and the hook run, so onSkew can read the
  // very page that was searched.
  SkewResult DetectSkewAngle(CImageProcessor& e, const PageView& page, int32_t maxAngle, int32_t method,
                             bool paper) override {
    Note(e, paper ? "Skew paper" : "Skew");
    skewPage = page;
    SkewResult found = CPipelineSteps::DetectSkewAngle(e, page, maxAngle, method, paper);
    if (onSkew) onSkew(e, paper, found);
    return found;
  }
  // With a hook set, the program's step is not run at all, and the hook's return value is the
  // answer the pipeline acts on.
  bool KeepOriginalSize(CImageProcessor& e, bool colour) override {
    Note(e, "KeepSize" + Kind(colour));
    return keepSize ? keepSize(e, colour) : CPipelineSteps::KeepOriginalSize(e, colour);
  }
  // Recorded only: the base step is not called, so the page goes on unchanged. The call has no
  // colour argument, so the branch is asked of the engine.
  void CenterContent(CImageProcessor& e) override { Note(e, "Center" + Kind(e.ProcessedInColour())); }
  void CutEdgeByBkColor(CImageProcessor& e) override { Note(e, "CutByColour"); }
  // Keeps the margins for inspection and returns default edges without calling the program's step.
  ContentEdges CutWhiteBorders(CImageProcessor& e, const KeepMargins& keep) override {
    Note(e, "CutWhite" + Kind(e.ProcessedInColour()));
    lastKeep = keep;
    return {};
  }
  void RemoveRedStamps(CImageProcessor& e) override { Note(e, "RemoveRed"); }
  void StrengthenRedStamps(CImageProcessor& e) override { Note(e, "StrengthenRed"); }
  // The hook replaces the detector instead of following it, so a test can declare any frame blank
  // whatever its pixels.
  bool DetectBlankPage(CImageProcessor& e) override {
    Note(e, "Blank" + Kind(e.ProcessedInColour()));
    return blank ? blank(e) : CPipelineSteps::DetectBlankPage(e);
  }
  void ChangeBkColor(CImageProcessor& e) override { Note(e, "ChangeBk"); }
  void RotateByTextDirection(CImageProcessor& e) override {
    Note(e, "TextDirection" + Kind(e.ProcessedInColour()));
  }
  void RemoveColour(CImageProcessor& e) override { Note(e, "RemoveColour"); }
  void BinarizeText(CImageProcessor& e) override { Note(e, "Binarize" + Kind(e.ProcessedInColour())); }
  void FitOutputSize(CImageProcessor& e, int32_t w, int32_t h) override {
    Note(e, "FitOutput" + Kind(e.ProcessedInColour()) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  InspectionResult InspectImage(CImageProcessor& e) override {
    Note(e, "Inspect");
    return {};
  }

  BlackBackgroundOptions lastBlackBackground;
  KeepMargins lastKeep;

 private:
  // The leading space is part of the name: "Blank" + Kind(true) gives "Blank colour", the form the
  // expected lists use.
  static std::string Kind(bool colour) { return colour ? " colour" : " grey"; }
  // Passes().current means something only under an operator's order, so it is recorded only when
  // userOrder is set. An ordered run of four operations gives passes 0, 1, 2, 3. The frame is read
  // at the moment of the call, which ties each step to the TIFF page being worked on.
  void Note(CImageProcessor& e, std::string what) {
    calls.push_back({std::move(what), e.Passes().userOrder ? e.Passes().current : -1, e.Source().frameIndex});
  }
};

// Starting from the defaults with an empty mask, a test switches on just the operations it is
// about, and the list of recorded steps stays short enough to compare in full.
ProcessSettings NoOperations() {
  ProcessSettings s = DefaultProcessSettings();
  s.EnableOnly(0);
  return s;
}

ProcessSettings AllOperations() {
  ProcessSettings s = DefaultProcessSettings();
  s.EnableOnly(kEveryOperation);
  return s;
}

// A copy of the operation table in its own order. Passing it to an engine selects the built-in
// sequence; only a list that differs from the table is run as the operator's order, one pass per
// operation.
std::vector<OperationOrderEntry> TableOrder() {
  return {OperationTable().begin(), OperationTable().end()};
}

// The table with the entries of two bits exchanged.
std::vector<OperationOrderEntry> Swapped(int32_t a, int32_t b) {
  // Both bits must be in the table, because the two positions found are exchanged without a check
  // for the end. Exchanging two entries is enough to make the list differ and so to switch the
  // engine to ordered passes.
  std::vector<OperationOrderEntry> order = TableOrder();
  auto pa = std::find_if(order.begin(), order.end(), [a](const auto& e) { return e.bit == a; });
  auto pb = std::find_if(order.begin(), order.end(), [b](const auto& e) { return e.bit == b; });
  std::iter_swap(pa, pb);
  return order;
}

// A page of one value (grey) or one colour.
BmpImage Plain(int width, int height, int bits, uint8_t value, int dpi = 300) {
  // For 8 bits the value is an index into the grey palette; for 24 bits it goes into all three
  // channels, which gives a neutral grey. The fill covers the whole buffer.
  BmpImage page;
  page.Allocate(width, height, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, dpi, dpi);
  std::fill(page.pixels.begin(), page.pixels.end(), value);
  return page;
}

// A source file in src/ and an engine over it writing to out/.
struct PageRun {
  // The declaration order matters. The first constructor builds outDir from dir, so dir must come
  // before it, and being first it is also destroyed last, after the engine.
  TempFolder dir;
  fs::path source;
  fs::path outDir;
  std::string name;
  RecordingSteps steps;
  // Declared after steps, so the engine is destroyed before the recorder it points to.
  std::unique_ptr<CImageProcessor> e;

  // Creates and fills src/ but leaves out/ uncreated, so a test can check whether a run made the
  // output folder.
  PageRun(const BmpImage& page, const ProcessSettings& settings,
          std::vector<OperationOrderEntry> order = TableOrder(), const std::string& fileName = "page.png",
          ImageFormat format = ImageFormat::kPng)
      : outDir(dir / "out"), name(fileName) {
    fs::create_directory(dir / "src");
    source = dir / "src" / fileName;
    WriteSource(source, page, format);
    Make(settings, std::move(order));
  }
  // Over an existing file, writing to `out`.
  PageRun(const fs::path& file, const fs::path& out, const ProcessSettings& settings,
          std::vector<OperationOrderEntry> order = TableOrder())
      : source(file), outDir(out), name(PathToUtf8(file.filename())) {
    Make(settings, std::move(order));
  }
  // Builds a fresh engine and drops the previous one, so a test can call it again to pass step
  // flags, which the constructors do not take. source must be set by then. The engine keeps the
  // address of the steps member, so a PageRun must stay where it was built.
  void Make(const ProcessSettings& settings, std::vector<OperationOrderEntry> order,
            const ScanStepFlags& flags = {}) {
    e = std::make_unique<CImageProcessor>(settings, std::move(order), flags);
    e->SetPipelineSteps(&steps);
    e->SetSourcePath(source);
  }
  fs::path OutDir() const { return outDir; }
  // Reads the file first and stops there if that fails. Success means the page was processed, not
  // that the output file exists: tests that look at the output call WriteResults afterwards.
  bool Process() {
    if (!e->ReadWholeFile(source)) return false;
    return e->ProcessImage(source, OutDir(), name, 0, true);
  }
};

// ---- The built-in sequence and the branches ----

TEST(BuiltInSequence, EveryOperationOnAColourPage) {
  // With the table's order every enabled operation takes part in a single run, so this list also
  // fixes which operations share one step or give way to another.
  PageRun run(MakePage(40, 30, 24, 300, true), AllOperations());
  ASSERT_TRUE(run.Process());
  // Stains before borders (only stains), both deskews in one detection on the
  // paper copies, only the red-stamp removal, 修改DPI left to the savers.
  const std::vector<std::string> expected = {
      "RemoveBkColor 24",       "Enhance colour", "Stains",          "BindHoles colour",
      "BlackBackground colour", "Skew paper",     "Center colour",   "CutByColour",
      "CutWhite colour",        "RemoveRed",      "Blank colour",    "ChangeBk",
      "TextDirection colour",   "RemoveColour",   "Binarize colour", "FitOutput colour 2480x3508"};
  EXPECT_EQ(run.steps.Names(), expected);
  for (const auto& c : run.steps.calls) EXPECT_EQ(c.pass, -1) << c.what;
  EXPECT_EQ(run.e->Passes().userOrder, 0);
  EXPECT_EQ(run.e->OutputBits(), 24);
}

// Which background removal runs, in which branch, and the depth written.
struct BranchCase {
  // Becomes part of the test's name, so it must be unique within the suite and hold only letters,
  // digits and underscores, as GoogleTest requires.
  const char* label;
  int bits;
  int retainColour;
  int allPictures;
  const char* bkColor;  // the RemoveBkColor call, "" for none
  // True only for a 24-bit source whose colour is retained. A colour page with retaincolor off is
  // handled as grey from the start.
  bool colourBranch;
  int outputBits;
};

class Branches : public ::testing::TestWithParam<BranchCase> {};

// All operations are switched on, so a step that does not appear is absent because of the branch
// or the allpic setting and not because it was disabled.
TEST_P(Branches, DepthBranchAndOutput) {
  const BranchCase& c = GetParam();
  ProcessSettings s = AllOperations();
  s.filesave.retaincolor = static_cast<Flag8>(c.retainColour);
  s.rmbkcolor.allpic = static_cast<Flag8>(c.allPictures);
  PageRun run(MakePage(40, 30, c.bits, 300, true), s);
  ASSERT_TRUE(run.Process());
  const std::vector<std::string> names = run.steps.Names();
  // No background removal at all, or exactly the one named.
  const auto bk = std::find_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("RemoveBkColor", 0) == 0; });
  // A list without any removal is turned into an empty string, which lets the cases state "no
  // call" and "this call" in the same field.
  EXPECT_EQ(bk == names.end() ? std::string() : *bk, c.bkColor);
  // These four work on colour alone, so the check goes both ways: present in the colour branch and
  // absent from the grey one.
  for (const char* colourOnly : {"CutByColour", "RemoveRed", "ChangeBk", "RemoveColour"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), colourOnly) != names.end(), c.colourBranch) << colourOnly;
  }
  const std::string kind = c.colourBranch ? " colour" : " grey";
  // Steps that exist in both branches must carry the suffix of the branch taken. A step run in the
  // wrong branch has another name and is not found.
  for (const std::string step : {"Enhance", "BlackBackground", "Center", "CutWhite", "Blank", "Binarize"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), step + kind), names.end()) << step;
  }
  // The binding holes follow the source depth, not filesave.retaincolor.
  const std::string holes = c.bits == 24 ? "BindHoles colour" : "BindHoles grey";
  EXPECT_NE(std::find(names.begin(), names.end(), holes), names.end());
  EXPECT_EQ(run.e->OutputBits(), c.outputBits);

  // The depth announced by the engine is checked again in the decoded file, so a saver that
  // converts on its own would be noticed.
  ASSERT_TRUE(run.e->WriteResults());
  ImageDecoder decoder;
  BmpImage written;
  ASSERT_TRUE(decoder.Decode(ReadBytes(run.OutDir() / "page.png"), ImageFormat::kPng, written));
  EXPECT_EQ(written.BitCount(), c.outputBits);
}

// The cases differ in one input at a time. A 24-bit page loses the background removal when allpic
// is 0, drops to 8 bits when colour is not kept, and a bilevel page gets no removal even with
// allpic set.
INSTANTIATE_TEST_SUITE_P(Cases, Branches,
                         ::testing::Values(BranchCase{"ColourKept", 24, 1, 1, "RemoveBkColor 24", true, 24},
                                           BranchCase{"ColourKeptNotAllPictures", 24, 1, 0, "", true, 24},
                                           BranchCase{"ColourNotKept", 24, 0, 1, "RemoveBkColor 8", false, 8},
                                           BranchCase{"Grey", 8, 1, 1, "RemoveBkColor 8", false, 8},
                                           BranchCase{"Bilevel", 1, 1, 1, "", false, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(BuiltInSequence, StepRecordsFromTheSettings) {
  ProcessSettings s = NoOperations();
  s.rmblackboard.on = 1;
  s.rmblackboard.ratioarea = 0.5f;      // 5.9 -> 6 at 300 DPI
  s.rmblackboard.whiteframewid = 2.0f;  // 23.6 -> 24
  s.rmblackboard.threshold = 99;
  s.rmblackboard.fillcolor = 1;
  s.cutwhite.on = 1;
  s.cutwhite.margin = 1;
  // The two steps convert millimetres differently. The black-background sizes use the full 300 /
  // 25.4 = 11.81 px/mm and round the product, while the margins cut the factor to 11 first: 3 mm
  // gives 33 px here, not the 35 that 11.81 would give.
  s.cutwhite.leftmm = 3.0f;  // 11 px/mm at 300 DPI
  s.cutwhite.rightmm = 2.5f;
  PageRun run(MakePage(40, 30, 8, 300), s);
  ASSERT_TRUE(run.Process());
  const BlackBackgroundOptions& o = run.steps.lastBlackBackground;
  EXPECT_EQ(o.removeBackground, 1);
  // The sum is 0 only when both flags are 0, so the record asks for the background alone and does
  // not bring in stains or borders.
  EXPECT_EQ(o.removeStains + o.removeBorders, 0);
  EXPECT_EQ(o.spreadPx, 6);
  EXPECT_EQ(o.bandPx, 24);
  EXPECT_EQ(o.threshold, 99);
  EXPECT_EQ(o.fillMode, 1);  // passed on; the grey remover does not use it
  EXPECT_EQ(run.steps.lastKeep.left, 33);
  EXPECT_EQ(run.steps.lastKeep.right, 27);  // trunc(11 x 2.5)
}

// ---- The operator's order ----

TEST(OperatorOrder, SwappedEntriesRunOnePassPerOperation) {
  ProcessSettings s = NoOperations();
  // Two pairs that the built-in sequence collapses: stains with borders, and removing with
  // strengthening red stamps. The same four flags therefore give two calls in the table's order
  // and four in an operator's order.
  s.rmstains.on = 1;
  s.rmblackborder.on = 1;
  s.rmredseal.on = 1;
  s.strenredseal.on = 1;
  {
    // The table's order: the built-in sequence, stains and removal only.
    PageRun run(MakePage(20, 20, 24, 300), s);
    ASSERT_TRUE(run.Process());
    EXPECT_EQ(run.steps.Names(), (std::vector<std::string>{"Stains", "RemoveRed"}));
  }
  {
    // Stains and borders exchanged: the same operations, each in a pass of
    // its own in the list's order.
    PageRun run(MakePage(20, 20, 24, 300), s, Swapped(kOpRemoveBlackBorder, kOpRemoveStains));
    ASSERT_TRUE(run.Process());
    EXPECT_EQ(run.e->Passes().userOrder, 1);
    ASSERT_EQ(run.steps.calls.size(), 4u);
    EXPECT_EQ(run.steps.Names(),
              (std::vector<std::string>{"Stains", "Borders", "RemoveRed", "StrengthenRed"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.steps.calls[static_cast<size_t>(i)].pass, i);
    // The pass list holds just the enabled operations, so disabled entries of the operator's list
    // take no pass number. After the run current is 4, one past the last pass.
    ASSERT_EQ(run.e->Passes().operations.size(), 4u);
    EXPECT_EQ(run.e->Passes().operations[0].bit, kOpRemoveStains);
    EXPECT_EQ(run.e->Passes().current, 4);
  }
}

TEST(OperatorOrder, EachPassStartsFromTheLastResult) {
  ProcessSettings s = NoOperations();
  s.rmbkcolor.on = 1;
  s.rmbkcolor.contrast = 0;  // no table: the darkening curve keeps black black
  s.fillborder.on = 1;
  // Unit 0 takes the edges as a percentage of the page: 10 % of 40 columns is 4, so columns 0 to 3
  // are painted white and column 4 is the first left alone.
  s.fillborder.unit = 0;
  s.fillborder.left = 10.0f;  // columns 0..3 of 40
  s.fillborder.right = s.fillborder.top = s.fillborder.bottom = 0.0f;
  // Reports what the background removal finds in column 0. The start value -1 differs from both
  // possible pixels, 0 and 255, so a removal that never ran cannot pass. The hook refers to the
  // local variable seen, which is alive because Process runs inside this function.
  auto firstColumnAtBkColor = [](PageRun& run) {
    int seen = -1;
    run.steps.onBkColor = [&seen](CImageProcessor& e, int32_t) { seen = e.Planes().gray.Row(5)[0]; };
    EXPECT_TRUE(run.Process());
    return seen;
  };
  PageRun builtIn(Plain(40, 20, 8, 0), s);
  // The page is black all over, so 0 here means the white edge had not been painted yet when the
  // removal ran.
  EXPECT_EQ(firstColumnAtBkColor(builtIn), 0);  // background removal before the fill
  PageRun ordered(Plain(40, 20, 8, 0), s, Swapped(kOpRemoveBackground, kOpFillBorders));
  EXPECT_EQ(firstColumnAtBkColor(ordered), 255);  // the fill's pass came first
  ASSERT_EQ(ordered.e->Result().bitCount, 8);
  // Column 0 shows that the fill survived the later removal pass, and column 4 that the removal
  // left black pixels black, so both passes worked on the same page.
  EXPECT_EQ(ordered.e->Result().Row(5)[0], 255);
  EXPECT_EQ(ordered.e->Result().Row(5)[4], 0);
}

TEST(OperatorOrder, DeskewPassesAndSizeKeepingOnlyForDeskew) {
  ProcessSettings s = NoOperations();
  s.correct.on = 1;
  s.correct.keepsize = 1;
  s.correctbypaper.on = 1;
  // The exchanged operations are both disabled. The swap only makes the list differ from the
  // table, which gives each deskew a pass of its own without changing their order.
  PageRun run(MakePage(30, 20, 8, 300), s, Swapped(kOpRemoveColour, kOpBinarizeText));
  std::vector<std::pair<int, int>> pageSizes;
  // Reports one degree for both searches and notes the page size each one starts from. The second
  // entry shows what the first pass handed on.
  run.steps.onSkew = [&](CImageProcessor& e, bool, SkewResult& found) {
    pageSizes.emplace_back(e.Planes().width, e.Planes().height);
    found.angle = 1.0f;
  };
  // Stands in for the program's step: it puts a page-size plane in place and returns true. The
  // next search then sees 30 x 20 instead of the grown canvas.
  run.steps.keepSize = [](CImageProcessor& e, bool colour) {
    EXPECT_FALSE(colour);
    e.Planes().gray = ImageBuffer(e.Planes().width, e.Planes().height, 8, 7);  // the page-size window
    return true;
  };
  ASSERT_TRUE(run.Process());
  // KeepSize follows the first search only, although keepsize stays on for the whole run: the
  // setting belongs to correct and does not reach correctbypaper.
  EXPECT_EQ(run.steps.Names(), (std::vector<std::string>{"Skew", "KeepSize grey", "Skew paper"}));
  // A turn by 1 degree grows the 30 x 20 canvas to 31 x 21; the deskew pass
  // keeps the page size, the paper-area pass does not.
  EXPECT_EQ(pageSizes, (std::vector<std::pair<int, int>>{{30, 20}, {30, 20}}));
  EXPECT_EQ(run.e->Result().width, 31);
  EXPECT_EQ(run.e->Result().height, 21);
}

// With no enabled operation the ordered run has no pass at all, so the result has to come from the
// loaded page itself and not from a last pass.
TEST(OperatorOrder, NothingEnabledWritesThePageUnchanged) {
  const BmpImage page = MakePage(33, 21, 24, 300);
  PageRun run(page, NoOperations(), Swapped(kOpDeskew, kOpEnhance));
  ASSERT_TRUE(run.Process());
  EXPECT_TRUE(run.e->Passes().operations.empty());
  ASSERT_TRUE(run.e->HasResult());
  ASSERT_TRUE(run.e->WriteResults());
  ImageDecoder decoder;
  BmpImage written;
  ASSERT_TRUE(decoder.Decode(ReadBytes(run.OutDir() / "page.png"), ImageFormat::kPng, written));
  EXPECT_EQ(written.Width(), 33);
  EXPECT_EQ(written.BitCount(), 24);
  // Only the 3 x 33 = 99 pixel bytes of each row are compared, which leaves row padding out of the
  // test.
  for (int y = 0; y < 21; ++y)
    ASSERT_TRUE(std::equal(page.Row(y), page.Row(y) + 3 * 33, written.Row(y))) << y;
}

// A colour page that no step reads in grey gets no grey plane; every other
// page has one.
TEST(BuiltInSequence, GreyPlaneOnlyWhenTheRunReadsIt) {
  struct Case {
    int bits;
    int retainColour;
    int32_t op;  // 0: none
    int mode;
    // Whether a grey plane is expected. For a 24-bit page with colour kept this depends on need:
    // centring and inspection read grey, while a run without steps, or a blank search without
    // flags, does not.
    bool grey;
  } cases[] = {{24, 1, 0, kModeProcess, false},
               {24, 1, 0, kModeBlankSearch, false},
               {24, 1, kOpCenterContent, kModeProcess, true},
               {24, 0, 0, kModeProcess, true},
               {8, 1, 0, kModeProcess, true},
               {24, 1, 0, kModeInspect, true}};
  for (const Case& c : cases) {
    ProcessSettings s = NoOperations();
    s.filesave.retaincolor = static_cast<Flag8>(c.retainColour);
    if (c.op) s.SetEnableFlag(c.op, 1);
    PageRun run(MakePage(20, 10, c.bits, 300), s);
    run.e->SetMode(c.mode);
    ASSERT_TRUE(run.Process());
    // A grey plane that became the result counts as made.
    const bool greyMade =
        !run.e->Planes().gray.Empty() || (run.e->HasResult() && run.e->Result().bitCount == 8);
    EXPECT_EQ(greyMade, c.grey) << c.bits << c.retainColour << c.op << c.mode;
    // Only a processing run has a file to check. There the saved depth must be right even when no
    // grey plane was made: 24 for a kept colour page, otherwise 8.
    if (c.mode == kModeProcess) {
      ASSERT_TRUE(run.e->WriteResults());
      ImageDecoder decoder;
      BmpImage written;
      ASSERT_TRUE(decoder.Decode(ReadBytes(run.OutDir() / "page.png"), ImageFormat::kPng, written));
      EXPECT_EQ(written.BitCount(), c.bits == 24 && c.retainColour ? 24 : 8);
    }
  }
}

// ---- Enable flags ----

TEST(EnableFlags, ProcessingReadsTheSettingsAndNeverChangeOfDpi) {
  CImageProcessor e(AllOperations(), TableOrder(), ScanStepFlags{});
  for (const OperationOrderEntry& entry : OperationTable())
    EXPECT_EQ(e.IsOperationEnabled(entry.bit), entry.bit != kOpChangeDpi) << entry.name;
  EXPECT_FALSE(e.IsOperationEnabled(0x200000));
  // Settings() gives access to the engine's own record, so the change counts at the next question
  // without building a new engine.
  e.Settings() = NoOperations();
  // The DPI flag is now the only one set and its operation still answers false; that change is
  // left to the savers.
  e.Settings().dpi.on = 1;
  for (const OperationOrderEntry& entry : OperationTable()) EXPECT_FALSE(e.IsOperationEnabled(entry.bit));
}

// Every operation's row: the display name of the operation table, and an
// enable field that is the one ProcessSettings maps its bit to, both ways.
TEST(EnableFlags, EachOperationHasOneHome) {
  const auto& homes = OperationHomes();
  for (size_t i = 0; i < homes.size(); ++i) {
    const OperationHome& home = homes[i];
    // Rows are paired with the operation table by index, so the two tables must keep the same
    // order as well as the same entries.
    EXPECT_EQ(home.bit, OperationTable()[i].bit) << home.enableField;
    EXPECT_EQ(home.name, OperationTable()[i].name) << home.enableField;
    EXPECT_TRUE(home.step && *home.step) << home.name;

    ProcessSettings s = DefaultProcessSettings();
    // The defaults may have operations switched on, so every field is cleared first; otherwise the
    // flags read below could not be traced to this row.
    for (const OperationHome& other : homes) other.setEnabled(s, 0);
    home.setEnabled(s, 1);
    for (const OperationOrderEntry& entry : OperationTable())
      EXPECT_EQ(s.EnableFlag(entry.bit), entry.bit == home.bit ? 1 : 0)
          << home.enableField << " / " << entry.name;

    // The opposite direction: the flag is set through its bit and read through each row's field.
    // The first half tests EnableFlag and this one SetEnableFlag, so a wrong entry in either
    // mapping is caught.
    ProcessSettings t = DefaultProcessSettings();
    for (const OperationHome& other : homes) other.setEnabled(t, 0);
    t.SetEnableFlag(home.bit, 1);
    for (const OperationHome& other : homes)
      EXPECT_EQ(other.enabled(t), &other == &home ? 1 : 0) << home.name << " sets " << other.enableField;
  }
}

TEST(EnableFlags, BlankPageSearchReadsTheStepFlags) {
  // All settings are on and all step flags off. In the search mode every operation must then
  // answer false, which shows that the settings are not consulted.
  CImageProcessor e(AllOperations(), TableOrder(), ScanStepFlags{});
  e.SetMode(kModeBlankSearch);
  for (const OperationOrderEntry& entry : OperationTable()) EXPECT_FALSE(e.IsOperationEnabled(entry.bit));
  // The operation bits that have a step flag. Operations of the table outside this list cannot be
  // switched on for a blank-page search, even with every flag set.
  const int32_t withFlag[] = {0x1,   0x2,   0x4,   0x8,   0x10,   0x20,   0x40,   0x80,
                              0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x20000};
  // The values are positional, one per field and 16 in all. A field added to the struct later
  // needs its own entry here, or it keeps its default and its operation is not tested as enabled.
  e.SetScanSteps(ScanStepFlags{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  for (const OperationOrderEntry& entry : OperationTable()) {
    const bool flagged = std::find(std::begin(withFlag), std::end(withFlag), entry.bit) != std::end(withFlag);
    EXPECT_EQ(e.IsOperationEnabled(entry.bit), flagged) << entry.name;
  }
}

TEST(EnableFlags, EngineCopiesTheStepFlagsWhenBuilt) {
  ScanStepFlags& global = TheScanStepFlags();
  // The flags are shared by the whole test process, so they are put back at the end. The check
  // before that is an EXPECT and not an ASSERT, because an ASSERT would leave the function before
  // the restore.
  const ScanStepFlags saved = global;
  global.ScanStepCorrect = 1;
  CImageProcessor e;
  // Cleared after the engine is built and before it is asked. A true answer can then come only
  // from the engine's own copy.
  global.ScanStepCorrect = 0;
  e.SetMode(kModeBlankSearch);
  EXPECT_TRUE(e.IsOperationEnabled(kOpDeskew));
  global = saved;
}

struct SearchCase {
  const char* label;
  // A pointer to the struct's field, so each case can name the single flag it switches on and one
  // test body serves them all.
  uint8_t ScanStepFlags::*flag;
  std::vector<std::string> steps;
};

class BlankSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(BlankSearch, OnePassOfTheBuiltInSequenceWithTheStepFlags) {
  const SearchCase& c = GetParam();
  // Every enable flag of the settings on and an operator's list that differs:
  // neither counts in the search.
  PageRun run(MakePage(30, 20, 24, 300), AllOperations(), Swapped(kOpRemoveStains, kOpRemoveBlackBorder));
  ScanStepFlags flags;
  flags.*c.flag = 1;
  // Built a second time because the constructor has no parameter for step flags. Settings and
  // order are repeated, since the new engine takes nothing over from the old one.
  run.Make(AllOperations(), Swapped(kOpRemoveStains, kOpRemoveBlackBorder), flags);
  run.e->SetMode(kModeBlankSearch);
  ASSERT_TRUE(run.Process());
  EXPECT_EQ(run.steps.Names(), c.steps);
  for (const auto& call : run.steps.calls) EXPECT_EQ(call.pass, -1);
}

// Each case has one flag and expects one step. Strengthening red stamps is seen here because the
// removal, which wins when both are on, has its flag off.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankSearch,
    ::testing::Values(SearchCase{"BlankPage", &ScanStepFlags::ScanStepRmBlankPage, {"Blank colour"}},
                      SearchCase{"RemoveRedStamps", &ScanStepFlags::ScanStepRmRedSeal, {"RemoveRed"}},
                      SearchCase{
                          "StrengthenRedStamps", &ScanStepFlags::ScanStepStrenRedSeal, {"StrengthenRed"}},
                      SearchCase{"Stains", &ScanStepFlags::ScanStepRmStains, {"Stains"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BlankSearch, WritesNothingToDisk) {
  TiffDocument doc;
  PageRun run(doc.source, doc.dir / "out", NoOperations());
  ScanStepFlags flags;
  flags.ScanStepRmBlankPage = 1;
  run.Make(NoOperations(), TableOrder(), flags);
  run.e->SetMode(kModeBlankSearch);
  // Calling every frame blank makes the whole document blank. In a processing run that is the case
  // where DeleteBlankPageOutput removes the output; in a search it must return false.
  run.steps.blank = [](CImageProcessor&) { return true; };
  ASSERT_TRUE(run.Process());
  EXPECT_EQ(run.steps.calls.size(), 3u);  // every frame looked at
  EXPECT_TRUE(run.e->DocumentIsBlank());
  EXPECT_FALSE(run.e->WriteResults());
  EXPECT_FALSE(run.e->DeleteBlankPageOutput());
  EXPECT_FALSE(fs::exists(run.OutDir()));  // no frames, no folder
}

// ---- Steps that run for real ----

struct FillCase {
  const char* label;
  int bits;
  int retainColour;
};

class FillEdges : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillEdges, TenMillimetresAt300DpiPaintColumnsUpTo118) {
  const FillCase& c = GetParam();
  ProcessSettings s = NoOperations();
  s.filesave.retaincolor = static_cast<Flag8>(c.retainColour);
  s.fillborder.on = 1;
  s.fillborder.unit = 1;
  s.fillborder.leftmm = 10.0f;  // 118.11 px, not rounded
  s.fillborder.rightmm = s.fillborder.topmm = s.fillborder.bottommm = 0.0f;
  PageRun run(Plain(200, 6, c.bits, 0), s);
  ASSERT_TRUE(run.Process());
  // False for the 24-bit page whose colour is not kept: its result has one byte per pixel, so both
  // the row stride and the bytes checked follow the result and not the source.
  const bool colour = c.bits == 24 && c.retainColour;
  const int bpp = colour ? 3 : 1;
  ASSERT_TRUE(run.e->HasResult());
  const int64_t stride = colour ? RgbRowStride(200) : GrayRowStride(200);
  for (int y = 0; y < 6; ++y) {
    const uint8_t* row = run.e->Result().Data() + y * stride;
    // The edge is compared as a fraction: column 118 is painted because 118 <= 118.11 and column
    // 119 is not, so 119 columns turn white. Rounding the width or counting from 1 would move this
    // border.
    for (int x = 0; x < 200; ++x)
      for (int k = 0; k < bpp; ++k) ASSERT_EQ(row[bpp * x + k], x <= 118 ? 255 : 0) << x << "," << y;
  }
}

// The pipeline fills the edges only through the step: a step that does
// nothing leaves the page as it is.
TEST(FillEdgesStep, ThePipelineFillsOnlyThroughItsStep) {
  struct NoFill : RecordingSteps {
    // RecordingSteps does not override FillBorders, so in the other tests the real fill runs and
    // leaves no entry in their call lists. This override only notes the branch and paints nothing.
    void FillBorders(CImageProcessor&, bool colour) override { fills.push_back(colour); }
    std::vector<bool> fills;
  };
  for (int bits : {8, 24}) {
    ProcessSettings s = NoOperations();
    s.fillborder.on = 1;
    PageRun run(Plain(40, 6, bits, 0), s);
    NoFill steps;
    // Replaces the recorder that PageRun installed, so it has to come before Process.
    run.e->SetPipelineSteps(&steps);
    ASSERT_TRUE(run.Process());
    EXPECT_EQ(steps.fills, std::vector<bool>{bits == 24}) << bits;
    ASSERT_TRUE(run.e->HasResult());
    const ImageBuffer& r = run.e->Result();
    EXPECT_TRUE(std::all_of(r.pixels.begin(), r.pixels.end(), [](uint8_t v) { return v == 0; })) << bits;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FillEdges,
                         ::testing::Values(FillCase{"Grey", 8, 1}, FillCase{"Colour", 24, 1},
                                           FillCase{"ColourNotKept", 24, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Deskew, TurnsByTheNegativeOfTheDetectedAngle) {
  ProcessSettings s = NoOperations();
  s.correct.on = 1;
  const BmpImage page = MakePage(41, 31, 24, 300, true);
  PageRun run(page, s);
  run.steps.onSkew = [](CImageProcessor&, bool, SkewResult& found) { found.angle = 3.0f; };
  ASSERT_TRUE(run.Process());
  EXPECT_TRUE(run.e->Planes().gray.Empty());  // the turn consumed the planes
  EXPECT_TRUE(run.e->Planes().color.Empty());

  // A second engine decodes the same file, so the expected image starts from the same planes,
  // including the grey one derived from colour.
  CImageProcessor direct;
  ASSERT_TRUE(direct.ReadWholeFile(run.source));
  ASSERT_TRUE(direct.LoadImageFile(run.source, true));
  RotationPage p{direct.Planes().gray.Data(), direct.Planes().color.Data(), 41, 31, 8, 24, 300, 300};
  ImageBuffer expected;
  // The detector reported 3.0, so the turn is made with -3.0. Fill colour and interpolation are
  // taken from the same settings as the run, which keeps the comparison valid if the defaults
  // change.
  ASSERT_TRUE(
      RotateByAngle(p, -3.0, s.correct.fillcolor, s.correct.inter, s.correct.fillcolor, true, expected));
  ASSERT_EQ(run.e->Result().width, expected.width);
  ASSERT_EQ(run.e->Result().height, expected.height);
  EXPECT_EQ(run.e->Result().bitCount, 24);
  EXPECT_EQ(run.e->Result().pixels, expected.pixels);
}

TEST(Deskew, WithoutADetectorTheAngleStaysZeroAndThePageIsNotTurned) {
  ProcessSettings s = NoOperations();
  s.correct.on = 1;
  s.correct.method = 2;  // the levelled copy is made first and freed after the turn
  PageRun run(MakePage(30, 20, 8, 300), s);
  bool levelled = false;
  // The levelled copy has to be looked at from inside the search: by the end of the run it has
  // been freed, as the check after Process confirms.
  run.steps.onSkew = [&](CImageProcessor& e, bool, SkewResult&) {
    levelled = !e.Planes().levelled.Empty() && e.Planes().clipLow == 1.0f;
  };
  ASSERT_TRUE(run.Process());
  EXPECT_TRUE(levelled);
  EXPECT_TRUE(run.e->Planes().levelled.Empty());
  EXPECT_EQ(run.e->SkewAngle(), 0.0f);
  // No turn by 0 degrees (it would grow the page to 31 x 21 and resample it):
  // the page itself is the result.
  CImageProcessor direct;
  ASSERT_TRUE(direct.ReadWholeFile(run.source));
  ASSERT_TRUE(direct.LoadImageFile(run.source, true));
  EXPECT_EQ(run.e->Result().width, 30);
  EXPECT_EQ(run.e->Result().height, 20);
  EXPECT_EQ(run.e->Result().pixels, direct.Planes().gray.pixels);
}

class PaperCopies : public ::testing::TestWithParam<int> {};

TEST_P(PaperCopies, ThresholdedAtTheMeanAndInvertedForLighterPaper) {
  const int lighter = GetParam();
  ProcessSettings s = NoOperations();
  s.correctbypaper.on = 1;
  s.correctbypaper.paperlighter = lighter;
  // Left half grey 100, right half 200: the mean is 150.
  BmpImage page = Plain(10, 4, 24, 0);
  // Half the pixels are 100 and half 200, so the threshold lies well away from both values and
  // each half falls clearly on one side.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) std::fill_n(page.Row(y) + 3 * x, 3, x < 5 ? 100 : 200);
  PageRun run(page, s);
  std::vector<uint8_t> grey, colour;
  // The view is valid only during the hook, so the rows are copied out here and compared after the
  // run. The grey sample is row 1 and the colour sample row 2.
  run.steps.onSkew = [&](CImageProcessor&, bool paper, SkewResult& found) {
    EXPECT_TRUE(paper);
    found.angle = 1.0f;
    // The search sees the thresholded copies.
    const PageView& searched = run.steps.skewPage;
    for (int x = 0; x < 10; ++x) grey.push_back(searched.gray[GrayRowStride(searched.width) + x]);
    for (int x = 0; x < 30; ++x) colour.push_back(searched.color[2 * RgbRowStride(searched.width) + x]);
  };
  ASSERT_TRUE(run.Process());
  // Grey 100 lies below the mean and becomes 0, and 200 becomes 255. With paperlighter set the
  // copies are inverted, so the two values change places.
  const uint8_t dark = lighter ? 255 : 0, light = lighter ? 0 : 255;
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(grey[static_cast<size_t>(x)], x < 5 ? dark : light) << x;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(colour[static_cast<size_t>(3 * x + k)], x < 5 ? dark : light) << x;
  }
  // The page itself was turned, not the copies.
  EXPECT_EQ(run.e->OutputBits(), 24);
  ASSERT_EQ(run.e->Result().bitCount, 24);
  EXPECT_GT(run.e->Result().width, 10);  // the turned canvas
  // Byte 3 is the first channel of pixel 1, in the left half. A value near 100 can only come from
  // the page, as the copies hold just 0 and 255; the margin of 1 allows for interpolation.
  EXPECT_NEAR(run.e->Result().Row(2)[3], 100, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaperCopies, ::testing::Values(0, 1));

struct BlankCase {
  const char* label;
  int blackRows;  // of 40
  bool blank;
};

class BlankPage : public ::testing::TestWithParam<BlankCase> {};

// No blank hook is set, so the real detector decides. Twenty black rows of 40 make 1000 of 2000
// pixels dark, far over the 1 % limit, while the white page has none.
TEST_P(BlankPage, TheDetectorRunsOnTheResult) {
  const BlankCase& c = GetParam();
  ProcessSettings s = NoOperations();
  s.rmblankpage.on = 1;
  s.rmblankpage.type = 0;  // by threshold: at most 1 % dark pixels
  BmpImage page = Plain(50, 40, 8, 255);
  for (int y = 0; y < c.blackRows; ++y) std::fill_n(page.Row(y), 50, 0);
  PageRun run(page, s);
  ASSERT_TRUE(run.Process());
  EXPECT_EQ(run.e->DocumentIsBlank(), c.blank);
  EXPECT_EQ(run.e->BlankPageDetector().IsBlank(), c.blank);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankPage,
                         ::testing::Values(BlankCase{"White", 0, true}, BlankCase{"HalfBlack", 20, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Multi-page TIFF ----

class Frames : public ::testing::TestWithParam<bool> {};

TEST_P(Frames, ProcessedOneByOneAndRebuilt) {
  const bool ordered = GetParam();
  TiffDocument doc;
  ProcessSettings s = NoOperations();
  s.center.on = 1;
  s.fillborder.on = 1;
  s.fillborder.unit = 0;
  s.fillborder.left = 10.0f;  // the first 6 columns of each page
  s.fillborder.right = s.fillborder.top = s.fillborder.bottom = 0.0f;
  // Exchanging these two puts centring into the first pass and the fill into the second. In the
  // table's order both happen in one run per frame.
  PageRun run(doc.source, doc.dir / "out", s,
              ordered ? Swapped(kOpFillBorders, kOpCenterContent) : TableOrder());
  ASSERT_TRUE(run.Process());
  std::vector<std::pair<std::string, int>> seen;
  // Only centring shows up, although the fill is on too. The suffix shows that the branch is
  // chosen per frame: the middle page is colour and its neighbours are grey.
  for (const auto& c : run.steps.calls) seen.emplace_back(c.what, c.frame);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"Center grey", 0}, {"Center colour", 1}, {"Center grey", 2}}));
  if (ordered) {
    for (const auto& c : run.steps.calls) EXPECT_EQ(c.pass, 0);  // centring's pass comes first
  }
  // Processed frames wait in the temporary folder until WriteResults joins them into the output,
  // after which the folder must be gone.
  EXPECT_TRUE(fs::is_directory(doc.TempFolderPath()));
  ASSERT_TRUE(run.e->WriteResults());
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
  const auto dirs = ReadTiffWithLibtiff(doc.Out("doc.tif"));
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0].bitsPerSample, 1);
  EXPECT_EQ(dirs[1].samplesPerPixel, 3);
  for (size_t i = 0; i < 3; ++i) {
    // The frames are 60, 61 and 62 pixels wide, so the width tells which source frame ended up in
    // which place.
    EXPECT_EQ(dirs[i].width, static_cast<uint32_t>(60 + i));
    for (uint32_t y = 0; y < dirs[i].height; ++y)
      ASSERT_GE(TIFFGetR(dirs[i].rgba[y * dirs[i].width]), 235u) << i << "," << y;  // white (JPEG page)
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Frames, ::testing::Values(false, true));

struct BlankFramesCase {
  const char* label;
  std::vector<int> blankFrames;
  // The distinct frame widths serve as names: with frame 1 blank, 60 and 62 remain.
  std::vector<uint32_t> widthsLeft;  // of the rebuilt file; empty: the document is dropped
};

class BlankFrames : public ::testing::TestWithParam<BlankFramesCase> {};

TEST_P(BlankFrames, LeftOutOfTheRebuiltFileAndTheDocumentDroppedOnlyWhenAllAreBlank) {
  const BlankFramesCase& c = GetParam();
  TiffDocument doc;
  ProcessSettings s = NoOperations();
  s.rmblankpage.on = 1;
  PageRun run(doc.source, doc.dir / "out", s);
  // Answers by frame number, so the pixels of the test document do not matter.
  run.steps.blank = [&c](CImageProcessor& e) {
    return std::find(c.blankFrames.begin(), c.blankFrames.end(), e.Source().frameIndex) !=
           c.blankFrames.end();
  };
  fs::create_directory(run.OutDir());
  // The old file makes the deletion visible. Without it, the check that no output exists would
  // pass even if DeleteBlankPageOutput did nothing.
  WriteBytes(doc.Out("doc.tif"), {1, 2, 3});  // an earlier output
  ASSERT_TRUE(run.Process());
  EXPECT_EQ(run.e->DocumentIsBlank(), c.widthsLeft.empty());
  // What the batch does after the run.
  if (run.e->DocumentIsBlank())
    EXPECT_TRUE(run.e->DeleteBlankPageOutput());
  else
    EXPECT_TRUE(run.e->WriteResults());
  // Holds for both endings: writing the output and dropping the document each remove the temporary
  // frames.
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
  if (c.widthsLeft.empty()) {
    EXPECT_FALSE(fs::exists(doc.Out("doc.tif")));
    return;
  }
  std::vector<uint32_t> widths;
  for (const auto& d : ReadTiffWithLibtiff(doc.Out("doc.tif"))) widths.push_back(d.width);
  EXPECT_EQ(widths, c.widthsLeft);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankFrames,
                         ::testing::Values(BlankFramesCase{"None", {}, {60, 61, 62}},
                                           BlankFramesCase{"Middle", {1}, {60, 62}},
                                           BlankFramesCase{"AllButFirst", {1, 2}, {60}},
                                           BlankFramesCase{"All", {0, 1, 2}, {}}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Failures ----

TEST(Failures, AFrameThatCannotBeWrittenFailsTheRun) {
  TiffDocument doc;
  PageRun run(doc.source, doc.dir / "out", NoOperations());
  // With a file in its place the output folder cannot be created, so storing the first frame
  // fails. The file's single byte must still be there afterwards.
  WriteBytes(doc.dir / "out", {0});  // the output folder is a file
  EXPECT_FALSE(run.Process());
  EXPECT_EQ(ReadBytes(doc.dir / "out"), std::vector<uint8_t>{0});
  EXPECT_TRUE(run.e->TempFrames().empty());
}

TEST(Failures, ALaterFrameThatCannotBeDecodedFailsTheRunAndLeavesNothing) {
  for (bool ordered : {false, true}) {
    TiffDocument doc;
    // The first frame stays readable, so it has already been processed when the second one fails.
    // The run must then clean up what it stored for the first.
    BreakSecondFrame(doc.source);
    PageRun run(doc.source, doc.dir / "out", NoOperations(),
                ordered ? Swapped(kOpDeskew, kOpEnhance) : TableOrder());
    EXPECT_FALSE(run.Process()) << ordered;
    EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
    EXPECT_FALSE(fs::exists(doc.Out("doc.tif")));
  }
}

TEST(Failures, AnUndecodableSourceRunsNothing) {
  TempFolder dir;
  const fs::path source = dir / "bad.jpg";
  WriteBytes(source, {0xFF, 0xD8, 0xFF, 0x00, 0x01});
  // All operations are on, so an empty call list shows that both ways of running give up before
  // their first step when decoding fails.
  for (bool ordered : {false, true}) {
    PageRun run(source, dir / "out", AllOperations(),
                ordered ? Swapped(kOpDeskew, kOpEnhance) : TableOrder());
    EXPECT_FALSE(run.Process());
    EXPECT_TRUE(run.steps.calls.empty());
    EXPECT_FALSE(run.e->HasResult());
  }
}

TEST(Failures, APageNeitherColourNorEightBitIsANotice) {
  // Without deskewing the branch choice tells the operator; with it the turn
  // that cannot take the page tells first (the pixel layer only refuses).
  for (bool deskew : {false, true}) {
    std::vector<UserNotice> got;
    // The sink holds a reference to got, so it is reset below before got goes out of scope. The
    // reset also keeps later tests from reporting into it.
    SetNoticeSink([&](const UserNotice& n) { got.push_back(n); });
    ProcessSettings s = NoOperations();
    s.correct.on = deskew ? 1 : 0;
    PageRun run(MakePage(10, 10, 8, 300), s);
    run.steps.onSkew = [](CImageProcessor&, bool, SkewResult& found) { found.angle = 2.0f; };
    // Loads the page and calls RunOperations directly, because the depth has to be changed between
    // decoding and processing, which Process gives no chance to do.
    ASSERT_TRUE(run.e->ReadWholeFile(run.source));
    ASSERT_TRUE(run.e->LoadImageFile(run.source, true));
    run.e->Planes().bitCount = 4;
    // Cleared so that the final check means something: it is still 0 only if neither the colour
    // nor the grey branch set a depth.
    run.e->SetOutputBits(0);
    run.e->RunOperations(run.OutDir(), run.name);
    SetNoticeSink({});
    // With deskewing on, the refused turn gives the first notice and the branch choice the second,
    // so the run carries on after the refusal.
    ASSERT_EQ(got.size(), deskew ? 2u : 1u) << deskew;
    for (const UserNotice& n : got) {
      EXPECT_EQ(n.text, "出错了哦(Error accour)");
      EXPECT_EQ(n.caption, "可以咨询作者");
    }
    EXPECT_EQ(run.e->OutputBits(), 0);
    EXPECT_FALSE(run.e->Planes().gray.Empty() && !run.e->HasResult());  // the page is still there
  }
}

// ---- Inspection ----

TEST(Inspection, RunsItsOwnSequenceWhateverTheOrder) {
  // All operations are on and the order differs from the table, which would give an ordered run in
  // processing mode. Inspection ignores both and calls its single step.
  PageRun run(MakePage(20, 10, 24, 300), AllOperations(), Swapped(kOpDeskew, kOpEnhance));
  run.e->SetMode(kModeInspect);
  ASSERT_TRUE(run.Process());
  EXPECT_EQ(run.steps.Names(), std::vector<std::string>{"Inspect"});
  EXPECT_EQ(run.e->Passes().userOrder, 0);
  EXPECT_EQ(run.e->Measurements().checkBits, 0);
  // Inspection leaves no result page, unlike a processing run with nothing enabled, which still
  // hands on the page it loaded.
  EXPECT_FALSE(run.e->HasResult());
}

}  // namespace
}  // namespace velodoc
