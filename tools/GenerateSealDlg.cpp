/*
 * Builds the window in code and runs the seal tool from it. m_seal is the state between showings:
 * OnInitDialog writes it into the controls, clicks on colours and radio buttons change it at once,
 * and TakeControls reads the remaining controls back when a run starts. The run reports through
 * OnProgress and OnEnd, which only post messages; OnMessage then updates the widgets. The start
 * button stays disabled from OnStart until the end message, so one run is active at a time.
 */
#include "tools/GenerateSealDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/NumberFormat.h"
#include "core/ProcessSettings.h"
#include "platform/ui/WindowLooks.h"
#include "tools/SealTool.h"
#include "tools/ToolFolderButton.h"

namespace velodoc {

using ui::U;

namespace {

// The integer edits and the members they fill.
struct IntEdit {
  int id;
  int32_t SealSettings::*member;
};
// One table serves both directions: OnInitDialog fills these edits from the members and
// TakeControls reads them back, so a new row is shown and read without further code.
constexpr IntEdit kIntEdits[] = {
    {1112, &SealSettings::nLineWidth},      {1123, &SealSettings::nTitleFontSize},
    {1124, &SealSettings::nNumberFontSize}, {8132, &SealSettings::nLeftMargin},
    {5303, &SealSettings::nTopMargin},      {1113, &SealSettings::nRightMargin},
    {1115, &SealSettings::nFixedWidth},     {1116, &SealSettings::nFixedHeight},
};

// The cast is unchecked, so only ids registered with a QLineEdit may be passed in.
QString Text(const QWidget* w) {
  return static_cast<const QLineEdit*>(w)->text();
}

// A swatch that opens the colour chooser when clicked.
class Swatch : public QFrame {
 public:
  // The callback is called without a test for being empty, so a swatch must be given one.
  Swatch(QWidget* parent, std::function<void()> clicked) : QFrame(parent), m_clicked(std::move(clicked)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the frame would not paint the palette's Window colour, which is where SetColour
    // puts the colour.
    setAutoFillBackground(true);
    setMinimumSize(40, 20);
  }
  void SetColour(ColorRef c) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    setPalette(pal);
    update();
  }

 protected:
  // Acts on the release of any mouse button, as the event is not looked at.
  void mouseReleaseEvent(QMouseEvent*) override { m_clicked(); }

 private:
  std::function<void()> m_clicked;
};

}  // namespace

