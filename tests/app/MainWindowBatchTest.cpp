// Whole batches through the main window with the real batch controller and
// the program's page engine: the operator's clicks, the progress and
// completion texts, stopping and closing while the pool runs, and the files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "app/BatchController.h"
#include "app/OutputPaths.h"
#include "app/VelodocApp.h"
#include "app/VelodocDlg.h"
#include "core/DetectSettings.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "inspection/DetectResultFile.h"
#include "inspection/InspectionModel.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiRecorder.h"
#include "settings/SettingDlg.h"
#include "settings/SettingsPageWidget.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

std::string S(const QString& q) {
  return q.toStdString();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A small scanned-looking page: white with a dark block, saved in the format
// its extension names.
void WritePage(const fs::path& path, int seed) {
  fs::create_directories(path.parent_path());
  QImage page(96 + seed, 64, QImage::Format_RGB888);
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.fillRect(10 + seed % 7, 12, 40, 20, QColor(20, 20, 20));
  painter.end();
  ASSERT_TRUE(page.save(QString::fromStdString(PathToUtf8(path)))) << PathToUtf8(path);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(size_t n) {
  std::mt19937 random(7);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  bytes[0] = 'x';  // no image signature
  return bytes;
}

// Every page file below a folder: relative path -> contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The pages: the output folders' markers are not counted.
    if (entry.is_regular_file() && entry.path().filename() != kOutputFolderMarker)
      files[PathToUtf8(fs::relative(entry.path(), root))] = ReadAll(entry.path());
  }
  return files;
}

