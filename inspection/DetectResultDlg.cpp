/*
 * Builds and runs the modal window that browses saved result files. Opening it fills the list from
 * the check folder; selecting a row reads that file into the model's Browser(), and the summary,
 * review, copy and export all work from that shared header and list. m_selectionMark ties the
 * parts together: it indexes m_entries, so list rows and entries must keep the same order. It is
 * set by a selection change, goes back to -1 when the list is rebuilt, and each button checks it
 * first through HasSelection.
 */
#include "inspection/DetectResultDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <system_error>

#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "inspection/DetectExport.h"
#include "inspection/DetectReport.h"
#include "inspection/ItemFiles.h"
#include "manual/ManualDlg.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

namespace {

using ui::U;

}  // namespace

// Only the widgets are made here. Their contents, and the window icon held in m_icon, are set by
// OnInitDialog each time the window opens.
CDetectResultDlg::CDetectResultDlg(CInspectionModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setObjectName("CDetectResultDlg");
  setWindowTitle(U("质检结果"));
  ui::UseDialogFont(*this);
  m_icon = style()->standardIcon(QStyle::SP_FileDialogInfoView);
  BuildControls();
}

// Defined here because the header only forward-declares CManualDlg: deleting it through the
// unique_ptr needs the complete type.
CDetectResultDlg::~CDetectResultDlg() = default;

QWidget* CDetectResultDlg::Control(int id) const {
  return m_controls.Find(id);
}

// Each control is registered under its number as it is made, because the button row at the end is
// put together by looking the numbers up.
void CDetectResultDlg::BuildControls() {
  auto reg = [this](int id, QWidget* w) { m_controls.Register(id, w); };
  auto button = [this](int id, const char* text, QStyle::StandardPixmap icon) {
    return m_controls.Register(id, ui::PlainButton(*this, text, icon));
  };

  auto* root = new QVBoxLayout(this);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel(U("质检结果文件保存在工作目录下的check文件夹:"), this));
  m_folder = new QLabel(this);
  m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  reg(1284, m_folder);
  folderRow->addWidget(m_folder, 1);
  root->addLayout(folderRow);

  auto* group = new QGroupBox(U("质检结果"), this);
  auto* columns = new QHBoxLayout(group);
  m_list = new QListWidget(this);
  reg(1285, m_list);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setFont(ui::YaHeiFont(15));
  columns->addWidget(m_list, 2);
  auto* right = new QVBoxLayout;
  m_source = new QLineEdit(this);
  m_source->setReadOnly(true);
  reg(1000, m_source);
  right->addWidget(m_source);
  m_summaryEdit = new QPlainTextEdit(this);
  m_summaryEdit->setReadOnly(true);
  m_summaryEdit->setFont(ui::YaHeiFont(15));
  reg(1289, m_summaryEdit);
  right->addWidget(m_summaryEdit, 1);
  columns->addLayout(right, 3);
  root->addWidget(group, 1);

  auto* buttons = new QHBoxLayout;
  connect(button(1287, "删除", QStyle::SP_TrashIcon), &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(button(1288, "打开所在文件夹", QStyle::SP_DirOpenIcon), &QPushButton::clicked, this,
          [this] { OnOpenFolder(); });
  m_filter = new QComboBox(this);
  reg(1253, m_filter);
  connect(button(9, "逐页查看处理", QStyle::SP_FileDialogDetailedView), &QPushButton::clicked, this,
          [this] { OnReview(); });
  connect(button(10, "导出不合格文件", QStyle::SP_DialogSaveButton), &QPushButton::clicked, this,
          [this] { OnExportFailing(); });
  m_format = new QComboBox(this);
  reg(1252, m_format);
  connect(button(8, "导出结果", QStyle::SP_DialogSaveButton), &QPushButton::clicked, this,
          [this] { OnExportResults(); });
  // These two loops set the order on screen, not the order of creation above. A number listed here
  // must already be registered.
  for (int id : {1287, 1288}) buttons->addWidget(Control(id));
  buttons->addStretch(1);
  for (int id : {1253, 9, 10, 1252, 8}) buttons->addWidget(Control(id));
  root->addLayout(buttons);

  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  resize(760, 480);
}

// ---------------------------------------------------------------------------
// Opening, the file list and the summary

int CDetectResultDlg::DoModal() {
  // Runs before every exec, so a dialog object opened again lists the files present now and starts
  // without a selection.
  OnInitDialog();
  return exec();
}

void CDetectResultDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  m_folder->setText(QString::fromStdString(PathToUtf8(m_model.CheckFolder())));
  m_source->clear();
  m_format->clear();
  // "xlsx" must stay at index 0: OnExportResults tests the index, not the text.
  m_format->addItems({"xlsx", "csv"});
  m_format->setCurrentIndex(0);
  m_filter->clear();
  // The order matters: OnReview passes the index on as the review filter, so 0 means all files, 1
  // the failing and 2 the passing ones.
  m_filter->addItems({U("所有文件"), U("不合格文件"), U("合格文件")});
  m_filter->setCurrentIndex(0);
  BuildFileList();
  // The summary stays empty until a row is selected.
  m_summary.clear();
  m_summaryEdit->clear();
}

