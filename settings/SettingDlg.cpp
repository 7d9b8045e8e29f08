/*
 * Runs the modal settings window, whose three stacked pages edit the one record behind
 * TheProcessSettings(). Values travel between widgets and record in a SettingsPages snapshot:
 * loading fills it from the record and writes it to the pages, saving reads the pages into it and
 * stores them. A changed control takes both ways at once, as its rule may alter snapshot and
 * record before the pages are rewritten. The captions with the order numbers are refreshed
 * separately, after the operation order has changed.
 */
#include "settings/SettingDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "core/MainWindowServices.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"
#include "settings/OperateSortDlg.h"
#include "settings/OrderCaptions.h"
#include "settings/SettingPage1.h"
#include "settings/SettingPage2Dlg.h"
#include "settings/SettingPage3Dlg.h"

namespace velodoc {

using ui::U;

namespace {

const QColor kOrange(200, 127, 0);

}  // namespace

CSettingDlg::CSettingDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CSettingDlg");
  ui::UseDialogFont(*this);

  // The layout has to be installed before BuildTopBar runs, which fetches it through layout() and
  // casts it to QVBoxLayout.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 6);
  root->setSpacing(4);
  BuildTopBar();

  m_stack = new QStackedWidget(this);
  m_page1 = new CSettingPage1(m_stack);
  m_page2 = new CSettingPage2Dlg(m_stack);
  m_page3 = new CSettingPage3Dlg(m_stack);
  // The casts give the braced list a single element type; three different pointer types would not
  // compile.
  for (CSettingsPage* page : {static_cast<CSettingsPage*>(m_page1), static_cast<CSettingsPage*>(m_page2),
                              static_cast<CSettingsPage*>(m_page3)}) {
    // The stack numbers widgets in the order they are added, and ShowSettingsPage uses one number
    // for both setCurrentIndex and Page(), so this order must match the switch in Page().
    m_stack->addWidget(page);
    const int index = page->Index();
    // The index is captured by value because the callback runs long after this iteration has
    // ended.
    page->onControl = [this, index](int control) { OnPageControl(index, control); };
  }
  root->addWidget(m_stack, 1);

  // The operator's order starts as the table's: the editor's construction
  // resets it.
  m_dlgOrder = std::make_unique<COperateSortDlg>();
  m_icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  SettingsWindowMode = 0;
  CurrentSettingsPage = 0;
}

// Defined here because the unique_ptr needs the complete COperateSortDlg to delete it, and the
// header only declares that class.
CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::BuildTopBar() {
  auto* bar = new QHBoxLayout;
  auto button = [this, bar](int id, const char* text, QStyle::StandardPixmap icon) {
    // Enter presses no button of this window.
    auto* b = ui::PlainButton(*this, text, icon);
    // TopBarControl looks widgets up by this name, so id 1056 is found as "ctl1056".
    b->setObjectName(QString("ctl%1").arg(id));
    b->setIconSize(QSize(20, 20));
    bar->addWidget(b);
    return b;
  };
  connect(button(1056, "上一页", QStyle::SP_ArrowBack), &QPushButton::clicked, this,
          [this] { OnPreviousPage(); });
  m_counter = new QLabel(this);
  m_counter->setObjectName("ctl5157");
  QFont counterFont;
  counterFont.setFamilies({"Arial", "Liberation Sans", "DejaVu Sans"});
  counterFont.setStyleHint(QFont::SansSerif);
  counterFont.setPixelSize(28);
  counterFont.setWeight(QFont::Thin);
  m_counter->setFont(counterFont);
  ui::SetTextColour(m_counter, kOrange);
  bar->addWidget(m_counter);
  connect(button(1055, "下一页", QStyle::SP_ArrowForward), &QPushButton::clicked, this,
          [this] { OnNextPage(); });
  bar->addStretch(1);
  connect(button(1132, "调整顺序", QStyle::SP_FileDialogListView), &QPushButton::clicked, this,
          [this] { OnOrderEditor(); });
  connect(button(1137, "默认顺序", QStyle::SP_BrowserReload), &QPushButton::clicked, this,
          [this] { OnDefaultOrder(); });
  connect(button(1031, "保存设置", QStyle::SP_DialogSaveButton), &QPushButton::clicked, this,
          [this] { SaveSettingsFromControls(); });
  connect(button(4, "恢复默认", QStyle::SP_DialogResetButton), &QPushButton::clicked, this,
          [this] { RestoreDefaultSettings(); });
  static_cast<QVBoxLayout*>(layout())->addLayout(bar);

  auto* line = new QFrame(this);
  line->setObjectName("ctl5146");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout()->addWidget(line);
}

