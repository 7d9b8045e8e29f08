/*
 * Judges measurements against a run's limits and keeps them in a list that is searched by path.
 * Merge looks the path up in a hash index beside the items, adds the measurement or copies its
 * values into the stored item, and judges that item anew. The index holds positions in the item
 * list, so both must change together, through the list's own methods.
 */
#include "inspection/DetectResult.h"

#include <cmath>
#include <functional>

#include "core/NumberFormat.h"

namespace velodoc {

namespace {

constexpr const char* kPassed = "合格";
constexpr const char* kFailed = "失败";

// |limit| > |value|; false when either is NaN.
bool WithinLimit(float limit, float value) {
  // Signs are ignored and the limit itself fails: with limit 1.0 a skew of -0.5 passes and 1.0
  // does not, and a limit of 0 fails even the value 0.
  return std::fabs(limit) > std::fabs(value);
}

bool DpiAccepted(int32_t dpi, int32_t flag) {
  return (dpi == 200 && (flag & 1)) || (dpi == 300 && (flag & 2)) || (dpi == 600 && (flag & 4));
}

// The size classes 1, 2 and 4 are also their bits in the flag, so flag 6 accepts A3 and A4. The
// class is compared first, since a value such as 3 would otherwise match on shared bits.
bool SizeAccepted(int32_t sizetype, int32_t flag) {
  return (sizetype == kPaperA2 || sizetype == kPaperA3 || sizetype == kPaperA4) && (flag & sizetype);
}

}  // namespace

// Does not look at item.type: the caller decides whether the check applies, and an unmeasured
// value is judged as stored. An unknown bit passes.
bool IsCheckPassed(const DetectResultHeader& header, const DetectResultItem& item, int32_t bit) {
  switch (bit) {
    case kCheckSkew: return WithinLimit(header.validanglemax, item.angle);
    case kCheckBlackBorder: return WithinLimit(header.blackbordervalidareamax, item.blackborderarea);
    case kCheckStains: return WithinLimit(header.stainsvalidareamax, item.stainsarea);
    case kCheckBlankPage: return item.isblankpage == 0;
    case kCheckTextAngle: return item.textangle == 0;
    case kCheckPaperSize: return SizeAccepted(item.sizetype, header.sizevalidflag);
    case kCheckDpi: return DpiAccepted(item.dpi, header.dpivalidflag);
    default: return true;
  }
}

bool IsCheckItemPassed(const DetectResultHeader& header, const DetectResultItem& item) {
  bool passed = true;
  for (const int32_t bit : kCheckBitOrder) {
    if (item.type & bit) passed = IsCheckPassed(header, item, bit) && passed;
  }
  return passed;
}

void FormatCheckItemText(const DetectResultHeader& header, const DetectResultItem& item, std::string& text) {
  for (const int32_t bit : kCheckBitOrder) {
    if (!(item.type & bit)) continue;
    const char* verdict = IsCheckPassed(header, item, bit) ? kPassed : kFailed;
    auto measured = [&](const char* title, const char* label, float value, float limit) {
      text += title;
      text += label;
      text += FormatFloat2(value);
      text += "    合格线: ";
      text += FormatFloat2(limit);
    };
    switch (bit) {
      case kCheckSkew: measured("倾斜检测:\r\n", "    角度: ", item.angle, header.validanglemax); break;
      case kCheckBlackBorder:
        measured("黑边检测:\r\n", "    面积: ", item.blackborderarea, header.blackbordervalidareamax);
        break;
      case kCheckStains:
        measured("污点检测:\r\n", "    面积: ", item.stainsarea, header.stainsvalidareamax);
        break;
      case kCheckBlankPage: text += "白页检测:\r\n"; break;
      case kCheckTextAngle: text += "文本倒置检测:\r\n"; break;
      case kCheckPaperSize: text += "幅面尺寸检测:\r\n"; break;
      case kCheckDpi:
        text += "Dpi检测:\r\n";
        text += "    Dpi: ";
        text += FormatInt(item.dpi);
        break;
      default: break;
    }
    text += "    结果: ";
    text += verdict;
    text += "\r\n\r\n";
  }
}

void FillDetectResultHeader(DetectResultHeader& header, const DetectSettings& settings,
                            const CDetectResultList& list) {
  header = DetectResultHeader{};
  header.version = 1;
  header.path = settings.path;
  header.searchcnt = settings.searchcnt;
  header.detectcnt = static_cast<int32_t>(list.size());
  header.type = settings.CheckBits();
  header.validanglemax = settings.validanglemax;
  header.blackbordervalidareamax = static_cast<float>(settings.blackbordervalidareamax);
  header.stainsvalidareamax = static_cast<float>(settings.stainsvalidareamax);
  header.sizevalidflag = settings.sizevalidflag;
  header.dpivalidflag = kRunDpiValidFlag;
}

// Gives the slot holding `path`, or else the empty slot where it belongs, stepping on from the
// hash's low bits: with 16 slots, and 14 and 15 taken by others, the search goes on at 0. The mask
// needs a power of two as size, and without an empty slot the search for an absent path would
// never end.
size_t CDetectResultList::SlotOf(const std::string& path, size_t hash) const {
  const size_t mask = m_slots.size() - 1;
  const auto tag = static_cast<uint32_t>(hash >> 32) | 1u;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.position == 0) return i;
    // The tag, taken from the hash's upper bits, saves string comparisons; different paths can
    // share a tag, so the path decides.
    if (slot.tag == tag && m_items[slot.position - 1].path == path) return i;
  }
}