void CDetectResultDlg::BuildFileList() {
  // A row number from the old list could point at a different file in the new one, so the mark is
  // dropped first.
  m_selectionMark = -1;
  {
    // With signals blocked, clearing and refilling cannot run OnSelectionChanged while the rows
    // and m_entries disagree.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    // Without a configuration folder the list is simply empty; the folder is not searched.
    m_entries = m_model.CheckFolder().empty() ? std::vector<DetectResultFileEntry>()
                                              : ListDetectResultFiles(m_model.CheckFolder());
    for (const DetectResultFileEntry& e : m_entries) m_list->addItem(QString::fromStdString(e.displayName));
  }
}

void CDetectResultDlg::OnSelectionChanged() {
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;  // the mark stays on the row selected last
  const int row = m_list->row(selected.front());
  if (row < 0 || row >= static_cast<int>(m_entries.size())) return;
  m_selectionMark = row;
  DetectResultBrowser& browser = m_model.Browser();
  // The result goes into the model's browser, not into the dialog, so review and exports use the
  // same header and list without reading the file again.
  ReadCheckResultFile(browser, PathToUtf8(m_entries[static_cast<size_t>(row)].path), browser.list);
  RefreshSummary();
}

// Formats what the browser already holds and does not read the file. After OnDelete the mark is
// -1, so the text becomes the "no file selected" one.
void CDetectResultDlg::RefreshSummary() {
  if (m_selectionMark < 0 || m_selectionMark >= static_cast<int>(m_entries.size())) {
    m_summary = kTextNoFileSelected;
  } else {
    const DetectResultBrowser& browser = m_model.Browser();
    m_summary = FormatDetectSummary(browser.header, browser.list);
    m_source->setText(QString::fromStdString(browser.header.path));
  }
  m_summaryEdit->setPlainText(ui::TextForEdit(m_summary));
}

// Tests the mark, not the highlighted row, so the buttons still act on the last row after the
// highlight is gone. With 3 entries, marks 0 to 2 pass and -1 fails. The notice is shown here, so
// callers just return on false.
bool CDetectResultDlg::HasSelection() {
  if (m_selectionMark >= 0 && m_selectionMark < static_cast<int>(m_entries.size())) return true;
  Notice(kTextSelectAFile);
  return false;
}

void CDetectResultDlg::Notice(const std::string& text) {
  ui::MessageBox(this, text, ui::kCaptionNotice, ui::MB_OK);
}

// `folder` goes in as the previous choice and is overwritten only once the new path proves to be a
// directory; on false it is unchanged.
bool CDetectResultDlg::ChooseFolder(std::filesystem::path& folder) {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, kTextChooseSaveFolder, folder, chosen)) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(chosen, ec)) return false;
  folder = chosen;
  return true;
}

// ---------------------------------------------------------------------------
// The buttons

void CDetectResultDlg::OnDelete() {
  if (!HasSelection()) return;
  std::error_code ec;
  // The error_code form does not throw, and a file that is already gone counts as no error.
  std::filesystem::remove(m_entries[static_cast<size_t>(m_selectionMark)].path, ec);
  if (ec) LogInfo("result file not deleted: %s", ec.message().c_str());
  // The list is read from the folder again even after a failure, so a file that could not be
  // deleted shows up again. No neighbouring row is selected in its place.
  BuildFileList();
  RefreshSummary();
}

void CDetectResultDlg::OnOpenFolder() {
  if (!HasSelection()) return;
  // The folder comes from the file: only a folder is shown, never a file
  // started.
  const std::filesystem::path folder = PathFromUtf8(m_model.Browser().header.path);
  std::error_code ec;
  // An empty path in the header and a source folder that no longer exists both end here, with a
  // log line and no message box.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    LogInfo("not opened, no folder: %s", m_model.Browser().header.path.c_str());
    return;
  }
  ui::OpenInFileManager(folder);
}

void CDetectResultDlg::OnReview() {
  if (!HasSelection()) return;
  // The window is made once and kept, so everything that depends on the selected file or the
  // filter has to be set again below before each DoModal.
  if (!m_review) m_review = std::make_unique<CManualDlg>(this, m_model.WorkFolder());
  m_review->ManualMode = kManualFromInspection;
  m_review->ReviewFilter = m_filter->currentIndex();
  m_review->ModeFolder = m_model.Browser().header.path;
  // Points at the model's own browser, not a copy, so the review works on the very list that the
  // summary and exports use.
  m_review->Review = &m_model.Browser();
  m_review->DoModal();
}

void CDetectResultDlg::OnExportFailing() {
  if (!HasSelection()) return;
  // Copies and exports each keep their own folder, so choosing one does not change the other's
  // last choice.
  if (!ChooseFolder(m_copyFolder)) return;
  const DetectResultBrowser& browser = m_model.Browser();
  Notice(CopyFailingFiles(browser.header, browser.list, m_copyFolder).message);
}

void CDetectResultDlg::OnExportResults() {
  if (!HasSelection()) return;
  if (!ChooseFolder(m_exportFolder)) return;
  const DetectResultBrowser& browser = m_model.Browser();
  const std::string& name = m_entries[static_cast<size_t>(m_selectionMark)].displayName;
  // Index 0 is XLSX, any other index CSV, matching the order filled in by OnInitDialog.
  const DetectExportResult r =
      m_format->currentIndex() == 0
          ? ExportDetectResultsXlsx(m_exportFolder, name, browser.header, browser.list)
          : ExportDetectResultsCsv(m_exportFolder, name, browser.header, browser.list);
  Notice(r.message);
}

}  // namespace velodoc