// Gives null outside 0..2. The loops of this class use the result unchecked, so kSettingsPageCount
// may not exceed the cases here.
CSettingsPage* CSettingDlg::Page(int index) const {
  switch (index) {
    case 0: return m_page1;
    case 1: return m_page2;
    case 2: return m_page3;
    default: return nullptr;
  }
}

QWidget* CSettingDlg::TopBarControl(int id) const {
  // Searching direct children only keeps widgets inside the pages out of the result, whatever
  // their names. An id without a match gives null.
  return findChild<QWidget*>(QString("ctl%1").arg(id), Qt::FindDirectChildrenOnly);
}

SettingsPages CSettingDlg::ReadPages() const {
  SettingsPages pages;
  for (int i = 0; i < kSettingsPageCount; ++i) Page(i)->ReadControls(pages.Page(i));
  return pages;
}

void CSettingDlg::WritePages(const SettingsPages& pages) {
  for (int i = 0; i < kSettingsPageCount; ++i) Page(i)->WriteControls(pages.Page(i));
}

// ---------------------------------------------------------------------------
// Opening

int CSettingDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CSettingDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  m_pageCount = kSettingsPageCount;
  // Each opening shows the pages as a fresh window would: every control
  // enabled and shown, the groups with their first captions.
  SettingsPages fresh;
  ShowResourceCaptions(fresh);
  for (int i = 0; i < kSettingsPageCount; ++i) Page(i)->ShowAsBuilt();
  // Has to come before the load, or the fresh state would overwrite the loaded values.
  WritePages(fresh);
  LoadSettingsToControls(false);
  UpdateCaptionAndVisibility();
}

void CSettingDlg::LoadSettingsToControls(bool reload) {
  SettingsPages pages;
  // The qualifier picks the free function; without it the name would find this member, which takes
  // a bool.
  velodoc::LoadSettingsToControls(TheProcessSettings(), pages);
  WritePages(pages);
  if (!reload) ShowSettingsPage();
  UpdateGroupColours();
}

// ---------------------------------------------------------------------------
// Pages, caption and visibility

void CSettingDlg::ShowSettingsPage() {
  // CurrentSettingsPage is a public field that survives from one opening to the next, so a value
  // outside the pages falls back to the first one. Index 0 of three pages is then shown as "1/3".
  if (CurrentSettingsPage < 0 || CurrentSettingsPage >= m_pageCount) CurrentSettingsPage = 0;
  m_counter->setText(QString("%1/%2").arg(CurrentSettingsPage + 1).arg(m_pageCount));
  // Painting is held back until the end so that the page switch, the enhancement controls and the
  // group colours appear in one step.
  setUpdatesEnabled(false);
  m_stack->setCurrentIndex(CurrentSettingsPage);
  if (CurrentSettingsPage == 0) {
    // Back on page 1 the enhancement controls show the stored mode.
    ControlStates enhance;
    ShowEnhanceMode(enhance, TheProcessSettings().autocontrast.mode);
    m_page1->WriteControls(enhance);
  }
  Page(CurrentSettingsPage)->UpdateGroupColours();
  UpdateCaptionAndVisibility();
  setUpdatesEnabled(true);
}

void CSettingDlg::OnPreviousPage() {
  // Wraps around: from index 0 it goes to m_pageCount - 1, so "1/3" is followed by "3/3".
  // OnNextPage wraps the other way.
  CurrentSettingsPage = CurrentSettingsPage <= 0 ? m_pageCount - 1 : CurrentSettingsPage - 1;
  ShowSettingsPage();
}

