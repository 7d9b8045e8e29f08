#pragma once
// Page 1 of the processing-settings window, the window's own controls:
// "去底色", "倾斜校正", "图像增强", "去除在黑色背景板上扫的图片的黑边",
// "去黑边", "内容居中" and "白色背景切白边".
#include "settings/SettingsPageWidget.h"

namespace velodoc {

class CSettingPage1 : public CSettingsPage {
  Q_OBJECT
 public:
  explicit CSettingPage1(QWidget* parent = nullptr);
};

}  // namespace velodoc
