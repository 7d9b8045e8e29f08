// Shortcut keys and the system settings' files: the defaults, the key texts,
// the capture's judgement, the in-use check against the lookup, the merge
// of the "keys" files, "other/other.xml", and emptying the configuration
// folder without following links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "settings/ShotKeys.h"
#include "settings/SystemSettings.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder of its own and a state holding the default keys. The process
// number and the test name in the path keep tests that run at the same time apart.
class ShotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("velodoc_keys_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run with the same process number may have left.
    fs::remove_all(base);
    // The folder must carry the configuration folder's name, because emptying refuses folders
    // called anything else.
    state.WorkFolder = base / kConfigFolderName;
    fs::create_directories(state.WorkFolder);
    LoadDefaultShotKeys(state);
  }
  void TearDown() override { fs::remove_all(base); }

  void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before a test reads it back.
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Returns a copy, and an empty entry when the command is not in the table, so that a missing
  // command fails a comparison instead of dereferencing null.
  static ShotKeyEntry Entry(const ShotKeyTable& t, int32_t op) {
    const ShotKeyEntry* e = FindCommandEntry(t, op);
    return e ? *e : ShotKeyEntry{};
  }
  // Every entry below the folder, as paths relative to it.
  std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> names;
    // The iterator does not descend into linked folders by default, so a link counts as one entry.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
      names.insert(PathToUtf8(fs::relative(it->path(), root)));
    return names;
  }

  fs::path base;
  SystemSettingsState state;
};

}  // namespace

TEST_F(ShotKeys, TheDefaults) {
  const ShotKeyTable& manual = DefaultManualShotKeys();
  // Ten digit entries and fourteen single commands. Asserted because the loops below index the
  // table up to 23.
  ASSERT_EQ(manual.size(), 24u);
  for (int d = 0; d < 10; ++d)
    EXPECT_EQ(manual[d], (ShotKeyEntry{1, 1, static_cast<uint8_t>('0' + d), 0})) << d;
  const ShotKeyEntry rest[] = {{2, 0, 114, 0},  {3, 0, 115, 0},  {4, 0, 37, 0},  {5, 0, 39, 0},
                               {6, 0, 38, 0},   {7, 0, 40, 0},   {8, 1, 70, 0},  {9, 1, 67, 0},
                               {10, 1, 83, 0},  {11, 1, 83, 17}, {12, 1, 65, 0}, {13, 1, 68, 0},
                               {14, 1, 65, 17}, {15, 1, 68, 17}};
  for (size_t i = 0; i < std::size(rest); ++i) EXPECT_EQ(manual[10 + i], rest[i]) << rest[i].operation;
  EXPECT_EQ(DefaultScanShotKeys(), (ShotKeyTable{{16, 0, 32, 0}, {17, 0, 122, 0}, {18, 0, 123, 0}}));
  // Only the fourteen single commands are listed; the ten digits share one operation and are left
  // out.
  EXPECT_EQ(ManualShotKeyCommands().size(), 14u);
  EXPECT_EQ(ScanShotKeyCommands().size(), 3u);

  // With no "ShotKey" folder the tables are exactly the defaults.
  LoadManualShotKeys(state);
  LoadScanShotKeys(state);
  EXPECT_EQ(state.ManualShotKeyTable, manual);
  EXPECT_EQ(state.ScanShotKeyTable, DefaultScanShotKeys());
  // Loading only reads: it must not create the folder it looked for.
  EXPECT_FALSE(fs::exists(state.WorkFolder / kShotKeyFolder));
}

TEST_F(ShotKeys, KeyTexts) {
  struct Case {
    ShotKeyEntry entry;
    const char* withCtrl;
    const char* alone;
  };
  // Both 16 and 17 in the last member add " + Ctrl" when it is asked for. With the second member 1
  // the key is shown as a character, upper case for letters; with 0 it is looked up among the
  // named keys, so 65 shows nothing there although it is "A" as a character. Function keys count
  // from 112, so 121 is F10.
  const Case cases[] = {
      {{0, 1, 'a', 0}, "A", "A"},
      {{0, 1, 'S', 17}, "S + Ctrl", "S"},
      {{0, 1, 32, 0}, "空格", "空格"},
      {{0, 0, 32, 0}, "空格", "空格"},
      {{0, 1, '5', 16}, "5 + Ctrl", "5"},
      {{0, 0, 37, 0}, "左键", "左键"},
      {{0, 0, 38, 0}, "上键", "上键"},
      {{0, 0, 39, 0}, "右键", "右键"},
      {{0, 0, 40, 17}, "下键 + Ctrl", "下键"},
      {{0, 0, 112, 0}, "F1", "F1"},
      {{0, 0, 120, 0}, "F9", "F9"},
      {{0, 0, 121, 0}, "F10", "F10"},
      {{0, 0, 123, 0}, "F12", "F12"},
      {{0, 0, 65, 0}, "", ""},  // a named key without a text
      {{0, 0, 200, 18}, "", ""},
      {{0, 1, 7, 0}, "", ""},  // a control character shows nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatShotKeyText(c.entry, true), c.withCtrl) << int(c.entry.key);
    EXPECT_EQ(FormatShotKeyText(c.entry, false), c.alone) << int(c.entry.key);
  }
}

