/*
 * Ties each check bit to its bool in one switch, which reading, writing and collecting the bits
 * all share.
 */
#include "core/DetectSettings.h"

namespace velodoc {

namespace {

// Gives null for an unlisted bit or a combination such as 0x5, which makes reads false and writes
// do nothing.
bool* FlagOf(DetectSettings& s, int32_t bit) {
  switch (bit) {
    case kCheckSkew: return &s.skewcheck;
    case kCheckBlackBorder: return &s.blackbordercheck;
    case kCheckStains: return &s.stainscheck;
    case kCheckBlankPage: return &s.blankcheck;
    case kCheckTextAngle: return &s.textanglecheck;
    case kCheckPaperSize: return &s.sizecheck;
    case kCheckDpi: return &s.dpicheck;
    default: return nullptr;
  }
}

}  // namespace

int32_t DetectSettings::CheckBits() const {
  // With only the skew and DPI items on, this gives 0x1 | 0x80 = 0x81.
  int32_t bits = 0;
  for (const int32_t bit : kCheckBitOrder) {
    if (CheckEnabled(bit)) bits |= bit;
  }
  return bits;
}

bool DetectSettings::CheckEnabled(int32_t bit) const {
  const bool* flag = FlagOf(const_cast<DetectSettings&>(*this), bit);
  return flag && *flag;
}

void DetectSettings::SetCheckEnabled(int32_t bit, bool on) {
  if (bool* flag = FlagOf(*this, bit)) *flag = on;
}

DetectSettings& TheDetectSettings() {
  static DetectSettings settings;
  return settings;
}

}  // namespace velodoc
