#pragma once
// The result browser "质检结果": the result files of past runs (the files in
// the configuration folder's "check" subfolder, newest first), the summary of
// the selected file, deleting it, exporting its results as XLSX or CSV,
// copying its failing images, and showing the run's source folder. The
// header, list and current file it reads are the inspection model's
// Browser(); exports and copies are the model's functions.
#include <QDialog>
#include <QIcon>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "inspection/InspectionModel.h"
#include "inspection/ResultFileList.h"
#include "platform/ui/NumberedControls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace velodoc {

class CManualDlg;

inline constexpr const char* kTextSelectAFile = "先选中一个列表中的文件";
inline constexpr const char* kTextChooseSaveFolder = "请选择要保存的目录";

class CDetectResultDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CDetectResultDlg(CInspectionModel& model, QWidget* parent = nullptr);
  ~CDetectResultDlg() override;

  int DoModal();
  void OnInitDialog();

  QWidget* Control(int id) const;
  // The browser's own manual window for the page-by-page review, made at the
  // first review; null before.
  CManualDlg* ReviewWindow() const { return m_review.get(); }

  // The files listed, one per row.
  const std::vector<DetectResultFileEntry>& Entries() const { return m_entries; }
  // The row selected last (-1 when none): the row the buttons act on.
  int SelectionMark() const { return m_selectionMark; }
  // The summary as built (lines end with "\r\n"); edit 1289 shows it.
  const std::string& SummaryText() const { return m_summary; }

  void BuildFileList();
  void RefreshSummary();

  // The buttons.
  void OnDelete();         // 1287 "删除"
  void OnOpenFolder();     // 1288 "打开所在文件夹"
  void OnReview();         // 9 "逐页查看处理"
  void OnExportFailing();  // 10 "导出不合格文件"
  void OnExportResults();  // 8 "导出结果"

 private:
  void BuildControls();
  void OnSelectionChanged();
  bool HasSelection();  // shows "先选中一个列表中的文件" when there is none
  bool ChooseFolder(std::filesystem::path& folder);
  void Notice(const std::string& text);

  CInspectionModel& m_model;
  ui::CNumberedControls m_controls;
  std::vector<DetectResultFileEntry> m_entries;
  int m_selectionMark = -1;
  std::string m_summary;
  std::filesystem::path m_exportFolder;
  std::filesystem::path m_copyFolder;
  QListWidget* m_list = nullptr;            // 1285
  QLineEdit* m_source = nullptr;            // 1000
  QPlainTextEdit* m_summaryEdit = nullptr;  // 1289
  QLabel* m_folder = nullptr;               // 1284
  QComboBox* m_format = nullptr;            // 1252
  QComboBox* m_filter = nullptr;            // 1253
  QIcon m_icon;
  std::unique_ptr<CManualDlg> m_review;
};

}  // namespace velodoc
