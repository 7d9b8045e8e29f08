#pragma once
// One option page of the manual window's left column. The window creates the
// fourteen pages at construction, loads them from the page settings at every
// opening, shows one at a time and hands the apply and defaults keys to the
// page on show. A page copies its controls to and from the pure rules of
// manual/ and hands the steps it builds to the window's model.
#include <QWidget>
#include <array>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "core/ProcessSettings.h"
#include "manual/ManualPageRules.h"
#include "platform/ui/NumberedControls.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace velodoc {

class CManualDlg;

// The apply and defaults buttons of a page's (upper) group and of its lower
// group.
inline constexpr int kApply = 5132, kDefaults = 5133;
inline constexpr int kApplySecond = 5134, kDefaultsSecond = 5135;
inline constexpr const char* kApplyText = "应用（A）";
inline constexpr const char* kDefaultsText = "默认（D)";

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
  // The window loaded a file; `colour`: it has more than 8 bits per pixel.
  virtual void ImageLoaded(bool colour) { (void)colour; }

 protected:
  CManualDlg& Owner() const { return m_owner; }
  // The page settings every manual window shares.
  static ManualPageSettings& Settings() { return TheManualPageSettings(); }

  // The page's controls by number ("ctl<number>", unique within the page).
  QWidget* Control(int id) const { return m_controls.Find(id); }
  QLineEdit* Edit(int id);
  QCheckBox* Check(int id, const char* text);
  QRadioButton* Radio(int id, const char* text);
  QComboBox* Combo(int id, std::initializer_list<const char*> items);
  QSlider* Slider(int id, int low, int high);
  // The label numbered `id` that shows the slider's position.
  QLabel* SliderText(int id, QSlider* slider);
  // The apply and defaults buttons carry their pictures.
  QPushButton* ApplyButton(int id, const char* text);
  QPushButton* DefaultsButton(int id, const char* text);
  QPushButton* Button(int id, const char* text);
  // Radios that exclude each other (a page holds several such sets).
  void RadioSet(std::initializer_list<QRadioButton*> radios);
  // A colour swatch: painted with its colour; a click is the page's to
  // connect. ChooseSwatchColour opens the colour chooser without a preset
  // colour and is true with `colour` set when one was chosen.
  QPushButton* Swatch(int id);
  static void PaintSwatch(QPushButton* swatch, ColorRef colour);
  bool ChooseSwatchColour(ColorRef& colour);
  // A titled group added to `into`; its layout.
  QVBoxLayout* Group(QBoxLayout* into, const char* title);
  // A row of controls and texts (a text becomes a label) added to `into`.
  using RowItem = std::variant<QWidget*, const char*>;
  void Row(QBoxLayout* into, std::initializer_list<RowItem> items);

  // The numbered controls to and from a form: edits by their text; sliders,
  // combos, checks and radios by their value.
  void ShowForm(const PageForm& form);
  PageForm ReadForm() const;
  // An apply's outcome: a refusal's "提示" box over the window, or the step
  // handed to the window's model.
  void Hand(PageApply outcome);

 private:
  CManualDlg& m_owner;
  ui::CNumberedControls m_controls;
};

// The fourteen pages in page order (page n at index n - 1), parented to
// `parent`.
std::array<CManualOptionPage*, 14> CreateManualOptionPages(CManualDlg& owner, QWidget* parent);

}  // namespace velodoc
