/*
 * Keeps three things in step: the controls, m_state (the list rows and the compression items) and
 * the shared scan settings. User changes pass through ApplyControls, NamingChanged and small
 * handlers into the settings; SyncControls and ApplyPlanAt go the other way, filling m_state and
 * then calling ShowControls. Setting a control can fire the same signals as the user does, so
 * m_syncing is raised meanwhile to stop half-filled controls from being read back. Scans, device
 * changes and tree rebuilds are left to the owner's callbacks, which may be unset.
 */
#include "scan/ui/ScanSettingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>
#include <system_error>

#include "core/Files.h"
#include "core/Messages.h"
#include "platform/ui/UiServices.h"
#include "scan/ScanPageRules.h"
#include "scan/check/ScanPathFile.h"
#include "scan/ui/ScanAutoByTimerDlg.h"
#include "scan/ui/ScanSetModuleDlg.h"
#include "scan/ui/ScanWindowValues.h"

namespace velodoc {

namespace {

constexpr const char* kChooseFolderTitle = "请选择目录";

QStringList Items(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* t : texts) list << QString::fromUtf8(t);
  return list;
}

std::string Text(const QLineEdit* edit) {
  return edit->text().toStdString();
}

}  // namespace

void WriteSavePath(const std::string& folder) {
  QSettings("Velodoc", "Scan").setValue("SavePath", QString::fromStdString(folder));
}

void KeepScanFolder(const std::filesystem::path& workFolder, const std::string& folder) {
  WriteScanPath(ScanPathFileIn(workFolder), folder);
  WriteSavePath(folder);
}

