// The deskew driver's decisions on given method outcomes, and the inspection's
// choice among the methods' angles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "analysis/SkewDriver.h"

namespace velodoc {
namespace {

// Lies far outside the angles in the tables, so it cannot be mistaken for a real one.
constexpr float kSameWithin = 1000.0f;

// The default is a method that failed at angle 0 with score 0. Methods a case does not list get
// exactly this.
struct Outcome {
  bool ok = false;
  float angle = 0.0f;
  float score = 0.0f;
  // Needed where a search peaks beyond its limit: {true, 5.45f, 0.3f, 5.0f} found 5.45, but its
  // best angle inside a maximum of 5 is 5.0.
  float within = kSameWithin;  // the best angle within the maximum; kSameWithin: the angle
};

// Methods whose outcomes are given per method and per maximum angle; every
// call is written into a log such as "L R0/5 M R2/5c".
struct FakeMethods {
  // The maximum is part of the key because the driver may run a method twice, first with the
  // configured maximum and then with 30, and get different answers.
  std::map<std::pair<int, int>, Outcome> runs;  // (method, maxAngle) -> outcome
  // One outcome for every lines search; unlike the projections it does not depend on the maximum.
  Outcome lines;
  bool longLines = false;
  std::string log;
  // The starting angle of 123 and method of -2 occur in no expected result, so a driver that
  // leaves them unset fails the case.
  float angle = 123.0f;
  float score = 0.0f;
  float within = 0.0f;
  int whose = -2;
  int fallbacks = 0;

