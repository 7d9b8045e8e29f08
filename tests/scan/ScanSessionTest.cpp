// A scan session with a headless host on the virtual scanner: the device
// choice, the capability sequence and its confirmation lines, the thread's
// ways out, and the naming of the pages it saves.
#include <gtest/gtest.h>

#include <condition_variable>
#include <sstream>

#include "../twain/TwainTestSupport.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Messages.h"
#include "scan/ScanSession.h"

namespace velodoc::testing {
namespace {

// Runs scan sessions on the virtual scanner with a host that records what the session tells it
// instead of showing a window. Rig ties scanner, host, session and settings together: Choose opens
// the device, StartScan starts the session's thread, and that thread posts messages which WaitFor
// waits on. The mutex and condition variable carry those messages between the two threads.
// ScanGlobals outlives each Rig, so results in its file list are measured as differences.
class HeadlessHost final : public ScanSessionHost {
 public:
  bool MainWindowPresent() override { return window; }
  std::string SelectedFileName() override { return selected; }
  void SaveScanFolder(const std::string& folder) override { savedFolder = folder; }
  // Called from the session's thread while the test's thread may be waiting, so the list changes
  // under the lock before the waiter is woken.
  void PostToScanWindow(unsigned message) override {
    std::lock_guard guard(m_lock);
    posted.push_back(message);
    m_wake.notify_all();
  }
  void OpenFile(const std::string&) override {}

  // Waits until the session's thread has posted WM_SCAN_FINISHED, or
  // `files` files were announced.
  bool WaitFor(unsigned message, size_t count = 1) {
    std::unique_lock guard(m_lock);
    // The condition is tested before the first wait, so a message posted earlier still counts.
    // After 20 seconds without enough messages the result is false and the test goes on.
    return m_wake.wait_for(guard, std::chrono::seconds(20), [&] {
      return static_cast<size_t>(std::count(posted.begin(), posted.end(), message)) >= count;
    });
  }
  size_t Count(unsigned message) {
    std::lock_guard guard(m_lock);
    return static_cast<size_t>(std::count(posted.begin(), posted.end(), message));
  }

