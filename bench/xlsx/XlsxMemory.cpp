// The reader's resident peak (VmHWM, reset through /proc/self/clear_refs
// before the read) on two workbooks: one whose sheet unpacks to just under
// the part bound in styled cells without a value, the other with as many
// cells that each hold a number. Prints the workbook's size, its sheet's
// unpacked size, the cells read and the peak beyond the resident size before.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/ResidentPeak.h"
#include "core/Files.h"
#include "platform/xlsx/XlsxReader.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace velodoc {
namespace {

using bench::ResetResidentPeak;
using bench::StatusKb;
using xlsxtest::WriteZip;

// Rows of 16,384 cells (the sheet's width) of `cell` until the sheet is
// within a row of the part bound.
std::string Sheet(const std::string& cell) {
  const std::string head =
      R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  const std::string tail = "</sheetData></worksheet>";
  std::string cells;
  for (int i = 0; i < 16384; ++i) cells += cell;
  std::string xml = head;
  for (uint32_t row = 1;; ++row) {
    const std::string open = "<row r=\"" + std::to_string(row) + "\">";
    if (xml.size() + open.size() + cells.size() + 6 + tail.size() > kMaxXlsxPartBytes) break;
    xml += open + cells + "</row>";
  }
  return xml + tail;
}

void Measure(const char* label, const std::string& sheet) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const fs::path path =
      fs::temp_directory_path() / ("velodoc-xlsx-memory-" + std::to_string(::getpid()) + ".xlsx");
  const bool written = WriteZip(
      path,
      {{"_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
            rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
       {"xl/workbook.xml",
        R"(<workbook xmlns:r=")" + rel +
            R"("><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Type=")" + rel +
                                          R"(/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
       {"xl/worksheets/sheet1.xml", sheet}});
  if (!written) {
    std::printf("%s: the workbook could not be written\n", label);
    return;
  }
  const double unpacked = static_cast<double>(sheet.size());
  const uintmax_t packed = fs::file_size(path);
  const bool reset = ResetResidentPeak();
  const long long before = StatusKb("VmRSS:");
  bool read = false;
  uint32_t rows = 0;
  {
    CXlsxReader reader;
    if (reader.Open(path)) {
      const auto grid = reader.OpenSheet("Sheet1");
      read = grid != nullptr;
      if (grid) rows = grid->LastRow();
    }
  }
  const long long peak = StatusKb("VmHWM:");
  std::printf("%-28s workbook %7.1f KB  sheet %5.1f MiB  %s, %u rows  peak beyond the start %7.1f MB%s\n",
              label, static_cast<double>(packed) / 1024.0, unpacked / (1 << 20), read ? "read" : "not read",
              rows, static_cast<double>(peak - before) / 1024.0, reset ? "" : " (peak not reset)");
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace
}  // namespace velodoc

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: xlsx_memory (no arguments)\n");
    return 2;
  }
  velodoc::Measure("cells without a value", velodoc::Sheet(R"(<c s="1"/>)"));
  velodoc::Measure("cells holding a number", velodoc::Sheet("<c><v>7</v></c>"));
  return 0;
}
