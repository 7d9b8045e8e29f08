/*
 * Keeps a table of TWAIN capabilities and serves get, set and reset requests on it, packing values
 * into DSM memory containers and reading them back out. Apart from frames, a value travels as a
 * raw 32-bit pattern that gains a meaning only with its item type. A set request is decoded first,
 * then checked against the stored constraint, and only then becomes the current value; a reset
 * copies the default over it and replies as a get would. The condition code is written only on
 * failure, so it means nothing after a success.
 */
#include "platform/twain/Capabilities.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/twain/Dsm.h"

namespace velodoc::twain {

// Gives the bytes one item takes inside a container. An unlisted type yields 0, which SetValue
// relies on to refuse enumerations whose layout it can't work out.
TW_UINT32 TwainItemSize(TW_UINT16 itemType) {
  switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return 16;
    case TWTY_STR32: return 34;
    case TWTY_STR64: return 66;
    case TWTY_STR128: return 130;
    case TWTY_STR255: return 256;
    case TWTY_STR1024: return 1026;
    case TWTY_UNI512: return 1024;
    case TWTY_HANDLE: return sizeof(TW_HANDLE);
    default: return 0;
  }
}

// Sign-extends or masks according to the type, so bits above a narrow item don't count: 0xFFFF
// becomes -1 as TWTY_INT16 but 65535 as TWTY_UINT16.
int32_t ItemAsInt(TW_UINT16 itemType, TW_UINT32 raw) {
  switch (itemType) {
    case TWTY_INT8: return static_cast<int8_t>(raw & 0xff);
    case TWTY_INT16: return static_cast<int16_t>(raw & 0xffff);
    case TWTY_UINT8: return static_cast<int32_t>(raw & 0xff);
    case TWTY_UINT16:
    case TWTY_BOOL: return static_cast<int32_t>(raw & 0xffff);
    default: return static_cast<int32_t>(raw);
  }
}

