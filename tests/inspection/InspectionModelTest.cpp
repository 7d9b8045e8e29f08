// The model the inspection windows share: where and when a run's results are
// written, and what reading a file does to the browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Files.h"
#include "core/Logger.h"
#include "inspection/InspectionModel.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

// Follows a run through the model that the inspection windows share: measurements are judged as
// they are added, saved under the work folder, and read back into the browser's state. Each test
// gets its own folder and a clock it can set, which makes file names predictable. SetUp fills the
// run header before any measurement arrives, because adding one judges it against that header.
// Failed writes and reads are covered too, and neither may lose the collected results.
class InspectionModel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velodoc_inspmodel_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
    model.SetWorkFolder(dir / "work");
    settings.path = "/scans/卷一";
    settings.searchcnt = 2;
    model.FillDetectResultHeader(model.RunHeader());
  }
  void TearDown() override { fs::remove_all(dir); }

  void Measure(const std::string& path, float angle) {
    DetectResultItem m;
    m.path = path;
    m.type = kCheckSkew;
    m.angle = angle;
    model.AddDetectResult(m);
  }

  std::tm now{};
  // Must be declared before the model, which is built from it. SetUp changes it afterwards and the
  // model still sees the new path, so it also has to outlive the model.
  DetectSettings settings;
  // The clock reads now at the time of the call, so a test can set the time after the model
  // exists.
  CInspectionModel model{settings, [this] { return now; }};
  fs::path dir;
};

}  // namespace

TEST_F(InspectionModel, WritesTheRunIntoTheCheckFolderAndReadsItBack) {
  // Counted from 1900, so 125 is 2025; month 11 is December.
  now.tm_year = 125;
  now.tm_mon = 11;
  now.tm_mday = 31;
  now.tm_hour = 23;
  now.tm_min = 59;
  now.tm_sec = 58;
  EXPECT_TRUE(model.SaveDetectResults().empty()) << "no result, no file";
  EXPECT_FALSE(fs::exists(dir / "work/check"));

  Measure("a.jpg", 0.1f);
  Measure("b.jpg", -0.5f);
  EXPECT_EQ(model.Results()[1].manualproc, kManualFails) << "judged against the run header";
  const fs::path file = model.SaveDetectResults();
  EXPECT_EQ(file, dir / "work/check" / PathFromUtf8("卷一_20251231-235958.xml"));
  EXPECT_EQ(model.LastResultFile(), file);
  ASSERT_TRUE(fs::exists(file)) << "the check folder is made when missing";

  ReadCheckResultFile(model.Browser(), PathToUtf8(file), model.Browser().list);
  EXPECT_EQ(model.Browser().currentFile, PathToUtf8(file));
  EXPECT_EQ(model.Browser().list, model.Results());
  EXPECT_EQ(model.Browser().header.path, "/scans/卷一");
  // The header was filled in SetUp while the list was empty, so the count must have been brought
  // up to date since.
  EXPECT_EQ(model.Browser().header.detectcnt, 2);
  EXPECT_EQ(model.Browser().header.dpivalidflag, 2);

  // A second write in the same second replaces the first.
  Measure("c.jpg", 0.0f);
  EXPECT_EQ(model.SaveDetectResults(), file);
  ReadCheckResultFile(model.Browser(), PathToUtf8(file), model.Browser().list);
  EXPECT_EQ(model.Browser().list.size(), 3u);
  // Exactly one entry also means that saving leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work/check"), fs::directory_iterator()), 1);
}

TEST_F(InspectionModel, AFailedWriteIsLoggedAndKeepsTheList) {
  // A plain file with the folder's name keeps the folder from being created.
  std::ofstream(dir / "work/check") << "a file where the folder should be";
  Measure("a.jpg", 0.1f);
  std::ostringstream log;
  CLogger::Instance().SetConsole(&log);
  EXPECT_TRUE(model.SaveDetectResults().empty());
  // The logger outlives this test, so it must let go of the local stream before that is destroyed.
  CLogger::Instance().SetConsole(nullptr);
  EXPECT_NE(log.str().find("inspection results not written"), std::string::npos) << log.str();
  EXPECT_TRUE(model.LastResultFile().empty());
  EXPECT_EQ(model.Results().size(), 1u);

  CInspectionModel nowhere(settings);
  nowhere.AddDetectResult(model.Results()[0]);
  EXPECT_TRUE(nowhere.SaveDetectResults().empty()) << "no configuration folder, no file";
}

TEST_F(InspectionModel, AFileThatCannotBeReadOnlyBecomesTheCurrentFile) {
  Measure("a.jpg", 0.1f);
  model.Browser().header.path = "/earlier";
  const std::string missing = PathToUtf8(dir / "missing.xml");
  // The filled result list is passed as the target, to show that a failed read does not empty it.
  EXPECT_EQ(ReadCheckResultFile(model.Browser(), missing, model.Results()), DetectFileRead::kUnreadable);
  EXPECT_EQ(model.Browser().currentFile, missing);
  EXPECT_EQ(model.Browser().header.path, "/earlier");
  EXPECT_EQ(model.Results().size(), 1u);
}
