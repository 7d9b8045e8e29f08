/*
 * Builds the main window and turns its clicks into batch runs, settings changes and modal windows.
 * Controls are registered under numbers as they are built and fetched by number afterwards, so
 * building must come before initialising. The tab in use, m_bProcessTab, decides which boxes,
 * texts, pictures and colours show and is handed to the batch with its other inputs. The check
 * boxes mirror flags kept elsewhere: a click writes the flag, and the boxes and the order text are
 * then redrawn from the flags. The batch reports back through the view methods, and the window
 * goes only once the workers have left.
 */
#include "app/VelodocDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <system_error>
#include <thread>

#include "app/BatchPumpQt.h"
#include "app/CpuCores.h"
#include "app/MainWindowArt.h"
#include "app/MainWindowTexts.h"
#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "core/Messages.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "inspection/DetectDlg.h"
#include "inspection/DetectRealTimeResultDlg.h"
#include "inspection/DetectResultDlg.h"
#include "manual/ManualDlg.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/WindowLooks.h"
#include "scan/ScanState.h"
#include "scan/ui/ScanDlg.h"
#include "settings/SettingDlg.h"
#include "settings/SystemSettingDlg.h"
#include "settings/TemplateDlg.h"
#include "tools/BatchRenameDirDlg.h"
#include "tools/BatchRenameDlg.h"
#include "tools/GenerateSealDlg.h"
#include "tools/MoreFeaturesDlg.h"
#include "tools/PdfConverterDlg.h"
#include "tools/ToolDlgs.h"

namespace velodoc {

namespace {

using ui::SetTextColour;
using ui::U;
QString U(const std::string& s) {
  return QString::fromStdString(s);
}
QString PathText(const std::filesystem::path& p) {
  return QString::fromStdString(PathToUtf8(p));
}

// Texts the window writes itself (the same in both languages).
constexpr const char* kTextStartProcess = "开始处理";
constexpr const char* kTextStartCheck = "开始质检";
constexpr const char* kTextBusyProcess = "处理中,点击停止";
constexpr const char* kTextBusyCheck = "质检中,点击停止";
constexpr const char* kTextOrderProcess = "执行顺序：";
constexpr const char* kTextOrderCheck = "质检项：";
constexpr const char* kTextResultProcess = "<a>处理结果...</a>";
constexpr const char* kTextResultCheck = "<a>质检结果...</a>";
constexpr const char* kTextNone = "无";
constexpr const char* kOrderSeparator = "  -->  ";
constexpr const char* kItemSeparator = "  、  ";

constexpr ColorRef kProcessColour = MakeColorRef(25, 149, 221);
constexpr ColorRef kCheckColour = MakeColorRef(201, 27, 96);

// The tab buttons' size as built; the unselected one is 82 % as tall.
constexpr int kTabWidth = 112;
constexpr int kTabHeight = 34;
constexpr int kTabGap = 4;

// The controls the window reaches by number once it has built them.
enum ControlId : int {
  kCtlOpenSource = 3,
  kCtlOpenDest = 7,
  kCtlScan = 10,
  kCtlMore = 11,
  kCtlHelp = 12,
  kCtlPdf = 13,
  kCtlSystemSettings = 14,
  kCtlLiveResults = 15,
  kCtlDestEdit = 1008,
  kCtlConfig = 1047,
  kCtlConcurrency = 1091,
  kCtlManualLink = 1129,
  kCtlSaveToNew = 1145,
  kCtlDestLabel = 1152,
  kCtlIncludeSubDirs = 1162,
  kCtlReprocessAll = 1164,
  kCtlProcessPicture = 1267,
  kCtlBusyPicture = 1268,
  kCtlCheckPicture = 1269,
  kCtlResultPicture = 1274,
  kCtlSettingLink = 5130,
  kCtlCheckSetupLink = 5131,
  kCtlResultLink = 5132,
  kCtlAutoDetect = 5146,
  kCtlSaveToSource = 7042,
};

// The concurrency entries.
constexpr int kConcurrencyEntries[] = {1, 2, 4, 6, 8, 10, 12};

// Menu commands: {pop-up (0 "更多功能", 1 "帮助"), command, text, picture colour}.
struct MenuCommand {
  int popup;
  int id;
  const char* text;
  QColor colour;
};
// The table is built on the first call and then kept, so BuildMenus and SetupImages walk the same
// rows. A new row also needs a case in OnCommand, or its command does nothing.
const std::vector<MenuCommand>& MenuCommands() {
  static const std::vector<MenuCommand> commands = {
      {0, 32796, "求两个文件夹的差", kProcessBlue}, {0, 32802, "加归档印章", kCheckRed},
      {0, 32805, "幅面统计", kBusyOrange},          {0, 32815, "A3剪成A4", kProcessBlue},
      {0, 32822, "纸张对半切分", kProcessBlue},     {0, 32817, "批量重命名", kBusyOrange},
      {0, 32819, "按文件夹重命名", kBusyOrange},    {0, 32824, "合成多页TIFF", kCheckRed},
      {1, 32774, "版本信息", kProcessBlue},
  };
  return commands;
}

QFont FontOf(const QStringList& families, int pointSize) {
  QFont f;
  f.setFamilies(families);
  f.setPointSize(pointSize);
  return f;
}

// Listed in order of preference: Qt turns to a later family when an earlier one is not installed
// or lacks a character.
const QStringList kDialogFamilies = {"MS Shell Dlg", "WenQuanYi Micro Hei", "Noto Sans CJK SC"};

}  // namespace

// The order of the steps is set by what they use. Controls and menus come first, since
// OnInitDialog looks them up. The system settings window must exist before OnInitDialog, which
// stores the work folder and the loaded options in it. The scan window comes last because it is
// given that work folder.
CVelodocDlg::CVelodocDlg(QWidget* parent, const BatchControlFactory& makeBatch) : QDialog(parent) {
  setObjectName("CVelodocDlg");
  setFont(FontOf(kDialogFamilies, 9));
  BuildControls();
  BuildMenus();
  m_dlgSetting = std::make_unique<CSettingDlg>();
  m_dlgManual = std::make_unique<CManualDlg>();
  m_dlgTemplate = std::make_unique<CTemplateDlg>();
  m_dlgSystemSetting = std::make_unique<CSystemSettingDlg>();
  m_dlgDetect = std::make_unique<CDetectDlg>(m_inspection);
  m_dlgA3CutToA4 = std::make_unique<CA3CutToA4Dlg>();
  m_dlgCutInHalf = std::make_unique<CCutInHalfDlg>();
  m_dlgMultiPageTiff = std::make_unique<CMultiPageTiffDlg>();
  m_dlgImgStatisticBySize = std::make_unique<CImgStatisticBySizeDlg>();
  m_dlgDetectResult = std::make_unique<CDetectResultDlg>(m_inspection);
  m_dlgRealTimeResult = std::make_unique<CDetectRealTimeResultDlg>(m_inspection);
  m_dlgBatchRename = std::make_unique<CBatchRenameDlg>();
  m_dlgBatchRenameDir = std::make_unique<CBatchRenameDirDlg>();
  // The batch is made only further down, so this window gets a question to ask at the time of use,
  // not a value taken now.
  m_dlgMoreFeatures = std::make_unique<CMoreFeaturesDlg>([this] { return RunState() != 0; });
  m_dlgGenerateSeal = std::make_unique<CGenerateSealDlg>();
  m_dlgPdfConverter = std::make_unique<CPdfConverterDlg>();
  m_dlgVersion = std::make_unique<CVersionDlg>();
  // An empty factory gives a window without a batch, so the code below tests m_batch for null
  // before it uses it.
  if (makeBatch) m_batch = makeBatch(*this);
  // With no batch, or a batch that offers no message pump, m_pumpDriver stays empty.
  if (CBatchMessagePump* pump = m_batch ? m_batch->MessagePump() : nullptr)
    m_pumpDriver = std::make_unique<CBatchPumpDriver>(*pump);
  OnInitDialog();
  m_dlgScan = std::make_unique<CScanDlg>(nullptr, WorkFolder(), true);
  // A borrowed pointer: the settings window stays owned by this one, and the scan window must not
  // use it after this window has gone.
  m_dlgScan->MainSystemSettings = m_dlgSystemSetting.get();
  m_dlgScan->mainBatchIdle = [this] { return RunState() == 0; };
  m_dlgScan->startBlankPageSearch = [this] {
    if (m_batch) m_batch->StartBlankPageSearch();
  };
}

CVelodocDlg::~CVelodocDlg() {
  // The workers use the controller and post to this window: they leave
  // before either goes.
  StopAndWaitForWorkers();
  // The driver was made over a pump obtained from the batch, so it is dropped before the batch.
  m_pumpDriver.reset();
  m_batch.reset();
}

QString CVelodocDlg::CaptionText() {
  return U(kAppTitle) + " " + U(kAppVersion);
}

void CVelodocDlg::Register(int id, QWidget* control) {
  m_controls.Register(id, control);
}

QWidget* CVelodocDlg::Control(int id) const {
  return m_controls.Find(id);
}

QAction* CVelodocDlg::Command(int id) const {
  auto it = m_commands.find(id);
  return it == m_commands.end() ? nullptr : it->second;
}

// The type of the control decides where its text is kept. The two home-made classes are asked
// before the Qt ones, so that their own accessors win even if they inherit from a class tested
// later. Check boxes and radio buttons fall under QAbstractButton. A control of another type, such
// as the combo box, gives an empty string.
QString CVelodocDlg::ControlText(int id) const {
  QWidget* w = Control(id);
  if (auto* link = qobject_cast<CLinkCtrl*>(w)) return link->LinkText();
  if (auto* group = qobject_cast<CColorGroupBox*>(w)) return group->Text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return {};
}

// Tests the types in the same order as ControlText, and the two lists must stay alike for a text
// to be read back as it was set. A control of another type is left alone without notice.
void CVelodocDlg::SetControlText(int id, const QString& text) {
  QWidget* w = Control(id);
  if (auto* link = qobject_cast<CLinkCtrl*>(w))
    link->SetLinkText(text);
  else if (auto* group = qobject_cast<CColorGroupBox*>(w))
    group->SetText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(w))
    label->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->setText(text);
}

