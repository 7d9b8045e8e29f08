// Template files: the writer's bytes and order, the round trip of the 121
// held fields (and only those), the forward-only reader, the save clamps on
// hand-edited values, the list, the names and the delete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "core/Files.h"
#include "core/NumberFormat.h"
#include "core/ProcessSettings.h"
#include "core/SettingRanges.h"
#include "settings/SettingsPages.h"
#include "settings/TemplateFiles.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

// Gives a test its own folder under the system's temporary one. The process id and the test's name
// are both in the folder name, so two runs or two tests at the same time do not write into each
// other's files.
class TemplateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velodoc_templates_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a run that ended before TearDown may have left a folder of
    // this very name. Its files would show up in the list test and in the checks for an empty
    // folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = dir / PathFromUtf8(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller hands the path to the reader. Binary mode keeps the bytes as given.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A template document with this text inside <config>.
  fs::path Config(const std::string& inner) {
    // The text goes in unescaped, so callers must pass well-formed XML. Each call overwrites the
    // same hand.xml; read one document before making the next.
    return Write("hand.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config>" + inner + "</config>");
  }

  fs::path dir;
};

// Sets every held field to a value other than its default that the file
// holds exactly and that the save clamps leave alone.
ProcessSettings HeldFieldsChanged() {
  // Walks the same element table as the file format, so a field added there is changed here too
  // without an edit. The record starts at the defaults, and fields outside the table keep them.
  ProcessSettings s;
  const ProcessSettings defaults;
  int step = 0;
  for (const TemplateElement& e : TemplateSettingElements()) {
    for (const TemplateField& f : e.fields) {
      // The counter varies the amount added to whole numbers: step % 5 runs through 0 to 4, so a
      // field moves by 1 to 5. Neighbouring fields with equal defaults then get different values,
      // and a mix-up between them shows.
      ++step;
      // ref hands out pointers to writable fields, so it is given a copy and not the const record.
      ProcessSettings d = defaults;
      std::visit(
          [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            // Both variants come from the same setting and so hold the same pointer type. With
            // another type std::get would throw.
            auto* def = std::get<T*>(f.setting->ref(d));
            if constexpr (std::is_same_v<T, float>) {
              // The value is formatted and parsed back first, so the record holds the float that
              // the file's text gives, not a near neighbour. A two-decimal field moves by 0.01 and
              // a one-decimal field by 0.5. A truncated field moves by 3, because a change of 0.5
              // could vanish with the fraction.
              const double v = *def + (f.form == TemplateForm::kTruncated ? 3 : 0.5);
              *p = static_cast<float>(f.form == TemplateForm::kFixed2
                                          ? ParseDoubleLenient(FormatFloat2(*def + 0.01))
                                          : ParseDoubleLenient(FormatFloat1(v)));
            } else if (f.form == TemplateForm::kFlag || std::is_same_v<T, uint8_t>) {
              *p = *def != 0 ? 0 : 1;
            } else {
              // A value the window could store: another item of a list, a
              // number inside a clamp.
              const SettingField& range = *f.setting;
              // Takes default + 1 + step % 5 if the setting accepts it: default 10 at step 7 gives
              // 10 + 1 + 2 = 13. A list takes its first item, or its second if the default is the
              // first. A number the setting does not accept becomes the lower bound, or one above
              // it if the default already sits there. The result thus differs from the default in
              // each branch.
              double v = static_cast<double>(*def) + 1 + step % 5;
              if (range.rule == SettingRule::kChoice && range.itemCount > 0)
                v = range.items[static_cast<double>(*def) == range.items[0] ? 1 : 0];
              else if (!SettingAccepts(range, v))
                v = *def == range.range.lo ? range.range.lo + 1 : range.range.lo;
              *p = static_cast<T>(v);
            }
          },
          f.setting->ref(s));
    }
  }
  return s;
}

