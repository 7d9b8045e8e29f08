#pragma once
// The folder difference tool "求两个文件夹的差": the host window
// CMoreFeaturesDlg with its "执行" button and the page CMoreFindDirDiffPage
// embedded in it, which holds the three folders and runs the work
// (tools/FolderDifference.h) inside the button's handler.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "app/FileFinder.h"
#include "platform/ui/NumberedControls.h"

class QLineEdit;
class QPushButton;

namespace velodoc {

inline constexpr char kCaptionFolderDifference[] = "求两个文件夹的差";
inline constexpr char kTextBusyNoClose[] = "正在处理图片不能关闭.";

class CMoreFindDirDiffPage : public QWidget {
  Q_OBJECT
 public:
  explicit CMoreFindDirDiffPage(QWidget* parent = nullptr);

  // Empties the edits (the folders chosen before stay in the members).
  void OnInitDialog();
  void OnChooseFolderA();
  void OnChooseFolderB();
  void OnChooseFolderC();
  // The checks and the copies, then the box with the outcome.
  void Run();

  QWidget* Control(int id) const { return m_controls.Find(id); }
  std::string m_folderA, m_folderB, m_folderC;

 private:
  ui::CNumberedControls m_controls;
  QLineEdit* m_editA = nullptr;  // 1000
  QLineEdit* m_editB = nullptr;  // 5148
  QLineEdit* m_editC = nullptr;  // 1010
  CFileFinder m_finderA, m_finderB;
};

class CMoreFeaturesDlg : public QDialog {
  Q_OBJECT
 public:
  // `batchRunning` tells whether the main window's batch runs (the close
  // guard's question).
  explicit CMoreFeaturesDlg(std::function<bool()> batchRunning, QWidget* parent = nullptr);

  int DoModal();
  void OnExecute();
  CMoreFindDirDiffPage& Page() { return *m_page; }
  QWidget* Control(int id) const { return m_controls.Find(id); }

  // Esc and the close box: refused while the main window's batch runs.
  void reject() override;

 private:
  std::function<bool()> m_batchRunning;
  ui::CNumberedControls m_controls;
  CMoreFindDirDiffPage* m_page = nullptr;
};

}  // namespace velodoc