// Handles the window's events until `done` holds; false after `ms`.
bool PumpUntil(const std::function<bool()>& done, int ms = 30000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Lets a number of engines be made and holds every further worker in the
// making of its engine, that is with its job taken, until opened.
class EngineGate {
 public:
  explicit EngineGate(int permits) : m_permits(permits) {}
  void Pass() {
    std::unique_lock<std::mutex> l(m_lock);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(l, [this] { return m_open || m_permits > 0; });
    --m_waiting;
    if (!m_open) --m_permits;
  }
  void Open() {
    std::lock_guard<std::mutex> l(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  int Waiting() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_waiting;
  }
  // Opens the gate once `timeout` has passed, unless it was opened before.
  void OpenAfter(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait_for(l, timeout, [this] { return m_open; });
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_permits;
  int m_waiting = 0;
  bool m_open = false;
};

// The program's engines behind the gate; `made`, when given, sees the setup
// of every engine made (on the worker's thread).
class GatedEngines : public IPageEngineFactory {
 public:
  explicit GatedEngines(std::shared_ptr<EngineGate> gate, std::function<void(const BatchRunSetup&)> made = {})
      : m_inner(MakeProgramEngineFactory()), m_gate(std::move(gate)), m_made(std::move(made)) {}
  void BeginBatch(const BatchRunSetup& setup) override { m_inner->BeginBatch(setup); }
  std::unique_ptr<IPageEngine> CreateEngine(const BatchRunSetup& setup) override {
    m_gate->Pass();
    if (m_made) m_made(setup);
    return m_inner->CreateEngine(setup);
  }

 private:
  std::unique_ptr<IPageEngineFactory> m_inner;
  std::shared_ptr<EngineGate> m_gate;
  std::function<void(const BatchRunSetup&)> m_made;
};

class MainWindowBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // One operation that keeps the page size: "用颜色填充边" instead of the
    // start's "倾斜校正", whose turn makes the canvas larger.
    TheProcessSettings() = ProcessSettings();
    TheProcessSettings().correct.on = 0;
    TheProcessSettings().fillborder.on = 1;
    ResetOperationOrder(OperationOrder());
    TheDetectSettings() = DetectSettings();
    temp = fs::temp_directory_path() / ("velodoc_winbatch_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(temp);
    src = temp / "扫描";
    dst = temp / "结果";
    fs::create_directories(dst);
  }
  void TearDown() override {
    TheDetectSettings() = DetectSettings();
    fs::remove_all(temp);
  }

  // The window's inspection results go to a folder of the test.
  CInspectionModel& UseWorkFolder(CVelodocDlg& dlg) {
    fs::create_directories(temp / "work");
    dlg.InspectionModel().SetWorkFolder(temp / "work");
    return dlg.InspectionModel();
  }
  // The window as the program builds it.
  std::unique_ptr<CVelodocDlg> ProgramWindow() {
    return std::make_unique<CVelodocDlg>(nullptr, theApp.m_makeBatch);
  }
  // The window over the program's engines behind a gate.
  std::unique_ptr<CVelodocDlg> GatedWindow(std::shared_ptr<EngineGate> gate,
                                           std::function<void(const BatchRunSetup&)> made = {}) {
    return std::make_unique<CVelodocDlg>(nullptr, [gate, made](IBatchView& view) {
      return MakeMainWindowBatch(view, std::make_unique<GatedEngines>(gate, made));
    });
  }

  template <class T>
  static T* Ctl(CVelodocDlg& dlg, int id) {
    return dlg.findChild<T*>(QString("ctl%1").arg(id));
  }
  static std::string Text(CVelodocDlg& dlg, int id) { return S(dlg.ControlText(id)); }
  static CBatchController& Controller(CVelodocDlg& dlg) {
    return *dynamic_cast<CBatchController*>(dlg.BatchControl());
  }

  // The operator chooses both folders, saves into the new one and picks the
  // concurrency.
  void ChooseFolders(CVelodocDlg& dlg, int workers) {
    rec.folderAnswers = {src, dst};
    Ctl<QPushButton>(dlg, 3)->click();
    Ctl<QRadioButton>(dlg, 1145)->click();
    Ctl<QPushButton>(dlg, 7)->click();
    ASSERT_TRUE(dlg.SelectConcurrency(workers));
  }

  // Starts the batch and closes the window once two images are done and two
  // workers are held at the gate; 50 ms into the close `inTheClose` runs and
  // the gate opens. Should the close ever block the UI thread, the gate still
  // opens after 20 s, so that the test fails instead of hanging. True when the
  // window opened it, that is kept handling its events while it waited.
  static bool StartThenCloseWithTwoWorkersHeld(CVelodocDlg& dlg, const std::shared_ptr<EngineGate>& gate,
                                               const std::function<void()>& inTheClose = {}) {
    std::atomic<bool> openedByTheWindow{false};
    std::thread safety([gate] { gate->OpenAfter(std::chrono::seconds(20)); });
    bool closing = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
      if (!closing && Controller(dlg).Processed() == 2 && gate->Waiting() == 2) {
        closing = true;
        // The close waits for the two workers; this timer must still fire
        // meanwhile, and it lets them go on.
        QTimer::singleShot(50, &dlg, [&] {
          if (inTheClose) inTheClose();
          openedByTheWindow = true;
          gate->Open();
        });
        dlg.close();
      }
    });
    QTimer::singleShot(0, &dlg, [&] {
      Ctl<QPushButton>(dlg, 1002)->click();
      poll.start(5);
    });
    dlg.exec();
    poll.stop();
    safety.join();
    return openedByTheWindow;
  }

  // `count` good pages directly in the source folder.
  void FlatPages(int count) {
    for (int i = 0; i < count; ++i) WritePage(src / ("p" + std::to_string(i) + (i % 2 ? ".png" : ".jpg")), i);
  }

  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
  fs::path temp, src, dst;
};

}  // namespace

