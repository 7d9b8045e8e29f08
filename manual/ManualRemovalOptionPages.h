#pragma once
// The option pages for background removal (with its live preview), black
// background, black borders and stains, binding holes and background colour.
// Each copies its controls to and from the rules of ManualRemovalPages.h.
#include <QTimer>

#include "manual/ManualOptionPage.h"
#include "manual/ManualRemovalPages.h"

namespace velodoc {

// A page of one or two groups, each with its apply and defaults buttons; the
// keys with Ctrl are the second group's. Pages given their groups' rules
// load, apply and restore through them; others override the three steps.
class CManualFormPage : public CManualOptionPage {
 public:
  CManualFormPage(CManualDlg& owner, const char* className, QWidget* parent,
                  const PageGroupRules* first = nullptr, const PageGroupRules* second = nullptr);
  void LoadSettings() override { LoadControls(); }
  void ApplyKey(bool second) override { Apply(second); }
  void DefaultsKey(bool second) override { Defaults(second); }

 protected:
  // Every group's controls from the page settings.
  virtual void LoadControls();
  // The group's apply (`second`: the lower group's).
  virtual void Apply(bool second);
  // The group's fields back to their defaults, and its controls reloaded.
  virtual void Defaults(bool second);
  // A group's form on its controls; pages whose controls follow others
  // extend it.
  virtual void ShowGroup(const PageForm& form) { ShowForm(form); }
  // The buttons of a group, wired to Apply and Defaults.
  void AddGroupButtons(QBoxLayout* into, int apply, const char* applyText, int defaults,
                       const char* defaultsText, bool second);
  // Those of the (upper) group: "应用（A）" and "默认（D)".
  void AddGroupButtons(QBoxLayout* into) {
    AddGroupButtons(into, kApply, kApplyText, kDefaults, kDefaultsText, false);
  }
  // A page of one titled group: the group's layout, for the page's rows.
  QVBoxLayout* SingleGroup(const char* title);

 private:
  const PageGroupRules* RulesOf(bool second) const { return second ? m_second : m_first; }

  const PageGroupRules* m_first;
  const PageGroupRules* m_second;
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
  void ShowGroup(const PageForm& form) override;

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
};

class CManualRmstainsPage : public CManualFormPage {
 public:
  CManualRmstainsPage(CManualDlg& owner, QWidget* parent);
};

class CManualBindHolePage : public CManualFormPage {
 public:
  CManualBindHolePage(CManualDlg& owner, QWidget* parent);
};

class CManualBkColorPage : public CManualFormPage {
 public:
  CManualBkColorPage(CManualDlg& owner, QWidget* parent);
  bool LeavesKeysAlone() const override { return true; }
  // The page has no apply or defaults key.
  void ApplyKey(bool) override {}
  void DefaultsKey(bool) override {}

 protected:
  void ShowGroup(const PageForm& form) override;

 private:
  void SwatchClicked();
};

}  // namespace velodoc