// Sets every field no template holds to a value of its own.
void SetUnheldFields(ProcessSettings& s) {
  // These values act as sentinels: the round trip compares whole records, so a reader that wrote
  // to one of these fields would fail there. A field newly added to the file format must leave
  // this list, as it would then be overwritten by the read.
  auto& bk = s.rmbkcolor;
  bk.colorradius = 5.25f, bk.strokewidth = 8;
  s.correct.twocolumn = 1;
  s.autocontrast.mode = 2, s.autocontrast.gamma = 2.75f;
  s.rmblackboard.fillcolor = 1;
  auto& bd = s.rmblackborder;
  bd.fillcolor = 1, bd.unit = 1, bd.leftmm = 1.25f, bd.topmm = 2.25f, bd.rightmm = 3.25f, bd.bottommm = 4.25f;
  bd.ignorelefttopmm = 5.25f, bd.ignorerighttopmm = 6.25f, bd.ignoreleftbottommm = 7.25f;
  bd.ignorerightbottommm = 8.25f, bd.largeratio = 9.25f, bd.protectline = 1;
  auto& cw = s.cutwhite;
  cw.leftpixel = 91, cw.rightpixel = 92, cw.toppixel = 93, cw.bottompixel = 94;
  cw.leftmm = 9.5f, cw.rightmm = 9.75f, cw.topmm = 8.5f, cw.bottommm = 8.75f;
  cw.limitcut = 1, cw.maxcuthor = 7.25f, cw.maxcutver = 7.75f, cw.allobj = 0;
  s.cutbybkcolor.checkwidth = 77;
  s.rmstains.radius = 2.25f, s.rmstains.fillcolor = 1;
  s.rmredseal.colordelta = 333, s.rmredseal.colorsatuation = 3.5f;
  s.strenredseal.colordelta = 444, s.strenredseal.colorsatuation = 4.5f;
  s.rotatetextdirect.threholdtype = 0, s.rotatetextdirect.threhold = 99, s.rotatetextdirect.senseimprove = 0;
  auto& fb = s.fillborder;
  fb.on = 1, fb.fillcolor = 1, fb.unit = 1, fb.left = 1.5f, fb.right = 2.5f, fb.top = 3.5f, fb.bottom = 4.5f;
  fb.leftmm = 5.5f, fb.rightmm = 6.5f, fb.topmm = 7.5f, fb.bottommm = 8.5f;
  auto& o = s.output;
  o.tolerance = 999.5f, o.outrange = 1, o.rangemin = 3, o.rangemax = 2, o.cutside = 1;
  s.filesave.filetype = 2;
  auto& rc = s.rmcolor;
  rc.on = 1, rc.type = 0, rc.fontsize = 9.5f, rc.colordelta = 555, rc.colorsatuation = 5.5f,
  rc.radius = 0.75f;
  s.binarize.on = 1, s.binarize.ignorepic = 0, s.binarize.ignorered = 0;
  s.correctbypaper.on = 1, s.correctbypaper.paperlighter = 0;
  s.edgeop.choice = 3;
  s.comparepic.bits = 7;
}

// `to` with the held fields of `from`.
ProcessSettings WithHeldFields(ProcessSettings to, ProcessSettings from) {
  // Both records are taken by value, since ref needs writable ones and the caller's must stay as
  // they are. The destination's pointer type picks the matching alternative from the source.
  for (const TemplateElement& e : TemplateSettingElements())
    for (const TemplateField& f : e.fields)
      std::visit([&](auto* dst) { *dst = *std::get<decltype(dst)>(f.setting->ref(from)); },
                 f.setting->ref(to));
  return to;
}

}  // namespace

