#pragma once
// The frame of the batch tools' windows: the two folder rows ("选择..." 3
// into edit 1000, 7004 into edit 1008) with "包含子目录" (1162), the progress
// line 1009 and "开始处理" (1002); the run's progress and end arriving as
// posted messages; and the close guard. A tool window derives from it, adds
// its option controls to Options(), and in OnStart takes its options from
// the controls, checks them and starts its run with the sink this window is:
//
//   void CMyToolDlg::OnStart() {
//     ToolRunRequest request;
//     if (!ReadFolders(request)) return;            // the two "请选择…" boxes
//     MyOptions options = ...;                      // from the controls, copied
//     Started(StartMyTool(m_run, request, options, *this));
//   }
//
// Started disables the start button until the worker has ended (OnEnd),
// whatever the counts said. The window object outlives its showings (a member
// of the main window); its destructor must stop and join the run (StopRun)
// before the members the run reads go.
#include <QDialog>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"
#include "tools/ToolRun.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velodoc {

// The end of a tool's run, posted to its window (wParam 1 when stopped).
inline constexpr unsigned WM_TOOL_RUN_END = 1224;

inline constexpr char kRefuseCloseWhileRunning[] = "正在处理，完成后再关";

enum class ToolCloseGuard {
  kRefuse,   // while running: "正在处理，完成后再关", the window stays
  kConfirm,  // while running: an OK/Cancel question; OK stops the run after the file in hand and closes
};

class CToolDlg : public QDialog, public ui::CMessageTarget, public IToolRunSink {
  Q_OBJECT
 public:
  CToolDlg(const char* caption, ToolCloseGuard guard, const char* closeQuestion = nullptr,
           QWidget* parent = nullptr);
  ~CToolDlg() override;

  // Opens the window modally; every opening starts from OnInitDialog.
  int DoModal();

  QWidget* Control(int id) const { return m_controls.Find(id); }
  bool Busy() const { return m_bBusy; }
  const std::filesystem::path& StoredSource() const { return m_szSourceFolder; }
  const std::filesystem::path& StoredTarget() const { return m_szTargetFolder; }

  void OnBrowseSource();
  void OnBrowseTarget();
  virtual void OnStart() = 0;
  void reject() override;  // Esc and the close box: the close guard

  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
  // The sink of the run (from the worker): posted to this window.
  void OnProgress(int done, int total) override;
  void OnEnd(const std::string& notice, bool stopped) override;

 protected:
  // Controls to their defaults: edits and progress line empty, 1162 ticked,
  // start enabled (unless a run still goes on).
  virtual void OnInitDialog();
  // The progress line: the tools' texts with six asterisks by default.
  virtual std::string ProgressLine(int done, int total);
  virtual CToolRun& Run() = 0;

  // The layout the tool's option controls go into (between the folder rows
  // and the progress line).
  QVBoxLayout* Options() const { return m_options; }
  ui::CNumberedControls& Controls() { return m_controls; }

  // The start's first steps: the folder texts (each empty one refused with
  // its box) and the state of 1162 into `request`.
  bool ReadFolders(ToolRunRequest& request);
  // What a start ended in: a refusal's box, `nothing`'s box when no file
  // was listed (none when null), or busy with the start button disabled.
  void Started(ToolRunStart started, const char* nothing = nullptr);
  // For the destructors: stop the run after the file in hand and join it.
  void StopRun();

 private:
  ToolCloseGuard m_guard;
  std::string m_closeQuestion;
  ui::CNumberedControls m_controls;
  QLineEdit* m_editSource = nullptr;
  QLineEdit* m_editTarget = nullptr;
  QCheckBox* m_subfolders = nullptr;
  QLabel* m_progress = nullptr;
  QPushButton* m_start = nullptr;
  QVBoxLayout* m_options = nullptr;
  bool m_bBusy = false;
  std::filesystem::path m_szSourceFolder;
  std::filesystem::path m_szTargetFolder;
  std::mutex m_noticeLock;
  std::string m_notice;
};

}  // namespace velodoc
