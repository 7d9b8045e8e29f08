/*
 * Runs the modal settings window over a CInspectionModel held by reference. The constructor builds
 * the controls once; each DoModal then refills them from the model before showing the window.
 * Ticking an inspection box, pressing the default button or choosing a resume file changes the
 * model at once, while typed criteria stay in their page until OnSave stores the page shown.
 * m_page ties these together: ShowPage sets it, and OnSave and OnDefault act on the page it names.
 */
#include "inspection/DetectDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Files.h"
#include "core/MainWindowServices.h"
#include "inspection/DetectCriteria.h"
#include "inspection/DetectPages.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

namespace {

using ui::U;

const QColor kOrange(200, 127, 0);

// The page buttons {id, text, page}; those of pages 2 and 3 are hidden.
struct PageButton {
  int id;
  const char* text;
  int page;
};
// The array order is the order of the buttons in the row; the page number, not the position,
// selects the page.
constexpr PageButton kPageButtons[] = {{1231, "倾斜", 1},     {1232, "白边", 2},     {1233, "杂色边", 3},
                                       {1234, "黑边", 4},     {1236, "污点", 5},     {1237, "白页", 6},
                                       {1242, "文本倒置", 7}, {1238, "幅面尺寸", 8}, {1239, "DPI", 9}};

// The seven inspection boxes {id, text, check bit}.
struct ItemBox {
  int id;
  const char* text;
  int32_t bit;
};
// Each box stands for one check bit of the settings; OnCheckBox and SyncCheckBoxes both walk this
// table, so a new entry needs no further wiring in either.
constexpr ItemBox kItemBoxes[] = {{1165, "校正检测", kCheckSkew},
                                  {1168, "黑边检测", kCheckBlackBorder},
                                  {1170, "污点检测", kCheckStains},
                                  {1171, "白页检测", kCheckBlankPage},
                                  {1172, "文本倒置检测", kCheckTextAngle},
                                  {1173, "幅面尺寸检测", kCheckPaperSize},
                                  {9119, "DPI检测", kCheckDpi}};

constexpr int kStatusTimerMs = 3000;

}  // namespace

// The model is kept by reference and must outlive the window. Child widgets and the timer belong
// to their Qt parents, so none of the raw pointers is deleted here.
CDetectDlg::CDetectDlg(CInspectionModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setObjectName("CDetectDlg");
  setWindowTitle(U("质检"));
  ui::UseDialogFont(*this);
  m_icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  m_statusTimer = new QTimer(this);
  m_statusTimer->setObjectName("statusTimer");
  // Single shot: the status text is hidden once per start and the timer then rests.
  m_statusTimer->setSingleShot(true);
  m_statusTimer->setInterval(kStatusTimerMs);
  connect(m_statusTimer, &QTimer::timeout, this, [this] { OnStatusTimer(); });
  BuildControls();
}

CDetectDlg::~CDetectDlg() = default;

QWidget* CDetectDlg::Control(int id) const {
  return m_controls.Find(id);
}

// Slot 0 of m_pages is unused, so the page number serves as the index; the range check keeps other
// numbers from reaching the array.
CDetectPage* CDetectDlg::Page(int page) const {
  return page >= 1 && page <= kDetectPageCount ? m_pages[page] : nullptr;
}

void CDetectDlg::BuildControls() {
  auto reg = [this](int id, QWidget* w) { m_controls.Register(id, w); };
  // Creates a button on the window and registers it under its id, which lets later code fetch it
  // through Control.
  auto button = [this](int id, const char* text, QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
    return m_controls.Register(id, ui::PlainButton(*this, text, icon));
  };

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(6);

  auto* pageRow = new QHBoxLayout;
  for (const PageButton& p : kPageButtons) {
    QPushButton* b = button(p.id, p.text);
    const int page = p.page;
    connect(b, &QPushButton::clicked, this, [this, page] { ShowPage(page); });
    // The hidden buttons are still built, registered and connected, so their ids resolve and
    // ShowPage still accepts pages 2 and 3.
    if (page == 2 || page == 3) b->hide();
    pageRow->addWidget(b);
  }
  pageRow->addStretch(1);
  root->addLayout(pageRow);

  auto* boxRow = new QHBoxLayout;
  for (const ItemBox& box : kItemBoxes) {
    auto* c = new QCheckBox(U(box.text), this);
    reg(box.id, c);
    const int id = box.id;
    connect(c, &QCheckBox::clicked, this, [this, id] { OnCheckBox(id); });
    boxRow->addWidget(c);
  }
  boxRow->addStretch(1);
  root->addLayout(boxRow);

  m_title = new QLabel(this);
  reg(6223, m_title);
  m_title->setFont(ui::YaHeiFont(17));
  ui::SetTextColour(m_title, kOrange);
  root->addWidget(m_title);

  m_stack = new QStackedWidget(this);
  // Index and page number must agree with kPageButtons, since ShowPage looks pages up by that
  // number.
  m_pages[1] = new CDetectCorrectPage(m_stack);
  m_pages[2] = new CDetectWhiteEdgePage(m_stack);
  m_pages[3] = new CDetectEdgeByBkColorPage(m_stack);
  m_pages[4] = new CDetectBlackBorderPage(m_stack);
  m_pages[5] = new CDetectStainsPage(m_stack);
  m_pages[6] = new CDetectBlankPage(m_stack);
  m_pages[7] = new CDetectTextAnglePage(m_stack);
  m_pages[8] = new CDetectSizePage(m_stack);
  m_pages[9] = new CDetectDpiPage(m_stack);
  for (int i = 1; i <= kDetectPageCount; ++i) m_stack->addWidget(m_pages[i]);
  root->addWidget(m_stack, 1);

  auto* actionRow = new QHBoxLayout;
  m_status = new QLabel(this);
  reg(1009, m_status);
  ui::SetTextColour(m_status, kOrange);
  m_status->hide();
  actionRow->addWidget(m_status, 1);
  // The two buttons are created and connected first and fetched by id below to be placed, after
  // the stretching status label, at the right end of the row.
  connect(button(1124, "保存", QStyle::SP_DialogSaveButton), &QPushButton::clicked, this,
          [this] { OnSave(); });
  connect(button(5133, "默认", QStyle::SP_DialogResetButton), &QPushButton::clicked, this,
          [this] { OnDefault(); });
  root->addLayout(actionRow);
  actionRow->addWidget(Control(1124));
  actionRow->addWidget(Control(5133));

  auto* resumeRow = new QHBoxLayout;
  resumeRow->addWidget(new QLabel(U("在之前的检测结果基础上继续检测："), this));
  m_resume = new QLineEdit(this);
  // Read-only: the path changes only through the open and clear buttons, which keeps the field and
  // the model in step.
  m_resume->setReadOnly(true);
  reg(1302, m_resume);
  resumeRow->addWidget(m_resume, 1);
  connect(button(1119, "打开...", QStyle::SP_DirOpenIcon), &QPushButton::clicked, this,
          [this] { OnOpenResumeFile(); });
  connect(button(1120, "清除", QStyle::SP_DialogDiscardButton), &QPushButton::clicked, this,
          [this] { OnClearResumeFile(); });
  resumeRow->addWidget(Control(1119));
  resumeRow->addWidget(Control(1120));
  root->addLayout(resumeRow);

  resize(640, 420);
}