// ---------------------------------------------------------------------------
// Building the window

void CVelodocDlg::BuildControls() {
  // Each of these helpers makes a control, registers it under its number and returns it for
  // placing. The parent given here can be provisional: Qt moves a control under the widget whose
  // layout takes it in, and that parent then deletes it.
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(U(text), this);
    // In a QDialog a push button is auto-default, so Enter would press whichever one has the
    // focus. With that off, Enter goes to the default button, m_start.
    b->setAutoDefault(false);
    Register(id, b);
    return b;
  };
  auto label = [this](int id, const char* text) {
    auto* l = new QLabel(U(text), this);
    Register(id, l);
    return l;
  };
  auto image = [this](int id) {
    auto* l = new QLabel(this);
    // The same size as the 20-pixel badges that SetupImages and SwitchMainTab put into these
    // labels.
    l->setFixedSize(20, 20);
    Register(id, l);
    return l;
  };
  auto check = [this](int id, const char* text) {
    auto* c = new QCheckBox(U(text), this);
    Register(id, c);
    return c;
  };
  auto link = [this](int id, const char* text) {
    auto* l = new CLinkCtrl(U(text), this);
    Register(id, l);
    return l;
  };

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);

  // Tool buttons and the line under them.
  auto* tools = new QHBoxLayout;
  const std::pair<int, const char*> toolButtons[] = {
      {kCtlScan, "扫描"},       {kCtlSystemSettings, "系统设置"},
      {kCtlMore, "更多功能.."}, {kCtlConfig, "配置"},
      {kCtlPdf, "PDF转换"},     {kCtlHelp, "帮助.."}};
  for (const auto& [id, text] : toolButtons) tools->addWidget(button(id, text));
  tools->addStretch(1);
  root->addLayout(tools);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  Register(5147, line);
  root->addWidget(line);

  // Folder area.
  m_groupFolders = new CColorGroupBox(U("文件目录选择"), this);
  Register(1276, m_groupFolders);
  auto* folders = new QVBoxLayout(m_groupFolders);
  auto* targetRow = new QHBoxLayout;
  auto* toSource = new QRadioButton(U("保存到原目录"), m_groupFolders);
  auto* toNew = new QRadioButton(U("保存到新目录"), m_groupFolders);
  // The pair is kept by the window itself (it may show neither selected).
  toSource->setAutoExclusive(false);
  toNew->setAutoExclusive(false);
  Register(kCtlSaveToSource, toSource);
  Register(kCtlSaveToNew, toNew);
  targetRow->addWidget(toSource);
  targetRow->addWidget(toNew);
  targetRow->addStretch(1);
  targetRow->addWidget(check(kCtlIncludeSubDirs, "包含子目录"));
  targetRow->addWidget(check(kCtlReprocessAll, "全部重新处理"));
  targetRow->addWidget(check(kCtlAutoDetect, "自动检测新文件"));
  folders->addLayout(targetRow);

  auto* folderGrid = new QGridLayout;
  folderGrid->addWidget(label(1203, "要处理的目录："), 0, 0);
  m_editSrc = new QLineEdit(this);
  m_editSrc->setReadOnly(true);
  Register(1000, m_editSrc);
  folderGrid->addWidget(m_editSrc, 0, 1);
  folderGrid->addWidget(button(kCtlOpenSource, "打开"), 0, 2);
  folderGrid->addWidget(label(kCtlDestLabel, "保存到目录："), 1, 0);
  m_editDst = new QLineEdit(this);
  m_editDst->setReadOnly(true);
  Register(kCtlDestEdit, m_editDst);
  folderGrid->addWidget(m_editDst, 1, 1);
  folderGrid->addWidget(button(kCtlOpenDest, "打开"), 1, 2);
  folderGrid->setColumnStretch(1, 1);
  folders->addLayout(folderGrid);
  root->addWidget(m_groupFolders);

  // Progress line and the live-result button.
  auto* progressRow = new QHBoxLayout;
  m_progress = label(1009, " ");
  m_progress->setAlignment(Qt::AlignCenter);
  m_progress->setWordWrap(true);
  progressRow->addWidget(m_progress, 1);
  progressRow->addWidget(button(kCtlLiveResults, "实时结果"));
  root->addLayout(progressRow);

  // The two tabs, placed by hand so that both bottoms stay on one line.
  auto* strip = new QWidget(this);
  strip->setObjectName("tabStrip");
  // 2 * 112 + 4 = 228 pixels wide and 34 high, with the second tab starting at x = 116. The strip
  // has no layout, which would otherwise undo the heights that SwitchMainTab sets by hand.
  strip->setFixedSize(2 * kTabWidth + kTabGap, kTabHeight);
  m_tabProcess = new QPushButton(U("处理"), strip);
  m_tabCheck = new QPushButton(U("质检"), strip);
  m_tabProcess->setAutoDefault(false);
  m_tabCheck->setAutoDefault(false);
  Register(8, m_tabProcess);
  Register(9, m_tabCheck);
  m_tabProcess->setGeometry(0, 0, kTabWidth, kTabHeight);
  m_tabCheck->setGeometry(kTabWidth + kTabGap, 0, kTabWidth, kTabHeight);
  root->addWidget(strip, 0, Qt::AlignLeft);

  // Options area of the tabs.
  m_groupOptions = new CColorGroupBox(QString(), this);
  Register(1191, m_groupOptions);
  auto* options = new QVBoxLayout(m_groupOptions);
  auto* quickRow = new QHBoxLayout;
  quickRow->addWidget(image(1271));
  quickRow->addWidget(label(1174, "快捷选中："));
  quickRow->addStretch(1);
  options->addLayout(quickRow);

  // Operation and inspection boxes share their places; one set is shown.
  auto* boxes = new QGridLayout;
  const auto& ops = OperationBoxes();
  // Four boxes to a row: index 5 lands in row 1, column 1. The inspection boxes below start again
  // at row 0, column 0, so both sets lie in the same cells and SwitchMainTab must keep one of them
  // hidden.
  for (size_t i = 0; i < ops.size(); ++i) {
    QCheckBox* c = check(ops[i].control, ops[i].text);
    // Copied for the lambda to hold by value, because the click comes long after this loop has
    // ended.
    const int id = ops[i].control;
    // It has to be clicked and not toggled: clicked comes from the user's action and not from
    // setChecked, so the Sync methods can set the boxes without running this handler again.
    connect(c, &QCheckBox::clicked, this, [this, id] { OnBnClickedOperation(id); });
    boxes->addWidget(c, static_cast<int>(i / 4), static_cast<int>(i % 4));
  }
  const auto& items = CheckItemBoxes();
  for (size_t i = 0; i < items.size(); ++i) {
    QCheckBox* c = check(items[i].control, items[i].text);
    const int id = items[i].control;
    connect(c, &QCheckBox::clicked, this, [this, id] { OnBnClickedCheckItem(id); });
    boxes->addWidget(c, static_cast<int>(i / 4), static_cast<int>(i % 4));
  }
  options->addLayout(boxes);

  auto* orderRow = new QHBoxLayout;
  m_orderImage = image(1270);
  orderRow->addWidget(m_orderImage);
  orderRow->addWidget(label(1198, "执行顺序："));
  orderRow->addStretch(1);
  options->addLayout(orderRow);
  m_orderText = label(1211, "当前无选中");
  m_orderText->setWordWrap(true);
  m_orderText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_orderText->setMinimumHeight(48);
  options->addWidget(m_orderText, 1);

  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(image(kCtlProcessPicture));
  linkRow->addWidget(link(kCtlSettingLink, "<a>功能设置...</a>"));
  linkRow->addWidget(image(kCtlCheckPicture));
  linkRow->addWidget(link(kCtlCheckSetupLink, "<a>质检设置...</a>"));
  linkRow->addSpacing(16);
  linkRow->addWidget(image(kCtlResultPicture));
  linkRow->addWidget(link(kCtlResultLink, "<a>处理结果...</a>"));
  linkRow->addStretch(1);
  linkRow->addWidget(image(kCtlBusyPicture));
  linkRow->addWidget(link(kCtlManualLink, "<a>手动处理</a>"));
  options->addLayout(linkRow);

  auto* concurrencyRow = new QHBoxLayout;
  concurrencyRow->addWidget(image(1272));
  concurrencyRow->addWidget(label(1322, "并发处理张数："));
  m_concurrency = new QComboBox(this);
  Register(kCtlConcurrency, m_concurrency);
  concurrencyRow->addWidget(m_concurrency);
  concurrencyRow->addStretch(1);
  options->addLayout(concurrencyRow);
  root->addWidget(m_groupOptions, 1);

  // Start button and status line.
  m_start = new QPushButton(U(" 开始处理"), this);
  Register(1002, m_start);
  m_start->setDefault(true);
  m_start->setMinimumSize(220, 44);
  m_start->setIconSize(QSize(24, 24));
  root->addWidget(m_start, 0, Qt::AlignHCenter);
  m_status = label(1096, "");
  m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  root->addWidget(m_status);

  // The static_casts here and in later methods rest on BuildControls having registered that very
  // type under the number. If a control changes its type above, the casts that fetch it must
  // change too.
  connect(static_cast<QPushButton*>(Control(kCtlOpenSource)), &QPushButton::clicked, this,
          [this] { OnBnClickedOpenSource(); });
  connect(static_cast<QPushButton*>(Control(kCtlOpenDest)), &QPushButton::clicked, this,
          [this] { OnBnClickedOpenDest(); });
  connect(toSource, &QRadioButton::clicked, this, [this] { OnBnClickedSaveToSource(); });
  connect(toNew, &QRadioButton::clicked, this, [this] { OnBnClickedSaveToNew(); });
  connect(m_start, &QPushButton::clicked, this, [this] { OnBnClickedStart(); });
  connect(m_tabProcess, &QPushButton::clicked, this, [this] { OnBnClickedProcessTab(); });
  connect(m_tabCheck, &QPushButton::clicked, this, [this] { OnBnClickedCheckTab(); });
  // Number and handler stand side by side, so a button is wired by adding a row. The number must
  // already be registered, since the loop uses the control it finds without a null test.
  const std::pair<int, void (CVelodocDlg::*)()> buttonHandlers[] = {
      {kCtlScan, &CVelodocDlg::OnBnClickedScan},
      {kCtlSystemSettings, &CVelodocDlg::OnBnClickedSystem},
      {kCtlConfig, &CVelodocDlg::OnBnClickedConfig},
      {kCtlPdf, &CVelodocDlg::OnBnClickedPdf},
      {kCtlLiveResults, &CVelodocDlg::OnBnClickedRealTimeResult},
      {kCtlMore, &CVelodocDlg::OnBnClickedMore},
      {kCtlHelp, &CVelodocDlg::OnBnClickedHelp}};
  for (const auto& [id, handler] : buttonHandlers)
    connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this, handler);
  const std::pair<int, void (CVelodocDlg::*)()> linkHandlers[] = {
      {kCtlManualLink, &CVelodocDlg::OnNMClickManualLink},
      {kCtlSettingLink, &CVelodocDlg::OnNMClickSettingLink},
      {kCtlCheckSetupLink, &CVelodocDlg::OnNMClickCheckSetupLink},
      {kCtlResultLink, &CVelodocDlg::OnNMClickCheckResultLink}};
  for (const auto& [id, handler] : linkHandlers)
    connect(static_cast<CLinkCtrl*>(Control(id)), &CLinkCtrl::clicked, this, handler);

  resize(780, 680);
}

