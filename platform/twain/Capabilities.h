#pragma once
// The capability side of a source: a table of the capabilities it offers,
// each a one-value, an enumeration, a range or an array, answered into
// containers of the DSM's memory, and the reading of a set's value.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/twain/TwainTypes.h"

namespace velodoc::twain {

// Bytes of one item of a TWTY_ type; 0 for a type TWAIN does not have.
TW_UINT32 TwainItemSize(TW_UINT16 itemType);

// An item's 32 bits (as a one-value's Item holds them) read as a signed
// number by its type: INT8 and INT16 sign-extended, the others as they are.
int32_t ItemAsInt(TW_UINT16 itemType, TW_UINT32 raw);
// The 32 bits of a TW_FIX32 as an item holds them, and back.
TW_UINT32 Fix32Bits(TW_FIX32 value);
TW_FIX32 Fix32FromBits(TW_UINT32 bits);

struct CapabilityValue {
  TW_UINT16 cap = 0;
  TW_UINT16 itemType = TWTY_UINT16;
  TW_UINT16 conType = TWON_ONEVALUE;      // ONEVALUE, ENUMERATION, RANGE or ARRAY
  std::vector<TW_UINT32> items;           // the enumeration's or array's items
  TW_UINT32 low = 0, high = 0, step = 1;  // a range
  TW_UINT32 current = 0;
  TW_UINT32 byDefault = 0;
  bool readOnly = false;
  std::vector<uint8_t> frame;  // TWTY_FRAME: the 16 bytes of the one item

  // Whether a value may be set: an enumeration's item, a range's step, any
  // value of a settable one-value.
  bool Accepts(TW_UINT32 value) const;

  static CapabilityValue OneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value);
  static CapabilityValue Enumeration(TW_UINT16 cap, TW_UINT16 itemType, std::vector<TW_UINT32> items,
                                     TW_UINT32 value);
  static CapabilityValue Range(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 low, TW_UINT32 high,
                               TW_UINT32 step, TW_UINT32 value);
};

class CapabilityTable {
 public:
  void Add(CapabilityValue value);
  CapabilityValue* Find(TW_UINT16 cap);
  const CapabilityValue* Find(TW_UINT16 cap) const;

  // MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT into a new container of the
  // DSM's memory (the caller frees it); TWCC_CAPUNSUPPORTED for an unknown
  // capability.
  TW_UINT16 Answer(TW_CAPABILITY& capability, TW_UINT16 msg, TW_UINT16& cc) const;

  // The value a MSG_SET carries: a one-value's Item, an enumeration's
  // current item or a range's current value; nothing for another container.
  static std::optional<TW_UINT32> SetValue(const TW_CAPABILITY& capability);

  // The common MSG_SET: the value accepted becomes current; TWCC_BADVALUE
  // refuses one the capability does not offer, TWCC_CAPBADOPERATION a
  // read-only capability.
  TW_UINT16 Set(const TW_CAPABILITY& capability, TW_UINT16& cc);
  TW_UINT16 Reset(TW_CAPABILITY& capability, TW_UINT16& cc);

 private:
  std::vector<CapabilityValue> m_values;
};

// A capability's name (CAP_XFERCOUNT, ICAP_XRESOLUTION …) among those the
// sources offer, or a number ("0x1118", "4376"); nothing when unknown.
std::optional<TW_UINT16> CapabilityByName(std::string_view name);

}  // namespace velodoc::twain
