/*
 * Runs the scanning window: it joins a ScanSession, a settings page, a preview tree and an image
 * view. The session and the decoder work on their own threads and reach the window through posted
 * messages, which OnMessage turns into updates of the tree, image, state text and zoom label.
 * Folder, sub-folder and scan state live in ScanGlobals(), shared with the session and the pages.
 * DoModal rebuilds the pages at each opening, while session, decoder and view are made in the
 * constructor; reject cancels the work before the window closes.
 */
#include "scan/ui/ScanDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/Files.h"
#include "core/Messages.h"
#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"
#include "manual/ImagePannel.h"
#include "manual/ManualDlg.h"
#include "scan/check/ScanPathFile.h"
#include "scan/ui/ScanPreviewPage.h"
#include "scan/ui/ScanSettingMorePage.h"
#include "scan/ui/ScanSettingPage.h"
#include "settings/SettingDlg.h"
#include "settings/ShotKeyFilter.h"

namespace velodoc {

namespace {

constexpr int kSetupDelayMs = 200;
// The window's own message: the decoder has the latest arriving page.
constexpr unsigned kPageDecodedMessage = kWmUser + 950;
const std::vector<std::string> kCountedExtensions{"jpg", "tif", "tiff", "png"};

// asprintf takes C varargs and reads %s as UTF-8, so a std::string has to be passed as c_str().
QString Printf(const char* format, auto... args) {
  return QString::asprintf(format, args...);
}

}  // namespace

CScanDlg::CScanDlg(QWidget* parent, std::filesystem::path workFolder, bool mainWindowsOwn)
    : QDialog(parent),
      m_workFolder(std::move(workFolder)),
      m_mainWindowPresent(parent != nullptr || mainWindowsOwn) {
  setObjectName("CScanDlg");
  setWindowTitle("扫描");
  m_session = std::make_unique<ScanSession>(*this);
  // The callback runs on the decoder's thread, so it posts a message and touches no widget;
  // ScannedFileDecoded collects the picture on the window's thread.
  m_decoder = std::make_unique<ScanPreviewDecoder>(
      [this] { ui::Services().PostMessage(this, kPageDecodedMessage, 0, 0); });

  auto* top = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto button = [&](int id, const char* text) {
    auto* b = m_controls.Register(id, new QPushButton(text, this));
    bar->addWidget(b);
    return b;
  };
  connect(button(5204, "基本"), &QPushButton::clicked, this, [this] { ShowPage(0); });
  connect(button(1124, "更多"), &QPushButton::clicked, this, [this] { ShowPage(1); });
  connect(button(1119, "白页"), &QPushButton::clicked, this, [this] { ShowPage(3); });
  m_stateLabel = m_controls.Register(5216, new QLabel("扫描：", this));
  QPalette orange = m_stateLabel->palette();
  orange.setColor(QPalette::WindowText, QColor(200, 127, 0));
  m_stateLabel->setPalette(orange);
  bar->addWidget(m_stateLabel);
  connect(button(5208, "手动处理"), &QPushButton::clicked, this, [this] { OpenManualWindow(); });
  connect(button(1121, "上页"), &QPushButton::clicked, this, [this] { PreviousFile(); });
  connect(button(1122, "下页"), &QPushButton::clicked, this, [this] { NextFile(); });
  connect(button(9129, "适配"), &QPushButton::clicked, this, [this] {
    m_view->FitToWindow();
    RefreshZoomLabel();
  });
  connect(button(1123, "居中"), &QPushButton::clicked, this, [this] { m_view->CenterImage(); });
  connect(button(1125, "放大"), &QPushButton::clicked, this, [this] { ZoomBy(0.1f); });
  connect(button(1126, "缩小"), &QPushButton::clicked, this, [this] { ZoomBy(-0.1f); });
  m_keepRatio = m_controls.Register(5186, new QCheckBox("保持比例", this));
  bar->addWidget(m_keepRatio);
  m_zoomLabel = m_controls.Register(1244, new QLabel("当前", this));
  bar->addWidget(m_zoomLabel);
  m_pageText = m_controls.Register(1337, new QLabel(this));
  bar->addWidget(m_pageText, 1);
  top->addLayout(bar);

  auto* body = new QHBoxLayout;
  m_pageHost = new QWidget(this);
  new QVBoxLayout(m_pageHost);
  body->addWidget(m_pageHost);
  m_view = m_controls.Register(1117, new CImagePannel(this));
  m_view->setMinimumSize(200, 200);
  body->addWidget(m_view, 1);
  m_previewHost = new QWidget(this);
  new QVBoxLayout(m_previewHost);
  body->addWidget(m_previewHost);
  top->addLayout(body, 1);

  // Built with the window (as the main window's is with it): each settings
  // window starts the operator's order from the table when it is made.
  m_dlgSetting = std::make_unique<CSettingDlg>();
  m_setupTimer = new QTimer(this);
  m_setupTimer->setSingleShot(true);
  connect(m_setupTimer, &QTimer::timeout, this, [this] { OnSetupTimer(); });
  resize(1100, 700);
  qApp->installEventFilter(this);  // the wheel and the space bar, wherever in this window
  new CShotKeyFilter(this, [this](int key, bool ctrl) { return ScanKeyReleased(key, ctrl); });
}

CScanDlg::~CScanDlg() {
  // The session's and the decoder's threads post to this window: both are
  // joined first.
  m_session.reset();
  m_decoder.reset();
}

// The setup timer started by OnInitDialog can fire once exec() runs the event loop, so the source
// list is opened with the window already up.
int CScanDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Deleting a page also takes it out of its host's layout, so OnInitDialog can add a new one
// without leaving two. The pointers are cleared because other methods test them to learn whether
// the pages exist.
void CScanDlg::DestroyPages() {
  delete m_settingPage;
  delete m_previewPage;
  m_settingPage = nullptr;
  m_previewPage = nullptr;
  DestroySwitchedPages();
}

void CScanDlg::OnInitDialog() {
  ScanSessionSettings& s = ScanGlobals().settings;
  ReadScanPath(ScanPathFileIn(m_workFolder), s.ScanFolder);
  const auto documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  // `s` refers to the shared settings, so the folder settled here is the one the pages,
  // TargetFolder and the next scan use. It has to be settled before the pages are built and the
  // tree is filled.
  s.ScanFolder = ScanFolderAtOpening(s.ScanFolder, m_workFolder, GetExeFolder(), PathFromUtf8(documents));

  DestroyPages();
  m_settingPage = new CScanSettingPage(m_pageHost, m_workFolder);
  m_pageHost->layout()->addWidget(m_settingPage);
  m_settingPage->onStartScan = [this](int mode) { StartScan(mode); };
  m_settingPage->onChooseDevice = [this](int16_t index) { return m_session->SelectScanSource(index); };
  // While ScanState is not 0 the scan object keeps its save path, so a folder change does not
  // redirect a scan under way; the tree and the count follow the new folder at once. The handler
  // uses m_previewPage unchecked, so that page must exist before the handler first runs.
  m_settingPage->onFolderChanged = [this](const std::string& select) {
    TwainAppCMD* scan = m_session->ScanObject();
    if (scan && ScanGlobals().ScanState.load() == 0) scan->m_SavePath = ScanGlobals().settings.ScanFolder;
    m_previewPage->FillFolderTree(select);
    UpdatePageCountText();
  };
  m_settingPage->scanKeys = ScanKeys;
  m_previewPage = new CScanPreviewPage(m_previewHost);
  m_previewPage->mainWindowPresent = m_mainWindowPresent;
  m_previewHost->layout()->addWidget(m_previewPage);
  m_previewPage->onShowSelected = [this](const std::string& path) { ShowSelectedFile(path); };
  m_previewPage->onSetSubFolder = [this](const std::string& text) { m_settingPage->SetSubFolderText(text); };
  CreateSwitchedPages();
  m_settingPage->SyncControls();
  ShowPage(0);

  // A single white pixel replaces whatever picture the view kept from an earlier opening.
  const uint8_t white[4] = {255, 255, 255, 0};
  m_view->SetImage(white, 1, 1);
  m_view->FitToWindow();
  m_nextScannedFile = ScanGlobals().ScannedFileCount();  // those are in the tree
  m_previewPage->FillFolderTree({});
  UpdateScanStateText();  // "保持比例" stays as it was left
  m_setupTimer->start(kSetupDelayMs);
}

void CScanDlg::OnSetupTimer() {
  m_setupTimer->stop();
  m_session->OpenSourceList();
  // In TWAIN's numbering state 3 is the first with the Source Manager open; at 1 or 2 there are no
  // sources to list.
  if (!m_session->SourceList() || m_session->SourceList()->m_DSMState <= 2) return;
  m_settingPage->FillSourceList(*m_session);
  m_settingPage->SelectScanSource();
}

void CScanDlg::StartScan(int mode) {
  if (!m_session->StartScan(mode, ScanGlobals().settings)) return;
  // Remembered only when the session accepted the start: ScannedFileArrived compares it with 2,
  // the insert-scan, to decide how arriving files join the tree.
  m_lastScanMode = mode;
  UpdateScanStateText();
}

void CScanDlg::UpdateScanStateText() {
  // The qualified name calls the free function; without it the method would hide that function. A
  // null label leaves the old text standing.
  const ScanStateView view = velodoc::UpdateScanStateText(ScanGlobals().ScanState.load());
  if (view.label) m_stateLabel->setText(QString::fromUtf8(view.label));
  if (!m_settingPage) return;
  // These ids are looked up on the settings page, which has its own numbering: 1121 here is not
  // this window's "上页" button.
  for (int id : {1118, 1120, 1121}) m_settingPage->Control(id)->setEnabled(view.buttonsEnabled);
}

fs::path CScanDlg::TargetFolder() const {
  const ScanSessionSettings& s = ScanGlobals().settings;
  fs::path folder = PathFromUtf8(s.ScanFolder);
  // Appending an empty path would add a trailing separator, "/scans/" instead of "/scans"; with
  // sub-folder "0012" the result is "/scans/0012".
  if (!s.ScanSubFolder.empty()) folder /= PathFromUtf8(s.ScanSubFolder);
  return folder;
}

void CScanDlg::UpdatePageCountText() {
  CFileFinder finder;
  int count = 0;
  // With a root node its direct children are counted, otherwise the flat list. When the search
  // fails the count stays 0 and is still shown.
  if (finder.FindFiles(kCountedExtensions, PathToUtf8(TargetFolder())))
    count = finder.Root() ? static_cast<int>(finder.Root()->children.size())
                          : static_cast<int>(finder.FileList().size());
  ShowPageCount(count);
}

void CScanDlg::ShowPageCount(int count) {
  m_pageText->setText(Printf("%s  共 %d 页", ScanGlobals().settings.ScanSubFolder.c_str(), count));
}

// Decodes on the calling thread, unlike arriving pages, which go through the decoder. On failure
// the view keeps its previous picture.
bool CScanDlg::PreviewScannedFile(const std::string& path) {
  CImageProcessor engine;
  const ImageBuffer shown = DecodeScannedPage(engine, path);
  if (shown.Empty()) return false;
  m_view->SetImage(shown.pixels.data(), shown.width, shown.height);
  return true;
}

void CScanDlg::ShowSelectedFile(const std::string& path) {
  m_decoder->Supersede();  // the chosen file, not a page decoded meanwhile
  if (PreviewScannedFile(path)) {
    if (m_keepRatio->isChecked()) {
      // m_savedZoom is the zoom last recorded by RefreshZoomLabel, so with "保持比例" ticked the next
      // file opens at the scale of the one before.
      m_view->SetZoom(m_savedZoom);
      m_view->CenterImage();
    } else {
      m_view->FitToWindow();
    }
    RefreshZoomLabel();
    const FileTreeNode* node = m_previewPage->NodeOf(m_previewPage->Tree()->currentItem());
    if (node && node->parent && node->kind != kNodeFolder) {
      const auto& siblings = node->parent->children;
      const auto at =
          std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == node; });
      m_pageText->setText(
          Printf("%d / %d 页", static_cast<int>(at - siblings.begin()), static_cast<int>(siblings.size())));
      return;
    }
  }
  // Reached when the file could not be decoded or the current node is a folder or has no parent:
  // just the sub-folder's name is shown, without a position.
  m_pageText->setText(QString::fromStdString(ScanGlobals().settings.ScanSubFolder));
}

