/*
 * Stands in for the desktop's window services: a call is recorded first and then answered from a
 * queue or a fixed setting, without showing a window. Messages differ in that they are passed on
 * to DesktopUiServices() while deliverMessages is set. One mutex guards the records and the taking
 * of answers; the public queues and settings are filled without it, so set them before other
 * threads call in.
 */
#include "platform/ui/UiRecorder.h"

namespace velodoc::ui {

int CUiRecorder::MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                            unsigned type) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_boxes.push_back({owner, text, caption, type});
  // A queued answer is returned as it is, without a check that the box has such a button. With an
  // empty queue a Yes/No box answers 6 (IDYES).
  if (boxAnswers.empty()) return FirstButtonAnswer(type);
  const int answer = boxAnswers.front();
  boxAnswers.pop_front();
  return answer;
}

bool CUiRecorder::ChooseFolder(QWidget* owner, const std::string& title, const std::filesystem::path& start,
                               std::filesystem::path& chosen) {
  std::lock_guard<std::mutex> hold(m_lock);
  RecordedChooser r;
  r.kind = RecordedChooser::kFolder;
  r.owner = owner;
  r.title = title;
  r.start = start;
  m_choosers.push_back(r);
  if (folderAnswers.empty()) return false;
  std::optional<std::filesystem::path> answer = folderAnswers.front();
  folderAnswers.pop_front();
  // A queued nullopt cancels just like an empty queue, which lets a test cancel one chooser
  // between two answered ones. Either way `chosen` keeps its old value.
  if (!answer) return false;
  chosen = *answer;
  return true;
}

bool CUiRecorder::ChooseFile(QWidget* owner, const FileChooserRequest& request,
                             std::vector<std::filesystem::path>& chosen) {
  std::lock_guard<std::mutex> hold(m_lock);
  RecordedChooser r;
  r.kind = RecordedChooser::kFile;
  r.owner = owner;
  r.title = request.title;
  r.start = request.initialFolder;
  r.file = request;
  m_choosers.push_back(r);
  if (fileAnswers.empty()) return false;
  std::vector<std::filesystem::path> answer = fileAnswers.front();
  fileAnswers.pop_front();
  // An empty list stands for a cancelled chooser here, since a confirmed one has at least one
  // path.
  if (answer.empty()) return false;
  chosen = std::move(answer);
  return true;
}

bool CUiRecorder::ChooseColor(QWidget* owner, const ColorChooserRequest& request, ColorRef& chosen) {
  std::lock_guard<std::mutex> hold(m_lock);
  RecordedChooser r;
  r.kind = RecordedChooser::kColor;
  r.owner = owner;
  r.color = request;
  m_choosers.push_back(r);
  if (colorAnswers.empty()) return false;
  // The optional is needed because 0 is a real colour, black, and so could not mean cancelled.
  std::optional<ColorRef> answer = colorAnswers.front();
  colorAnswers.pop_front();
  if (!answer) return false;
  chosen = *answer;
  return true;
}

bool CUiRecorder::OpenInFileManager(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_opened.push_back(path);
  return fileManagerAnswer;
}

bool CUiRecorder::OpenWebAddress(const std::string& address) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_webAddresses.push_back(address);
  // Shares its answer with OpenInFileManager, so a test cannot make one fail and the other succeed
  // at the same time.
  return fileManagerAnswer;
}

bool CUiRecorder::PostMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) {
  bool deliver;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.push_back({target, msg, wParam, lParam, false});
    deliver = deliverMessages;
  }
  // An undelivered post succeeds even for a null target, which the desktop services refuse.
  return deliver ? DesktopUiServices().PostMessage(target, msg, wParam, lParam) : true;
}

intptr_t CUiRecorder::SendMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) {
  bool deliver;
  intptr_t answer;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.push_back({target, msg, wParam, lParam, true});
    deliver = deliverMessages;
    answer = sendAnswer;
  }
  // The lock is not held while the target runs: it may post or send in turn.
  return deliver ? DesktopUiServices().SendMessage(target, msg, wParam, lParam) : answer;
}

std::vector<RecordedBox> CUiRecorder::Boxes() const {
  // The copy is complete before the lock is released, so the caller can walk it while new records
  // arrive. The getters below work the same way.
  std::lock_guard<std::mutex> hold(m_lock);
  return m_boxes;
}

std::vector<RecordedChooser> CUiRecorder::Choosers() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_choosers;
}

std::vector<std::filesystem::path> CUiRecorder::Opened() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_opened;
}

std::vector<std::string> CUiRecorder::WebAddresses() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_webAddresses;
}

std::vector<RecordedMessage> CUiRecorder::Messages() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_messages;
}

void CUiRecorder::Clear() {
  // Only the records go; unused answers and the settings stay in force for later calls.
  std::lock_guard<std::mutex> hold(m_lock);
  m_boxes.clear();
  m_choosers.clear();
  m_opened.clear();
  m_webAddresses.clear();
  m_messages.clear();
}

}  // namespace velodoc::ui
