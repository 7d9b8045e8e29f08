// Renders the scanning window into a PNG file (run with QT_QPA_PLATFORM=offscreen):
//   scan_window_screenshot OUT.png
// The device is the virtual scanner over three generated pages; they are
// scanned into the sub-folder "第一卷" of a scan folder "扫描" that also
// holds "第二卷", so the tree, the page texts and the view show.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Files.h"
#include "platform/twain/Dsm.h"
#include "scan/ScanState.h"
#include "scan/check/ScanPathFile.h"
#include "scan/ui/ScanDlg.h"
#include "scan/ui/ScanSettingPage.h"

namespace {

// A page of lines of text, numbered.
bool WritePage(const std::filesystem::path& path, int number) {
  QImage page(850, 1100, QImage::Format_RGB888);
  page.fill(QColor(246, 244, 238));
  QPainter p(&page);
  QFont font;
  font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  font.setPixelSize(44);
  p.setFont(font);
  p.setPen(QColor(30, 30, 30));
  p.drawText(QRect(0, 80, 850, 80), Qt::AlignCenter, QString::fromUtf8("档案 第 %1 页").arg(number));
  font.setPixelSize(22);
  p.setFont(font);
  for (int line = 0; line < 28; ++line)
    p.drawText(90, 240 + line * 30,
               QString::fromUtf8("一九八三年度文书档案，卷内文件目录与正文第%1行").arg(line + 1));
  p.end();
  return page.save(QString::fromStdString(velodoc::PathToUtf8(path)), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velodoc;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  // Keep the configuration, the pages and the scan folder away from the user's.
  const fs::path root = fs::temp_directory_path() / ("velodoc_scan_screenshot_" + std::to_string(::getpid()));
  const fs::path config = root / "config", work = root / "work", pages = root / "pages", scan = root / "扫描";
  for (const fs::path& p : {config, work, pages, scan / "第二卷"}) fs::create_directories(p);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("VELODOC_VIRTUAL_SCANNER", pages.c_str(), 1);
  ::setenv("VELODOC_SANE", "0", 1);
  twain::SetDefaultSourceFolder(work);

  int ok = 1;
  {
    QApplication app(argc, argv);
    bool made = WriteScanPath(ScanPathFileIn(work), PathToUtf8(scan));
    for (int i = 1; i <= 3; ++i) made = made && WritePage(pages / ("page_0" + std::to_string(i) + ".png"), i);
    std::ofstream(pages / "virtual.conf") << "name=Velodoc virtual scanner\nbatch=3\n";
    QWidget owner;  // stands for the main window, which scanning needs
    CScanDlg dlg(&owner, work);
    dlg.OnInitDialog();
    dlg.OnSetupTimer();
    dlg.SettingPage()->SetSubFolderText("第二卷");
    dlg.SettingPage()->SetSubFolderText("第一卷");
    dlg.show();
    const size_t before = ScanGlobals().ScannedFileCount();
    dlg.StartScan(1);
    QElapsedTimer waited;
    waited.start();
    while (made && waited.elapsed() < 20000 &&
           (ScanGlobals().ScanState.load() != 0 || ScanGlobals().ScannedFileCount() < before + 3 ||
            !dlg.PreviewDecoder().Idle()))
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    if (!made || ScanGlobals().ScannedFileCount() < before + 3)
      std::fprintf(stderr, "the virtual scanner gave no pages\n");
    else
      ok = dlg.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    if (ok != 0) std::fprintf(stderr, "cannot write %s\n", argv[1]);
    dlg.reject();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return ok;
}