void CSettingDlg::OnNextPage() {
  CurrentSettingsPage = CurrentSettingsPage >= m_pageCount - 1 ? 0 : CurrentSettingsPage + 1;
  ShowSettingsPage();
}

// Visibility is set in both directions on each call, so boxes hidden in mode 1 come back once the
// mode is 0 again.
void CSettingDlg::UpdateCaptionAndVisibility() {
  setWindowTitle(U(SettingsWindowMode == 1 ? kCaptionScanSettings : kCaptionBatchSettings));
  // In the scan-processing mode the scanning window's steps say which
  // operations run: their enable boxes are not shown.
  for (int i = 0; i < kSettingsPageCount; ++i)
    for (int id : BatchOnlyEnableBoxes(i))
      if (QWidget* box = Page(i)->Control(id)) box->setVisible(SettingsWindowMode != 1);
}

void CSettingDlg::UpdateGroupColours() {
  for (int i = 0; i < kSettingsPageCount; ++i) Page(i)->UpdateGroupColours();
}

// Reads the order as it stands now, so it has to be called after the order has been changed, as
// both order buttons do.
void CSettingDlg::UpdateOrderCaptions() {
  SettingsPages captions;
  velodoc::UpdateOrderCaptions(OperationOrder(), captions);
  WritePages(captions);
  update();
}

// ---------------------------------------------------------------------------
// Controls

void CSettingDlg::OnPageControl(int page, int control) {
  // The swatch opens a colour chooser instead of running a rule. The page is tested too, because
  // the same control number can stand for different controls on different pages.
  if (page == 1 && control == 5181) {
    OnSwatchClicked();
    return;
  }
  // A rule gets all three pages because it may reach beyond its own: ApplyPage3Rule unticks 1165
  // on page 1 when 1124 on page 3 is ticked. The write back must therefore cover every page.
  SettingsPages pages = ReadPages();
  const bool syncMainWindow = ApplyControlRule(TheProcessSettings(), pages, page, control);
  WritePages(pages);
  // Every rule may have ticked or unticked an enable box on any page.
  UpdateGroupColours();
  // Rules that return false, as all those in ApplyPage3Rule do, leave the main window alone. The
  // services pointer may be null, so it is tested first.
  if (syncMainWindow)
    if (IMainWindowServices* main = MainWindowServices()) main->SyncOperationChecks();
}

void CSettingDlg::OnSwatchClicked() {
  ColorRef chosen = 0;
  // Cancelling the chooser leaves both the settings and the page as they were.
  if (!ui::ChooseColor(this, ui::ColorChooserRequest{}, chosen)) return;
  ControlStates page2;
  ChooseSwatchColour(TheProcessSettings(), page2, chosen);
  m_page2->WriteControls(page2);
  m_page2->update();
}

void CSettingDlg::SaveSettingsFromControls() {
  const SaveResult result = velodoc::SaveSettingsFromControls(TheProcessSettings(), ReadPages());
  // Only a completed save refreshes the main window, and it does so before the message box blocks.
  // A refused save goes straight to the box, whose text comes from the result in both cases.
  if (result.Completed()) {
    if (IMainWindowServices* main = MainWindowServices()) {
      main->SyncOperationChecks();
      main->RepaintMainWindow();
    }
  }
  ui::MessageBox(this, result.message, ui::kCaptionNotice, ui::MB_OK);
}

void CSettingDlg::RestoreDefaultSettings() {
  velodoc::RestoreDefaultSettings(TheProcessSettings());
  // The defaults are already in the record here, so loading it again shows them; true keeps the
  // operator on the current page.
  LoadSettingsToControls(true);
}

void CSettingDlg::OnOrderEditor() {
  // Moves made before the close box stay in the order; the captions follow
  // them only after "保存".
  if (m_dlgOrder->DoModal() == QDialog::Accepted) UpdateOrderCaptions();
}

void CSettingDlg::OnDefaultOrder() {
  m_dlgOrder->ResetOrderToDefault(false);
  UpdateOrderCaptions();
}

}  // namespace velodoc
