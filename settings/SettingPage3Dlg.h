#pragma once
// Page 3 of the processing-settings window: "用颜色填充边", "去除彩色",
// "文字二值化", "按纸张区域纠偏", "输出尺寸", "修改DPI" and "文件保存".
// Enter and Esc on the page close nothing.
#include "settings/SettingsPageWidget.h"

namespace velodoc {

class CSettingPage3Dlg : public CSettingsPage {
  Q_OBJECT
 public:
  explicit CSettingPage3Dlg(QWidget* parent = nullptr);
};

}  // namespace velodoc
