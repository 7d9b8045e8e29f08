#pragma once
// A tone curve through three control points, as a curves dialog draws it:
// AGG's interpolating B-spline through the points, sampled into a 256-entry
// table that is applied to chosen channels of the pixels a mask selects.
//
// Callers set the channel, then call SetControlPoints, BuildLut and one of the
// two apply operations, in this order.
#include <array>
#include <cstdint>
#include <vector>

namespace velodoc {

struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
};

class CToneCurve {
 public:
  // Pixels an owner keeps out of CToneCurve::ApplyToUnmasked (the background
  // remover's kept rectangles): true for a (column, buffer row) to leave.
  using KeepAreaTest = bool (*)(const void* owner, int column, int row);

  CToneCurve() = default;

  // 0 all three channels, 1 R, 2 G, 3 B; any other value changes nothing.
  void SetChannel(int channel) { m_nChannel = channel; }
  int Channel() const { return m_nChannel; }

  // The owner is not owned; a null owner or test keeps nothing.
  void SetKeepAreaOwner(const void* owner, KeepAreaTest test) {
    m_pKeepOwner = owner;
    m_pKeepTest = test;
  }

  // Rebuilds the sampled curve unless each point is within 1e-5 of the one
  // already held (x and y).
  void SetControlPoints(const CurvePoint points[3]);

  // Entry j: trunc(y + 0.5), clamped into 0..255, of the first sample at or
  // beyond level j (from where the previous level stopped); 0 once the
  // samples run out.
  void BuildLut();

  // Applies the table where the mask is 0 and the pixel is not kept.
  void ApplyToUnmasked(uint8_t* bgr, const uint8_t* mask, int width, int height) const;
  // Applies the table where the mask is not 0.
  void ApplyToMasked(uint8_t* bgr, const uint8_t* mask, int width, int height) const;

  const std::array<uint8_t, 256>& Table() const { return m_lut; }
  const std::vector<CurvePoint>& Vertices() const { return m_vertices; }
  const std::vector<CurvePoint>& ControlPoints() const { return m_controlPoints; }

 private:
  void ApplyPixel(uint8_t* p) const;

  int m_nChannel = 0;
  std::array<uint8_t, 256> m_lut{};
  std::vector<CurvePoint> m_vertices;       // the sampled curve, in generation order
  std::vector<CurvePoint> m_controlPoints;  // the three points last set
  const void* m_pKeepOwner = nullptr;
  KeepAreaTest m_pKeepTest = nullptr;
};

}  // namespace velodoc
