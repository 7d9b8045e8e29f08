#pragma once
// The image view's rules, without a window: how the picture is framed in the
// view (fit, centre, wheel zoom about the pointer), how view pixels map onto
// picture pixels for boxes, pencil points and picking, the pencil's straight
// lines and thinning, the wheel's notches, and the view's background and
// scaled picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ProcessSettings.h"  // ColorRef

namespace velodoc::manual {

inline constexpr float kMinViewZoom = 0.2f;
inline constexpr float kMaxViewZoom = 1.0f;
inline constexpr float kViewZoomStep = 0.1f;
// Wheel units of one notch.
inline constexpr int kWheelNotch = 120;
// Pencil points closer than this (truncated, picture pixels) to the last kept
// one are dropped.
inline constexpr int kPencilThinning = 15;
// The pencil's Ctrl axis is decided once the pointer is this far from the
// press point on either axis.
inline constexpr int kPencilAxisSlack = 5;

// What a drag on the view does, as the owner's current page decides.
enum class ViewTool {
  kPan,           // any other page (and erase tools 3 and 4)
  kPickColour,    // erase page, tool 0 "从图中取色": pans, picks at the press point
  kEraseInside,   // erase page, tool 1 "去除框内"
  kEraseOutside,  // erase page, tool 2 "去除框外"
  kCrop,          // crop page
  kPencil,        // pencil page
};

struct ViewPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

// A rectangle, right and bottom exclusive.
struct ViewRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

// How the picture lies in the view: its size, the zoom and the pixel of the
// scaled picture at the view's top-left corner (negative when the scaled
// picture is smaller than the view and centred).
struct ViewFrame {
  int imageWidth = 0;
  int imageHeight = 0;
  float zoom = 1.0f;
  int offsetX = 0;
  int offsetY = 0;

  bool HasImage() const { return imageWidth > 0 && imageHeight > 0; }
  int ScaledWidth() const { return static_cast<int>(static_cast<float>(imageWidth) * zoom); }
  int ScaledHeight() const { return static_cast<int>(static_cast<float>(imageHeight) * zoom); }
};

// The zoom that shows the whole picture in a client area: below 1.0 only for a
// picture larger than the area (small pictures are never enlarged). A client
// area without pixels keeps `current`.
float FitZoom(int imageWidth, int imageHeight, int clientWidth, int clientHeight, float current);

// Centres the scaled picture in the client area (offsets may go negative).
void CenterFrame(ViewFrame& frame, int clientWidth, int clientHeight);

// The anchor of a zoom: where the point lies inside the scaled picture, as a
// fraction of its width and height.
struct ZoomAnchor {
  float fx = 0.5f;
  float fy = 0.5f;
};
// Null for a frame without a picture (the fractions would divide by zero).
std::optional<ZoomAnchor> AnchorAt(const ViewFrame& frame, ViewPoint point);

// The zoom one wheel notch forward (up by a step, at most 1.0) or backward
// (down by a step, at least 0.2) gives.
float SteppedZoom(float zoom, bool forward);

// Sets the zoom and moves the offsets so that the anchor stays at `point`.
void ZoomAbout(ViewFrame& frame, const ZoomAnchor& anchor, ViewPoint point, float zoom);

// One wheel notch at the pointer; false (nothing changes) without a picture.
bool WheelZoom(ViewFrame& frame, ViewPoint pointer, bool forward);

// Wheel deltas in, whole notches out: a notch per 120 units, smaller deltas
// add up, the rest waits for the next delta.
class CWheelNotches {
 public:
  // Signed notches (positive forward) that the delta completes.
  int Add(int delta);

 private:
  int m_rest = 0;
};

// A box dragged in view pixels as a picture rectangle (top-down rows): sorted,
// clipped to the scaled picture, each edge multiplied by the zoom's
// reciprocal. Null when nothing of it is left: a box of zero width or height,
// or one beside the picture.
std::optional<ViewRect> BoxToPicture(const ViewFrame& frame, ViewRect box);

// A pencil point in view pixels as a picture point with rows counted from the
// bottom, as the buffers store them (division by the zoom).
ViewPoint PencilPointToPicture(const ViewFrame& frame, ViewPoint point);

// The picture pixel under a view point (top-down row) by the zoom's
// reciprocal; null outside the picture.
std::optional<ViewPoint> PickedPixel(const ViewFrame& frame, ViewPoint point);

// The colour of a pixel of a top-down 24-bit BGR buffer, as a ColorRef.
ColorRef PixelColour(const uint8_t* bgr, size_t stride, ViewPoint pixel);

// The points of one pencil drag in view pixels. With Ctrl held the stroke
// keeps to one axis: decided once the pointer is more than 5 pixels from the
// press point, horizontal when the horizontal distance is at least the
// vertical one; the points already stored move onto it.
class CPencilDrag {
 public:
  enum Axis { kUndecided = 0, kHorizontal = 1, kVertical = 2 };

  void Start(ViewPoint press);
  void Move(ViewPoint pointer, bool ctrl);
  void Clear();
  const std::vector<ViewPoint>& Points() const { return m_points; }
  Axis CurrentAxis() const { return m_axis; }

 private:
  std::vector<ViewPoint> m_points;
  Axis m_axis = kUndecided;
};

// Keeps the first and the last point and, between them, each point more than
// 15 pixels (truncated distance) from the last one kept.
std::vector<ViewPoint> ThinStroke(const std::vector<ViewPoint>& points);

// The view's background: style 0 and 1 a checkerboard of 15- and 10-pixel
// squares (white and 200 grey), 2 and more one plain colour from the table by
// `colourIndex` modulo 4. Fills a top-down 24-bit BGR buffer.
void FillBackground(uint8_t* bgr, int width, int height, size_t stride, int style, int colourIndex);
// The plain background colours: 护眼绿色, white, grey, black.
ColorRef BackgroundColour(int colourIndex);

// Copies a bottom-up 24-bit BGR picture into a top-down buffer (the view
// keeps its copy the way the screen shows it).
void CopyTopDown(const uint8_t* bottomUp, int width, int height, size_t stride, uint8_t* topDown,
                 size_t topDownStride);

// Scales a 24-bit BGR picture by area interpolation into a buffer of the
// scaled size (at most the picture's own), rows in the same order.
void ScaleIntoBuffer(const uint8_t* source, int width, int height, size_t sourceStride, uint8_t* destination,
                     int scaledWidth, int scaledHeight, size_t destinationStride);

}  // namespace velodoc::manual
