// The range table of the settings and the conversions of settings values:
// every field named once and found by name, the saturating float-to-int
// conversion and sum, and how a file's text becomes a stored value.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "core/SettingRanges.h"
#include "core/Units.h"

using namespace velodoc;

// Walks the whole table. The values of a new record and the restored defaults can differ, so both
// must lie in the accepted range of each field.
TEST(SettingRanges, EveryFieldOnceWithItsDefaultAccepted) {
  std::set<std::string> names;
  ProcessSettings defaults = DefaultProcessSettings();
  ProcessSettings start;
  for (const SettingField& f : SettingFields()) {
    // insert reports false for a name already in the set, which exposes a duplicate row.
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Compares addresses, so the loop must take each field by reference; a copy would never match.
    EXPECT_EQ(FindSettingField(f.name), &f);
    // ref yields a variant of pointers into the given record, and the visitor reads whichever type
    // the field has as a double.
    const double d = std::visit([](auto* p) { return static_cast<double>(*p); }, f.ref(defaults));
    const double s = std::visit([](auto* p) { return static_cast<double>(*p); }, f.ref(start));
    EXPECT_TRUE(SettingAccepts(f, d)) << f.name << " default " << d;
    EXPECT_TRUE(SettingAccepts(f, s)) << f.name << " start " << s;
  }
  // The record declares 191 fields.
  EXPECT_EQ(names.size(), 191u);
  EXPECT_EQ(FindSettingField("rmblackborder.nothing"), nullptr);
}

// A plain cast of a value outside the range of int is undefined in C++. The conversion tested here
// stops at the nearest end instead and turns NaN into 0.
TEST(SettingRanges, SaturatedCastTruncatesWithinTheRange) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  const struct {
    double in;
    int out;
  } cases[] = {{0.0, 0},
               {2.9, 2},
               {-2.9, -2},
               {2147483647.0, kMax},
               {2147483647.9, kMax},
               {2147483648.0, kMax},
               {1e30, kMax},
               {-2147483648.0, kMin},
               {-2147483648.9, kMin},
               {-1e30, kMin},
               {INFINITY, kMax},
               {-INFINITY, kMin},
               {NAN, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SaturatedCast(c.in), c.out) << c.in;
    // Float cannot hold 2147483647: it rounds up to 2147483648, one past the largest int, and must
    // still give kMax.
    EXPECT_EQ(SaturatedCast(static_cast<float>(c.in)),
              static_cast<float>(c.in) >= 2147483648.0f ? kMax : c.out)
        << c.in;
  }
  EXPECT_EQ(SaturatedCast<int64_t>(-7.68e32f), std::numeric_limits<int64_t>::min());
  // Just below the int64_t limit of about 9.22e18, so it passes unchanged.
  EXPECT_EQ(SaturatedCast<int64_t>(9.2e18), 9200000000000000000);
  EXPECT_EQ(SaturatedAdd(kMax, 40), kMax);
  EXPECT_EQ(SaturatedAdd(kMin, -20), kMin);
  EXPECT_EQ(SaturatedAdd(20, 40), 60);
  EXPECT_EQ(MmToPixels(1e30f, 300), kMax);
  EXPECT_EQ(MmToPixels(-1e30f, 300), kMin);
  // 25.4 mm is one inch, hence exactly the DPI.
  EXPECT_EQ(MmToPixels(25.4f, 300), 300);
  EXPECT_EQ(MmToPixelsRounded(NAN, 300), 0);
  EXPECT_EQ(DpiToPixelsPerMetre(kMax), kMax);
}

// An empty optional means that no number was found, which is distinct from 0: empty text reads as
// 0, "abc" as nothing. Integer reading stops at the first non-digit, so "-1e30" is -1, and clamps
// to the int range. Floating reading refuses overflow, infinity and NaN, but lets underflow become
// 0.
TEST(SettingRanges, TextsReadAsAtoiAndAtofWould) {
  const struct {
    const char* text;
    bool integer;
    std::optional<double> value;
  } cases[] = {
      {"", true, 0.0},
      {"  12abc", true, 12.0},
      {"+7", true, 7.0},
      {"-1e30", true, -1.0},
      {"2147483648", true, 2147483647.0},
      {"-99999999999999999999", true, -2147483648.0},
      {"abc", true, {}},
      {"--5", true, {}},
      {"nan", true, {}},
      {"1e30", false, 1e30},
      {"-1.5x", false, -1.5},
      {"1e400", false, {}},
      {"nan", false, {}},
      {"-inf", false, {}},
      {"infinity", false, {}},
      {"1e-400", false, 0.0},
      {".5", false, 0.5},
      {"x1", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSettingNumber(c.text, c.integer), c.value) << c.text;
}

// What happens to an unacceptable value depends on the field: it is refused, replaced by the
// default, clamped to an end or stored as typed.
TEST(SettingRanges, StoredAsTheWindowWouldTakeThem) {
  ProcessSettings s;
  // The values set here differ from what is typed below, so a kept value can be told from a stored
  // one.
  s.rmbkcolor.colordelta = 33;
  s.correct.angle = 15;
  s.rmredseal.area = 77;
  auto store = [&](const char* name, const char* text, bool integer = true) {
    // The lookup result is dereferenced unchecked, so each name must be in the table.
    StoreSettingText(s, *FindSettingField(name), text, integer);
  };
  store("rmbkcolor.colordelta", "0");  // refused: the value before stays
  EXPECT_EQ(s.rmbkcolor.colordelta, 33);
  store("correct.angle", "9");  // no item: the default
  EXPECT_EQ(s.correct.angle, 5);
  store("rmredseal.area", "x");  // no number: the value before
  EXPECT_EQ(s.rmredseal.area, 77);
  store("rmredseal.area", "-100");  // as typed
  EXPECT_EQ(s.rmredseal.area, -100);
  store("rmredseal.erase", "2147483647");  // the slider's end
  EXPECT_EQ(s.rmredseal.erase, 60);
  store("rmblackborder.region", "9");
  EXPECT_EQ(s.rmblackborder.region, 0);
  store("rmblackborder.on", "3");
  EXPECT_EQ(s.rmblackborder.on, 0);
  // Raised to the lower end, unlike the 0 for colordelta above, which is refused.
  store("output.widpixel", "0");
  EXPECT_EQ(s.output.widpixel, 1);
  store("cutwhite.checkscale", "1e30", false);
  EXPECT_EQ(s.cutwhite.checkscale, 80.0f);
  store("rmblackborder.left", "1e30", false);  // any float: held within the float range
  EXPECT_EQ(s.rmblackborder.left, 1e30f);
  // 1e39 fits a double but exceeds the largest float, about 3.4e38.
  store("rmblackborder.ratio", "1e39", false);
  EXPECT_EQ(s.rmblackborder.ratio, FLT_MAX);
  store("modifycolor.bkcolor", "-1");  // no colour the chooser gives: the default
  // The same number as 12974590 in decimal.
  EXPECT_EQ(s.modifycolor.bkcolor, 0x00C5F9FEu);
  store("dpi.dst", "600");
  EXPECT_EQ(s.dpi.dst, 600);
}