void CVelodocDlg::BuildMenus() {
  m_menu = new QMenu(this);
  m_menu->setObjectName("menu130");
  m_menuMore = m_menu->addMenu(U("更多功能"));
  m_menuMore->setObjectName("menuMore");
  m_menuHelp = m_menu->addMenu(U("帮助"));
  m_menuHelp->setObjectName("menuHelp");
  // Pop-up 0 goes to the "更多功能" menu and any other value to "帮助". The actions belong to their
  // pop-up menu; m_commands only keeps pointers to them, for Command and for the icons set in
  // SetupImages.
  for (const MenuCommand& c : MenuCommands()) {
    QMenu* popup = c.popup == 0 ? m_menuMore : m_menuHelp;
    QAction* action = popup->addAction(U(c.text));
    action->setObjectName(QString("ctl%1").arg(c.id));
    action->setData(c.id);
    const int id = c.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_commands[c.id] = action;
  }
}

// Brings the built controls to their starting state. Several steps feed later ones: the pictures
// must exist and the tab measures be taken before SwitchMainTab, and the options must be loaded
// before ApplyUiLanguage.
void CVelodocDlg::OnInitDialog() {
  m_hIcon = QIcon(MakeBadge(kProcessBlue, 32, BadgeSign::kNone, U("维")));
  setWindowIcon(m_hIcon);

  // Work folder: found, else created.
  m_dlgSystemSetting->WorkFolder = FindOrCreateWorkFolder(CurrentConfigLocations());
  m_inspection.SetWorkFolder(m_dlgSystemSetting->WorkFolder);

  setWindowTitle(CaptionText());

  for (int n : kConcurrencyEntries) m_concurrency->addItem(QString::number(n), n);
  // If the default count is not among the entries, SelectConcurrency changes nothing and the first
  // entry, 1, stays chosen, because a combo box selects the first item added to it.
  SelectConcurrency(DefaultConcurrency(QueryCpuCoreCount(), std::thread::hardware_concurrency()));

  IncludeSubDirsBox()->setChecked(true);
  ReprocessAllBox()->setChecked(true);
  // Besides ticking "保存到原目录" this hides the three destination controls, which were built visible.
  SetSaveToNewFolder(0);

  // 20000 milliseconds: the hints stay up for 20 seconds.
  for (int id : {kCtlReprocessAll, kCtlAutoDetect, kCtlConcurrency}) Control(id)->setToolTipDuration(20000);
  Control(kCtlReprocessAll)->setToolTip(U("勾选：重新处理所有文件，不勾选：在现有的结果基础上继续处理"));
  Control(kCtlAutoDetect)->setToolTip(U("勾选：适合边扫描边处理，自动查找新产生的文件"));
  Control(kCtlConcurrency)->setToolTip(U("建议不要大于实际CPU核数"));

  SetupImages();
  SyncOperationChecks();

  // Measured while both tabs still have their full height: 0 + 34 = 34 for the bottom and 34 for
  // the height. After the first SwitchMainTab one of them is shorter, so a later measurement could
  // give the wrong height.
  m_nTabBottom = m_tabProcess->y() + m_tabProcess->height();
  m_nTabHeight = m_tabProcess->height();

  // Sets m_bProcessTab, on which the order text and the start button depend, and hides the
  // inspection boxes that share cells with the operation boxes.
  SwitchMainTab(0);
  SetupLinkFonts();
  RefreshOrderText();
  SyncCheckItemChecks();

  SetTextColour(m_progress, QColor(200, 127, 0));
  SetTextColour(m_status, QColor(200, 127, 0));

  // The shortcut keys and other options in effect: the defaults, then what
  // the files hold.
  LoadDefaultShotKeys(*m_dlgSystemSetting);
  LoadManualShotKeys(*m_dlgSystemSetting);
  LoadScanShotKeys(*m_dlgSystemSetting);
  LoadOtherSettings(*m_dlgSystemSetting);

  Control(kCtlLiveResults)->hide();
  // Comes after the options are loaded because it takes the language from the settings window. It
  // also writes the window title again, replacing the one set above.
  ApplyUiLanguage();
}