TEST_F(TemplateFiles, ElementsAndAttributesInFileOrder) {
  TemplateState state;
  // Two values that show how the writer forms numbers: 10.7 in a truncated field and 0.16 in a
  // two-decimal one.
  state.settings.rmblackborder.left = 10.7f;
  state.settings.rmbkcolor.colorsatuation = 0.16f;
  const fs::path path = dir / "t.xml";
  ASSERT_EQ(WriteTemplateFile(path, state, {}), TemplateWrite::kWritten);
  const std::string text = Read(path);
  // rfind with position 0 can match only at the very start, so this is a "begins with" test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  pugi::xml_node config = doc.document_element();
  EXPECT_STREQ(config.name(), "config");
  std::vector<std::string> top;
  for (pugi::xml_node n : config.children()) top.push_back(n.name());
  EXPECT_EQ(top, (std::vector<std::string>{"filedir", "setting", "other"}));
  std::vector<std::string> filedir;
  for (pugi::xml_attribute a : config.child("filedir").attributes()) filedir.push_back(a.name());
  EXPECT_EQ(filedir, (std::vector<std::string>{"savetoprevdir", "includesubdir", "allreprocess", "pathsrc",
                                               "pathdst"}));

  // Names in file order, each with its number of attributes. Order matters because the reader only
  // searches forward, so an element written out of place could be missed on reading. The counts
  // add up to the 121 held fields.
  const std::pair<const char*, int> elements[] = {
      {"rmbkcolor", 13},  {"autocontrast", 3}, {"rmblackboard", 5},     {"rmblackborder", 15},
      {"correct", 8},     {"center", 5},       {"cutwhite", 5},         {"cutbybkcolor", 16},
      {"bindhole", 18},   {"rmstains", 4},     {"rmredseal", 5},        {"strenredseal", 4},
      {"rmblankpage", 5}, {"modifycolor", 3},  {"rotatetextdirect", 1}, {"output", 6},
      {"dpi", 2},         {"filesave", 3}};
  pugi::xml_node e = config.child("setting").first_child();
  int attributes = 0;
  // The table and the sibling nodes advance together, so a missing, extra or swapped element fails
  // at the first name that differs. The ASSERT stops the walk when the file has fewer elements
  // than the table.
  for (const auto& [name, count] : elements) {
    ASSERT_TRUE(e) << name;
    EXPECT_STREQ(e.name(), name);
    const int n = static_cast<int>(std::distance(e.attributes_begin(), e.attributes_end()));
    EXPECT_EQ(n, count) << name;
    attributes += n;
    e = e.next_sibling();
  }
  // The walk has passed the last name; a node left here would be an element the table does not
  // know.
  EXPECT_FALSE(e);
  EXPECT_EQ(attributes, 121);

  pugi::xml_node setting = config.child("setting");
  // The fraction is cut off, not rounded: 10.7 gives 10, where rounding would give 11.
  EXPECT_STREQ(setting.child("rmblackborder").attribute("left").value(), "10");
  EXPECT_STREQ(setting.child("rmbkcolor").attribute("colorsatuation").value(), "0.16");
  EXPECT_STREQ(setting.child("modifycolor").attribute("bkcolor").value(), "12974590");
  // The file's own spellings.
  EXPECT_TRUE(setting.child("rmblackborder").attribute("threhold"));
  // Attribute lookup compares names exactly. If the writer used the usual spelling, these would
  // come back as empty attributes, and templates already saved with the odd spelling would lose
  // the field on reading.
  EXPECT_TRUE(setting.child("rmbkcolor").attribute("illstration"));
  EXPECT_TRUE(setting.child("cutbybkcolor").attribute("magrinunit"));
  EXPECT_TRUE(setting.child("bindhole").attribute("usedalitedimage"));
  EXPECT_STREQ(config.child("other").attribute("concurrent").value(), "2") << "no entry selected";

  // 10.7 reads back as 10.0; without the folder options the file has no "filedir".
  TemplateState back;
  ASSERT_TRUE(ReadTemplateFile(path, back).settings);
  EXPECT_EQ(back.settings.rmblackborder.left, 10.0f);
  // The first flag chooses the folder options and the second the settings. With both off nothing
  // is written, not even an empty file, as the last two checks show.
  ASSERT_EQ(WriteTemplateFile(path, state, {false, true}), TemplateWrite::kWritten);
  // Loading again discards the old tree, so the nodes taken from it above must not be used from
  // here on; the root is fetched anew.
  ASSERT_TRUE(doc.load_file(path.c_str()));
  EXPECT_FALSE(doc.document_element().child("filedir"));
  EXPECT_EQ(WriteTemplateFile(dir / "none.xml", state, {false, false}), TemplateWrite::kNothingChosen);
  EXPECT_FALSE(fs::exists(dir / "none.xml"));
}

TEST_F(TemplateFiles, TheHeldFieldsComeBackExactlyAndNoOtherIsTouched) {
  TemplateState saved;
  saved.settings = HeldFieldsChanged();
  // The flags alternate, so two swapped ones would show. The paths hold a space, non-ASCII text
  // and the characters &, <, > and a quote, which must be escaped in the attribute and come back
  // unchanged.
  saved.folders = {true, false, true, "/data/扫描 1", "/out/&<结果>\""};
  saved.concurrency = 6;
  const fs::path path = dir / "all.xml";
  ASSERT_EQ(WriteTemplateFile(path, saved, {}), TemplateWrite::kWritten);

  TemplateState state;
  // The target starts with defaults in the held fields, which differ from the saved ones, and
  // sentinels in the others. The copy must be taken after both calls, as it is the basis of the
  // expected record.
  RestoreDefaultSettings(state.settings);
  SetUnheldFields(state.settings);
  const ProcessSettings sentinels = state.settings;
  const TemplateRead read = ReadTemplateFile(path, state);
  EXPECT_TRUE(read.config && read.folders && read.settings && read.other);
  // One comparison covers both directions: a held field that was not read keeps its default and
  // differs, and an unheld one that was written loses its sentinel and differs.
  EXPECT_EQ(state.settings, WithHeldFields(sentinels, saved.settings));
  // Every held field was changed, so none is right by accident.
  const ProcessSettings defaults;
  // Compares each held field with its default, so that the check above cannot pass for a field
  // that was never read. If HeldFieldsChanged lands on a default again, the count falls below 121.
  int changed = 0;
  for (const TemplateElement& e : TemplateSettingElements())
    for (const TemplateField& f : e.fields) {
      ProcessSettings a = saved.settings, d = defaults;
      changed += std::visit([&](auto* p) { return *p != *std::get<decltype(p)>(f.setting->ref(d)); },
                            f.setting->ref(a));
    }
  EXPECT_EQ(changed, 121);
  EXPECT_EQ(state.folders.saveToNewFolder, true);
  EXPECT_EQ(state.folders.includeSubDirs, false);
  EXPECT_EQ(state.folders.reprocessAll, true);
  EXPECT_EQ(state.folders.sourceFolder, saved.folders.sourceFolder);
  EXPECT_EQ(state.folders.destFolder, saved.folders.destFolder);
  EXPECT_EQ(state.concurrency, 6);
}