  bool window = true;
  std::string selected;
  std::string savedFolder;
  // Messages pile up over all sessions of one host and are never removed.
  std::vector<unsigned> posted;

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
};

// The session is built from the host, so the host is declared before it. Members are destroyed in
// reverse order, which ends the session while host and scanner still exist.
struct Rig {
  VirtualScanner scanner;
  HeadlessHost host;
  ScanSession session{host};
  ScanSessionSettings settings;
  explicit Rig(std::vector<std::string> conf = {}, int pages = 2)
      : scanner(std::move(conf), pages, 40, 20, 24) {
    settings.ScanFolder = PathToUtf8(scanner.out.Path());
    settings.ScanFilePrefix = "P";
    session.OpenSourceList();
  }
  void Choose() { EXPECT_TRUE(session.SelectScanSource(0)); }
  size_t Scan(int mode) {
    // The list of scanned files is global and may already hold pages of earlier sessions, so only
    // the growth is returned.
    const size_t before = ScanGlobals().ScannedFiles().size();
    EXPECT_TRUE(session.StartScan(mode, settings));
    EXPECT_TRUE(host.WaitFor(WM_SCAN_FINISHED));
    // On a second scan the wait above can be satisfied by the first scan's message. Joining is
    // what guarantees that the thread has ended before the state and the file list are read.
    session.Join();
    EXPECT_EQ(ScanGlobals().ScanState.load(), 0);
    return ScanGlobals().ScannedFiles().size() - before;
  }
};

// Sends the console output of the shared logger into a string while `run` executes. The console is
// reset before returning because the stream is local and would leave a dangling pointer.
std::string Captured(const std::function<void()>& run) {
  std::ostringstream text;
  CLogger::Instance().SetConsole(&text);
  run();
  CLogger::Instance().SetConsole(nullptr);
  return text.str();
}

// Counts matches that do not overlap. `part` must not be empty, or the position would never
// advance and the loop would not end.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST(ScanSession, DeviceListMarksTheDefault) {
  Rig rig({"name=Scanner V"});
  const auto items = rig.session.FillSourceList();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Scanner V");
  EXPECT_TRUE(items[0].selected);
  rig.Choose();
  ASSERT_NE(rig.session.ScanObject(), nullptr);
  EXPECT_EQ(rig.session.ScanObject()->m_DSMState, 4);
  // Only index 0 exists, so 5 is refused.
  EXPECT_FALSE(rig.session.SelectScanSource(5));
}

TEST(ScanSession, BusyDeviceIsLoggedAsUsedByAnotherProgram) {
  Rig rig({"busy=1"});
  const std::string log = Captured([&] { rig.Choose(); });
  // The message is matched exactly as the log spells it, "alread" included.
  EXPECT_NE(log.find("alread used by other program"), std::string::npos);
  // In TWAIN's numbering 3 means the source manager is open but no source is; an opened source
  // would give 4.
  EXPECT_EQ(rig.session.ScanObject()->m_DSMState, 3);
}

TEST(ScanSession, EightConfirmationLines) {
  Rig rig;
  rig.Choose();
  const std::string log =
      Captured([&] { ApplyScanCapabilities(*rig.session.ScanObject(), rig.settings, rig.host); });
  // The counts add up to eight lines: 2 + 1 + 1 + 2 + 1 + 1. Resolution appears twice, once for
  // each axis.
  EXPECT_EQ(Occurrences(log, "Resolution successfully set!"), 2u);
  EXPECT_EQ(Occurrences(log, "BitDepth successfully set!"), 1u);
  EXPECT_EQ(Occurrences(log, "XferMech successfully set!"), 1u);
  EXPECT_EQ(Occurrences(log, "Capability successfully set!"), 2u);
  EXPECT_EQ(Occurrences(log, "ImageFileFormat successfully set!"), 1u);
  EXPECT_EQ(Occurrences(log, "Compression successfully set!"), 1u);
  EXPECT_EQ(rig.host.savedFolder, rig.settings.ScanFolder);
}

TEST(ScanSession, CoercedResolutionHasNoLine) {
  // The scanner puts 200 in place of the horizontal value asked for. The confirmation is logged
  // only when the value was taken as requested.
  Rig rig({"coerce=ICAP_XRESOLUTION:200"});
  rig.Choose();
  const std::string log =
      Captured([&] { ApplyScanCapabilities(*rig.session.ScanObject(), rig.settings, rig.host); });
  EXPECT_EQ(Occurrences(log, "Resolution successfully set!"), 1u);  // the vertical one
}

TEST(ScanSession, ScanNamesThePagesAndAnnouncesEach) {
  Rig rig;
  rig.Choose();
  EXPECT_EQ(rig.Scan(1), 2u);
  EXPECT_EQ(rig.host.Count(WM_SCAN_FILE_SAVED), 2u);
  EXPECT_TRUE(fs::exists(rig.scanner.out / "P000001.jpg"));
  EXPECT_TRUE(fs::exists(rig.scanner.out / "P000002.jpg"));
  EXPECT_EQ(ScanGlobals().LastScannedFile(), PathToUtf8(rig.scanner.out / "P000002.jpg"));
  // The next session counts on.
  EXPECT_EQ(rig.Scan(1), 2u);
  EXPECT_TRUE(fs::exists(rig.scanner.out / "P000004.jpg"));
  EXPECT_EQ(UpdateScanStateText(0).label, std::string("扫描未开始"));
  EXPECT_TRUE(UpdateScanStateText(0).buttonsEnabled);
}

TEST(ScanSession, InsertScanFromTheSelection) {
  Rig rig({}, 1);
  rig.Choose();
  EXPECT_EQ(rig.Scan(1), 1u);  // P000001.jpg
  EXPECT_EQ(rig.Scan(1), 1u);  // P000002.jpg
  // Mode 2 inserts at the selected file. The new page becomes P000001 and the two existing pages
  // move up by one, so P000003 appears although the last scanned file is P000001.
  rig.host.selected = "P000001.jpg";
  EXPECT_EQ(rig.Scan(2), 1u);
  EXPECT_TRUE(fs::exists(rig.scanner.out / "P000003.jpg"));
  EXPECT_EQ(ScanGlobals().LastScannedFile(), PathToUtf8(rig.scanner.out / "P000001.jpg"));
}

TEST(ScanSession, NoDeviceChosenEndsAtOnce) {
  Rig rig;
  // Without a device the thread still starts, posts its finish message and sets the state back to
  // 0, so waiting for it does not hang.
  EXPECT_EQ(rig.Scan(1), 0u);
  EXPECT_EQ(rig.host.Count(WM_SCAN_FINISHED), 1u);
  EXPECT_EQ(UpdateScanStateText(ScanGlobals().ScanState).label, std::string("扫描未开始"));
}

TEST(ScanSession, SecondStartIsIgnoredAndDeviceChoiceRefused) {
  // The delay keeps the first session running while the calls below are made.
  Rig rig({"delay_ms=300"});
  rig.Choose();
  ASSERT_TRUE(rig.session.StartScan(1, rig.settings));
  EXPECT_FALSE(rig.session.StartScan(1, rig.settings));
  EXPECT_FALSE(rig.session.SelectScanSource(0));
  EXPECT_EQ(UpdateScanStateText(ScanGlobals().ScanState).label, std::string("扫描进行中..."));
  EXPECT_FALSE(UpdateScanStateText(ScanGlobals().ScanState).buttonsEnabled);
  EXPECT_TRUE(rig.host.WaitFor(WM_SCAN_FINISHED));
  rig.session.Join();
}

TEST(ScanSession, SourceUiGivesBatchesUntilItAsksToClose) {
  Rig rig({"ui_batches=2", "batch=2"});
  rig.settings.ScanUseSourceUi = 1;
  rig.Choose();
  // Two batches of two pages each make 4.
  EXPECT_EQ(rig.Scan(1), 4u);
}

TEST(ScanSession, CancelEndsTheBatchBetweenPages) {
  Rig rig({"delay_ms=150", "batch=6"});
  rig.Choose();
  ASSERT_TRUE(rig.session.StartScan(1, rig.settings));
  // Waiting for the first saved page places the cancel inside the batch of 6, with the 150 ms
  // delay leaving pages still to come.
  ASSERT_TRUE(rig.host.WaitFor(WM_SCAN_FILE_SAVED));
  const std::string log = Captured([&] { rig.session.Cancel(); });
  EXPECT_NE(log.find("while 2 break"), std::string::npos);
  EXPECT_LT(rig.host.Count(WM_SCAN_FILE_SAVED), 6u);
  // There is no Join here: the state is already 0 when Cancel returns. The source stays open in
  // state 4, ready for another scan.
  EXPECT_EQ(ScanGlobals().ScanState.load(), 0);
  EXPECT_EQ(rig.session.ScanObject()->m_DSMState, 4);
}

TEST(ScanSession, NoMainWindow) {
  Rig rig;
  rig.host.window = false;
  rig.Choose();
  ASSERT_TRUE(rig.session.StartScan(1, rig.settings));
  // Without a main window no finish message is posted, so the test has to join the thread instead
  // of waiting for a message.
  rig.session.Join();
  EXPECT_EQ(ScanGlobals().ScanState.load(), 0);
  EXPECT_EQ(rig.host.Count(WM_SCAN_FINISHED), 0u);
}

TEST(ScanSession, CompressionItems) {
  EXPECT_EQ(CompressFlagOfItem("LZW(无损)"), 1);
  EXPECT_EQ(CompressFlagOfItem("RLE"), 1);
  EXPECT_EQ(CompressFlagOfItem("ZIP"), 1);
  EXPECT_EQ(CompressFlagOfItem("JPEG"), 0);
  EXPECT_EQ(CompressFlagOfItem("JPEG-2000"), 0);
  // An unknown item gives -1, kept apart from 0, which is a valid flag.
  EXPECT_EQ(CompressFlagOfItem("GIF"), -1);
}

}  // namespace
}  // namespace velodoc::testing