void CVelodocDlg::SetupImages() {
  for (const MenuCommand& c : MenuCommands())
    m_commands[c.id]->setIcon(QIcon(MakeBadge(c.colour, 20, BadgeSign::kDot)));
  const QIcon folder = style()->standardIcon(QStyle::SP_DirOpenIcon);
  for (int id : {kCtlOpenSource, kCtlOpenDest}) {
    auto* b = static_cast<QPushButton*>(Control(id));
    b->setIcon(folder);
    b->setIconSize(QSize(20, 20));
  }
  // The four looks of the start button, play or stop for either tab, are drawn once and kept.
  // ShowRunState and SwitchMainTab only choose among them. Their 24 pixels match the icon size
  // given to m_start.
  m_hbmpStartProcess = MakeBadge(kProcessBlue, 24, BadgeSign::kPlay);
  m_hbmpBusyProcess = MakeBadge(kBusyOrange, 24, BadgeSign::kStop);
  m_hbmpStartCheck = MakeBadge(kCheckRed, 24, BadgeSign::kPlay);
  m_hbmpBusyCheck = MakeBadge(kBusyOrange, 24, BadgeSign::kStop);
  m_start->setIcon(QIcon(m_hbmpStartProcess));
  const std::pair<int, const char*> toolGlyphs[] = {{kCtlConfig, "配"}, {kCtlScan, "扫"},
                                                    {kCtlMore, "多"},   {kCtlPdf, "P"},
                                                    {kCtlHelp, "?"},    {kCtlSystemSettings, "设"}};
  for (const auto& [id, glyph] : toolGlyphs) {
    auto* b = static_cast<QPushButton*>(Control(id));
    // 13 is kCtlPdf, the one tool button with a red badge.
    b->setIcon(QIcon(MakeBadge(id == 13 ? kCheckRed : kProcessBlue, 20, BadgeSign::kNone, U(glyph))));
    b->setIconSize(QSize(20, 20));
  }
  m_tabProcessOn = MakeBadge(kProcessBlue, 20, BadgeSign::kNone, U("处"));
  m_tabProcessOff = MakeBadge(kIdleGrey, 20, BadgeSign::kNone, U("处"));
  m_tabCheckOn = MakeBadge(kCheckRed, 20, BadgeSign::kNone, U("检"));
  m_tabCheckOff = MakeBadge(kIdleGrey, 20, BadgeSign::kNone, U("检"));
  m_tabProcess->setIconSize(QSize(20, 20));
  m_tabCheck->setIconSize(QSize(20, 20));
  m_hbmpOrderProcess = MakeBadge(kProcessBlue, 20, BadgeSign::kArrow);
  m_hbmpOrderCheck = MakeBadge(kCheckRed, 20, BadgeSign::kArrow);
  auto* live = static_cast<QPushButton*>(Control(kCtlLiveResults));
  live->setIcon(QIcon(MakeBadge(kCheckRed, 20, BadgeSign::kDot)));
  live->setIconSize(QSize(20, 20));
  // Picture 1270 is not in this list: it is m_orderImage, which changes with the tab and is filled
  // by SwitchMainTab.
  const std::pair<int, QColor> pictures[] = {
      {kCtlProcessPicture, kProcessBlue}, {kCtlCheckPicture, kCheckRed}, {kCtlResultPicture, kCheckRed},
      {kCtlBusyPicture, kBusyOrange},     {1271, kProcessBlue},          {1272, kProcessBlue}};
  for (const auto& [id, colour] : pictures)
    static_cast<QLabel*>(Control(id))->setPixmap(MakeBadge(colour, 20, BadgeSign::kDot));
}

