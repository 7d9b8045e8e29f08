#pragma once
// The template window "配置": creates a template from the current state,
// applies one to it or deletes one. It lists the templates of the
// configuration folder and reaches the main window only through
// core/MainWindowServices.h; the files are settings/TemplateFiles.h's.
#include <QDialog>
#include <filesystem>
#include <vector>

#include "platform/ui/NumberedControls.h"
#include "settings/TemplateFiles.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace velodoc {

namespace ui {
class CSelectionMark;
}

// The caption: the word followed by fourteen blanks.
inline constexpr const char* kCaptionTemplates = "配置              ";
inline constexpr const char* kTextTemplateExists = "同名文件已存在，是否覆盖它?";
inline constexpr const char* kTextSaveFailed = "保存失败.";
inline constexpr const char* kTextChooseTemplate = "请先选中一项.";

class CTemplateDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CTemplateDlg(QWidget* parent = nullptr);
  ~CTemplateDlg() override;

  // Opens the window modally; each opening copies the configuration folder
  // and lists its templates afresh.
  int DoModal();
  void OnInitDialog();
  void FillTemplateList();

  // Writes a template of the current state; true when it was written.
  bool SaveTemplateFile(const std::filesystem::path& path);
  // Reads a template and applies what it holds to the settings and the main
  // window.
  void ApplyTemplateFile(const std::filesystem::path& path);

  // "创建配置", "应用此配置", "删除".
  void OnCreateTemplate();
  void OnApplyTemplate();
  void OnDeleteTemplate();

  const std::vector<TemplateEntry>& Entries() const { return m_entries; }
  const std::filesystem::path& Folder() const { return m_folder; }
  int SelectionMark() const;
  // The window's numbered controls, null for another number.
  QWidget* Control(int id) const;
  QListWidget* TemplateList() const { return m_list; }

 private:
  QWidget* Register(int id, QWidget* control);
  void OnTemplateSelChanged();
  // The listed template at the selection mark, null for no mark.
  const TemplateEntry* MarkedEntry() const;

  ui::CNumberedControls m_controls;
  std::vector<TemplateEntry> m_entries;
  std::filesystem::path m_folder;
  QListWidget* m_list = nullptr;        // 1260
  QLineEdit* m_path = nullptr;          // 1000
  QLineEdit* m_name = nullptr;          // 1283
  QLabel* m_folderLabel = nullptr;      // 1284
  QCheckBox* m_withFolders = nullptr;   // 5145
  QCheckBox* m_withSettings = nullptr;  // 1182
  ui::CSelectionMark* m_mark = nullptr;
};

}  // namespace velodoc