CScanSettingPage::CScanSettingPage(QWidget* parent, std::filesystem::path workFolder)
    : QWidget(parent), m_workFolder(std::move(workFolder)) {
  setObjectName("CScanSettingPage");
  auto* form = new QFormLayout(this);
  auto* folderRow = new QHBoxLayout;
  auto* folder = m_controls.Register(1000, new QLineEdit(this));
  folder->setReadOnly(true);
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(m_controls.Register(3, new QPushButton("打开", this)));
  form->addRow(folderRow);

  // Returns the box so that the caller can attach item data. It captures by reference and is meant
  // for use inside this constructor.
  auto list = [&](int id, const char* label, const QStringList& items) {
    auto* box = m_controls.Register(id, new QComboBox(this));
    box->addItems(items);
    form->addRow(label, box);
    return box;
  };
  list(5184, "设备", {});
  auto* sourceUi = m_controls.Register(5186, new QCheckBox("使用扫描仪软件界面", this));
  form->addRow(sourceUi);
  list(5191, "模板", {});
  QStringList dpis;
  // Rows follow the order of kScanDpiItems, because ApplyControls uses the row as an index into
  // that array. An item added to the list alone would read past or beside its value.
  for (int dpi : kScanDpiItems) dpis << QString::number(dpi);
  auto* dpiList = list(5185, "DPI", dpis);
  for (int i = 0; i < dpiList->count(); ++i) dpiList->setItemData(i, kScanDpiItems[i]);
  auto* autoScan = m_controls.Register(5187, new QCheckBox("自动连续扫描", this));
  // Hidden but still registered: ShowControls and CaptureControls use the box to carry a plan's
  // value, so removing it would leave them with a null control.
  autoScan->hide();
  list(5188, "幅面", Items({"A4", "A3", "A2"}));
  list(5189, "单双面", Items({"单面", "双面"}));
  auto* depthList = list(5190, "位深度", Items({"1", "8", "24"}));
  for (int i = 0; i < depthList->count(); ++i) depthList->setItemData(i, kScanDepthItems[i]);
  list(5192, "顔色", Items({"B/W", "灰度", "RGB"}));
  list(5193, "格式", Items({"Jpg", "Tif"}));
  // Starts empty because its items depend on the format; ShowControls and the format handler fill
  // it.
  list(5194, "压缩算法", {});
  auto* qualityRow = new QHBoxLayout;
  auto* quality = m_controls.Register(5195, new QSlider(Qt::Horizontal, this));
  quality->setRange(0, 100);
  qualityRow->addWidget(quality, 1);
  qualityRow->addWidget(m_controls.Register(5196, new QLabel(this)));
  form->addRow("jpg质量", qualityRow);
  auto* planRow = new QHBoxLayout;
  planRow->addWidget(m_controls.Register(1253, new QPushButton("保存为方案", this)));
  planRow->addWidget(m_controls.Register(1254, new QPushButton("自动定时扫描", this)));
  form->addRow(planRow);
  auto* subRow = new QHBoxLayout;
  subRow->addWidget(m_controls.Register(5198, new QLineEdit(this)), 1);
  subRow->addWidget(m_controls.Register(1255, new QPushButton("创建", this)));
  subRow->addWidget(m_controls.Register(1256, new QPushButton("+1", this)));
  form->addRow("文件夹名", subRow);
  form->addRow(m_controls.Register(5199, new QCheckBox("扫描到右侧选中目录", this)));
  auto* prefixRow = new QHBoxLayout;
  prefixRow->addWidget(m_controls.Register(5202, new QLineEdit(this)), 1);
  prefixRow->addWidget(m_controls.Register(5205, new QCheckBox("按文件夹", this)));
  form->addRow("前缀 ", prefixRow);
  auto* start = m_controls.Register(5200, new QLineEdit(this));
  form->addRow("起始码", start);
  auto* length = m_controls.Register(5201, new QLineEdit(this));
  // One digit at most, so together with the digits-only validator the length is 0 to 9 or empty.
  length->setMaxLength(1);
  for (QLineEdit* number : {start, length})  // digits only, as typed
    number->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), number));
  form->addRow("编码长度", length);
  form->addRow("后缀 ", m_controls.Register(5203, new QLineEdit(this)));
  auto* example = m_controls.Register(5204, new QLineEdit(this));
  example->setReadOnly(true);
  form->addRow("示例", example);
  auto* scanRow = new QHBoxLayout;
  const std::pair<int, const char*> scans[] = {{1118, "扫描"}, {1120, "插扫"}, {1121, "替扫"}};
  for (const auto& [id, text] : scans) {
    auto* button = m_controls.Register(id, new QPushButton(text, this));
    scanRow->addWidget(button);
    // Button ids to scan modes: 1118 gives 1, 1120 gives 2, and the remaining 1121 gives 3. The
    // lambda copies mode, since the variable ends with the loop pass.
    const int mode = id == 1118 ? 1 : id == 1120 ? 2 : 3;
    connect(button, &QPushButton::clicked, this, [this, mode] {
      if (onStartScan) onStartScan(mode);
    });
  }
  form->addRow(scanRow);

  connect(static_cast<QPushButton*>(Control(3)), &QPushButton::clicked, this, [this] { ChooseScanFolder(); });
  connect(static_cast<QPushButton*>(Control(1255)), &QPushButton::clicked, this,
          [this] { CreateSubFolder(); });
  connect(static_cast<QPushButton*>(Control(1256)), &QPushButton::clicked, this, [this] { NextSubFolder(); });
  connect(static_cast<QPushButton*>(Control(1253)), &QPushButton::clicked, this,
          [this] { OpenPlanDialog(); });
  connect(static_cast<QPushButton*>(Control(1254)), &QPushButton::clicked, this,
          [this] { OpenTimedScanDialog(); });
  // The device and plan lists use activated, which setCurrentIndex does not raise. So
  // FillSourceList can select a device without reconnecting, and FillPlanCombo can select the
  // first plan without applying it.
  connect(List(5184), &QComboBox::activated, this, [this] { SelectScanSource(); });
  connect(List(5191), &QComboBox::activated, this, [this](int index) { ApplyPlanAt(index); });
  // Unlike activated, currentIndexChanged also fires when code sets the row, so ApplyControls has
  // to check m_syncing.
  for (int id : {5185, 5188, 5189, 5190, 5192})
    connect(List(id), &QComboBox::currentIndexChanged, this, [this] { ApplyControls(); });
  connect(List(5193), &QComboBox::currentIndexChanged, this, [this](int index) {
    // While ShowControls runs, the compression list is filled there from m_state; rebuilding it
    // here would replace the items of the plan being shown.
    if (m_syncing) return;
    m_state.formatIndex = index;
    ScanGlobals().settings.ScanFileFormat = index;
    FillCompressionList(m_state);  // the flag stays as it was
    QComboBox* compression = List(5194);
    compression->clear();
    for (const std::string& item : m_state.compressionItems)
      compression->addItem(QString::fromStdString(item));
    // Shows the first item without calling ChooseCompression, which is connected to activated.
    compression->setCurrentIndex(0);
    UpdateExample();
  });
  connect(List(5194), &QComboBox::activated, this,
          [this](int index) { ChooseCompression(m_state, index, ScanGlobals().settings); });
  connect(quality, &QSlider::valueChanged, this, [this](int value) {
    static_cast<QLabel*>(Control(5196))->setText(QString::number(value));
    // The label follows the slider in either case, but the setting is written just for the user's
    // moves.
    if (!m_syncing) ScanGlobals().settings.ScanJpegQuality = static_cast<uint16_t>(value);
  });
  // This box and 5199 need no m_syncing check: ShowControls sets them from the very settings they
  // write, so the echo stores the same on or off.
  connect(sourceUi, &QCheckBox::toggled, this, [](bool on) { ScanGlobals().settings.ScanUseSourceUi = on; });
  connect(static_cast<QCheckBox*>(Control(5199)), &QCheckBox::toggled, this,
          [](bool on) { ScanGlobals().settings.ScanToSelectedFolder = on; });
  // Switching on replaces the prefix with one derived from the folder. Switching off leaves that
  // text in the edit, where NamingChanged then reads it as an ordinary prefix the user may change.
  connect(static_cast<QCheckBox*>(Control(5205)), &QCheckBox::toggled, this, [this](bool on) {
    ScanGlobals().settings.ScanPrefixFromFolder = on;
    Control(5202)->setEnabled(!on);
    NamingChanged();
  });
  // The signal textEdited is raised by typing and not by setText, so filling these edits from code
  // does not come back through here.
  for (int id : {5202, 5200, 5201, 5203})
    connect(Edit(id), &QLineEdit::textEdited, this, [this] { NamingChanged(); });
  // Written by the tree's selection too: only the naming follows, the tree
  // stays as it is.
  connect(Edit(5198), &QLineEdit::textChanged, this, [this] { NamingChanged(); });
  Control(1255)->setToolTip("如果文件夹不存在，就会创建空文件夹");
  Control(1256)->setToolTip("按当前文件夹名称+1，创建一个新文件夹");
  Control(5199)->setToolTip("勾选后，文件夹会随右侧目录选中项改变");
  Control(5205)->setToolTip("勾选后，用当前扫描文件夹名作前缀");

  AddBuiltInPlan(m_plans);
  LoadScanPlans(m_workFolder / kScanConfigFile, m_plans);
  FillPlanCombo();
}

