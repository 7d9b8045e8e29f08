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
//   float WithinAngle() const               of the last Run: its best angle within the maximum
//   bool Across() const                     of the last Run: its success came from the search across
//                                           the page's text direction, the one along it having failed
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
// How much further from upright than lines without the long-lines flag read
// the page a projection angle may leave it.
inline constexpr float kSkewLinesAllowance = 0.25f;
// How far a projection angle may lie from the angle successful lines read: a
// projection peak further off is one of the text's own (a partial peak on the
// slope of the page's), not the page's.
inline constexpr float kSkewLinesAgreement = 1.0f;
// The text-mask method reads the page from the boxes of its characters,
// more coarsely than the lines do: its angle may lie this far from theirs.
inline constexpr int kSkewTextMaskMethod = 1;
inline constexpr float kSkewTextMaskAgreement = 0.3f;
// An angle accepted this close to the maximum, with no lines to confirm it,
// may lie on the slope of a peak beyond the maximum.
inline constexpr float kSkewEdgeBand = 1.5f;

struct SkewDriverSettings {
  int autoTryOther = 1;  // 0 stay with the method, 1 switch with lines first, 2 switch with text first
  bool twoColumns = false;
};

// A method index outside 0..3 (a hand-edited template) runs as method 0.
inline int ValidSkewMethod(int method) {
  return method >= 0 && method < kSkewMethodCount ? method : 0;
}

