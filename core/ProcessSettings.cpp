/*
 * Maps operation bits to the enable flags spread over the sections of the settings, and builds,
 * restores and shares the settings record. Reading, writing and bulk switching of flags all go
 * through one switch, so a new operation needs a case there as well as a row in the operation
 * table.
 */
#include "core/ProcessSettings.h"

#include <type_traits>

#include "core/Operations.h"

namespace velodoc {

namespace {
// Passes the flag by reference to f, which takes it as auto& so that the flags need not share one
// type. f must return the same type for each of them. An unknown bit gets a local zero: reading
// gives 0 and a write is lost.
template <typename F>
auto VisitFlag(ProcessSettings& s, int32_t bit, F&& f) {
  switch (bit) {
    case kOpRemoveBackground: return f(s.rmbkcolor.on);
    case kOpDeskew: return f(s.correct.on);
    case kOpEnhance: return f(s.autocontrast.on);
    case kOpRemoveBlackBackground: return f(s.rmblackboard.on);
    case kOpRemoveBlackBorder: return f(s.rmblackborder.on);
    case kOpCenterContent: return f(s.center.on);
    case kOpCutWhiteEdges: return f(s.cutwhite.on);
    case kOpCutByBackground: return f(s.cutbybkcolor.on);
    case kOpRemoveBindingHoles: return f(s.bindhole.on);
    case kOpRemoveStains: return f(s.rmstains.on);
    case kOpRemoveRedStamp: return f(s.rmredseal.on);
    case kOpStrengthenRedStamp: return f(s.strenredseal.on);
    case kOpRemoveBlankPage: return f(s.rmblankpage.on);
    case kOpChangeBackground: return f(s.modifycolor.on);
    case kOpRotateByText: return f(s.rotatetextdirect.on);
    case kOpFillBorders: return f(s.fillborder.on);
    case kOpChangeDpi: return f(s.dpi.on);
    case kOpFixedOutputSize: return f(s.output.on);
    case kOpRemoveColour: return f(s.rmcolor.on);
    case kOpBinarizeText: return f(s.binarize.on);
    case kOpDeskewByPaper: return f(s.correctbypaper.on);
    default: {
      int32_t none = 0;
      return f(none);
    }
  }
}
}  // namespace

int32_t ProcessSettings::EnableFlag(int32_t bit) const {
  // The cast lets the const reader share VisitFlag; it holds because this lambda only reads the
  // flag.
  return VisitFlag(const_cast<ProcessSettings&>(*this), bit,
                   [](auto& flag) { return static_cast<int32_t>(flag); });
}

void ProcessSettings::SetEnableFlag(int32_t bit, int32_t value) {
  VisitFlag(*this, bit,
            [value](auto& flag) { flag = static_cast<std::remove_reference_t<decltype(flag)>>(value); });
}

void ProcessSettings::EnableOnly(int32_t bits) {
  // Walks the whole table, so operations missing from the mask are switched off: 0x5 leaves just
  // background removal and enhancement on.
  for (const OperationOrderEntry& entry : OperationTable())
    SetEnableFlag(entry.bit, (bits & entry.bit) ? 1 : 0);
}

ProcessSettings DefaultProcessSettings() {
  ProcessSettings d;
  d.rmbkcolor.colorradius = 2.0f;
  d.rmcolor.radius = 0.1f;
  return d;
}

void RestoreDefaultSettings(ProcessSettings& settings) {
  // These four choices survive a restore, so they must be saved before the assignment below
  // overwrites the whole record.
  const int32_t fillUnit = settings.fillborder.unit;
  const int32_t cutSide = settings.output.cutside;
  const int32_t fileType = settings.filesave.filetype;
  const int32_t compareBits = settings.comparepic.bits;
  settings = DefaultProcessSettings();
  settings.fillborder.unit = fillUnit;
  settings.output.cutside = cutSide;
  settings.filesave.filetype = fileType;
  settings.comparepic.bits = compareBits;
  settings.edgeop.choice = 0;
}

ProcessSettings& TheProcessSettings() {
  // Starts from the struct's own initial values; the two radii of DefaultProcessSettings are not
  // applied here.
  static ProcessSettings settings;
  return settings;
}

}  // namespace velodoc