// Every page saved since the last one handled joins the tree and the count
// (an insert-scan renumbers the pages after it: the tree is filled anew
// then); the latest is decoded off this thread, taking the place of one not
// yet shown.
void CScanDlg::ScannedFileArrived() {
  const std::vector<std::string> arrived = ScanGlobals().ScannedFilesFrom(m_nextScannedFile);
  if (arrived.empty()) return;
  // One call can serve several messages. With 5 files handled and 3 more saved, all three are
  // added, the index becomes 8 and only the last is decoded; the messages left over find nothing
  // new and return.
  m_nextScannedFile += arrived.size();
  m_decoder->Request(arrived.back(), std::make_unique<CImageProcessor>());
  for (const std::string& path : arrived) m_previewPage->AddArrivedFile(path, m_lastScanMode == 2);
  int count = 0;
  // The tree's own count is preferred, as it spares a search of the disk for each page; a folder
  // the tree cannot answer for is counted on disk.
  if (m_previewPage->EntriesIn(PathToUtf8(TargetFolder()), count))
    ShowPageCount(count);
  else
    UpdatePageCountText();
}

void CScanDlg::ScannedFileDecoded() {
  ImageBuffer shown;
  std::string path;
  // The message can still be queued after the operator chose a file and the decoded page was
  // superseded; then there is nothing to take and the chosen picture stays.
  if (!m_decoder->Take(shown, path)) return;
  m_view->SetImage(shown.pixels.data(), shown.width, shown.height);
  // An arriving page is fitted even with "保持比例" ticked, and the refresh below makes the fitted
  // zoom the saved one.
  m_view->FitToWindow();
  RefreshZoomLabel();
}

