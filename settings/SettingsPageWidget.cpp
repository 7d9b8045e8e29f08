/*
 * Builds a settings page from numbered widgets and moves their states between the screen and a
 * plain record. Derived constructors call the builders, which track a current column, group and
 * row, register each numbered widget and connect the ones that report. An operator's action then
 * goes through Report to the onControl callback, whose owner is expected to read the controls, run
 * the rule and write the record back. While a record is being written, a flag silences reports, so
 * the page does not answer its own changes.
 */
#include "settings/SettingsPageWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

using ui::U;

namespace {

// Sets a widget's text when it differs, so that an unchanged edit keeps its
// cursor and nothing is repainted for nothing.
void SetTextOf(QWidget* w, const QString& text) {
  // Widgets of other kinds are left untouched, so a text recorded under a button's number has no
  // effect.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (edit->text() != text) edit->setText(text);
  } else if (auto* group = qobject_cast<CColorGroupBox*>(w)) {
    if (group->Text() != text) group->SetText(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text() != text) label->setText(text);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CColourSwatch

CColourSwatch::CColourSwatch(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFixedSize(48, 22);
  setCursor(Qt::PointingHandCursor);
}

void CColourSwatch::SetColour(ColorRef colour) {
  if (m_colour == colour) return;
  m_colour = colour;
  update();
}

void CColourSwatch::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class paints: Qt allows only one active
    // painter on a widget at a time.
    QPainter p(this);
    p.fillRect(contentsRect(), ToQColor(m_colour));
  }
  // Drawn after the fill, which covers just the contents rectangle, so the box frame stays visible
  // around the colour.
  QFrame::paintEvent(event);
}

void CColourSwatch::mousePressEvent(QMouseEvent* event) {
  QFrame::mousePressEvent(event);
  // Emitted on the press, not the release, and for whichever mouse button was used.
  emit clicked();
}

// ---------------------------------------------------------------------------
// CSettingsPage

CSettingsPage::CSettingsPage(int index, const char* name, QWidget* parent) : QWidget(parent), m_index(index) {
  setObjectName(name);
  m_columns = new QHBoxLayout(this);
  m_columns->setContentsMargins(8, 4, 8, 8);
  m_columns->setSpacing(10);
}

QWidget* CSettingsPage::Control(int id) const {
  return m_controls.Find(id);
}

void CSettingsPage::Register(int id, QWidget* control) {
  m_controls.Register(id, control);
}

void CSettingsPage::Report(int id) {
  // Sliders emit valueChanged for program changes too, so without the m_writing test WriteControls
  // would start rules on a half-written page. An unset callback is skipped, since calling an empty
  // std::function throws.
  if (!m_writing && onControl) onControl(id);
}

void CSettingsPage::ReadControls(ControlStates& s) const {
  // The widget's type decides which map receives its state. The enabled and shown maps are not
  // filled here, as they carry only what rules ask for.
  for (const auto& [id, w] : m_controls.All()) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // Push buttons are also QAbstractButtons but are not checkable by default, so they leave no
      // tick in the record.
      if (b->isCheckable()) s.ticks[id] = b->isChecked();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      s.texts[id] = e->text().toStdString();
    } else if (auto* g = qobject_cast<CColorGroupBox*>(w)) {
      s.texts[id] = g->Text().toStdString();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      s.texts[id] = l->text().toStdString();
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      s.items[id] = c->currentIndex();
    } else if (auto* sl = qobject_cast<QSlider*>(w)) {
      s.positions[id] = sl->value();
    } else if (auto* sw = qobject_cast<CColourSwatch*>(w)) {
      s.colours[id] = sw->Colour();
    }
  }
}

