#pragma once
// The live result list "实时质检结果": the run's results as they stand in the
// inspection model, one row per image with its verdict against the settings
// window's run header (refilled from the current criteria on every
// refresh), the counts, the measurement text of the selected image, and
// opening the image or its folder. The rows are a model over the run's list
// (no widget item per row), taken when the window opens and on "刷新列表".
#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>
#include <filesystem>
#include <optional>
#include <string>

#include "inspection/InspectionModel.h"
#include "inspection/LiveResultRows.h"
#include "platform/ui/NumberedControls.h"

class QPlainTextEdit;
class QTreeView;

namespace velodoc {

inline constexpr const char* kTextSelectAnItem = "先选中一个项";

// Rows "路径" and "结果" over the run's list and the verdicts of the last
// refresh.
class CLiveResultTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CLiveResultTableModel(CInspectionModel& model, QObject* parent = nullptr);

  // Judges the run's list again and shows its rows.
  void Refresh();
  const CLiveResultRows& Rows() const { return m_rows; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  CInspectionModel& m_model;
  CLiveResultRows m_rows;
};

class CDetectRealTimeResultDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CDetectRealTimeResultDlg(CInspectionModel& model, QWidget* parent = nullptr);
  ~CDetectRealTimeResultDlg() override;

  int DoModal();
  void OnInitDialog();

  QWidget* Control(int id) const;
  CLiveResultTableModel* Rows() const { return m_rows; }
  // The row selected last, -1 when none (a refresh forgets it).
  int SelectionMark() const { return m_selectionMark; }
  // The selected image's measurement text as built (lines end in "\r\n").
  const std::string& ItemText() const { return m_itemText; }

  // "刷新列表": the rows and the counts again.
  void Refresh();
  // "打开选中文件" and "打开所在文件夹".
  void OnOpenFile();
  void OnOpenFolder();

 private:
  void BuildControls();
  void OnSelectionChanged();
  // The selected item, or null after showing "先选中一个项".
  const DetectResultItem* SelectedItem();
  // Opens what `target` finds for the selected item; logs `refusal` when it
  // finds nothing.
  using ItemTarget = std::optional<std::filesystem::path> (*)(const std::string& runFolder,
                                                              const std::string& itemPath);
  void OpenSelected(ItemTarget target, const char* refusal);

  CInspectionModel& m_model;
  ui::CNumberedControls m_controls;
  CLiveResultTableModel* m_rows = nullptr;
  QTreeView* m_view = nullptr;             // 1303
  QPlainTextEdit* m_itemEdit = nullptr;    // 1289
  QPlainTextEdit* m_countsEdit = nullptr;  // 1290
  int m_selectionMark = -1;
  std::string m_itemText;
  QIcon m_icon;
};

}  // namespace velodoc
