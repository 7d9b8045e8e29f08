#pragma once
// What the three pages' loaders, savers and rules share.
#include <array>
#include <type_traits>

#include "settings/SaveRanges.h"
#include "settings/SettingsPages.h"

namespace velodoc::settings_detail {

// A slider's position within its range, and its label showing it ("%d").
void SetSlider(ControlStates& states, int page, int slider, int value);

// Selects the item of a list whose items are the values 0, 1, …; a value
// outside them selects none.
void SelectValue(ControlStates& states, int page, int list, int value);

template <class T>
void StoreTick(const ControlStates& states, int id, T& field) {
  field = states.Tick(id) ? T{1} : T{0};
}
// A list's item into its field; a list that shows no item leaves the field.
template <class T>
void StoreItem(const ControlStates& states, int id, T& field) {
  const int item = states.Item(id);
  if (item >= 0) field = static_cast<T>(item);
}

// A comparison bit of comparepic.bits set from its box.
void StoreCompareBit(ProcessSettings& settings, int bit, bool on);

// The colour difference (edit 1171) and saturation (edit 1177) of page 1's
// background colour and page 3's colour removal: each is refused outside its
// range, with the refusal on `page` (a refused difference stores neither).
SaveResult StoreColourLimits(const ControlStates& states, int page, int32_t& colourDelta, float& saturation);

// The four sides (left, right, top, bottom) of a group's set of the unit:
// millimetres (mm) or the other set. Pointers into `group`.
template <class Group>
auto SideSet(Group& group, bool mm) {
  using Side = decltype(&group.left);
  if (mm) return std::array<Side, 4>{&group.leftmm, &group.rightmm, &group.topmm, &group.bottommm};
  return std::array<Side, 4>{&group.left, &group.right, &group.top, &group.bottom};
}

// The edge operations kept exclusive: `choice` (1 centring, 2 cutting white
// edges, 3 cutting by background colour) becomes edgeop.choice and the other
// two boxes are unticked.
void ChooseEdgeOperation(ProcessSettings& settings, SettingsPages& pages, int choice);

// The edits of a set chosen by a unit selector.
void ShowBlackBorderSet(const ProcessSettings& settings, ControlStates& page1, int unit);
void ShowMarginSet(const ProcessSettings& settings, ControlStates& page1, int unit);
void ShowFillBorderSet(const ProcessSettings& settings, ControlStates& page3, int unit);

// The swatch's colour written into its read-only edit, green first.
void ShowBkColor(ControlStates& page2);

// Page 1's enabling of the image-type and colour-strategy controls.
void SetImageTypeRadios(ControlStates& page1);
void EnableColourStrategy(ControlStates& page1);
// Page 3's size-type enabling.
void EnableSizeControls(ControlStates& page3);

// Each page's rules; true when the main window's boxes are to be set again.
bool ApplyPage1Rule(ProcessSettings& settings, SettingsPages& pages, int control);
bool ApplyPage2Rule(ProcessSettings& settings, SettingsPages& pages, int control);
bool ApplyPage3Rule(ProcessSettings& settings, SettingsPages& pages, int control);

// Each page's save; page 1 and page 3 may refuse a value.
SaveResult SavePage1Settings(ProcessSettings& settings, const ControlStates& page1);

}  // namespace velodoc::settings_detail
