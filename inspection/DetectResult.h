#pragma once
// The inspection's results: one DetectResultItem per image, the run header
// (DetectResultHeader) whose limits judge the items, and CDetectResultList,
// the ordered list of a run's items with an index from path to position.
//
// The judgement (IsCheckPassed, IsCheckItemPassed) and the item's text
// (FormatCheckItemText) are pure functions of a header and an item: new
// results and the live list are judged against the settings window's run
// header, the result browser, its exports and the manual window's review
// against the header of the file they show.
//
// Paths are UTF-8; an item's path is relative to the run's source folder,
// folders separated by "/". Everything here is plain data: no thread rules of
// its own (the inspection model keeps its lists on the UI thread).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DetectSettings.h"

namespace velodoc {

// One image's measurements. A field whose bit is not in `type` holds 0 unless
// a file or an earlier merge put a value there.
struct DetectResultItem {
  std::string path;              // relative to the run's source folder, no leading "/"
  int32_t type = 0;              // check bits of the measurements merged into this item
  float angle = 0.0f;            // skew angle in degrees (0x1)
  int32_t whiteedge = 0;         // no item fills it: 0 in new items, kept as read
  int32_t manualproc = 0;        // 0 passes, 1 fails and awaits manual processing, 2 marked processed
  float blackborderarea = 0.0f;  // mm² (0x4)
  float stainsarea = 0.0f;       // total stain area, mm² (0x8)
  int32_t isblankpage = 0;       // non-zero: blank (0x10)
  int32_t textangle = 0;         // 0, 90, 180 or 270 (0x20)
  int32_t sizetype = 0;          // 4 A4, 2 A3, 1 A2, 0 none of them (0x40)
  int32_t w = 0;                 // width in pixels (0x40, 0x80)
  int32_t h = 0;                 // height in pixels (0x40, 0x80)
  int32_t dpi = 0;               // resolution (0x80)

  bool operator==(const DetectResultItem&) const = default;
};

// The manualproc values.
inline constexpr int32_t kManualPasses = 0;
inline constexpr int32_t kManualFails = 1;
inline constexpr int32_t kManualProcessed = 2;

// One run's header: the source folder, the counts, the enabled checks and
// the limits the judgement reads.
struct DetectResultHeader {
  int32_t version = 1;
  std::string path;  // the run's source folder (UTF-8, no length limit)
  int32_t searchcnt = 0;
  int32_t detectcnt = 0;
  int32_t type = 0;  // bits of the enabled checks; the judgement does not read it
  float validanglemax = 0.0f;
  float blackbordervalidareamax = 0.0f;
  float stainsvalidareamax = 0.0f;
  int32_t sizevalidflag = 0;  // 1 A2, 2 A3, 4 A4
  int32_t dpivalidflag = 0;   // 1 for 200, 2 for 300, 4 for 600 DPI

  bool operator==(const DetectResultHeader&) const = default;
};

// Every header this system fills accepts 300 DPI only.
inline constexpr int32_t kRunDpiValidFlag = 2;

// The verdict of one check on an item's values (whether or not the item
// carries the bit): comparisons are strict, absolute values are compared,
// and a comparison with NaN fails. True for a value that is no check bit.
bool IsCheckPassed(const DetectResultHeader& header, const DetectResultItem& item, int32_t bit);

// True when the item passes every check whose bit is in its type; an item
// without bits passes. The header's own type is not consulted.
bool IsCheckItemPassed(const DetectResultHeader& header, const DetectResultItem& item);

// Appends one section per check bit of the item, in bit order: the title
// line, then the value, the limit and the verdict ("合格"/"失败") on one
// line, then an empty line; lines end with "\r\n".
void FormatCheckItemText(const DetectResultHeader& header, const DetectResultItem& item, std::string& text);

// The values a measurement of check `bit` carries, copied from `from` to
// `to`: 0x1 angle, 0x4 blackborderarea, 0x8 stainsarea, 0x10 isblankpage,
// 0x20 textangle, 0x40 sizetype, w, h and dpi, 0x80 dpi, w and h; any other
// value copies nothing.
void CopyCheckValues(int32_t bit, const DetectResultItem& from, DetectResultItem& to);

// One check's measurement of the image at `path`: an item of that bit alone
// with that check's values from `values` (an item holding every value
// measured). A size measurement carries dpi 0.
DetectResultItem CheckMeasurement(const std::string& path, int32_t bit, const DetectResultItem& values);

// The run header from the criteria and the run's list: version 1, the source
// folder and file count, detectcnt = the list's size, the enabled checks' bits,
// the limits (the integer area limits as float), the accepted sizes and
// dpivalidflag 2. Everything else of the header is cleared.
class CDetectResultList;
void FillDetectResultHeader(DetectResultHeader& header, const DetectSettings& settings,
                            const CDetectResultList& list);

// An ordered list of items, in the order the images first delivered a
// result (or in file order after a read). Items are found by path through an
// index (exact, case-sensitive comparison): when several items share a path,
// the first one is found, as a search from the front would.
class CDetectResultList {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  using const_iterator = std::vector<DetectResultItem>::const_iterator;

  size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  const DetectResultItem& operator[](size_t i) const { return m_items[i]; }
  const_iterator begin() const { return m_items.begin(); }
  const_iterator end() const { return m_items.end(); }
  const std::vector<DetectResultItem>& Items() const { return m_items; }

  // The position of the first item with exactly this path, or npos.
  size_t Find(const std::string& path) const;

  void Append(DetectResultItem item);
  void Clear();
  void Reserve(size_t count);

  // Merges one measurement (an item carrying exactly one check bit and that
  // bit's values). An item with the same path takes the bit's values
  // (CopyCheckValues) and the bit; otherwise the item is appended. Either way
  // the stored item's manualproc becomes 1 when it fails against `judgeBy`,
  // else 0.
  void Merge(const DetectResultItem& measurement, const DetectResultHeader& judgeBy);

  // The manual window's mark on one item (position < size()).
  void SetManualProc(size_t i, int32_t value) { m_items[i].manualproc = value; }

  bool operator==(const CDetectResultList& other) const { return m_items == other.m_items; }

 private:
  // The index: an open-addressing table of item positions (+1; 0 is an empty
  // slot) with a part of each path's hash, so that no path is held twice.
  struct Slot {
    uint32_t position = 0;
    uint32_t tag = 0;
  };
  size_t SlotOf(const std::string& path, size_t hash) const;  // its slot, or the empty slot it would take
  void Index(size_t position);                                // the item at `position`, unless its path is in
  void GrowIndex(size_t forItems);

  std::vector<DetectResultItem> m_items;
  std::vector<Slot> m_slots;  // a power of two, at most half full
};

}  // namespace velodoc
