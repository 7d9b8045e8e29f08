/*
 * Builds the nine criteria pages and moves values between their controls and DetectSettings. Each
 * constructor lays out its page from top to bottom with the base class helpers, which share a
 * cursor: m_group is the open group box, m_rows the column that receives rows and m_row the row
 * that receives controls. Finish ends the layout. Load and Save then find the controls by id, so
 * the ids used there must match those given in the constructor; numeric text passes through the
 * conversions of DetectCriteria.
 */
#include "inspection/DetectPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/NumberFormat.h"
#include "inspection/DetectCriteria.h"
#include "inspection/DetectResult.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

namespace {

using ui::U;

}  // namespace

// ---------------------------------------------------------------------------
// Building

CDetectPage::CDetectPage(int index, const char* title, QWidget* parent)
    : QWidget(parent), m_index(index), m_title(title) {
  setObjectName(QString("page%1").arg(index));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(8, 8, 8, 8);
  rows->setSpacing(6);
  // Rows go straight onto the page until Group redirects m_rows.
  m_rows = rows;
}

QWidget* CDetectPage::Control(int id) const {
  return m_controls.Find(id);
}

void CDetectPage::Register(int id, QWidget* control) {
  // Id 0 marks a control that is never looked up, such as a plain label.
  if (id != 0) m_controls.Register(id, control);
}

// Adds a group whose one box is ticked and disabled, stating a fixed rule instead of offering a
// choice. The group is closed again, so rows added afterwards land on the page itself.
void CDetectPage::OthersFailGroup(const char* title) {
  Group(title);
  NewRow();
  QCheckBox* others = Check(7058, "除以上选中之外的");
  others->setChecked(true);
  others->setEnabled(false);
  EndGroup();
}

QWidget* CDetectPage::RowParent() const {
  // Controls become children of the open group box, or of the page when there is none. The cast is
  // needed because this method is const while a Qt parent must not be.
  return m_group ? static_cast<QWidget*>(m_group) : const_cast<CDetectPage*>(this);
}

QGroupBox* CDetectPage::Group(const char* title) {
  // Groups do not nest: opening one closes the one before.
  EndGroup();
  m_group = new QGroupBox(U(title), this);
  auto* rows = new QVBoxLayout(m_group);
  rows->setSpacing(6);
  static_cast<QVBoxLayout*>(layout())->addWidget(m_group);
  m_rows = rows;
  // Forgetting the row makes the next control start a new one inside the group; otherwise it would
  // join a row outside it.
  m_row = nullptr;
  return m_group;
}

void CDetectPage::EndGroup() {
  if (!m_group) return;
  m_group = nullptr;
  // Later rows go back to the page's own layout, below the closed group.
  m_rows = static_cast<QBoxLayout*>(layout());
  m_row = nullptr;
}

void CDetectPage::NewRow() {
  m_row = new QHBoxLayout;
  m_row->setSpacing(6);
  m_rows->addLayout(m_row);
}

QLabel* CDetectPage::Label(const char* text, int id) {
  // A control added without a preceding NewRow gets a row of its own, so m_row is never null when
  // it is used.
  if (!m_row) NewRow();
  auto* l = new QLabel(U(text), RowParent());
  Register(id, l);
  m_row->addWidget(l);
  return l;
}

QLineEdit* CDetectPage::Edit(int id, bool digitsOnly) {
  if (!m_row) NewRow();
  auto* e = new QLineEdit(RowParent());
  e->setFixedWidth(72);
  // The pattern also accepts an empty field, which IntegerLimitFromText reads as 0. The validator
  // is owned by the edit.
  if (digitsOnly) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
  Register(id, e);
  m_row->addWidget(e);
  return e;
}

QCheckBox* CDetectPage::Check(int id, const char* text) {
  if (!m_row) NewRow();
  auto* c = new QCheckBox(U(text), RowParent());
  Register(id, c);
  m_row->addWidget(c);
  return c;
}

