#include <gtest/gtest.h>

#include <QApplication>

#include "app/VelodocDlg.h"

using namespace velodoc;

TEST(MainWindow, Caption) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  CVelodocDlg dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString(), "维洛图文工坊 7.6.05");
}
