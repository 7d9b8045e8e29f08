#pragma once
// Content centring (内容居中): the content of the page is moved so that its two
// white margins along a chosen axis become equal. The margins are measured on
// an analysed buffer of the page's size and depth (the page itself, or a copy
// from which CContentCenter::FindTextBlock erased everything that is not a
// text character) and the shift is applied to the page in place.
#include <cstdint>

#include "analysis/TextComponentFinder.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/RequestSeen.h"

namespace velodoc {

// Axis bits of center.type.
inline constexpr int32_t kCenterHorizontal = 0x1;  // left and right margins
inline constexpr int32_t kCenterVertical = 0x2;    // top and bottom margins

// Built on the stack by the caller. page.gray is required; it is erased in
// place when the depth is not 24, page.color when it is.
struct ContentCenterRequest {
  PageView page;
  int32_t threshold = 160;  // a pixel at or below it belongs to a component
};

// The character analysis of the centring: the text chain of
// CTextComponentFinder, whose state carries from one call to the next.
class CContentCenter : public CTextChainAnalysis {
 public:
  // Runs the text chain on the grey plane with the request's threshold and
  // erases every component that is not a character, point by point: in the
  // grey plane when the depth is not 24, in the colour plane when it is (and
  // both planes are there). Light pixels that belong to no component keep
  // their values. Returns at once on a null grey plane or a size that is not
  // positive.
  void FindTextBlock(const ContentCenterRequest& request);
};

// The four centring operations. Each measures on `analysed` (the page's size
// and depth) and shifts the page's plane in place: page.gray for the 8-bit
// pair, which also needs page.bitDepth 8; page.color for the 24-bit pair. Each
// does nothing unless its bit is in `axes`, both buffers are there and the
// size is positive.
//
// A line (column, or row for the vertical pair) is content when more than
// trunc(length x percent / 100) of its pixels (single precision) are dark:
// below 128, for 24-bit the grey of the pixel. The near margin is the index of
// the first content line from line 5 on, the far margin the length minus the
// index of the first content line from line length - 5 down; 0 when there is
// none. The content moves by (far - near) / 2 towards the larger margin when
// the margins differ by more than 2 and their sum is below length - 5;
// uncovered lines become white.
void CenterHorizontally(const uint8_t* analysed, const PageView& page, float percent, int32_t axes);
void CenterVertically(const uint8_t* analysed, const PageView& page, float percent, int32_t axes);
void CenterHorizontallyRgb(const uint8_t* analysed, const PageView& page, float percent, int32_t axes);
void CenterVerticallyRgb(const uint8_t* analysed, const PageView& page, float percent, int32_t axes);

// The whole centring of a page as the engine's step and the manual window run
// it, with the settings given: page.bitDepth 24 centres page.color, anything
// else page.gray. With allobj on the page is measured on itself; with it off a
// copy goes through `finder` first (colour: its grey thresholded at 128 and a
// colour copy, depth 24; grey: a grey copy, depth 8; threshold 160) and the
// margins are measured on the copy. The horizontal centring runs first.
// `seen` is shown the finder's request.
void CenterPageContent(CContentCenter& finder, const PageView& page, const ProcessSettings::Center& settings,
                       const RequestSeen<ContentCenterRequest>& seen = {});

}  // namespace velodoc