void CVelodocDlg::SetupLinkFonts() {
  // "微软雅黑" with a 20-pixel cell, medium weight.
  m_fontLink = ui::YaHeiFont(15);
  for (int id : {kCtlSettingLink, kCtlManualLink, kCtlCheckSetupLink, kCtlResultLink})
    Control(id)->setFont(m_fontLink);
}

// ---------------------------------------------------------------------------
// Folders and save target

QCheckBox* CVelodocDlg::IncludeSubDirsBox() const {
  return static_cast<QCheckBox*>(Control(kCtlIncludeSubDirs));
}
QCheckBox* CVelodocDlg::ReprocessAllBox() const {
  return static_cast<QCheckBox*>(Control(kCtlReprocessAll));
}

// The count is taken from the entry's data, not from its text. With nothing selected the result is
// 0, which no entry carries.
int CVelodocDlg::SelectedConcurrency() const {
  const int i = m_concurrency->currentIndex();
  return i < 0 ? 0 : m_concurrency->itemData(i).toInt();
}

// Returns false and keeps the present selection when the count is not one of the entries, as with
// 3 or 16.
bool CVelodocDlg::SelectConcurrency(int count) {
  const int i = m_concurrency->findData(count);
  if (i < 0) return false;
  m_concurrency->setCurrentIndex(i);
  return true;
}

// The path and the shown text must change together: FolderOptions hands out the path, while
// ReadBatchInputs takes the folder from the edit box. Setting only one would make a run use a
// folder other than the one the options report.
void CVelodocDlg::SetSourceFolder(const std::filesystem::path& folder) {
  m_szSrcDir = folder;
  m_editSrc->setText(PathText(folder));
}

void CVelodocDlg::SetDestFolder(const std::filesystem::path& folder) {
  m_szDstDir = folder;
  m_editDst->setText(PathText(folder));
}

// Sets everything that hangs on the choice of target. 0 selects the source folder and 1 a new one;
// any other value selects neither button, hides the destination controls and counts as not saving
// to a new folder. As the buttons are not auto-exclusive, a click on the selected one unticks it
// and a click on the other leaves both ticked. Both click handlers come here, which puts the pair
// right again.
void CVelodocDlg::SetSaveToNewFolder(int flag) {
  static_cast<QRadioButton*>(Control(kCtlSaveToSource))->setChecked(flag == 0);
  static_cast<QRadioButton*>(Control(kCtlSaveToNew))->setChecked(flag == 1);
  for (int id : {kCtlDestLabel, kCtlDestEdit, kCtlOpenDest}) Control(id)->setVisible(flag == 1);
  m_bSaveToNewDir = flag == 1;
}

MainFolderOptions CVelodocDlg::FolderOptions() const {
  MainFolderOptions o;
  o.saveToNewFolder = m_bSaveToNewDir;
  o.includeSubDirs = IncludeSubDirsBox()->isChecked();
  o.reprocessAll = ReprocessAllBox()->isChecked();
  o.sourceFolder = m_szSrcDir;
  o.destFolder = m_szDstDir;
  return o;
}

