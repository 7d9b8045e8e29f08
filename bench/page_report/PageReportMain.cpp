// page_report FILE...: one line per file, "path<TAB>name=value<TAB>...", with
// what the analyses measure on the page. Each file is read and decoded as the
// engine loads a source (the image file kit, the format by the extension, the
// first frame of a multi-page TIFF) and measured on the engine's grey plane
// (and, for a colour source, its colour plane) at the file's resolution: the
// analyses' keys, then black_border_mm2, stain_count and stain_mm2 (the
// inspection's measures with its default criteria). Files that cannot be read
// or decoded are named on standard error; the exit code is then 1. --help
// prints the keys with their units.
//
// page_report --inspect FILE...: the same lines with what the inspection
// sequence measures instead, every item on with the criteria's start values:
// the engine's own InspectImage on the decoded first frame.
#include <cstdio>
#include <string>

#include "analysis/PageReport.h"
#include "bench/common/OptionReader.h"
#include "cleanup/BorderStainMeasures.h"
#include "core/DetectSettings.h"
#include "core/Files.h"
#include "core/NumberFormat.h"
#include "engine/ImageProcessor.h"

namespace {

// Loads the page into the engine; false with a reason when it cannot.
bool LoadPage(velodoc::CImageProcessor& engine, const std::filesystem::path& path, std::string& error) {
  if (!engine.ReadWholeFile(path)) {
    error = "cannot read the file";
    return false;
  }
  if (!engine.LoadImageFile(path, true)) {
    error =
        engine.Source().decoder.Error().empty() ? "cannot decode the file" : engine.Source().decoder.Error();
    return false;
  }
  return true;
}

void Usage(FILE* out) {
  std::fprintf(
      out,
      "usage: page_report [--inspect] FILE...  (text_turn: degrees clockwise as displayed)\n"
      "Prints one line per file: \"FILE<TAB>key=value<TAB>...\", measured with the default settings at the "
      "file's resolution (300 DPI when it has none).\n"
      "  blank_threshold   1 when the blank-page step by dark pixels alone finds the page blank, else 0\n"
      "  blank_text        1 when the blank-page step by text alone finds the page blank, else 0 (operation "
      "0x1000 removes a page only when both are 1)\n"
      "  type_size         the dominant type size of the text, in mm\n"
      "  skew              the skew angle that deskew detects, in degrees; positive when the text lines drop "
      "to the right (deskew turns the page by -skew)\n"
      "  skew_method       the method whose angle stands: 0 projection on the Otsu mask, 1 projection on the "
      "text mask, 2 projection on the levelled page, 3 line segments; -1 none (the angle falls back to 0)\n"
      "  content_box       L,T,R,B: the content the white-border cut finds, in pixels from the top-left of "
      "the page as displayed, R and B one past the last column and row; - when none\n"
      "  text_turn         the turn that upright rotation by text direction gives the page: 0, 90, 180 or "
      "270 "
      "degrees clockwise as displayed\n"
      "  text_scores       s0,s90,s180,s270: the text direction scores of the page as it lies and turned by "
      "90, 180 and 270 degrees counter-clockwise\n"
      "  black_border_mm2  the black-border area the inspection measures, in mm2\n"
      "  stain_count       the number of stains the inspection finds\n"
      "  stain_mm2         their area, in mm2\n"
      "With --inspect the keys are what the inspection measures, every item on with its start values:\n"
      "  skew              the skew angle of the inspection (the smallest plausible of the four methods, "
      "at most 15), in degrees; positive when the text lines drop to the right\n"
      "  black_border_mm2  the black-border area, in mm2; black_border_count the borders found\n"
      "  stain_mm2         the stain area (stains up to 4 mm2 each), in mm2; stain_count the stains found\n"
      "  blank_page        1 when the page is blank both by text and by dark pixels, else 0\n"
      "  text_angle        0, 90, 180 or 270: the page reads upright turned by that many degrees "
      "counter-clockwise as displayed\n"
      "  size_class        4 A4, 2 A3, 1 A2, 0 none of them (sides within 10 %%)\n"
      "  width, height     the page in pixels; dpi its horizontal resolution in DPI\n"
      "Exit status: 0, or 1 when a file cannot be read or decoded (named on stderr), 2 for a usage error (an "
      "unknown option or no FILE, named on stderr; a file whose name starts with '-' follows \"--\").\n");
}

}  // namespace

// The inspection's measurements of the page in the engine, every item on.
velodoc::PageReport InspectionReport(velodoc::CImageProcessor& engine, const std::filesystem::path& path) {
  using velodoc::FormatFloat2;
  using velodoc::FormatInt;
  for (const int32_t bit : velodoc::kCheckBitOrder) engine.Detect().SetCheckEnabled(bit, true);
  engine.SetMode(velodoc::kModeInspect);
  engine.InspectImage(path.parent_path(), velodoc::PathToUtf8(path.filename()));
  return {{"skew", FormatFloat2(engine.Measurements().skew)},
          {"black_border_mm2", FormatFloat2(engine.Measurements().borderArea)},
          {"black_border_count", FormatInt(engine.Measurements().borderCount)},
          {"stain_mm2", FormatFloat2(engine.Measurements().stainArea)},
          {"stain_count", FormatInt(engine.Measurements().stainCount)},
          {"blank_page", FormatInt(engine.FrameIsBlank())},
          {"text_angle", FormatInt(engine.Measurements().textAngle)},
          {"size_class", FormatInt(engine.Measurements().sizeClass)},
          {"width", FormatInt(engine.Planes().width)},
          {"height", FormatInt(engine.Planes().height)},
          {"dpi", FormatInt(engine.Planes().xDpi)}};
}

int main(int argc, char** argv) {
  bool inspect = false;
  velodoc::cli::OptionReader args("page_report");
  args.Flag("--inspect", inspect);
  switch (args.Parse(argc, argv)) {
    case velodoc::cli::Parsed::Help: Usage(stdout); return 0;
    case velodoc::cli::Parsed::Error: Usage(stderr); return 2;
    case velodoc::cli::Parsed::Ok: break;
  }
  if (args.Positional().empty()) {
    args.Fail("FILE", "missing");
    Usage(stderr);
    return 2;
  }
  int status = 0;
  for (const std::string& file : args.Positional()) {
    velodoc::CImageProcessor engine;
    std::string error;
    if (!LoadPage(engine, velodoc::PathFromUtf8(file), error)) {
      std::fprintf(stderr, "page_report: %s: %s\n", file.c_str(), error.c_str());
      status = 1;
      continue;
    }
    velodoc::PageReport report;
    if (inspect) {
      report = InspectionReport(engine, velodoc::PathFromUtf8(file));
    } else {
      const velodoc::ImageBuffer* colour = engine.Planes().color.Empty() ? nullptr : &engine.Planes().color;
      report = velodoc::MeasurePageReport(engine.Planes().gray, colour);
      velodoc::AppendBorderStainReport(report, engine.Planes().gray, colour);
    }
    const std::string line = velodoc::FormatPageReportLine(file, report);
    std::printf("%s\n", line.c_str());
  }
  return status;
}
