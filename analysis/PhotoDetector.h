#pragma once
// Photographs and illustrations: large, compact, mostly dark regions that
// survive the removal of thin strokes. The result is a list of rectangles that
// the cleanup operations leave alone; on request the brightness and contrast
// inside them is changed.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Components.h"
#include "analysis/PageRect.h"
#include "core/PageView.h"

namespace velodoc {

// Passed by the caller for one run; the planes are borrowed.
struct PhotoDetectorRequest {
  // The page: the grey plane is the source of the working copy and is
  // adjusted in place on 8-bit pages; the colour plane (may be null) on 24-bit
  // pages (bitDepth 8 or 24).
  PageView page;
  int32_t detectContrast = 255;  // brightness/contrast table on the working copy
  int32_t detectBrightness = 0;
  int32_t pictureContrast = 0;  // applied inside the pictures found
  int32_t pictureBrightness = 0;
  int32_t openingPasses = 0;    // 3x3 maximum passes, then as many minimum passes
  int32_t pictureKind = 2;      // 1: only ID-photo sizes count as pictures
  int32_t darkThreshold = 128;  // a working-copy value below it is dark
  int32_t boxDarkTest = 1;      // non-zero: at least 0.2 of the box dark on the grey plane
  uint8_t nonWhite = 0;         // every value below 255 may join; no aspect test
  int32_t minSidePx = 0;        // the larger side must exceed this; 0: 25 mm at dpi
};

// The request over a page's planes, size, depth (24 for a colour page, else
// 8), resolution and name, with the start values above for the rest.
PhotoDetectorRequest PhotoRequestOver(const PageView& page);

// The same as the text operations search, whose pictures are larger than
// `minSidePx` on their larger side: every value below 255 may join, and no
// share of the box needs to be dark.
PhotoDetectorRequest NonWhitePhotoRequestOver(const PageView& page, int32_t minSidePx);

struct IdPhotoSize {
  float widthCm;
  float heightCm;
};

// The ID-photo sizes, tried in this order.
inline constexpr std::array<IdPhotoSize, 12> IdPhotoSizes = {{{2.1f, 2.6f},
                                                              {2.2f, 3.2f},
                                                              {2.5f, 3.5f},
                                                              {3.3f, 4.8f},
                                                              {2.6f, 3.2f},
                                                              {2.7f, 3.8f},
                                                              {4.0f, 5.5f},
                                                              {3.5f, 4.5f},
                                                              {3.5f, 4.9f},
                                                              {3.5f, 5.3f},
                                                              {5.0f, 5.0f},
                                                              {3.0f, 4.0f}}};

// A region of the labelling: its kind holds the state (0 labelled, 6 large
// enough but rejected, 9 picture), its box is inclusive.
using PhotoRegion = ComponentRecordA;
inline constexpr int32_t kPhotoRegionLabelled = 0;
inline constexpr int32_t kPhotoRegionRejected = 6;
inline constexpr int32_t kPhotoRegionPicture = 9;

// The brightness/contrast rule for one value v (0..255) around a mean value
// (AdjustValueBrightnessContrast), and the table of it for every value.
uint8_t AdjustValueBrightnessContrast(int v, int mean, int brightness, int contrast);
std::array<uint8_t, 256> BrightnessContrastTable(int mean, int brightness, int contrast);

// Mean value of an 8-bit plane (bits 8) or mean grey of a 24-bit plane (bits
// 24), width x height pixels with padded rows, integer division.
int MeanPlaneValue(const uint8_t* plane, int width, int height, int bits);

// Replaces every pixel of an 8-bit buffer (rows padded to 4 bytes) by the
// brightness/contrast table built around the buffer's own mean.
void AdjustBrightnessContrast(uint8_t* buffer, int width, int height, int brightness, int contrast);

// The columns of row y inside one of the rectangles (left <= x < right,
// top <= y < bottom) set to 1 in `inside` (width entries), the others to 0.
// False, leaving `inside` as it is, when no rectangle covers the row.
bool PictureColumns(const std::vector<PageRect>& pictures, int y, int width, std::vector<uint8_t>& inside);

// The rows of a page with the columns of its pictures: Inside(y) gives null
// when no picture covers row y, else one byte per column (1 inside). The
// pictures are borrowed.
class PictureRows {
 public:
  PictureRows(const std::vector<PageRect>& pictures, int width)
      : m_pictures(pictures), m_inside(pictures.empty() ? 0 : static_cast<size_t>(width)), m_width(width) {}
  const uint8_t* Inside(int y) {
    if (m_pictures.empty() || !PictureColumns(m_pictures, y, m_width, m_inside)) return nullptr;
    return m_inside.data();
  }

 private:
  const std::vector<PageRect>& m_pictures;
  std::vector<uint8_t> m_inside;
  int m_width;
};

class CPhotoDetector {
 public:
  // Returns at once, keeping the previous rectangles, on a null grey plane or a
  // size that is not positive.
  void Detect(const PhotoDetectorRequest& request);

  size_t PictureCount() const { return m_pictures.size(); }
  const PageRect& Picture(size_t i) const { return m_pictures[i]; }
  const std::vector<PageRect>& Pictures() const { return m_pictures; }
  // True when (x, y) lies in one of the pictures (the PtInRect rule).
  bool InAnyPicture(int x, int y) const;

  const ComponentList<PhotoRegion>& Regions() const { return m_regions; }
  const uint8_t* WorkingCopy() const { return m_work.get(); }

  // The ID-photo test of a box of extents dx, dy at dpi.
  static bool IsIdPhotoSize(int dx, int dy, int dpi);

 protected:
  void MaxFilter3x3();
  void MinFilter3x3();
  void LabelRegions();
  bool IsPictureRegion(const PhotoRegion& region) const;
  bool IsDarkInWork(uint8_t value) const;
  void AdjustPicturesRgb();
  void AdjustPicturesGray();
  void ApplyInPictures(uint8_t* plane, int bytesPerPixel, const std::array<uint8_t, 256>& table);

  PhotoDetectorRequest m_request;        // copy of the values of the last run
  std::unique_ptr<uint8_t[]> m_work;     // the working copy, grey layout
  ComponentList<PhotoRegion> m_regions;  // holds the visited map of the labelling
  std::vector<PageRect> m_pictures;
};

}  // namespace velodoc