size_t CDetectResultList::Find(const std::string& path) const {
  if (m_slots.empty()) return npos;
  const Slot& slot = m_slots[SlotOf(path, std::hash<std::string>{}(path))];
  return slot.position == 0 ? npos : slot.position - 1;
}

void CDetectResultList::Index(size_t position) {
  const std::string& path = m_items[position].path;
  const size_t hash = std::hash<std::string>{}(path);
  Slot& slot = m_slots[SlotOf(path, hash)];
  if (slot.position != 0) return;  // an earlier item of that path stays the one found
  // Stored as position + 1, since 0 marks an empty slot.
  slot.position = static_cast<uint32_t>(position + 1);
  slot.tag = static_cast<uint32_t>(hash >> 32) | 1u;
}

// Keeps at least half of the slots empty: 8 items fit in 16 slots, 9 need 32. Growing wipes the
// slots, because a wider mask changes where a path belongs, and enters the items again in order,
// so the first of equal paths stays the one found.
void CDetectResultList::GrowIndex(size_t forItems) {
  size_t capacity = 16;
  while (capacity < 2 * forItems) capacity *= 2;
  if (capacity <= m_slots.size()) return;
  m_slots.assign(capacity, Slot{});
  for (size_t i = 0; i < m_items.size(); ++i) Index(i);
}

// Adds the item even when its path is already listed; Find then still gives the earlier one. Room
// is made first so that SlotOf is sure to meet an empty slot.
void CDetectResultList::Append(DetectResultItem item) {
  GrowIndex(m_items.size() + 1);
  m_items.push_back(std::move(item));
  Index(m_items.size() - 1);
}

void CopyCheckValues(int32_t bit, const DetectResultItem& from, DetectResultItem& to) {
  switch (bit) {
    case kCheckSkew: to.angle = from.angle; break;
    case kCheckBlackBorder: to.blackborderarea = from.blackborderarea; break;
    case kCheckStains: to.stainsarea = from.stainsarea; break;
    case kCheckBlankPage: to.isblankpage = from.isblankpage; break;
    case kCheckTextAngle: to.textangle = from.textangle; break;
    case kCheckPaperSize:
      // A size measurement carries dpi 0: a stored dpi is 0 until a DPI
      // measurement arrives.
      to.sizetype = from.sizetype;
      to.w = from.w;
      to.h = from.h;
      to.dpi = from.dpi;
      break;
    case kCheckDpi:
      to.dpi = from.dpi;
      to.w = from.w;
      to.h = from.h;
      break;
    default: break;
  }
}

DetectResultItem CheckMeasurement(const std::string& path, int32_t bit, const DetectResultItem& values) {
  DetectResultItem item;
  item.path = path;
  item.type = bit;
  CopyCheckValues(bit, values, item);
  // The copy above brought the dpi of `values` along, so it can only be cleared afterwards.
  if (bit == kCheckPaperSize) item.dpi = 0;
  return item;
}

void CDetectResultList::Clear() {
  m_items.clear();
  m_slots.clear();
}

void CDetectResultList::Reserve(size_t count) {
  m_items.reserve(count);
  GrowIndex(count);
}

// For a path already listed, `m` must carry exactly one check bit: CopyCheckValues compares the
// whole value, so a combination would set bits without copying their measurements.
void CDetectResultList::Merge(const DetectResultItem& m, const DetectResultHeader& judgeBy) {
  const size_t at = Find(m.path);
  if (at == npos) {
    DetectResultItem added = m;
    added.manualproc = IsCheckItemPassed(judgeBy, added) ? kManualPasses : kManualFails;
    Append(std::move(added));
    return;
  }
  DetectResultItem& stored = m_items[at];
  CopyCheckValues(m.type, m, stored);
  stored.type |= m.type;
  // Judged once the new bit and values are in, over all checks the item now carries: one that
  // passed skew turns to failing when its DPI fails.
  stored.manualproc = IsCheckItemPassed(judgeBy, stored) ? kManualPasses : kManualFails;
}

}  // namespace velodoc
