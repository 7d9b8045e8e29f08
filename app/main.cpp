/*
 * Sets up Qt, then runs the program through InitInstance before returning 0.
 */
#include <QApplication>

#include "app/VelodocApp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  velodoc::theApp.InitInstance();
  return 0;
}
