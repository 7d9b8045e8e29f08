// What every operation's module receives: a tap on the engine records each
// request as the step hands it over, with its planes named by what they are
// in the engine at that moment, while a real pipeline runs one source file.
// A table of settings gives the request fields each operation must get.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/BlankPageDetector.h"
#include "analysis/ContentCenter.h"
#include "analysis/OutputSize.h"
#include "analysis/SkewDetector.h"
#include "analysis/TextBinarizer.h"
#include "analysis/TextComponentFinder.h"
#include "analysis/TextDirectionAnalyzer.h"
#include "analysis/WhiteBorders.h"
#include "cleanup/BkColorChanger.h"
#include "cleanup/BkColorRemover.h"
#include "cleanup/ColorRemover.h"
#include "cleanup/RedStampProcessor.h"
#include "engine/ImageEnhancer.h"
#include "engine/ImageProcessor.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// One request as "Type key=value ...".
class Line {
 public:
  // Keeps a reference to the engine, not a copy, so a Line must not outlive the call that builds
  // it. The type is written first without a leading space, because RequestSpy::Types and
  // RequestSpy::Of both read it from the start of the text up to the first space.
  Line(const CImageProcessor& e, const char* type) : m_e(e), m_text(type) {}

  // Appends " key=value" and returns the line, so calls can be chained. A value must not contain a
  // space: Missing splits the text at white space, and a value cut in two would no longer match
  // its expected token.
  Line& Put(const char* key, const std::string& value) {
    m_text += ' ';
    m_text += key;
    m_text += '=';
    m_text += value;
    return *this;
  }
  // Takes integers, flags and enum-like values through the conversion to double, so a flag prints
  // as 1 or 0. "%g" keeps six significant digits: the float 0.15f, which is not exact as a double,
  // still prints as 0.15. A number with more digits loses its tail and has to go through Put as a
  // string instead.
  Line& Num(const char* key, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return Put(key, buf);
  }
  // Joins the values with commas and no spaces, so the whole array stays one token for Missing:
  // {10, 10, 0, 0} becomes "10,10,0,0". A test therefore has to give all the values of a list in
  // their order, not a part of it.
  template <class T, size_t N>
  Line& List(const char* key, const std::array<T, N>& values) {
    std::string text;
    for (const T& v : values) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
      text += (text.empty() ? "" : ",") + std::string(buf);
    }
    return Put(key, text);
  }
  // Which of the engine's buffers a plane is, or "copy" for one of the step's.
  Line& Plane(const char* key, const void* plane) {
    // Identity is the start address alone; no pixels are compared. An empty buffer is ruled out
    // first, so that whatever address it reports cannot be taken for a match.
    const auto is = [plane](const ImageBuffer& b) { return !b.Empty() && plane == b.Data(); };
    const CImageProcessor& e = m_e;
    // The null test comes first and the first match wins. "copy" is what remains when no engine
    // buffer starts at the address, so a plane pointing into the middle of an engine buffer would
    // be reported as a copy too.
    const char* name = !plane                    ? "null"
                       : is(e.Planes().gray)     ? "grey"
                       : is(e.Planes().color)    ? "colour"
                       : is(e.Result())          ? "result"
                       : is(e.Kept().gray)       ? "keptgrey"
                       : is(e.Kept().color)      ? "keptcolour"
                       : is(e.Planes().mask)     ? "mask"
                       : is(e.Planes().levelled) ? "levelled"
                                                 : "copy";
    return Put(key, name);
  }
  // Writes the part shared by the requests: both planes, size, depth, horizontal resolution and
  // name. An empty name becomes "-", so a test can ask for the absence of a name with the token
  // "name=-".
  Line& Page(const PageView& p) {
    Plane("gray", p.gray).Plane("color", p.color);
    Put("size", std::to_string(p.width) + "x" + std::to_string(p.height));
    return Num("depth", p.bitDepth).Num("dpi", p.dpi).Put("name", p.imageName.empty() ? "-" : p.imageName);
  }
  const std::string& Text() const { return m_text; }

 private:
  // Not owned. Plane asks it for its buffers at the moment of the call, which is why the text has
  // to be made while the step is handing over its request.
  const CImageProcessor& m_e;
  std::string m_text;
};

// Collects the requests of one run. Each Seen overload turns its request into text at once, since
// a plane pointer can be named only while the engine's buffers are as the step saw them; the
// strings stay usable after the pipeline has gone on or ended.
class RequestSpy : public IRequestTap {
 public:
  // One entry for each request, in the order the steps handed them over. Types and Of read this
  // list, and the tests compare its order as well as its contents.
  std::vector<std::string> lines;
  // The latest border request as a whole, overwritten by each new one. Its plane pointers are
  // copied, not the pixels behind them, so a test that uses it after the run has to put planes of
  // its own in their place.
  BlackBorderRemoverRequest lastBorder;