void CVelodocDlg::SetFolderChecks(bool includeSubDirs, bool reprocessAll) {
  IncludeSubDirsBox()->setChecked(includeSubDirs);
  ReprocessAllBox()->setChecked(reprocessAll);
}

void CVelodocDlg::OnBnClickedSaveToSource() {
  SetSaveToNewFolder(0);
}
void CVelodocDlg::OnBnClickedSaveToNew() {
  SetSaveToNewFolder(1);
}

void CVelodocDlg::OnBnClickedOpenSource() {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, "请选择目录", m_szSrcDir, chosen)) return;
  // With an error code the test answers false for a folder that is gone or cannot be examined,
  // where the other form would throw. The earlier folder then stays in place, just as after a
  // cancelled choice.
  std::error_code ec;
  if (!std::filesystem::is_directory(chosen, ec)) return;
  SetSourceFolder(chosen);
}

void CVelodocDlg::OnBnClickedOpenDest() {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, "请选择要保存的目录", m_szDstDir, chosen)) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(chosen, ec)) return;
  SetDestFolder(chosen);
}

// ---------------------------------------------------------------------------
// Run state and the batch

void CVelodocDlg::ShowRunState(int state) {
  m_tabProcess->setEnabled(state == 0);
  m_tabCheck->setEnabled(state == 0);
  if (state == 0) {
    m_start->setText(U(m_bProcessTab ? kTextStartProcess : kTextStartCheck));
    m_start->setIcon(QIcon(m_bProcessTab ? m_hbmpStartProcess : m_hbmpStartCheck));
    m_start->setEnabled(true);
    m_status->clear();
    // Idle hides the button here, but the busy branch does not bring it back: that is left to
    // ShowLiveResultButton.
    Control(kCtlLiveResults)->hide();
  } else if (state == 1 || state == 2) {
    m_start->setText(U(m_bProcessTab ? kTextBusyProcess : kTextBusyCheck));
    m_start->setIcon(QIcon(m_bProcessTab ? m_hbmpBusyProcess : m_hbmpBusyCheck));
    m_start->setEnabled(true);
  }
}

// Changes the text and the enabled state but not the icon, which stays as ShowRunState or
// SwitchMainTab last set it.
void CVelodocDlg::SetStartButton(const std::string& text, bool enabled) {
  m_start->setText(U(text));
  m_start->setEnabled(enabled);
}

void CVelodocDlg::ShowMessageBox(const std::string& text, const std::string& caption) {
  ui::MessageBox(this, text, caption, ui::MB_OK);
}

void CVelodocDlg::SetProgressText(const std::string& text) {
  m_progress->setText(U(text));
  // Paints at once instead of waiting for the event loop, so the text shows even if the caller
  // goes on working without returning to it.
  m_progress->repaint();
}

void CVelodocDlg::SetStatusText(const std::string& text) {
  m_status->setText(U(text));
}

void CVelodocDlg::ShowLiveResultButton(bool show) {
  Control(kCtlLiveResults)->setVisible(show);
}

BatchInputs CVelodocDlg::ReadBatchInputs() {
  // The boxes and the radio are read whatever their enabled state: the
  // inspection tab disables them, and the state they kept applies to it.
  BatchInputs in;
  // Both edit boxes are read-only, so their text is what SetSourceFolder and SetDestFolder wrote.
  // It is empty until a folder has been chosen.
  in.srcDir = m_editSrc->text().toStdString();
  in.dstDir = m_editDst->text().toStdString();
  in.includeSubDirs = IncludeSubDirsBox()->isChecked();
  in.reprocessAll = ReprocessAllBox()->isChecked();
  in.saveToNewDir = static_cast<QRadioButton*>(Control(kCtlSaveToNew))->isChecked();
  in.autoDetect = static_cast<QCheckBox*>(Control(kCtlAutoDetect))->isChecked();
  in.concurrency = SelectedConcurrency();
  in.processTab = m_bProcessTab;
  in.continuationFile = m_inspection.ResumeResultPath();
  in.scanDir = ScanGlobals().settings.ScanFolder;
  return in;
}

// Needs m_dlgScan, which the constructor makes after the batch. The batch must therefore send no
// blank-page report, neither progress nor a row, before the constructor has finished.
void CVelodocDlg::ShowBlankPageSearchProgress(int total, int done) {
  m_dlgScan->ShowBlankPageSearchProgress(total, done);
}

void CVelodocDlg::AddBlankPageRow(const std::string& path, const std::string& fileName) {
  m_dlgScan->AddBlankPageRow(path, fileName);
}

// The button and WM_TOGGLE_BATCH both end here. Whether the call starts or stops a run is left to
// the controller, so the window need not decide from its own state.
void CVelodocDlg::StartOrStop() {
  if (m_batch) m_batch->StartOrStop();
}

void CVelodocDlg::OnBnClickedStart() {
  StartOrStop();
}

void CVelodocDlg::StopAndWaitForWorkers() {
  if (!m_batch) return;
  // A nested loop keeps the window and the batch's messages handled until the
  // controller reports that the last worker has left. It is left only then:
  // the report refers to this frame.
  QEventLoop loop;
  bool left = false;
  // A true result means there is nothing to wait for, and the method returns without entering the
  // loop. Otherwise the callback comes later and writes to left and loop by reference, so this
  // frame must stay alive until it has run.
  if (m_batch->RequestClose([&] {
        left = true;
        loop.quit();
      }))
    return;
  while (!left) loop.exec();
}

// QDialog brings accept, reject and the closing of a visible window through done(), so the wait
// for the workers is placed here once. The window stays open until they have left. The destructor
// waits too, which covers a window destroyed without having been closed.
void CVelodocDlg::done(int result) {
  if (m_bClosing) return;  // a second close while the first one waits
  m_bClosing = true;
  StopAndWaitForWorkers();
  // Cleared again so that the same window can be shown and closed once more.
  m_bClosing = false;
  QDialog::done(result);
}

// Messages sent to the window by number. Two of them do what the start button and the manual link
// do. The five batch messages are passed on unchanged, and the controller's answer is returned.
// Without a batch, or for any other number, the answer is 0.
intptr_t CVelodocDlg::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_TOGGLE_BATCH: StartOrStop(); return 0;
    case WM_OPEN_MANUAL_DLG: OpenManualWindow(); return 0;
    case WM_BATCH_PROGRESS:
    case WM_IMAGE_DONE:
    case WM_READ_SOURCE:
    case WM_WORKERS_DONE:
    case WM_CHECK_RESULT: return m_batch ? m_batch->OnMessage(msg, wParam, lParam) : 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Check boxes and the order text