CGenerateSealDlg::CGenerateSealDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CGenerateSealDlg");
  setWindowTitle(U(kCaptionGenerateSeal));
  ui::UseDialogFont(*this);
  auto* grid = new QGridLayout(this);
  // Registers a control under its number, so that Control(id) finds it later, and hands back the
  // same widget for storing or placing.
  auto reg = [this](int id, auto* w) { return m_controls.Register(id, w); };
  // The edits start as children of the dialog; adding one to a group box's layout makes that box
  // its parent.
  auto edit = [&](int id) { return reg(id, new QLineEdit(this)); };

  grid->addWidget(new QLabel(U("格式"), this), 0, 0);
  m_comboFormat = reg(5193, new QComboBox(this));
  grid->addWidget(m_comboFormat, 0, 1, 1, 2);
  m_staticFormatHelp = reg(1370, new QLabel(U(kSealHelpFormat1), this));
  grid->addWidget(m_staticFormatHelp, 1, 0, 1, 6);

  auto* folders = reg(1179, new QGroupBox(U("文件目录选择"), this));
  auto* fg = new QGridLayout(folders);
  m_chkSubfolders = reg(1162, new QCheckBox(U("包含子目录"), folders));
  fg->addWidget(m_chkSubfolders, 0, 0, 1, 3);
  fg->addWidget(new QLabel(U("要处理的目录："), folders), 1, 0);
  m_editSource = reg(1000, FolderEdit(folders));
  fg->addWidget(m_editSource, 1, 1);
  auto* chooseSource = reg(3, new QPushButton(U("选择..."), folders));
  fg->addWidget(chooseSource, 1, 2);
  fg->addWidget(new QLabel(U("保存到目录："), folders), 2, 0);
  m_editTarget = reg(1008, FolderEdit(folders));
  fg->addWidget(m_editTarget, 2, 1);
  auto* chooseTarget = reg(7, new QPushButton(U("选择..."), folders));
  fg->addWidget(chooseTarget, 2, 2);
  grid->addWidget(folders, 2, 0, 1, 6);

  auto* colours = new QGroupBox(U("颜色"), this);
  auto* cg = new QGridLayout(colours);
  m_swatchLine = reg(1121, new Swatch(colours, [this] { OnLineColor(); }));
  m_swatchText = reg(1122, new Swatch(colours, [this] { OnTextColor(); }));
  cg->addWidget(new QLabel(U("线条"), colours), 0, 0);
  cg->addWidget(m_swatchLine, 0, 1);
  cg->addWidget(new QLabel(U("文字"), colours), 0, 2);
  cg->addWidget(m_swatchText, 0, 3);
  grid->addWidget(colours, 3, 0, 1, 3);

  auto* lineWidth = new QGroupBox(U(" 线条宽度"), this);
  auto* lg = new QGridLayout(lineWidth);
  m_chkLineWidth = reg(1125, new QCheckBox(U("启用"), lineWidth));
  lg->addWidget(m_chkLineWidth, 0, 0);
  lg->addWidget(edit(1112), 0, 1);
  lg->addWidget(new QLabel(U("像素"), lineWidth), 0, 2);
  grid->addWidget(lineWidth, 3, 3, 1, 3);

  auto* fontSize = new QGroupBox(U("字号大小"), this);
  auto* sg = new QGridLayout(fontSize);
  m_chkFontSize = reg(9128, new QCheckBox(U("启用"), fontSize));
  sg->addWidget(m_chkFontSize, 0, 0);
  sg->addWidget(new QLabel(U("标题栏"), fontSize), 0, 1);
  sg->addWidget(edit(1123), 0, 2);
  sg->addWidget(new QLabel(U("归档号"), fontSize), 0, 3);
  sg->addWidget(edit(1124), 0, 4);
  grid->addWidget(fontSize, 4, 0, 1, 6);

  auto* fontName = new QGroupBox(U("字体名"), this);
  auto* ng = new QGridLayout(fontName);
  ng->addWidget(new QLabel(U("标题栏"), fontName), 0, 0);
  ng->addWidget(edit(5131), 0, 1);
  ng->addWidget(new QLabel(U("归档号"), fontName), 0, 2);
  ng->addWidget(edit(5132), 0, 3);
  grid->addWidget(fontName, 5, 0, 1, 6);

  auto* side = new QGroupBox(U("位置"), this);
  auto* pg = new QGridLayout(side);
  // Radio buttons exclude one another within one parent. The side pair and the size pair therefore
  // need separate group boxes, or choosing a size mode would clear the side.
  m_radioLeft = reg(1128, new QRadioButton(U("从左边"), side));
  m_radioRight = reg(1127, new QRadioButton(U("从右边"), side));
  pg->addWidget(m_radioLeft, 0, 0);
  pg->addWidget(m_radioRight, 0, 1);
  const std::pair<const char*, int> margins[] = {{"左", 8132}, {"上", 5303}, {"右", 1113}};
  // Each margin takes three columns, for label, edit and unit: the right margin, with i = 2, lands
  // in columns 6, 7 and 8.
  for (int i = 0; i < 3; ++i) {
    pg->addWidget(new QLabel(U(margins[i].first), side), 1, 3 * i);
    pg->addWidget(edit(margins[i].second), 1, 3 * i + 1);
    pg->addWidget(new QLabel(U("毫米"), side), 1, 3 * i + 2);
  }
  grid->addWidget(side, 6, 0, 1, 6);

  auto* size = new QGroupBox(U("尺寸"), this);
  auto* zg = new QGridLayout(size);
  m_radioRatio = reg(1119, new QRadioButton(U("按比例"), size));
  m_radioFixed = reg(1120, new QRadioButton(U("按固定尺寸"), size));
  zg->addWidget(m_radioRatio, 0, 0);
  zg->addWidget(new QLabel(U("宽"), size), 0, 1);
  zg->addWidget(edit(1117), 0, 2);
  zg->addWidget(new QLabel(U("%宽度"), size), 0, 3);
  zg->addWidget(new QLabel(U("高"), size), 0, 4);
  zg->addWidget(edit(1118), 0, 5);
  zg->addWidget(new QLabel(U("%也是宽度"), size), 0, 6);
  zg->addWidget(m_radioFixed, 1, 0);
  zg->addWidget(new QLabel(U("宽"), size), 1, 1);
  zg->addWidget(edit(1115), 1, 2);
  zg->addWidget(new QLabel(U("毫米"), size), 1, 3);
  zg->addWidget(new QLabel(U("高"), size), 1, 4);
  zg->addWidget(edit(1116), 1, 5);
  zg->addWidget(new QLabel(U("毫米"), size), 1, 6);
  grid->addWidget(size, 7, 0, 1, 6);

  m_staticProgress = reg(1009, new QLabel(U(" "), this));
  m_staticProgress->setAlignment(Qt::AlignCenter);
  grid->addWidget(m_staticProgress, 8, 0, 1, 6);
  m_btnStart = reg(1002, new QPushButton(U("开始处理"), this));
  grid->addWidget(m_btnStart, 9, 2, 1, 2);

  connect(m_comboFormat, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });
  connect(chooseSource, &QPushButton::clicked, this,
          [this] { ChooseToolFolder(this, kChooseSourceTitle, m_szSourceDir, m_editSource); });
  connect(chooseTarget, &QPushButton::clicked, this,
          [this] { ChooseToolFolder(this, kChooseTargetTitle, m_szTargetDir, m_editTarget); });
  // clicked is sent for the user's clicks and not for setChecked, so ShowSizeMode can set the
  // buttons without coming back here. The assignment stores the mode and passes it on in one step;
  // the side buttons work the same way.
  connect(m_radioRatio, &QRadioButton::clicked, this, [this] { ShowSizeMode(m_seal.nSizeMode = 0); });
  connect(m_radioFixed, &QRadioButton::clicked, this, [this] { ShowSizeMode(m_seal.nSizeMode = 1); });
  connect(m_radioRight, &QRadioButton::clicked, this, [this] { ShowSide(m_seal.nFromLeft = 0); });
  connect(m_radioLeft, &QRadioButton::clicked, this, [this] { ShowSide(m_seal.nFromLeft = 1); });
  connect(m_btnStart, &QPushButton::clicked, this, [this] { OnStart(); });
}