  // The same pattern serves the overloads below: a temporary Line is filled by chained calls,
  // which return references to it, and Add copies the text out before the temporary ends with the
  // statement.
  void Seen(const CImageProcessor& e, const ImageEnhancerRequest& r) override {
    Add(Line(e, "ImageEnhancer")
            .Page(r.page)
            .Num("mode", r.mode)
            .Num("shadowClip", r.shadowClip)
            .Num("highlightClip", r.highlightClip)
            .Num("gamma", r.gamma));
  }
  void Seen(const CImageProcessor& e, const BkColorRemoverRequest& r) override {
    Add(Line(e, "BkColorRemover")
            .Page(r.page)
            .Num("brightness", r.brightness)
            .Num("contrast", r.contrast)
            .Num("darken", r.darken)
            .Num("colourDelta", r.colourDelta)
            .Num("saturation", r.saturation)
            .Num("colourRadiusMm", r.colourRadiusMm)
            .Num("rebuildMask", r.rebuildMask)
            .Num("colourPolicy", r.colourPolicy)
            .Num("textAware", r.textAware)
            .Num("keepColours", r.keepColours)
            .Num("pictureContrast", r.pictureContrast)
            .Num("pictureBrightness", r.pictureBrightness)
            .Num("openingPasses", r.openingPasses)
            .Num("pictureKind", r.pictureKind));
  }
  void Seen(const CImageProcessor& e, const RedStampProcessorRequest& r) override {
    Add(Line(e, "RedStampProcessor")
            .Page(r.page)
            .Num("colourDelta", r.colourDelta)
            .Num("saturation", r.saturation)
            .Num("resolution", r.resolution)
            .Num("minAreaMm2", r.minAreaMm2)
            .Num("eraseStrength", r.eraseStrength)
            .Num("textStrength", r.textStrength)
            .Num("stampType", r.stampType)
            .Num("mode", r.mode)
            .Num("clipPerMille", r.clipPerMille));
  }
  // The colour is written with to_string because "%g" would shorten it: 12974590 has eight digits
  // and would come out as 1.29746e+07, hiding differences in the last places.
  void Seen(const CImageProcessor& e, const BkColorChangerRequest& r) override {
    Add(Line(e, "BkColorChanger")
            .Page(r.page)
            .Put("targetColour", std::to_string(r.targetColour))
            .Num("pictureKind", r.pictureKind)
            .Num("openingPasses", r.openingPasses));
  }
  void Seen(const CImageProcessor& e, const ColorRemoverRequest& r) override {
    Add(Line(e, "ColorRemover")
            .Page(r.page)
            .Num("removeType", r.removeType)
            .Num("colourDelta", r.colourDelta)
            .Num("saturation", r.saturation)
            .Num("radiusPx", r.radiusPx)
            .Num("fontSizeMm", r.fontSizeMm));
  }
  // Stains, black borders and black background share this request type, as do two of the
  // inspection's checks. The fields removeStains, removeBorders and removeBackground tell them
  // apart, so a test on one of them should name these flags or rely on the position in the run.
  void Seen(const CImageProcessor& e, const BlackBorderRemoverRequest& r) override {
    lastBorder = r;
    Add(Line(e, "BlackBorderRemover")
            .Page(r.page)
            .Plane("thresholded", r.thresholdedColourPlane)
            .Num("threshold", r.threshold)
            .Num("removeStains", r.removeStains)
            .Num("removeBorders", r.removeBorders)
            .Num("removeBackground", r.removeBackground)
            .Num("spreadPx", r.spreadPx)
            .Num("largeSpreadPx", r.largeSpreadPx)
            .Num("fillMode", r.fillMode)
            .Num("bandPx", r.bandPx)
            .Num("includeColourPixels", r.includeColourPixels)
            .Num("borderType", r.borderType)
            .Num("textRegion", r.textRegion)
            .Num("marginUnit", r.marginUnit)
            .List("marginPercent", r.marginPercent)
            .List("marginMm", r.marginMm)
            .List("cornerPercent", r.cornerPercent)
            .List("cornerMm", r.cornerMm)
            .Num("ignoreSeal", r.ignoreSeal)
            .Num("stainMaxAreaMm2", r.stainMaxAreaMm2)
            .Num("makeComparison", r.makeComparison)
            .Num("useDilatedCopy", r.useDilatedCopy)
            .Num("protectLines", r.protectLines)
            .Num("detectOnly", r.detectOnly));
  }
  // The side list keeps the order of the request's own array, which runs left, right, top, bottom,
  // while the margins of the border request run left, top, right, bottom. The expected strings of
  // the two types must not be copied from one to the other.
  void Seen(const CImageProcessor& e, const BindHoleRemoverRequest& r) override {
    Add(Line(e, "BindHoleRemover")
            .Page(r.page)
            .Num("makeComparison", r.makeComparison)
            .Num("enabled", r.enabled)
            .List("sidePercent", r.sidePercent)
            .Num("areaMinMm2", r.areaMinMm2)
            .Num("areaMaxMm2", r.areaMaxMm2)
            .Num("thresholdMin", r.thresholdMin)
            .Num("thresholdMax", r.thresholdMax)
            .Num("radiusMm", r.radiusMm)
            .List("cornerPercent", r.cornerPercent)
            .Num("backgroundNotWhite", r.backgroundNotWhite)
            .Num("colourDelta", r.colourDelta)
            .Num("fillMode", r.fillMode)
            .Num("useDilatedCopy", r.useDilatedCopy));
  }
  // The four sides are separate fields here and are packed as left, right, top, bottom. Both the
  // percentages and the millimetres are written, whichever unit is chosen, so a mix-up between the
  // two sets shows.
  void Seen(const CImageProcessor& e, const FillBordersRequest& r) override {
    Add(Line(e, "FillBorders")
            .Page(r.page)
            .Num("yDpi", r.yDpi)
            .Num("enabled", r.enabled)
            .Num("fillMode", r.fillMode)
            .Num("unit", r.unit)
            .List("percent", std::array<float, 4>{r.left, r.right, r.top, r.bottom})
            .List("mm", std::array<float, 4>{r.leftMm, r.rightMm, r.topMm, r.bottomMm}));
  }
  void Seen(const CImageProcessor& e, const SkewRequest& r) override {
    // The paper-area correction detects on thresholded copies put in the
    // planes' place: every grey value 0 or 255.
    bool twoLevel = r.page.gray != nullptr;
    // Stops at the first row that holds any other value. Without a grey plane the flag starts out
    // false and no row is read, so twoLevel=1 also proves that a grey plane was there.
    for (int y = 0; twoLevel && y < r.page.height; ++y) {
      // Rows are found by the stride, which may be larger than the width. The test below reads
      // just the first width bytes, so padding at the end of a row cannot turn the answer to
      // false.
      const uint8_t* row = r.page.gray + static_cast<size_t>(y) * r.page.GrayStride();
      twoLevel = std::all_of(row, row + r.page.width, [](uint8_t v) { return v == 0 || v == 255; });
    }
    Add(Line(e, "Skew")
            .Page(r.page)
            .Plane("levelled", r.levelledPlane)
            .Num("paperArea", r.paperArea)
            .Num("twoLevel", twoLevel));
  }
  void Seen(const CImageProcessor& e, const ContentCenterRequest& r) override {
    Add(Line(e, "ContentCenter").Page(r.page).Num("threshold", r.threshold));
  }
  // The eight colour switches become one token in the order red, yellow, green, cyan, blue,
  // purple, black, white. With red, cyan and white on, that is "1,0,0,1,0,0,0,1".
  void Seen(const CImageProcessor& e, const BkColorEdgeCutterRequest& r) override {
    Add(Line(e, "BkColorEdgeCutter")
            .Page(r.page)
            .List("colours", std::array<int32_t, 8>{r.red, r.yellow, r.green, r.cyan, r.blue, r.purple,
                                                    r.black, r.white})
            .Num("blackOnlyText", r.blackOnlyText)
            .Num("marginUnit", r.marginUnit)
            .Num("margin", r.margin)
            .Num("contentRatio", r.contentRatio)
            .Num("skipWhite", r.skipWhite)
            .Num("searchType", r.searchType)
            .Num("areaCancel", r.areaCancel)
            .Num("detectWidth", r.detectWidth));
  }
  void Seen(const CImageProcessor& e, const TextComponentFinderRequest& r) override {
    Add(Line(e, "TextComponentFinder").Page(r.page).Num("threshold", r.threshold));
  }
  // The kept margins are listed left, right, top, bottom and are in pixels by the time they get
  // here; the conversion from millimetres has already been done by the step.
  void Seen(const CImageProcessor& e, const WhiteBorderRequest& r) override {
    Add(Line(e, "WhiteBorder")
            .Page(r.page)
            .Plane("detection", r.detection)
            .List("margins",
                  std::array<int32_t, 4>{r.marginLeft, r.marginRight, r.marginTop, r.marginBottom}));
  }
  void Seen(const CImageProcessor& e, const BlankPageDetectorRequest& r) override {
    Add(Line(e, "BlankPageDetector")
            .Page(r.page)
            .Num("threshold", r.threshold)
            .Num("contentPercent", r.contentPercent)
            .Num("textPercent", r.textPercent)
            .Num("type", r.type)
            .Num("bothWays", r.bothWays));
  }
  void Seen(const CImageProcessor& e, const TextDirectionAnalyzerRequest& r) override {
    Add(Line(e, "TextDirectionAnalyzer")
            .Page(r.page)
            .Num("threshold", r.threshold)
            .Num("sensitive", r.sensitive));
  }
  void Seen(const CImageProcessor& e, const TextBinarizerRequest& r) override {
    Add(Line(e, "TextBinarizer")
            .Page(r.page)
            .Num("ignorePictures", r.ignorePictures)
            .Num("keepRed", r.keepRed));
  }
  void Seen(const CImageProcessor& e, const OutputSizeRequest& r) override {
    Add(Line(e, "OutputSize")
            .Page(r.page)
            .Num("widthPx", r.widthPx)
            .Num("heightPx", r.heightPx)
            .Num("xDpi", r.xDpi)
            .Num("yDpi", r.yDpi));
  }

