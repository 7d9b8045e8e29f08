#pragma once
// The PDF tool launcher "免费Pdf转图片工具" and the version box "版本信息".
#include <QDialog>
#include <filesystem>
#include <string>

#include "platform/ui/NumberedControls.h"

namespace velodoc {

class CLinkCtrl;

inline constexpr char kCaptionPdfConverter[] = "免费Pdf转图片工具";
inline constexpr char kCaptionVersion[] = "版本信息";
inline constexpr char kPdfLauncherHelp[] =
    "如果还没有下载，请从以下链接先下载PDF转换软件, "
    "KestrelPdf.exe，放到与本软件相同目录再点击下面的“启动”按钮。";

// The PdfToolPath setting (QSettings "Velodoc" / "Tools"); empty when unset.
std::string PdfToolSetting();

class CPdfConverterDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CPdfConverterDlg(QWidget* parent = nullptr);

  int DoModal();
  void OnInitDialog();
  // "启动": starts the PDF tool of the setting, or shows the missing-tool box.
  void OnLaunch();
  // The link: opens the download page (an https: address) when one is named.
  void OnLinkClicked();

  QWidget* Control(int id) const { return m_controls.Find(id); }
  // Where the tool is looked for (the program's folder unless a test says).
  std::filesystem::path m_programFolder;
  // The download page; none is named yet.
  std::string m_downloadAddress;

 private:
  ui::CNumberedControls m_controls;
  CLinkCtrl* m_link = nullptr;  // 5131
};

class CVersionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CVersionDlg(QWidget* parent = nullptr);
  int DoModal();
  void OnInitDialog();
  QWidget* Control(int id) const { return m_controls.Find(id); }

 private:
  ui::CNumberedControls m_controls;
};

}  // namespace velodoc
