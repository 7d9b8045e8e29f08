#pragma once
// The option pages for centring, deskew and rotation, edge cutting and
// contrast. Each copies its controls to and from the rules of
// ManualLayoutPages.h.
#include "manual/ManualLayoutPages.h"
#include "manual/ManualRemovalOptionPages.h"

namespace velodoc {

class CManualCenterPage : public CManualFormPage {
 public:
  CManualCenterPage(CManualDlg& owner, QWidget* parent);
};

class CManualCorrectPage : public CManualFormPage {
 public:
  CManualCorrectPage(CManualDlg& owner, QWidget* parent);

 private:
  void Turn(TurnButton button);
};

// The white-edge group answers the apply and defaults keys, the
// background-colour group the Ctrl keys (`second`).
class CManualCutedgePage : public CManualFormPage {
 public:
  CManualCutedgePage(CManualDlg& owner, QWidget* parent);

 protected:
  void ShowGroup(const PageForm& form) override;

 private:
  void UnitChosen(int unit);
  void ThresholdTypeChosen(int type);
};

class CManualAutocontrastPage : public CManualFormPage {
 public:
  CManualAutocontrastPage(CManualDlg& owner, QWidget* parent);
};

}  // namespace velodoc
