/*
 * Takes a workbook from its temporary path to its target: the constructor starts it, callers fill
 * it, and Close or the destructor ends it. Once m_workbook is null, adding, closing and discarding
 * do nothing.
 */
#include "platform/xlsx/XlsxWriter.h"

#include <system_error>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc {

CXlsxWorkbook::CXlsxWorkbook(const std::filesystem::path& target)
    : m_target(target), m_temp(TempPathBeside(target)) {
  m_workbook = workbook_new(PathToUtf8(m_temp).c_str());
}

CXlsxWorkbook::~CXlsxWorkbook() {
  Discard();
}

lxw_worksheet* CXlsxWorkbook::AddWorksheet() {
  return m_workbook ? workbook_add_worksheet(m_workbook, nullptr) : nullptr;
}

void CXlsxWorkbook::Discard() {
  if (!m_workbook) return;
  // Freed without writing: the temporary file was never created.
  lxw_workbook_free(m_workbook);
  m_workbook = nullptr;
}

bool CXlsxWorkbook::Close() {
  if (!m_workbook) return false;
  const lxw_error written = workbook_close(m_workbook);
  // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
  // result is checked; otherwise the destructor would free it again.
  m_workbook = nullptr;
  std::error_code ec;
  if (written == LXW_NO_ERROR) {
    std::filesystem::rename(m_temp, m_target, ec);
    if (!ec) return true;
    LogInfo("workbook not written: %s (%s)", PathToUtf8(m_target).c_str(), ec.message().c_str());
  } else {
    LogInfo("workbook not written: %s (%s)", PathToUtf8(m_target).c_str(), lxw_strerror(written));
  }
  std::filesystem::remove(m_temp, ec);
  return false;
}

bool WriteXlsxString(lxw_worksheet* sheet, uint32_t row, uint16_t col, const std::string& text,
                     lxw_format* format) {
  return sheet && worksheet_write_string(sheet, row, col, text.c_str(), format) == LXW_NO_ERROR;
}

bool WriteXlsxTextRow(lxw_worksheet* sheet, uint32_t row, const std::vector<std::string>& cells,
                      lxw_format* format) {
  bool ok = true;
  // The write stands before `&& ok`, so one refusal doesn't stop the row: if cell 1 of 3 is
  // refused, cell 2 is still tried and the result stays false.
  for (size_t col = 0; col < cells.size(); ++col)
    ok = WriteXlsxString(sheet, row, static_cast<uint16_t>(col), cells[col], format) && ok;
  return ok;
}

}  // namespace velodoc
