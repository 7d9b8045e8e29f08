#pragma once
// Page 2 of the processing-settings window: "根据背景色切边", "去装订孔",
// "去污点", "去除红色印章", "加强红色印章", "删除空白页", "修改背景色" and
// "按文字方向旋正". Enter and Esc on the page close nothing.
#include "settings/SettingsPageWidget.h"

namespace velodoc {

class CSettingPage2Dlg : public CSettingsPage {
  Q_OBJECT
 public:
  explicit CSettingPage2Dlg(QWidget* parent = nullptr);
};

}  // namespace velodoc