void CVelodocDlg::OnBnClickedOperation(int id) {
  ProcessSettings& s = TheProcessSettings();
  for (const OperationBox& box : OperationBoxes()) {
    if (box.control != id) continue;
    const bool ticked = static_cast<QCheckBox*>(Control(id))->isChecked();
    s.SetEnableFlag(box.bit, ticked ? 1 : 0);
    if (ticked)
      for (int32_t bit : box.clears) s.SetEnableFlag(bit, 0);
    // For these two numbers the other boxes are not read back from the flags; only the order text
    // is renewed.
    if (id != 5144 && id != 5145) SyncOperationChecks();
    RefreshOrderText();
    return;
  }
}

// The flag is stored first and then all inspection boxes are read back from the flags, so the
// boxes and the text below them show what was really stored.
void CVelodocDlg::OnBnClickedCheckItem(int id) {
  SetCheckItemFlag(id, static_cast<QCheckBox*>(Control(id))->isChecked() ? 1 : 0);
  SyncCheckItemChecks();
}

void CVelodocDlg::SyncOperationChecks() {
  const ProcessSettings& s = TheProcessSettings();
  for (const OperationBox& box : OperationBoxes())
    if (auto* c = qobject_cast<QCheckBox*>(Control(box.control))) c->setChecked(s.EnableFlag(box.bit) != 0);
}

// For callers that have changed operation flags outside this window's boxes: it brings the boxes
// and the order text back in line with the flags.
void CVelodocDlg::SyncDeskewAndBkColorChecks() {
  SyncOperationChecks();
  RefreshOrderText();
}

void CVelodocDlg::SyncCheckItemChecks() {
  for (const CheckItemBox& box : CheckItemBoxes())
    static_cast<QCheckBox*>(Control(box.control))->setChecked(CheckItemFlag(box.control) != 0);
  RefreshCheckItemText();
}

// The label is shared by both tabs, so this does nothing on the inspection tab, as
// RefreshCheckItemText does nothing on the other. Callers can therefore call either without asking
// which tab is in use.
void CVelodocDlg::RefreshOrderText() {
  if (!m_bProcessTab) return;
  const ProcessSettings& s = TheProcessSettings();
  std::string text;
  // The names follow OperationOrder(), not the order of the boxes or of the clicks. The separator
  // goes in only before a second or later name, so one set flag gives a bare name, two give "A
  // -->  B", and none gives "无".
  for (const OperationOrderEntry& e : OperationOrder()) {
    if (s.EnableFlag(e.bit) == 0) continue;
    if (!text.empty()) text += kOrderSeparator;
    text += OrderTextName(e.bit);
  }
  m_orderText->setText(U(text.empty() ? std::string(kTextNone) : text));
}

void CVelodocDlg::RefreshCheckItemText() {
  if (m_bProcessTab) return;
  std::string text;
  // Here the order is that of the boxes themselves and the names are the box texts, joined by "、"
  // because the items have no sequence to show.
  for (const CheckItemBox& box : CheckItemBoxes()) {
    if (CheckItemFlag(box.control) == 0) continue;
    if (!text.empty()) text += kItemSeparator;
    text += box.text;
  }
  m_orderText->setText(U(text.empty() ? std::string(kTextNone) : text));
}

void CVelodocDlg::UpdateOrderTextColour() {
  SetTextColour(m_orderText, m_bProcessTab ? QColor(0, 180, 0) : QColor(201, 27, 96));
}

// ---------------------------------------------------------------------------
// Tabs and language

void CVelodocDlg::SwitchMainTab(int tab) {
  const bool process = tab == 0;
  // 34 * 0.82 = 27.88, cut to 27. The unselected tab is then placed at y = 34 - 27 = 7, so its top
  // drops while its bottom stays at 34, level with the selected one.
  const int lowered = static_cast<int>(m_nTabHeight * 0.82);
  auto place = [this](QPushButton* b, int height) {
    b->setGeometry(b->x(), m_nTabBottom - height, b->width(), height);
    b->update();
  };
  place(m_tabProcess, process ? m_nTabHeight : lowered);
  place(m_tabCheck, process ? lowered : m_nTabHeight);
  m_tabProcess->setIcon(QIcon(process ? m_tabProcessOn : m_tabProcessOff));
  m_tabCheck->setIcon(QIcon(process ? m_tabCheckOff : m_tabCheckOn));

  SetControlText(kCtlResultLink, U(process ? kTextResultProcess : kTextResultCheck));

  m_start->setText(U(process ? kTextStartProcess : kTextStartCheck));
  m_start->setIcon(QIcon(process ? m_hbmpStartProcess : m_hbmpStartCheck));
  SetControlText(1198, U(process ? kTextOrderProcess : kTextOrderCheck));
  m_orderImage->setPixmap(process ? m_hbmpOrderProcess : m_hbmpOrderCheck);

  Control(kCtlResultLink)->setVisible(!process);
  Control(kCtlResultPicture)->setVisible(!process);

  const ColorRef colour = process ? kProcessColour : kCheckColour;
  // These are plain fields and setting them paints nothing, hence the update() calls that follow.
  m_groupOptions->m_crFrame = colour;
  m_groupFolders->m_crFrame = colour;
  m_groupFolders->m_crText = colour;
  m_groupOptions->update();
  m_groupFolders->update();

  // Must be set before the colour and the two Refresh calls below, since they read it. With the
  // old value the colour and the text would be those of the tab just left.
  m_bProcessTab = process;
  UpdateOrderTextColour();

  Control(kCtlCheckSetupLink)->setVisible(!process);
  Control(kCtlCheckPicture)->setVisible(!process);
  Control(kCtlSettingLink)->setVisible(process);
  Control(kCtlProcessPicture)->setVisible(process);

  for (const OperationBox& box : OperationBoxes()) Control(box.control)->setVisible(process);
  for (const CheckItemBox& box : CheckItemBoxes()) Control(box.control)->setVisible(!process);

  // Both are called, and the one that does not belong to the tab in use returns at once.
  RefreshOrderText();
  RefreshCheckItemText();

  // These are only disabled on the inspection tab, so they keep their state, and ReadBatchInputs
  // still reads it. The box for subfolders is not among them and stays usable on both tabs.
  for (int id :
       {kCtlSaveToSource, kCtlSaveToNew, kCtlReprocessAll, kCtlAutoDetect, kCtlDestEdit, kCtlOpenDest})
    Control(id)->setEnabled(process);
}

