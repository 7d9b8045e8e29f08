/*
 * Builds the removal option pages in Qt and moves values between their controls, the page settings
 * and the manual dialog. The constructors make controls under the ids of the rules' namespaces;
 * loading turns the settings into a PageForm and shows it, while applying reads a form back and
 * hands on the step or refusal the rules return. The base class does this for one or two groups,
 * so most pages add just their layout. The background removal page also polls a timer for
 * previews, and the background colour page stores a picked colour at once. Controls must exist
 * before LoadSettings runs.
 */
#include "manual/ManualRemovalOptionPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "manual/ManualDlg.h"

namespace velodoc {

namespace {

// The position in this list is the stored fill colour: 0 is white, 1 the background colour.
// Reordering the items would change the meaning of settings already stored.
constexpr const char* kFillItems[] = {"白色", "背景色"};

}  // namespace

// The rules are kept as pointers, so they must outlive the page; the pages here pass
// namespace-level constants. A null `second` means the page has one group.
CManualFormPage::CManualFormPage(CManualDlg& owner, const char* className, QWidget* parent,
                                 const PageGroupRules* first, const PageGroupRules* second)
    : CManualOptionPage(owner, className, parent), m_first(first), m_second(second) {}

// Goes through the virtual ShowGroup and needs the controls the derived constructors make, so it
// must run after construction, not from this base constructor.
void CManualFormPage::LoadControls() {
  for (const PageGroupRules* group : {m_first, m_second}) {
    if (group) ShowGroup(group->load(Settings()));
  }
}

void CManualFormPage::Apply(bool second) {
  // The rules write the accepted fields straight into Settings(), and Hand gets the resulting step
  // or refusal. A group without rules does nothing, as with `second` on a one-group page.
  if (const PageGroupRules* group = RulesOf(second)) Hand(group->apply(ReadForm(), Settings()));
}

void CManualFormPage::Defaults(bool second) {
  if (const PageGroupRules* group = RulesOf(second)) {
    // The settings change first because load reads them; in the other order the controls would
    // show the old values. No step is built here.
    RestoreGroupDefaults(*group, Settings());
    ShowGroup(group->load(Settings()));
  }
}

void CManualFormPage::AddGroupButtons(QBoxLayout* into, int apply, const char* applyText, int defaults,
                                      const char* defaultsText, bool second) {
  QPushButton* a = ApplyButton(apply, applyText);
  QPushButton* d = DefaultsButton(defaults, defaultsText);
  // `second` is captured by value since the click comes long after this call returns. Both lambdas
  // call virtual methods, so a page's override is used by its buttons too.
  connect(a, &QPushButton::clicked, this, [this, second] { Apply(second); });
  connect(d, &QPushButton::clicked, this, [this, second] { Defaults(second); });
  Row(into, {a, d});
}

// Installs the page's own layout, of which a widget can have one, so call it once and not in a
// page that makes its outer layout itself. Rows added later to the returned group stay above the
// stretch, which keeps the group at the top.
QVBoxLayout* CManualFormPage::SingleGroup(const char* title) {
  auto* outer = new QVBoxLayout(this);
  QVBoxLayout* group = Group(outer, title);
  outer->addStretch(1);
  return group;
}

// ---- "去底色" ----

CManualRmbkcolorPage::CManualRmbkcolorPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualRmbkcolorPage", parent, &kRmbkcolorRules) {
  Build();
  // The timer runs as long as the page exists. Ticks with nothing pending return at once, and
  // several slider moves within 300 ms end in one preview.
  m_previewTimer.setInterval(300);
  connect(&m_previewTimer, &QTimer::timeout, this, [this] { PreviewTick(); });
  m_previewTimer.start();
}