  // Entries are separated by one space, with none in front, so that the log can be compared with a
  // plain string.
  void Note(const std::string& s) { log += (log.empty() ? "" : " ") + s; }
  // Overwrites the current angle just as a projection run does, so a driver that wants an earlier
  // angle back must call SetAngle. The score is left alone here; Run clears it when it is asked
  // for method 3.
  bool RunLines() {
    Note("L");
    angle = lines.angle;
    within = lines.within == kSameWithin ? lines.angle : lines.within;
    whose = 3;
    return lines.ok;
  }
  // A fixed answer that is not logged, so the tables cannot show when or how often the driver
  // asks.
  bool LongLines() const { return longLines; }
  bool Run(int maxAngle, int method, bool twoColumns) {
    // Asking for method 3 leaves the same "L" as calling RunLines, without the maximum.
    if (method == 3) {
      const bool ok = RunLines();
      score = 0.0f;
      return ok;
    }
    // Method 2 with a maximum of 5 and two columns is written "R2/5c"; without two columns the "c"
    // is missing.
    Note("R" + std::to_string(method) + "/" + std::to_string(maxAngle) + (twoColumns ? "c" : ""));
    const auto it = runs.find({method, maxAngle});
    // A pair that is not in the table counts as a failed run, so cases list only the methods that
    // matter to them.
    const Outcome o = it == runs.end() ? Outcome{} : it->second;
    angle = o.angle;
    score = o.score;
    // The sentinel is replaced here, so WithinAngle gives a usable angle after each run.
    within = o.within == kSameWithin ? o.angle : o.within;
    whose = method;
    return o.ok;
  }
  float Angle() const { return angle; }
  float Score() const { return score; }
  float WithinAngle() const { return within; }
  // Lets the driver restore a choice after later runs have replaced it. When method 1 gave 1.5 and
  // method 2 ran afterwards with 2.5, the driver must still finish with 1.5 and method 1.
  void SetAngle(float a, int method) {
    angle = a;
    whose = method;
  }
  // Logged so that the cases can check its place, directly before the run of method 2 it is meant
  // for.
  void MakeLevelledCopy() { Note("M"); }
  // Counted and not logged; a case that ends in the fallback expects exactly one call.
  void NoMethodFound() { ++fallbacks; }
};

// The first fields are what the driver is given, the rest what it must leave behind in
// FakeMethods.
struct Case {
  const char* what;
  SkewDriverSettings settings;
  // Also selects the entries of `runs`: with 5 here, an entry for 30 is reached only if the driver
  // widens the search.
  int maxAngle;
  // The configured method. The driver tries it first among the projections, and a number it does
  // not know, such as 7, runs as method 0.
  int method;
  std::map<std::pair<int, int>, Outcome> runs;
  Outcome lines;
  bool longLines;
  // expected
  bool result;
  float angle;
  // The method the final angle belongs to, or -1 after the fallback to 0. It need not be the last
  // one in the log.
  int whose;
  // Compared in full, so an extra, missing or reordered run fails the case even when the angle is
  // right.
  const char* log;
  int fallbacks;
};

// A projection is accepted at once from a score of 0.15 on. Below that the other methods run, and
// the best score among those that succeeded decides, with the configured method winning a tie. If
// the angle lies beyond the maximum, the whole search is repeated with 30, and if that fails too
// the angle becomes 0.
TEST(SkewDriver, AcceptanceSwitchingWiderSearchAndFallback) {
  // The first value sets the order: 1 measures the lines before the projections, 2 starts with the
  // projections, and 0 runs the configured method alone. The second value is the two-column
  // setting, which method 2 gets inverted when the driver switches to it.
  const SkewDriverSettings on{1, false}, off{0, false}, textFirst{2, false};
  // In the wider search a better score replaces the first accepted angle only if it is more than a
  // degree away: -8.6 at 0.58 beats -27.15 at 0.214, but 9.55 at 0.6 leaves 9.8 at 0.3 standing.
  // Lines also limit the projections there: against lines at 10.13, an angle of 11.0 is taken,
  // 20.0 is not, and the lines' own angle stands if nothing else fits.
  const Case cases[] = {
      {"upright page", on, 5, 0, {{{0, 5}, {true, 0.0f, 0.6f}}}, {}, false, true, 0.0f, 0, "L R0/5", 0},
      {"long lines stand at once", on, 5, 0, {}, {true, 2.7f}, true, true, 2.7f, 3, "L", 0},
      {"7 degrees with a maximum of 5 goes wider",
       on,
       5,
       0,
       {{{0, 5}, {true, 5.45f, 0.3f}}, {{0, 30}, {true, 7.0f, 0.4f}}},
       {},
       false,
       true,
       7.0f,
       0,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"without switching an angle beyond the maximum is not taken: the best within stays",
       off,
       5,
       0,
       {{{0, 5}, {true, 5.45f, 0.3f, 5.0f}}},
       {},
       false,
       false,
       5.0f,
       0,
       "R0/5",
       0},
      {"without switching a failed search keeps its best angle within the maximum",
       off,
       5,
       0,
       {{{0, 5}, {false, 5.45f, 0.5f, 4.9f}}},
       {},
       false,
       false,
       4.9f,
       0,
       "R0/5",
       0},
      {"without switching long lines beyond the maximum leave nothing within it",
       off,
       5,
       3,
       {},
       {true, 9.0f, 0.0f, 0.0f},
       true,
       false,
       0.0f,
       3,
       "L",
       0},
      {"a low score beyond the maximum is not taken after the others fail: wider",
       on,
       5,
       0,
       {{{0, 5}, {true, 5.35f, 0.034f}}, {{0, 30}, {true, 9.95f, 0.2f}}},
       {},
       false,
       true,
       9.95f,
       0,
       "L R0/5 R1/5 M R2/5c L R0/30 R1/30 M R2/30c",
       0},
      {"the first method that succeeded, beyond the maximum: wider",
       on,
       5,
       0,
       {{{1, 5}, {true, 5.3f, 0.05f}}, {{1, 30}, {true, 8.0f, 0.3f}}},
       {},
       false,
       true,
       8.0f,
       1,
       "L R0/5 R1/5 M R2/5c L R0/30 R1/30 M R2/30c",
       0},
      {"long lines beyond the maximum: wider, where they stand",
       on,
       5,
       0,
       {},
       {true, 9.0f},
       true,
       true,
       9.0f,
       3,
       "L L",
       0},
      {"beyond the wider maximum as well: 0",
       on,
       5,
       0,
       {{{0, 5}, {true, 5.4f, 0.3f}}, {{0, 30}, {true, 30.4f, 0.3f}}},
       {},
       false,
       false,
       0.0f,
       -1,
       "L R0/5 L R0/30",
       1},
      {"without switching a low score is not accepted",
       off,
       5,
       0,
       {{{0, 5}, {true, 0.8f, 0.1f}}},
       {},
       false,
       false,
       0.8f,
       0,
       "R0/5",
       0},
      {"lines configured: their angle stands when no projection reaches 0.15",
       on,
       5,
       3,
       {{{0, 5}, {true, 1.0f, 0.1f}}, {{1, 5}, {false, 2.0f, 0.5f}}, {{2, 5}, {true, 3.0f, 0.14f}}},
       {true, -0.4f},
       false,
       true,
       -0.4f,
       3,
       "L R0/5 R1/5 M R2/5c",
       0},
      {"a switched method with score 0.15 is accepted at once",
       on,
       5,
       0,
       {{{0, 5}, {false, 0.0f, 0.0f}}, {{1, 5}, {true, 2.0f, 0.15f}}},
       {},
       false,
       true,
       2.0f,
       1,
       "L R0/5 R1/5",
       0},
      {"configured 2: method 0 runs with the columns inverted",
       on,
       5,
       2,
       {{{1, 5}, {true, -1.0f, 0.2f}}},
       {},
       false,
       true,
       -1.0f,
       1,
       "L R2/5 R0/5c R1/5",
       0},
      {"the first method that succeeded, in index order",
       on,
       5,
       0,
       {{{1, 5}, {true, 1.5f, 0.1f}}, {{2, 5}, {true, 2.5f, 0.05f}}},
       {true, 0.7f},
       false,
       true,
       1.5f,
       1,
       "L R0/5 R1/5 M R2/5c",
       0},
      {"the highest score among the methods that succeeded, not the configured one",
       on,
       5,
       2,
       {{{2, 5}, {true, 2.5f, 0.05f}}, {{1, 5}, {true, 1.5f, 0.1f}}},
       {true, 0.7f},
       false,
       true,
       1.5f,
       1,
       "L R2/5 R0/5c R1/5",
       0},
      {"the configured method on a tie of scores",
       on,
       5,
       2,
       {{{2, 5}, {true, 2.5f, 0.1f}}, {{0, 5}, {true, 1.5f, 0.1f}}},
       {true, 2.0f},
       false,
       true,
       2.5f,
       2,
       "L R2/5 R0/5c R1/5",
       0},
      {"a failed search still rising at the limit goes wider, whatever its score there",
       on,
       5,
       0,
       {{{0, 5}, {false, 5.45f, 0.06f}}, {{1, 5}, {true, 4.6f, 0.3f}}, {{0, 30}, {true, 7.0f, 0.4f}}},
       {},
       false,
       true,
       7.0f,
       0,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"wider: a higher score more than a degree from the first accepted angle wins (a text peak at -27)",
       on,
       5,
       0,
       {{{0, 5}, {false, -5.45f, 0.04f}},
        {{0, 30}, {true, -27.15f, 0.214f}},
        {{1, 30}, {true, -8.6f, 0.58f}},
        {{2, 30}, {true, -8.5f, 0.356f}}},
       {},
       false,
       true,
       -8.6f,
       1,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"wider: a higher score within a degree of the first accepted angle leaves it standing",
       on,
       5,
       0,
       {{{0, 5}, {true, 5.45f, 0.3f}}, {{0, 30}, {true, 9.8f, 0.3f}}, {{1, 30}, {true, 9.55f, 0.6f}}},
       {},
       false,
       true,
       9.8f,
       0,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"wider: a lower score far from the first accepted angle leaves it standing",
       on,
       5,
       0,
       {{{0, 5}, {true, 5.45f, 0.3f}}, {{0, 30}, {true, 7.0f, 0.5f}}, {{2, 30}, {true, 20.0f, 0.4f}}},
       {},
       false,
       true,
       7.0f,
       0,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"inside the wider search a failed search at its limit leaves the others to run",
       on,
       5,
       0,
       {{{1, 30}, {false, 30.45f, 0.9f}}, {{2, 30}, {true, 9.8f, 0.25f}}, {{0, 5}, {false, 5.45f, 0.2f}}},
       {},
       false,
       true,
       9.8f,
       2,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"text first, wider: a projection angle on the other side of long lines is not taken",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, -5.05f, 0.88f}},
        {{0, 30}, {false, 29.96f, 0.96f}},
        {{1, 30}, {false, -0.02f, 0.98f}},
        {{2, 30}, {true, 29.8f, 0.83f}}},
       {true, -7.64f},
       true,
       true,
       -7.64f,
       3,
       "R0/5 R0/30 R1/30 M R2/30c L",
       0},
      {"text first, wider: nor when the lines are not long",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, -5.05f, 0.88f}}, {{2, 30}, {true, 29.8f, 0.83f}}},
       {true, -7.64f},
       false,
       true,
       -7.64f,
       3,
       "R0/5 R0/30 R1/30 M R2/30c L",
       0},
      {"lines first: a text-mask angle on the other side of the lines is not taken; the best score that is",
       on,
       5,
       0,
       {{{0, 5}, {true, -1.0f, 0.08f}}, {{1, 5}, {true, 4.6f, 0.47f}}, {{2, 5}, {true, -1.3f, 0.05f}}},
       {true, -1.2f},
       false,
       true,
       -1.0f,
       0,
       "L R0/5 R1/5 M R2/5c",
       0},
      {"lines first: an angle at most 0.25 further from upright than lines without the flag is taken",
       on,
       5,
       0,
       {{{0, 5}, {true, 0.3f, 0.3f}}},
       {true, 0.1f},
       false,
       true,
       0.3f,
       0,
       "L R0/5",
       0},
      {"text first, within the maximum: lines that have not run are not asked",
       textFirst,
       5,
       0,
       {{{0, 5}, {true, 4.6f, 0.47f}}},
       {true, -1.2f},
       false,
       true,
       4.6f,
       0,
       "R0/5",
       0},
      {"text first, wider: a projection angle on the side of long lines is taken",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, -5.45f, 0.5f}}, {{0, 30}, {true, -7.5f, 0.4f}}},
       {true, -7.64f},
       true,
       true,
       -7.5f,
       0,
       "R0/5 R0/30 L R1/30 M R2/30c",
       0},
      {"text first, wider: against long lines the configured method gives way to another on their side",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, -5.45f, 0.5f}}, {{0, 30}, {true, 28.0f, 0.4f}}, {{1, 30}, {true, -7.2f, 0.3f}}},
       {true, -7.64f},
       true,
       true,
       -7.2f,
       1,
       "R0/5 R0/30 L R1/30 M R2/30c",
       0},
      {"text first, wider: more than twice the long lines' angle on their side is not taken",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, 5.45f, 0.02f}}, {{0, 30}, {true, 21.15f, 0.17f}}, {{1, 30}, {true, 10.05f, 0.68f}}},
       {true, 10.13f},
       true,
       true,
       10.05f,
       1,
       "R0/5 R0/30 L R1/30 M R2/30c",
       0},
      {"text first, wider: an angle on the long lines' side more than a degree from theirs is not taken",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, 5.45f, 0.02f}}, {{0, 30}, {true, 20.0f, 0.17f}}},
       {true, 10.13f},
       true,
       true,
       10.13f,
       3,
       "R0/5 R0/30 L R1/30 M R2/30c",
       0},
      {"text first, wider: an angle within a degree of the long lines' is taken",
       textFirst,
       5,
       0,
       {{{0, 5}, {false, 5.45f, 0.02f}}, {{0, 30}, {true, 11.0f, 0.17f}}},
       {true, 10.13f},
       true,
       true,
       11.0f,
       0,
       "R0/5 R0/30 L R1/30 M R2/30c",
       0},
      {"lines first, wider: a text-mask peak far short of the lines' angle is not taken; the levelled "
       "page's, near it, is",
       on,
       5,
       0,
       {{{0, 5}, {false, 5.46f, 0.09f}},
        {{1, 5}, {true, 3.0f, 0.25f}},
        {{2, 5}, {false, 5.4f, 0.04f}},
        {{0, 30}, {true, 8.8f, 0.11f}},
        {{1, 30}, {true, 3.0f, 0.25f}},
        {{2, 30}, {true, 8.8f, 0.23f}}},
       {true, 8.84f},
       false,
       true,
       8.8f,
       2,
       "L R0/5 L R0/30 R1/30 M R2/30c",
       0},
      {"text first within the maximum: the lines are not asked",
       textFirst,
       5,
       0,
       {{{0, 5}, {true, 2.0f, 0.4f}}},
       {true, -1.0f},
       true,
       true,
       2.0f,
       0,
       "R0/5",
       0},
      {"without switching a maximum of 30 keeps the method's angle whatever the lines",
       off,
       30,
       0,
       {{{0, 30}, {true, 20.0f, 0.4f}}},
       {true, -3.0f},
       true,
       true,
       20.0f,
       0,
       "R0/30",
       0},
      {"nothing anywhere: wider, then 0",
       on,
       5,
       0,
       {},
       {},
       false,
       false,
       0.0f,
       -1,
       "L R0/5 R1/5 M R2/5c L R0/30 R1/30 M R2/30c",
       1},
      {"a switched method beyond the maximum goes wider",
       on,
       15,
       0,
       {{{1, 15}, {true, 15.3f, 0.2f}}, {{1, 30}, {true, 17.0f, 0.2f}}},
       {},
       false,
       true,
       17.0f,
       1,
       "L R0/15 R1/15 L R0/30 R1/30 M R2/30c",
       0},
      {"text first: no lines before the method",
       textFirst,
       5,
       0,
       {{{2, 5}, {true, 0.5f, 0.9f}}},
       {},
       false,
       true,
       0.5f,
       2,
       "R0/5 R1/5 M R2/5c",
       0},
      {"a maximum of 30 that finds nothing falls back to 0",
       on,
       30,
       0,
       {{{0, 30}, {false, 17.3f, 0.5f}}},
       {},
       false,
       false,
       0.0f,
       -1,
       "L R0/30 R1/30 M R2/30c",
       1},
      {"an unknown method runs as method 0",
       on,
       5,
       7,
       {{{0, 5}, {true, 0.1f, 0.5f}}},
       {},
       false,
       true,
       0.1f,
       0,
       "L R0/5",
       0},
      {"two columns: inverted for method 2 only",
       {1, true},
       5,
       0,
       {{{2, 5}, {true, 0.3f, 0.5f}}},
       {},
       false,
       true,
       0.3f,
       2,
       "L R0/5c R1/5c M R2/5",
       0},
  };
  for (const Case& c : cases) {
    // A new set of methods for each case, because the log and the fallback counter only grow.
    FakeMethods m;
    m.runs = c.runs;
    m.lines = c.lines;
    m.longLines = c.longLines;
    // Must come before the other checks, which read the state the driver leaves in `m`. The
    // description is printed with each failure, since the loop gives no other hint of the case.
    EXPECT_EQ(DetectSkewAngleWith(m, c.settings, c.maxAngle, c.method), c.result) << c.what;
    EXPECT_FLOAT_EQ(m.angle, c.angle) << c.what;
    EXPECT_EQ(m.whose, c.whose) << c.what;
    EXPECT_EQ(m.log, c.log) << c.what;
    EXPECT_EQ(m.fallbacks, c.fallbacks) << c.what;
  }
}

