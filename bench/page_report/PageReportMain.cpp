// page_report FILE...: one line per file, "path<TAB>name=value<TAB>...", with
// what the analyses measure on the page. Files that cannot be read are named
// on standard error; the exit code is then 1.
#include <cstdio>
#include <string>

#include "analysis/PageReport.h"
#include "bench/page_report/PageDecoder.h"
#include "core/Files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_report FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    const auto page = velodoc::DecodePage(velodoc::PathFromUtf8(argv[i]), error);
    if (!page) {
      std::fprintf(stderr, "page_report: %s: %s\n", argv[i], error.c_str());
      status = 1;
      continue;
    }
    const std::string line = velodoc::FormatPageReportLine(
        argv[i], velodoc::MeasurePageReport(page->grey, page->colour.Empty() ? nullptr : &page->colour));
    std::printf("%s\n", line.c_str());
  }
  return status;
}