TEST_F(TemplateFiles, TheReaderSearchesForwardOnly) {
  // Away from the defaults, so that the possible outcomes can be told apart. For correct.angle, 15
  // means untouched, 5 means the default was put in, and 0 would be a missing attribute taken as
  // it stands.
  const ProcessSettings start = [] {
    ProcessSettings s;
    s.correct.method = 3, s.correct.angle = 15, s.rmblackboard.threshold = 77, s.autocontrast.low = 0.7f;
    return s;
  }();
  // One document body with the sections the reader should report as found. The function receives a
  // copy of the starting state and makes only the changes the read should make, so whatever it
  // leaves out is expected to stay.
  struct Case {
    const char* what;
    std::string inner;
    bool folders, settings, other;
    std::function<void(ProcessSettings&, TemplateState&)> expect;  // changes `start` into the result
  };
  const Case cases[] = {
      {"no correct element: its fields stay", "<setting><rmbkcolor bright=\"7\"/></setting>", false, true,
       false,
       [](ProcessSettings& s, TemplateState&) {
         s.rmbkcolor = ProcessSettings::Rmbkcolor{};
         // An element that is present is read whole: only bright is given, yet the attributes it
         // lacks are not left at their old values.
         s.rmbkcolor.bright = 7;
         // Every other attribute of the element reads 0, within the save's refusals.
         s.rmbkcolor.on = 0, s.rmbkcolor.contrast = 0, s.rmbkcolor.curve = 0, s.rmbkcolor.allpic = 0;
         s.rmbkcolor.keepcontentcolor = 0, s.rmbkcolor.colorsatuation = 0;
         s.rmbkcolor.illstration = 0, s.rmbkcolor.illstrationbright = 0, s.rmbkcolor.illstrationcontrast = 0;
       }},
      // A missing angle reads 0, which is no item of its list ("-5度到5度" …): the default.
      {"a correct element without angle gives it its default",
       "<setting><correct on=\"1\" method=\"3\"/></setting>", false, true, false,
       [](ProcessSettings& s, TemplateState&) {
         s.correct.on = 1, s.correct.method = 3, s.correct.angle = 5, s.correct.fillcolor = 0;
         s.correct.textdirecthor = 0, s.correct.keepsize = 0, s.correct.autotryother = 0, s.correct.inter = 0;
       }},
      {"an element before the one found last is not seen",
       "<setting><autocontrast on=\"1\" high=\"2.5\" low=\"0.5\"/><rmbkcolor/><rmblackboard threshold=\"9\"/>"
       "</setting>",
       false, true, false,
       [](ProcessSettings& s, TemplateState&) {
         // rmbkcolor is found after autocontrast; autocontrast, before it, is then not
         // seen, and rmblackboard after it is.
         s.rmbkcolor = {};
         s.rmbkcolor.on = 0, s.rmbkcolor.bright = 0, s.rmbkcolor.contrast = 0, s.rmbkcolor.curve = 0;
         s.rmbkcolor.allpic = 0, s.rmbkcolor.keepcontentcolor = 0, s.rmbkcolor.colorsatuation = 0;
         s.rmbkcolor.strenstyle = 0, s.rmbkcolor.rmcolortype = 0;
         s.rmblackboard.threshold = 9, s.rmblackboard.on = 0, s.rmblackboard.ratioarea = 0;
         // The missing attributes of this element end at 0, but whiteframewid ends at 0.1, because
         // 0 is not a value it can be saved with.
         s.rmblackboard.whiteframewid = 0.1f, s.rmblackboard.includecolorpixel = 0;
       }},
      {"setting before filedir is not seen",
       "<other concurrent=\"4\"/><setting><correct/></setting><filedir/>", true, false, false,
       [](ProcessSettings&, TemplateState& t) {
         // The search for filedir runs first and finds it at the end, which leaves setting and
         // other behind the search position. The flag is stored the other way round: savetoprevdir
         // 0 means saveToNewFolder true.
         t.folders = {true, false, false, {}, {}};  // savetoprevdir 0: the destination folder
       }},
      {"concurrent 3 is read as it stands", "<other concurrent=\"3\"/>", false, false, true,
       [](ProcessSettings&, TemplateState& t) { t.concurrency = 3; }},
  };
  for (const Case& c : cases) {
    TemplateState state;
    state.settings = start;
    // Copied after the start values are in, so that fields the case does not mention are compared
    // with what the state held before the read.
    TemplateState expected = state;
    c.expect(expected.settings, expected);
    const TemplateRead read = ReadTemplateFile(Config(c.inner), state);
    EXPECT_TRUE(read.config) << c.what;
    EXPECT_EQ(read.folders, c.folders) << c.what;
    EXPECT_EQ(read.settings, c.settings) << c.what;
    EXPECT_EQ(read.other, c.other) << c.what;
    EXPECT_EQ(state.settings, expected.settings) << c.what;
    EXPECT_EQ(state.folders.saveToNewFolder, expected.folders.saveToNewFolder) << c.what;
    EXPECT_EQ(state.concurrency, expected.concurrency) << c.what;
  }

  // Another root, a broken file or none: nothing at all.
  for (const fs::path& p :
       {Write("scanconfig.xml", "<?xml version=\"1.0\"?><scanconfig><plan name=\"a\"/></scanconfig>"),
        Write("broken.xml", "<config><setting>"), dir / "missing.xml", dir}) {
    // The four paths are a well-formed file with another root, an unclosed one, a name that does
    // not exist and a folder. The state is filled with values other than the defaults, so a reader
    // that reset it before failing would be noticed.
    TemplateState state;
    state.settings = start;
    state.concurrency = 8;
    const TemplateRead read = ReadTemplateFile(p, state);
    EXPECT_FALSE(read.config) << p;
    EXPECT_EQ(state.settings, start) << p;
    EXPECT_EQ(state.concurrency, 8) << p;
  }
}