TEST_F(MainWindowBatch, TheProgramsWindowRunsABatchIntoTheMirroredTree) {
  WritePage(src / "a.jpg", 1);
  WritePage(src / "b.png", 2);
  WritePage(src / "第一卷/c.jpg", 3);
  WritePage(src / "第一卷/d.bmp", 4);
  WriteBytes(src / "第一卷/broken.jpg", RandomBytes(3000));
  WriteBytes(src / "notes.txt", "not a page");
  const auto sources = Tree(src);

  auto dlg = ProgramWindow();
  ChooseFolders(*dlg, 4);
  Ctl<QPushButton>(*dlg, 1002)->click();
  EXPECT_EQ(dlg->RunState(), 1);
  EXPECT_EQ(Text(*dlg, 1002), "处理中,点击停止");
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 8)->isEnabled());
  EXPECT_EQ(Text(*dlg, 1009), "**********处理中请等待,处理进度 0 / 5 张, 失败0张************");

  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  EXPECT_EQ(Text(*dlg, 1009).rfind("**********处理完成,总共处理了 5 张, 其中失败1张.用了 ", 0), 0u)
      << Text(*dlg, 1009);
  EXPECT_EQ(dlg->RunState(), 0);
  EXPECT_EQ(Text(*dlg, 1002), "开始处理");
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 1002)->isEnabled());
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 8)->isEnabled());
  EXPECT_EQ(Text(*dlg, 1096), "");
  EXPECT_TRUE(rec.Boxes().empty());

  // Each page has its result under the destination, in a tree named after the
  // source folder; the broken one its unchanged copy and a line in the list.
  const fs::path out = dst / "扫描";
  for (const char* name : {"a.jpg", "b.png", "第一卷/c.jpg", "第一卷/d.bmp"}) {
    QImage result(QString::fromStdString(PathToUtf8(out / name)));
    QImage page(QString::fromStdString(PathToUtf8(src / name)));
    EXPECT_FALSE(result.isNull()) << name;
    EXPECT_EQ(result.size(), page.size()) << name;
  }
  EXPECT_EQ(ReadAll(out / "第一卷/broken.jpg"), sources.at("第一卷/broken.jpg"));
  EXPECT_FALSE(fs::exists(out / "notes.txt"));
  int lists = 0;
  for (const auto& entry : fs::directory_iterator(dst)) {
    const std::string name = PathToUtf8(entry.path().filename());
    if (name.rfind("image_failed_", 0) != 0) continue;
    ++lists;
    EXPECT_EQ(ReadAll(entry.path()), PathToUtf8(src / "第一卷/broken.jpg") + "\r\n");
  }
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(Tree(src), sources) << "the sources stay as they were";

  // Again with "全部重新处理" off: everything has its output, nothing to do.
  Ctl<QCheckBox>(*dlg, 1164)->click();
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  const auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "选中的目录 在当前的设置下 没有文件需要处理.");
  EXPECT_EQ(boxes[0].owner, dlg.get());
  EXPECT_EQ(dlg->RunState(), 0);
}

TEST_F(MainWindowBatch, RefusalsAreTheControllersBoxesOverTheWindow) {
  auto dlg = ProgramWindow();
  Ctl<QPushButton>(*dlg, 1002)->click();  // no folder chosen
  auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "请选择要处理的图片所在文件夹.");
  EXPECT_EQ(boxes[0].caption, "提示");
  EXPECT_EQ(boxes[0].type, static_cast<unsigned>(ui::MB_OK));
  EXPECT_EQ(boxes[0].owner, dlg.get());
  EXPECT_EQ(dlg->RunState(), 0);
  EXPECT_EQ(Text(*dlg, 1002), "开始处理");

  FlatPages(1);
  ChooseFolders(*dlg, 1);
  TheProcessSettings().EnableOnly(0);
  TheProcessSettings().edgeop.choice = 0;
  Ctl<QPushButton>(*dlg, 1002)->click();
  boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "至少要选择一种操作.");
  EXPECT_FALSE(Controller(*dlg).PoolAlive());
}

TEST_F(MainWindowBatch, InspectionWritesAResultFileThatReadsBackAndContinues) {
  FlatPages(3);
  const auto sources = Tree(src);
  TheDetectSettings().blankcheck = TheDetectSettings().sizecheck = TheDetectSettings().dpicheck = true;
  auto dlg = ProgramWindow();
  CInspectionModel& model = UseWorkFolder(*dlg);
  ChooseFolders(*dlg, 2);
  Ctl<QPushButton>(*dlg, 9)->click();
  Ctl<QPushButton>(*dlg, 1002)->click();
  EXPECT_EQ(Text(*dlg, 1002), "质检中,点击停止");
  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  EXPECT_EQ(Text(*dlg, 1009).rfind("**********质检完成,总共检测了 3 张, 其中失败", 0), 0u)
      << Text(*dlg, 1009);
  EXPECT_EQ(Text(*dlg, 1002), "开始质检");
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 15)->isHidden());
  EXPECT_TRUE(Tree(dst).empty()) << "an inspection writes no page";
  EXPECT_EQ(Tree(src), sources);

  // The file holds what the run measured: written again from what it reads
  // back, it is the same file.
  const fs::path file = model.LastResultFile();
  ASSERT_EQ(file.parent_path(), temp / "work/check");
  ASSERT_EQ(model.Results().size(), 3u);
  for (const DetectResultItem& item : model.Results()) {
    EXPECT_EQ(item.type, 0xD1) << item.path;
    EXPECT_EQ(item.dpi, 96) << item.path;  // the pages' own resolution
    EXPECT_EQ(item.manualproc, kManualFails) << "only 300 DPI passes";
    EXPECT_EQ(item.h, 64) << item.path;
  }
  DetectResultBrowser browser;
  CDetectResultList read;
  ASSERT_EQ(ReadCheckResultFile(browser, PathToUtf8(file), read), DetectFileRead::kItems);
  EXPECT_EQ(browser.header.path, PathToUtf8(src));
  const fs::path again = temp / "again.xml";
  ASSERT_TRUE(WriteDetectResultXml(again, browser.header, read));
  EXPECT_EQ(ReadAll(again), ReadAll(file));
  ASSERT_TRUE(WriteDetectResultXml(again, browser.header, model.Results()));
  EXPECT_EQ(ReadAll(again), ReadAll(file)) << "the list the run kept writes the same file";

  // Continued from that file, only the new page is inspected.
  WritePage(src / "p9.jpg", 9);
  model.ResumeResultPath() = PathToUtf8(file);
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  EXPECT_EQ(Controller(*dlg).Processed(), 1);
  EXPECT_EQ(Text(*dlg, 1009).rfind("**********质检完成,总共检测了 4 张", 0), 0u) << Text(*dlg, 1009);
  ASSERT_EQ(model.Results().size(), 4u);
  EXPECT_EQ(model.Results()[3].path, "p9.jpg");
}

