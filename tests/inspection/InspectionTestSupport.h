#pragma once
// Shared by the inspection tests: a fresh folder per test, a small run of
// results, reading files and the parts of an XLSX package, and converting
// workbooks with LibreOffice when it is installed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unzip.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/Files.h"
#include "inspection/DetectResult.h"

extern char** environ;

namespace velodoc::testing {

namespace fs = std::filesystem;

// A folder of its own for every test, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    temp = fs::temp_directory_path() / ("velodoc_insp_" + std::to_string(::getpid()) + "_" +
                                        info->test_suite_name() + "_" + info->name());
    fs::remove_all(temp);
    fs::create_directories(temp);
  }
  void TearDown() override { fs::remove_all(temp); }

  fs::path temp;
};

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A header judging skew (0.2 degrees) and paper size (A4 only), 300 DPI.
inline DetectResultHeader SkewAndSizeHeader(const std::string& folder) {
  DetectResultHeader h;
  h.path = folder;
  h.searchcnt = 6;
  h.detectcnt = 5;
  h.type = kCheckSkew | kCheckPaperSize;
  h.validanglemax = 0.2f;
  h.blackbordervalidareamax = 20.0f;
  h.stainsvalidareamax = 20.0f;
  h.sizevalidflag = kPaperA4;
  h.dpivalidflag = kRunDpiValidFlag;
  return h;
}

inline DetectResultItem Item(const std::string& path, int32_t type, float angle, int32_t sizetype = 0,
                             int32_t w = 0, int32_t h = 0) {
  DetectResultItem item;
  item.path = path;
  item.type = type;
  item.angle = angle;
  item.sizetype = sizetype;
  item.w = w;
  item.h = h;
  return item;
}

// Five items under that header: skew passes 3 of 4, size 1 of 2, whole items
// 2 of the 4 with bits; the fifth carries no bit.
inline CDetectResultList SkewAndSizeItems() {
  CDetectResultList list;
  list.Append(Item("a.jpg", 0x41, 0.1f, kPaperA4, 2480, 3508));
  list.Append(Item("sub/b.jpg", 0x41, 0.126f, kPaperA3, 3508, 4961));
  list.Append(Item("sub/c.tif", 0x1, 0.3f));
  list.Append(Item("d.png", 0x1, -0.05f));
  list.Append(Item("e.bmp", 0, 0.0f));
  return list;
}

// One file of an XLSX (zip) package; nothing when the package or the part is
// missing.
inline std::optional<std::string> ReadPackagePart(const fs::path& package, const std::string& part) {
  unzFile zip = unzOpen64(package.c_str());
  if (!zip) return std::nullopt;
  std::optional<std::string> text;
  if (unzLocateFile(zip, part.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    std::string data;
    char buffer[8192];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
      data.append(buffer, static_cast<size_t>(n));
    unzCloseCurrentFile(zip);
    if (n == 0) text = std::move(data);
  }
  unzClose(zip);
  return text;
}

// The cells of the first worksheet as text rows (shared strings resolved,
// numbers as written); `allStrings` tells whether every cell was a string.
struct SheetCells {
  std::vector<std::vector<std::string>> rows;
  bool allStrings = true;
};

inline uint32_t ColumnOf(const std::string& ref) {
  uint32_t col = 0;
  for (char c : ref) {
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<uint32_t>(c - 'A' + 1);
  }
  return col - 1;
}

inline std::optional<SheetCells> ReadFirstSheet(const fs::path& package) {
  const auto sheetXml = ReadPackagePart(package, "xl/worksheets/sheet1.xml");
  if (!sheetXml) return std::nullopt;
  std::vector<std::string> shared;
  if (const auto sst = ReadPackagePart(package, "xl/sharedStrings.xml")) {
    pugi::xml_document doc;
    doc.load_string(sst->c_str());
    for (pugi::xml_node si : doc.child("sst").children("si")) shared.emplace_back(si.child("t").text().get());
  }
  pugi::xml_document doc;
  if (!doc.load_string(sheetXml->c_str())) return std::nullopt;
  SheetCells cells;
  for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
    const size_t r = row.attribute("r").as_uint() - 1;
    if (cells.rows.size() <= r) cells.rows.resize(r + 1);
    for (pugi::xml_node c : row.children("c")) {
      const uint32_t col = ColumnOf(c.attribute("r").value());
      std::vector<std::string>& out = cells.rows[r];
      if (out.size() <= col) out.resize(col + 1);
      const std::string v = c.child("v").text().get();
      if (std::string(c.attribute("t").value()) == "s") {
        const size_t i = std::stoul(v);
        out[col] = i < shared.size() ? shared[i] : "?";
      } else {
        cells.allStrings = false;
        out[col] = v;
      }
    }
  }
  return cells;
}

// CSV text as rows of fields (a leading byte-order mark and "\r" dropped).
inline std::vector<std::vector<std::string>> CsvRows(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t comma = line.find(',', start);
      fields.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// LibreOffice's program, when installed.
inline std::optional<fs::path> FindSoffice() {
  for (const char* p :
       {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice", "/usr/local/bin/soffice"}) {
    std::error_code ec;
    if (fs::exists(p, ec)) return fs::path(p);
  }
  return std::nullopt;
}

// Converts workbooks into CSV files in `outDir` (comma, double quote, UTF-8)
// with a profile of its own; true when the program ran and ended with 0.
inline bool ConvertToCsv(const fs::path& soffice, const std::vector<fs::path>& books, const fs::path& outDir,
                         const fs::path& profile) {
  std::vector<std::string> args = {"timeout",        "180",
                                   soffice.string(), "--headless",
                                   "--norestore",    "-env:UserInstallation=file://" + profile.string(),
                                   "--convert-to",   "csv:Text - txt - csv (StarCalc):44,34,76",
                                   "--outdir",       outDir.string()};
  for (const fs::path& b : books) args.push_back(b.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velodoc::testing