// Combo rows and m_plans indices must match, because ApplyPlanAt takes the chosen row as the
// plan's index. Call this after adding or deleting plans. With no plans the selection is -1.
void CScanSettingPage::FillPlanCombo() {
  QComboBox* list = List(5191);
  list->clear();
  for (const ScanPlan& plan : m_plans) list->addItem(QString::fromStdString(plan.name));
  list->setCurrentIndex(m_plans.empty() ? -1 : 0);
}

// A failed write is reported and nothing is rolled back: the plans in memory stay as edited.
void CScanSettingPage::SavePlans() {
  if (!SaveScanPlans(m_workFolder / kScanConfigFile, m_plans))
    ui::Services().MessageBox(this, kPlanSaveFailed, ui::kCaptionNotice, ui::MB_OK);
}

// Starts from a copy of m_state so that members not read below keep their values, then overwrites
// the rest from the controls. The page itself is not changed, so a refused plan name has no effect
// on it.
ScanPageControls CScanSettingPage::CaptureControls() const {
  ScanPageControls c = m_state;
  c.dpiIndex = List(5185)->currentIndex();
  c.autoScan = static_cast<QCheckBox*>(Control(5187))->isChecked();
  c.paperIndex = List(5188)->currentIndex();
  c.duplexIndex = List(5189)->currentIndex();
  c.depthIndex = List(5190)->currentIndex();
  c.colourIndex = List(5192)->currentIndex();
  c.formatIndex = List(5193)->currentIndex();
  c.compressionItems.clear();
  for (int i = 0; i < List(5194)->count(); ++i)
    c.compressionItems.push_back(List(5194)->itemText(i).toStdString());
  c.compressionIndex = List(5194)->currentIndex();
  c.jpegQuality = static_cast<QSlider*>(Control(5195))->value();
  c.useSourceUi = static_cast<QCheckBox*>(Control(5186))->isChecked();
  return c;
}

