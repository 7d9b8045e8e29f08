/*
 * Moves scan plans between an XML file, a vector and the control states of the settings page. Row
 * 0 of the vector is reserved for the built-in plan: AddBuiltInPlan resets the list to it,
 * LoadScanPlans appends the stored plans behind it, and SaveScanPlans skips it, so the three rely
 * on being called in that order. ApplyPlan carries a plan to the controls and the settings, while
 * CapturePlan reads back from the controls alone. AddPlan and DeletePlan alter only the vector and
 * raise `changed`; writing the file is left to the caller.
 */
#include "scan/ScanPlans.h"

#include <algorithm>

#include "core/Xml.h"
#include "scan/ScanNaming.h"
#include "scan/ScanSession.h"

namespace velodoc {

ScanPlan BuiltInPlan() {
  ScanPlan plan;
  plan.name = kBuiltInPlanName;
  return plan;
}

void AddBuiltInPlan(std::vector<ScanPlan>& plans) {
  plans.clear();
  plans.push_back(BuiltInPlan());
}

namespace {

std::string Text(pugi::xml_node node, const char* name) {
  return node.attribute(name).as_string("");
}

// A missing attribute is passed on as an empty text, so its field takes what ReadScanNumber makes
// of that and does not keep the default from ScanPlan.
int Number(pugi::xml_node node, const char* name) {
  const int64_t value = ReadScanNumber(Text(node, name));
  return static_cast<int>(value);
}

}  // namespace

bool LoadScanPlans(const std::filesystem::path& file, std::vector<ScanPlan>& plans) {
  pugi::xml_document doc;
  // Both early returns come before `plans` is touched, so a failed load leaves the list as it was.
  if (!LoadXmlDocument(doc, file) || doc.empty()) return false;
  const pugi::xml_node root = doc.child("scanconfig");
  if (!root) return false;
  for (pugi::xml_node node : root.children("plan")) {
    ScanPlan plan;
    plan.dpi = Number(node, "dpi");
    plan.bitdepth = Number(node, "bitdepth");
    plan.autocontinous = Number(node, "autocontinous");
    plan.compress = Text(node, "compress");
    plan.papersize = Number(node, "papersize");
    plan.jpgquality = Number(node, "jpgquality");
    plan.singleside = Number(node, "singleside");
    plan.filetype = Text(node, "filetype");
    plan.name = Text(node, "name");
    plan.pixeltype = Number(node, "pixeltype");
    plan.usescanui = Number(node, "usescanui");
    plans.push_back(std::move(plan));
  }
  return true;
}

bool SaveScanPlans(const std::filesystem::path& file, const std::vector<ScanPlan>& plans) {
  pugi::xml_document doc;
  pugi::xml_node root = NewXmlDocument(doc, "scanconfig");
  // Starts at 1 because row 0 comes from BuiltInPlan and would appear twice after the next load.
  // An empty list or one with just row 0 writes no plan nodes.
  for (size_t i = 1; i < plans.size(); ++i) {
    const ScanPlan& p = plans[i];
    pugi::xml_node node = root.append_child("plan");
    AppendAttrInt(node, "dpi", p.dpi);
    AppendAttrInt(node, "bitdepth", p.bitdepth);
    AppendAttrInt(node, "autocontinous", p.autocontinous);
    AppendAttrText(node, "compress", p.compress.c_str());
    AppendAttrInt(node, "papersize", p.papersize);
    AppendAttrInt(node, "jpgquality", p.jpgquality);
    AppendAttrInt(node, "singleside", p.singleside);
    AppendAttrText(node, "filetype", p.filetype.c_str());
    AppendAttrText(node, "name", p.name.c_str());
    AppendAttrInt(node, "pixeltype", p.pixeltype);
    AppendAttrInt(node, "usescanui", p.usescanui);
  }
  return SaveXmlDocument(doc, file);
}

// The selection goes back to 0 because an index from the old list may not exist in the new one:
// "ZIP" is 3 for Tif, while the Jpg list ends at 1. Any formatIndex other than 1 gets the Jpg
// list.
void FillCompressionList(ScanPageControls& controls) {
  if (controls.formatIndex == 1) {
    controls.compressionItems = {"LZW(无损)", "JPEG", "RLE", "ZIP"};
  } else {
    controls.compressionItems = {"JPEG", "JPEG-2000"};
  }
  controls.compressionIndex = 0;
}

namespace {

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  const auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

void ApplyPlan(const std::vector<ScanPlan>& plans, int index, ScanPageControls& c, ScanSessionSettings& s) {
  if (index < 0 || static_cast<size_t>(index) >= plans.size()) return;
  const ScanPlan& p = plans[static_cast<size_t>(index)];
  // The controls.
  for (int i = 0; i < static_cast<int>(std::size(kScanDpiItems)); ++i) {
    // A dpi that is not in the table, such as 240, leaves the control where it stood; the settings
    // below take the plan's number all the same.
    if (kScanDpiItems[i] == p.dpi) {
      c.dpiIndex = i;
      break;
    }
  }
  c.duplexIndex = p.singleside != 0 ? 0 : 1;
  // Another file type matches neither line and keeps the format already chosen, here and in the
  // settings.
  if (p.filetype == "jpg") c.formatIndex = 0;
  if (p.filetype == "tif") c.formatIndex = 1;
  if (p.autocontinous == 1) c.autoScan = true;
  if (p.autocontinous == 0) c.autoScan = false;
  c.paperIndex = p.papersize;
  // The results are positions in kScanDepthItems: 8 gives 1, 24 gives 2, and 1 or any other depth
  // gives 0.
  c.depthIndex = p.bitdepth == 8 ? 1 : p.bitdepth == 24 ? 2 : 0;
  if (p.pixeltype >= 0 && p.pixeltype <= 2) c.colourIndex = p.pixeltype;
  // Must run after the format is set, which decides the list, and before compressionIndex is set,
  // which it resets.
  FillCompressionList(c);
  if (c.formatIndex == 1) {
    // A plan may hold the bare "LZW", which is matched to the item's longer label. A text that is
    // not in the Tif list, such as "JPEG-2000", selects nothing (-1).
    c.compressionIndex =
        IndexOf(c.compressionItems, p.compress == "LZW" ? std::string("LZW(无损)") : p.compress);
  } else {
    c.compressionIndex = p.compress == "JPEG-2000" ? 1 : 0;
  }
  c.jpegQuality = p.jpgquality;
  c.useSourceUi = p.usescanui != 0;
  // The settings.
  s.ScanBitDepth = static_cast<uint16_t>(p.bitdepth);
  s.ScanDpi = p.dpi;
  s.ScanPixelType = static_cast<uint16_t>(p.pixeltype);
  s.ScanDuplex = p.singleside == 0 ? 1 : 0;
  s.ScanUseSourceUi = p.usescanui != 0 ? 1 : 0;
  if (p.filetype == "jpg") s.ScanFileFormat = 0;
  if (p.filetype == "tif") s.ScanFileFormat = 1;
  // An unknown compression text gives -1 and leaves the earlier flag in place.
  if (const int flag = CompressFlagOfItem(p.compress); flag >= 0) s.ScanCompressFlag = flag;
  s.ScanJpegQuality = static_cast<uint16_t>(p.jpgquality);
}

// Starts from the defaults of ScanPlan, so a dpi or depth index outside its table, such as -1,
// yields 300 dpi or 24 bits.
ScanPlan CapturePlan(const ScanPageControls& c) {
  ScanPlan p;
  p.name.clear();
  if (c.dpiIndex >= 0 && c.dpiIndex < static_cast<int>(std::size(kScanDpiItems)))
    p.dpi = kScanDpiItems[c.dpiIndex];
  if (c.depthIndex >= 0 && c.depthIndex < 3) p.bitdepth = kScanDepthItems[c.depthIndex];
  p.pixeltype = c.colourIndex;
  p.autocontinous = c.autoScan ? 1 : 0;
  p.singleside = c.duplexIndex == 0 ? 1 : 0;
  // Stores the item's text as displayed, "LZW(无损)" included; ApplyPlan and CompressFlagOfItem both
  // accept that form. No selection is stored as an empty text.
  p.compress = c.compressionIndex >= 0 && static_cast<size_t>(c.compressionIndex) < c.compressionItems.size()
                   ? c.compressionItems[static_cast<size_t>(c.compressionIndex)]
                   : std::string();
  p.filetype = c.formatIndex == 1 ? "tif" : "jpg";
  p.papersize = c.paperIndex;
  p.jpgquality = c.jpegQuality;
  p.usescanui = c.useSourceUi ? 1 : 0;
  return p;
}

// A refusal leaves both the list and `changed` untouched. `changed` is only ever set to true, so
// the caller must initialise it.
std::string AddPlan(std::vector<ScanPlan>& plans, const std::string& name, const ScanPageControls& controls,
                    bool& changed) {
  const std::string trimmed = TrimBlanks(name);
  if (trimmed.empty()) return kPlanNameEmpty;
  for (const ScanPlan& p : plans) {
    if (p.name == trimmed) return kPlanNameExists;
  }
  ScanPlan plan = CapturePlan(controls);
  plan.name = trimmed;
  plans.push_back(std::move(plan));
  changed = true;
  return {};
}

// An empty result covers both a deletion and a row outside the list; `changed` tells them apart.
// Row 0 is tested first and so gets its message even when the list is empty.
std::string DeletePlan(std::vector<ScanPlan>& plans, int row, bool& changed) {
  if (row == 0) return kBuiltInPlanKept;
  if (row < 0 || static_cast<size_t>(row) >= plans.size()) return {};
  plans.erase(plans.begin() + row);
  changed = true;
  return {};
}

}  // namespace velodoc
