#pragma once
// The option pages for background removal (with its live preview), black
// background, black borders and stains, binding holes and background colour.
// Each copies its controls to and from the rules of ManualRemovalPages.h.
#include <QTimer>

#include "manual/ManualOptionPage.h"
#include "manual/ManualRemovalPages.h"

namespace velodoc {

// A page of one or two groups, each with an apply and a defaults button.
class CManualFormPage : public CManualOptionPage {
 public:
  using CManualOptionPage::CManualOptionPage;
  void LoadSettings() override { LoadControls(); }
  void ApplyKey(bool second) override { Apply(second); }
  void DefaultsKey(bool second) override { Defaults(second); }

 protected:
  // The controls from the page settings.
  virtual void LoadControls() = 0;
  // The group's apply (`second`: the lower group's).
  virtual void Apply(bool second) = 0;
  // The group's fields back to their defaults, and the controls reloaded.
  virtual void Defaults(bool second) = 0;
  // The buttons of a group, wired to Apply and Defaults.
  void AddGroupButtons(QBoxLayout* into, int apply, const char* applyText, int defaults,
                       const char* defaultsText, bool second);
};

class CManualRmbkcolorPage : public CManualFormPage {
 public:
  CManualRmbkcolorPage(CManualDlg& owner, QWidget* parent);

  void LoadSettings() override;
  void PageShown() override { m_flags.changed = true; }
  void ImageLoaded(bool colour) override { EnableColorControls(colour); }
  // The colour edits and the colour-policy radios.
  void EnableColorControls(bool enable);

  // The preview timer (timer 1) and its tick.
  QTimer& PreviewTimer() { return m_previewTimer; }
  void PreviewTick();
  const RmbkcolorPreviewFlags& PreviewFlags() const { return m_flags; }

 protected:
  void LoadControls() override;
  void Apply(bool second) override;
  void Defaults(bool second) override;

 private:
  void Build();
  void ColourChoiceClicked();
  void IllustrationChosen(int choice, bool setStroke);
  void Changed(void (RmbkcolorPreviewFlags::*mark)());

  QTimer m_previewTimer;
  RmbkcolorPreviewFlags m_flags;
  bool m_loading = false;
};

class CManualRmblackboardPage : public CManualFormPage {
 public:
  CManualRmblackboardPage(CManualDlg& owner, QWidget* parent);

 protected:
  void LoadControls() override;
  void Apply(bool second) override;
  void Defaults(bool second) override;
};

class CManualRmstainsPage : public CManualFormPage {
 public:
  CManualRmstainsPage(CManualDlg& owner, QWidget* parent);

 protected:
  void LoadControls() override;
  void Apply(bool second) override;
  void Defaults(bool second) override;
};

class CManualBindHolePage : public CManualFormPage {
 public:
  CManualBindHolePage(CManualDlg& owner, QWidget* parent);

 protected:
  void LoadControls() override;
  void Apply(bool second) override;
  void Defaults(bool second) override;
};

class CManualBkColorPage : public CManualFormPage {
 public:
  CManualBkColorPage(CManualDlg& owner, QWidget* parent);
  bool LeavesKeysAlone() const override { return true; }
  // The page has no apply or defaults key.
  void ApplyKey(bool) override {}
  void DefaultsKey(bool) override {}

 protected:
  void LoadControls() override;
  void Apply(bool second) override;
  void Defaults(bool second) override;

 private:
  void SwatchClicked();
};

}  // namespace velodoc