// DetectSkewAngle. An angle larger in size than the maximum searched is never
// the result of that search: with switching on the driver goes to the wider
// search instead of taking it, with switching off the configured method's
// best angle within the maximum stands (not accepted). A search that fails
// with its count still rising at its limit (its angle beyond the maximum)
// goes wider as an accepted angle beyond it does. A search that already
// spans 29 degrees or more has no wider search to fall back on: at the
// outermost level it falls back to 0 as well (its last method's best angle is
// only the best of a search without a peak); inside the wider search it
// leaves the angle to the caller.
//
// A projection method's angle that would leave the page further from upright
// than the line-segment method reads it is not taken: one on the other side
// of upright from the lines' angle, or more than twice as large on the same
// side; nor one more than a degree from the lines' angle (a peak of the text
// on the slope of the page's: a partial peak within the maximum while the
// page lies beyond it). Where the lines succeeded without the long-lines flag their own
// reading may be off by a little, so the projection angle is refused only
// when it leaves the page more than 0.25 degrees further from upright than
// the lines do. In a search of 29 degrees or more the lines run for this check
// where they have not run yet (text first); in a search within the maximum
// only lines that have already run are asked. Without switching the method's
// own angle stands.
//
// The text-mask method's angle is not taken more than 0.3 degrees from the
// lines' angle.
//
// A projection method whose search along the page's text direction failed
// and whose search across it succeeded has read the page from its margins
// and the gaps between words, not from its lines: that success is not
// accepted by its score, and where no method is accepted it stands only
// after every success along the text direction (before the lines).
//
// The wider search does not stop at the first angle it accepts: the other
// methods run too, and one that scores higher and reads the page more than a
// degree away from it (the first was a peak of the text's own) is taken
// instead.
//
// Where the lines ran and failed, two readings within the maximum are
// checked by the wider search first, and stand only when it accepts nothing:
// an angle accepted within 1.5 degrees of the maximum (the slope of a peak
// beyond it reads as a peak near the limit), and the fallback to a method
// whose score stayed under the acceptance score. acceptedOnly (the check)
// makes the wider search return false where it would otherwise take such a
// fallback itself.
template <class Methods>
bool DetectSkewAngleWith(Methods& m, const SkewDriverSettings& s, int maxAngle, int method,
                         bool outermost = true, bool acceptedOnly = false) {
  method = ValidSkewMethod(method);
  enum { kUntried = 0, kTried = 1, kSucceeded = 2 };
  int state[kSkewMethodCount] = {};
  float angle[kSkewMethodCount] = {};
  float score[kSkewMethodCount] = {};
  bool across[kSkewMethodCount] = {};
  const float limit = static_cast<float>(std::abs(maxAngle));
  const bool widest = limit >= 29.0f;  // no wider search to go to
  const auto beyond = [limit](float a) { return std::fabs(a) > limit; };
  // Whether method i's success scores high enough to be accepted.
  const auto scoresAccepted = [&](int i) { return score[i] >= kSkewAcceptScore && !across[i]; };
  // The line-segment method into its slot (score 0); its success.
  const auto runLines = [&] {
    const bool ok = m.RunLines();
    state[kSkewLineMethod] = ok ? kSucceeded : kTried;
    angle[kSkewLineMethod] = m.Angle();
    score[kSkewLineMethod] = 0.0f;
    return ok;
  };
  // Whether method i's angle a may be the result of this search. The lines
  // may run here; the skew angle stays method i's.
  const auto takes = [&](int i, float a) {
    if (i == kSkewLineMethod || s.autoTryOther == 0) return true;
    if (state[kSkewLineMethod] == kUntried && widest) {
      const float kept = m.Angle();
      runLines();
      m.SetAngle(kept, i);
    }
    if (state[kSkewLineMethod] != kSucceeded) return true;
    const float lines = angle[kSkewLineMethod];
    const float allowance = m.LongLines() ? 0.0f : kSkewLinesAllowance;
    const float agreement = i == kSkewTextMaskMethod ? kSkewTextMaskAgreement : kSkewLinesAgreement;
    if (std::fabs(lines - a) > agreement) return false;
    return std::fabs(lines - a) <= std::fabs(lines) + allowance;
  };
  bool wider = false;
  // A failed search whose angle lies beyond the maximum was still rising at
  // its limit: its peak lies beyond, and the wider search looks for it. The
  // score at the limit says nothing of the peak's, so it is not asked for.
  const auto stillRisingBeyond = [&] { return !widest && beyond(m.Angle()); };
  // Far from upright (the wider search) a method's first accepted angle may
  // be a peak of the text's own: the other methods run as well, and one of
  // them that scores higher and reads the page more than a degree away wins.
  const bool checkAccepted = !outermost;
  // Outermost, where the lines ran and failed: whether the wider search
  // accepts an angle (it then stands); otherwise the angle of method i is put
  // back.
  const auto widerAccepts = [&](int i) {
    if (!outermost || widest || state[kSkewLineMethod] != kTried) return false;
    if (DetectSkewAngleWith(m, s, kSkewWiderAngle, method, false, true)) return true;
    m.SetAngle(angle[i], i);
    return false;
  };
  int accepted = -1;
  const auto accept = [&](int i) {
    if (std::fabs(angle[i]) > limit - kSkewEdgeBand && widerAccepts(i)) return true;
    if (!checkAccepted) return true;
    if (accepted < 0) accepted = i;
    return false;
  };

  state[method] = kTried;
  if (s.autoTryOther == 1 && method != kSkewLineMethod && runLines() && m.LongLines()) {
    if (!beyond(m.Angle())) return true;  // the lines' angle stands
    wider = true;
  }

  if (!wider) {
    const bool ok = m.Run(maxAngle, method, s.twoColumns);
    angle[method] = m.Angle();
    score[method] = m.Score();
    across[method] = m.Across();
    if (ok) {
      state[method] = kSucceeded;
      if (method == kSkewLineMethod && m.LongLines()) {
        if (!beyond(m.Angle())) return true;
        wider = s.autoTryOther != 0;
      } else if (scoresAccepted(method)) {
        if (!beyond(m.Angle())) {
          if (takes(method, m.Angle()) && accept(method)) return true;
        } else {
          wider = s.autoTryOther != 0;
        }
      }
    } else if (stillRisingBeyond()) {
      wider = s.autoTryOther != 0;  // still rising at the limit: the peak lies beyond
    }
    if (s.autoTryOther == 0) {
      // Not accepted: the method's best angle within the maximum stays.
      m.SetAngle(m.WithinAngle(), method);
      return false;
    }
  }

  if (!wider) {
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
        across[i] = m.Across();
        if (!ok) {
          wider = stillRisingBeyond();
          continue;
        }
        state[i] = kSucceeded;
        if (scoresAccepted(i)) {
          if (beyond(m.Angle())) {
            wider = accepted < 0;
          } else if (takes(i, m.Angle()) && accept(i)) {
            return true;
          }
        }
      }
    }
    if (accepted >= 0) {
      int taken = accepted;
      for (int i = 0; i < kSkewMethodCount; ++i) {
        if (i != kSkewLineMethod && state[i] == kSucceeded && scoresAccepted(i) && score[i] > score[taken] &&
            !beyond(angle[i]) && std::fabs(angle[i] - angle[accepted]) > kSkewLinesAgreement &&
            takes(i, angle[i]))
          taken = i;
      }
      m.SetAngle(angle[taken], taken);
      return true;
    }
    if (!wider) {
      // Of the projection methods that succeeded along the text direction,
      // the one with the highest score (the configured one on a tie), else
      // the same across it, else the lines; the configured line method keeps
      // its own angle. One beyond the maximum sends the driver wider instead.
      const auto best = [&](bool crossing) {
        const auto candidate = [&](int i) {
          return i != kSkewLineMethod && state[i] == kSucceeded && across[i] == crossing &&
                 takes(i, angle[i]);
        };
        int found = candidate(method) ? method : -1;
        for (int i = 0; i < kSkewMethodCount; ++i) {
          if ((found < 0 || score[i] > score[found]) && candidate(i)) found = i;
        }
        return found;
      };
      int taken = method == kSkewLineMethod && state[method] == kSucceeded ? method : -1;
      if (taken < 0) taken = best(false);
      if (taken < 0) taken = best(true);
      if (taken < 0 && state[kSkewLineMethod] == kSucceeded) taken = kSkewLineMethod;
      if (acceptedOnly) return false;
      if (taken >= 0) {
        if (!beyond(angle[taken])) {
          if (taken != kSkewLineMethod && score[taken] < kSkewAcceptScore && widerAccepts(taken)) return true;
          m.SetAngle(angle[taken], taken);
          return true;
        }
        wider = true;
      }
    }
  }

  // The wider search, then 0.
  if (!widest) {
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