void CManualRmbkcolorPage::Build() {
  using namespace rmbkcolor;
  auto* page = new QVBoxLayout(this);
  auto slider = [this](int id, int low, int high, int textId) {
    QSlider* s = Slider(id, low, high);
    return std::pair<QSlider*, QLabel*>{s, SliderText(textId, s)};
  };
  // Brightness and contrast run from -50 to 150, the curve from 0 to 80. These three sliders are
  // the ones that request a preview; the illustration sliders further down are not connected to
  // Changed.
  for (auto [id, caption, low, textId] :
       {std::tuple{kBright, "亮度:", -50, kBrightText}, std::tuple{kContrast, "对比度：", -50, kContrastText},
        std::tuple{kCurve, "调暗曲线:", 0, kCurveText}}) {
    auto [s, text] = slider(id, low, id == kCurve ? 80 : 150, textId);
    connect(s, &QSlider::valueChanged, this, [this] { Changed(&RmbkcolorPreviewFlags::SliderMoved); });
    Row(page, {caption, s, text});
  }

  QRadioButton* balanced = Radio(kBalanced, "均衡");
  QRadioButton* smart = Radio(kSmart, "智能调节");
  RadioSet({balanced, smart});
  Row(page, {"处理强度:", balanced, smart});

  QRadioButton* keep = Radio(kKeepColours, "尽量保持原图色彩");
  QRadioButton* byPolicy = Radio(kByPolicy, "按 \"彩色策略\" ");
  RadioSet({keep, byPolicy});
  Row(page, {"彩色图片的处理：", keep, byPolicy});

  QVBoxLayout* policy = Group(page, "彩色策略：");
  // The texts, the radios and kPolicies share one index, which is also the stored rmcolortype.
  // Moving an entry in one list means moving it in the others.
  const char* policyTexts[] = {"全部不去", "红色不去色，其它去色", "彩色不去色，其它去色", "全转成灰度"};
  QRadioButton* radios[4];
  for (int i = 0; i < 4; ++i) {
    radios[i] = Radio(kPolicies[i], policyTexts[i]);
    policy->addWidget(radios[i]);
    connect(radios[i], &QRadioButton::clicked, this,
            [this] { Changed(&RmbkcolorPreviewFlags::PolicyClicked); });
  }
  RadioSet({radios[0], radios[1], radios[2], radios[3]});
  policy->addWidget(new QLabel("大于以下参数为彩色像素：", this));
  Row(policy, {"色差 [1, 100]", Edit(kColourDelta)});
  Row(policy, {"饱和度 [0, 1]", Edit(kSaturation)});
  Row(page, {"彩色辐射范围([0, 6]):", Edit(kRadiation), "毫米"});

  // The cast is unchecked, so these ids must name line edits. textChanged also fires when code
  // sets the text, which is why Changed looks at m_loading.
  for (int id : {kColourDelta, kSaturation, kRadiation}) {
    connect(static_cast<QLineEdit*>(Control(id)), &QLineEdit::textChanged, this,
            [this] { Changed(&RmbkcolorPreviewFlags::SettingChanged); });
  }
  for (QRadioButton* r : {balanced, smart}) {
    connect(r, &QRadioButton::clicked, this, [this] { Changed(&RmbkcolorPreviewFlags::SettingChanged); });
  }
  for (QRadioButton* r : {keep, byPolicy}) {
    connect(r, &QRadioButton::clicked, this, [this] { ColourChoiceClicked(); });
  }

  QComboBox* illustration =
      Combo(kIllustration, {"都去底色", "相片不去底色，插图去底色", "相片插图都不去底色"});
  // `activated` comes from a user's choice and not from setCurrentIndex, so showing a form does
  // not pass through here and cannot overwrite the stroke width.
  connect(illustration, &QComboBox::activated, this,
          [this](int choice) { IllustrationChosen(choice, true); });
  Row(page, {"插图和相片：", illustration});
  page->addWidget(new QLabel("下面2个为0 插图不变, 调节插图会减淡", this));
  auto [bright, brightText] = slider(kIllustrationBright, 0, 100, kIllustrationBrightText);
  Row(page, {"插图亮度：", bright, brightText});
  auto [contrast, contrastText] = slider(kIllustrationContrast, -50, 0, kIllustrationContrastText);
  Row(page, {"插图对比度：", contrast, contrastText});
  Row(page, {"笔画宽度：", Combo(kStrokeWidth, {"0", "5", "8", "12"})});

  AddGroupButtons(page);
  page->addStretch(1);
}

// `mark` picks which flags to set. Marks are dropped while ShowGroup fills the controls; otherwise
// loading or restoring defaults would move the sliders and set off a preview.
void CManualRmbkcolorPage::Changed(void (RmbkcolorPreviewFlags::*mark)()) {
  if (!m_loading) (m_flags.*mark)();
}

void CManualRmbkcolorPage::ColourChoiceClicked() {
  // Qt has switched the radios by the time `clicked` arrives, so the form already holds the new
  // choice.
  const bool enable = ColourPolicyEnabled(ReadForm());
  for (int id : rmbkcolor::kPolicies) Control(id)->setEnabled(enable);
  for (int id : {rmbkcolor::kColourDelta, rmbkcolor::kSaturation, rmbkcolor::kRadiation})
    Control(id)->setEnabled(enable);
  Changed(&RmbkcolorPreviewFlags::SettingChanged);
}

void CManualRmbkcolorPage::IllustrationChosen(int choice, bool setStroke) {
  // Choice 1 enables the three controls and, for a user's choice, selects item 2, "8". Choice 0
  // disables them and gives index -1, which must not reach setCurrentIndex, where it would clear
  // the selection. On loading `setStroke` is false, so the stroke width stays as it was.
  const IllustrationRule rule = IllustrationChoice(choice);
  for (int id : {rmbkcolor::kIllustrationBright, rmbkcolor::kIllustrationContrast, rmbkcolor::kStrokeWidth})
    Control(id)->setEnabled(rule.enabled);
  if (setStroke && rule.strokeIndex >= 0)
    static_cast<QComboBox*>(Control(rmbkcolor::kStrokeWidth))->setCurrentIndex(rule.strokeIndex);
}

