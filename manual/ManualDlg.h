#pragma once
// The manual-processing window: the processed picture (and in compare mode
// the source picture beside it), the folder page with the file tree, the
// history list and the status line. The model runs the steps; the window
// shows what it is told and moves between the files of the tree.
#include <QDialog>
#include <QPoint>
#include <QTimer>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "inspection/InspectionModel.h"
#include "manual/ImagePannel.h"
#include "manual/ManualFolders.h"
#include "manual/ManualModel.h"
#include "manual/ManualReview.h"
#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"
#include "settings/ShotKeys.h"

class QLabel;
class QListWidget;
class QWheelEvent;

namespace velodoc {

class CManualDirPage;
class CManualOptionPage;

// Who opened the window.
enum ManualOpenMode : int32_t {
  kManualFromMain = 0,
  kManualFromScan = 1,
  kManualFromInspection = 2,
};

class CManualDlg : public QDialog,
                   public IManualView,
                   public manual::CImagePannelOwner,
                   public ui::CMessageTarget {
 public:
  // `configFolder` holds manual/manual.xml; empty: the program's configuration folder.
  explicit CManualDlg(QWidget* parent = nullptr, std::filesystem::path configFolder = {});
  ~CManualDlg() override;

  int32_t ManualMode = kManualFromMain;
  // The folder of modes 1 and 2.
  std::string ModeFolder;
  // Mode 2: the result browser's data (its header, list and current file)
  // and the review filter chosen in it.
  DetectResultBrowser* Review = nullptr;
  int32_t ReviewFilter = kReviewAllFiles;

  // The opening steps, run by every opening (exec runs them first).
  void InitDialog();
  int exec() override;
  int DoModal() { return exec(); }

  // The caption of the mode ("手动处理" …).
  std::string ModeCaption() const;

  void LoadFile(const std::filesystem::path& path, const std::string& name, bool fromProcessedTree);
  void LoadManualConfig();
  void SaveManualConfig();
  void SetSingleView(bool single);
  // The left column (the page buttons, the option page on show, its title
  // and the status line) shown or hidden.
  void ShowLeftPanel(bool show);
  void OnPrevPage() { StepFile(-1); }
  void OnNextPage() { StepFile(+1); }
  void OnSave();
  void OnSaveAs();
  void OnRestoreOriginal();
  void FitViews();
  void CenterViews();

  // The option page on show (1 to 14) and its title; the page buttons'
  // marks.
  void ShowPage(int page);
  // Option page n (1 to 14), null outside.
  CManualOptionPage* OptionPage(int n) const;
  int CurrentPage() const { return m_page; }
  void HighlightPageButton(int id);
  // A key released in the window (its code's low byte) with Ctrl or not.
  void HandleHotKey(int key, bool ctrl);
  // The manual shortcut table the keys are looked up in (read at opening).
  ShotKeyTable& ShotKeys() { return m_shotKeys; }

  // Whether the folder tree shows a file or folder node (the review filter).
  bool IsNodeShown(const FileTreeNode& node) const;
  // Mode 2: the browser's results onto the processed tree's file nodes.
  void AttachInspectionResults();
  // "上一不合格页" / "下一不合格页": no wrap.
  void OnPrevFailingPage() { StepFailingPage(false); }
  void OnNextFailingPage() { StepFailingPage(true); }
  // Whether a point of the screen lies on the processed view.
  bool IsPointInView(QPoint screenPoint) const;

  std::filesystem::path ToProcessedPath(const std::filesystem::path& path) const;
  std::filesystem::path ToSourcePath(const std::filesystem::path& path) const;

  ManualConfig& Config() { return m_config; }
  CManualModel& Model() { return m_model; }
  CManualDirPage& DirPage() { return *m_dirPage; }
  // A window control by number (the pages' controls are inside the pages).
  QWidget* Control(int id) const { return m_controls.Find(id); }
  QTimer& StatusTimer() { return m_statusTimer; }
  bool TwoViews() const;

  // IManualView
  void ShowStatus(const std::string& text) override;
  void ShowPicture(const ImageBuffer& picture, bool fit) override;
  void ShowHistoryRows(const std::vector<std::string>& rows) override;

  // CImagePannelOwner: the page on show chooses what a drag on the processed
  // view does (erase, crop, pencil; elsewhere a pan), and the boxes and
  // strokes drawn become steps.
  manual::ViewTool DragTool() const override;
  void PromptToolCursor() override;
  void BoxDrawn(manual::ViewTool tool, const manual::ViewRect& box) override;
  void StrokeDrawn(const std::vector<manual::ViewPoint>& points) override;
  void ColourPicked(ColorRef colour) override;
  void DrawLiveStroke(const std::vector<manual::ViewPoint>& points, uint8_t* bgr, int width, int height,
                      int stride) override;
  manual::CImagePannel& ProcessedView() const { return *m_view; }

  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The wheel over any of the window's controls: without Ctrl it turns the
  // file, one file per notch; with Ctrl it zooms the view under the pointer.
  // (The key releases come through the shared key filter.)
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The source picture's side: a model of its own that only shows.
  class SourceSide : public IManualView {
   public:
    explicit SourceSide(manual::CImagePannel*& view) : m_view(view) {}
    void ShowStatus(const std::string&) override {}
    void ShowPicture(const ImageBuffer& picture, bool fit) override;
    void ShowHistoryRows(const std::vector<std::string>&) override {}

   private:
    manual::CImagePannel*& m_view;
  };

  void BuildControls();
  void SetupMode();
  void SetTitle(const std::filesystem::path& path);
  void StepFile(int step);
  void StepFailingPage(bool forward);
  // A release the key filter hands over; false when the focus lies in a page
  // that keeps its keys.
  bool KeyReleased(int key, bool ctrl);
  bool OpenSource(const std::filesystem::path& path);
  void ShowFailedDecode();
  void OnViewZoomed();
  bool SaveAllowed();
  bool HandleWheel(const QWheelEvent& event);
  std::filesystem::path ConfigFolder() const;

  std::filesystem::path m_configFolder;
  ui::CNumberedControls m_controls;
  manual::CImagePannel* m_view = nullptr;
  manual::CImagePannel* m_sourceView = nullptr;
  CManualDirPage* m_dirPage = nullptr;
  QWidget* m_leftColumn = nullptr;
  QWidget* m_rightColumn = nullptr;
  std::array<CManualOptionPage*, 14> m_pages{};
  QListWidget* m_historyList = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_zoomText = nullptr;
  QTimer m_statusTimer;
  CManualModel m_model;
  SourceSide m_sourceSide;
  CManualModel m_sourceModel;
  ManualConfig m_config;
  std::string m_currentName;
  bool m_singleView = false;
  bool m_lockZoom = false;
  float m_keptZoom = 1.0f;
  manual::CWheelNotches m_fileNotches;
  ShotKeyTable m_shotKeys;
  int m_page = 4;
};

}  // namespace velodoc
