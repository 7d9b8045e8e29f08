#pragma once
// Scan plans: named sets of scan settings, the built-in "方案1" first, the
// others kept in scanconfig.xml in the configuration folder; applying one to
// the settings page's controls and to the scan settings, capturing the
// controls into one, and the plan dialog's rules. The page's controls are a
// record of their states here, so all of it runs without a window.
#include <filesystem>
#include <string>
#include <vector>

#include "scan/ScanState.h"

namespace velodoc {

inline constexpr const char* kScanConfigFile = "scanconfig.xml";
inline constexpr const char* kBuiltInPlanName = "方案1";
inline constexpr const char* kPlanSaveFailed = "保存失败.";
inline constexpr const char* kPlanNameEmpty = "名字不能为空";
inline constexpr const char* kPlanNameExists = "方案名字已经存在，请换一个名字";
inline constexpr const char* kBuiltInPlanKept = "默认的方案不能删除";

struct ScanPlan {
  std::string name;
  int dpi = 300;
  int bitdepth = 24;
  int pixeltype = 2;
  int autocontinous = 1;
  int singleside = 1;
  std::string compress = "JPEG";
  std::string filetype = "jpg";
  int papersize = 0;
  int jpgquality = 85;
  int usescanui = 0;
  bool operator==(const ScanPlan&) const = default;
};

ScanPlan BuiltInPlan();
// Empties the list and appends the built-in plan.
void AddBuiltInPlan(std::vector<ScanPlan>& plans);
// Appends the plans of the file; false when it cannot be read or has no
// root "scanconfig".
bool LoadScanPlans(const std::filesystem::path& file, std::vector<ScanPlan>& plans);
// Writes every plan but the first, through a temporary file; false on
// failure (the page then shows kPlanSaveFailed, caption "提示").
bool SaveScanPlans(const std::filesystem::path& file, const std::vector<ScanPlan>& plans);

// The settings page's controls a plan touches.
struct ScanPageControls {
  int dpiIndex = 4;  // into kScanDpiItems; -1 none
  bool autoScan = false;
  int paperIndex = 0;   // "A4", "A3", "A2"
  int duplexIndex = 0;  // 0 "单面", 1 "双面"
  int depthIndex = 2;   // "1", "8", "24"
  int colourIndex = 2;  // "B/W", "灰度", "RGB"
  int formatIndex = 0;  // 0 "Jpg", 1 "Tif"
  std::vector<std::string> compressionItems{"JPEG", "JPEG-2000"};
  int compressionIndex = 0;  // -1 none
  int jpegQuality = 85;
  bool useSourceUi = false;
};

inline constexpr int kScanDpiItems[] = {72, 96, 100, 200, 300, 600, 1200, 2400};
inline constexpr int kScanDepthItems[] = {1, 8, 24};

// The compression list for a format: "JPEG", "JPEG-2000" for Jpg;
// "LZW(无损)", "JPEG", "RLE", "ZIP" for Tif; the first item selected.
void FillCompressionList(ScanPageControls& controls);

// Applies plans[index] to the controls, then to the settings; an index
// outside the list does nothing.
void ApplyPlan(const std::vector<ScanPlan>& plans, int index, ScanPageControls& controls,
               ScanSessionSettings& settings);
// A plan (without its name) from the controls.
ScanPlan CapturePlan(const ScanPageControls& controls);

// The plan dialog: adding the controls under a name (trimmed; refused when
// empty or taken, case-sensitive) and deleting a row (never the first).
// Empty, or the text of the box the dialog shows.
std::string AddPlan(std::vector<ScanPlan>& plans, const std::string& name, const ScanPageControls& controls,
                    bool& changed);
std::string DeletePlan(std::vector<ScanPlan>& plans, int row, bool& changed);

}  // namespace velodoc
