#pragma once
// The deskew driver: tries the configured method first and, by a setting, the
// others; accepts an angle by its score and the maximum; falls back to a wider
// search and finally to 0. Also the choice of the inspection among the four
// methods' angles.
//
// The driver is written over a set of methods so that its decisions can be
// followed on given method outcomes:
//   bool RunLines()                         the line-segment method; sets Angle()
//   bool LongLines() const                  the line detector's long-lines flag
//   bool Run(int maxAngle, int method, bool twoColumns)
//                                           one method; sets Angle() and Score()
//   float Angle() const, float Score() const
//   void SetAngle(float angle, int method)  the angle that stands, and whose it is
//   void MakeLevelledCopy()                 the levelled copy with 1 % clipping
//   void NoMethodFound()                    the fallback to 0 (writes the debug line)
#include <cmath>
#include <cstdlib>

namespace velodoc {

inline constexpr int kSkewMethodCount = 4;
inline constexpr int kSkewLineMethod = 3;
inline constexpr float kSkewAcceptScore = 0.15f;
inline constexpr int kSkewWiderAngle = 30;

struct SkewDriverSettings {
  int autoTryOther = 1;  // 0 stay with the method, 1 switch with lines first, 2 switch with text first
  bool twoColumns = false;
};

// A method index outside 0..3 (a hand-edited template) runs as method 0.
inline int ValidSkewMethod(int method) {
  return method >= 0 && method < kSkewMethodCount ? method : 0;
}

// DetectSkewAngle. A search that already spans 29 degrees or more has no wider
// search to fall back on: at the outermost level it falls back to 0 as well
// (its last method's best angle is only the best of a search without a peak);
// inside the wider search it leaves the angle to the caller.
template <class Methods>
bool DetectSkewAngleWith(Methods& m, const SkewDriverSettings& s, int maxAngle, int method,
                         bool outermost = true) {
  method = ValidSkewMethod(method);
  enum { kUntried = 0, kTried = 1, kSucceeded = 2 };
  int state[kSkewMethodCount] = {};
  float angle[kSkewMethodCount] = {};
  float score[kSkewMethodCount] = {};
  const float limit = static_cast<float>(std::abs(maxAngle));
  bool wider = false;

  state[method] = kTried;
  if (s.autoTryOther == 1 && method != kSkewLineMethod) {
    state[kSkewLineMethod] = kTried;
    const bool ok = m.RunLines();
    angle[kSkewLineMethod] = m.Angle();
    score[kSkewLineMethod] = 0.0f;
    if (ok) {
      state[kSkewLineMethod] = kSucceeded;
      if (m.LongLines()) return true;  // the lines' angle stands
    }
  }

  if (m.Run(maxAngle, method, s.twoColumns)) {
    angle[method] = m.Angle();
    score[method] = m.Score();
    if (method == kSkewLineMethod && m.LongLines()) return true;
    state[method] = kSucceeded;
    if (score[method] >= kSkewAcceptScore) {
      if (std::fabs(m.Angle()) <= limit || s.autoTryOther == 0) return true;
      wider = true;
    }
  } else {
    angle[method] = m.Angle();
    score[method] = m.Score();
  }

  if (!wider) {
    if (s.autoTryOther == 0) return false;  // the method's best angle stays
    bool untried = true;
    while (untried && !wider) {
      untried = false;
      for (int i = 0; i < kSkewMethodCount && !wider; ++i) {
        if (state[i] != kUntried) continue;
        untried = true;
        state[i] = kTried;
        const bool columns = (i == 2 || (i == 0 && method == 2)) ? !s.twoColumns : s.twoColumns;
        if (i == 2) m.MakeLevelledCopy();
        const bool ok = m.Run(maxAngle, i, columns);
        angle[i] = m.Angle();
        score[i] = m.Score();
        if (!ok) continue;
        state[i] = kSucceeded;
        if (score[i] >= kSkewAcceptScore) {
          if (std::fabs(m.Angle()) > limit) {
            wider = true;
          } else {
            return true;
          }
        }
      }
    }
    if (!wider) {
      if (state[method] == kSucceeded) {
        m.SetAngle(angle[method], method);
        return true;
      }
      for (int i = 0; i < kSkewMethodCount; ++i) {
        if (state[i] == kSucceeded) {
          m.SetAngle(angle[i], i);
          return true;
        }
      }
    }
  }

  // The wider search, then 0.
  if (limit < 29.0f) {
    if (DetectSkewAngleWith(m, s, kSkewWiderAngle, method, false)) return true;
  } else if (!outermost) {
    return false;
  }
  m.SetAngle(0.0f, -1);
  m.NoMethodFound();
  return false;
}

// The inspection's choice: over the methods that succeeded, in the order 2, 1,
// 3, 0, an angle replaces the current one (1000 at the start) when it is
// smaller in size or differs from it by less than 0.5. The last angle taken,
// or 0 when none was. whose receives its method (-1 for none).
inline float ChooseCheckAngle(const bool succeeded[kSkewMethodCount], const float angle[kSkewMethodCount],
                              int* whose = nullptr) {
  static constexpr int kOrder[kSkewMethodCount] = {2, 1, 3, 0};
  float current = 1000.0f;
  int taken = -1;
  for (int i : kOrder) {
    if (!succeeded[i]) continue;
    const float a = angle[i];
    if (std::fabs(current) > std::fabs(a) || std::fabs(a - current) < 0.5f) {
      current = a;
      taken = i;
    }
  }
  if (whose) *whose = taken;
  return taken >= 0 ? current : 0.0f;
}

}  // namespace velodoc
