/*
 * Builds the controls of an option page, moves their contents to and from a PageForm, and passes
 * an apply's outcome on to the window. The factory helpers register the inputs and buttons under
 * their numbers in m_controls, and that number ties a widget to its entry in a form. ShowForm
 * writes a form into the controls, ReadForm collects one from them, and Hand takes the PageApply
 * that page rules make from it. A control has to be created and registered before either direction
 * can reach it.
 */
#include "manual/ManualOptionPage.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>

#include "manual/ManualCheckPage.h"
#include "manual/ManualDlg.h"
#include "manual/ManualLayoutOptionPages.h"
#include "manual/ManualRemovalOptionPages.h"
#include "manual/ManualToolOptionPages.h"
#include "platform/ui/UiServices.h"

namespace velodoc {

CManualOptionPage::CManualOptionPage(CManualDlg& owner, const char* className, QWidget* parent)
    : QWidget(parent), m_owner(owner) {
  setObjectName(className);
}

QLineEdit* CManualOptionPage::Edit(int id) {
  return m_controls.Register(id, new QLineEdit(this));
}

QCheckBox* CManualOptionPage::Check(int id, const char* text) {
  return m_controls.Register(id, new QCheckBox(QString::fromUtf8(text), this));
}

QRadioButton* CManualOptionPage::Radio(int id, const char* text) {
  return m_controls.Register(id, new QRadioButton(QString::fromUtf8(text), this));
}

// The order of the items matters: forms carry a combo's index, not its text, so moving an item
// changes what a stored value selects.
QComboBox* CManualOptionPage::Combo(int id, std::initializer_list<const char*> items) {
  auto* combo = m_controls.Register(id, new QComboBox(this));
  for (const char* item : items) combo->addItem(QString::fromUtf8(item));
  return combo;
}

QSlider* CManualOptionPage::Slider(int id, int low, int high) {
  auto* slider = m_controls.Register(id, new QSlider(Qt::Horizontal, this));
  // The range also limits later writes: with a range of 0 to 100, a form value of 120 puts the
  // slider at 100, and ReadForm then gives 100 back.
  slider->setRange(low, high);
  return slider;
}

QLabel* CManualOptionPage::SliderText(int id, QSlider* slider) {
  auto* text = new QLabel(this);
  // The label is named here and not registered in m_controls, because a form carries the slider's
  // own value and needs nothing from the label.
  text->setObjectName(QString("ctl%1").arg(id));
  // The first number is set by hand since valueChanged fires only on a change; a slider that
  // starts at 0 and is loaded with 0 would otherwise leave the label blank.
  text->setNum(slider->value());
  // The label is the connection's context object, so Qt drops the connection when the label is
  // destroyed and the captured pointer is not used after that.
  connect(slider, &QSlider::valueChanged, text, [text](int v) { text->setNum(v); });
  return text;
}

QPushButton* CManualOptionPage::Button(int id, const char* text) {
  return m_controls.Register(id, new QPushButton(QString::fromUtf8(text), this));
}

QPushButton* CManualOptionPage::ApplyButton(int id, const char* text) {
  QPushButton* button = Button(id, text);
  button->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  return button;
}

QPushButton* CManualOptionPage::DefaultsButton(int id, const char* text) {
  QPushButton* button = Button(id, text);
  button->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  return button;
}

void CManualOptionPage::RadioSet(std::initializer_list<QRadioButton*> radios) {
  // Radios with the same parent widget would otherwise exclude each other as one single set. A
  // QButtonGroup is exclusive by default and limits this to the radios passed in.
  auto* set = new QButtonGroup(this);
  for (QRadioButton* radio : radios) set->addButton(radio);
}

QPushButton* CManualOptionPage::Swatch(int id) {
  auto* swatch = m_controls.Register(id, new QPushButton(this));
  // A flat button leaves its background unpainted in most styles; the automatic fill below brings
  // it back in the palette's Button colour, which is the role PaintSwatch sets. The button is not
  // checkable, so forms skip it and the page has to keep the colour itself.
  swatch->setFlat(true);
  swatch->setAutoFillBackground(true);
  swatch->setFixedSize(40, 20);
  return swatch;
}

void CManualOptionPage::PaintSwatch(QPushButton* swatch, ColorRef colour) {
  // Starts from the button's present palette so that only the Button role changes.
  QPalette palette = swatch->palette();
  palette.setColor(QPalette::Button, QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
  swatch->setPalette(palette);
  swatch->update();
}

bool CManualOptionPage::ChooseSwatchColour(ColorRef& colour) {
  // The choice lands in a local first, so a cancelled chooser leaves the caller's colour as it
  // was.
  ColorRef chosen = 0;
  if (!ui::ChooseColor(this, ui::ColorChooserRequest{}, chosen)) return false;
  colour = chosen;
  return true;
}

QVBoxLayout* CManualOptionPage::Group(QBoxLayout* into, const char* title) {
  auto* box = new QGroupBox(QString::fromUtf8(title), this);
  // The layout belongs to the group box, so controls created with the page as parent move under
  // the box once they are laid out in it.
  auto* layout = new QVBoxLayout(box);
  into->addWidget(box);
  return layout;
}

void CManualOptionPage::Row(QBoxLayout* into, std::initializer_list<RowItem> items) {
  auto* row = new QHBoxLayout;
  for (const RowItem& item : items) {
    if (const auto* text = std::get_if<const char*>(&item)) {
      row->addWidget(new QLabel(QString::fromUtf8(*text), this));
    } else {
      row->addWidget(std::get<QWidget*>(item));
    }
  }
  // The stretch takes the spare width, which keeps the row's items together at the leading edge.
  row->addStretch(1);
  into->addLayout(row);
}

// Touches only the controls the form names, so one group's form leaves the other group's controls
// alone. A number without a control, or with one of another kind, is skipped because the cast
// gives null. Setting a slider also refreshes its SliderText label through valueChanged.
void CManualOptionPage::ShowForm(const PageForm& form) {
  for (const auto& [id, text] : form.texts) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) edit->setText(QString::fromStdString(text));
  }
  for (const auto& [id, value] : form.values) {
    QWidget* control = Control(id);
    if (auto* slider = qobject_cast<QSlider*>(control)) {
      slider->setValue(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      combo->setCurrentIndex(value);
    } else if (auto* box = qobject_cast<QAbstractButton*>(control); box && box->isCheckable()) {
      // Qt ignores unchecking the ticked radio of an exclusive set. A 0 for it therefore has no
      // effect by itself; the old choice goes when the set's other radio receives its 1, in
      // whatever order the two come.
      box->setChecked(value != 0);
    }
  }
}

// Reads the registered controls of all the page's groups, not just the one being applied. Edit
// texts are passed on unparsed; turning them into numbers and clamping them is left to the rules
// that receive the form.
PageForm CManualOptionPage::ReadForm() const {
  PageForm form;
  for (const auto& [id, control] : m_controls.All()) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      form.texts[id] = edit->text().toStdString();
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
      form.values[id] = slider->value();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      form.values[id] = combo->currentIndex();
    } else if (auto* box = qobject_cast<QAbstractButton*>(control); box && box->isCheckable()) {
      // Push buttons share the base class with checks and radios, and the isCheckable test keeps
      // the plain ones out of the form.
      form.values[id] = box->isChecked() ? 1 : 0;
    }
  }
  return form;
}