void CScanSettingPage::OpenPlanDialog() {
  // The dialog works on m_plans through the page reference. Its done() refills the combo and saves
  // before exec returns.
  CScanSetModuleDlg dialog(*this, this);
  dialog.exec();
}

void CScanSettingPage::OpenTimedScanDialog() {
  CScanAutoByTimerDlg dialog(this, TheScanWindowValues().timedScan, this);
  dialog.exec();
}

// Mode 1 is what the "扫描" button passes. Any other message is ignored, and the result is 0 in all
// cases.
intptr_t CScanSettingPage::OnMessage(unsigned msg, uintptr_t, intptr_t) {
  if (msg == WM_TIMED_SCAN && onStartScan) onStartScan(1);
  return 0;
}

// The cast is unchecked, so the id must have been registered with a QComboBox; Edit asks the same
// for a QLineEdit.
QComboBox* CScanSettingPage::List(int id) const {
  return static_cast<QComboBox*>(Control(id));
}

QLineEdit* CScanSettingPage::Edit(int id) const {
  return static_cast<QLineEdit*>(Control(id));
}

// The velodoc:: prefix is needed because the member function hides the free one of the same name.
// The free function fills m_state from the settings, and ShowControls then displays it.
void CScanSettingPage::SyncControls() {
  velodoc::SyncControls(ScanGlobals().settings, m_state);
  ShowControls();
}

// The controls show a plan as it was applied: its compression item and its
// "自动连续扫描" as the plan holds them, not as the settings read back.
void CScanSettingPage::ApplyPlanAt(int index) {
  // Changes both m_state and the settings, so ShowControls, which draws on both, must come after
  // it.
  ApplyPlan(m_plans, index, m_state, ScanGlobals().settings);
  ShowControls();
}

void CScanSettingPage::ShowControls() {
  // Without the flag, setting the DPI row would run ApplyControls, which reads all five lists and
  // would overwrite m_state with the old rows of those not yet set.
  m_syncing = true;
  const ScanSessionSettings& s = ScanGlobals().settings;
  Edit(1000)->setText(QString::fromStdString(s.ScanFolder));
  List(5185)->setCurrentIndex(m_state.dpiIndex);
  List(5188)->setCurrentIndex(m_state.paperIndex);
  List(5189)->setCurrentIndex(m_state.duplexIndex);
  List(5190)->setCurrentIndex(m_state.depthIndex);
  List(5192)->setCurrentIndex(m_state.colourIndex);
  List(5193)->setCurrentIndex(m_state.formatIndex);
  QComboBox* compression = List(5194);
  compression->clear();
  for (const std::string& item : m_state.compressionItems) compression->addItem(QString::fromStdString(item));
  // Has to follow the refill, since clear() drops the selection.
  compression->setCurrentIndex(m_state.compressionIndex);
  static_cast<QSlider*>(Control(5195))->setValue(m_state.jpegQuality);
  // Set directly because valueChanged is not raised when the value stays the same: a quality of 0
  // on a new slider would leave the label blank.
  static_cast<QLabel*>(Control(5196))->setText(QString::number(m_state.jpegQuality));
  static_cast<QCheckBox*>(Control(5186))->setChecked(s.ScanUseSourceUi != 0);
  static_cast<QCheckBox*>(Control(5187))->setChecked(m_state.autoScan);
  static_cast<QCheckBox*>(Control(5199))->setChecked(s.ScanToSelectedFolder != 0);
  static_cast<QCheckBox*>(Control(5205))->setChecked(s.ScanPrefixFromFolder != 0);
  // Set directly for the same reason: toggled is silent when the box already has this state.
  Control(5202)->setEnabled(s.ScanPrefixFromFolder == 0);
  Edit(5198)->setText(QString::fromStdString(s.ScanSubFolder));
  Edit(5202)->setText(QString::fromStdString(s.ScanFilePrefix));
  Edit(5200)->setText(QString::number(s.ScanStartCode));
  Edit(5201)->setText(QString::number(s.ScanCodeLength));
  Edit(5203)->setText(QString::fromStdString(s.ScanFileSuffix));
  m_syncing = false;
  // NamingChanged returned early while the flag was up, so the example is still the old one until
  // this call.
  UpdateExample();
}