void CScanDlg::StepFile(int direction) {
  const auto& files = m_previewPage->Files();
  const FileTreeNode* current = m_previewPage->NodeOf(m_previewPage->Tree()->currentItem());
  const auto at = std::find(files.begin(), files.end(), current);
  if (files.empty() || at == files.end()) return;
  const auto n = static_cast<long>(files.size());
  // Wraps at both ends; adding n keeps the left side of % from going negative. With 5 files,
  // stepping back from index 0 gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives (4 + 1 + 5) % 5
  // = 0.
  const long next = ((at - files.begin()) + direction + n) % n;
  m_previewPage->Tree()->setCurrentItem(m_previewPage->ItemOf(files[static_cast<size_t>(next)]));
}

void CScanDlg::PreviousFile() {
  StepFile(-1);
}

void CScanDlg::NextFile() {
  StepFile(1);
}

void CScanDlg::ZoomBy(float step) {
  const manual::ViewFrame& f = m_view->Frame();
  if (!m_view->HasImage()) return;
  const int cx = m_view->width() / 2;
  const int cy = m_view->height() / 2;
  const float old = f.zoom;
  // rx and ry are the image point at the view's centre as fractions of the zoomed size, taken
  // before the zoom changes so that the same point can be centred again. An image 1000 wide at
  // zoom 1.0 and offset 300 in a view 400 wide gives (300 + 200) / 1000 = 0.5; at zoom 1.1 the new
  // offset is 1100 * 0.5 - 200 = 350.
  const double rx = (f.offsetX + cx) / (f.imageWidth * static_cast<double>(old));
  const double ry = (f.offsetY + cy) / (f.imageHeight * static_cast<double>(old));
  const float zoom = std::clamp(old + step, kScanZoomMin, kScanZoomMax);
  m_view->SetZoom(zoom);
  const int x = static_cast<int>(std::trunc(std::trunc(f.imageWidth * zoom) * rx)) - cx;
  const int y = static_cast<int>(std::trunc(std::trunc(f.imageHeight * zoom) * ry)) - cy;
  m_view->SetOffset(x, y);
  ui::Services().PostMessage(this, kZoomLabelMessage, 0, 0);
}