void CSettingsPage::WriteControls(const ControlStates& s) {
  // Must stay raised until the last control is written. A slider's value label is therefore not
  // refreshed by a report and takes its text from s.texts.
  m_writing = true;
  for (const auto& [id, ticked] : s.ticks)
    if (auto* b = qobject_cast<QAbstractButton*>(Control(id))) b->setChecked(ticked);
  for (const auto& [id, text] : s.texts)
    if (QWidget* w = Control(id)) SetTextOf(w, QString::fromStdString(text));
  // An index past the end clears the selection: with two items, 1 selects the second and 2 becomes
  // -1. A recorded -1 passes through and also shows nothing.
  for (const auto& [id, item] : s.items)
    if (auto* c = qobject_cast<QComboBox*>(Control(id))) c->setCurrentIndex(item < c->count() ? item : -1);
  for (const auto& [id, position] : s.positions)
    if (auto* sl = qobject_cast<QSlider*>(Control(id))) sl->setValue(position);
  for (const auto& [id, colour] : s.colours)
    if (auto* sw = qobject_cast<CColourSwatch*>(Control(id))) sw->SetColour(colour);
  for (const auto& [id, on] : s.enabled)
    if (QWidget* w = Control(id)) w->setEnabled(on);
  for (const auto& [id, shown] : s.shown) {
    QWidget* w = Control(id);
    if (!w) continue;
    w->setVisible(shown);
    // A label that names the control comes and goes with it.
    for (QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == w) label->setVisible(shown);
  }
  m_writing = false;
}

void CSettingsPage::ShowAsBuilt() {
  // WriteControls leaves unnamed controls as they are, so a control disabled or hidden by an
  // earlier record would stay so without this reset.
  for (const auto& [id, w] : m_controls.All()) {
    w->setEnabled(true);
    w->show();
  }
  // A buddy label may have no number of its own, in which case the loop above does not reach it.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy()) label->show();
}

void CSettingsPage::UpdateGroupColours() {
  for (const GroupBox& g : ColouredGroups(m_index)) {
    auto* group = qobject_cast<CColorGroupBox*>(Control(g.group));
    auto* box = qobject_cast<QAbstractButton*>(Control(g.box));
    if (!group || !box) continue;
    // The tick is read from the widget, not from a record, so call this after WriteControls to get
    // the colours of the new state.
    const GroupColours colours = GroupColoursFor(box->isChecked());
    group->m_crFrame = colours.frame;
    group->m_crText = colours.caption;
    group->update();
  }
}

