/*
 * Routes notices to message boxes through the sink that InstallNoticeBoxes sets, or to the log
 * while no application object exists.
 */
#include "platform/ui/NoticeBoxes.h"

#include <QCoreApplication>
#include <QThread>

#include "core/Logger.h"
#include "core/Notice.h"
#include "platform/ui/UiServices.h"

namespace velodoc::ui {

namespace {
void ShowNotice(const UserNotice& notice) {
  MessageBox(nullptr, notice.text, notice.caption, MB_OK);
}
}  // namespace

void InstallNoticeBoxes() {
  SetNoticeSink([](const UserNotice& notice) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      LogInfo("%s: %s", notice.caption.c_str(), notice.text.c_str());
      return;
    }
    // The queued call captures a copy, since the raising thread goes on at once and its notice may
    // be gone before the box opens.
    if (QThread::currentThread() == app->thread())
      ShowNotice(notice);
    else
      QMetaObject::invokeMethod(
          app, [notice] { ShowNotice(notice); }, Qt::QueuedConnection);
  });
}

void RemoveNoticeBoxes() {
  SetNoticeSink({});
}

}  // namespace velodoc::ui
