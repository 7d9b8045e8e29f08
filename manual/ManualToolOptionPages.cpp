/*
 * Builds the Qt controls of the erase, crop, pencil and fixed-output pages and ties them to the
 * shared page settings. Values reach the controls through LoadSettings, which shows a form made
 * from the settings. On the erase and pencil pages the connected slots write straight back, while
 * the fixed-output page gathers its form when Save runs. Choosing an erase tool also asks the
 * owner to renew the cursor over the view, which SetViewCursor can draw.
 */
#include "manual/ManualToolOptionPages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

#include "manual/ManualDlg.h"

namespace velodoc {

namespace {

// The current tool's radio is painted on orange.
constexpr char kCurrentToolLook[] = "background-color: rgb(200, 127, 0);";

// Our own 32 x 32 cursor pictures: a dropper whose tip (bottom left) picks,
// and a square eraser centred on the pointer.
QCursor PickCursor() {
  QPixmap picture(32, 32);
  // A new QPixmap starts with undefined content, so it has to be cleared before drawing.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The wide white line goes first and the thin black one over it, leaving a white rim that keeps
  // the dropper visible on dark pictures.
  painter.setPen(QPen(Qt::white, 4));
  painter.drawLine(2, 29, 20, 11);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(2, 29, 20, 11);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QPoint(23, 8), 6, 6);
  // Painting must be finished before the pixmap is handed to the cursor.
  painter.end();
  // The hot spot (1, 30) lies at the lower left end of the line, which starts at (2, 29).
  return QCursor(picture, 1, 30);
}

QCursor EraserCursor() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QPen(Qt::white, 3));
  // The square runs from 8 to 24 both ways, so its centre is the hot spot (16, 16).
  painter.drawRect(8, 8, 16, 16);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(8, 8, 16, 16);
  painter.end();
  return QCursor(picture, 16, 16);
}

}  // namespace

void SetViewCursor(QWidget& view, ToolCursor cursor) {
  // The pointer's every move over the view asks again: draw a picture only
  // when the tool changed.
  static constexpr char kShown[] = "velodocToolCursor";
  // The last cursor is remembered on the view itself, so several views do not disturb one another.
  // The isValid test matters on the first call: an unset property converts to 0, which equals
  // kSystem. A cursor set on the view by other means goes unnoticed here until the tool changes.
  const QVariant shown = view.property(kShown);
  if (shown.isValid() && shown.toInt() == static_cast<int>(cursor)) return;
  view.setProperty(kShown, static_cast<int>(cursor));
  switch (cursor) {
    case ToolCursor::kSystem: view.unsetCursor(); break;
    case ToolCursor::kCross: view.setCursor(Qt::CrossCursor); break;
    case ToolCursor::kPick: view.setCursor(PickCursor()); break;
    case ToolCursor::kEraser: view.setCursor(EraserCursor()); break;
  }
}

// ---- "框选去污" ----

