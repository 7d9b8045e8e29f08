/*
 * Shows message boxes and choosers with Qt, opens files and addresses on the desktop, and carries
 * window messages to their targets. The free functions forward to Services(), which yields the
 * installed object or, when none is installed, the desktop one. A message ends in DeliverMessage,
 * which calls OnMessage on the thread it runs on; getting onto the target's thread is the work of
 * PostMessage and SendMessage. The installed pointer is the one piece of shared state that
 * changes, and it is atomic because messages may come from other threads.
 */
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <system_error>

#include "core/Files.h"

namespace velodoc::ui {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
QString Q(const std::filesystem::path& p) {
  return QString::fromStdString(PathToUtf8(p));
}
std::filesystem::path P(const QString& s) {
  return PathFromUtf8(s.toStdString());
}

// Buttons of one Windows button set, with their answers, in screen order.
struct BoxButton {
  QMessageBox::ButtonRole role;
  const char* text;
  int answer;
};
// The icon bits are masked off first: 0x24, Yes/No with a question icon, gives 0x4. An unknown set
// falls back to a single OK, so the list is never empty and callers may use front() and back()
// unchecked. Order matters: the first entry is the default button and the answer of
// FirstButtonAnswer, and the last one answers Esc where there is no Cancel.
std::vector<BoxButton> ButtonsOf(unsigned type) {
  switch (type & kMbButtonMask) {
    case MB_OKCANCEL:
      return {{QMessageBox::AcceptRole, "确定", IDOK}, {QMessageBox::RejectRole, "取消", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::RejectRole, "中止(&A)", IDABORT},
              {QMessageBox::AcceptRole, "重试(&R)", IDRETRY},
              {QMessageBox::AcceptRole, "忽略(&I)", IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::YesRole, "是(&Y)", IDYES},
              {QMessageBox::NoRole, "否(&N)", IDNO},
              {QMessageBox::RejectRole, "取消", IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::YesRole, "是(&Y)", IDYES}, {QMessageBox::NoRole, "否(&N)", IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::AcceptRole, "重试(&R)", IDRETRY}, {QMessageBox::RejectRole, "取消", IDCANCEL}};
    default: return {{QMessageBox::AcceptRole, "确定", IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  // The icon is a number within its field, not a set of flags: 0x30 contains the bits of both 0x10
  // and 0x20, so the whole field has to be compared.
  switch (type & kMbIconMask) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

class CDesktopUiServices final : public UiServices {
 public:
  int MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                 unsigned type) override {
    QMessageBox box(IconOf(type), Q(caption), Q(text), QMessageBox::NoButton, owner);
    const std::vector<BoxButton> buttons = ButtonsOf(type);
    // The buttons are custom ones, for which the result of exec() is no Windows answer, so each
    // button is kept with its number and looked up after the box closes.
    std::vector<std::pair<QAbstractButton*, int>> answers;
    QPushButton* cancel = nullptr;
    for (const BoxButton& b : buttons) {
      QPushButton* button = box.addButton(QString::fromUtf8(b.text), b.role);
      answers.emplace_back(button, b.answer);
      if (b.answer == IDCANCEL) cancel = button;
    }
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    // Esc and the close box mean Cancel where there is one; a lone OK box
    // closes with OK, a Yes/No box with No.
    if (cancel)
      box.setEscapeButton(cancel);
    else
      box.setEscapeButton(answers.back().first);
    box.exec();
    for (const auto& [button, answer] : answers)
      if (box.clickedButton() == button) return answer;
    // Reached when the box closed without a button being recorded; the answer is the one Esc would
    // have given.
    return cancel ? IDCANCEL : answers.back().second;
  }

  bool ChooseFolder(QWidget* owner, const std::string& title, const std::filesystem::path& start,
                    std::filesystem::path& chosen) override {
    const QString dir =
        QFileDialog::getExistingDirectory(owner, Q(title), Q(start), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return false;
    // With an error code the check returns false instead of throwing when the folder cannot be
    // examined. `chosen` is written only after it passes.
    std::error_code ec;
    const std::filesystem::path path = P(dir);
    if (!std::filesystem::is_directory(path, ec)) return false;
    chosen = path;
    return true;
  }

  bool ChooseFile(QWidget* owner, const FileChooserRequest& request,
                  std::vector<std::filesystem::path>& chosen) override {
    QFileDialog dialog(owner, Q(request.title), Q(request.initialFolder), Q(QtFileFilter(request.filter)));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, and takes a single name whatever
    // `multiple` says.
    if (request.save)
      dialog.setFileMode(QFileDialog::AnyFile);
    else
      dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
    if (!request.initialName.empty()) dialog.selectFile(Q(request.initialName));
    if (dialog.exec() != QDialog::Accepted) return false;
    std::vector<std::filesystem::path> files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(P(f));
    if (files.empty()) return false;
    chosen = std::move(files);
    return true;
  }

  bool ChooseColor(QWidget* owner, const ColorChooserRequest& request, ColorRef& chosen) override {
    // Red sits in the lowest byte, then green, then blue: 0xFF8000 is red 0, green 128, blue 255.
    // The result is packed in the same order below.
    const QColor initial = request.hasInitial ? QColor(request.initial & 0xFF, (request.initial >> 8) & 0xFF,
                                                       (request.initial >> 16) & 0xFF)
                                              : QColor(Qt::black);
    const QColor c = QColorDialog::getColor(initial, owner);
    // An invalid colour is how Qt reports a cancelled dialog.
    if (!c.isValid()) return false;
    chosen = static_cast<ColorRef>(c.red()) | (static_cast<ColorRef>(c.green()) << 8) |
             (static_cast<ColorRef>(c.blue()) << 16);
    return true;
  }

  bool OpenInFileManager(const std::filesystem::path& path) override {
    if (path.empty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  }

  bool PostMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) override {
    // QObject and CMessageTarget are unrelated bases, so only a dynamic_cast can cross from one to
    // the other. Testing here lets the caller learn at once that nothing will be delivered.
    if (!target || !dynamic_cast<CMessageTarget*>(target)) return false;
    // The call runs on the target's thread; it is dropped with the target
    // when the target is destroyed first.
    return QMetaObject::invokeMethod(
        target, [target, msg, wParam, lParam] { DeliverMessage(target, msg, wParam, lParam); },
        Qt::QueuedConnection);
  }

  intptr_t SendMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) override {
    if (!target || !dynamic_cast<CMessageTarget*>(target)) return 0;
    // A blocking queued call to the caller's own thread would wait for itself for ever, hence the
    // direct call.
    if (QThread::currentThread() == target->thread()) return DeliverMessage(target, msg, wParam, lParam);
    // The queued call writes to this local by reference, which works because the caller stays
    // blocked until the call has run or been dropped; if dropped, 0 remains. The target's thread
    // must be running its event loop and must not itself be waiting for the caller.
    intptr_t result = 0;
    QMetaObject::invokeMethod(
        target,
        [target, msg, wParam, lParam, &result] { result = DeliverMessage(target, msg, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
  }
};

// Null means the desktop services. The pointer is not owned: whoever installs an object keeps it
// alive until another is set.
std::atomic<UiServices*> g_services{nullptr};

}  // namespace

std::string ApplicationName() {
  std::error_code ec;
  // The link names the running executable and needs no application object. Where it cannot be
  // read, Qt is asked, but only once its application exists; the fixed name is the last resort.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) return PathToUtf8(exe.stem());
  if (QCoreApplication::instance()) return PathToUtf8(P(QCoreApplication::applicationFilePath()).stem());
  return "velodoc";
}

int FirstButtonAnswer(unsigned type) {
  return ButtonsOf(type).front().answer;
}

UiServices& DesktopUiServices() {
  // Created on first use. It is reachable whatever is installed, so a recorder can pass messages
  // on without calling itself again.
  static CDesktopUiServices services;
  return services;
}

UiServices& Services() {
  // Loaded once, so that a change by another thread between the test and the use cannot turn the
  // pointer null.
  UiServices* s = g_services.load();
  return s ? *s : DesktopUiServices();
}

UiServices* SetServices(UiServices* services) {
  // Swapping and returning the old pointer in one step lets nested ScopedUiServices restore each
  // other in reverse order.
  return g_services.exchange(services);
}

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned type) {
  return Services().MessageBox(owner, text, caption, type);
}

int AfxMessageBox(const std::string& text, unsigned type) {
  // The active window is looked up at the time of the call; with none active the box has no owner.
  return Services().MessageBox(QApplication::activeWindow(), text, ApplicationName(), type);
}

bool ChooseFolder(QWidget* owner, const std::string& title, const std::filesystem::path& start,
                  std::filesystem::path& chosen) {
  return Services().ChooseFolder(owner, title, start, chosen);
}

bool ChooseFile(QWidget* owner, const FileChooserRequest& request,
                std::vector<std::filesystem::path>& chosen) {
  return Services().ChooseFile(owner, request, chosen);
}

bool ChooseColor(QWidget* owner, const ColorChooserRequest& request, ColorRef& chosen) {
  return Services().ChooseColor(owner, request, chosen);
}

bool OpenInFileManager(const std::filesystem::path& path) {
  return Services().OpenInFileManager(path);
}

bool UiServices::OpenWebAddress(const std::string& address) {
  // Opens whatever parses; the https test is made in the free function, so calling this method
  // directly bypasses it.
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

bool OpenWebAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  // QUrl lowers the case of the scheme, so capitals in it still match. A refused address never
  // reaches the services, and a recorder therefore does not list it.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
  return Services().OpenWebAddress(address);
}

bool PostMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) {
  return Services().PostMessage(target, msg, wParam, lParam);
}

intptr_t SendMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) {
  return Services().SendMessage(target, msg, wParam, lParam);
}

intptr_t DeliverMessage(QObject* target, unsigned msg, uintptr_t wParam, intptr_t lParam) {
  // Tested again because callers may come here directly. A result of 0 can mean either no message
  // target or a target that answered 0.
  auto* receiver = dynamic_cast<CMessageTarget*>(target);
  return receiver ? receiver->OnMessage(msg, wParam, lParam) : 0;
}

std::string QtFileFilter(const std::string& windowsFilter) {
  std::vector<std::string> parts;
  size_t from = 0;
  // The bound includes the size itself, so text after a final bar counts as an empty part:
  // "Logs|*.txt;*.log||" splits into "Logs", "*.txt;*.log" and two empty parts.
  while (from <= windowsFilter.size()) {
    const size_t bar = windowsFilter.find('|', from);
    if (bar == std::string::npos) {
      parts.push_back(windowsFilter.substr(from));
      break;
    }
    parts.push_back(windowsFilter.substr(from, bar - from));
    from = bar + 1;
  }
  std::string out;
  // Parts are taken in pairs of label and patterns, and a last label without patterns is dropped.
  // The example above gives "Logs (*.txt *.log)" and stops at the empty label.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string& label = parts[i];
    if (label.empty()) break;  // the closing "||"
    std::string patterns;
    size_t p = 0;
    const std::string& list = parts[i + 1];
    while (p <= list.size()) {
      size_t semi = list.find(';', p);
      std::string one = list.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
      // Qt would take the dot literally and hide names that have none.
      if (one == "*.*") one = "*";
      if (!one.empty()) patterns += (patterns.empty() ? "" : " ") + one;
      if (semi == std::string::npos) break;
      p = semi + 1;
    }
    // A label whose pattern list is empty shows every file rather than none.
    if (patterns.empty()) patterns = "*";
    // Qt separates filters with two semicolons, put only between entries so that no empty filter
    // appears.
    if (!out.empty()) out += ";;";
    out += label + " (" + patterns + ")";
  }
  return out;
}

}  // namespace velodoc::ui
