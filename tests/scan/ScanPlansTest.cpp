// Scan plans: scanconfig.xml, applying and capturing plans, and the plan
// dialog's rules.
#include <gtest/gtest.h>

#include <fstream>

#include "../imagefile/LibraryReaders.h"
#include "scan/ScanPlans.h"

namespace velodoc::testing {
namespace {

// Keeps scan plans in a vector whose first entry is the built-in plan, and moves them to and from
// an XML file, the page's lists and the session settings. Saving leaves the built-in plan out and
// loading appends to the vector, so AddBuiltInPlan has to run before LoadScanPlans. AddPlan and
// DeletePlan return a message for the user, empty when there is nothing to tell, and report a
// change through a separate flag. The raw file text is read as well, because a round trip alone
// would not show the attribute order.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScanPlans, OnlyTheBuiltInPlanWritesARootWithoutPlans) {
  TempFolder dir;
  std::vector<ScanPlan> plans;
  AddBuiltInPlan(plans);
  ASSERT_TRUE(SaveScanPlans(dir / kScanConfigFile, plans));
  const std::string text = FileText(dir / kScanConfigFile);
  EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
  EXPECT_NE(text.find("<scanconfig"), std::string::npos);
  EXPECT_EQ(text.find("<plan"), std::string::npos);
  std::vector<ScanPlan> read;
  AddBuiltInPlan(read);
  EXPECT_TRUE(LoadScanPlans(dir / kScanConfigFile, read));
  EXPECT_EQ(read, plans);
}

TEST(ScanPlans, RoundTripInTheAttributeOrder) {
  TempFolder dir;
  std::vector<ScanPlan> plans;
  AddBuiltInPlan(plans);
  ScanPageControls controls;
  // The format is set before the compression list is filled, and the new plan then takes both
  // "tif" and "LZW(无损)" from the lists.
  controls.formatIndex = 1;
  FillCompressionList(controls);
  controls.dpiIndex = 5;  // 600
  bool changed = false;
  EXPECT_EQ(AddPlan(plans, "  Book plan ", controls, changed), "");
  EXPECT_TRUE(changed);
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[1].name, "Book plan");
  EXPECT_EQ(plans[1].compress, "LZW(无损)");
  EXPECT_EQ(plans[1].filetype, "tif");
  ASSERT_TRUE(SaveScanPlans(dir / kScanConfigFile, plans));
  // Compared as text because the order of the attributes matters here. The searched part stops
  // after usescanui, so later attributes are left open.
  EXPECT_NE(
      FileText(dir / kScanConfigFile)
          .find(
              "<plan dpi=\"600\" bitdepth=\"24\" autocontinous=\"0\" compress=\"LZW(无损)\" papersize=\"0\" "
              "jpgquality=\"85\" singleside=\"1\" filetype=\"tif\" name=\"Book plan\" pixeltype=\"2\" "
              "usescanui=\"0\""),
      std::string::npos);
  std::vector<ScanPlan> read;
  AddBuiltInPlan(read);
  ASSERT_TRUE(LoadScanPlans(dir / kScanConfigFile, read));
  EXPECT_EQ(read, plans);
}

TEST(ScanPlans, MissingFileLeavesTheBuiltInPlan) {
  TempFolder dir;
  std::vector<ScanPlan> plans;
  AddBuiltInPlan(plans);
  EXPECT_FALSE(LoadScanPlans(dir / kScanConfigFile, plans));
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].name, "方案1");
  std::ofstream(dir / "other.xml") << "<?xml version=\"1.0\"?><other/>";
  // A well-formed file with another root is refused and adds nothing: the next load brings the
  // count from 1 to 2.
  EXPECT_FALSE(LoadScanPlans(dir / "other.xml", plans));
  // Numbers as atoi reads them, missing attributes empty.
  std::ofstream(dir / "loose.xml") << "<scanconfig><plan dpi=\" 150dpi\" name=\"x\"/></scanconfig>";
  ASSERT_TRUE(LoadScanPlans(dir / "loose.xml", plans));
  ASSERT_EQ(plans.size(), 2u);
  // The leading blank is skipped and reading stops at the first letter, so " 150dpi" gives 150.
  EXPECT_EQ(plans[1].dpi, 150);
  EXPECT_EQ(plans[1].bitdepth, 0);
  EXPECT_EQ(plans[1].compress, "");
}

