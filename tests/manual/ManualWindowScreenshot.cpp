// Renders the manual-processing window into a PNG file (run with
// QT_QPA_PLATFORM=offscreen) over a generated folder of pages, the first
// page open with two steps in its history:
//   manual_window_screenshot OUT.png [--compare] [--review]
// --compare: a source folder beside the processed one, two views;
// --review: opened from the result browser, the failing files red and the
// inspection page on show.
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "inspection/DetectResultFile.h"
#include "manual/ManualDirPage.h"
#include "manual/ManualDlg.h"
#include "manual/ManualPageSettings.h"

namespace fs = std::filesystem;

namespace {

// An A4 page at 100 DPI: a title, lines of text and a red seal.
void WriteSamplePage(const fs::path& file, int number, bool tinted) {
  QImage page(827, 1169, QImage::Format_RGB888);
  // The source page is more yellow than the processed one, so the two views can be told apart in
  // the picture.
  page.fill(tinted ? QColor(238, 226, 196) : QColor(250, 248, 240));
  QPainter p(&page);
  QFont title;
  // The text is Chinese, so a second family is named for machines without the first.
  title.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  title.setPixelSize(44);
  p.setFont(title);
  p.setPen(QColor(30, 30, 30));
  p.drawText(QRect(0, 80, page.width(), 70), Qt::AlignCenter, QString("第%1页 档案整理记录").arg(number));
  QFont body = title;
  body.setPixelSize(24);
  p.setFont(body);
  for (int line = 0; line < 24; ++line)
    p.drawText(90, 220 + line * 36, "维洛图文工坊 纸质档案数字化 扫描 校正 去黑边 装订孔");
  // The seal is drawn last and spans y 930 to 1090, so it lies over the end of the text, whose
  // last baseline is 220 + 23 * 36 = 1048.
  p.setPen(QPen(QColor(200, 30, 30), 6));
  p.drawEllipse(QPoint(620, 1010), 80, 80);
  p.end();
  fs::create_directories(file.parent_path());
  page.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [--compare] [--review]\n", argv[0]);
    return 2;
  }
  bool compare = false, review = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--compare") == 0) compare = true;
    if (std::strcmp(argv[i], "--review") == 0) review = true;
  }
  // The process id keeps runs at the same time apart, and everything written except the picture
  // goes below this folder.
  const fs::path root =
      fs::temp_directory_path() / ("velodoc_manual_screenshot_" + std::to_string(::getpid()));
  const fs::path config = root / "config", processed = root / "第一卷", source = root / "原图";
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  const char* names[] = {"001.png", "002.png", "分册/003.png", "分册/004.png"};
  // This is the exit status, so 0 means success; it stays 1 until the picture has been saved.
  int ok = 1;
  {
    // The block closes before the folder is removed, so the dialog, the browser and the
    // application, destroyed in that order, are gone by then.
    QApplication app(argc, argv);
    for (int i = 0; i < 4; ++i) {
      WriteSamplePage(processed / names[i], i + 1, false);
      WriteSamplePage(source / names[i], i + 1, true);
    }
    fs::create_directories(config);
    // The configuration is written before the dialog is built on the same folder. Its last value
    // is false only for --compare without --review.
    velodoc::SaveManualConfig(velodoc::ManualConfigPath(config),
                              {source.string(), processed.string(), !compare || review});
    velodoc::DetectResultBrowser browser;
    velodoc::CManualDlg dlg(nullptr, config);
    if (review) {
      browser.header.path = processed.string();
      browser.header.validanglemax = 0.2f;
      // Against the limit 0.2 the angles 0.5 and 0.3 fail, so the first and the last page are the
      // ones marked as failing.
      const float angles[] = {0.5f, 0.1f, 0.05f, 0.3f};
      for (int i = 0; i < 4; ++i) {
        velodoc::DetectResultItem item;
        item.path = names[i];
        item.type = velodoc::kCheckSkew;
        item.angle = angles[i];
        item.manualproc = angles[i] > 0.2f ? velodoc::kManualFails : velodoc::kManualPasses;
        browser.list.Append(item);
      }
      browser.currentFile = (config / "check" / "第一卷_20260101-093000.xml").string();
      fs::create_directories(config / "check");
      velodoc::WriteDetectResultXml(browser.currentFile, browser.header, browser.list);
      // The mode, the folder and the results are set before InitDialog. The dialog keeps only a
      // pointer to the browser, which is declared first and so outlives it.
      dlg.ManualMode = velodoc::kManualFromInspection;
      dlg.ModeFolder = processed.string();
      dlg.Review = &browser;
    }
    dlg.resize(1400, 900);
    dlg.InitDialog();
    dlg.show();
    const velodoc::ManualPageSettings& pages = velodoc::TheManualPageSettings();
    // The order matters: a quarter turn makes the 827 x 1169 page 1169 wide, and only then does a
    // box reaching to x 1100 lie within it.
    dlg.Model().AddOperation(velodoc::BuildTurn(90.0f, pages));
    dlg.Model().AddOperation(velodoc::BuildBoxOperation(14, 700, 80, 1100, 160, pages));
    if (review) dlg.ShowPage(13);
    // The first pass lets the shown window settle its layout before the views are fitted to it;
    // the second handles what the fitting posted before the window is grabbed.
    QApplication::processEvents();
    dlg.FitViews();
    QApplication::processEvents();
    ok = dlg.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    if (ok != 0) std::fprintf(stderr, "cannot write %s\n", argv[1]);
  }
  // With an error code a failed removal neither throws nor changes the exit status.
  std::error_code ec;
  fs::remove_all(root, ec);
  return ok;
}