  // The request types in the order they were seen.
  std::vector<std::string> Types() const {
    // Cuts each line at its first space, which leaves the type. Repeated types stay in the list,
    // so comparing it checks how often each request came as well as the order.
    std::vector<std::string> types;
    for (const std::string& l : lines) types.push_back(l.substr(0, l.find(' ')));
    return types;
  }
  // The lines of one type.
  std::vector<std::string> Of(const std::string& type) const {
    std::vector<std::string> found;
    // The type is compared together with the space after it and from the start of the line. So
    // "ColorRemover" finds neither the lines of "BkColorRemover" nor those of a type whose name
    // merely begins the same way.
    for (const std::string& l : lines)
      if (l.compare(0, type.size() + 1, type + " ") == 0) found.push_back(l);
    return found;
  }

 private:
  void Add(const Line& line) { lines.push_back(line.Text()); }
};

// The tokens of `expected` that `line` lacks.
std::string Missing(const std::string& line, const std::string& expected) {
  // Compares whole tokens, without regard to order: "depth=2" is not satisfied by "depth=24". For
  // the line "Skew depth=24 dpi=300" and the expectation "dpi=300 depth=8" the result is "
  // depth=8". An empty result means that everything was found; tokens that the line has beyond the
  // expected ones are not reported.
  std::vector<std::string> have;
  std::istringstream in(line);
  for (std::string t; in >> t;) have.push_back(t);
  std::string missing;
  std::istringstream want(expected);
  for (std::string t; want >> t;)
    if (std::find(have.begin(), have.end(), t) == have.end()) missing += " " + t;
  return missing;
}

// Starts from the default settings, so a test states just what differs from them. The argument is
// a mask of kOp bits joined with |; 0 leaves every operation off and -1, with all bits set, turns
// every one on.
ProcessSettings Only(int32_t ops) {
  ProcessSettings s = DefaultProcessSettings();
  s.EnableOnly(ops);
  return s;
}

// A 240 x 180 page at 300 DPI on paper of the given grey: a dark block and,
// on colour pages, a red one.
BmpImage TestSource(int bits, uint8_t paper, int yDpi = 300) {
  // Only the vertical resolution can be varied; the horizontal one stays at 300, which the pixel
  // counts in the tests are worked out from.
  BmpImage page;
  page.Allocate(240, 180, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, 300, yDpi);
  // Every byte gets the same value, so on a 24-bit page the three channels are equal and the paper
  // is a neutral grey.
  std::fill(page.pixels.begin(), page.pixels.end(), paper);
  const int bytes = bits / 8;
  // Rows 60 to 119 are the middle third of 180, so the blocks lie at the same height whether rows
  // are counted from the top or from the bottom.
  for (int y = 60; y < 120; ++y) {
    // Offsets are in bytes: columns 40 to 69 are bytes 40 to 69 of a grey row and bytes 120 to 209
    // of a colour row. All the channels become 20, a near black.
    std::fill_n(page.Row(y) + 40 * bytes, 30 * bytes, uint8_t{20});
    if (bits == 24)
      for (int x = 150; x < 180; ++x) {
        // Columns 150 to 179, clear of the dark block. The bytes are in the order blue, green,
        // red, so 30, 30, 220 is a strong red that gives the colour operations something to work
        // on.
        uint8_t* p = page.Row(y) + 3 * x;
        p[0] = 30, p[1] = 30, p[2] = 220;
      }
  }
  return page;
}

// Runs one page through the built-in sequence with the spy on the engine.
struct SpiedRun {
  // The order of the members matters at the end: they are destroyed from the last to the first, so
  // the engine goes before the spy whose address it holds, and the folder goes after both.
  TempFolder dir;
  RequestSpy spy;
  std::unique_ptr<CImageProcessor> e;