TEST(ScanPlans, DialogRules) {
  std::vector<ScanPlan> plans;
  AddBuiltInPlan(plans);
  ScanPageControls controls;
  bool changed = false;
  // The name is trimmed before it is tested, so blanks alone count as empty.
  EXPECT_EQ(AddPlan(plans, "   ", controls, changed), kPlanNameEmpty);
  EXPECT_EQ(AddPlan(plans, "方案1", controls, changed), kPlanNameExists);
  EXPECT_FALSE(changed);
  EXPECT_EQ(AddPlan(plans, "Plan", controls, changed), "");
  EXPECT_EQ(AddPlan(plans, "plan", controls, changed), "");  // case differs: accepted
  EXPECT_EQ(plans.size(), 3u);
  // The additions left the flag true. It is cleared so that the next two calls can show they leave
  // it alone.
  changed = false;
  EXPECT_EQ(DeletePlan(plans, 0, changed), kBuiltInPlanKept);
  // Index 7 lies beyond the three plans: no message and no change.
  EXPECT_EQ(DeletePlan(plans, 7, changed), "");
  EXPECT_FALSE(changed);
  // Removes "Plan"; "plan" moves from index 2 to 1.
  EXPECT_EQ(DeletePlan(plans, 1, changed), "");
  EXPECT_TRUE(changed);
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[1].name, "plan");
}

TEST(ScanPlans, ApplyControlsThenSettings) {
  std::vector<ScanPlan> plans;
  AddBuiltInPlan(plans);
  ScanPlan odd = BuiltInPlan();
  odd.name = "odd";
  odd.dpi = 150;  // not in the DPI list
  odd.singleside = 0;
  odd.filetype = "tif";
  odd.compress = "LZW(无损)";
  odd.pixeltype = 1;
  odd.bitdepth = 8;
  plans.push_back(odd);
  ScanPageControls controls;
  ScanSessionSettings settings;
  ApplyPlan(plans, 1, controls, settings);
  // A resolution missing from the list leaves the selection where it was, while the settings still
  // take the plan's 150.
  EXPECT_EQ(controls.dpiIndex, 4);  // the list keeps "300"
  EXPECT_EQ(settings.ScanDpi, 150);
  // The plan stores single-sided and the page stores duplex, so 0 turns into 1.
  EXPECT_EQ(controls.duplexIndex, 1);
  EXPECT_EQ(settings.ScanDuplex, 1);
  EXPECT_EQ(controls.formatIndex, 1);
  EXPECT_EQ(settings.ScanFileFormat, 1);
  EXPECT_EQ(controls.compressionItems[static_cast<size_t>(controls.compressionIndex)], "LZW(无损)");
  EXPECT_EQ(settings.ScanCompressFlag, 1);  // a plan's "LZW(无损)" asks for LZW
  EXPECT_EQ(controls.depthIndex, 1);
  EXPECT_EQ(settings.ScanPixelType, 1);
  // Back to the built-in plan; an index outside the list does nothing.
  ApplyPlan(plans, 0, controls, settings);
  EXPECT_EQ(settings.ScanCompressFlag, 0);
  EXPECT_EQ(controls.formatIndex, 0);
  EXPECT_EQ(controls.compressionIndex, 0);
  const ScanSessionSettings before = settings;
  // With two plans, 2 is the first index past the end.
  ApplyPlan(plans, 2, controls, settings);
  ApplyPlan(plans, -1, controls, settings);
  EXPECT_EQ(settings.ScanDpi, before.ScanDpi);
  EXPECT_EQ(CapturePlan(controls).compress, "JPEG");
}

}  // namespace
}  // namespace velodoc::testing