TEST_F(TemplateFiles, HandEditedValuesPassTheSaveClamps) {
  TemplateState state;
  // Both fields are refused when out of range, not clamped. They need recognisable old values
  // here, as a refusal shows only in that 33 and 0.25 survive the 200 and 1.5 below.
  state.settings.rmbkcolor.colordelta = 33;
  state.settings.rmbkcolor.colorsatuation = 0.25f;
  const fs::path p = Config(
      "<setting><rmbkcolor colordelta=\"200\" colorsatuation=\"1.5\" bright=\"12\"/>"
      "<center checkscalehor=\"0\" checkscalever=\"99\"/><cutwhite checkscale=\"500\"/>"
      "<cutbybkcolor margin=\"-3\" contentratio=\"0.01\" areamaxcancel=\"250\"/>"
      "<rmstains areamax=\"-1\" threhold=\"300\"/><output widpixel=\"0\" heipixel=\"99999\"/>"
      "<dpi on=\"1\" dst=\"150\"/></setting>");
  ASSERT_TRUE(ReadTemplateFile(p, state).settings);
  const ProcessSettings& s = state.settings;
  EXPECT_EQ(s.rmbkcolor.colordelta, 33) << "a refused value keeps the old one";
  EXPECT_EQ(s.rmbkcolor.colorsatuation, 0.25f);
  EXPECT_EQ(s.rmbkcolor.bright, 12) << "the values beside a refusal are taken";
  // From here the fields are clamped and take the nearer bound: 0 rises to 0.1, 99 falls to 50,
  // 500 to 80 and 250 to 100, -3 and -1 rise to 0, and 300 falls to 254. The bound 0.1 goes
  // through ClampToFloat because the comparison of floats is exact.
  EXPECT_EQ(s.center.checkscalehor, ClampToFloat(0.1, 0, 1));
  EXPECT_EQ(s.center.checkscalever, 50.0f);
  EXPECT_EQ(s.cutwhite.checkscale, 80.0f);
  EXPECT_EQ(s.cutbybkcolor.margin, 0.0f);
  EXPECT_EQ(s.cutbybkcolor.contentratio, ClampToFloat(0.1, 0, 1));
  EXPECT_EQ(s.cutbybkcolor.areamaxcancel, 100.0f);
  EXPECT_EQ(s.rmstains.areamax, 0.0f);
  EXPECT_EQ(s.rmstains.threhold, 254);
  EXPECT_EQ(s.output.widpixel, 1);
  EXPECT_EQ(s.output.heipixel, 32768);
  EXPECT_EQ(s.dpi.dst, 300) << "a DPI the list lacks gives the default";
  EXPECT_EQ(s.rmblackboard.whiteframewid, ProcessSettings().rmblackboard.whiteframewid)
      << "an element the file lacks keeps its fields";
}