CManualEraseStainsPage::CManualEraseStainsPage(CManualDlg& owner, QWidget* parent)
    : CManualOptionPage(owner, "CManualEraseStainsPage", parent) {
  using namespace erase;
  auto* page = new QVBoxLayout(this);
  // The texts follow the order of kTools, and the index is the value stored as erase.tool, so both
  // lists must be reordered together.
  const char* toolTexts[] = {"从图中取色", "去除框内", "去除框外", "橡皮擦", "智能橡皮擦"};
  std::array<QRadioButton*, kTools.size()> radios{};
  for (size_t i = 0; i < kTools.size(); ++i) {
    radios[i] = Radio(kTools[i], toolTexts[i]);
    page->addWidget(radios[i]);
    // clicked is not emitted by setChecked, so checking a radio from code does not count as
    // choosing a tool.
    connect(radios[i], &QRadioButton::clicked, this, [this, i] { ToolChosen(static_cast<int32_t>(i)); });
    // Hidden tools still get their radios, because LoadSettings looks up a control for every id in
    // kTools.
    if (static_cast<int>(i) >= kFirstHiddenTool) {
      radios[i]->setEnabled(false);
      radios[i]->hide();
    }
  }
  RadioSet({radios[0], radios[1], radios[2], radios[3], radios[4]});

  m_swatch = Swatch(kSwatch);
  connect(m_swatch, &QPushButton::clicked, this, [this] {
    // The swatch is repainted only when ChooseSwatchColour returns true.
    if (ChooseSwatchColour(Settings().erase.fillcolor)) PaintSwatch(m_swatch, Settings().erase.fillcolor);
  });
  Row(page, {"固定填充色：", m_swatch});
  QComboBox* fill = Combo(kFillType, {"固定填充色", "智能背景色"});
  // The list position is stored as filltype: 0 for the fixed colour, 1 for the smart background.
  // activated reports the user's choices, not changes made by code.
  connect(fill, &QComboBox::activated, this, [](int choice) { Settings().erase.filltype = choice; });
  Row(page, {"为去除区域填充：", fill});

  // The eraser's size: hidden with the eraser tools.
  auto* eraser = new QWidget(this);
  auto* eraserRow = new QHBoxLayout(eraser);
  eraserRow->setContentsMargins(0, 0, 0, 0);
  QSlider* size = Slider(kEraserSize, 0, 100);
  size->setEnabled(false);
  eraserRow->addWidget(new QLabel("橡皮擦大小：", eraser));
  eraserRow->addWidget(size);
  page->addWidget(eraser);
  eraser->hide();

  QPushButton* defaults = DefaultsButton(kDefaults, kDefaultsText);
  connect(defaults, &QPushButton::clicked, this, [this] { Defaults(); });
  Row(page, {defaults});
  page->addStretch(1);
}

void CManualEraseStainsPage::LoadSettings() {
  ShowForm(EraseForm(Settings()));
  // EraseForm carries no colour, so the swatch is painted separately.
  PaintSwatch(m_swatch, Settings().erase.fillcolor);
  const int32_t tool = Settings().erase.tool;
  for (size_t i = 0; i < erase::kTools.size(); ++i) {
    // With tool 1, control 5172 turns orange and the other four get an empty style, which clears
    // the mark of the tool chosen before.
    Control(erase::kTools[i])->setStyleSheet(int32_t(i) == tool ? kCurrentToolLook : "");
  }
}

// The tool is stored first because LoadSettings reads it back to move the orange mark.
void CManualEraseStainsPage::ToolChosen(int32_t tool) {
  Settings().erase.tool = tool;
  LoadSettings();
  Owner().PromptToolCursor();
}

void CManualEraseStainsPage::Defaults() {
  // Replaces the erase part alone, leaving the other pages' settings as they are. The tool is in
  // that part, so the mark and the cursor must be renewed too.
  Settings().erase = ManualPageDefaults(Settings()).erase;
  LoadSettings();
  Owner().PromptToolCursor();
}

// ---- "裁剪" ----

CManualTailPage::CManualTailPage(CManualDlg& owner, QWidget* parent)
    : CManualOptionPage(owner, "CManualTailPage", parent) {
  auto* page = new QVBoxLayout(this);
  page->addWidget(new QLabel("框外的部分将被裁剪掉", this));
  page->addStretch(1);
}

// ---- "画笔" ----