// Follows whether the loaded image has colour. Unlike ColourChoiceClicked it leaves the radiation
// edit as it is and marks nothing changed.
void CManualRmbkcolorPage::EnableColorControls(bool enable) {
  for (int id : rmbkcolor::kPolicies) Control(id)->setEnabled(enable);
  for (int id : {rmbkcolor::kColourDelta, rmbkcolor::kSaturation}) Control(id)->setEnabled(enable);
}

void CManualRmbkcolorPage::LoadSettings() {
  // An opening makes the page anew: the stroke width on "5", no preview pending.
  static_cast<QComboBox*>(Control(rmbkcolor::kStrokeWidth))->setCurrentIndex(rmbkcolor::kStrokeFive);
  LoadControls();
  // Reset last, so the page starts with nothing pending and `changed` set: the first preview after
  // opening gets a text mask of 1.
  m_flags = RmbkcolorPreviewFlags{};
}

void CManualRmbkcolorPage::ShowGroup(const PageForm& form) {
  m_loading = true;
  ShowForm(form);
  // The numbers beside the sliders are written directly, since a slider already at the shown value
  // emits no valueChanged that could refresh them.
  for (const auto& [slider, text] :
       {std::pair{rmbkcolor::kBright, rmbkcolor::kBrightText},
        {rmbkcolor::kContrast, rmbkcolor::kContrastText},
        {rmbkcolor::kCurve, rmbkcolor::kCurveText},
        {rmbkcolor::kIllustrationBright, rmbkcolor::kIllustrationBrightText},
        {rmbkcolor::kIllustrationContrast, rmbkcolor::kIllustrationContrastText}}) {
    findChild<QLabel*>(QString("ctl%1").arg(text))->setNum(form.Value(slider));
  }
  IllustrationChosen(form.Value(rmbkcolor::kIllustration), false);
  m_loading = false;
}

// Runs on each timer tick. After opening, a brightness move sets pending, and the next tick
// previews with `changed` true. Both flags are then cleared, so a second move previews with
// `changed` false. An edited colour delta sets `changed` alone and waits for the next slider move
// or policy click.
void CManualRmbkcolorPage::PreviewTick() {
  if (!m_flags.pending) return;
  const auto op = RmbkcolorPreview(ReadForm(), Settings(), m_flags.changed);
  // The operation is passed by reference and destroyed when this function returns.
  Owner().Model().ShowPreview(*op);
  m_flags.Clear();
}

// ---- "去黑底" ----

CManualRmblackboardPage::CManualRmblackboardPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualRmblackboardPage", parent, &kRmblackboardRules) {
  using namespace rmblackboard;
  // The ids come from the namespace opened in this constructor. Names such as kRadiation and
  // kThreshold recur in the other groups with different numbers.
  QVBoxLayout* page = SingleGroup("去除在黑色背景板上扫的图片的黑边");
  Row(page, {"辐射范围([0, 3]):", Edit(kRadiation), "毫米"});
  Row(page, {"检测宽度:", Edit(kDetectWidth), "毫米"});
  Row(page, {"黑边阈值小于", Edit(kThreshold), "范围[0, 254]"});
  page->addWidget(Check(kColourPixels, "彩色像素也算黑底"));
  Row(page, {"填充色：", Combo(kFill, {kFillItems[0], kFillItems[1]})});
  AddGroupButtons(page);
}

// ---- "去黑边或污点" ----

