/*
 * Holds the view's arithmetic and pixel work without any window. A frame carries picture size,
 * zoom and offset; the zoom functions change it, and the conversion functions use it to map view
 * pixels to picture pixels. View pixel plus offset is a position in the scaled picture, and
 * dividing by the zoom gives the picture pixel. The rest collects and thins pencil strokes and
 * fills, flips and scales 24-bit buffers.
 */
#include "manual/ImageView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace velodoc::manual {

// The tighter side decides: a 2000x1000 picture in a 500x500 view has the ratios 4 and 2, so the
// zoom is 0.25. A view without area keeps the current zoom.
float FitZoom(int imageWidth, int imageHeight, int clientWidth, int clientHeight, float current) {
  if (clientWidth <= 0 || clientHeight <= 0) return current;
  if (clientWidth >= imageWidth && clientHeight >= imageHeight) return 1.0f;
  const float byWidth = static_cast<float>(imageWidth) / static_cast<float>(clientWidth);
  const float byHeight = static_cast<float>(imageHeight) / static_cast<float>(clientHeight);
  return 1.0f / std::max(byWidth, byHeight);
}

// A picture smaller than the view gets a negative offset: 100 wide in 300 gives 50 - 150 = -100,
// so it starts at view column 100.
void CenterFrame(ViewFrame& frame, int clientWidth, int clientHeight) {
  frame.offsetX = frame.ScaledWidth() / 2 - clientWidth / 2;
  frame.offsetY = frame.ScaledHeight() / 2 - clientHeight / 2;
}

std::optional<ZoomAnchor> AnchorAt(const ViewFrame& frame, ViewPoint point) {
  if (!frame.HasImage() || !(frame.zoom > 0.0f)) return std::nullopt;
  ZoomAnchor anchor;
  // The anchor is a fraction of the scaled picture and so outlasts a zoom change: width 1000, zoom
  // 0.5, offset 50 and point 200 give 250 / 500 = 0.5.
  anchor.fx =
      static_cast<float>(frame.offsetX + point.x) / (static_cast<float>(frame.imageWidth) * frame.zoom);
  anchor.fy =
      static_cast<float>(frame.offsetY + point.y) / (static_cast<float>(frame.imageHeight) * frame.zoom);
  return anchor;
}

float SteppedZoom(float zoom, bool forward) {
  return forward ? std::min(zoom + kViewZoomStep, kMaxViewZoom)
                 : std::max(zoom - kViewZoomStep, kMinViewZoom);
}

// Picks the offset that puts the anchor back under the point. With anchor 0.5, point 200 and a
// scaled width of 1000 the offset becomes 500 - 200 = 300. The anchor must be taken before the
// zoom changes, as WheelZoom does.
void ZoomAbout(ViewFrame& frame, const ZoomAnchor& anchor, ViewPoint point, float zoom) {
  frame.zoom = zoom;
  frame.offsetX = static_cast<int>(static_cast<float>(frame.ScaledWidth()) * anchor.fx) - point.x;
  frame.offsetY = static_cast<int>(static_cast<float>(frame.ScaledHeight()) * anchor.fy) - point.y;
}

bool WheelZoom(ViewFrame& frame, ViewPoint pointer, bool forward) {
  const std::optional<ZoomAnchor> anchor = AnchorAt(frame, pointer);
  if (!anchor) return false;
  ZoomAbout(frame, *anchor, pointer, SteppedZoom(frame.zoom, forward));
  return true;
}

int CWheelNotches::Add(int delta) {
  m_rest += delta;
  // Division truncates toward zero, so the rest keeps its sign: one and a half notches backward
  // return -1 and leave half a notch, which a half turn forward cancels.
  const int notches = m_rest / kWheelNotch;
  m_rest -= notches * kWheelNotch;
  return notches;
}

namespace {

// Edge of a box in view pixels as a picture pixel: multiplied by the zoom's
// reciprocal and truncated.
int ToPicture(int edge, int offset, float reciprocal) {
  return static_cast<int>(static_cast<float>(edge + offset) * reciprocal);
}

}  // namespace

