#pragma once
// One option page of the manual window's left column. The window creates the
// fourteen pages at construction, loads them from the page settings at every
// opening, shows one at a time and hands the apply and defaults keys to the
// page on show. A page copies its controls to and from the pure rules of
// manual/ and hands the steps it builds to the window's model.
#include <QWidget>
#include <array>

namespace velodoc {

class CManualDlg;

class CManualOptionPage : public QWidget {
 public:
  // `className` names the page (its objectName).
  CManualOptionPage(CManualDlg& owner, const char* className, QWidget* parent);

  // Every opening of the window: the controls from the page settings.
  virtual void LoadSettings() {}
  // The window put the page on show.
  virtual void PageShown() {}
  // True for the pages whose controls keep the keys released in them (the
  // window's shortcut keys do not run while the focus lies inside).
  virtual bool LeavesKeysAlone() const { return false; }
  // The shortcut operations 12 and 14 ("应用", Ctrl + "应用"): the page's
  // apply, or its second group's with `second`.
  virtual void ApplyKey(bool second) { (void)second; }
  // The shortcut operations 13 and 15 ("默认", Ctrl + "默认").
  virtual void DefaultsKey(bool second) { (void)second; }

 protected:
  CManualDlg& Owner() const { return m_owner; }

 private:
  CManualDlg& m_owner;
};

// The fourteen pages in page order (page n at index n - 1), parented to
// `parent`. Pages whose contents are not built yet are plain pages.
std::array<CManualOptionPage*, 14> CreateManualOptionPages(CManualDlg& owner, QWidget* parent);

}  // namespace velodoc