  // The whole run happens in the constructor, so the spy is complete as soon as the object exists.
  // The checks are EXPECT because the ASSERT macros return from the function and cannot be used in
  // a constructor; after a failed run the tests still go on to look at what was recorded.
  SpiedRun(const ProcessSettings& settings, int bits, uint8_t paper = 255,
           const DetectSettings& criteria = DetectSettings(), int32_t mode = kModeProcess, int yDpi = 300) {
    // The source gets a folder of its own because the output is also called page.png; it goes to
    // out/ and does not overwrite the source.
    fs::create_directory(dir / "src");
    const fs::path source = dir / "src" / "page.png";
    // PNG is lossless, so the engine decodes exactly the grey and colour values that TestSource
    // wrote. With a lossy format the cases that depend on the paper value would rest on rounded
    // pixels.
    WriteSource(source, TestSource(bits, paper, yDpi), ImageFormat::kPng);
    // The engine gets the entries of OperationTable in their own order, which is the sequence that
    // EveryOperationOnAColourPage expects.
    e = std::make_unique<CImageProcessor>(
        settings, std::vector<OperationOrderEntry>(OperationTable().begin(), OperationTable().end()),
        ScanStepFlags{}, criteria);
    e->SetMode(mode);
    e->SetSourcePath(source);
    // Has to come before ProcessImage, since a request handed over without the tap in place is not
    // recorded. The engine gets the spy's address, not a copy.
    e->SetRequestTap(&spy);
    EXPECT_TRUE(e->ReadWholeFile(source));
    EXPECT_TRUE(e->ProcessImage(source, dir / "out", "page.png", 0, true));
  }
};

// One row of the table below, filled by position, so the fields must keep their order. The paper
// comes last with a default, which lets most rows leave it out.
struct StepCase {
  const char* what;
  int32_t ops;
  int bits;
  std::function<void(ProcessSettings&)> set;
  const char* type;    // the request looked at (the first of its type)
  const char* fields;  // "key=value ..." it must hold
  // White unless a row says otherwise. The binding hole rows that look at backgroundNotWhite pass
  // 200 for a tinted sheet.
  uint8_t paper = 255;
};

const auto kNothing = [](ProcessSettings&) {};
// A colour source whose result is kept in grey. Some steps then report depth 8 and others the
// depth of the source, 24, and the colour plane may still go along, so each operation concerned
// has a row of its own with it.
const auto kGreyKept = [](ProcessSettings& s) { s.filesave.retaincolor = 0; };