// The corners may come in either order. With zoom 0.5 and offset 10, edges at 110 and 30 become 30
// and 110, then (30 + 10) * 2 = 80 and (110 + 10) * 2 = 240 in the picture. The zoom must be above
// zero.
std::optional<ViewRect> BoxToPicture(const ViewFrame& frame, ViewRect box) {
  if (!frame.HasImage()) return std::nullopt;
  // Sorted, then clipped to the scaled picture as it lies in the view.
  const int left = std::max(std::min(box.left, box.right), -frame.offsetX);
  const int right = std::min(std::max(box.left, box.right), frame.ScaledWidth() - frame.offsetX);
  const int top = std::max(std::min(box.top, box.bottom), -frame.offsetY);
  const int bottom = std::min(std::max(box.top, box.bottom), frame.ScaledHeight() - frame.offsetY);
  if (right <= left || bottom <= top) return std::nullopt;
  const float reciprocal = 1.0f / frame.zoom;
  ViewRect picture{ToPicture(left, frame.offsetX, reciprocal), ToPicture(top, frame.offsetY, reciprocal),
                   ToPicture(right, frame.offsetX, reciprocal), ToPicture(bottom, frame.offsetY, reciprocal)};
  // Tested again after truncation, because the owner is promised a box that is never empty.
  if (picture.right <= picture.left || picture.bottom <= picture.top) return std::nullopt;
  return picture;
}

// Rows are counted from the bottom here, unlike in BoxToPicture. With a scaled height of 400, zoom
// 0.5 and no offset, view row 399 gives 0 and row 0 gives 798. Nothing is clipped, so points may
// lie outside the picture.
ViewPoint PencilPointToPicture(const ViewFrame& frame, ViewPoint point) {
  return {
      static_cast<int>(static_cast<float>(point.x + frame.offsetX) / frame.zoom),
      static_cast<int>(static_cast<float>(frame.ScaledHeight() - point.y - frame.offsetY - 1) / frame.zoom)};
}

std::optional<ViewPoint> PickedPixel(const ViewFrame& frame, ViewPoint point) {
  if (!frame.HasImage()) return std::nullopt;
  const float reciprocal = 1.0f / frame.zoom;
  const ViewPoint pixel{ToPicture(point.x, frame.offsetX, reciprocal),
                        ToPicture(point.y, frame.offsetY, reciprocal)};
  // Truncation takes -0.x to 0: a point left of or above the picture is outside.
  if (point.x + frame.offsetX < 0 || point.y + frame.offsetY < 0) return std::nullopt;
  if (pixel.x >= frame.imageWidth || pixel.y >= frame.imageHeight) return std::nullopt;
  return pixel;
}

// The buffer holds blue, green, red. The pixel must lie inside it, which PickedPixel ensures;
// nothing is checked here.
ColorRef PixelColour(const uint8_t* bgr, size_t stride, ViewPoint pixel) {
  const uint8_t* p = bgr + static_cast<size_t>(pixel.y) * stride + static_cast<size_t>(pixel.x) * 3;
  return MakeColorRef(p[2], p[1], p[0]);
}

void CPencilDrag::Start(ViewPoint press) {
  m_points.assign(1, press);
  m_axis = kUndecided;
}

void CPencilDrag::Clear() {
  m_points.clear();
  m_axis = kUndecided;
}

void CPencilDrag::Move(ViewPoint pointer, bool ctrl) {
  if (m_points.empty()) return;
  if (!ctrl) {
    m_points.push_back(pointer);
    return;
  }
  const ViewPoint press = m_points.front();
  if (m_axis == kUndecided) {
    const int dx = std::abs(pointer.x - press.x);
    const int dy = std::abs(pointer.y - press.y);
    if (dx > kPencilAxisSlack || dy > kPencilAxisSlack) {
      // Decided once and kept until Start or Clear, even if Ctrl is released meanwhile; a tie goes
      // to horizontal. Points drawn so far are moved onto the line through the press point, so the
      // stroke's beginning is straight too.
      m_axis = dx >= dy ? kHorizontal : kVertical;
      for (size_t i = 1; i < m_points.size(); ++i) {
        if (m_axis == kHorizontal) {
          m_points[i].y = press.y;
        } else {
          m_points[i].x = press.x;
        }
      }
    }
  }
  const ViewPoint last = m_points.back();
  m_points.push_back(m_axis == kHorizontal ? ViewPoint{pointer.x, last.y} : ViewPoint{last.x, pointer.y});
}