void CVelodocDlg::ApplyUiLanguage() {
  // Any value other than English becomes Chinese, so a stray number from the settings is never
  // used as a column of the text table.
  m_nLanguage = UiLanguage() == kLanguageEnglish ? kLanguageEnglish : kLanguageChinese;
  const auto& table = LangTextTable();
  // Each row names one text and the controls that show it, so one text can go to several controls.
  for (const LangTextRow& row : LangTextControls())
    for (int id : row.controls) SetControlText(id, U(table[row.row][m_nLanguage]));
  // Row 0 holds the program's title. With the version added, the caption is cut to 127 characters.
  setWindowTitle((U(table[0][m_nLanguage]) + " " + U(kAppVersion)).left(127));
}

// ---------------------------------------------------------------------------
// Commands that open other windows. Each window is shown modally here once it
// exists; until then the command opens nothing.

bool CVelodocDlg::RefusedWhileRunning() {
  if (RunState() == 0) return false;
  ui::MessageBox(this, kTextBusyRefusal, ui::kCaptionNotice, ui::MB_OK);
  return true;
}

// The run state is asked here as well as shown by the locked tabs, because a switch during a run
// would change m_bProcessTab and with it the busy texts that ShowRunState picks.
void CVelodocDlg::OnBnClickedProcessTab() {
  if (RunState() == 0) SwitchMainTab(0);
}

void CVelodocDlg::OnBnClickedCheckTab() {
  if (RunState() == 0) SwitchMainTab(1);
}

void CVelodocDlg::OnBnClickedScan() {
  // The scan window is kept between openings, so the work folder is handed over anew each time in
  // case it has changed since.
  m_dlgScan->SetWorkFolder(WorkFolder());
  // Points into the settings window's own table, so key changes made there reach the scan window
  // without being copied.
  m_dlgScan->ScanKeys = &m_dlgSystemSetting->ScanShotKeyTable;
  m_dlgScan->DoModal();
}
void CVelodocDlg::OnBnClickedSystem() {
  m_dlgSystemSetting->DoModal();
}

void CVelodocDlg::OnBnClickedConfig() {
  m_dlgTemplate->DoModal();
}

void CVelodocDlg::OnBnClickedPdf() {
  m_dlgPdfConverter->DoModal();
}

void CVelodocDlg::OnBnClickedRealTimeResult() {
  m_dlgRealTimeResult->DoModal();
}

void CVelodocDlg::OnBnClickedMore() {
  auto* b = static_cast<QPushButton*>(Control(kCtlMore));
  // Opens the menu at the button's lower left corner. popup() does not wait for a choice; the
  // command arrives later through OnCommand.
  m_menuMore->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void CVelodocDlg::OnBnClickedHelp() {
  auto* b = static_cast<QPushButton*>(Control(kCtlHelp));
  m_menuHelp->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void CVelodocDlg::OpenManualWindow() {
  // The manual-processing window opens in mode 0; the focus then comes back.
  m_dlgManual->ManualMode = kManualFromMain;
  m_dlgManual->DoModal();
  activateWindow();
}

void CVelodocDlg::OnNMClickManualLink() {
  OpenManualWindow();
}

void CVelodocDlg::OpenSettingsDialog() {
  // The settings window object outlives its openings, so mode and page are put back to 0 each time
  // instead of staying as last used.
  m_dlgSetting->SettingsWindowMode = 0;
  m_dlgSetting->CurrentSettingsPage = 0;
  m_dlgSetting->DoModal();
  // Fields the window stored at once ("恢复默认", "按纸张区域纠偏" clearing
  // deskew, a save that a refusal stopped) show in the boxes as in the text.
  SyncOperationChecks();
  RefreshOrderText();
}

void CVelodocDlg::OnNMClickSettingLink() {
  OpenSettingsDialog();
  activateWindow();
  setFocus();
}

void CVelodocDlg::RepaintMainWindow() {
  update();
}

// The settings window is the one store for the work folder, the language and the auto-save flag;
// this window keeps no second copy of the folder. These accessors therefore need
// m_dlgSystemSetting and cannot be used before the constructor has made it.
std::filesystem::path CVelodocDlg::WorkFolder() const {
  return m_dlgSystemSetting->WorkFolder;
}

int CVelodocDlg::UiLanguage() const {
  return m_dlgSystemSetting->UiLanguage;
}

// Only stores the choice. The texts on the window change when ApplyUiLanguage runs.
void CVelodocDlg::SetUiLanguage(int language) {
  m_dlgSystemSetting->UiLanguage = language;
}

int CVelodocDlg::ManualAutoSave() const {
  return m_dlgSystemSetting->ManualAutoSave;
}

void CVelodocDlg::SetManualAutoSave(int flag) {
  m_dlgSystemSetting->ManualAutoSave = flag;
}

// Refused with a notice during a run. The setup link and command 32809 both come through here, so
// the check stands in one place.
void CVelodocDlg::OpenDetectDialog() {
  if (RefusedWhileRunning()) return;
  m_dlgDetect->DoModal();
}

void CVelodocDlg::OnNMClickCheckSetupLink() {
  OpenDetectDialog();
}

void CVelodocDlg::OnNMClickCheckResultLink() {
  // The browser reads and deletes result files: never while a run writes one.
  if (m_bProcessTab || RunState() != 0) return;
  m_dlgDetectResult->DoModal();
}

// Menu actions arrive here by number. Only the inspection settings and the folder difference are
// refused during a run; the other windows open whatever the run state is. An unknown number is
// ignored.
void CVelodocDlg::OnCommand(int id) {
  switch (id) {
    case 32809:  // the inspection settings
      OpenDetectDialog();
      return;
    case 32796:  // "求两个文件夹的差": the folder difference
      if (RefusedWhileRunning()) return;
      m_dlgMoreFeatures->DoModal();
      return;
    case 32802:  // "加归档印章"
      m_dlgGenerateSeal->DoModal();
      return;
    case 32774:  // "版本信息"
      m_dlgVersion->DoModal();
      return;
    case 32805: m_dlgImgStatisticBySize->DoModal(); return;  // "幅面统计"
    case 32815: m_dlgA3CutToA4->DoModal(); return;           // "A3剪成A4"
    case 32822: m_dlgCutInHalf->DoModal(); return;           // "纸张对半切分"
    case 32824: m_dlgMultiPageTiff->DoModal(); return;       // "合成多页TIFF"
    case 32817: m_dlgBatchRename->DoModal(); return;         // "批量重命名"
    case 32819: m_dlgBatchRenameDir->DoModal(); return;      // "按文件夹重命名"
    default: return;
  }
}

}  // namespace velodoc
