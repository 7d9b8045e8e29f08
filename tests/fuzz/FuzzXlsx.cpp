// Fuzz entry of the XLSX reader: the input is a whole workbook, written to a
// file of this process because the reader opens packages by path. Sheet1 is
// read and its first cells taken as text and as whole numbers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/Files.h"
#include "platform/xlsx/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velodoc;
  static const fs::path file =
      fs::temp_directory_path() / ("velodoc_fuzz_xlsx_" + std::to_string(::getpid()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CXlsxReader reader;
  if (reader.Open(file)) {
    if (const auto sheet = reader.OpenSheet("Sheet1")) {
      const uint32_t rows = sheet->LastRow() < 64 ? sheet->LastRow() : 64;
      for (uint32_t row = 1; row <= rows; ++row)
        for (uint32_t column = 1; column <= 8; ++column) {
          int64_t n = 0;
          sheet->CellInteger(row, column, n);
          (void)sheet->CellText(row, column);
        }
    }
  }
  std::error_code ec;
  fs::remove(file, ec);
  return 0;
}