// The run holds this dialog as its sink, so it has to be stopped and joined before the members are
// destroyed. RequestStop comes first; Join alone would wait for the whole run.
CGenerateSealDlg::~CGenerateSealDlg() {
  m_run.RequestStop();
  m_run.Join();
}

// The controls are filled anew for every showing, before the event loop of exec starts.
int CGenerateSealDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Settings in m_seal carry over from the last showing, while the folder edits, the progress text,
// the subfolder box and the format go back to their starting state.
void CGenerateSealDlg::OnInitDialog() {
  PaintSwatches();
  m_chkSubfolders->setChecked(true);
  m_editSource->clear();
  m_editTarget->clear();
  m_staticProgress->setText(U(" "));
  ShowSizeMode(m_seal.nSizeMode);
  ShowSide(m_seal.nFromLeft);
  m_chkLineWidth->setChecked(m_seal.bLineWidthOn);
  m_chkFontSize->setChecked(m_seal.bFontSizeOn);
  for (const IntEdit& e : kIntEdits)
    static_cast<QLineEdit*>(Control(e.id))->setText(QString::number(m_seal.*e.member));
  // The percentages go through text in both directions, so the next start uses the figure as shown
  // and not the float behind it.
  static_cast<QLineEdit*>(Control(1117))->setText(QString::fromStdString(FormatFloat1(m_seal.fWidthPercent)));
  static_cast<QLineEdit*>(Control(1118))
      ->setText(QString::fromStdString(FormatFloat1(m_seal.fHeightPercent)));
  static_cast<QLineEdit*>(Control(5131))->setText(QString::fromStdString(m_seal.strTitleFontName));
  static_cast<QLineEdit*>(Control(5132))->setText(QString::fromStdString(m_seal.strNumberFontName));
  // Clearing and filling the box changes its current index, which would call OnFormatChanged. The
  // signals stay blocked to the end of this method, so the format and its help text are set by
  // hand below.
  const QSignalBlocker quiet(m_comboFormat);
  m_comboFormat->clear();
  m_comboFormat->addItems({U("格式1"), U("格式2")});
  m_comboFormat->setCurrentIndex(0);
  m_nFormat = kSealTwoColumns;
  m_staticFormatHelp->setText(U(kSealHelpFormat1));
  // The dialog can be shown again while a run is still going; the button then stays off until the
  // end message arrives.
  m_btnStart->setEnabled(!m_run.Running());
}

