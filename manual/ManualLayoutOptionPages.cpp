/*
 * Builds the controls of four option pages and passes their clicks on, while reading, clamping and
 * storing are left to the rule tables given to the base constructor. A control and its setting
 * meet through the control id alone: the constructors create controls under the ids by which the
 * form functions key their values. The turn buttons bypass apply and hand over an operation
 * directly. The edge-cutting page holds two groups with a table each, and signals keep its margin
 * texts and threshold edit in step with its combos.
 */
#include "manual/ManualLayoutOptionPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velodoc {

namespace {

// The position is the stored unit: 0 and 1 must match cutwhite::kPixels and kMillimetres, so
// reordering the items would swap the units of saved settings.
constexpr const char* kUnitItems[] = {"像素", "毫米"};

}  // namespace

// ---- "居中" ----

CManualCenterPage::CManualCenterPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualCenterPage", parent, &kCenterRules) {
  using namespace center;
  QVBoxLayout* page = SingleGroup("内容居中");
  // The range in the label repeats the clamp in ApplyCenter, so the two change together.
  Row(page, {Check(kAcross, "横向居中"), "检测比例[0.1, 50]", Edit(kAcrossScale), "%高"});
  Row(page, {Check(kDown, "竖向居中"), "检测比例[0.1, 50]", Edit(kDownScale), "%宽"});
  QRadioButton* all = Radio(kAllObjects, "所有");
  QRadioButton* text = Radio(kTextOnly, "文本");
  RadioSet({all, text});
  Row(page, {"检测对象", all, text});
  AddGroupButtons(page);
}

// ---- "校正" ----

CManualCorrectPage::CManualCorrectPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualCorrectPage", parent, &kCorrectRules) {
  using namespace correct;
  auto* outer = new QVBoxLayout(this);
  QVBoxLayout* page = Group(outer, "校正");
  // The item's position is stored as the method number, 0 to 3; a new method belongs at the end.
  Row(page, {"校正方法", Combo(kMethod, {"校正方法1(推荐)", "校正方法2", "校正方法3", "校正方法4(按直线)"})});
  // These items run parallel to kRangeDegrees: position 1 means 15 degrees.
  Row(page, {"旋转角度范围", Combo(kRange, {"-5度到5度(推荐)", "-15度到15度", "-30度到30度"})});
  Row(page, {"旋转填充底色:", Combo(kFill, {"黑色", "白色", "背景色"})});
  Row(page, {"校正后宽高：", Check(kKeepSize, "保持原图宽高")});
  Row(page, {"插值：", Check(kInterpolate, "使用插值")});
  QRadioButton* none = Radio(kNoColumns, "无或其它");
  QRadioButton* two = Radio(kTwoColumns, "等分两栏");
  RadioSet({none, two});
  Row(page, {"分栏：", none, two});
  AddGroupButtons(page);

  QVBoxLayout* turns = Group(outer, "手动校正");
  struct TurnControl {
    QPushButton* button;
    TurnButton turn;
  };
  // This page has one rule table, so the ids of a second apply and defaults pair are free for the
  // quarter turns.
  const TurnControl buttons[] = {{Button(kApplySecond, "正旋90度"), TurnButton::kRight90},
                                 {Button(kDefaultsSecond, "逆旋90度"), TurnButton::kLeft90},
                                 {Button(1307, "-"), TurnButton::kFineLeft},
                                 {Button(1232, "+"), TurnButton::kFineRight}};
  for (const TurnControl& b : buttons) {
    // The turn is copied into the lambda because `buttons` is gone once the constructor returns,
    // long before a click.
    connect(b.button, &QPushButton::clicked, this, [this, turn = b.turn] { Turn(turn); });
  }
  Row(turns, {buttons[0].button, buttons[1].button});
  Row(turns, {"微调：", buttons[2].button, Edit(kStep), buttons[3].button});
  outer->addStretch(1);
}

// Reads the form at the click, so a fill or step that was never applied still counts. The second
// part of the PageApply stays empty.
void CManualCorrectPage::Turn(TurnButton button) {
  Hand(PageApply{TurnOf(button, ReadForm(), Settings()), {}});
}

// ---- "切边" ----