TEST(StepRequests, EachOperationGetsItsRequestFromTheSettings) {
  // A row checks just the tokens it names, so a field left out of its string is not tested there.
  // Long strings are split into pieces that the compiler joins, and each piece needs a space at
  // its end, or two tokens would run together and be reported as missing.
  const StepCase cases[] = {
      {"background colour, colour page: the planes, the class mask rebuilt", kOpRemoveBackground, 24,
       [](ProcessSettings& s) {
         // Several settings reach the request under other names: curve 70 arrives as darken=70,
         // illstrationcontrast -20 as pictureContrast=-20 and strokewidth 8 as openingPasses=8.
         // The next row shows the stroke width's default of 5.
         auto& b = s.rmbkcolor;
         b.curve = 70;
         b.rmcolortype = 2;
         b.strenstyle = 1;
         b.keepcontentcolor = 0;
         b.colorradius = 2.0f;
         b.illstration = 1;
         b.illstrationcontrast = -20;
         b.strokewidth = 8;
       },
       "BkColorRemover",
       "gray=grey color=colour size=240x180 depth=24 dpi=300 name=page.png brightness=40 contrast=50 "
       "darken=70 "
       "colourDelta=25 saturation=0.15 colourRadiusMm=2 rebuildMask=1 colourPolicy=2 textAware=1 "
       "keepColours=0 "
       "pictureContrast=-20 pictureBrightness=0 openingPasses=8 pictureKind=1"},
      {"background colour, grey page", kOpRemoveBackground, 8, kNothing, "BkColorRemover",
       "gray=grey color=null depth=8 keepColours=1 colourRadiusMm=2 openingPasses=5 pictureKind=0"},
      {"background colour of a colour source kept in grey: the colour plane goes along", kOpRemoveBackground,
       24, kGreyKept, "BkColorRemover", "gray=grey color=colour depth=8"},
      {"red stamps removed: resolution 300, 10 per mille", kOpRemoveRedStamp, 24,
       [](ProcessSettings& s) {
         // Both values differ from the defaults, so a request that ignored them would fail: the
         // strengthening row, which leaves erase alone, shows eraseStrength=20.
         s.rmredseal.area = 150;
         s.rmredseal.erase = 30;
       },
       "RedStampProcessor",
       "gray=null color=result size=240x180 depth=24 dpi=300 colourDelta=25 saturation=0.15 resolution=300 "
       "minAreaMm2=150 eraseStrength=30 textStrength=10 stampType=0 mode=0 clipPerMille=10"},
      {"red stamps removed and strengthened: the removal alone", kOpRemoveRedStamp | kOpStrengthenRedStamp,
       24, kNothing, "RedStampProcessor", "mode=0"},
      {"red stamps strengthened", kOpStrengthenRedStamp, 24,
       [](ProcessSettings& s) {
         // Here clipPerMille follows strenvalue, 45, while the removal row above expects 10
         // without setting anything for it. The erase strength still comes from the removal
         // settings.
         s.strenredseal.type = 1;
         s.strenredseal.strenvalue = 45;
       },
       "RedStampProcessor",
       "color=result mode=1 stampType=1 clipPerMille=45 eraseStrength=20 textStrength=10 resolution=300"},
      {"background recolouring: a grey copy for the pictures, no name", kOpChangeBackground, 24, kNothing,
       "BkColorChanger",
       "gray=copy color=result depth=24 dpi=300 name=- targetColour=12974590 pictureKind=1 "
       "openingPasses=5"},
      {"background recolouring of everything: no grey copy", kOpChangeBackground, 24,
       [](ProcessSettings& s) {
         // Two settings groups meet in this request: ignorepic belongs to the recolouring, but
         // openingPasses is taken from the stroke width of the background removal, here 12 in
         // place of 5.
         s.modifycolor.ignorepic = 0;
         s.rmbkcolor.strokewidth = 12;
       },
       "BkColorChanger", "gray=null color=result pictureKind=0 openingPasses=12"},
      {"colour removal: the default 0.1 mm is 1 pixel", kOpRemoveColour, 24, kNothing, "ColorRemover",
       "gray=copy color=result size=240x180 depth=24 dpi=300 name=page.png removeType=2 colourDelta=20 "
       "saturation=0.15 radiusPx=1 fontSizeMm=5"},
      {"colour removal: the start value 0.5 mm rounds half up to 6 pixels", kOpRemoveColour, 24,
       [](ProcessSettings& s) {
         // 0.5 / 25.4 x 300 = 5.91, which gives 6; plain truncation would give 5. In the row
         // above, 0.1 mm is 1.18 pixels and gives 1.
         s.rmcolor.radius = 0.5f;
         s.rmcolor.type = 1;
       },
       "ColorRemover", "radiusPx=6 removeType=1"},
      {"stains: 0.3 mm at 300 DPI spreads trunc(3.54 + 0.5) = 4", kOpRemoveStains, 24, kNothing,
       "BlackBorderRemover",
       "gray=grey color=colour size=240x180 depth=24 dpi=300 name=page.png thresholded=null threshold=160 "
       "removeStains=1 removeBorders=0 removeBackground=0 spreadPx=4 largeSpreadPx=10 fillMode=0 bandPx=0 "
       "includeColourPixels=0 borderType=0 textRegion=0 marginUnit=0 marginPercent=10,10,10,10 "
       "marginMm=15,15,15,15 cornerPercent=0,0,0,0 cornerMm=0,0,0,0 ignoreSeal=0 stainMaxAreaMm2=4 "
       "makeComparison=0 useDilatedCopy=0 protectLines=1 detectOnly=0"},
      {"stains from their settings: 1 mm is trunc(11.81 + 0.5) = 12", kOpRemoveStains, 8,
       [](ProcessSettings& s) {
         // Each value is unlike the one in the row above, so none can come from the defaults. The
         // comparison flag is not among the stain settings: it is switched on by the
         // kCompareStains bit in comparepic.
         s.rmstains.radius = 1.0f;
         s.rmstains.threhold = 100;
         s.rmstains.areamax = 9.5f;
         s.rmstains.fillcolor = 1;
         s.rmstains.usedalitedimage = 1;
         s.comparepic.bits = kCompareStains;
       },
       "BlackBorderRemover",
       "gray=grey color=null depth=8 spreadPx=12 threshold=100 stainMaxAreaMm2=9.5 fillMode=1 "
       "useDilatedCopy=1 "
       "makeComparison=1"},
      {"stains and black borders: the stain pass alone", kOpRemoveStains | kOpRemoveBlackBorder, 24, kNothing,
       "BlackBorderRemover", "removeStains=1 removeBorders=0"},
      {"black borders: 2 mm rounds half up to 24 (23.62), 1 mm to 12 (11.81)", kOpRemoveBlackBorder, 24,
       [](ProcessSettings& s) {
         // One side and single corners are changed so that their places in the lists show: left is
         // the first margin, left top the first corner and right bottom the last. The percentages
         // and the millimetres are both passed on, though unit picks one of them.
         auto& b = s.rmblackborder;
         b.ratio = 2.0f;
         b.type = 2;
         b.region = 1;
         b.unit = 1;
         b.fillcolor = 1;
         b.left = 7.0f;
         b.leftmm = 20.0f;
         b.ignorerightbottom = 3.0f;
         b.ignorelefttopmm = 4.0f;
         b.ignoreseal = 1;
         b.senseimprove = 1;
         b.protectline = 1;
         s.comparepic.bits = kCompareBlackBorder;
       },
       "BlackBorderRemover",
       "removeBorders=1 removeStains=0 threshold=160 spreadPx=24 largeSpreadPx=12 borderType=2 textRegion=1 "
       "marginUnit=1 fillMode=1 marginPercent=7,10,10,10 marginMm=20,15,15,15 cornerPercent=0,0,0,3 "
       "cornerMm=4,0,0,0 ignoreSeal=1 useDilatedCopy=1 protectLines=1 makeComparison=1 depth=24"},
      {"black borders: every side and corner its own value", kOpRemoveBlackBorder, 24,
       [](ProcessSettings& s) {
         // With sixteen different numbers, two swapped sides or a percentage taken for a
         // millimetre value cannot go unnoticed. The margins run left, top, right, bottom; the
         // corners run left top, right top, left bottom, right bottom.
         auto& b = s.rmblackborder;
         b.left = 1.0f, b.top = 2.0f, b.right = 3.0f, b.bottom = 4.0f;
         b.leftmm = 5.0f, b.topmm = 6.0f, b.rightmm = 7.0f, b.bottommm = 8.0f;
         b.ignorelefttop = 9.0f, b.ignorerighttop = 10.0f, b.ignoreleftbottom = 11.0f;
         b.ignorerightbottom = 12.0f;
         b.ignorelefttopmm = 13.0f, b.ignorerighttopmm = 14.0f, b.ignoreleftbottommm = 15.0f;
         b.ignorerightbottommm = 16.0f;
       },
       "BlackBorderRemover",
       "marginPercent=1,2,3,4 marginMm=5,6,7,8 cornerPercent=9,10,11,12 cornerMm=13,14,15,16"},
      {"black borders of a colour source kept in grey: depth by the source", kOpRemoveBlackBorder, 24,
       kGreyKept, "BlackBorderRemover", "gray=grey color=colour depth=24 protectLines=0 spreadPx=6"},
      {"black background, colour: 0.5 and 2 mm half up, the fill mode kept", kOpRemoveBlackBackground, 24,
       [](ProcessSettings& s) { s.rmblackboard.fillcolor = 1; }, "BlackBorderRemover",
       "gray=grey color=colour depth=24 thresholded=copy threshold=128 removeStains=0 removeBorders=0 "
       "removeBackground=1 spreadPx=6 bandPx=24 includeColourPixels=0 fillMode=1 largeSpreadPx=10 "
       "borderType=0 textRegion=0 marginUnit=0 marginPercent=10,10,10,10 marginMm=15,15,15,15 "
       "cornerPercent=0,0,0,0 ignoreSeal=0 stainMaxAreaMm2=4 makeComparison=0 useDilatedCopy=1 "
       "protectLines=1 "
       "detectOnly=0"},
      {"black background, grey page: the fill mode is not used", kOpRemoveBlackBackground, 8,
       [](ProcessSettings& s) { s.rmblackboard.fillcolor = 1; }, "BlackBorderRemover",
       "gray=grey color=null depth=8 thresholded=null fillMode=0 removeBackground=1"},
      {"black background, colour source kept in grey: its colour plane goes along", kOpRemoveBlackBackground,
       24,
       [](ProcessSettings& s) {
         // The fill colour is set on purpose although fillMode=0 is expected: the depth of 8
         // decides here, not the presence of a colour plane. The 24-bit row with the same fill
         // colour expects fillMode=1.
         s.filesave.retaincolor = 0;
         s.rmblackboard.fillcolor = 1;
       },
       "BlackBorderRemover", "gray=grey color=colour depth=8 thresholded=null fillMode=0"},
      {"black background with colour pixels: no thresholded copy, it would not be read",
       kOpRemoveBlackBackground, 24, [](ProcessSettings& s) { s.rmblackboard.includecolorpixel = 1; },
       "BlackBorderRemover", "includeColourPixels=1 thresholded=null depth=24"},
      {"binding holes, colour", kOpRemoveBindingHoles, 24,
       [](ProcessSettings& s) { s.comparepic.bits = kCompareBindingHoles; }, "BindHoleRemover",
       "gray=grey color=colour size=240x180 depth=24 dpi=300 name=page.png makeComparison=1 enabled=1 "
       "sidePercent=10,10,0,0 areaMinMm2=2 areaMaxMm2=100 thresholdMin=0 thresholdMax=160 radiusMm=1 "
       "cornerPercent=10,10,10,10 backgroundNotWhite=0 colourDelta=25 fillMode=2 useDilatedCopy=0"},
      {"binding holes: every side and corner its own value", kOpRemoveBindingHoles, 24,
       [](ProcessSettings& s) {
         // The sides are assigned left, right, top, bottom, matching the order of sidePercent,
         // which differs from that of the black border margins. The corners keep the same order in
         // both.
         auto& b = s.bindhole;
         b.left = 1, b.right = 2, b.top = 3, b.bottom = 4;
         b.ignorelefttop = 5, b.ignorerighttop = 6, b.ignoreleftbottom = 7, b.ignorerightbottom = 8;
       },
       "BindHoleRemover", "sidePercent=1,2,3,4 cornerPercent=5,6,7,8"},
      {"binding holes, colour source kept in grey: the colour variant on tinted paper", kOpRemoveBindingHoles,
       24, kGreyKept, "BindHoleRemover", "gray=grey color=colour depth=24 backgroundNotWhite=1", 200},
      {"binding holes, grey source: no paper test", kOpRemoveBindingHoles, 8, kNothing, "BindHoleRemover",
       "color=null depth=8 backgroundNotWhite=0", 200},
      {"enhancement in colour", kOpEnhance, 24,
       [](ProcessSettings& s) {
         s.autocontrast.mode = 1;
         s.autocontrast.low = 0.5f;
       },
       "ImageEnhancer",
       "gray=grey color=colour depth=24 dpi=300 mode=1 shadowClip=0.5 highlightClip=0.1 gamma=1.5"},
      {"enhancement of a colour source kept in grey", kOpEnhance, 24, kGreyKept, "ImageEnhancer",
       "gray=grey color=null depth=8 mode=0"},
      {"fill edges: the settings as they are", kOpFillBorders, 24,
       [](ProcessSettings& s) {
         // Only the left millimetre value is changed, so mm=2,10,8,8 shows one setting next to
         // three defaults, and percent=5,5,4,4 shows that the other unit is passed on untouched.
         s.fillborder.unit = 1;
         s.fillborder.fillcolor = 1;
         s.fillborder.leftmm = 2.0f;
       },
       "FillBorders",
       "gray=grey color=colour depth=24 dpi=300 yDpi=300 enabled=1 fillMode=1 unit=1 percent=5,5,4,4 "
       "mm=2,10,8,8"},
      {"fill edges: every side its own value", kOpFillBorders, 24,
       [](ProcessSettings& s) {
         auto& f = s.fillborder;
         f.left = 1.0f, f.right = 2.0f, f.top = 3.0f, f.bottom = 4.0f;
         f.leftmm = 5.0f, f.rightmm = 6.0f, f.topmm = 7.0f, f.bottommm = 8.0f;
       },
       "FillBorders", "percent=1,2,3,4 mm=5,6,7,8"},
      {"deskew on the planes", kOpDeskew, 24, kNothing, "Skew",
       "gray=grey color=colour depth=24 dpi=300 levelled=null paperArea=0 twoLevel=0"},
      {"deskew, method 3 on the levelled copy", kOpDeskew, 24,
       [](ProcessSettings& s) { s.correct.method = 2; }, "Skew",
       "gray=grey color=colour levelled=levelled paperArea=0"},
      {"deskew by paper area on the thresholded copies", kOpDeskewByPaper, 24, kNothing, "Skew",
       "gray=copy color=copy depth=24 paperArea=1 twoLevel=1"},
      {"centring on text objects, colour", kOpCenterContent, 24,
       [](ProcessSettings& s) {
         // With these two settings the step works on copies of its own. On a colour page both
         // planes are copies; the grey row below has a grey copy and no colour plane.
         s.center.allobj = 0;
         s.center.type = 3;
       },
       "ContentCenter", "gray=copy color=copy size=240x180 depth=24 dpi=300 threshold=160"},
      {"centring on text objects, grey", kOpCenterContent, 8,
       [](ProcessSettings& s) {
         s.center.allobj = 0;
         s.center.type = 3;
       },
       "ContentCenter", "gray=copy color=null depth=8 threshold=160"},
      {"cut by background colour", kOpCutByBackground, 24,
       [](ProcessSettings& s) {
         // The three colours chosen are the first, fourth and last of the list, so a list shifted
         // by one place or reversed would not match 1,0,0,1,0,0,0,1.
         auto& c = s.cutbybkcolor;
         c.red = c.cyan = c.white = 1;
         c.blackonlytext = 1;
         c.margin = 2.0f;
         c.magrinunit = 0;
         c.contentratio = 40.0f;
         c.skipwhite = 1;
         c.searchtype = 1;
         c.areamaxcancel = 30.0f;
         c.checkwidth = 3;
       },
       "BkColorEdgeCutter",
       "gray=null color=result size=240x180 depth=24 dpi=300 colours=1,0,0,1,0,0,0,1 blackOnlyText=1 "
       "marginUnit=0 margin=2 contentRatio=40 skipWhite=1 searchType=1 areaCancel=30 detectWidth=3"},
      {"cut white edges, text only: the text copies", kOpCutWhiteEdges, 24,
       [](ProcessSettings& s) { s.cutwhite.allobj = 0; }, "TextComponentFinder",
       "gray=copy color=copy size=240x180 depth=24 dpi=300 name=page.png threshold=160"},
      {"cut white edges: 2 and 3 mm kept at 11 px per mm are 22 and 33", kOpCutWhiteEdges, 24,
       [](ProcessSettings& s) {
         // 300 / 25.4 = 11.81 is cut to 11 pixels per millimetre before it is multiplied, so 2 mm
         // is 22 and the default 3 mm is 33. Rounding each margin after the multiplication would
         // give 24 and 35.
         s.cutwhite.allobj = 0;
         s.cutwhite.leftmm = 2.0f;
       },
       "WhiteBorder", "gray=null color=result depth=24 detection=copy margins=22,33,33,33"},
      {"cut white edges, grey, all objects, margins in pixels", kOpCutWhiteEdges, 8,
       [](ProcessSettings& s) {
         // With margin at 0 the pixel values are used as they are, without scaling by the
         // resolution: 7 for the left and the default 25 for the others. As allobj keeps its
         // default, no detection plane is passed.
         s.cutwhite.margin = 0;
         s.cutwhite.leftpixel = 7;
       },
       "WhiteBorder", "gray=result color=null depth=8 detection=null margins=7,25,25,25"},
      {"cut white edges: every kept margin its own value, in millimetres", kOpCutWhiteEdges, 24,
       [](ProcessSettings& s) {
         // At 11 pixels per millimetre, 1, 2, 3 and 4 mm become 11, 22, 33 and 44, each side with
         // a number of its own, so swapped sides show.
         auto& c = s.cutwhite;
         c.leftmm = 1.0f, c.rightmm = 2.0f, c.topmm = 3.0f, c.bottommm = 4.0f;
       },
       "WhiteBorder", "margins=11,22,33,44"},
      {"cut white edges: every kept margin its own value, in pixels", kOpCutWhiteEdges, 8,
       [](ProcessSettings& s) {
         auto& c = s.cutwhite;
         c.margin = 0;
         c.leftpixel = 1, c.rightpixel = 2, c.toppixel = 3, c.bottompixel = 4;
       },
       "WhiteBorder", "margins=1,2,3,4"},
      {"cut white edges, grey, text only", kOpCutWhiteEdges, 8,
       [](ProcessSettings& s) { s.cutwhite.allobj = 0; }, "TextComponentFinder",
       "gray=copy color=null depth=8 threshold=160"},
      {"blank page, colour: on the binarised grey, both ways must agree", kOpRemoveBlankPage, 24,
       [](ProcessSettings& s) {
         // Threshold 100 and content 2 differ from what the defaults give; the grey row below
         // shows 128 for the threshold. The text percentage is left alone and shows its default of
         // 0.1.
         s.rmblankpage.type = 1;
         s.rmblankpage.threhold = 100;
         s.rmblankpage.contentpercent = 2.0f;
       },
       "BlankPageDetector",
       "gray=copy color=result size=240x180 depth=24 dpi=300 threshold=100 contentPercent=2 textPercent=0.1 "
       "type=1 bothWays=1"},
      {"blank page, grey", kOpRemoveBlankPage, 8, kNothing, "BlankPageDetector",
       "gray=result color=null depth=8 threshold=128 type=2 bothWays=1"},
      {"upright by text direction, colour", kOpRotateByText, 24, kNothing, "TextDirectionAnalyzer",
       "gray=copy color=result dpi=300 threshold=200 sensitive=1"},
      {"upright by text direction, grey", kOpRotateByText, 8,
       [](ProcessSettings& s) { s.rotatetextdirect.senseimprove = 0; }, "TextDirectionAnalyzer",
       "gray=result color=null threshold=200 sensitive=0"},
      {"binarisation, colour", kOpBinarizeText, 24, [](ProcessSettings& s) { s.binarize.ignorepic = 0; },
       "TextBinarizer", "gray=copy color=result depth=24 dpi=300 ignorePictures=0 keepRed=1"},
      {"binarisation, colour source kept in grey", kOpBinarizeText, 24, kGreyKept, "TextBinarizer",
       "gray=result color=null depth=8 ignorePictures=1 keepRed=1"},
      {"fixed output size", kOpFixedOutputSize, 24,
       [](ProcessSettings& s) {
         s.output.widpixel = 1000;
         s.output.heipixel = 1400;
       },
       "OutputSize",
       "gray=null color=result size=240x180 depth=24 widthPx=1000 heightPx=1400 xDpi=300 yDpi=300"},
  };
  for (const StepCase& c : cases) {
    // Settings and engine are new for each row, so nothing a row sets can carry over to the next.
    // The row's function runs after the operations are chosen and before the engine gets the
    // settings.
    ProcessSettings s = Only(c.ops);
    c.set(s);
    SpiedRun run(s, c.bits, c.paper);
    const std::vector<std::string> seen = run.spy.Of(c.type);
    // Must be fatal, because front() of an empty vector is undefined. A row without any request of
    // its type therefore ends the whole test, and the rows after it are not run.
    ASSERT_FALSE(seen.empty()) << c.what;
    // A failure prints the missing tokens and then the full recorded line, so the actual value can
    // be read beside the expected one.
    EXPECT_EQ(Missing(seen.front(), c.fields), "") << c.what << "\n  " << seen.front();
  }
}