// Mode 0 opens the percentage edits 1117 and 1118, mode 1 the fixed sizes 1115 and 1116. The
// closed pair keeps its text, and TakeControls reads it all the same.
void CGenerateSealDlg::ShowSizeMode(int mode) {
  m_radioRatio->setChecked(mode == 0);
  m_radioFixed->setChecked(mode == 1);
  for (int id : {1115, 1116}) Control(id)->setEnabled(mode == 1);
  for (int id : {1117, 1118}) Control(id)->setEnabled(mode == 0);
}

// 1 opens the left margin 8132 and 0 the right margin 1113. The top margin 5303 applies to both
// sides and is left alone.
void CGenerateSealDlg::ShowSide(int fromLeft) {
  m_radioRight->setChecked(fromLeft == 0);
  m_radioLeft->setChecked(fromLeft == 1);
  Control(8132)->setEnabled(fromLeft == 1);
  Control(1113)->setEnabled(fromLeft == 0);
}

// Swatch is local to this source, so the members hold a base type and need the cast.
void CGenerateSealDlg::PaintSwatches() {
  static_cast<Swatch*>(m_swatchLine)->SetColour(m_seal.crLineColor);
  static_cast<Swatch*>(m_swatchText)->SetColour(m_seal.crTextColor);
}

void CGenerateSealDlg::OnLineColor() {
  ColorRef chosen = 0;
  // A cancelled chooser leaves both the setting and the swatch as they were; the result is taken
  // over only after a confirmed choice.
  if (!ui::ChooseColor(this, ui::ColorChooserRequest{}, chosen)) return;
  m_seal.crLineColor = chosen;
  PaintSwatches();
}

void CGenerateSealDlg::OnTextColor() {
  ColorRef chosen = 0;
  if (!ui::ChooseColor(this, ui::ColorChooserRequest{}, chosen)) return;
  m_seal.crTextColor = chosen;
  PaintSwatches();
}

void CGenerateSealDlg::OnFormatChanged() {
  // The index is used directly as the format value, so the order of the items added in
  // OnInitDialog must match the format constants, with kSealTwoColumns first. An empty box gives
  // -1, which keeps the last format.
  const int format = m_comboFormat->currentIndex();
  if (format >= 0) m_nFormat = format;
  m_staticFormatHelp->setText(U(m_nFormat == kSealTwoColumns ? kSealHelpFormat1 : kSealHelpFormat2));
}