CManualPencilPage::CManualPencilPage(CManualDlg& owner, QWidget* parent)
    : CManualOptionPage(owner, "CManualPencilPage", parent) {
  using namespace pencil;
  auto* page = new QVBoxLayout(this);
  QSlider* size = Slider(kSize, kMinSize, kMaxSize);
  // valueChanged, unlike clicked, is also emitted when code sets a new value, unless signals are
  // blocked.
  connect(size, &QSlider::valueChanged, this, [](int v) { Settings().pencil.size = v; });
  Row(page, {"画笔大小", size, SliderText(kSizeText, size)});
  m_swatch = Swatch(kSwatch);
  connect(m_swatch, &QPushButton::clicked, this, [this] {
    if (ChooseSwatchColour(Settings().pencil.color)) PaintSwatch(m_swatch, Settings().pencil.color);
  });
  Row(page, {"画笔颜色", m_swatch});
  page->addWidget(new QLabel("按住CTRL鍵可画直线", this));
  QPushButton* defaults = DefaultsButton(kDefaults, kDefaultsText);
  connect(defaults, &QPushButton::clicked, this, [this] {
    Settings().pencil = ManualPageDefaults(Settings()).pencil;
    // Writing the settings does not move the controls, so they are loaded again.
    LoadSettings();
  });
  Row(page, {defaults});
  page->addStretch(1);
}

void CManualPencilPage::LoadSettings() {
  ShowForm(PencilForm(Settings()));
  PaintSwatch(m_swatch, Settings().pencil.color);
}

// ---- "固定输出" ----

CManualOutputSizePage::CManualOutputSizePage(CManualDlg& owner, QWidget* parent)
    : CManualOptionPage(owner, "CManualOutputSizePage", parent) {
  using namespace output;
  auto* outer = new QVBoxLayout(this);
  QVBoxLayout* page = Group(outer, "输出尺寸设置");
  const char* modeTexts[] = {"按实际结果", "按纸张尺寸", "固定像素"};
  std::array<QRadioButton*, kModes.size()> radios{};
  for (size_t i = 0; i < kModes.size(); ++i) {
    radios[i] = Radio(kModes[i], modeTexts[i]);
    // A click on a mode changes which controls are enabled; sizetype itself stays as stored until
    // Save.
    connect(radios[i], &QRadioButton::clicked, this, [this, i] { EnableFor(static_cast<int32_t>(i)); });
  }
  RadioSet({radios[0], radios[1], radios[2]});
  // The paper mode keeps its place in the set although it is hidden, so fixed pixels stays mode 2.
  radios[kPaperMode]->setEnabled(false);
  radios[kPaperMode]->hide();
  QComboBox* paper = Combo(kPaper, {"A5", "A4", "A3", "A2", "A1", "A0"});
  paper->hide();
  Row(page, {radios[0], radios[1], paper});
  Row(page, {radios[2], "宽", Edit(kWidth), "高", Edit(kHeight)});
  QSlider* quality = Slider(kJpegQuality, kMinJpegQuality, kMaxJpegQuality);
  Row(page, {"JPG保存质量", quality, SliderText(kJpegText, quality)});
  auto* hint = new QLabel("提示：如果选择的不是 “按实际结果”，将会把图片尺寸按照设置的输出", this);
  hint->setWordWrap(true);
  page->addWidget(hint);
  QPushButton* save = Button(kApply, "保存(A)");
  save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  QPushButton* defaults = DefaultsButton(kDefaults, kDefaultsText);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(defaults, &QPushButton::clicked, this, [this] {
    // The defaults are stored at once, without waiting for Save.
    Settings().output = ManualPageDefaults(Settings()).output;
    LoadSettings();
  });
  Row(page, {save, defaults});
  outer->addStretch(1);
}

void CManualOutputSizePage::LoadSettings() {
  ShowForm(OutputForm(Settings()));
  // The form holds values but no enabled states, so these are derived from the stored mode.
  EnableFor(Settings().output.sizetype);
}

// Mode 0 disables all three controls, 1 enables the paper list, 2 the width and height.
void CManualOutputSizePage::EnableFor(int32_t mode) {
  const OutputEnabled enabled = OutputControlsEnabled(mode);
  Control(output::kPaper)->setEnabled(enabled.paper);
  Control(output::kWidth)->setEnabled(enabled.pixels);
  Control(output::kHeight)->setEnabled(enabled.pixels);
}

void CManualOutputSizePage::Save() {
  SaveOutput(ReadForm(), Settings());
  Owner().ShowStatus(output::kSaved);
}

}  // namespace velodoc