CManualCutedgePage::CManualCutedgePage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualCutedgePage", parent, &kCutWhiteRules, &kCutByBkColorRules) {
  // Each block opens one id namespace only: both define kMarginUnit (1062 and 1142), and the name
  // would be ambiguous with both open.
  auto* outer = new QVBoxLayout(this);
  {
    using namespace cutbybkcolor;
    QVBoxLayout* group = Group(outer, "根据背景色切4个边 (选中的颜色的区域不切掉）");
    group->addWidget(new QLabel("选纸张背景色，文字颜色也可以选，可多选", this));
    Row(group, {Check(kRed, "红"), Check(kYellow, "黄"), Check(kGreen, "绿"), Check(kCyan, "青"),
                Check(kBlue, "蓝")});
    Row(group, {Check(kPurple, "紫"), Check(kWhite, "白"), Check(kBlackText, "黑(文字)"),
                Check(kBlackAll, "黑 (所有)")});
    Row(group, {"保留边距", Edit(kMargin), Combo(kMarginUnit, {kUnitItems[0], kUnitItems[1]})});
    Row(group, {"搜索方式", Combo(kSearch, {"从四周往内", "从四周往内+自动调节", "从中心往外+自动调节"})});
    Row(group, {"选中颜色小于", Edit(kContentRatio), "% 宽或高  时切掉"});
    Row(group, {"切边后面积小于", Edit(kGiveUp), "% 原面积 放弃处理"});
    Row(group, {"检测宽度", Edit(kDetectWidth), "像素"});
    // This group is the second table of the constructor, hence `true`; it has ids of its own
    // because the white-edge group takes kApplySecond and kDefaultsSecond.
    AddGroupButtons(group, 5136, kApplyText, 5137, kDefaultsText, true);
  }
  {
    using namespace cutwhite;
    QVBoxLayout* group = Group(outer, "白纸黑字切白边");
    Row(group, {"检测比例范围[0.1，80]", Edit(kScale), "%(宽或高)"});
    QComboBox* thresholdType = Combo(kThresholdType, {"自动", "固定值"});
    Row(group, {"阈值：", thresholdType, "小于", Edit(kThreshold), "是内容"});
    QComboBox* unit = Combo(kMarginUnit, {kUnitItems[0], kUnitItems[1]});
    Row(group, {"保留边距", unit});
    Row(group,
        {"左", Edit(kMargins[0]), "右", Edit(kMargins[1]), "上", Edit(kMargins[2]), "下", Edit(kMargins[3])});
    AddGroupButtons(group, kApplySecond, "应用 [A]", kDefaultsSecond, "默认 [D]", false);
    // `activated` fires for a user's choice only, so filling the form from the settings does not
    // run UnitChosen and overwrite the margin texts.
    connect(unit, &QComboBox::activated, this, [this](int chosen) { UnitChosen(chosen); });
    connect(thresholdType, &QComboBox::currentIndexChanged, this,
            [this](int chosen) { ThresholdTypeChosen(chosen); });
  }
  outer->addStretch(1);
}

// Setting a combo to the index it already has emits no currentIndexChanged, so the threshold edit
// is brought in line here explicitly. The background-colour form has no kThresholdType value and
// skips this.
void CManualCutedgePage::ShowGroup(const PageForm& form) {
  ShowForm(form);
  if (form.values.count(cutwhite::kThresholdType)) ThresholdTypeChosen(form.Value(cutwhite::kThresholdType));
}

// Takes effect without an apply: the unit is stored at once and the edits show the stored margins
// of that unit, replacing text typed but not applied.
void CManualCutedgePage::UnitChosen(int unit) {
  const std::array<std::string, 4> texts = CutWhiteUnitChosen(unit, Settings());
  for (size_t i = 0; i < texts.size(); ++i) {
    // The cast holds because the constructor made these four ids with Edit.
    static_cast<QLineEdit*>(Control(cutwhite::kMargins[i]))->setText(QString::fromStdString(texts[i]));
  }
}

void CManualCutedgePage::ThresholdTypeChosen(int type) {
  Control(cutwhite::kThreshold)->setEnabled(CutWhiteThresholdEnabled(type));
}

// ---- "自动对比度" ----

CManualAutocontrastPage::CManualAutocontrastPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualAutocontrastPage", parent, &kAutocontrastRules) {
  using namespace autocontrast;
  QVBoxLayout* page = SingleGroup("自动对比度，和常见修图软件中的该功能效果一样");
  Row(page, {"阴影剪贴", Edit(kShadows), "%"});
  Row(page, {"高光剪贴", Edit(kHighlights), "%"});
  AddGroupButtons(page);
}

}  // namespace velodoc