TEST_F(ShotKeys, TheCaptureJudgesReleasedKeys) {
  struct Case {
    int code;
    bool accepted;
    uint8_t ascii;
  };
  // The refused codes 36, 41 and 124 lie directly beside the accepted ranges 37 to 40 and 112 to
  // 123, so a range that is off by one fails here. The last row shows that only the low byte is
  // judged: 0x141 becomes 0x41, the letter A.
  const Case cases[] = {{32, true, 1},  {'0', true, 1},        {'9', true, 1},  {'A', true, 1},
                        {'Z', true, 1}, {13, true, 1},         {112, true, 0},  {123, true, 0},
                        {37, true, 0},  {40, true, 0},         {96, false, 0},  {27, false, 0},
                        {17, false, 0}, {0, false, 0},         {124, false, 0}, {36, false, 0},
                        {41, false, 0}, {0x100 + 'A', true, 1}};
  for (const Case& c : cases) {
    const auto k = JudgeReleasedKey(c.code);
    ASSERT_EQ(k.has_value(), c.accepted) << c.code;
    // A refused key has no value to look into.
    if (!k) continue;
    EXPECT_EQ(k->ascii, c.ascii) << c.code;
    EXPECT_EQ(k->key, c.code & 0xFF) << c.code;
  }
}

TEST_F(ShotKeys, InUseAgainstTheLookup) {
  // A copy, because storing changes the table it is given.
  ShotKeyTable manual = DefaultManualShotKeys();
  // The key a command already has is in use.
  EXPECT_EQ(StoreCapturedKey(manual, kShotKeyCrop, {0, 0, 114, 0}), ShotKeyEdit::kInUse);
  // Digits without Ctrl are reserved; with Ctrl they are free.
  for (uint8_t d = '0'; d <= '9'; ++d) {
    EXPECT_EQ(StoreCapturedKey(manual, kShotKeySave, {0, 1, d, 0}), ShotKeyEdit::kInUse) << d;
    // The accepted key goes into a second copy, so manual keeps its defaults for the following
    // digits and for the comparison after the loop.
    ShotKeyTable copy = manual;
    EXPECT_EQ(StoreCapturedKey(copy, kShotKeySave, {0, 1, d, 17}), ShotKeyEdit::kStored) << d;
    EXPECT_EQ(Entry(copy, kShotKeySave), (ShotKeyEntry{kShotKeySave, 1, d, 17}));
  }
  EXPECT_EQ(manual, DefaultManualShotKeys()) << "a refusal changes nothing";
  EXPECT_EQ(StoreCapturedKey(manual, 99, {0, 1, 'Q', 0}), ShotKeyEdit::kNoCommand);

  // A captured space {1, 32} is another key than the default {0, 32} to the
  // in-use check, the same one to the lookup; the ascii flag is stored 0 or 1.
  ShotKeyTable scan = DefaultScanShotKeys();
  // The captured entry arrives with operation 0 and flag 5; the stored one carries the command's
  // own number and flag 1.
  ASSERT_EQ(StoreCapturedKey(scan, kShotKeyInsertScan, {0, 5, 32, 0}), ShotKeyEdit::kStored);
  EXPECT_EQ(Entry(scan, kShotKeyInsertScan), (ShotKeyEntry{kShotKeyInsertScan, 1, 32, 0}));
  ASSERT_NE(FindShotKey(scan, 32, false), nullptr);
  // The table now holds key 32 twice, with flag 0 for operation 16 and flag 1 for 17. The lookup
  // does not compare the flag, so the earlier entry wins.
  EXPECT_EQ(FindShotKey(scan, 32, false)->operation, kShotKeyScan) << "the first entry in table order";
  EXPECT_EQ(FindShotKey(scan, 32, true), nullptr);

  // The lookup: the key byte and Ctrl; combine 16 never matches.
  EXPECT_EQ(FindShotKey(manual, 'S', false)->operation, kShotKeySave);
  EXPECT_EQ(FindShotKey(manual, 'S', true)->operation, kShotKeySaveAs);
  // The code is cut to its low byte before comparing, and all ten digits report the same
  // operation.
  EXPECT_EQ(FindShotKey(manual, 0x100 + '5', false)->operation, kShotKeyDigits);
  EXPECT_EQ(FindShotKey(manual, 'Q', false), nullptr);
  ShotKeyTable sixteen = {{kShotKeySave, 1, 'S', 16}};
  EXPECT_EQ(FindShotKey(sixteen, 'S', false), nullptr);
  EXPECT_EQ(FindShotKey(sixteen, 'S', true), nullptr);
  ShotKeyTable zero = {{kShotKeySave, 0, 0, 0}};
  EXPECT_EQ(FindShotKey(zero, 0, false), nullptr) << "an unknown key finds nothing";
}

