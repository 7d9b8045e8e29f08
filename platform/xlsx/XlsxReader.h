#pragma once
// A small reader of XLSX workbooks: the worksheet of a given name, found
// through the workbook's relationships, and its cells by 1-based row and
// column. Workbooks come from outside, so every part is bounded: a part that
// decompresses to more than kMaxXlsxPartBytes, a row number beyond
// kMaxXlsxRows, a damaged archive or malformed XML makes the call fail. No
// call throws.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velodoc {

inline constexpr uint64_t kMaxXlsxPartBytes = 64ull << 20;
inline constexpr uint32_t kMaxXlsxRows = 1048576;

class CXlsxSheet;

class CXlsxReader {
 public:
  CXlsxReader();
  ~CXlsxReader();
  CXlsxReader(const CXlsxReader&) = delete;
  CXlsxReader& operator=(const CXlsxReader&) = delete;

  // Opens the package and reads its workbook part, the workbook's
  // relationships and its shared strings. False when any of them is missing,
  // damaged or too large; the reader is then closed.
  bool Open(const std::filesystem::path& path);
  bool IsOpen() const;
  void Close();

  // The worksheet named `name` (exact), read whole; null when the reader is
  // not open, no sheet has that name, or its part is missing, damaged, too
  // large or has a row beyond kMaxXlsxRows. The parts are read as they are
  // unpacked: the sheet costs memory for the cells that hold a value, not
  // for its part.
  std::unique_ptr<CXlsxSheet> OpenSheet(const std::string& name) const;

 private:
  struct Package;
  std::unique_ptr<Package> m_package;
};

// One cell as stored: its kind and its text (a number's text as written in
// the part, a string resolved from the shared strings).
struct XlsxCell {
  enum Kind : uint8_t { kEmpty, kNumber, kString, kBoolean, kError };
  Kind kind = kEmpty;
  std::string text;
};

// The shared strings of a workbook, one text after the other.
struct XlsxSharedStrings;

class CXlsxSheet {
 public:
  // The number of the last row that the sheet holds (0 for an empty sheet).
  uint32_t LastRow() const { return m_lastRow; }

  // The cell at a 1-based row and column; an empty cell where none is stored.
  XlsxCell Cell(uint32_t row, uint32_t column) const;

  // The cell as text: strings as they are, a number as its shortest decimal
  // text ("1001", "18.5"); "" for an empty cell.
  std::string CellText(uint32_t row, uint32_t column) const;

  // The cell as a whole number: false unless it holds a number without a
  // fraction within the range of int64_t.
  bool CellInteger(uint32_t row, uint32_t column, int64_t& value) const;

 private:
  friend class CXlsxReader;
  friend class XlsxSheetBuilder;
  // A cell with a value: its text in m_text, or for a shared string its
  // index in the workbook's table.
  struct StoredCell {
    uint32_t column;
    uint32_t offset;  // or the shared string's index
    uint32_t length;
    XlsxCell::Kind kind;
    bool shared;
  };
  // The rows that hold a value, ascending; a row's cells run from its first
  // to the next row's first, in ascending column order.
  struct StoredRow {
    uint32_t row;
    uint32_t firstCell;
  };
  std::vector<StoredRow> m_rows;
  std::vector<StoredCell> m_cells;
  std::string m_text;
  std::shared_ptr<const XlsxSharedStrings> m_shared;
  uint32_t m_lastRow = 0;
};

// The shortest decimal text of a number's stored text ("1001.0" -> "1001",
// "1.5E1" -> "15"); false when the text is no number.
bool XlsxNumberText(const std::string& stored, std::string& out);

}  // namespace velodoc