TEST_F(TemplateFiles, TheListHoldsTheTopLevelXmlFilesInByteOrder) {
  fs::create_directories(dir / "check");
  // A folder whose name ends like a template; the extension alone must not get it listed.
  fs::create_directories(dir / "d.xml");
  // Lies beside the test's folder and not in it, so that the link points outside. TearDown does
  // not reach it, which is why the test removes it itself.
  const fs::path outside = dir.string() + "_outside.xml";
  std::ofstream(outside) << "<config/>";
  for (const char* name : {"a.xml", "B.XML", "scanconfig.xml", "x.y.xml", ".hidden.xml", "notes.txt",
                           "check/r.xml", "中文.Xml", "plainxml"})
    Write(name, "<config/>");
  // A link to a file is listed under the link's own name. A link to a folder and one whose target
  // is gone are left out, although their names end in .xml.
  fs::create_symlink(outside, dir / "l.xml");
  fs::create_symlink(dir / "check", dir / "dl.xml");
  fs::create_symlink(dir / "gone", dir / "dangling.xml");
  std::vector<std::pair<std::string, std::string>> listed;
  for (const TemplateEntry& e : ListTemplates(dir))
    listed.push_back({PathToUtf8(e.path.filename()), e.displayName});
  // Sorted by bytes, not by language: B (0x42) comes before a (0x61), and the UTF-8 bytes of 中
  // start above all ASCII. The extension matches in any case, and only the last one is dropped, so
  // x.y.xml shows as x.y.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"B.XML", "B"},     {"a.xml", "a"},      {"l.xml", "l"}, {"scanconfig.xml", "scanconfig"},
      {"x.y.xml", "x.y"}, {"中文.Xml", "中文"}};
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(ListTemplates(dir / "missing").empty());
  EXPECT_TRUE(ListTemplates({}).empty());
  fs::remove(outside);
}