// ---------------------------------------------------------------------------
// Opening and pages

int CDetectDlg::DoModal() {
  // Must come before exec, which blocks until the window closes; otherwise a reopened window would
  // show the values left from its last use.
  OnInitDialog();
  return exec();
}

void CDetectDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  // Reloading drops text that was typed but not saved before the last close.
  for (int i = 1; i <= kDetectPageCount; ++i) m_pages[i]->Load(m_model.Settings());
  ShowPage(1);
  SyncCheckBoxes();
  m_resume->setText(QString::fromStdString(m_model.ResumeResultPath()));
}

void CDetectDlg::ShowPage(int page) {
  // An unknown number leaves the current page in place, so m_page stays within 1..9 and can index
  // m_pages unchecked in OnSave and OnDefault.
  if (!Page(page)) return;
  m_page = page;
  m_title->setText(U(m_pages[page]->Title()));
  m_stack->setCurrentWidget(m_pages[page]);
}

// ---------------------------------------------------------------------------
// Inspection boxes

void CDetectDlg::OnCheckBox(int id) {
  // Stores the new state of the clicked box under its bit, then SyncCheckBoxes repeats the model's
  // state in this window and the main one.
  for (const ItemBox& box : kItemBoxes)
    if (box.id == id)
      m_model.Settings().SetCheckEnabled(box.bit, static_cast<QCheckBox*>(Control(id))->isChecked());
  SyncCheckBoxes();
}

void CDetectDlg::SyncCheckBoxes() {
  // setChecked does not emit clicked, the signal OnCheckBox is connected to, so this refresh
  // cannot call back into it.
  for (const ItemBox& box : kItemBoxes)
    static_cast<QCheckBox*>(Control(box.id))->setChecked(m_model.Settings().CheckEnabled(box.bit));
  // Without registered main window services only this window's boxes are updated.
  if (IMainWindowServices* main = MainWindowServices()) main->SyncCheckItemChecks();
}

// ---------------------------------------------------------------------------
// Saving, defaults and the status text

void CDetectDlg::ShowStatus(const char* text) {
  m_status->setText(U(text));
  m_status->show();
  // Starting a running timer restarts it, so a second message gets its full 3000 ms.
  m_statusTimer->start();
}

void CDetectDlg::OnStatusTimer() {
  m_statusTimer->stop();
  m_status->clear();
  m_status->hide();
}

void CDetectDlg::OnSave() {
  // The page shown stores its criteria; the page still shows what was typed
  // (a tolerance of 0 is stored as 1 and shown as 0 until reloaded).
  m_pages[m_page]->Save(m_model.Settings());
  ShowStatus(kTextCriteriaSaved);
}

// Changes the model first and then reloads the page from it, so the defaults apply without a save
// and replace whatever was typed on this page. Other pages keep their unsaved text.
void CDetectDlg::OnDefault() {
  ApplyDetectPageDefaults(m_model.Settings(), m_page);
  m_pages[m_page]->Load(m_model.Settings());
  // The paper-size page's defaults turn its item off: the boxes show it at once.
  SyncCheckBoxes();
  ShowStatus(kTextDefaultsRestored);
}

// ---------------------------------------------------------------------------
// The resume file

void CDetectDlg::OnOpenResumeFile() {
  // The old path is dropped before the chooser opens, so cancelling leaves no resume file set, the
  // same state as after OnClearResumeFile.
  m_model.ResumeResultPath().clear();
  m_resume->clear();
  ui::FileChooserRequest request;
  request.filter = kResumeFileFilter;
  request.defaultExt = "xml";
  request.initialFolder = m_model.WorkFolder();
  std::vector<std::filesystem::path> chosen;
  if (!ui::ChooseFile(this, request, chosen) || chosen.empty()) return;
  // The path is held as UTF-8 in the model, and the field is filled from that stored text.
  m_model.ResumeResultPath() = PathToUtf8(chosen.front());
  m_resume->setText(QString::fromStdString(m_model.ResumeResultPath()));
}

void CDetectDlg::OnClearResumeFile() {
  m_model.ResumeResultPath().clear();
  m_resume->clear();
}

}  // namespace velodoc
