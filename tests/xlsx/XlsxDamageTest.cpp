// Workbooks from outside that must fail without harm: damaged archives,
// parts beyond the size bound, rows beyond the sheet's limit, malformed XML.
#include <gtest/gtest.h>
#include <zlib.h>

#include "../batch/BatchTestSupport.h"
#include "XlsxTestSupport.h"
#include "platform/xlsx/XlsxReader.h"
#include "platform/xlsx/XlsxWriter.h"

namespace velodoc {
namespace {

using batchtest::ReadFile;
using batchtest::TempDir;
using batchtest::WriteFile;
using namespace xlsxtest;

// Whether the package yields its "Sheet1".
bool SheetReadable(const fs::path& path) {
  // An archive that opens but has no usable sheet counts as unreadable too, so callers cannot tell
  // which of the two steps failed.
  CXlsxReader reader;
  return reader.Open(path) && reader.OpenSheet("Sheet1") != nullptr;
}

const std::string kGoodRow = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";

// The unchanged package is read first. Without that, a fault in the helpers would make every
// damaged case below pass for the wrong reason.
TEST(XlsxDamage, MalformedPackagesFail) {
  TempDir dir("xlsx");
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const Parts good = WorkbookParts(SheetXml(kGoodRow));
  ASSERT_TRUE(WriteZip(dir.path() / "good.xlsx", good));
  ASSERT_TRUE(SheetReadable(dir.path() / "good.xlsx"));

  // Copies the good package without the named part, leaving the order of the others as it was.
  auto without = [&good](const std::string& name) {
    Parts parts;
    for (const auto& p : good)
      if (p.first != name) parts.push_back(p);
    return parts;
  };
  // The limits are missed by one where that is possible. Row 1048577 follows the last one allowed,
  // and a row without a number after row 1048576 would take that same place. XFE is column 16385,
  // one past XFD. Index 1 is the first beyond a table of one string. Two steps up from the "xl"
  // folder lead out of the package.
  const std::vector<std::pair<std::string, Parts>> cases = {
      {"no package relationships", without("_rels/.rels")},
      {"no workbook relationships", without("xl/_rels/workbook.xml.rels")},
      {"no workbook", without("xl/workbook.xml")},
      {"no sheet part", without("xl/worksheets/sheet1.xml")},
      {"no Sheet1", WithPart(good, "xl/workbook.xml",
                             R"(<workbook xmlns:r=")" + rel +
                                 R"("><sheets><sheet name="Blatt1" r:id="rId1"/></sheets></workbook>)")},
      {"relationship id unknown",
       WithPart(good, "xl/workbook.xml",
                R"(<workbook xmlns:r=")" + rel +
                    R"("><sheets><sheet name="Sheet1" r:id="rId9"/></sheets></workbook>)")},
      {"target above the package",
       WithPart(
           good, "xl/_rels/workbook.xml.rels",
           R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="../../sheet1.xml"/></Relationships>)")},
      {"workbook not XML", WithPart(good, "xl/workbook.xml", "<workbook><sheets>")},
      {"sheet not XML", WithPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c>"))},
      {"shared strings missing",
       WithPart(WorkbookParts(SheetXml(kGoodRow), "x"), "xl/sharedStrings.xml", "")},
      {"shared string index beyond the table",
       WorkbookParts(SheetXml(R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)"),
                     SharedStringsXml("<si><t>a</t></si>"))},
      {"shared string index not a number",
       WorkbookParts(SheetXml(R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)"),
                     SharedStringsXml("<si><t>a</t></si>"))},
      {"number not a number", WorkbookParts(SheetXml(R"(<row r="1"><c r="A1"><v>12abc</v></c></row>)"))},
      {"unknown cell type", WorkbookParts(SheetXml(R"(<row r="1"><c r="A1" t="q"><v>1</v></c></row>)"))},
      {"row beyond the limit", WorkbookParts(SheetXml(R"(<row r="1048577"><c><v>1</v></c></row>)"))},
      {"row number not a number", WorkbookParts(SheetXml(R"(<row r="x"/>)"))},
      {"rows out of order", WorkbookParts(SheetXml(R"(<row r="5"/><row r="3"/>)"))},
      {"rows beyond the limit by count", WorkbookParts(SheetXml(R"(<row r="1048576"/><row/>)"))},
      {"column beyond XFD", WorkbookParts(SheetXml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"))},
      {"cell of another row", WorkbookParts(SheetXml(R"(<row r="1"><c r="A2"><v>1</v></c></row>)"))},
      {"cells out of order",
       WorkbookParts(SheetXml(R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>1</v></c></row>)"))},
  };
  for (const auto& [why, parts] : cases) {
    const fs::path path = dir.path() / "case.xlsx";
    // The cases share one path, so the archive of the case before is removed first.
    fs::remove(path);
    ASSERT_TRUE(WriteZip(path, parts)) << why;
    EXPECT_FALSE(SheetReadable(path)) << why;
  }
  // The last row allowed is read.
  ASSERT_TRUE(WriteZip(dir.path() / "last.xlsx",
                       WorkbookParts(SheetXml(R"(<row r="1048576"><c><v>7</v></c></row>)"))));
  CXlsxReader reader;
  ASSERT_TRUE(reader.Open(dir.path() / "last.xlsx"));
  const auto sheet = reader.OpenSheet("Sheet1");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->LastRow(), kMaxXlsxRows);
  // The cell carries no reference, so it is found by its place: the first cell of a row is column
  // 1.
  EXPECT_EQ(sheet->CellText(kMaxXlsxRows, 1), "7");
}

// Starts from a real workbook, so that the cut and flipped copies are wrong only in what was done
// to them. A zip archive is read from the directory at its end, which is why losing even the last
// 10 bytes is enough to make it unreadable.
TEST(XlsxDamage, FilesThatAreNoPackageFail) {
  TempDir dir("xlsx");
  const fs::path book = dir.path() / "book.xlsx";
  {
    // The block closes the workbook and ends the writer before its bytes are read back.
    CXlsxWorkbook writer(book);
    ASSERT_TRUE(WriteXlsxTextRow(writer.AddWorksheet(), 0, {"V1", "V2", "V3"}));
    ASSERT_TRUE(writer.Close());
  }
  const std::string bytes = ReadFile(book);
  WriteFile(dir.path() / "empty.xlsx", "");
  WriteFile(dir.path() / "text.xlsx", "V1,20\r\nV2,18\r\n");
  WriteFile(dir.path() / "half.xlsx", bytes.substr(0, bytes.size() / 2));
  WriteFile(dir.path() / "tail-cut.xlsx", bytes.substr(0, bytes.size() - 10));
  fs::create_directories(dir.path() / "folder.xlsx");
  for (const char* name :
       {"missing.xlsx", "empty.xlsx", "text.xlsx", "half.xlsx", "tail-cut.xlsx", "folder.xlsx"})
    EXPECT_FALSE(SheetReadable(dir.path() / name)) << name;

  // Bytes flipped anywhere: whatever is read, nothing throws or crashes, and
  // a flip inside a compressed part is caught by its checksum.
  const fs::path flipped = dir.path() / "flipped.xlsx";
  int failed = 0;
  // A step of 7 spreads the flips over headers, packed data and directory without a run for each
  // byte. Every round damages a fresh copy, so there is one bad byte at a time.
  for (size_t at = 0; at < bytes.size(); at += 7) {
    std::string damaged = bytes;
    // XOR with a value other than zero changes the byte whatever it was.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    WriteFile(flipped, damaged);
    CXlsxReader reader;
    if (!reader.Open(flipped)) {
      ++failed;
      continue;
    }
    // The cell is read so that the sheet's contents are used as well. Its text is not checked,
    // because a flip may hit a byte that does not matter to the reader.
    if (const auto sheet = reader.OpenSheet("Sheet1")) (void)sheet->CellText(1, 1);
  }
  // Only packages that do not open are counted; a sheet that cannot be opened adds nothing.
  EXPECT_GT(failed, 0);
}

// A deflated part whose headers claim `claimed` bytes.
bool WriteRawPart(zipFile zip, const std::string& name, const std::string& data, uint64_t claimed) {
  // The output has to hold the whole stream, because deflate is called just once.
  std::string packed(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
  z_stream z{};
  // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
  // the form a zip entry holds.
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  const int done = deflate(&z, Z_FINISH);
  // The length is taken before deflateEnd releases the stream, and the stream is released before
  // the result is checked, so a failure does not leak it.
  packed.resize(z.total_out);
  deflateEnd(&z);
  if (done != Z_STREAM_END) return false;
  zip_fileinfo info{};
  // The checksum is that of the real data, so a wrong size is the only thing false about the part.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  // Raw mode, the 1 before the last argument, makes minizip store the bytes as they come. It then
  // cannot know the unpacked size or the checksum, so both are handed over on closing, and this is
  // where the claimed size gets in.
  return zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1,
                                 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, packed.data(), static_cast<unsigned>(packed.size())) == ZIP_OK &&
         zipCloseFileInZipRaw64(zip, claimed, crc) == ZIP_OK;
}

TEST(XlsxDamage, PartsBeyondTheSizeBoundFail) {
  // The bound has to hold for the unpacked bytes, whatever the file's size or its headers say.
  TempDir dir("xlsx");
  // A sheet of 64 MiB and a little more: blanks between two rows.
  const std::string big = SheetXml(kGoodRow + std::string(kMaxXlsxPartBytes, ' ') + R"(<row r="2"/>)");
  const fs::path path = dir.path() / "big.xlsx";
  ASSERT_TRUE(WriteZip(path, WorkbookParts(big)));
  // A run of blanks packs to almost nothing, so the size on disk gives no hint of what the part
  // unpacks to.
  EXPECT_LT(fs::file_size(path), 1u << 20);
  EXPECT_FALSE(SheetReadable(path));

  // The same part claiming to be small, and a small one claiming too little.
  for (const auto& [data, claimed] :
       {std::pair{big, uint64_t{4096}}, std::pair{SheetXml(kGoodRow), uint64_t{20}}}) {
    const fs::path lying = dir.path() / "lying.xlsx";
    fs::remove(lying);
    zipFile zip = zipOpen64(PathToUtf8(lying).c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    // The other parts state their true sizes, so the sheet is the only one that can make the
    // reading fail.
    for (const auto& [name, part] : WorkbookParts("")) {
      if (name == "xl/worksheets/sheet1.xml") continue;
      ASSERT_TRUE(WriteRawPart(zip, name, part, part.size()));
    }
    ASSERT_TRUE(WriteRawPart(zip, "xl/worksheets/sheet1.xml", data, claimed));
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    // The first sheet unpacks to more than 64 MiB against a claim of 4096 bytes. The second is
    // harmless in size, but its row alone has 39 characters against a claim of 20, so any mismatch
    // has to fail and not just a large one.
    EXPECT_FALSE(SheetReadable(lying)) << claimed;
  }
}

}  // namespace
}  // namespace velodoc