// Copies the bit pattern without converting the number, so Fix32FromBits restores exactly the same
// value.
TW_UINT32 Fix32Bits(TW_FIX32 value) {
  TW_UINT32 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TW_FIX32 Fix32FromBits(TW_UINT32 bits) {
  TW_FIX32 value{};
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Lists are matched on raw bits, while ranges are compared as integers of the item type. A
// read-only capability refuses even the value it already holds.
bool CapabilityValue::Accepts(TW_UINT32 value) const {
  if (readOnly) return false;
  switch (conType) {
    case TWON_ENUMERATION:
    case TWON_ARRAY:
      for (TW_UINT32 item : items) {
        if (item == value) return true;
      }
      return false;
    case TWON_RANGE: {
      const int32_t v = ItemAsInt(itemType, value), lo = ItemAsInt(itemType, low),
                    hi = ItemAsInt(itemType, high);
      // Steps are counted from the low end, not from zero: with low 50 and step 25, 100 passes and
      // 110 fails. Testing for a zero step first avoids a division by zero and lets through
      // anything within the bounds.
      return v >= lo && v <= hi && (step == 0 || (v - lo) % static_cast<int32_t>(step) == 0);
    }
    default:
      // A one-value may still be held to a few values.
      return items.empty() || std::find(items.begin(), items.end(), value) != items.end();
  }
}

// Leaves items empty, so Accepts takes any value unless the caller fills in a list afterwards.
// Enumeration and Range build on this and change only the container type and the constraint.
CapabilityValue CapabilityValue::OneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
  CapabilityValue v;
  v.cap = cap;
  v.itemType = itemType;
  v.conType = TWON_ONEVALUE;
  v.current = v.byDefault = value;
  return v;
}

// The starting value is not checked against items here.
CapabilityValue CapabilityValue::Enumeration(TW_UINT16 cap, TW_UINT16 itemType, std::vector<TW_UINT32> items,
                                             TW_UINT32 value) {
  CapabilityValue v = OneValue(cap, itemType, value);
  v.conType = TWON_ENUMERATION;
  v.items = std::move(items);
  return v;
}

CapabilityValue CapabilityValue::Range(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 low, TW_UINT32 high,
                                       TW_UINT32 step, TW_UINT32 value) {
  CapabilityValue v = OneValue(cap, itemType, value);
  v.conType = TWON_RANGE;
  v.low = low;
  v.high = high;
  v.step = step;
  return v;
}

// Replaces an entry with the same cap in place, which keeps one entry per capability. A pointer
// obtained from Find shouldn't be held across this call, since adding may move the stored entries.
void CapabilityTable::Add(CapabilityValue value) {
  if (CapabilityValue* old = Find(value.cap)) {
    *old = std::move(value);
  } else {
    m_values.push_back(std::move(value));
  }
}

CapabilityValue* CapabilityTable::Find(TW_UINT16 cap) {
  for (CapabilityValue& v : m_values) {
    if (v.cap == cap) return &v;
  }
  return nullptr;
}

const CapabilityValue* CapabilityTable::Find(TW_UINT16 cap) const {
  // Casting const away is harmless because the other overload only searches.
  return const_cast<CapabilityTable*>(this)->Find(cap);
}

namespace {

// Writes just the item's own width and never more than 4 bytes, so neighbouring packed items stay
// intact.
void PutItem(uint8_t* at, TW_UINT16 itemType, TW_UINT32 value) {
  const TW_UINT32 size = TwainItemSize(itemType);
  std::memcpy(at, &value, size < 4 ? size : 4);
}

// A value missing from the list also gives 0, the same as a match on the first item.
TW_UINT32 IndexOf(const CapabilityValue& v, TW_UINT32 value) {
  for (size_t i = 0; i < v.items.size(); ++i) {
    if (v.items[i] == value) return static_cast<TW_UINT32>(i);
  }
  return 0;
}

}  // namespace

// On success the caller receives a newly allocated, unlocked handle in hContainer; on failure the
// capability structure is left untouched.
TW_UINT16 CapabilityTable::Answer(TW_CAPABILITY& capability, TW_UINT16 msg, TW_UINT16& cc) const {
  const CapabilityValue* v = Find(capability.Cap);
  if (v == nullptr) {
    cc = TWCC_CAPUNSUPPORTED;
    return TWRC_FAILURE;
  }
  const TW_UINT32 value = msg == MSG_GETDEFAULT ? v->byDefault : v->current;
  const TW_UINT32 itemSize = TwainItemSize(v->itemType);
  // Only MSG_GET describes the full set of choices; other messages get a single value.
  TW_UINT16 conType = msg == MSG_GET ? v->conType : TW_UINT16{TWON_ONEVALUE};
  TW_HANDLE handle = nullptr;
  // A frame lives in its own field rather than in items, so it can only go out as one value.
  if (v->itemType == TWTY_FRAME) conType = TWON_ONEVALUE;
  if (conType == TWON_ONEVALUE) {
    // Two bytes of type precede the item, whose slot is at least 4 bytes wide: a TWTY_UINT16 takes
    // 6 bytes in all and a frame 18.
    const TW_UINT32 size = 2 + (itemSize > 4 ? itemSize : 4);
    handle = DsmMemAllocate(size);
    if (handle == nullptr) {
      cc = TWCC_LOWMEMORY;
      return TWRC_FAILURE;
    }
    auto* bytes = static_cast<uint8_t*>(DsmMemLock(handle));
    std::memcpy(bytes, &v->itemType, 2);
    if (v->itemType == TWTY_FRAME) {
      std::memcpy(bytes + 2, v->frame.data(), std::min<size_t>(v->frame.size(), 16));
    } else {
      std::memcpy(bytes + 2, &value, 4);
    }
  } else if (conType == TWON_RANGE) {
    handle = DsmMemAllocate(sizeof(TW_RANGE));
    if (handle == nullptr) {
      cc = TWCC_LOWMEMORY;
      return TWRC_FAILURE;
    }
    auto* range = static_cast<TW_RANGE*>(DsmMemLock(handle));
    *range = TW_RANGE{v->itemType, v->low, v->high, v->step, v->byDefault, v->current};
  } else {
    const bool isEnum = conType == TWON_ENUMERATION;
    // An enumeration header holds type, count, current index and default index (2+4+4+4); an array
    // has only type and count (2+4). Three TWTY_UINT16 items therefore need 20 bytes as an
    // enumeration and 12 as an array.
    const TW_UINT32 head = isEnum ? 14 : 6;
    handle = DsmMemAllocate(head + itemSize * static_cast<TW_UINT32>(v->items.size()));
    if (handle == nullptr) {
      cc = TWCC_LOWMEMORY;
      return TWRC_FAILURE;
    }
    auto* bytes = static_cast<uint8_t*>(DsmMemLock(handle));
    const TW_UINT32 count = static_cast<TW_UINT32>(v->items.size());
    std::memcpy(bytes, &v->itemType, 2);
    std::memcpy(bytes + 2, &count, 4);
    if (isEnum) {
      // Enumerations carry positions in the list, not the values themselves.
      const TW_UINT32 current = IndexOf(*v, v->current), byDefault = IndexOf(*v, v->byDefault);
      std::memcpy(bytes + 6, &current, 4);
      std::memcpy(bytes + 10, &byDefault, 4);
    }
    for (TW_UINT32 i = 0; i < count; ++i) PutItem(bytes + head + i * itemSize, v->itemType, v->items[i]);
  }
  DsmMemUnlock(handle);
  capability.ConType = conType;
  capability.hContainer = handle;
  return TWRC_SUCCESS;
}

// Extracts the requested value from the container without storing it; Set does that. An empty
// result covers a missing handle, a container too small for its kind, and kinds not handled here,
// such as arrays. The handle stays the caller's to free.
std::optional<TW_UINT32> CapabilityTable::SetValue(const TW_CAPABILITY& capability) {
  if (capability.hContainer == nullptr) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(DsmMemLock(capability.hContainer));
  const TW_UINT32 size = DsmMemSize(capability.hContainer);
  std::optional<TW_UINT32> value;
  TW_UINT16 itemType = 0;
  if (size >= 2) std::memcpy(&itemType, bytes, 2);
  const TW_UINT32 itemSize = TwainItemSize(itemType);
  if (capability.ConType == TWON_ONEVALUE && size >= 6) {
    TW_UINT32 item = 0;
    std::memcpy(&item, bytes + 2, 4);
    value = item;
  } else if (capability.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
    TW_RANGE range{};
    std::memcpy(&range, bytes, sizeof range);
    value = range.CurrentValue;
  } else if (capability.ConType == TWON_ENUMERATION && size >= 14 && itemSize > 0 && itemSize <= 4) {
    // Items wider than 4 bytes were ruled out above because the chosen one must fit a TW_UINT32.
    TW_UINT32 count = 0, current = 0;
    std::memcpy(&count, bytes + 2, 4);
    std::memcpy(&current, bytes + 6, 4);
    // The index must fall inside the list, which also rejects an empty one. The size is computed
    // in 64 bits because a huge count could wrap in 32: 0x80000000 items of 2 bytes would come out
    // as 0 and appear to fit.
    if (current < count && 14 + static_cast<uint64_t>(count) * itemSize <= size) {
      // Starting from zero keeps the upper bytes clear when a narrower item is copied in, so it
      // can match the stored pattern.
      TW_UINT32 item = 0;
      std::memcpy(&item, bytes + 14 + current * itemSize, itemSize);
      value = item;
    }
  }
  DsmMemUnlock(capability.hContainer);
  return value;
}

TW_UINT16 CapabilityTable::Set(const TW_CAPABILITY& capability, TW_UINT16& cc) {
  CapabilityValue* v = Find(capability.Cap);
  if (v == nullptr) {
    cc = TWCC_CAPUNSUPPORTED;
    return TWRC_FAILURE;
  }
  if (v->readOnly) {
    cc = TWCC_CAPBADOPERATION;
    return TWRC_FAILURE;
  }
  // Unreadable containers and disallowed values both end as TWCC_BADVALUE, with the current value
  // unchanged.
  const std::optional<TW_UINT32> value = SetValue(capability);
  if (!value || !v->Accepts(*value)) {
    cc = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  v->current = *value;
  return TWRC_SUCCESS;
}

TW_UINT16 CapabilityTable::Reset(TW_CAPABILITY& capability, TW_UINT16& cc) {
  CapabilityValue* v = Find(capability.Cap);
  if (v == nullptr) {
    cc = TWCC_CAPUNSUPPORTED;
    return TWRC_FAILURE;
  }
  // The default is restored before the reply is built, so it stays in force even if Answer then
  // runs out of memory.
  v->current = v->byDefault;
  return Answer(capability, MSG_GETCURRENT, cc);
}

// Tries the known names first, with case significant, then reads the text as a number: "256" and
// "0x100" both give 256.
std::optional<TW_UINT16> CapabilityByName(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    TW_UINT16 cap;
  } kNames[] = {
      {"CAP_XFERCOUNT", CAP_XFERCOUNT},
      {"ICAP_COMPRESSION", ICAP_COMPRESSION},
      {"ICAP_PIXELTYPE", ICAP_PIXELTYPE},
      {"ICAP_UNITS", ICAP_UNITS},
      {"ICAP_XFERMECH", ICAP_XFERMECH},
      {"CAP_FEEDERENABLED", CAP_FEEDERENABLED},
      {"CAP_AUTOSCAN", CAP_AUTOSCAN},
      {"CAP_DUPLEXENABLED", CAP_DUPLEXENABLED},
      {"ICAP_IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT},
      {"ICAP_FRAMES", ICAP_FRAMES},
      {"ICAP_XRESOLUTION", ICAP_XRESOLUTION},
      {"ICAP_YRESOLUTION", ICAP_YRESOLUTION},
      {"ICAP_BITDEPTH", ICAP_BITDEPTH},
      {"ICAP_JPEGQUALITY", ICAP_JPEGQUALITY},
  };
  for (const auto& entry : kNames) {
    if (entry.name == name) return entry.cap;
  }
  int base = 10;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    name.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  // The whole text must be consumed, so "12a" is refused, as is a bare "0x", which is too short to
  // count as a prefix and stops at the x. Values above 0xffff would be cut short by the cast.
  if (ec != std::errc() || end != name.data() + name.size() || name.empty() || value > 0xffff)
    return std::nullopt;
  return static_cast<TW_UINT16>(value);
}

}  // namespace velodoc::twain