// With every operation on, each gets one request, in the built-in sequence.
TEST(StepRequests, EveryOperationOnAColourPage) {
  ProcessSettings s = Only(-1);
  // Centring and edge cutting are set to look at text, since the TextComponentFinder request of
  // the sequence comes from the edge cut with allobj at 0.
  s.center.allobj = 0;
  s.center.type = 3;
  s.cutwhite.allobj = 0;
  SpiedRun run(s, 24);
  // The list is shorter than the table of operations because some pairs share one request:
  // removing red stamps stands in for strengthening them, and the two deskews make one Skew
  // request. BlackBorderRemover appears twice, once for the stains and once for the black
  // background.
  const std::vector<std::string> expected = {"BkColorRemover",
                                             "ImageEnhancer",
                                             "BlackBorderRemover",
                                             "BindHoleRemover",
                                             "FillBorders",
                                             "BlackBorderRemover",
                                             "Skew",
                                             "ContentCenter",
                                             "BkColorEdgeCutter",
                                             "TextComponentFinder",
                                             "WhiteBorder",
                                             "RedStampProcessor",
                                             "BlankPageDetector",
                                             "BkColorChanger",
                                             "TextDirectionAnalyzer",
                                             "ColorRemover",
                                             "TextBinarizer",
                                             "OutputSize"};
  EXPECT_EQ(run.spy.Types(), expected);
  const auto borders = run.spy.Of("BlackBorderRemover");
  // The stain pass keeps removeBorders=0 although the border operation is on too, the same rule as
  // in the row for stains with black borders. The second request, after FillBorders, is the
  // background one.
  EXPECT_EQ(Missing(borders[0], "removeStains=1 removeBorders=0 removeBackground=0"), "") << borders[0];
  EXPECT_EQ(Missing(borders[1], "removeStains=0 removeBorders=0 removeBackground=1"), "") << borders[1];
  // Both deskews detect once, on the paper-area copies.
  EXPECT_EQ(Missing(run.spy.Of("Skew")[0], "paperArea=1 twoLevel=1"), "");
}