TEST_F(TemplateFiles, NamesAndPaths) {
  for (const char* bad : {"../x", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b",
                          "tab\there", "line\nbreak", ".hidden", "..", "."})
    EXPECT_EQ(CheckTemplateName(bad), TemplateNameCheck::kIllegal) << bad;
  EXPECT_EQ(CheckTemplateName(""), TemplateNameCheck::kEmpty);
  // Dots inside a name and spaces around it are allowed; it is the leading dot that makes .hidden,
  // .. and . illegal above.
  for (const char* good : {"正常", "x.y", " spaced ", "a..b", "scanconfig"})
    EXPECT_EQ(CheckTemplateName(good), TemplateNameCheck::kOk) << good;

  // The extension is appended and does not replace what follows the last dot. Otherwise x.y would
  // become x.xml and share a file with the template x.
  EXPECT_EQ(TemplatePath(dir, "x.y"), dir / "x.y.xml");
  EXPECT_EQ(TemplatePath(dir / "", "t"), dir / "t.xml");
  EXPECT_FALSE(TemplatePath(dir, "../x"));
  EXPECT_FALSE(TemplatePath("relative", "t")) << "never beside the working folder";
  EXPECT_FALSE(TemplatePath({}, "t"));

  // A name the file system refuses fails to write; nothing is left behind.
  TemplateState state;
  // 300 bytes is over the usual limit of 255 for one file name. The name itself passes the check,
  // so a path is returned and the failure comes only from the write.
  const fs::path tooLong = *TemplatePath(dir, std::string(300, 'n'));
  EXPECT_EQ(WriteTemplateFile(tooLong, state, {}), TemplateWrite::kFailed);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(TemplateFiles, DeletesAndOverwritesNeverFollowLinks) {
  // The link targets sit outside the test's folder, so the test has to remove them at its end.
  const fs::path outsideFile = dir.string() + "_keep.xml";
  const fs::path outsideFolder = dir.string() + "_keepdir";
  std::ofstream(outsideFile) << "<config/>";
  fs::create_directories(outsideFolder);
  std::ofstream(outsideFolder / "inner.txt") << "x";
  fs::create_symlink(outsideFile, dir / "link.xml");
  fs::create_symlink(outsideFile, dir / "over.xml");
  fs::create_directories(dir / "folder.xml");

  EXPECT_TRUE(DeleteTemplateEntry(dir / "link.xml"));
  // symlink_status looks at the link itself; plain exists would follow it and answer for the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link.xml")));
  EXPECT_EQ(Read(outsideFile), "<config/>");
  EXPECT_FALSE(DeleteTemplateEntry(dir / "folder.xml"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.xml"));
  EXPECT_FALSE(DeleteTemplateEntry(dir / "gone.xml"));

  // Overwriting a linked template puts a file in the link's place.
  TemplateState state;
  EXPECT_EQ(WriteTemplateFile(dir / "over.xml", state, {}), TemplateWrite::kWritten);
  EXPECT_FALSE(fs::is_symlink(dir / "over.xml"));
  EXPECT_TRUE(fs::is_regular_file(dir / "over.xml"));
  // Had the writer opened the path in place, it would have gone through the link and changed this
  // file.
  EXPECT_EQ(Read(outsideFile), "<config/>");
  // A folder of that name is not replaced.
  EXPECT_EQ(WriteTemplateFile(dir / "folder.xml", state, {}), TemplateWrite::kFailed);
  EXPECT_TRUE(fs::is_directory(dir / "folder.xml"));

  fs::remove(outsideFile);
  fs::remove_all(outsideFolder);
}

// ---------------------------------------------------------------------------
// Every held field outside its range

namespace {

// The bounds of what the window stores in a field: its clamp or refusal, its
// items, 0..1 for a flag, the type's own range for a number taken as typed.
struct Bounds {
  double lo, hi;
};
// For a list the first and last items serve as the bounds, which relies on the items being in
// ascending order. A list without items falls back to its range.
Bounds BoundsOf(const SettingField& f, bool isFloat) {
  switch (f.rule) {
    case SettingRule::kFlag: return {0, 1};
    case SettingRule::kChoice:
      if (f.itemCount > 0)
        return {static_cast<double>(f.items[0]), static_cast<double>(f.items[f.itemCount - 1])};
      return {f.range.lo, f.range.hi};
    case SettingRule::kClamp:
    case SettingRule::kRefuse: return {f.range.lo, f.range.hi};
    case SettingRule::kAny:
      if (isFloat) return {-FLT_MAX, FLT_MAX};
      return {static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)};
  }
  return {0, 0};
}

std::string NumberText(double v) {
  char buf[64];
  // to_chars gives the shortest text that reads back as the same double and ignores the locale, so
  // the decimal sign is always a point. It writes no terminating null, hence the string is built
  // up to res.ptr.
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// The edits through which the window takes some of the held fields as
// typed, clamped or refused (page index, control).
struct WindowEdit {
  // The name before the dot is used as the XML element and the one after it as the attribute, so
  // an entry works only where the field and the file share their spelling.
  const char* field;
  int page;
  int control;
};
constexpr WindowEdit kWindowEdits[] = {
    {"rmbkcolor.colordelta", 0, 1171},
    {"rmbkcolor.colorsatuation", 0, 1177},
    {"center.checkscalehor", 0, 5155},
    {"center.checkscalever", 0, 1202},
    {"cutwhite.checkscale", 0, 1138},
    {"cutwhite.threhold", 0, 1139},
    {"rmblackboard.ratioarea", 0, 1186},
    {"rmblackboard.whiteframewid", 0, 1192},
    {"rmblackboard.threshold", 0, 1193},
    {"rmblackborder.threhold", 0, 1358},
    {"rmblackborder.ratio", 0, 1252},
    {"cutbybkcolor.margin", 1, 1166},
    {"cutbybkcolor.contentratio", 1, 1208},
    {"cutbybkcolor.areamaxcancel", 1, 1209},
    {"bindhole.left", 1, 1169},
    {"bindhole.radius", 1, 1218},
    {"bindhole.areamin", 1, 1201},
    {"bindhole.areamax", 1, 1204},
    {"rmstains.areamax", 1, 1349},
    {"rmstains.threhold", 1, 1352},
    {"rmredseal.area", 1, 1120},
    {"strenredseal.area", 1, 1121},
    {"output.widpixel", 2, 1118},
    {"output.heipixel", 2, 1119},
};

// Takes the record by value, so const records can be passed although ref needs a writable one. A
// double holds every 32-bit integer and every float exactly, so comparing the results loses
// nothing.
double ValueOf(ProcessSettings s, const SettingField& f) {
  return std::visit([](auto* p) { return static_cast<double>(*p); }, f.ref(s));
}

}  // namespace

// A hand-edited template holding a field at its minimum - 1, its maximum + 1,
// NaN or a text that is no number gives the record the window's save would
// store: a clamp's bound, the value before for a refusal, the default for a
// list or flag, the end of what the field holds for a number taken as typed;
// NaN and text leave the value before. Every other field stays, and what was
// read is always a record the window could have saved.
TEST_F(TemplateFiles, EveryHeldFieldOutsideItsRangeIsStoredAsTheWindowWould) {
  TemplateState written;
  written.settings = HeldFieldsChanged();  // no field at its default, each one the window could store
  const ProcessSettings& before = written.settings;
  const ProcessSettings defaults = DefaultProcessSettings();
  const fs::path path = dir / "ranges.xml";
  ASSERT_EQ(WriteTemplateFile(path, written, {false, true}), TemplateWrite::kWritten);
  const std::string file = Read(path);

  int cases = 0;
  for (const TemplateElement& e : TemplateSettingElements()) {
    for (const TemplateField& f : e.fields) {
      const SettingField& range = *f.setting;
      const bool isFloat = std::holds_alternative<float*>(range.ref(written.settings));
      // Goes by the text's form, not the field's type: a float that is written truncated counts as
      // an integer text.
      const bool integerText = f.form != TemplateForm::kFixed1 && f.form != TemplateForm::kFixed2;
      // A number taken as typed: an integer text ends at the int range, a
      // decimal one at the float range.
      const Bounds b = range.rule == SettingRule::kAny && integerText ? Bounds{INT32_MIN, INT32_MAX}
                                                                      : BoundsOf(range, isFloat);
      // Adding 1 to FLT_MAX changes nothing, as the 1 is lost in a double of that size. The text
      // would still be in range, so 1e39, which no float can hold, is used instead.
      const bool beyondFloats = range.rule == SettingRule::kAny && isFloat && !integerText;
      const double below = beyondFloats ? -1e39 : b.lo - 1;
      const double above = beyondFloats ? 1e39 : b.hi + 1;
      const double beforeValue = ValueOf(before, range);
      // Gives the value the field should hold after a number beyond the given bound. For a float
      // the bound is narrowed as it is when stored; 0.1 as a double and as a float are not equal.
      auto expected = [&](double bound) {
        switch (range.rule) {
          case SettingRule::kFlag:
          case SettingRule::kChoice: return ValueOf(defaults, range);
          case SettingRule::kRefuse: return beforeValue;
          default: return isFloat ? static_cast<double>(static_cast<float>(bound)) : bound;
        }
      };
      const struct {
        std::string text;
        double value;
      } texts[] = {{NumberText(below), expected(b.lo)},
                   {NumberText(above), expected(b.hi)},
                   {"nan", beforeValue},
                   {"wide", beforeValue}};
      for (const auto& t : texts) {
        SCOPED_TRACE(std::string(range.name) + "=\"" + t.text + "\"");
        pugi::xml_document doc;
        // Parsed afresh for each text, so that one edit never carries over into the next case.
        ASSERT_TRUE(doc.load_string(file.c_str()));
        doc.child("config").child("setting").child(e.name).attribute(f.attribute).set_value(t.text.c_str());
        std::ostringstream text;
        doc.save(text);
        TemplateState state;
        // The state starts equal to what the file holds in its unedited fields, so any other
        // difference after the read comes from the edited attribute.
        state.settings = before;
        ASSERT_TRUE(ReadTemplateText(text.str(), state).settings);
        ProcessSettings want = before;
        std::visit([&](auto* p) { *p = static_cast<std::remove_pointer_t<decltype(p)>>(t.value); },
                   range.ref(want));
        EXPECT_EQ(ValueOf(state.settings, range), t.value);
        EXPECT_EQ(state.settings, want) << "only the edited field changes";
        // Runs over all known settings, not just the held ones, so a read may not leave a value
        // anywhere that the window could not have saved.
        for (const SettingField& any : SettingFields())
          EXPECT_TRUE(SettingAccepts(any, ValueOf(state.settings, any))) << any.name;
        ++cases;
      }
    }
  }
  // Four texts for each of 121 fields, 484 cases. The count fails if the table loses a field and
  // the loops quietly do less.
  EXPECT_EQ(cases, 4 * 121);
}

// The same values typed into the window's edits and saved give the field
// what the template reader stored.
TEST_F(TemplateFiles, TheReaderAndTheWindowStoreTheSameOutOfRangeValues) {
  const ProcessSettings before = HeldFieldsChanged();
  for (const WindowEdit& edit : kWindowEdits) {
    const SettingField* range = FindSettingField(edit.field);
    ASSERT_NE(range, nullptr) << edit.field;
    // Splits at the dot: center.checkscalehor gives the element center and the attribute
    // checkscalehor.
    const std::string element(edit.field, std::strchr(edit.field, '.'));
    const char* attribute = std::strchr(edit.field, '.') + 1;
    ProcessSettings probe;
    const Bounds b = BoundsOf(*range, std::holds_alternative<float*>(range->ref(probe)));
    for (const double typed : {b.lo - 1, b.hi + 1}) {
      const std::string text = NumberText(typed);
      SCOPED_TRACE(std::string(edit.field) + " " + text);
      TemplateState state;
      state.settings = before;
      // The element holds only this attribute, so its other fields are read as missing and may
      // change. For that reason only the edited field is compared below, not the whole record.
      const fs::path p = Config("<setting><" + element + " " + attribute + "=\"" + text + "\"/></setting>");
      ASSERT_TRUE(ReadTemplateFile(p, state).settings);
      ProcessSettings window = before;
      SettingsPages pages;
      // Fills the controls from the record first; the save reads the pages back, so the other
      // controls must hold their proper values when the one edit is overwritten.
      LoadSettingsToControls(window, pages);
      pages.Page(edit.page).texts[edit.control] = text;
      SaveSettingsFromControls(window, pages);
      EXPECT_EQ(ValueOf(state.settings, *range), ValueOf(window, *range));
    }
  }
}