// Colours, side and size mode are missing here because their handlers store them in m_seal at the
// click.
void CGenerateSealDlg::TakeControls() {
  m_seal.bLineWidthOn = m_chkLineWidth->isChecked();
  m_seal.bFontSizeOn = m_chkFontSize->isChecked();
  for (const IntEdit& e : kIntEdits) m_seal.*e.member = ParseIntLenient(Text(Control(e.id)).toStdString());
  m_seal.fWidthPercent = static_cast<float>(ParseDoubleLenient(Text(Control(1117)).toStdString()));
  m_seal.fHeightPercent = static_cast<float>(ParseDoubleLenient(Text(Control(1118)).toStdString()));
  m_seal.strTitleFontName = Text(Control(5131)).toStdString();
  m_seal.strNumberFontName = Text(Control(5132)).toStdString();
}

void CGenerateSealDlg::OnStart() {
  // Runs before the folder check, so the typed settings are kept even when the start is refused.
  TakeControls();
  // The check looks at the shown texts, while the request below takes the member paths.
  // OnInitDialog blanks the edits but not the members, so a folder from an earlier showing may
  // still be in a member while its edit is empty.
  const std::string source = m_editSource->text().toStdString(), target = m_editTarget->text().toStdString();
  if (const std::string refusal = SealStartRefusal(source, target); !refusal.empty()) {
    ui::MessageBox(this, refusal, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  SealRunOptions options;
  // The run works on a copy, so colours or modes clicked while it is going affect the next run
  // only.
  options.seal = m_seal;
  options.nFormat = m_nFormat;
  options.settings = TheProcessSettings();
  ToolRunRequest request;
  request.source = m_szSourceDir;
  request.destination = m_szTargetDir;
  request.includeSubfolders = m_chkSubfolders->isChecked();
  // Switched off before the run starts, so that a quick end message cannot be overtaken by a later
  // disabling.
  m_btnStart->setEnabled(false);
  const ToolRunStart started = StartSealRun(m_run, request, options, *this);
  if (started == ToolRunStart::kStarted) return;
  // No run is under way to send an end message, so the button is given back here. Only a refusal
  // comes with a text to show.
  m_btnStart->setEnabled(true);
  if (started == ToolRunStart::kRefused) ui::MessageBox(this, m_run.Refusal(), ui::kCaptionNotice, ui::MB_OK);
}

// Called by the run, possibly outside the window's thread, where widgets must not be touched;
// posting moves the update to the message handler. The two counts travel as the message's
// parameters and are cast back to int there.
void CGenerateSealDlg::OnProgress(int done, int total) {
  ui::PostMessage(this, kMsgSealProgress, static_cast<uintptr_t>(done), total);
}

// The text and the flag are dropped: the window learns only that the run is over.
void CGenerateSealDlg::OnEnd(const std::string&, bool) {
  ui::PostMessage(this, kMsgSealRunEnded);
}

// 3 of 10 shows the running text; 10 of 10 shows the closing text with the elapsed seconds, and so
// does a total of 0.
void CGenerateSealDlg::ShowProgress(int done, int total) {
  m_staticProgress->setText(QString::fromStdString(
      done < total ? ToolProgressText(done, total) : ToolDoneTextLong(done, m_run.ElapsedSeconds())));
  // Paints at once and does not wait for the next paint event, so each count becomes visible even
  // when messages follow closely.
  m_staticProgress->repaint();
}

intptr_t CGenerateSealDlg::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == kMsgSealProgress) ShowProgress(static_cast<int>(wParam), static_cast<int>(lParam));
  if (msg == kMsgSealRunEnded) {
    // The finished run is joined before the button is enabled, so a new start never meets one that
    // is still winding down.
    m_run.Join();
    m_btnStart->setText(U("开始处理"));
    m_btnStart->setEnabled(true);
  }
  return 0;
}

}  // namespace velodoc