// Copies all five lists whichever one changed. A row of -1 means no selection; DPI, depth and
// colour then keep their former setting, which also avoids indexing the arrays with -1.
void CScanSettingPage::ApplyControls() {
  if (m_syncing) return;
  ScanSessionSettings& s = ScanGlobals().settings;
  m_state.dpiIndex = List(5185)->currentIndex();
  m_state.paperIndex = List(5188)->currentIndex();
  m_state.duplexIndex = List(5189)->currentIndex();
  m_state.depthIndex = List(5190)->currentIndex();
  m_state.colourIndex = List(5192)->currentIndex();
  if (m_state.dpiIndex >= 0) s.ScanDpi = kScanDpiItems[m_state.dpiIndex];
  // Row 1, "双面", gives 1; row 0 and no selection both give 0.
  s.ScanDuplex = static_cast<int16_t>(m_state.duplexIndex == 1);
  if (m_state.depthIndex >= 0) s.ScanBitDepth = static_cast<uint16_t>(kScanDepthItems[m_state.depthIndex]);
  // The row itself is the stored value: "B/W" 0, "灰度" 1, "RGB" 2. Reordering the items would
  // change what is stored.
  if (m_state.colourIndex >= 0) s.ScanPixelType = static_cast<uint16_t>(m_state.colourIndex);
}

void CScanSettingPage::NamingChanged() {
  if (m_syncing) return;
  ScanSessionSettings& s = ScanGlobals().settings;
  // Stored before the prefix is worked out, because FolderPrefix below takes the sub-folder from
  // the settings.
  s.ScanSubFolder = Text(Edit(5198));
  s.ScanStartCode = NamingEditNumber(Text(Edit(5200)));
  s.ScanCodeLength = NamingEditNumber(Text(Edit(5201)));
  s.ScanFileSuffix = Text(Edit(5203));
  if (s.ScanPrefixFromFolder) {
    s.ScanFilePrefix = FolderPrefix(s.ScanSubFolder, s.ScanFolder);
    m_syncing = true;
    Edit(5202)->setText(QString::fromStdString(s.ScanFilePrefix));
    m_syncing = false;
  } else {
    s.ScanFilePrefix = Text(Edit(5202));
  }
  UpdateExample();
}

void CScanSettingPage::UpdateExample() {
  Edit(5204)->setText(QString::fromStdString(velodoc::UpdateExample(ScanGlobals().settings)));
}

void CScanSettingPage::FillSourceList(ScanSession& session) {
  // Combo rows and m_devices are filled in the same order, so a row can be used as an index into
  // m_devices until the next call.
  m_devices = session.FillSourceList();
  QComboBox* list = List(5184);
  list->clear();
  m_shownDevice = -1;
  for (size_t i = 0; i < m_devices.size(); ++i) {
    list->addItem(QString::fromStdString(m_devices[i].name));
    // If several devices were marked selected, the last would win. With none marked the first row
    // is shown, and with no devices -1 leaves the list without a selection.
    if (m_devices[i].selected) m_shownDevice = static_cast<int>(i);
  }
  if (m_shownDevice < 0 && !m_devices.empty()) m_shownDevice = 0;
  list->setCurrentIndex(m_shownDevice);
}

