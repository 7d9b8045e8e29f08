#include <QApplication>

#include "app/VelodocDlg.h"
#include "core/ConfigFolder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  velodoc::CVelodocDlg dlg;
  dlg.exec();
  return 0;
}
