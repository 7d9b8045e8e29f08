/*
 * Checks the message, dialog and notice services and two small controls against a live Qt
 * application. Most tests put a recorder in place of the desktop services for the length of a
 * scope, so boxes and choosers are answered at once and can be read back afterwards. The message
 * tests rest on which thread runs the event loop: the test's own thread is the UI thread, and
 * nothing posted to it is handled until the test processes events. The desktop message box is the
 * one dialog that really opens, and a timer presses its button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/Notice.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/NoticeBoxes.h"
#include "platform/ui/UiRecorder.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc;
using namespace velodoc::ui;

namespace {

// A window that records the messages it receives.
class Receiver : public QObject, public CMessageTarget {
 public:
  // The answer is built from both parameters, so that a sender can tell that both arrived: 2 and 5
  // give 25, 7 and 1 give 71.
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override {
    got.push_back({msg, wParam, lParam});
    onThread = QThread::currentThread() == thread();
    return static_cast<intptr_t>(wParam) * 10 + lParam;
  }
  struct Got {
    unsigned msg;
    uintptr_t w;
    intptr_t l;
  };
  std::vector<Got> got;
  bool onThread = false;
};

// Several rounds, since handling one event can queue another. It does not wait for events that a
// running thread has yet to post, so workers are joined first.
void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

using velodoc::testing::WaitFor;

}  // namespace

TEST(UiServices, PostMessageIsQueuedToTheTargetsThread) {
  Receiver r;
  ASSERT_TRUE(PostMessage(&r, 1125, 3, 4));
  EXPECT_TRUE(r.got.empty()) << "a posted message is not delivered before the event loop runs";
  Drain();
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].msg, 1125u);
  EXPECT_EQ(r.got[0].w, 3u);
  EXPECT_EQ(r.got[0].l, 4);

  // Posting does not wait for the handler, so the worker can be joined before any event is
  // handled.
  std::thread worker([&] { PostMessage(&r, 1127, 1, 0); });
  worker.join();
  Drain();
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[1].msg, 1127u);
  EXPECT_TRUE(r.onThread);
}

TEST(UiServices, SendMessageIsDirectOnTheUiThreadAndWaitsFromAWorker) {
  Receiver r;
  // No events are handled here, so the answer 25 can only come from a direct call.
  EXPECT_EQ(SendMessage(&r, 1126, 2, 5), 25);
  ASSERT_EQ(r.got.size(), 1u);

  // The start value -1 cannot be mistaken for the handler's answer, which is 7 * 10 + 1 = 71.
  std::atomic<intptr_t> fromWorker{-1};
  std::thread worker([&] { fromWorker = SendMessage(&r, 1129, 7, 1); });
  // The worker is blocked until this thread handles its call. Joining it before the events are
  // processed would leave both threads waiting for each other.
  ASSERT_TRUE(WaitFor([&] { return fromWorker.load() != -1; }));
  worker.join();
  EXPECT_EQ(fromWorker.load(), 71);
  EXPECT_TRUE(r.onThread) << "the handler runs on the target's thread";
}

TEST(UiServices, MessagesToNoTargetOrADestroyedTargetAreDropped) {
  QObject plain;
  EXPECT_FALSE(PostMessage(nullptr, 1125));
  EXPECT_FALSE(PostMessage(&plain, 1125)) << "a QObject that is no message target";
  EXPECT_EQ(SendMessage(nullptr, 1126), 0);

  // Made on the heap so that it can be destroyed while its message is still in the queue.
  auto* r = new Receiver;
  ASSERT_TRUE(PostMessage(r, 1125, 1, 1));
  delete r;
  Drain();  // the queued call went with its target

  // A worker waiting in SendMessage is released when the target goes first.
  CUiRecorder rec;  // passes the message on; shows when the worker is in the call
  ScopedUiServices use(rec);
  auto* late = new Receiver;
  std::atomic<bool> back{false};
  std::atomic<intptr_t> result{-1};
  std::thread worker([&] {
    result = SendMessage(late, 1126, 9, 9);
    back = true;
  });
  // Once the worker has queued its call, destroy the target without handling
  // events.
  while (rec.Messages().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The recorder shows the message when the call has begun; the pause gives the worker time to go
  // on into the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(back);
  // This has to come before the join, because the deletion is what ends the worker's wait.
  delete late;
  worker.join();
  EXPECT_TRUE(back);
  // The result is 0, as for a null target; the start value -1 shows that the call did return
  // something.
  EXPECT_EQ(result.load(), 0);
}

TEST(UiRecorder, AnswersBoxesAndChoosersAtOnce) {
  CUiRecorder rec;
  ScopedUiServices use(rec);
  // One answer serves one box. The first call uses up IDNO, and those after it fall back to the
  // first button of their type.
  rec.boxAnswers = {IDNO};
  EXPECT_EQ(MessageBox(nullptr, "要删除吗?", kCaptionNotice, MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "完成", kCaptionNotice), IDOK) << "without an answer: the first button";
  EXPECT_EQ(MessageBox(nullptr, "?", kCaptionNotice, MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(AfxMessageBox("请选择要处理的图片所在文件夹."), IDOK);
  const auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "要删除吗?");
  EXPECT_EQ(boxes[0].caption, "提示");
  EXPECT_EQ(boxes[3].caption, ApplicationName());

  // The start value shows that a cancelled chooser leaves the caller's path untouched.
  std::filesystem::path chosen = "before";
  EXPECT_FALSE(ChooseFolder(nullptr, "请选择目录", "/start", chosen)) << "no answer: cancelled";
  EXPECT_EQ(chosen, "before");
  rec.folderAnswers = {std::filesystem::path("/tmp")};
  EXPECT_TRUE(ChooseFolder(nullptr, "请选择目录", "/start", chosen));
  EXPECT_EQ(chosen, "/tmp");

  FileChooserRequest req;
  req.filter = "质检结果(*.xml)|*.xml|所有文件(*.*)|*.*||";
  req.defaultExt = "xml";
  std::vector<std::filesystem::path> files;
  rec.fileAnswers = {{"/a/b.xml"}};
  EXPECT_TRUE(ChooseFile(nullptr, req, files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "/a/b.xml");

  ColorRef colour = 0;
  rec.colorAnswers = {MakeColorRef(254, 249, 197)};
  EXPECT_TRUE(ChooseColor(nullptr, {}, colour));
  // Red is in the lowest byte: 254, 249, 197 are FE, F9, C5, which reads 00C5F9FE from the top.
  EXPECT_EQ(colour, 0x00C5F9FEu);

  EXPECT_TRUE(OpenInFileManager("/tmp/out"));
  ASSERT_EQ(rec.Opened().size(), 1u);
  EXPECT_EQ(rec.Opened()[0], "/tmp/out");

  const auto choosers = rec.Choosers();
  // Two folder choosers, one file chooser and one colour chooser, in the order of the calls. The
  // cancelled one is recorded too, while opening the file manager is kept in a list of its own.
  ASSERT_EQ(choosers.size(), 4u);
  EXPECT_EQ(choosers[1].start, "/start");
  EXPECT_EQ(choosers[2].file.filter, req.filter);
}

TEST(UiRecorder, RecordsMessagesAndCanAnswerSendsItself) {
  CUiRecorder rec;
  ScopedUiServices use(rec);
  Receiver r;
  PostMessage(&r, 1124, 5, 0);
  Drain();
  EXPECT_EQ(r.got.size(), 1u) << "messages pass on by default";

  rec.deliverMessages = false;
  rec.sendAnswer = 1;
  // The receiver would have answered 1 * 10 + 1 = 11, so the 1 comes from the recorder.
  EXPECT_EQ(SendMessage(&r, 1126, 1, 1), 1);
  // A post that is held back still reports success, and it is still recorded.
  EXPECT_TRUE(PostMessage(&r, 1125, 1, 1));
  Drain();
  EXPECT_EQ(r.got.size(), 1u) << "held back";
  const auto msgs = rec.Messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_FALSE(msgs[0].sent);
  EXPECT_TRUE(msgs[1].sent);
  EXPECT_EQ(msgs[2].msg, 1125u);
}

// Scopes nest: each one puts back the services it found, so the inner one must end before the
// outer one. The addresses are compared, since it is the very same object that has to return.
TEST(UiRecorder, ScopeRestoresTheServicesBefore) {
  UiServices* desktop = &Services();
  {
    CUiRecorder outer;
    ScopedUiServices a(outer);
    {
      CUiRecorder inner;
      ScopedUiServices b(inner);
      EXPECT_EQ(&Services(), &inner);
    }
    EXPECT_EQ(&Services(), &outer);
  }
  EXPECT_EQ(&Services(), desktop);
}

TEST(NoticeBoxes, NoticesFromAWorkerBecomeBoxesOnTheUiThread) {
  CUiRecorder rec;
  ScopedUiServices use(rec);
  ScopedNoticeBoxes notices;
  std::thread worker([] { PostUserNotice("出错了哦(Error accour)", kCaptionAskAuthor); });
  worker.join();
  // The worker has ended by now, so its notice is waiting in the UI thread's queue.
  EXPECT_TRUE(rec.Boxes().empty()) << "no box off the UI thread";
  Drain();
  const auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "出错了哦(Error accour)");
  EXPECT_EQ(boxes[0].caption, "可以咨询作者");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_OK));

  // No events are processed before the check, so this box cannot have gone through the queue.
  PostUserNotice("on the UI thread", kCaptionNotice);
  EXPECT_EQ(rec.Boxes().size(), 2u) << "shown at once on the UI thread";
}

TEST(DesktopServices, MessageBoxShowsCaptionTextAndButtonsAndMapsTheAnswer) {
  struct Case {
    unsigned type;
    const char* press;  // text of the button pressed
    int answer;
    int buttons;
  };
  const Case cases[] = {
      {MB_OK, "确定", IDOK, 1},
      {MB_OKCANCEL, "取消", IDCANCEL, 2},
      {MB_YESNO, "是(&Y)", IDYES, 2},
      {MB_YESNO, "否(&N)", IDNO, 2},
      {MB_YESNOCANCEL, "取消", IDCANCEL, 3},
      {MB_RETRYCANCEL, "重试(&R)", IDRETRY, 2},
      {MB_ABORTRETRYIGNORE, "忽略(&I)", IDIGNORE, 3},
  };
  for (const Case& c : cases) {
    QString caption, text;
    int buttonCount = 0;
    // The box blocks its caller, so the press is queued beforehand. The timer fires inside the
    // box's own event loop, when it is the active modal widget, and the click ends that loop. The
    // references stay valid because the call returns within the same round.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      text = box->text();
      buttonCount = static_cast<int>(box->buttons().size());
      // Button texts are compared with their mnemonic, so "是(&Y)" has to match with its ampersand.
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(c.press)) b->click();
    });
    const int got = DesktopUiServices().MessageBox(nullptr, "保存完毕", kCaptionNotice, c.type);
    EXPECT_EQ(got, c.answer) << "type " << c.type;
    EXPECT_EQ(caption.toStdString(), "提示");
    EXPECT_EQ(text.toStdString(), "保存完毕");
    EXPECT_EQ(buttonCount, c.buttons);
  }
}

// The Windows form is a run of name and pattern pairs split by bars. Qt takes the patterns in
// brackets after the name, split by blanks, with two semicolons between filters. "*.*" becomes
// "*", so that names without a dot match too, and the empty pattern after a trailing semicolon is
// dropped. One closing bar does as well as two.
TEST(DesktopServices, WindowsFiltersBecomeQtFilters) {
  EXPECT_EQ(QtFileFilter("质检结果(*.xml)|*.xml|所有文件(*.*)|*.*||"),
            "质检结果(*.xml) (*.xml);;所有文件(*.*) (*)");
  EXPECT_EQ(QtFileFilter("EXCEL(*.xlsx;)|*.xlsx;||"), "EXCEL(*.xlsx;) (*.xlsx)");
  EXPECT_EQ(QtFileFilter("图片|*.jpg;*.tif;*.png|"), "图片 (*.jpg *.tif *.png)");
  EXPECT_EQ(QtFileFilter(""), "");
}

TEST(DesktopServices, ApplicationNameIsTheExecutableWithoutExtension) {
  // This ties the test to its binary: it fails when the executable is built under another name.
  EXPECT_EQ(ApplicationName(), "ui_tests");
}

TEST(Controls, LinkTextKeepsItsMarksAndClicks) {
  CLinkCtrl link("<a>功能设置...</a>");
  EXPECT_EQ(link.LinkText().toStdString(), "<a>功能设置...</a>");
  EXPECT_TRUE(link.text().contains("href")) << "the marked part is a link";
  EXPECT_TRUE(link.text().contains(QString::fromUtf8("功能设置...")));
  int clicks = 0;
  QObject::connect(&link, &CLinkCtrl::clicked, [&] { ++clicks; });
  // Both ways of following the link, Qt's own signal and a call to Click, have to count once each.
  emit link.linkActivated("#");
  link.Click();
  EXPECT_EQ(clicks, 2);
  // The first "<" opens no mark, so it has to reach the label escaped, or Qt would take it for the
  // start of a tag.
  link.SetLinkText("a<b <a>x</a>");
  EXPECT_TRUE(link.text().startsWith("a&lt;b ")) << "text outside the marks is not markup";
}

TEST(Controls, ColorGroupBoxPaintsItsFrameAndCaptionColours) {
  QWidget parent;
  parent.resize(200, 100);
  // The parent owns the box and deletes it at the end of the test.
  auto* box = new CColorGroupBox("文件目录选择", &parent);
  box->setGeometry(0, 0, 200, 100);
  EXPECT_EQ(box->m_crFrame, MakeColorRef(0, 180, 0));
  EXPECT_EQ(box->m_crText, 0u);
  // A colour unlike the default, so that the pixels show that the field is read when painting.
  box->m_crFrame = MakeColorRef(201, 27, 96);
  const QImage img = box->grab().toImage();
  // The frame's left edge below the caption and its bottom line.
  EXPECT_EQ(img.pixelColor(0, 60), QColor(201, 27, 96));
  // The box is 100 pixels high, so row 99 is its last.
  EXPECT_EQ(img.pixelColor(100, 99), QColor(201, 27, 96));
  EXPECT_NE(img.pixelColor(0, 3), QColor(201, 27, 96)) << "the frame starts 7 pixels down";
}
