#pragma once
// The option pages that choose what a drag on the processed view does (box
// erase, crop, pencil) and the fixed-output page. The tool pages keep the
// keys released in them; the box-erase and pencil pages store a change at
// once, the fixed-output page on "保存(A)".
#include <QCursor>

#include "manual/ManualOptionPage.h"
#include "manual/ManualToolPages.h"

class QPushButton;

namespace velodoc {

// The cursor of a tool over the processed view: a cross for the boxes, a
// picture of our own for picking and for the eraser tools; the system's
// cursor (the view's own) otherwise.
void SetViewCursor(QWidget& view, ToolCursor cursor);

class CManualEraseStainsPage : public CManualOptionPage {
 public:
  CManualEraseStainsPage(CManualDlg& owner, QWidget* parent);
  void LoadSettings() override;
  bool LeavesKeysAlone() const override { return true; }

 private:
  void ToolChosen(int32_t tool);
  void Defaults();
  QPushButton* m_swatch = nullptr;
};

class CManualTailPage : public CManualOptionPage {
 public:
  CManualTailPage(CManualDlg& owner, QWidget* parent);
  bool LeavesKeysAlone() const override { return true; }
};

class CManualPencilPage : public CManualOptionPage {
 public:
  CManualPencilPage(CManualDlg& owner, QWidget* parent);
  void LoadSettings() override;
  bool LeavesKeysAlone() const override { return true; }

 private:
  QPushButton* m_swatch = nullptr;
};

// Passes the keys on like the operation pages, but has no apply or defaults
// key of its own.
class CManualOutputSizePage : public CManualOptionPage {
 public:
  CManualOutputSizePage(CManualDlg& owner, QWidget* parent);
  void LoadSettings() override;

 private:
  void EnableFor(int32_t mode);
  void Save();
};

}  // namespace velodoc