void CSettingsPage::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Keys that a focused child ignores travel up to its parents; accepting them here ends that
  // journey before the window sees them.
  if (m_swallowKeys && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CSettingsPage::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  // The release is consumed like the press, so that the window does not receive half of a key
  // stroke.
  if (m_swallowKeys && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// Building

void CSettingsPage::NewColumn() {
  m_column = new QVBoxLayout;
  m_column->setSpacing(8);
  // The equal stretch factor of 1 shares spare width evenly among the columns.
  m_columns->addLayout(m_column, 1);
  m_group = nullptr;
  m_row = nullptr;
  // Until Group is called, new widgets become children of the page itself.
  m_rowParent = this;
}

void CSettingsPage::EndColumn() {
  if (m_column) m_column->addStretch(1);
  m_group = nullptr;
  m_row = nullptr;
  m_rowParent = this;
}

CColorGroupBox* CSettingsPage::Group(int id) {
  auto* group = new CColorGroupBox(QString(), this);
  Register(id, group);
  // Needs a current column, so NewColumn must have been called before.
  m_column->addWidget(group);
  m_group = new QVBoxLayout(group);
  m_group->setSpacing(4);
  m_rowParent = group;
  // Dropping the row makes the next control open a fresh one inside this group, which is why no
  // NewRow is needed right after Group.
  m_row = nullptr;
  return group;
}

void CSettingsPage::NewRow() {
  m_row = new QHBoxLayout;
  m_row->setSpacing(4);
  if (m_group)
    m_group->addLayout(m_row);
  else
    m_column->addLayout(m_row);
}

void CSettingsPage::Stretch() {
  if (!m_row) NewRow();
  m_row->addStretch(1);
}

QLabel* CSettingsPage::Label(const char* text, int id) {
  if (!m_row) NewRow();
  auto* label = new QLabel(U(text), m_rowParent);
  // A label with number 0 is a plain caption: it cannot be found, rewritten or hidden by number.
  if (id) Register(id, label);
  m_row->addWidget(label);
  return label;
}

QCheckBox* CSettingsPage::Check(int id, const char* text) {
  if (!m_row) NewRow();
  auto* box = new QCheckBox(U(text), m_rowParent);
  Register(id, box);
  m_row->addWidget(box);
  // clicked, unlike toggled, is not emitted by setChecked, so only real clicks are reported.
  connect(box, &QCheckBox::clicked, this, [this, id] { Report(id); });
  return box;
}

QRadioButton* CSettingsPage::Radio(int id, const char* text) {
  if (!m_row) NewRow();
  auto* radio = new QRadioButton(U(text), m_rowParent);
  // The page's rules keep each group of radios: a click always ticks its
  // radio and the rule unticks the others.
  radio->setAutoExclusive(false);
  Register(id, radio);
  m_row->addWidget(radio);
  connect(radio, &QRadioButton::clicked, this, [this, id] { Report(id); });
  return radio;
}

QLineEdit* CSettingsPage::Edit(int id, int width) {
  if (!m_row) NewRow();
  auto* edit = new QLineEdit(m_rowParent);
  edit->setFixedWidth(width);
  Register(id, edit);
  m_row->addWidget(edit);
  // Edits are not connected to Report; their text is picked up when ReadControls next runs.
  return edit;
}

QComboBox* CSettingsPage::List(int id) {
  if (!m_row) NewRow();
  auto* list = new QComboBox(m_rowParent);
  // A number absent from the page's table gives an empty list.
  for (const ChoiceList& choices : ChoiceLists(m_index))
    if (choices.control == id)
      for (const char* item : choices.items) list->addItem(U(item));
  Register(id, list);
  m_row->addWidget(list);
  connect(list, &QComboBox::activated, this, [this, id] { Report(id); });
  return list;
}

QSlider* CSettingsPage::Slider(int id) {
  if (!m_row) NewRow();
  auto* slider = new QSlider(Qt::Horizontal, m_rowParent);
  // The range is set before the signal is connected, because moving the minimum above the initial
  // 0 changes the value and would report it. A slider missing from the table keeps Qt's default
  // range.
  for (const SliderRange& r : SliderRanges(m_index))
    if (r.control == id) slider->setRange(r.min, r.max);
  slider->setMinimumWidth(110);
  Register(id, slider);
  m_row->addWidget(slider, 1);
  connect(slider, &QSlider::valueChanged, this, [this, id] { Report(id); });
  return slider;
}

QPushButton* CSettingsPage::Button(int id, const char* text) {
  if (!m_row) NewRow();
  // No button of the window is pressed by Enter.
  auto* button = ui::PlainButton(*m_rowParent, text);
  Register(id, button);
  m_row->addWidget(button);
  connect(button, &QPushButton::clicked, this, [this, id] { Report(id); });
  return button;
}

CColourSwatch* CSettingsPage::Swatch(int id) {
  if (!m_row) NewRow();
  auto* swatch = new CColourSwatch(m_rowParent);
  Register(id, swatch);
  m_row->addWidget(swatch);
  connect(swatch, &CColourSwatch::clicked, this, [this, id] { Report(id); });
  return swatch;
}

void CSettingsPage::Tip(int id, const char* text) {
  // An unregistered number is ignored, so a tip set before its control is built would be lost.
  if (QWidget* w = Control(id)) {
    w->setToolTip(U(text));
    w->setToolTipDuration(20000);
  }
}

void CSettingsPage::ColourLimitsRow() {
  Label("色差 [1, 100]");
  Edit(1171);
  Label("饱和度 [0, 1]");
  Edit(1177);
  Stretch();
}

}  // namespace velodoc
