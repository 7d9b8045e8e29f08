#pragma once
// The main window.
#include <QDialog>

namespace velodoc {

inline constexpr const char* kAppTitle = "维洛图文工坊";
inline constexpr const char* kAppVersion = "7.6.05";

class CVelodocDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CVelodocDlg(QWidget* parent = nullptr);

  // "维洛图文工坊 7.6.05"
  static QString CaptionText();
};

}  // namespace velodoc
