#pragma once
// The three pages of the processing-settings window as plain records: for
// every numbered control the state it shows (tick, text, chosen item, slider
// position, swatch colour) and, for the controls the rules switch, whether it
// is enabled or shown. Loading fills the records from ProcessSettings, saving
// stores them back with the window's clamps and refusals, and the control
// rules act on the records and, for the few fields the window writes at once,
// on the settings. The windows only copy their controls to and from these
// records and show what the rules ask for.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ProcessSettings.h"

namespace velodoc {

inline constexpr int kSettingsPageCount = 3;

// The states of one page's numbered controls, keyed by control number
// (numbers repeat across pages, never within one). A control the record
// does not name keeps what it shows.
struct ControlStates {
  std::map<int, bool> ticks;         // check boxes and radio buttons
  std::map<int, std::string> texts;  // edits, value labels, hints and group captions
  std::map<int, int> items;          // choice lists: the item shown, -1 none
  std::map<int, int> positions;      // sliders
  std::map<int, ColorRef> colours;   // colour swatches
  std::map<int, bool> enabled;       // controls a rule enables or disables
  std::map<int, bool> shown;         // controls a rule shows or hides

  bool Tick(int id) const;
  int Item(int id) const;      // -1 when absent
  int Position(int id) const;  // 0 when absent
  std::string Text(int id) const;

  // Edits as the window reads them, whatever the locale: a decimal integer
  // or a decimal number; text that is no number reads 0.
  int ReadInt(int id) const;
  double ReadDecimal(int id) const;

  void SetInt(int id, long long value);  // "%d"
  void SetFixed1(int id, double value);  // "%.1f"
  void SetFixed2(int id, double value);  // "%.2f"
  // Ticks the control at `index` of `group` and unticks the others (none
  // ticked for an index outside the group).
  void TickOne(const std::vector<int>& group, int index);
  // The index of the first ticked control of `group`, -1 for none.
  int FirstTicked(const std::vector<int>& group) const;
};

struct SettingsPages {
  ControlStates page1, page2, page3;
  ControlStates& Page(int index);  // 0, 1 or 2
  const ControlStates& Page(int index) const;
};

// The fixed choices of a list.
struct ChoiceList {
  int control;
  std::vector<const char*> items;
};
const std::vector<ChoiceList>& ChoiceLists(int page);

// A slider's range and the label that shows its position.
struct SliderRange {
  int control;
  int min, max;
  int label;
};
const std::vector<SliderRange>& SliderRanges(int page);

// Radio buttons of which exactly one is ticked by a click.
const std::vector<std::vector<int>>& RadioGroups(int page);

// The groups coloured by their operation's enable box.
struct GroupBox {
  int group;
  int box;
};
const std::vector<GroupBox>& ColouredGroups(int page);
// The colours of a group whose enable box is ticked or not.
struct GroupColours {
  ColorRef frame, caption;
};
GroupColours GroupColoursFor(bool enabled);

// The enable boxes shown only while the window edits the batch settings
// (mode 0): in the scan-processing mode the scanning window's steps decide.
const std::vector<int>& BatchOnlyEnableBoxes(int page);

// --- Loading. LoadSettingsToControls fills all three pages and sets
// edgeop.choice from the three edge operations' enable flags (the one the
// window shows ticked); the other two fill one page each.
void LoadSettingsToControls(ProcessSettings& settings, SettingsPages& pages);
void LoadPage1Controls(const ProcessSettings& settings, ControlStates& page1);
void LoadPage2Controls(const ProcessSettings& settings, ControlStates& page2);
void LoadPage3Controls(const ProcessSettings& settings, ControlStates& page3);

// --- Saving. Page 1, then page 2, then page 3; a refused value ends the
// save there with what was stored before it kept.
struct SaveResult {
  int refusedPage = -1;    // -1 saved to the end; else the page (0 or 2) of the refused edit
  int refusedControl = 0;  // the refused edit
  std::string message;     // the box to show, captioned "提示"
  bool Completed() const { return refusedPage < 0; }
};
SaveResult SaveSettingsFromControls(ProcessSettings& settings, const SettingsPages& pages);
void SavePage2Settings(ProcessSettings& settings, const ControlStates& page2);
SaveResult SavePage3Settings(ProcessSettings& settings, const ControlStates& page3);

inline constexpr const char* kTextColourDeltaRange = "色差范围为0到100.";
inline constexpr const char* kTextSaturationRange = "饱和度范围[0,1].";
inline constexpr const char* kTextSettingsSaved = "保存完毕,可以用这设置进行批量处理了";

// --- Control rules: what clicking, choosing or moving `control` of `page`
// does to the pages and, for the immediate controls, to the settings. True
// when the main window's operation boxes are to be set again.
bool ApplyControlRule(ProcessSettings& settings, SettingsPages& pages, int page, int control);

// The image-enhancement radios and the controls of one mode (page 1).
void ShowEnhanceMode(ControlStates& page1, int mode);

// A colour chosen for the background swatch of page 2: stored at once.
void ChooseSwatchColour(ProcessSettings& settings, ControlStates& page2, ColorRef colour);

}  // namespace velodoc