TEST_F(MainWindowBatch, InspectionWithoutChecksWritesNoFile) {
  FlatPages(2);
  TheDetectSettings().skewcheck = false;
  auto dlg = ProgramWindow();
  CInspectionModel& model = UseWorkFolder(*dlg);
  ChooseFolders(*dlg, 2);
  Ctl<QPushButton>(*dlg, 9)->click();
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  EXPECT_EQ(Controller(*dlg).Processed(), 2);
  EXPECT_TRUE(model.Results().empty());
  EXPECT_TRUE(model.LastResultFile().empty());
  EXPECT_FALSE(fs::exists(temp / "work/check"));
}

TEST_F(MainWindowBatch, StopMidBatchFinishesTheImagesInHand) {
  FlatPages(10);
  auto gate = std::make_shared<EngineGate>(3);
  auto dlg = GatedWindow(gate);
  ChooseFolders(*dlg, 2);
  Ctl<QPushButton>(*dlg, 1002)->click();
  // Three images done, both workers holding their next job.
  ASSERT_TRUE(PumpUntil([&] { return Controller(*dlg).Processed() == 3 && gate->Waiting() == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return Text(*dlg, 1009).find("处理进度 3 / 10 张") != std::string::npos; }));

  Ctl<QPushButton>(*dlg, 1002)->click();
  EXPECT_EQ(Text(*dlg, 1002), "正结束，请等待");
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 1002)->isEnabled());
  EXPECT_EQ(dlg->RunState(), 0);
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 8)->isEnabled()) << "the tabs wait for the pool";
  EXPECT_TRUE(Controller(*dlg).PoolAlive());

  gate->Open();
  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  EXPECT_EQ(Text(*dlg, 1002), "开始处理");
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 1002)->isEnabled());
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 8)->isEnabled());
  EXPECT_EQ(Controller(*dlg).Processed(), 5) << "the two images in hand were finished";
  EXPECT_EQ(Text(*dlg, 1009), "**********处理中请等待,处理进度 5 / 10 张, 失败0张************");
  EXPECT_EQ(Tree(dst / "扫描").size(), 5u);
}

TEST_F(MainWindowBatch, CloseMidBatchWaitsWithoutFreezingAndLeavesNothingRunning) {
  FlatPages(8);
  const auto sources = Tree(src);
  auto gate = std::make_shared<EngineGate>(2);
  auto dlg = GatedWindow(gate);
  ChooseFolders(*dlg, 2);
  const bool openedByTheWindow = StartThenCloseWithTwoWorkersHeld(*dlg, gate, [&] {
    EXPECT_TRUE(Controller(*dlg).PoolAlive());
    EXPECT_TRUE(dlg->isVisible()) << "the window stays until the workers have left";
  });
  EXPECT_TRUE(openedByTheWindow) << "the window kept handling its events while it waited";
  EXPECT_FALSE(Controller(*dlg).PoolAlive());
  EXPECT_EQ(Controller(*dlg).WorkerThreads(), 0) << "the workers were joined";
  EXPECT_EQ(Controller(*dlg).Processed(), 4) << "the images in hand were finished and counted";
  EXPECT_EQ(Text(*dlg, 1009), "**********处理中请等待,处理进度 4 / 8 张, 失败0张************");

  const auto outputs = Tree(dst);
  EXPECT_EQ(Tree(dst / "扫描").size(), 4u);
  dlg.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  QCoreApplication::processEvents();
  EXPECT_EQ(Tree(dst), outputs) << "nothing is written after the close";
  EXPECT_EQ(Tree(src), sources);
}

