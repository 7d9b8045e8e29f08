#include "app/VelodocDlg.h"

#include <QFont>

namespace velodoc {

CVelodocDlg::CVelodocDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CVelodocDlg");
  setWindowTitle(CaptionText());
  QFont f = font();
  f.setFamilies({"微软雅黑", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  setFont(f);
  resize(900, 640);
}

QString CVelodocDlg::CaptionText() {
  return QString::fromUtf8(kAppTitle) + " " + QString::fromUtf8(kAppVersion);
}

}  // namespace velodoc