// Checks the inspection's choice by itself, on given angles and without running a method.
TEST(SkewDriver, InspectionChoice) {
  struct ChoiceCase {
    // Both arrays are indexed by method number, 0 to 3.
    bool ok[4];
    // Failed methods have angles here too, and these must be ignored: with 1, 2, 3 and 4 but no
    // success the result is 0.
    float angle[4];
    float expected;
    int whose;
    const char* what;
  };
  // Method 2 is looked at before method 1. A later angle wins if it is nearer to 0, as -0.2 after
  // 0.3, or if it is less than 0.5 from the current one, as 0.5 after 0.3. The distance respects
  // the sign: 0.6 is 0.8 away from -0.2 and is not taken.
  const ChoiceCase cases[] = {
      {{true, true, true, false}, {0.6f, -0.2f, 0.3f, 0.0f}, -0.2f, 1, "the smallest of 2, 1, 0"},
      {{false, true, true, false}, {0.0f, 0.5f, 0.3f, 0.0f}, 0.5f, 1, "0.5 after 0.3: less than 0.5 apart"},
      {{true, false, true, true}, {3.0f, 0.0f, 0.2f, 0.9f}, 0.2f, 2, "0.9 and 3 are larger and far"},
      {{false, false, false, false}, {1.0f, 2.0f, 3.0f, 4.0f}, 0.0f, -1, "none succeeded"},
      {{true, false, false, false}, {12.0f, 0.0f, 0.0f, 0.0f}, 12.0f, 0, "one method alone"},
  };
  for (const ChoiceCase& c : cases) {
    // Neither a method number nor the -1 for no method, so a choice that does not write it is
    // noticed.
    int whose = -2;
    EXPECT_FLOAT_EQ(ChooseCheckAngle(c.ok, c.angle, &whose), c.expected) << c.what;
    EXPECT_EQ(whose, c.whose) << c.what;
  }
}

}  // namespace
}  // namespace velodoc
