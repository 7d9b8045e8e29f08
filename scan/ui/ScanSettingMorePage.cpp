/*
 * Builds the page's controls under numeric ids and ties them to the shared scan window values and
 * to pointers and callbacks the owner sets after construction. InitPage copies the values into the
 * controls, and the handlers write changes back. Background choices go to the values first and
 * then to onBackground. The column and row numbers are read from their edits when the page-count
 * check runs, not while they are typed. The key settings run in a separate dialog, after which the
 * main window's tables are loaded again.
 */
#include "scan/ui/ScanSettingMorePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/Files.h"
#include "platform/ui/UiServices.h"
#include "scan/ui/ScanCheckPageDlg.h"
#include "scan/ui/ScanWindowValues.h"
#include "settings/SystemSettingDlg.h"
#include "settings/SystemSettings.h"

namespace velodoc {

namespace {

// The two radio buttons store these as the background mode. InitPage compares with kPlainColour
// alone, so a stored 1 would also show as the checkerboard.
constexpr int kCheckerboard = 0;
constexpr int kPlainColour = 2;
// The scan keys' labels by operation.
constexpr std::pair<int, int> kScanKeyLabels[] = {
    {1338, kShotKeyScan}, {1339, kShotKeyInsertScan}, {1340, kShotKeyReplaceScan}};

// The cast is unchecked, so the id looked up must belong to a QLineEdit. A number too large for
// int also gives 0, as toInt does on failure.
int EditNumber(const QWidget* edit) {
  return static_cast<const QLineEdit*>(edit)->text().toInt();  // 0 when it holds no number
}

}  // namespace

CScanSettingMorePage::CScanSettingMorePage(QWidget* parent, std::filesystem::path workFolder)
    : QWidget(parent), m_workFolder(std::move(workFolder)) {
  setObjectName("CScanSettingMorePage");
  auto* top = new QVBoxLayout(this);

  auto* closing = new QGroupBox("关闭扫描对话框后", this);
  auto* closingLayout = new QVBoxLayout(closing);
  auto* disconnect = m_controls.Register(5216, new QCheckBox("断开扫描设备连接", closing));
  closingLayout->addWidget(disconnect);
  top->addWidget(closing);

  auto* keys = new QGroupBox(this);
  auto* keysLayout = new QGridLayout(keys);
  const char* keyNames[] = {"扫描", "插扫", "替扫"};
  // The row number indexes both arrays, so keyNames and kScanKeyLabels must keep the same order:
  // row 1 pairs "插扫" with label 1339.
  for (int i = 0; i < 3; ++i) {
    keysLayout->addWidget(new QLabel(keyNames[i], keys), i, 0);
    keysLayout->addWidget(m_controls.Register(kScanKeyLabels[i].first, new QLabel(keys)), i, 1);
  }
  auto* keySettings = m_controls.Register(1232, new QPushButton("快捷键设置", keys));
  keysLayout->addWidget(keySettings, 3, 0, 1, 2);
  top->addWidget(keys);

  auto* check = new QGroupBox(this);
  auto* checkLayout = new QGridLayout(check);
  auto* open = m_controls.Register(1231, new QPushButton("打开EXCEL", check));
  auto* workbook = m_controls.Register(1341, new QLineEdit(check));
  workbook->setReadOnly(true);
  checkLayout->addWidget(open, 0, 0);
  checkLayout->addWidget(workbook, 0, 1, 1, 3);
  const std::tuple<int, const char*, const char*> numbers[] = {
      {1342, "文件夹名在", "几列"}, {1343, "页数在", "几列"}, {1344, "从", "行开始"}};
  int line = 1;
  for (const auto& [id, before, after] : numbers) {
    auto* edit = m_controls.Register(id, new QLineEdit(check));
    // The pattern also accepts an empty edit, which EditNumber later reads as 0.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    checkLayout->addWidget(new QLabel(before, check), line, 0);
    checkLayout->addWidget(new QLabel("第", check), line, 1);
    checkLayout->addWidget(edit, line, 2);
    checkLayout->addWidget(new QLabel(after, check), line++, 3);
  }
  auto* run = m_controls.Register(1233, new QPushButton("检查已扫描页数", check));
  checkLayout->addWidget(run, line, 0, 1, 4);
  top->addWidget(check);

  auto* background = new QGroupBox("图片浏览背景色", this);
  auto* backgroundLayout = new QGridLayout(background);
  auto* checkerboard = m_controls.Register(1349, new QRadioButton("黑白格子", background));
  auto* plain = m_controls.Register(1043, new QRadioButton("颜色", background));
  auto* colours = m_controls.Register(1252, new QComboBox(background));
  for (const char* colour : kViewBackgroundColours) colours->addItem(colour);
  backgroundLayout->addWidget(checkerboard, 0, 0);
  backgroundLayout->addWidget(plain, 0, 1);
  backgroundLayout->addWidget(new QLabel("背景色", background), 1, 0);
  backgroundLayout->addWidget(colours, 1, 1);
  top->addWidget(background);
  top->addStretch(1);

  // The pointer is looked up on each toggle, so the owner may set it after construction.
  // InitPage's setChecked can fire this too, but then it stores the value just read from the same
  // option.
  connect(disconnect, &QCheckBox::toggled, this, [this](bool on) {
    if (disconnectOnClose) *disconnectOnClose = on;
  });
  connect(keySettings, &QPushButton::clicked, this, [this] { OpenKeySettings(); });
  connect(open, &QPushButton::clicked, this, [this] { ChooseWorkbook(); });
  connect(run, &QPushButton::clicked, this, [this] { CheckPageCounts(); });
  // Connected to clicked, which setChecked does not emit, so InitPage can set the radio buttons
  // without reporting a background change.
  connect(checkerboard, &QRadioButton::clicked, this, [this] {
    TheScanWindowValues().ScanViewBackgroundMode = kCheckerboard;
    BackgroundChosen();
  });
  connect(plain, &QRadioButton::clicked, this, [this] {
    TheScanWindowValues().ScanViewBackgroundMode = kPlainColour;
    BackgroundChosen();
  });
  // The signal activated comes from the user's choice alone; setCurrentIndex in InitPage does not
  // raise it.
  connect(colours, &QComboBox::activated, this, [this](int index) {
    TheScanWindowValues().ScanViewBackgroundColor = index;
    BackgroundChosen();
  });
}

// Defined here because the header only forward-declares CSystemSettingDlg, and unique_ptr needs
// the complete type to delete it.
CScanSettingMorePage::~CScanSettingMorePage() = default;

// Run after the owner has set its pointers: a null disconnectOnClose shows the box unchecked, and
// a null mainSettings leaves the key labels as they were.
void CScanSettingMorePage::InitPage() {
  const ScanWindowValues& v = TheScanWindowValues();
  static_cast<QCheckBox*>(Control(5216))->setChecked(disconnectOnClose && *disconnectOnClose);
  ShowScanKeys();
  static_cast<QLineEdit*>(Control(1343))->setText(QString::number(v.pageCountLayout.pageColumn));
  static_cast<QLineEdit*>(Control(1342))->setText(QString::number(v.pageCountLayout.folderColumn));
  static_cast<QLineEdit*>(Control(1344))->setText(QString::number(v.pageCountLayout.startRow));
  static_cast<QLineEdit*>(Control(1341))->setText(QString::fromStdString(v.PageCountWorkbookPath));
  static_cast<QComboBox*>(Control(1252))->setCurrentIndex(v.ScanViewBackgroundColor);
  // Both buttons are set from opposite tests of one value. In an exclusive group, unchecking the
  // checked button has no effect, so it is the setChecked(true) of the pair that moves the
  // selection.
  static_cast<QRadioButton*>(Control(1349))->setChecked(v.ScanViewBackgroundMode != kPlainColour);
  static_cast<QRadioButton*>(Control(1043))->setChecked(v.ScanViewBackgroundMode == kPlainColour);
}

// Passes style and colour together whichever of them changed, so the callback needs no memory of
// the other. The values must be stored before this is called.
void CScanSettingMorePage::BackgroundChosen() {
  const ScanWindowValues& v = TheScanWindowValues();
  if (onBackground) onBackground(v.ScanViewBackgroundMode, v.ScanViewBackgroundColor);
}

void CScanSettingMorePage::ShowScanKeys() {
  if (!mainSettings) return;
  for (const auto& [label, operation] : kScanKeyLabels) {
    std::string text;
    // The first entry with the operation wins. When there is none, text stays empty and the label
    // is cleared, so a removed key does not linger on the page.
    for (const ShotKeyEntry& entry : mainSettings->ScanShotKeyTable)
      if (entry.operation == operation) {
        text = FormatShotKeyText(entry, true);
        break;
      }
    static_cast<QLabel*>(Control(label))->setText(QString::fromStdString(text));
  }
}

void CScanSettingMorePage::OpenKeySettings() {
  // Created on first use and kept for later openings. The loads below run each time, so the dialog
  // does not start from what it held at its last opening.
  if (!m_keySettings) m_keySettings = std::make_unique<CSystemSettingDlg>();  // a window of its own
  CSystemSettingDlg& keys = *m_keySettings;
  keys.WorkFolder = m_workFolder;
  LoadDefaultShotKeys(keys);
  LoadManualShotKeys(keys);
  LoadScanShotKeys(keys);
  LoadOtherSettings(keys);
  keys.OpenAtScanKeys = true;
  keys.DoModal();
  // Without main settings the dialog has still done its work; there is just no table or label to
  // refresh.
  if (!mainSettings) return;
  // Every change went to its file at once: the main window's tables read it.
  LoadManualShotKeys(*mainSettings);
  LoadScanShotKeys(*mainSettings);
  LoadOtherSettings(*mainSettings);
  ShowScanKeys();
}

void CScanSettingMorePage::ChooseWorkbook() {
  ui::FileChooserRequest request;
  request.filter = "EXCEL(*.xlsx;)|*.xlsx;||";
  request.defaultExt = "excel";
  std::vector<std::filesystem::path> chosen;
  // Cancelling keeps the earlier workbook path and its text.
  if (!ui::Services().ChooseFile(this, request, chosen) || chosen.empty()) return;
  ScanWindowValues& v = TheScanWindowValues();
  v.PageCountWorkbookPath = PathToUtf8(chosen.front());
  static_cast<QLineEdit*>(Control(1341))->setText(QString::fromStdString(v.PageCountWorkbookPath));
}

// Takes the three numbers from the edits into the shared values before reading, so they are what
// InitPage shows next time even if the reading fails.
void CScanSettingMorePage::CheckPageCounts() {
  ScanWindowValues& v = TheScanWindowValues();
  v.pageCountLayout.pageColumn = EditNumber(Control(1343));
  v.pageCountLayout.folderColumn = EditNumber(Control(1342));
  v.pageCountLayout.startRow = EditNumber(Control(1344));
  PageCountReading reading = ReadPageCounts(v.PageCountWorkbookPath, v.pageCountLayout);
  // A missing workbook ends the check and leaves the previous PageCountList in place. After
  // another message the check goes on with whatever rows were read.
  if (!reading.message.empty()) {
    ui::Services().MessageBox(this, reading.message, kPageCountCaption, ui::MB_OK);
    if (reading.message == kPageCountNoWorkbook) return;
  }
  // The old list is replaced even by an empty result; the result dialog opens when there is at
  // least one row.
  v.PageCountList = std::move(reading.rows);
  if (v.PageCountList.empty()) return;
  CScanCheckPageDlg dialog(v.PageCountList, mainWindowPresent, this);
  dialog.exec();
}

}  // namespace velodoc