CManualRmstainsPage::CManualRmstainsPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualRmstainsPage", parent, &kRmblackborderRules, &kRmstainsRules) {
  // Two groups share the page, each built in its own block because both id namespaces define
  // kThreshold, kFill and kText. Opened together, those names would be ambiguous.
  auto* outer = new QVBoxLayout(this);
  {
    using namespace rmblackborder;
    QVBoxLayout* group = Group(outer, "");
    Row(group, {"黑边阈值小于", Edit(kThreshold), "范围[0, 254])"});
    Row(group, {"辐射", Edit(kRadiation), "毫米"});
    Row(group, {"填充色：", Combo(kFill, {kFillItems[0], kFillItems[1]})});
    Row(group, {"黑边类型", Combo(kType, {"除文字以外的所有", "小黑边或污点", "大黑边"})});
    Row(group, {"文本位置", Combo(kRegion, {"全图减去下面的4黑边区域", "自动判断"})});
    group->addWidget(new QLabel("黑边位置(%宽或高)：", this));
    Row(group, {"左", Edit(kLeft), "上", Edit(kTop), "右", Edit(kRight), "下", Edit(kBottom)});
    Row(group, {"忽略四角的页码区域：", "(% 宽或高)"});
    Row(group, {"左上", Edit(kLeftTop), "右上", Edit(kRightTop)});
    Row(group, {"左下", Edit(kLeftBottom), "右下", Edit(kRightBottom)});
    Row(group, {Check(kSeal, "忽略骑缝章(红色)"), Check(kText, "加强文本检测")});
    AddGroupButtons(group);
  }
  {
    using namespace rmstains;
    QVBoxLayout* group = Group(outer, "去污点 (处理全图区域)");
    Row(group, {"污点阈值小于", Edit(kThreshold), "范围[0, 254])"});
    Row(group, {"污点面积小于", Edit(kArea), "平方毫米"});
    Row(group, {"辐射半径", Edit(kRadius), "毫米"});
    Row(group, {"填充色：", Combo(kFill, {kFillItems[0], kFillItems[1]})});
    group->addWidget(Check(kText, "强化文字检测"));
    // The second group needs its own button ids, and `true` so that its clicks reach the stains
    // rules instead of the black border rules.
    AddGroupButtons(group, kApplySecond, "应用 [A]", kDefaultsSecond, "默认 [D]", true);
  }
  outer->addStretch(1);
}

// ---- "装订孔" ----

CManualBindHolePage::CManualBindHolePage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualBindHolePage", parent, &kBindholeRules) {
  using namespace bindhole;
  QVBoxLayout* page = SingleGroup("去装订孔（黑白和彩色图片的黑或白色的装订孔）");
  page->addWidget(new QLabel("检测的范围 (单位: %宽或高):", this));
  Row(page, {"左", Edit(kLeft), "右", Edit(kRight), "上", Edit(kTop), "下", Edit(kBottom)});
  Row(page, {"面积范围 ", Edit(kAreaMin), "到", Edit(kAreaMax), "平方毫米"});
  Row(page, {"装订孔阈值", Edit(kThresholdMin), "到", Edit(kThresholdMax), "范围[0, 255]"});
  // This list starts with "复制", so white is 1 and the background colour 2. kFillItems, where white
  // is 0, cannot be used here.
  Row(page, {"填充颜色", Combo(kFill, {"复制", "白色", "背景色"})});
  Row(page, {"色差小于", Edit(kColourDelta)});
  Row(page, {"辐射半径", Edit(kRadius), "毫米"});
  Row(page, {"忽略4边的两端", "% 宽或高"});
  Row(page, {"左上", Edit(kLeftTop), "右上", Edit(kRightTop)});
  Row(page, {"左下", Edit(kLeftBottom), "右下", Edit(kRightBottom)});
  page->addWidget(Check(kSensitive, "提高检测灵敏度"));
  AddGroupButtons(page);
}

// ---- "修改背景色" ----

CManualBkColorPage::CManualBkColorPage(CManualDlg& owner, QWidget* parent)
    : CManualFormPage(owner, "CManualBkColorPage", parent, &kBkColorRules) {
  using namespace modifycolor;
  QVBoxLayout* page = SingleGroup("修改背景色");
  QPushButton* swatch = Swatch(kSwatch);
  connect(swatch, &QPushButton::clicked, this, [this] { SwatchClicked(); });
  QLineEdit* text = Edit(kColourText);
  // Read-only because applying never parses this text; the colour changes through the swatch.
  text->setReadOnly(true);
  Row(page, {"选择背景色：", swatch, "RGB", text});
  Row(page, {"相片和插图：", Combo(kPictures, {"都换底色", "仅相片不更换底色", "相片、插图都不更换底色"})});
  AddGroupButtons(page);
}

void CManualBkColorPage::ShowGroup(const PageForm& form) {
  ShowForm(form);
  // A form carries no swatch colour, so it is taken from the settings. Defaults restores those
  // before it calls ShowGroup, so the swatch follows.
  PaintSwatch(static_cast<QPushButton*>(Control(modifycolor::kSwatch)), Settings().modifycolor.bkcolor);
}

void CManualBkColorPage::SwatchClicked() {
  ColorRef chosen = 0;
  // A false return leaves the setting, the swatch and the text untouched.
  if (!ChooseSwatchColour(chosen)) return;
  // Stored without waiting for the apply button: ApplyBkColor reads just the picture choice from
  // the form and relies on the colour being here already.
  Settings().modifycolor.bkcolor = chosen;
  PaintSwatch(static_cast<QPushButton*>(Control(modifycolor::kSwatch)), chosen);
  static_cast<QLineEdit*>(Control(modifycolor::kColourText))
      ->setText(QString::fromStdString(BkColorText(chosen)));
}

}  // namespace velodoc
