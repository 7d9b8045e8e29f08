#pragma once
// Shows the operator notices raised below the window layer (core/Notice.h)
// as message boxes on the UI thread: a notice from another thread is queued
// to the UI thread, one from the UI thread is shown at once. The boxes have
// no owner and an OK button.

namespace velodoc::ui {

// Installs the notice sink; needs a QApplication.
void InstallNoticeBoxes();

// Restores the logging sink (before the QApplication ends).
void RemoveNoticeBoxes();

class ScopedNoticeBoxes {
 public:
  ScopedNoticeBoxes() { InstallNoticeBoxes(); }
  ~ScopedNoticeBoxes() { RemoveNoticeBoxes(); }
  ScopedNoticeBoxes(const ScopedNoticeBoxes&) = delete;
  ScopedNoticeBoxes& operator=(const ScopedNoticeBoxes&) = delete;
};

}  // namespace velodoc::ui
