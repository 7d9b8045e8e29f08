// The scan settings page's rules and the countdown of timed scanning.
#include <gtest/gtest.h>

#include "scan/ScanPageRules.h"

namespace velodoc::testing {
namespace {

// Checks the rules that keep a scan page's lists and its settings in step, and the timer logic for
// repeated scans. SyncControls carries settings to the lists, while ChooseCompression goes the
// other way, from a chosen item to the flag. The naming helpers are plain functions from text to
// text or number. TimedScanCountdown takes the tick as an argument to Start and Tick, so its tests
// run on made-up times without waiting.
TEST(ScanPageRules, SyncSelectsTheFirstItemOfTheFlag) {
  ScanSessionSettings s;
  s.ScanFileFormat = 1;
  s.ScanCompressFlag = 1;
  s.ScanDpi = 150;  // not listed: the DPI list stays
  ScanPageControls c;
  SyncControls(s, c);
  EXPECT_EQ(c.formatIndex, 1);
  EXPECT_EQ(c.compressionItems[static_cast<size_t>(c.compressionIndex)], "LZW(无损)");
  EXPECT_EQ(c.dpiIndex, 4);
  // Several items share one flag value, so a sync cannot bring back the exact item: "ZIP" stores
  // 1, and a sync from 1 selects "LZW(无损)".
  s.ScanCompressFlag = 0;
  SyncControls(s, c);
  EXPECT_EQ(c.compressionItems[static_cast<size_t>(c.compressionIndex)], "JPEG");
  // Choosing an item sets the flag it stands for.
  ChooseCompression(c, 3, s);  // "ZIP"
  EXPECT_EQ(s.ScanCompressFlag, 1);
  ChooseCompression(c, 1, s);  // "JPEG"
  EXPECT_EQ(s.ScanCompressFlag, 0);
}

TEST(ScanPageRules, Example) {
  ScanSessionSettings s;
  s.ScanFilePrefix = "P";
  EXPECT_EQ(UpdateExample(s), "P000001.jpg");
  // The blanks around the subfolder are dropped, and start code 12 is padded to the code length of
  // 3, giving "012".
  s.ScanSubFolder = " Book1 ";
  s.ScanFileFormat = 1;
  s.ScanStartCode = 12;
  s.ScanCodeLength = 3;
  EXPECT_EQ(UpdateExample(s), "Book1/P012.tif");
}

TEST(ScanPageRules, PrefixFromTheFolder) {
  EXPECT_EQ(FolderPrefix("a/b", "/scans/Box"), "b");
  EXPECT_EQ(FolderPrefix("a\\c", "/scans/Box"), "c");
  EXPECT_EQ(FolderPrefix("", "/scans/Box"), "Box");
  EXPECT_EQ(FolderPrefix("", "/scans/Box/"), "Box");
  EXPECT_EQ(FolderPrefix("", "Box"), "Box");
}

TEST(ScanPageRules, PlusOne) {
  // The digits keep their width as a minimum: 09 becomes 10, while 99 grows to 100. A name without
  // a number at its end gives nullopt.
  EXPECT_EQ(NextNumberedFolder("Box09"), "Box10");
  EXPECT_EQ(NextNumberedFolder("Box99"), "Box100");
  EXPECT_EQ(NextNumberedFolder("7"), "8");
  EXPECT_EQ(NextNumberedFolder("Scan"), std::nullopt);
  EXPECT_EQ(NextNumberedFolder(""), std::nullopt);
}

TEST(ScanPageRules, NamingEditNumbers) {
  EXPECT_EQ(NamingEditNumber(""), 0u);
  EXPECT_EQ(NamingEditNumber(" 12ab"), 12u);
  EXPECT_EQ(NamingEditNumber("+4"), 4u);
  EXPECT_EQ(NamingEditNumber("x"), 0u);
}

TEST(TimedScan, IntervalsBelow500Give500) {
  for (const char* typed : {"0", "1", "499", ""}) {
    TimedScanCountdown countdown;
    countdown.Start(typed, 0);
    EXPECT_EQ(countdown.Interval(), 500u) << typed;
  }
  TimedScanCountdown countdown;
  countdown.Start("500", 0);
  EXPECT_EQ(countdown.Interval(), 500u);
}

// 1000 ms on a 50 ms timer: a scan every 1000 to 1050 ms, the label counting
// down in steps of 50, across the wrap of the tick.
TEST(TimedScan, FiresEveryIntervalAcrossTheTickWrap) {
  // The tick passes through 0 at t = 2101, so the wrap falls between the steps 2100 and 2150.
  const uint32_t start = 0xFFFFFFFFu - 2100;
  TimedScanCountdown countdown;
  countdown.Start("1000", start);
  std::vector<uint32_t> fired;
  uint32_t left = 0, previousLeft = 1000;
  for (uint32_t t = 50; t <= 5000; t += 50) {
    if (countdown.Tick(start + t, left)) {
      fired.push_back(t);
      // The countdown begins again after a scan, so the remaining time may jump up here and
      // nowhere else.
      previousLeft = 1000;
    } else {
      EXPECT_LE(left, previousLeft) << t;
      EXPECT_LE(left, 1000u);
      previousLeft = left;
    }
  }
  ASSERT_GE(fired.size(), 4u);
  // At t = 1000 the full interval has just passed and nothing fires yet; the next 50 ms step does.
  EXPECT_EQ(fired[0], 1050u);
  for (size_t i = 1; i < fired.size(); ++i) {
    EXPECT_GE(fired[i] - fired[i - 1], 1000u);
    EXPECT_LE(fired[i] - fired[i - 1], 1050u);
  }
  countdown.Stop();
  EXPECT_FALSE(countdown.Tick(start + 6000, left));
  EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace velodoc::testing