// The stain request of the defaults at 300 DPI gives the remover a limit of
// trunc(4 / 25.4 x 300) x 11 = 47 x 11 = 517 points.
TEST(StepRequests, DefaultStainsAreAtMost517Points) {
  SpiedRun run(Only(kOpRemoveStains), 8);
  BlackBorderRemoverRequest r = run.spy.lastBorder;
  // The same 240 x 180 as the page of the run, because the width and height in the copied request
  // stay as they were and the remover reads the planes by them.
  ImageBuffer page(240, 180, 8, 255);
  r.page.gray = page.Data();
  r.page.color = nullptr;
  CBlackBorderRemover remover;
  // The limit is asked for after the removal, as it is worked out from the request that Remove is
  // given.
  remover.Remove(r);
  EXPECT_EQ(remover.StainLimitPixels(), 517);
}

// The inspection's requests, every item on, on a colour page whose vertical
// resolution differs from its horizontal one: the checks measure by the
// horizontal one.
TEST(StepRequests, InspectionChecks) {
  DetectSettings d;
  // Each check is turned on by itself, going through the list of check bits, so the run does not
  // depend on which checks are on by default.
  for (const int32_t bit : kCheckBitOrder) d.SetCheckEnabled(bit, true);
  d.blackbordertype = 2;
  d.stainsingleareamax = 6;
  d.blankcontentratio = 3.0f;
  d.blanktextratio = 0.5f;
  // No operation is on, so the requests seen come from the inspection. The blank page type is
  // still set here, among the processing settings, and shows up as type=1 in the request of the
  // blank page check.
  ProcessSettings s = Only(0);
  s.rmblankpage.type = 1;
  // The page has 300 DPI across and 200 down, so dpi=300 in the requests below shows that the
  // horizontal value was taken.
  SpiedRun run(s, 24, 255, d, kModeInspect, 200);
  const std::vector<std::string> expected = {"Skew", "BlackBorderRemover", "BlackBorderRemover",
                                             "BlankPageDetector", "TextDirectionAnalyzer"};
  // Fatal, because the lines are read by index up to l[4] from here on; with fewer requests those
  // reads would go past the end of the vector.
  ASSERT_EQ(run.spy.Types(), expected);
  const std::vector<std::string>& l = run.spy.lines;
  EXPECT_EQ(Missing(l[0], "gray=grey color=colour depth=24 levelled=null paperArea=0"), "") << l[0];
  // The border check looks at the kept planes, while the stain check after it looks at the
  // engine's current ones. Both carry detectOnly=1, and blackbordertype 2 arrives as borderType=2.
  EXPECT_EQ(
      Missing(l[1],
              "gray=keptgrey color=keptcolour size=240x180 depth=24 dpi=300 name=page.png thresholded=null "
              "threshold=160 removeStains=0 removeBorders=1 removeBackground=0 spreadPx=0 largeSpreadPx=10 "
              "fillMode=0 bandPx=0 includeColourPixels=0 borderType=2 textRegion=1 marginUnit=0 "
              "marginPercent=10,10,10,10 marginMm=15,15,15,15 cornerPercent=10,10,10,10 cornerMm=0,0,0,0 "
              "ignoreSeal=1 stainMaxAreaMm2=0 makeComparison=0 useDilatedCopy=1 protectLines=1 detectOnly=1"),
      "")
      << l[1];
  // The same request type as the line before, told apart by removeStains=1. The limit of 6 comes
  // from stainsingleareamax, where the border check had 0.
  EXPECT_EQ(
      Missing(l[2],
              "gray=grey color=colour depth=24 threshold=160 removeStains=1 removeBorders=0 borderType=0 "
              "textRegion=0 cornerPercent=0,0,0,0 ignoreSeal=0 stainMaxAreaMm2=6 detectOnly=1"),
      "")
      << l[2];
  // The percentages 3 and 0.5 come from the detection settings, not from those of the blank page
  // removal. The threshold is not set by the test and stays at 128.
  EXPECT_EQ(
      Missing(l[3],
              "gray=copy color=colour depth=24 dpi=300 name=- threshold=128 contentPercent=3 textPercent=0.5 "
              "type=1 bothWays=1"),
      "")
      << l[3];
  EXPECT_EQ(Missing(l[4], "gray=grey color=null depth=8 dpi=300 name=page.png threshold=200 sensitive=0"), "")
      << l[4];
  // 0xFD has all of the low eight bits set except 0x02, and the comparison is exact, so one bit
  // too many fails just as one too few does.
  EXPECT_EQ(run.e->Measurements().checkBits, 0xFD);
}

}  // namespace
}  // namespace velodoc
