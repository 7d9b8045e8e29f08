#pragma once
// XLSX workbooks written with libxlsxwriter. A workbook is assembled into a
// temporary file beside its target and renamed into place when it is closed,
// so a failed write leaves whatever file was there before. Callers add
// worksheets, formats and charts through the library's own functions on
// Handle(); this class owns the workbook and its temporary file.
#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velodoc {

class CXlsxWorkbook {
 public:
  explicit CXlsxWorkbook(const std::filesystem::path& target);
  // A workbook that was not closed is discarded with its temporary file.
  ~CXlsxWorkbook();
  CXlsxWorkbook(const CXlsxWorkbook&) = delete;
  CXlsxWorkbook& operator=(const CXlsxWorkbook&) = delete;

  // False when the library could not start a workbook.
  bool IsOpen() const { return m_workbook != nullptr; }
  lxw_workbook* Handle() const { return m_workbook; }
  const std::filesystem::path& Target() const { return m_target; }

  // A worksheet with the default name ("Sheet1" for the first); null when
  // the workbook is not open.
  lxw_worksheet* AddWorksheet();

  // Writes the package and renames it onto the target. False when the
  // workbook was not open, the package could not be written or the rename
  // failed; the target is then unchanged. The workbook is closed either way.
  bool Close();

 private:
  void Discard();

  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  lxw_workbook* m_workbook = nullptr;
};

// Writes one text cell (UTF-8); false when the library refuses it.
bool WriteXlsxString(lxw_worksheet* sheet, uint32_t row, uint16_t col, const std::string& text,
                     lxw_format* format = nullptr);

// Writes a row of text cells from column A; false when a cell is refused.
bool WriteXlsxTextRow(lxw_worksheet* sheet, uint32_t row, const std::vector<std::string>& cells,
                      lxw_format* format = nullptr);

}  // namespace velodoc