void CManualOptionPage::Hand(PageApply outcome) {
  // A refusal takes precedence: its text is shown and no step is handed on, even if one were set.
  if (!outcome.refusal.empty()) {
    ui::MessageBox(&m_owner, outcome.refusal, kPageBoxCaption);
    return;
  }
  // A null step without a refusal is a normal outcome, so it passes quietly and the model gets
  // nothing.
  if (outcome.op) m_owner.Model().AddOperation(std::move(outcome.op));
}

std::array<CManualOptionPage*, 14> CreateManualOptionPages(CManualDlg& owner, QWidget* parent) {
  // Position decides the page number: CManualTailPage at index 10 is page 11. Dropping an entry
  // would still compile, shift the pages after it and leave a null pointer at the end.
  return {new CManualCenterPage(owner, parent),       new CManualCorrectPage(owner, parent),
          new CManualCutedgePage(owner, parent),      new CManualRmbkcolorPage(owner, parent),
          new CManualRmblackboardPage(owner, parent), new CManualRmstainsPage(owner, parent),
          new CManualBindHolePage(owner, parent),     new CManualAutocontrastPage(owner, parent),
          new CManualEraseStainsPage(owner, parent),  new CManualOutputSizePage(owner, parent),
          new CManualTailPage(owner, parent),         new CManualBkColorPage(owner, parent),
          new CManualCheckPage(owner, parent),        new CManualPencilPage(owner, parent)};
}

}  // namespace velodoc
