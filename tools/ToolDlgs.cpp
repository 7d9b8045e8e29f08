/*
 * Builds the option rows of four batch-tool windows and turns what the operator set there into a
 * run on a worker thread. The shared frame supplies folders, progress and closing; a constructor
 * here only adds controls, and the opening step refills them where a window has its own defaults.
 * A start copies control states into a plain options struct, refuses bad input with a box, and
 * hands the struct on with the window itself as the sink. Values kept in members outlive a
 * showing, and the moment each is stored decides whether a refused start changes it.
 */
#include "tools/ToolDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/NumberFormat.h"
#include "core/ProcessSettings.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

using ui::U;

namespace {

// A group box of the options with one row of widgets (labels as texts).
QHBoxLayout* OptionGroup(QVBoxLayout* options, const char* title) {
  // The group is created without a parent: adding it to the layout gives it to the window, and
  // widgets put into the returned row become children of the group, so nothing here is deleted by
  // hand.
  auto* group = new QGroupBox(U(title));
  auto* row = new QHBoxLayout(group);
  options->addWidget(group);
  return row;
}

// The order of the entries matters: callers pass the selected index on as the split mode or the
// cut direction, so moving an entry changes what a selection does.
QComboBox* ListOf(std::initializer_list<const char*> entries) {
  auto* list = new QComboBox;
  for (const char* e : entries) list->addItem(U(e));
  return list;
}

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// ---- A3 cut into A4 ----

CA3CutToA4Dlg::CA3CutToA4Dlg(QWidget* parent)
    : CToolDlg("A3裁剪成A4", ToolCloseGuard::kRefuse, nullptr, parent) {
  QHBoxLayout* position = OptionGroup(Options(), "裁剪位置");
  // Register files the widget under its number, so that Control(1252) finds it, and hands it back
  // for the member.
  m_position = Controls().Register(1252, ListOf({"从中间位置", "分隔线位置优先"}));
  position->addWidget(m_position);
  m_removeLine = Controls().Register(1323, new QCheckBox(U("去除黑色分隔线")));
  position->addWidget(m_removeLine);
  m_middleBlank = Controls().Register(1324, new QCheckBox(U("无分隔线按中间空白中线")));
  // Hidden explicitly, so it stays hidden when the window around it is shown.
  m_middleBlank->setVisible(false);
  position->addWidget(m_middleBlank);
  // Connected only after the list is filled and both check boxes exist, because the handler uses
  // both and filling the list already changes the index.
  connect(m_position, &QComboBox::currentIndexChanged, this, [this] { OnSplitPositionChanged(); });

  QHBoxLayout* threshold = OptionGroup(Options(), "内容阈值");
  threshold->addWidget(new QLabel(U("当阈值小于")));
  m_threshold = Controls().Register(1352, new QLineEdit);
  threshold->addWidget(m_threshold);
  threshold->addWidget(new QLabel(U("（范围[0, 254]) 表示内容")));

  QHBoxLayout* tolerance = OptionGroup(Options(), "允许宽高误差");
  tolerance->addWidget(new QLabel(U("误差大小[0,50]")));
  m_tolerance = Controls().Register(7061, new QLineEdit);
  tolerance->addWidget(m_tolerance);
  tolerance->addWidget(new QLabel(U("%")));
}

// The run must end here and not in the base destructor: by then m_run is destroyed and Run() no
// longer reaches this class.
CA3CutToA4Dlg::~CA3CutToA4Dlg() {
  StopRun();
}

// Only the tolerance comes back from its member; position, threshold and the boxes return to fixed
// defaults at each opening, whatever the last start used.
void CA3CutToA4Dlg::OnInitDialog() {
  CToolDlg::OnInitDialog();
  m_position->setCurrentIndex(1);
  m_tolerance->setText(Text(FormatFloat2(m_fTolerance)));
  m_removeLine->setChecked(true);
  m_middleBlank->setChecked(false);
  m_threshold->setText(U("240"));
  // Called directly because setCurrentIndex(1) sends no signal when the index is already 1, as on
  // a reopening without a change.
  OnSplitPositionChanged();
}

// Index 0 cuts from the middle, where separator options have no meaning, so both boxes are greyed;
// their ticks are kept.
void CA3CutToA4Dlg::OnSplitPositionChanged() {
  const bool separator = m_position->currentIndex() != 0;
  m_removeLine->setEnabled(separator);
  m_middleBlank->setEnabled(separator);
}

// Position and threshold are stored before the checks, so a refused start still updates them.
// Folders are checked before the tolerance, so only one box appears at a time.
void CA3CutToA4Dlg::OnStart() {
  m_nSplitPosition = m_position->currentIndex();
  m_bMiddleBlankLine = m_middleBlank->isChecked() ? 1 : 0;
  m_nThreshold = ParseIntLenient(m_threshold->text().toStdString());
  ToolRunRequest request;
  if (!ReadFolders(request)) return;
  // The member can be passed directly since a refusal leaves it untouched: with 5 stored and "60"
  // typed, the box appears and the next opening shows 5 again.
  if (!ReadTolerancePercent(m_tolerance->text().toStdString(), m_fTolerance)) {
    ui::AfxMessageBox(kRefuseTolerance);
    return;
  }
  A3CutOptions options;
  options.tolerancePercent = m_fTolerance;
  options.split.splitMode = m_nSplitPosition;
  options.split.darkThreshold = m_nThreshold;
  options.settings = TheProcessSettings();
  Started(StartA3Cut(m_run, request, options, *this));
}

// ---- Cut in half ----

CCutInHalfDlg::CCutInHalfDlg(QWidget* parent)
    : CToolDlg("纸张对半切分", ToolCloseGuard::kRefuse, nullptr, parent) {
  QHBoxLayout* cut = OptionGroup(Options(), "裁剪位置");
  cut->addWidget(new QLabel(U("切开方向")));
  m_direction = Controls().Register(1253, ListOf({"从较大的方向切开", "从横方向切开", "从竖方向切开"}));
  cut->addWidget(m_direction);
  cut->addWidget(new QLabel(U("切掉中线宽度")));
  m_strip = Controls().Register(1112, new QLineEdit);
  cut->addWidget(m_strip);
  cut->addWidget(new QLabel(U("毫米")));
}

CCutInHalfDlg::~CCutInHalfDlg() {
  StopRun();
}

// Both controls are refilled from the values of the last start, so this window reopens as it was
// last used.
void CCutInHalfDlg::OnInitDialog() {
  CToolDlg::OnInitDialog();
  m_direction->setCurrentIndex(m_cutDirection);
  m_strip->setText(Text(FormatFloat1(m_stripWidthMm)));
}

// Both values are stored before the folder check: choosing index 2 and being refused for an empty
// folder still brings index 2 back at the next opening.
void CCutInHalfDlg::OnStart() {
  m_stripWidthMm = static_cast<float>(ParseDoubleLenient(m_strip->text().toStdString()));
  m_cutDirection = m_direction->currentIndex();
  ToolRunRequest request;
  if (!ReadFolders(request)) return;
  HalfCutOptions options;
  options.cut.stripWidthMm = m_stripWidthMm;
  options.cut.direction = m_cutDirection;
  options.settings = TheProcessSettings();
  Started(StartHalfCut(m_run, request, options, *this));
}

// ---- Multi-page TIFF ----

CMultiPageTiffDlg::CMultiPageTiffDlg(QWidget* parent)
    : CToolDlg("合成多页TIFF", ToolCloseGuard::kRefuse, nullptr, parent) {
  Options()->addWidget(new QLabel(U("同一个文件夹的图片合成一张多页TIFF，以 文件夹名 命名")));
}

CMultiPageTiffDlg::~CMultiPageTiffDlg() {
  StopRun();
}

// A list of 5 gives the progress text for 0 to 4 and the completion text for 5. The worker can
// report 5 twice, after the last item and at the end, and both give the completion text.
std::string CMultiPageTiffDlg::ProgressLine(int done, int total) {
  return done < total ? MultiPageProgressText(done, total) : MultiPageDoneText(done, total);
}

void CMultiPageTiffDlg::OnStart() {
  ToolRunRequest request;
  if (!ReadFolders(request)) return;
  MultiPageTiffOptions options;
  options.tiffCompress = TheProcessSettings().filesave.tiffcompress;
  options.jpegQuality = TheProcessSettings().filesave.jpgquality;
  // Of the four windows only this one passes a text for an empty list; the others start nothing
  // without a box.
  Started(StartMultiPageTiff(m_run, request, options, *this), kNothingToMerge);
}

// ---- Page-size statistics ----

CImgStatisticBySizeDlg::CImgStatisticBySizeDlg(QWidget* parent)
    : CToolDlg("幅面统计", ToolCloseGuard::kConfirm, kAskCloseWhileRunning, parent) {
  QHBoxLayout* formats = OptionGroup(Options(), "文件格式选择");
  m_tiff = Controls().Register(7050, new QCheckBox(U("TIFF/TIF")));
  m_jpeg = Controls().Register(7051, new QCheckBox(U("JPG/JPEG")));
  formats->addWidget(m_tiff);
  formats->addWidget(m_jpeg);
  QHBoxLayout* papers = OptionGroup(Options(), "要统计的纸张");
  m_a4 = Controls().Register(7054, new QCheckBox(U("A4")));
  m_a3 = Controls().Register(7053, new QCheckBox(U("A3")));
  m_a2 = Controls().Register(7052, new QCheckBox(U("A2")));
  for (QCheckBox* box : {m_a4, m_a3, m_a2}) papers->addWidget(box);
  QHBoxLayout* report = OptionGroup(Options(), "格式");
  // The two radio buttons share the group as parent, which makes them exclude each other; setting
  // or reading one is therefore enough.
  m_csv = Controls().Register(7058, new QRadioButton(U("CSV")));
  m_xlsx = Controls().Register(7059, new QRadioButton(U("XLSX")));
  report->addWidget(m_csv);
  report->addWidget(m_xlsx);
  QHBoxLayout* tolerance = OptionGroup(Options(), "允许误差");
  tolerance->addWidget(new QLabel(U("误差大小[0,50]")));
  m_tolerance = Controls().Register(7061, new QLineEdit);
  tolerance->addWidget(m_tolerance);
  tolerance->addWidget(new QLabel(U("%")));
}

// The run sits inside m_tool here, so it has to be stopped before that member goes.
CImgStatisticBySizeDlg::~CImgStatisticBySizeDlg() {
  StopRun();
}

// Formats, papers and report type start from fixed defaults at each opening, with A2 left out;
// only the tolerance is carried over.
void CImgStatisticBySizeDlg::OnInitDialog() {
  CToolDlg::OnInitDialog();
  for (QCheckBox* box : {m_tiff, m_jpeg, m_a3, m_a4}) box->setChecked(true);
  m_a2->setChecked(false);
  m_csv->setChecked(true);
  m_tolerance->setText(Text(FormatFloat2(m_fTolerance)));
}

// The checks run in the order folders, formats, papers, tolerance, and the first that fails ends
// the start. The paper flags are stored before their own check, so they show the last attempt,
// even a refused one.
void CImgStatisticBySizeDlg::OnStart() {
  ToolRunRequest request;
  if (!ReadFolders(request)) return;
  PageSizeOptions options;
  options.tiff = m_tiff->isChecked();
  options.jpeg = m_jpeg->isChecked();
  if (!options.tiff && !options.jpeg) {
    ui::AfxMessageBox(kRefuseNoFormat);
    return;
  }
  m_bA2 = m_a2->isChecked();
  m_bA3 = m_a3->isChecked();
  m_bA4 = m_a4->isChecked();
  if (!m_bA2 && !m_bA3 && !m_bA4) {
    ui::AfxMessageBox(kRefuseNoPaper);
    return;
  }
  if (!ReadTolerancePercent(m_tolerance->text().toStdString(), m_fTolerance)) {
    ui::AfxMessageBox(kRefuseTolerance);
    return;
  }
  options.a2 = m_bA2;
  options.a3 = m_bA3;
  options.a4 = m_bA4;
  options.tolerancePercent = m_fTolerance;
  // CSV is the default tick, so XLSX is simply the case where CSV is off.
  options.xlsx = !m_csv->isChecked();
  Started(m_tool.Start(request, options, *this));
}

}  // namespace velodoc
