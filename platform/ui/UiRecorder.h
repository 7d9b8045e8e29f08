#pragma once
// Window services for tests: every box and chooser is recorded and answered
// at once from queued answers, "open in the file manager" is recorded, and
// window messages are recorded and (by default) delivered as usual.
#include <deque>
#include <mutex>
#include <optional>

#include "platform/ui/UiServices.h"

namespace velodoc::ui {

struct RecordedBox {
  QWidget* owner = nullptr;
  std::string text;
  std::string caption;
  unsigned type = MB_OK;
};

struct RecordedChooser {
  enum Kind { kFolder, kFile, kColor } kind = kFolder;
  QWidget* owner = nullptr;
  std::string title;
  std::filesystem::path start;  // folder chooser: the folder it starts at
  FileChooserRequest file;      // file chooser only
  ColorChooserRequest color;    // colour chooser only
};

struct RecordedMessage {
  QObject* target = nullptr;
  unsigned msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  bool sent = false;  // SendMessage rather than PostMessage
};

class CUiRecorder : public UiServices {
 public:
  // Answers, used up in order. Without one a box answers with its first
  // button and a chooser is cancelled.
  std::deque<int> boxAnswers;
  std::deque<std::optional<std::filesystem::path>> folderAnswers;
  std::deque<std::vector<std::filesystem::path>> fileAnswers;
  std::deque<std::optional<ColorRef>> colorAnswers;
  bool fileManagerAnswer = true;

  // Messages pass on to the desktop services unless this is cleared; then a
  // post succeeds and a send answers `sendAnswer` at once.
  bool deliverMessages = true;
  intptr_t sendAnswer = 0;

  int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned type) override;
  bool ChooseFolder(QWidget* owner, const std::string& title, const std::filesystem::path& start,
                    std::filesystem::path& chosen) override;
  bool ChooseFile(QWidget* owner, const FileChooserRequest& request,
                  std::vector<std::filesystem::path>& chosen) override;
  bool ChooseColor(QWidget* owner, const ColorChooserRequest& request, ColorRef& chosen) override;
  bool OpenInFileManager(const std::filesystem::path& path) override;
  bool OpenWebAddress(const std::string& address) override;
  bool PostMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;
  intptr_t SendMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  // Copies of what was recorded (safe while other threads post).
  std::vector<RecordedBox> Boxes() const;
  std::vector<RecordedChooser> Choosers() const;
  std::vector<std::filesystem::path> Opened() const;
  std::vector<std::string> WebAddresses() const;
  std::vector<RecordedMessage> Messages() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<RecordedBox> m_boxes;
  std::vector<RecordedChooser> m_choosers;
  std::vector<std::filesystem::path> m_opened;
  std::vector<std::string> m_webAddresses;
  std::vector<RecordedMessage> m_messages;
};

// Installs services for the lifetime of the object and restores the ones
// before it afterwards.
class ScopedUiServices {
 public:
  explicit ScopedUiServices(UiServices& services) : m_previous(SetServices(&services)) {}
  ~ScopedUiServices() { SetServices(m_previous); }
  ScopedUiServices(const ScopedUiServices&) = delete;
  ScopedUiServices& operator=(const ScopedUiServices&) = delete;

 private:
  UiServices* m_previous;
};

}  // namespace velodoc::ui