TEST_F(ShotKeys, FilesAreWrittenAndMerged) {
  // Ctrl+5 for "裁剪" in the manual file: 14 keys of operations 2..15.
  ASSERT_EQ(StoreCapturedKey(state.ManualShotKeyTable, kShotKeyCrop, {0, 1, '5', 17}), ShotKeyEdit::kStored);
  SaveManualShotKeys(state);
  const std::string manual = Read(ManualShotKeyPath(state.WorkFolder));
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the file and not merely that the text occurs.
  EXPECT_EQ(manual.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<keys>\n", 0), 0u);
  EXPECT_NE(manual.find("<key operation=\"2\" ascii=\"1\" key=\"53\" combine=\"17\" />"), std::string::npos);
  size_t keys = 0;
  // Resuming one character later finds the next element instead of the same one again.
  for (size_t at = manual.find("<key "); at != std::string::npos; at = manual.find("<key ", at + 1)) ++keys;
  EXPECT_EQ(keys, 14u);
  EXPECT_EQ(manual.find("operation=\"1\""), std::string::npos) << "the digits are never written";
  SaveScanShotKeys(state);
  EXPECT_EQ(Read(ScanShotKeyPath(state.WorkFolder)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<keys>\n"
            "  <key operation=\"16\" ascii=\"0\" key=\"32\" combine=\"0\" />\n"
            "  <key operation=\"17\" ascii=\"0\" key=\"122\" combine=\"0\" />\n"
            "  <key operation=\"18\" ascii=\"0\" key=\"123\" combine=\"0\" />\n</keys>\n");
  SystemSettingsState back;
  back.WorkFolder = state.WorkFolder;
  // The defaults have to be in place first, since the file only changes entries that exist. The
  // digits, which the file does not contain, come from here as well.
  LoadDefaultShotKeys(back);
  LoadManualShotKeys(back);
  EXPECT_EQ(back.ManualShotKeyTable, state.ManualShotKeyTable);

  struct Case {
    const char* what;
    const char* body;
    std::function<void(ShotKeyTable&)> change;  // what the file does to the defaults
  };
  // Numbers are cut to one byte: 300 is 256 + 44 and gives 44, and 273 is 256 + 17 and gives 17.
  // The text "x" reads as 0, and a flag of 7 is stored as 1. Operation 1 belongs to ten entries,
  // of which the file reaches only the first.
  const Case cases[] = {
      {"only operation 10", "<keys><key operation=\"10\" ascii=\"1\" key=\"75\" combine=\"0\"/></keys>",
       [](ShotKeyTable& t) {
         *FindCommandEntry(t, kShotKeySave) = {kShotKeySave, 1, 75, 0};
       }},
      {"operation 1 overwrites the digit 0",
       "<keys><key operation=\"1\" ascii=\"1\" key=\"81\" combine=\"17\"/></keys>",
       [](ShotKeyTable& t) {
         t[0] = {kShotKeyDigits, 1, 81, 17};
       }},
      {"missing attributes read 0, key and combine keep their low byte",
       "<keys><key operation=\"3\" key=\"300\"/><key operation=\"4\" ascii=\"7\" key=\"x\" "
       "combine=\"273\"/></keys>",
       [](ShotKeyTable& t) {
         *FindCommandEntry(t, kShotKeyFixedOutput) = {kShotKeyFixedOutput, 0, 44, 0};
         *FindCommandEntry(t, kShotKeyLeft) = {kShotKeyLeft, 1, 0, 17};
       }},
      {"an unknown operation is ignored",
       "<keys><key operation=\"40\" ascii=\"1\" key=\"75\"/><other/></keys>", [](ShotKeyTable&) {}},
      {"another root changes nothing", "<shotkeys><key operation=\"10\" key=\"75\"/></shotkeys>",
       [](ShotKeyTable&) {}},
      {"a malformed file changes nothing", "<keys><key operation=\"10\" key=\"75\"", [](ShotKeyTable&) {}},
  };
  for (const Case& c : cases) {
    WriteFile(ManualShotKeyPath(state.WorkFolder), std::string("<?xml version=\"1.0\"?>") + c.body);
    ShotKeyTable expected = DefaultManualShotKeys();
    c.change(expected);
    // Resets the table for each case; otherwise the changes of the previous file would remain
    // under the new one.
    LoadDefaultShotKeys(state);
    LoadManualShotKeys(state);
    EXPECT_EQ(state.ManualShotKeyTable, expected) << c.what;
  }
}

TEST_F(ShotKeys, OtherSettingsFile) {
  ASSERT_TRUE(SaveOtherSettingsFile(state.WorkFolder, 1));
  EXPECT_EQ(Read(OtherSettingsPath(state.WorkFolder)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<other>\n  <manual autosave=\"1\" />\n</other>\n");
  LoadOtherSettings(state);
  EXPECT_EQ(state.ManualAutoSave, 1);
  for (const char* body :
       {"<other><manual/></other>", "<other/>", "<keys><manual autosave=\"1\"/></keys>", "<other>"}) {
    WriteFile(OtherSettingsPath(state.WorkFolder), body);
    // The 5 marks an untouched value. A missing attribute still writes 0, while a missing manual
    // element, another root or a malformed file leaves the 5.
    state.ManualAutoSave = 5;
    LoadOtherSettings(state);
    EXPECT_EQ(state.ManualAutoSave, std::string(body) == "<other><manual/></other>" ? 0 : 5) << body;
  }
  EXPECT_FALSE(SaveOtherSettingsFile({}, 1)) << "never beside the working folder";
}

TEST_F(ShotKeys, EmptyingTheConfigurationFolderLeavesLinkedThingsAlone) {
  const fs::path work = state.WorkFolder;
  const fs::path outsideFile = base / "outside.txt";
  const fs::path outsideFolder = base / "outside";
  std::ofstream(outsideFile) << "keep";
  fs::create_directories(outsideFolder / "deep");
  std::ofstream(outsideFolder / "deep" / "page.jpg") << "jpeg";
  SaveManualShotKeys(state);
  SaveScanShotKeys(state);
  SaveOtherSettingsFile(work, 1);
  WriteFile(work / "模板.xml", "<config/>");
  WriteFile(work / "check" / "a_20240101-000000", "r");
  WriteFile(work / "manual" / "sub" / "manual.xml", "<manual/>");
  // Covers links to a file and to a folder, one deeper in the tree and one without a target. Each
  // link must go while what it points to stays, and the dangling one has to be removed although a
  // check for existence that follows links would report nothing there.
  fs::create_symlink(outsideFile, work / "file-link.xml");
  fs::create_symlink(outsideFolder, work / "folder-link");
  fs::create_symlink(outsideFolder, work / "manual" / "sub" / "nested-link");
  fs::create_symlink(base / "nowhere", work / "dangling");

  std::string error;
  ASSERT_TRUE(DeleteFolderContents(work, error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(fs::is_directory(work)) << "the folder itself stays";
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(Read(outsideFile), "keep");
  EXPECT_EQ(Read(outsideFolder / "deep" / "page.jpg"), "jpeg");

  // One key change then writes only its own table's file.
  SaveManualShotKeys(state);
  // The exact set matters: the emptied folder gets back the key folder and one file, not the scan
  // file.
  EXPECT_EQ(Tree(work), (std::set<std::string>{"ShotKey", "ShotKey/ManualShotKey.xml"}));

  // Only the configuration folder is ever emptied.
  const fs::path other = base / "outside";
  // The name and the form of the path both count. Even the right folder is refused with a trailing
  // separator, and so is a bare relative name.
  for (const fs::path& refused : {fs::path(), fs::path("/"), other, work / "", base / "VelodocConfig.missing",
                                  fs::path("VelodocConfig")}) {
    EXPECT_FALSE(DeleteFolderContents(refused, error)) << refused;
    // A refusal leaves the error empty, which tells it apart from a delete that began and then
    // failed.
    EXPECT_TRUE(error.empty()) << refused;
  }
  EXPECT_EQ(Read(outsideFolder / "deep" / "page.jpg"), "jpeg");
}

TEST_F(ShotKeys, AnEntryThatCannotBeRemovedStopsTheDelete) {
  // Permission bits do not hold root back, so the removal would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  const fs::path locked = state.WorkFolder / "locked";
  WriteFile(locked / "inner.xml", "x");
  // Without write permission the folder can be listed but its entries cannot be removed, so the
  // delete fails inside it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  std::string error;
  EXPECT_FALSE(DeleteFolderContents(state.WorkFolder, error));
  EXPECT_NE(error.find("inner.xml"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(locked / "inner.xml"));
  // Gives the permission back so that the clean-up after the test can remove the folder.
  fs::permissions(locked, fs::perms::owner_all);
}
