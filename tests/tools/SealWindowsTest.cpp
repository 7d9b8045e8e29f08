// The tool windows of the folder difference, the archive seal, the PDF
// launcher and the version box, offscreen, with the window services
// recorded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiRecorder.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/ui/QtTestApp.h"
#include "tools/FolderDifference.h"
#include "tools/GenerateSealDlg.h"
#include "tools/MoreFeaturesDlg.h"
#include "tools/PdfConverterDlg.h"
#include "tools/PdfLauncher.h"
#include "tools/SealTool.h"

namespace velodoc {
namespace {

using batchtest::ReadFile;
using batchtest::TempDir;
using batchtest::WriteFile;
using velodoc::testing::WaitFor;

// Tries the widget kinds in turn, since the dialogs hand out their controls as plain QWidget
// pointers. A widget of another kind, such as a combo box, gives an empty text.
std::string TextOf(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  return {};
}

void SetText(QWidget* w, const char* text) {
  // The cast is not checked at run time, so the control passed in must really be a line edit.
  static_cast<QLineEdit*>(w)->setText(QString::fromUtf8(text));
}

void Click(QWidget* w) {
  // click() runs the connected slots before it returns, so a test can look at the result on the
  // next line. On a disabled button it does nothing.
  static_cast<QAbstractButton*>(w)->click();
}

// A white colour page, PNG.
std::string WhitePng(int width, int height) {
  BmpImage page;
  page.Allocate(width, height, 24, {}, 300, 300);
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(EncodeImage(page.View(), ImageFormat::kPng, {}, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Pixels of a widget's grab that are far from its background.
int InkPixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  // The top left pixel stands for the background, so it must not lie on a letter or a frame. Only
  // darker pixels count: on a background of grey 240, a pixel counts from 159 down.
  const QRgb background = image.pixel(0, 0);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) + 80 < qGray(background);
  return n;
}

TEST(FolderDifferenceWindow, RunsThePageAndGuardsTheClose) {
  // Declared before the scope that uses it, so it is destroyed after that scope.
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  TempDir dir("diffwin");
  WriteFile(dir.path() / "a" / "scan" / "1.jpg", "1");
  WriteFile(dir.path() / "a" / "scan" / "2.jpg", "2");
  WriteFile(dir.path() / "b" / "scan" / "1.jpg", "1");
  fs::create_directories(dir.path() / "c");
  // The dialog's callback holds this variable by reference, so changing it later changes what the
  // window sees when it is asked to close.
  bool batchRunning = false;
  CMoreFeaturesDlg dlg([&] { return batchRunning; });
  CMoreFindDirDiffPage& page = dlg.Page();
  // The answers are used up in the order of the clicks below: control 3 takes folder A, 5147 takes
  // B and 10 takes C.
  recorder.folderAnswers = {dir.path() / "a" / "scan", dir.path() / "b" / "scan", dir.path() / "c"};
  Click(page.Control(3));
  Click(page.Control(5147));
  Click(page.Control(10));
  EXPECT_EQ(TextOf(page.Control(1010)), PathToUtf8(dir.path() / "c"));
  Click(dlg.Control(1002));
  ASSERT_EQ(recorder.Boxes().size(), 1u);
  // A holds 1.jpg and 2.jpg and B only 1.jpg, so the count is 1.
  EXPECT_EQ(recorder.Boxes()[0].text, "执行完成，共发现 1个 文件只存在A中,并复制了它们到目标位置");
  EXPECT_EQ(recorder.Boxes()[0].caption, "提示");
  // The copy lands under A's own folder name inside C, not directly in C. That same scan folder is
  // what makes the second run refuse.
  EXPECT_EQ(ReadFile(dir.path() / "c" / "scan" / "2.jpg"), "2");
  // A second run: C holds "scan" now.
  Click(dlg.Control(1002));
  EXPECT_EQ(recorder.Boxes().back().text, kDiffRefusals[7]);

  // The guard asks whether the batch runs: a batch stopped with jobs left
  // over no longer holds the window.
  dlg.show();
  batchRunning = true;
  // reject() is the path a close takes, so the guard is tested here without a real window event.
  // While the callback says true, the window stays visible and shows a box.
  dlg.reject();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(recorder.Boxes().back().text, kTextBusyNoClose);
  batchRunning = false;
  dlg.reject();
  EXPECT_FALSE(dlg.isVisible());
  // Reopened, the edits are empty and the folders kept.
  page.OnInitDialog();
  EXPECT_EQ(TextOf(page.Control(1000)), "");
  EXPECT_EQ(page.m_folderA, PathToUtf8(dir.path() / "a" / "scan"));
}

TEST(SealWindow, DefaultsReadingAndARun) {
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  CGenerateSealDlg dlg;
  // Fills the controls with their defaults. It is called by hand because the dialog is not run as
  // a modal window here.
  dlg.OnInitDialog();
  const std::pair<int, const char*> defaults[] = {
      {1112, "8"},  {1123, "60"}, {1124, "50"},   {8132, "10"},  {5303, "5"},        {1113, "10"},
      {1115, "45"}, {1116, "14"}, {1117, "23.0"}, {1118, "7.0"}, {5131, "微软雅黑"}, {5132, "微软雅黑"}};
  for (const auto& [id, text] : defaults) EXPECT_EQ(TextOf(dlg.Control(id)), text) << id;
  EXPECT_TRUE(static_cast<QCheckBox*>(dlg.Control(1162))->isChecked());
  EXPECT_TRUE(static_cast<QRadioButton*>(dlg.Control(1127))->isChecked());
  EXPECT_TRUE(static_cast<QRadioButton*>(dlg.Control(1119))->isChecked());
  // This edit belongs to the choice of button 1128. With 1127 checked it is disabled, and the
  // click on 1128 below both sets nFromLeft to 1 and enables it.
  EXPECT_FALSE(dlg.Control(8132)->isEnabled());
  EXPECT_FALSE(dlg.Control(1115)->isEnabled());
  auto* format = static_cast<QComboBox*>(dlg.Control(5193));
  ASSERT_EQ(format->count(), 2);
  // Changing the index is enough to swap the help text in label 1370; index 0 brings the first
  // text back.
  format->setCurrentIndex(1);
  EXPECT_EQ(TextOf(dlg.Control(1370)), kSealHelpFormat2);
  format->setCurrentIndex(0);
  EXPECT_EQ(TextOf(dlg.Control(1370)), kSealHelpFormat1);
  Click(dlg.Control(1128));
  EXPECT_EQ(dlg.m_seal.nFromLeft, 1);
  EXPECT_TRUE(dlg.Control(8132)->isEnabled());
  Click(dlg.Control(1127));

  // No folders: the box, nothing started; the edits are taken as typed.
  SetText(dlg.Control(1112), "abc");
  // Numbers are read from the front of the text and the rest is dropped: " -3mm" gives -3, "12.5x"
  // gives 12.5, and "abc" has no number and gives 0.
  SetText(dlg.Control(5303), " -3mm");
  SetText(dlg.Control(1117), "12.5x");
  Click(dlg.Control(1002));
  EXPECT_EQ(recorder.Boxes().back().text, kSealNoSource);
  // The edits are read into m_seal even though the start is refused, so the values can be checked
  // without a run.
  EXPECT_EQ(dlg.m_seal.nLineWidth, 0);
  EXPECT_EQ(dlg.m_seal.nTopMargin, -3);
  EXPECT_FLOAT_EQ(dlg.m_seal.fWidthPercent, 12.5f);
  // A refused start must leave the start button usable, or the user could not try again after
  // choosing the folders.
  EXPECT_TRUE(dlg.Control(1002)->isEnabled());

  // A run over a folder with a stamped first page.
  dlg.OnInitDialog();
  TempDir dir("sealwin");
  WriteFile(dir.path() / "Q1-WS-0012-0003" / "Q1-WS-0012-0003-0001.png", WhitePng(800, 600));
  // Not a picture at all, so this second page can arrive in the output only as a plain copy.
  WriteFile(dir.path() / "Q1-WS-0012-0003" / "Q1-WS-0012-0003-0002.png", "copy me");
  fs::create_directories(dir.path() / "out");
  recorder.folderAnswers = {dir.path() / "Q1-WS-0012-0003", dir.path() / "out"};
  Click(dlg.Control(3));
  Click(dlg.Control(7));
  // A ColorRef keeps blue in its third byte and red in its lowest, so 0x00FF0000 is pure blue. In
  // the pixels read back below, blue is the first byte.
  recorder.colorAnswers = {std::optional<ColorRef>(0x00FF0000)};  // blue lines
  dlg.OnLineColor();
  EXPECT_EQ(dlg.m_seal.crLineColor, 0x00FF0000u);
  Click(dlg.Control(1002));
  EXPECT_FALSE(dlg.Control(1002)->isEnabled());
  // The button is disabled while the run goes on and enabled again at its end, which makes it the
  // signal to wait for before the output is read.
  ASSERT_TRUE(WaitFor([&] { return dlg.Control(1002)->isEnabled(); }));
  // rfind with position 0 tests only the start of the text. The seconds that follow differ from
  // run to run.
  EXPECT_EQ(TextOf(dlg.Control(1009)).rfind("**********处理完成,总共处理了2张.用了", 0), 0u)
      << TextOf(dlg.Control(1009));
  const fs::path out = dir.path() / "out" / "Q1-WS-0012-0003";
  EXPECT_EQ(ReadFile(out / "Q1-WS-0012-0003-0002.png"), "copy me");
  CImageProcessor stamped;
  ASSERT_TRUE(stamped.ReadWholeFile(out / "Q1-WS-0012-0003-0001.png") &&
              stamped.LoadImageFile(out / "Q1-WS-0012-0003-0001.png", true));
  int blue = 0;
  for (int y = 0; y < stamped.Planes().height; ++y)
    for (int x = 0; x < stamped.Planes().width; ++x) {
      const uint8_t* p = stamped.Planes().color.Row(y) + 3 * x;
      blue += p[0] == 255 && p[1] == 0 && p[2] == 0;
    }
  // The page began white, so pure blue pixels prove that the colour chosen in the window reached
  // the stamp.
  EXPECT_GT(blue, 300);

  // The window's Chinese labels are drawn (a grab shows their ink).
  dlg.show();
  EXPECT_GT(InkPixels(dlg.Control(1370)), 100);
  // Set this variable to a folder to keep a picture of the window for a look by eye; the result of
  // the test does not depend on it.
  if (const char* keep = std::getenv("VELODOC_KEEP_GRABS"))
    dlg.grab().save(QString(keep) + "/seal_window.png");
  dlg.hide();
}

TEST(PdfWindow, MissingToolBoxAndTheLink) {
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  TempDir dir("pdfwin");
  CPdfConverterDlg dlg;
  // Points the dialog at an empty folder, so the launcher finds no program there whatever is
  // installed on the machine.
  dlg.m_programFolder = dir.path();
  dlg.OnInitDialog();
  EXPECT_EQ(TextOf(dlg.Control(1230)), "下载地址:");
  Click(dlg.Control(1231));
  ASSERT_EQ(recorder.Boxes().size(), 1u);
  EXPECT_EQ(recorder.Boxes()[0].text, kPdfToolMissing);
  EXPECT_EQ(recorder.Boxes()[0].caption, ui::ApplicationName());
  // No address is named: the link opens nothing; only https: would open.
  static_cast<CLinkCtrl*>(dlg.Control(5131))->Click();
  EXPECT_TRUE(recorder.WebAddresses().empty());
  EXPECT_FALSE(ui::OpenWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(ui::OpenWebAddress("http://example.org/"));
  EXPECT_TRUE(ui::OpenWebAddress("https://example.org/pdf"));
  // The two refused addresses leave no trace in the recorder: only the https one is in the list.
  EXPECT_EQ(recorder.WebAddresses(), std::vector<std::string>{"https://example.org/pdf"});
}

TEST(VersionWindow, ShowsTheVersion) {
  CVersionDlg dlg;
  // The second pass shows that setting up the dialog again replaces the version text and does not
  // append to it.
  for (int i = 0; i < 2; ++i) {
    dlg.OnInitDialog();
    EXPECT_EQ(TextOf(dlg.Control(5159)), "7.6.05");
  }
  EXPECT_EQ(TextOf(dlg.Control(1238)), "版本: ");
}

}  // namespace
}  // namespace velodoc
