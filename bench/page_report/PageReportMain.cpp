// page_report FILE...: one line per file, "path<TAB>name=value<TAB>...", with
// what the analyses measure on the page. Each file is read and decoded as the
// engine loads a source (the image file kit, the format by the extension, the
// first frame of a multi-page TIFF) and measured on the engine's grey plane
// (and, for a colour source, its colour plane) at the file's resolution: the
// analyses' keys, then black_border_mm2, stain_count and stain_mm2 (the
// inspection's measures with its default criteria). Files that cannot be read
// or decoded are named on standard error; the exit code is then 1.
#include <cstdio>
#include <string>

#include "analysis/PageReport.h"
#include "cleanup/BorderStainMeasures.h"
#include "core/Files.h"
#include "engine/ImageProcessor.h"

namespace {

// Loads the page into the engine; false with a reason when it cannot.
bool LoadPage(velodoc::CImageProcessor& engine, const std::filesystem::path& path, std::string& error) {
  if (!engine.ReadWholeFile(path)) {
    error = "cannot read the file";
    return false;
  }
  if (!engine.LoadImageFile(path, true)) {
    error = engine.m_image.Error().empty() ? "cannot decode the file" : engine.m_image.Error();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_report FILE...  (text_turn: degrees clockwise as displayed)\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    velodoc::CImageProcessor engine;
    std::string error;
    if (!LoadPage(engine, velodoc::PathFromUtf8(argv[i]), error)) {
      std::fprintf(stderr, "page_report: %s: %s\n", argv[i], error.c_str());
      status = 1;
      continue;
    }
    const velodoc::ImageBuffer* colour = engine.m_color.Empty() ? nullptr : &engine.m_color;
    velodoc::PageReport report = velodoc::MeasurePageReport(engine.m_gray, colour);
    velodoc::AppendBorderStainReport(report, engine.m_gray, colour);
    const std::string line = velodoc::FormatPageReportLine(argv[i], report);
    std::printf("%s\n", line.c_str());
  }
  return status;
}