void CScanDlg::RefreshZoomLabel() {
  // Stores the exact zoom for ShowSelectedFile, while the label rounds it to one decimal. Code
  // that changes the zoom has to end here, directly or through kZoomLabelMessage, or the saved
  // value goes stale.
  m_savedZoom = m_view->Zoom();
  m_zoomLabel->setText(Printf("当前 %.1f 倍", static_cast<double>(m_savedZoom)));
}

intptr_t CScanDlg::OnMessage(unsigned msg, uintptr_t, intptr_t) {
  if (msg == WM_SCAN_FILE_SAVED) ScannedFileArrived();
  if (msg == WM_SCAN_FINISHED) UpdateScanStateText();
  if (msg == kPageDecodedMessage) ScannedFileDecoded();
  if (msg == kZoomLabelMessage) RefreshZoomLabel();
  return 0;
}

void CScanDlg::PostToScanWindow(unsigned message) {
  ui::Services().PostMessage(this, message, 0, 0);
}

void CScanDlg::OpenFile(const std::string& path) {
  (void)path;  // the window shows each page as it arrives (WM_SCAN_FILE_SAVED)
}

std::string CScanDlg::SelectedFileName() {
  if (!m_previewPage) return {};
  const std::string path = m_previewPage->SelectedFilePath();
  // Going through a path and back drops the folders and keeps the name in UTF-8.
  return path.empty() ? path : PathToUtf8(PathFromUtf8(path).filename());
}