TEST_F(MainWindowBatch, CloseMidInspectionBooksTheImagesInHandAndWritesThem) {
  FlatPages(8);
  auto gate = std::make_shared<EngineGate>(2);
  auto dlg = GatedWindow(gate);
  CInspectionModel& model = UseWorkFolder(*dlg);
  ChooseFolders(*dlg, 2);
  Ctl<QPushButton>(*dlg, 9)->click();
  const bool openedByTheWindow = StartThenCloseWithTwoWorkersHeld(*dlg, gate);
  EXPECT_TRUE(openedByTheWindow) << "the window kept handling its events while it waited";
  EXPECT_EQ(Controller(*dlg).WorkerThreads(), 0) << "the workers were joined";
  EXPECT_EQ(Controller(*dlg).Processed(), 4) << "the images in hand were finished and booked";
  ASSERT_FALSE(model.LastResultFile().empty()) << "what was measured is written";
  DetectResultBrowser browser;
  CDetectResultList read;
  ReadCheckResultFile(browser, PathToUtf8(model.LastResultFile()), read);
  EXPECT_EQ(read.size(), 4u);
}

TEST_F(MainWindowBatch, DestroyingTheWindowMidBatchWaitsForTheWorkers) {
  FlatPages(6);
  auto gate = std::make_shared<EngineGate>(0);
  auto dlg = GatedWindow(gate);
  ChooseFolders(*dlg, 2);
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_TRUE(PumpUntil([&] { return gate->Waiting() == 2; }));
  std::atomic<bool> openedByTheWindow{false};
  std::thread safety([gate] {  // as above: a failure, not a hang
    gate->OpenAfter(std::chrono::seconds(20));
  });
  QTimer::singleShot(20, [&] {  // fires inside the destructor's wait
    openedByTheWindow = true;
    gate->Open();
  });
  dlg.reset();
  safety.join();
  EXPECT_TRUE(openedByTheWindow);
  EXPECT_EQ(Tree(dst / "扫描").size(), 2u) << "the images in hand, and no more";
}

TEST_F(MainWindowBatch, SettingsSavedDuringABatchWaitForTheNextOne) {
  FlatPages(4);
  auto gate = std::make_shared<EngineGate>(1);
  std::mutex seenLock;
  std::vector<ProcessSettings> seen;
  auto dlg = GatedWindow(gate, [&](const BatchRunSetup& setup) {
    std::lock_guard<std::mutex> l(seenLock);
    seen.push_back(setup.settings);
  });
  ChooseFolders(*dlg, 1);
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_TRUE(PumpUntil([&] { return Controller(*dlg).Processed() == 1 && gate->Waiting() == 1; }));

  // The link opens the settings window while the batch runs.
  bool saved = false;
  QTimer::singleShot(0, [&] {
    CSettingDlg* settings = dlg->SettingDlg();
    ASSERT_TRUE(settings->isVisible());
    static_cast<QAbstractButton*>(settings->Page(0)->Control(1125))->click();  // "去底色" on
    settings->Page(2)->findChild<QCheckBox*>("ctl1111")->click();              // "用颜色填充边" off
    settings->findChild<QPushButton*>("ctl1031", Qt::FindDirectChildrenOnly)->click();
    saved = !rec.Boxes().empty() && rec.Boxes().back().text == "保存完毕,可以用这设置进行批量处理了";
    settings->reject();
  });
  static_cast<CLinkCtrl*>(dlg->Control(5130))->Click();
  EXPECT_TRUE(saved);
  EXPECT_EQ(dlg->RunState(), 1);
  EXPECT_EQ(Text(*dlg, 1211), "去底色");
  EXPECT_TRUE(Ctl<QCheckBox>(*dlg, 5145)->isChecked());

  gate->Open();
  ASSERT_TRUE(PumpUntil([&] { return !Controller(*dlg).PoolAlive(); }));
  EXPECT_EQ(Controller(*dlg).Processed(), 4);
  std::lock_guard<std::mutex> l(seenLock);
  ASSERT_EQ(seen.size(), 4u);
  for (const ProcessSettings& s : seen) {
    EXPECT_EQ(s.rmbkcolor.on, 0) << "every page of the batch ran with the settings it started with";
    EXPECT_EQ(s.fillborder.on, 1);
  }
  EXPECT_EQ(TheProcessSettings().rmbkcolor.on, 1);
  EXPECT_EQ(TheProcessSettings().fillborder.on, 0);
}