QComboBox* CDetectPage::List(int id) {
  if (!m_row) NewRow();
  auto* c = new QComboBox(RowParent());
  Register(id, c);
  m_row->addWidget(c);
  return c;
}

void CDetectPage::Finish() {
  // Any open group must be closed before the stretch, which takes the spare height and keeps the
  // rows at the top.
  EndGroup();
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

std::string CDetectPage::EditText(int id) const {
  // An unknown id or a control of another type gives null, and so an empty text; the setters below
  // do nothing in that case.
  auto* e = qobject_cast<QLineEdit*>(Control(id));
  return e ? e->text().toStdString() : std::string();
}

void CDetectPage::SetEditText(int id, const std::string& text) {
  if (auto* e = qobject_cast<QLineEdit*>(Control(id))) e->setText(QString::fromStdString(text));
}

bool CDetectPage::Ticked(int id) const {
  auto* c = qobject_cast<QCheckBox*>(Control(id));
  return c && c->isChecked();
}

void CDetectPage::SetTicked(int id, bool ticked) {
  if (auto* c = qobject_cast<QCheckBox*>(Control(id))) c->setChecked(ticked);
}

// ---------------------------------------------------------------------------
// The pages

CDetectCorrectPage::CDetectCorrectPage(QWidget* parent) : CDetectPage(1, "倾斜检测", parent) {
  NewRow();
  Label("最大允许倾斜角度");
  Edit(1172);
  Label("度");
  Finish();
}

void CDetectCorrectPage::Load(const DetectSettings& s) {
  SetEditText(1172, FormatFloat2(s.validanglemax));
}

// Text that is no number stores a limit of 0.
void CDetectCorrectPage::Save(DetectSettings& s) const {
  s.validanglemax = SkewLimitFromText(EditText(1172));
}

CDetectWhiteEdgePage::CDetectWhiteEdgePage(QWidget* parent) : CDetectPage(2, "白边检测", parent) {
  Group("白底纸张的白边");
  NewRow();
  Label("内容大于宽或高的");
  Edit(1138);
  Label("% 不是白边（范围[0.1, 50]）");
  NewRow();
  Label("检测出：白边宽度大于宽或高的[0.1，30]");
  Edit(7043);
  Label("%");
  Finish();
}

CDetectEdgeByBkColorPage::CDetectEdgeByBkColorPage(QWidget* parent) : CDetectPage(3, "杂色边检测", parent) {
  Group("检测彩色纸张的杂边(选中的颜色表示内容颜色)");
  NewRow();
  // These boxes have id 0, so Control cannot find them.
  for (const char* colour : {"红", "黄", "绿", "青", "蓝", "紫", "白", "黑"}) Check(0, colour);
  NewRow();
  Label("检测出：杂边宽度大于");
  Edit(1146);
  Label("像素");
  Finish();
}

CDetectBlackBorderPage::CDetectBlackBorderPage(QWidget* parent) : CDetectPage(4, "黑边检测", parent) {
  NewRow();
  Label("黑边类型");
  QComboBox* types = List(5183);
  // The position in the list is the stored blackbordertype: 0 is the first entry, which is also
  // the default.
  for (const char* t : {"除文字以外的所有", "小黑边或污点", "大黑边"}) types->addItem(U(t));
  NewRow();
  Label("最大允许黑边总面积");
  Edit(1294, true);
  Label("平方毫米");
  Finish();
}

void CDetectBlackBorderPage::Load(const DetectSettings& s) {
  // The cast is unchecked and relies on the constructor having registered a combo box under this
  // id.
  static_cast<QComboBox*>(Control(5183))->setCurrentIndex(s.blackbordertype);
  SetEditText(1294, FormatInt(s.blackbordervalidareamax));
}

void CDetectBlackBorderPage::Save(DetectSettings& s) const {
  s.blackbordertype = static_cast<QComboBox*>(Control(5183))->currentIndex();
  s.blackbordervalidareamax = IntegerLimitFromText(EditText(1294));
}

CDetectStainsPage::CDetectStainsPage(QWidget* parent) : CDetectPage(5, "污点检测", parent) {
  NewRow();
  Label("单个污点最大面积");
  Edit(1295, true);
  Label("平方毫米");
  NewRow();
  Label("最大允许污点总面积");
  // Black borders use id 1294 too; each page has its own register, so here it names the total
  // stain area.
  Edit(1294, true);
  Label("平方毫米");
  Finish();
}

void CDetectStainsPage::Load(const DetectSettings& s) {
  SetEditText(1295, FormatInt(s.stainsingleareamax));
  SetEditText(1294, FormatInt(s.stainsvalidareamax));
}

void CDetectStainsPage::Save(DetectSettings& s) const {
  s.stainsingleareamax = IntegerLimitFromText(EditText(1295));
  s.stainsvalidareamax = IntegerLimitFromText(EditText(1294));
}

CDetectBlankPage::CDetectBlankPage(QWidget* parent) : CDetectPage(6, "白页检测", parent) {
  NewRow();
  Label("注意：白页结果为失败，正常页结果为合格");
  Finish();
}

CDetectTextAnglePage::CDetectTextAnglePage(QWidget* parent) : CDetectPage(7, "文本倒置检测", parent) {
  NewRow();
  Label("0度为正向\n90，180，270为倒置");
  Finish();
}

CDetectSizePage::CDetectSizePage(QWidget* parent) : CDetectPage(8, "幅面尺寸检测", parent) {
  Group("合格的尺寸");
  NewRow();
  Check(7052, "A2");
  Check(7053, "A3");
  Check(7054, "A4");
  // Closes the group of accepted sizes, so the tolerance row below belongs to neither group.
  OthersFailGroup("不合格的尺寸");
  NewRow();
  Label("允许偏差");
  Edit(1297);
  Label("%");
  Label("范围[1, 50]");
  NewRow();
  Label("提示：如果仅需要快速幅面统计，使用 更多功能-幅面统计 更快。");
  Finish();
}

void CDetectSizePage::Load(const DetectSettings& s) {
  // Each box shows one bit of the flag; 5, for example, ticks A2 and A4 and leaves A3 clear.
  SetTicked(7052, (s.sizevalidflag & kPaperA2) != 0);
  SetTicked(7053, (s.sizevalidflag & kPaperA3) != 0);
  SetTicked(7054, (s.sizevalidflag & kPaperA4) != 0);
  SetEditText(1297, FormatInt(s.sizetolerance));
}

void CDetectSizePage::Save(DetectSettings& s) const {
  // Rebuilds the whole flag from the three boxes, so bits outside them are not carried over.
  s.sizevalidflag = SizeValidFlagFromBoxes(Ticked(7052), Ticked(7053), Ticked(7054));
  // The stored value is held to 1..50 while the field keeps the typed text, so the two can differ
  // until the next Load.
  s.sizetolerance = SizeToleranceFromText(EditText(1297));
}

CDetectDpiPage::CDetectDpiPage(QWidget* parent) : CDetectPage(9, "DPI检测", parent) {
  Group("合格的DPI");
  NewRow();
  // Disabled boxes only display the accepted resolutions; Load can still tick them from code.
  for (auto [id, text] : {std::pair{1299, "200"}, {1300, "300"}, {1301, "600"}})
    Check(id, text)->setEnabled(false);
  OthersFailGroup("不合格的DPI");
  NewRow();
  Label("提示：如果仅需要DPI统计，使用 更多功能-幅面统计 更快。");
  Finish();
}

// The settings are ignored because the accepted resolutions are a constant of the run, not a
// criterion the user edits.
void CDetectDpiPage::Load(const DetectSettings&) {
  // The resolutions every run header accepts (300 DPI only).
  SetTicked(1299, (kRunDpiValidFlag & 1) != 0);
  // Bits 1, 2 and 4 stand for 200, 300 and 600 DPI; a flag of 2 ticks this box alone.
  SetTicked(1300, (kRunDpiValidFlag & 2) != 0);
  SetTicked(1301, (kRunDpiValidFlag & 4) != 0);
}

}  // namespace velodoc