void CScanSettingPage::SelectScanSource() {
  QComboBox* list = List(5184);
  const int row = list->currentIndex();
  if (row < 0 || row >= static_cast<int>(m_devices.size())) return;
  // The callback gets the device's own index, which need not equal its row. An unset callback
  // counts as a refusal, so the list goes back to the device shown before.
  if (onChooseDevice && onChooseDevice(m_devices[row].index)) {
    m_shownDevice = row;
    return;
  }
  list->setCurrentIndex(m_shownDevice);  // refused during a session: the current device again
}

void CScanSettingPage::ChooseScanFolder() {
  ScanSessionSettings& s = ScanGlobals().settings;
  std::filesystem::path chosen;
  // Cancelling leaves the setting, the stored folder and the tree untouched.
  if (!ui::Services().ChooseFolder(this, kChooseFolderTitle, PathFromUtf8(s.ScanFolder), chosen)) return;
  s.ScanFolder = PathToUtf8(chosen);
  KeepScanFolder(m_workFolder, s.ScanFolder);
  // The setting already holds the new folder, so this shows it in the read-only edit and refreshes
  // the example.
  SyncControls();
  if (onFolderChanged) onFolderChanged({});
}

void CScanSettingPage::SetSubFolderText(const std::string& text) {
  // A changed text raises textChanged, and NamingChanged then stores the sub-folder and updates
  // the example. Setting the same text again does nothing.
  Edit(5198)->setText(QString::fromStdString(text));
}

void CScanSettingPage::CreateAndShow(const std::string& subFolder) {
  const ScanSessionSettings& s = ScanGlobals().settings;
  // With no scan folder the path would be relative, and the folder would be made under the
  // process's current directory.
  if (s.ScanFolder.empty()) return;
  const fs::path folder = PathFromUtf8(s.ScanFolder) / PathFromUtf8(subFolder);
  std::error_code ec;
  // Creates missing parents too, and an existing folder is no error. The error_code overload keeps
  // a failure from throwing, and the callback below is called either way.
  fs::create_directories(folder, ec);  // a folder that cannot be made is not reported
  if (onFolderChanged) onFolderChanged(PathToUtf8(folder));
}

void CScanSettingPage::CreateSubFolder() {
  CreateAndShow(ScanGlobals().settings.ScanSubFolder);
}

void CScanSettingPage::NextSubFolder() {
  const auto next = NextNumberedFolder(ScanGlobals().settings.ScanSubFolder);
  // No value means the current name cannot be counted up; the user is told and nothing is created.
  if (!next) {
    ui::Services().MessageBox(this, kFolderNotNumbered, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  // Goes first so that ScanSubFolder already holds the new name when CreateAndShow has the tree
  // rebuilt.
  SetSubFolderText(*next);
  CreateAndShow(*next);
}

void CScanSettingPage::HandleScanHotkey(int virtualKey, bool ctrlHeld) {
  constexpr int kNumpad1 = 0x61, kNumpad9 = 0x69;
  // Checked before the scan table, so keypad 1 to 9 do not reach it, and Ctrl makes no difference
  // to them. For example, code 0x63 gives index 2, the third plan.
  if (virtualKey >= kNumpad1 && virtualKey <= kNumpad9) {
    const int index = virtualKey - kNumpad1;
    // A digit beyond the last plan clears the selection and leaves the settings as they are.
    if (index >= static_cast<int>(m_plans.size())) {
      List(5191)->setCurrentIndex(-1);
      return;
    }
    List(5191)->setCurrentIndex(index);
    // Needed because setCurrentIndex does not raise activated, so the combo's own handler will not
    // apply the plan.
    ApplyPlanAt(index);
    return;
  }
  const ShotKeyEntry* entry = scanKeys ? FindShotKey(*scanKeys, virtualKey, ctrlHeld) : nullptr;
  // Lets through three consecutive operations, which the next line turns into modes 1 to 3:
  // kShotKeyScan + 1 starts mode 2, an insert scan. Other keys in the table are ignored here.
  if (!entry || entry->operation < kShotKeyScan || entry->operation > kShotKeyScan + 2) return;
  if (onStartScan) onStartScan(entry->operation - kShotKeyScan + 1);
}

}  // namespace velodoc