void CScanDlg::SaveScanFolder(const std::string& folder) {
  WriteSavePath(folder);
}

void CScanDlg::reject() {
  // Stopped first, so that closing within the setup delay does not open the source list
  // afterwards.
  m_setupTimer->stop();
  m_session->Cancel();
  m_decoder->Stop();
  // The new session is constructed before the assignment destroys the old one, so both exist for a
  // moment. Replacing it leaves a usable session for the next DoModal.
  if (DisconnectScannerOnClose && m_session->ScanObject()) m_session = std::make_unique<ScanSession>(*this);
  UpdateScanStateText();
  QDialog::reject();
}

bool CScanDlg::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Wheel && type != QEvent::KeyPress) return false;
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // The filter sees the events of the whole application; widgets of other windows, dialogs opened
  // from this one included, are left alone.
  if (widget->window() != this) return false;
  if (type == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Ctrl with the wheel goes on to the widget under the pointer; the plain wheel changes the
    // file, a delta of -120 moving to the next one.
    if (wheel->modifiers() & Qt::ControlModifier) return false;
    StepFile(wheel->angleDelta().y() < 0 ? 1 : -1);
    return true;
  }
  // Swallowing the press is enough to keep space from clicking a focused button, since a click
  // needs press and release. Edit boxes in this window lose the space key as well.
  return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
}

// A key released outside an edit box, once: the settings and "更多" pages
// pass Ctrl as it is, the rest of the window as not held.
bool CScanDlg::ScanKeyReleased(int key, bool ctrl) {
  if (!m_settingPage) return false;
  const QWidget* focus = QApplication::focusWidget();
  // Without a focused widget Ctrl counts as not held. m_morePage is tested because it may not
  // exist, and isAncestorOf is false for the page widget itself.
  const bool onPage =
      focus && (m_settingPage->isAncestorOf(focus) || (m_morePage && m_morePage->isAncestorOf(focus)));
  m_settingPage->HandleScanHotkey(key, onPage && ctrl);
  // Reports the key as handled whenever the settings page exists, whatever HandleScanHotkey made
  // of it.
  return true;
}

}  // namespace velodoc
