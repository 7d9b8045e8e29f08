#pragma once
// Red stamps (seals) on a colour page: removal (operation 0x400 去除红色印章)
// replaces each stamp's box by a lightened form of the page's red channel, in
// which red ink almost vanishes; strengthening
// (0x800 加强红色印章) stretches the levels of each stamp's box and pushes
// the red channel of its red pixels up. One of the two per call, by `mode`.
//
// Inside a stamp's box the removal keeps the print: a pixel that is not red
// keeps its own grey where that is darker than the erase value and than 128.
// A page whose paper itself passes the red test (the red of its light pixels
// stands, at their median, at least two fifths of the red test's delta above
// their other channels: cream, aged or pink paper) has no stamp to find: it is
// left as it is, and the log says why.
//
// Stamps are the 8-connected regions of the red pixels widened by a 2 mm
// halo at `resolution` (23 pixels at 300); with stampType 0 only regions of a
// large enough box whose red pixels fill 5 % to 50 % of it count. The engine
// passes the fixed resolution 300, so the distances are the same number of
// pixels at every DPI.
#include <array>
#include <cstdint>
#include <vector>

#include "cleanup/SealMask.h"
#include "core/PageView.h"
#include "imaging/ColourMarks.h"
#include "imaging/ToneCurve.h"

namespace velodoc {

inline constexpr int32_t kStampRemove = 0;
inline constexpr int32_t kStampStrengthen = 1;
inline constexpr int32_t kStampTypeSeals = 0;   // 印章: regions filtered
inline constexpr int32_t kStampTypeAllRed = 1;  // 所有红色: every red region

// The page (color required and changed in place; bitDepth 24, or no pixel
// counts as red), then the processor's values.
struct RedStampProcessorRequest {
  PageView page;
  int32_t colourDelta = 25;    // red test: largest minus middle channel must exceed it
  float saturation = 0.15f;    // red test: minimum (max - min) / max
  int32_t resolution = 300;    // for every millimetre conversion
  int32_t minAreaMm2 = 100;    // stampType 0: smallest box area
  int32_t eraseStrength = 20;  // removal: brightness = value + 40
  int32_t textStrength = 10;   // removal: contrast = value + 20
  int32_t stampType = kStampTypeSeals;
  int32_t mode = kStampRemove;
  int32_t clipPerMille = 10;  // strengthening: share cut at each end of the level stretch
};

// A stamp: the smallest and largest column and row of its pixels, its pixels
// and those of them that are red.
using StampRegion = MarkedRegion;

class CRedStampProcessor {
 public:
  // Changes the colour plane in place. Returns at once, changing nothing, on
  // a null colour plane or a side outside 1..32767.
  void Process(const RedStampProcessorRequest& request);

  // The red mask of the last call (kMarkColour red, kMarkNear within the
  // halo) and its stamps in labelling order.
  const RedMask& Mask() const { return m_redMask; }
  const std::vector<StampRegion>& Regions() const { return m_regions; }
  // Whether the last call found the paper itself red: then it looked for no
  // stamp and changed nothing.
  bool PaperIsRed() const { return m_bPaperRed; }
  // The median red excess of the page's light pixels (see PaperPassesRedTest).
  int PaperRed() const { return m_nPaperRed; }

  // The halo in pixels, trunc(resolution x 0.07874016), and the smallest box
  // area of stampType 0, trunc(area / 25.4 x resolution) x trunc(resolution x
  // 0.03937008), single precision (23 and 12991 at 300 with 100 mm²).
  static int HaloPixels(int resolution);
  static int64_t MinimumBoxArea(int minAreaMm2, int resolution);

 private:
  void MarkRedPixels();
  bool PaperPassesRedTest();
  void FindStampRegions();
  void RemoveStamps();
  void StretchBoxLevels(const StampRegion& region);
  void StrengthenRedPixels();

  RedStampProcessorRequest m_request;  // the values of the last call; planes borrowed
  RedMask m_redMask;
  std::vector<StampRegion> m_regions;
  bool m_bPaperRed = false;
  int m_nPaperRed = 0;
  CToneCurve m_curve;
};

// The level-stretch table of one box: from the R, G and B histograms of n
// pixels, with c = trunc(n x clipPerMille x 0.001), lo the least of the
// three levels where the running sum from 0 first exceeds c (0 when none)
// and hi the greatest where the sum from 255 first exceeds c (255 when none);
// m <= lo gives 0, m >= hi 255, else trunc((m - lo) / (hi - lo) x 255).
std::array<uint8_t, 256> StretchLevelsTable(const std::array<std::array<uint32_t, 256>, 3>& histograms,
                                            int64_t n, int32_t clipPerMille);

}  // namespace velodoc
