#pragma once
// The window services of the desktop: message boxes, folder, file and colour
// choosers, showing a folder or file in the file manager, and window messages
// onto the UI thread. Every call goes through one replaceable service object,
// so a test installs a recorder (UiRecorder.h) that answers at once and
// nothing ever blocks.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ProcessSettings.h"  // ColorRef

class QObject;
class QWidget;

namespace velodoc::ui {

// Button sets and icons of a message box, and its answers (the Windows numbers).
enum MessageBoxType : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
inline constexpr unsigned kMbButtonMask = 0xF;
inline constexpr unsigned kMbIconMask = 0xF0;

enum MessageBoxAnswer : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7
};

// The captions the program's boxes carry.
inline constexpr const char* kCaptionNotice = "提示";
inline constexpr const char* kCaptionAskAuthor = "可以咨询作者";

// The application's name: the executable's file name without its extension.
std::string ApplicationName();

// The answer a box gives at once when nobody is there to press a button: its
// first button (OK, Yes, Abort or Retry).
int FirstButtonAnswer(unsigned type);

// One open or save file chooser. `filter` is in the Windows form
// "描述(*.xml)|*.xml|所有文件(*.*)|*.*||"; `defaultExt` ("xml", no dot) is
// appended to a typed name that has none.
struct FileChooserRequest {
  bool save = false;
  bool multiple = false;  // open only: several files may be chosen
  std::string title;      // empty: the chooser's own title
  std::string filter;
  std::string defaultExt;
  std::filesystem::path initialFolder;
  std::string initialName;
};

// One colour chooser; without an initial colour it opens on none.
struct ColorChooserRequest {
  bool hasInitial = false;
  ColorRef initial = 0;
};

// A window that receives window messages. A QObject that also derives from
// this class is a target of PostMessage and SendMessage.
class CMessageTarget {
 public:
  virtual ~CMessageTarget() = default;
  // Called on the target's thread; the result goes back to SendMessage.
  virtual intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// The replaceable service object. The desktop implementation shows Qt
// windows; all box and chooser calls are made on the UI thread, the two
// message calls from any thread.
class UiServices {
 public:
  virtual ~UiServices() = default;
  virtual int MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                         unsigned type) = 0;
  // True with `chosen` set when the operator confirmed an existing folder.
  virtual bool ChooseFolder(QWidget* owner, const std::string& title, const std::filesystem::path& start,
                            std::filesystem::path& chosen) = 0;
  // True with at least one path when the operator confirmed.
  virtual bool ChooseFile(QWidget* owner, const FileChooserRequest& request,
                          std::vector<std::filesystem::path>& chosen) = 0;
  virtual bool ChooseColor(QWidget* owner, const ColorChooserRequest& request, ColorRef& chosen) = 0;
  // Shows a folder (or opens a file with its program) in the desktop's file
  // manager through a local file URL; never runs a command line.
  virtual bool OpenInFileManager(const std::filesystem::path& path) = 0;
  // Opens a web address in the desktop's browser (OpenWebAddress has checked
  // it is an https: address).
  virtual bool OpenWebAddress(const std::string& address);
  // Queues the message to the target's OnMessage on the target's thread;
  // false when the target is null or no message target.
  virtual bool PostMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
  // Calls the target's OnMessage and returns its result: directly on the
  // target's thread, else queued to it while the caller waits. 0 when the
  // target is null, no message target, or is destroyed before the call ran.
  virtual intptr_t SendMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// The desktop implementation.
UiServices& DesktopUiServices();

// The services in use (the desktop's unless a test installed others).
UiServices& Services();

// Installs other services; null restores the desktop's. Returns the ones
// installed before (null when they were the desktop's).
UiServices* SetServices(UiServices* services);

// Shortcuts to Services().
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned type = MB_OK);
// A box captioned with the application's name, owned by the active window.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
bool ChooseFolder(QWidget* owner, const std::string& title, const std::filesystem::path& start,
                  std::filesystem::path& chosen);
bool ChooseFile(QWidget* owner, const FileChooserRequest& request,
                std::vector<std::filesystem::path>& chosen);
bool ChooseColor(QWidget* owner, const ColorChooserRequest& request, ColorRef& chosen);
bool OpenInFileManager(const std::filesystem::path& path);
// Opens only https: addresses; false for any other (and for an empty one).
bool OpenWebAddress(const std::string& address);
bool PostMessage(QObject* target, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
intptr_t SendMessage(QObject* target, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);

// Delivers one message to a target on the calling thread (the services'
// final step; recorders that pass messages on use it).
intptr_t DeliverMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam);

// The Qt form of a Windows file filter: "描述(*.xml)|*.xml|所有文件(*.*)|*.*||"
// becomes "描述(*.xml) (*.xml);;所有文件(*.*) (*)" ("*.*" matches every name).
std::string QtFileFilter(const std::string& windowsFilter);

}  // namespace velodoc::ui