std::vector<ViewPoint> ThinStroke(const std::vector<ViewPoint>& points) {
  std::vector<ViewPoint> kept;
  if (points.empty()) return kept;
  kept.push_back(points.front());
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    // Measured from the last kept point, not the previous one, so a slow stroke of tiny steps
    // still keeps points. The distance is truncated before the comparison; the first and last
    // points stay whatever their distance.
    const double dx = points[i].x - kept.back().x;
    const double dy = points[i].y - kept.back().y;
    if (static_cast<int>(std::sqrt(dx * dx + dy * dy)) > kPencilThinning) kept.push_back(points[i]);
  }
  if (points.size() > 1) kept.push_back(points.back());
  return kept;
}

ColorRef BackgroundColour(int colourIndex) {
  static constexpr ColorRef kTable[4] = {MakeColorRef(199, 237, 204), MakeColorRef(255, 255, 255),
                                         MakeColorRef(128, 128, 128), MakeColorRef(0, 0, 0)};
  // The second modulo brings negative indices into range: -1 gives -1, then 3.
  return kTable[((colourIndex % 4) + 4) % 4];
}

void FillBackground(uint8_t* bgr, int width, int height, size_t stride, int style, int colourIndex) {
  if (width <= 0 || height <= 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  if (style >= 2) {
    const ColorRef c = BackgroundColour(colourIndex);
    const uint8_t pixel[3] = {static_cast<uint8_t>(BlueOf(c)), static_cast<uint8_t>(GreenOf(c)),
                              static_cast<uint8_t>(RedOf(c))};
    for (int x = 0; x < width; ++x) std::memcpy(bgr + static_cast<size_t>(x) * 3, pixel, 3);
    for (int y = 1; y < height; ++y) std::memcpy(bgr + static_cast<size_t>(y) * stride, bgr, rowBytes);
    return;
  }
  // Any style below 2 other than 1 gets 15-pixel squares. Column 20 then lies in square 1, white
  // in the first band and grey in the second; rows 15 to 29 use the second.
  const int square = style == 1 ? 10 : 15;
  // Two row patterns (the band starting white or grey), copied band by band.
  std::vector<uint8_t> bands[2];
  for (int phase = 0; phase < 2; ++phase) {
    bands[phase].resize(rowBytes);
    for (int x = 0; x < width; ++x) {
      const bool odd = ((x / square + phase) & 1) != 0;
      std::memset(bands[phase].data() + static_cast<size_t>(x) * 3, odd ? 255 : 200, 3);
    }
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(bgr + static_cast<size_t>(y) * stride, bands[(y / square) & 1].data(), rowBytes);
  }
}

void CopyTopDown(const uint8_t* bottomUp, int width, int height, size_t stride, uint8_t* topDown,
                 size_t topDownStride) {
  if (width <= 0 || height <= 0) return;
  const cv::Mat from(height, width, CV_8UC3, const_cast<uint8_t*>(bottomUp), stride);
  cv::Mat to(height, width, CV_8UC3, topDown, topDownStride);
  // The target already has the right size and type, so OpenCV writes into the caller's buffer
  // instead of allocating one.
  cv::flip(from, to, 0);
}

void ScaleIntoBuffer(const uint8_t* source, int width, int height, size_t sourceStride, uint8_t* destination,
                     int scaledWidth, int scaledHeight, size_t destinationStride) {
  if (width <= 0 || height <= 0 || scaledWidth <= 0 || scaledHeight <= 0) return;
  const cv::Mat from(height, width, CV_8UC3, const_cast<uint8_t*>(source), sourceStride);
  // Capped at the source size, so the picture is never enlarged; columns and rows of the
  // destination beyond that stay untouched. INTER_AREA averages the source pixels each output
  // pixel covers.
  cv::Mat to(std::min(scaledHeight, height), std::min(scaledWidth, width), CV_8UC3, destination,
             destinationStride);
  if (to.size() == from.size()) {
    from.copyTo(to);
  } else {
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
  }
}

}  // namespace velodoc::manual
