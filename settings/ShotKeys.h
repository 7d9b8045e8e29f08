#pragma once
// The shortcut keys of the manual-processing and scanning windows: one
// binding per entry, the compiled-in defaults, the key text of the pages,
// the judgement of a released key in the capture dialog, the in-use check,
// the lookup on a key release, and the two "keys" files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velodoc {

// One binding. `key` is the low byte of the Windows virtual-key code (for
// character keys the upper-case character); `combine` is 0 or 17 (Ctrl).
struct ShotKeyEntry {
  int32_t operation = 0;
  uint8_t ascii = 0;  // 1 character key (space, digit, letter, Enter), 0 named key
  uint8_t key = 0;
  uint8_t combine = 0;
  bool operator==(const ShotKeyEntry&) const = default;
};

using ShotKeyTable = std::vector<ShotKeyEntry>;

// The commands: 1 the reserved digits, 2..15 the manual window's, 16..18 the
// scanning window's.
enum ShotKeyOperation : int32_t {
  kShotKeyDigits = 1,
  kShotKeyCrop = 2,
  kShotKeyFixedOutput = 3,
  kShotKeyLeft = 4,
  kShotKeyRight = 5,
  kShotKeyPreviousPage = 6,
  kShotKeyNextPage = 7,
  kShotKeyFit = 8,
  kShotKeyCentre = 9,
  kShotKeySave = 10,
  kShotKeySaveAs = 11,
  kShotKeyApply = 12,
  kShotKeyDefault = 13,
  kShotKeyApplyFollowing = 14,
  kShotKeyDefaultFollowing = 15,
  kShotKeyScan = 16,
  kShotKeyInsertScan = 17,
  kShotKeyReplaceScan = 18,
};

inline constexpr uint8_t kCombineNone = 0;
inline constexpr uint8_t kCombineCtrl = 17;

// The 24 entries of operations 1..15 (ten digit entries first) and the 3 of
// operations 16..18.
const ShotKeyTable& DefaultManualShotKeys();
const ShotKeyTable& DefaultScanShotKeys();

// One command as its page shows it: its label, the group it sits in, its
// key box and the button that edits it.
struct ShotKeyCommand {
  int32_t operation;
  const char* label;
  const char* group;
  int box;
  int button;
};
const std::vector<ShotKeyCommand>& ManualShotKeyCommands();  // operations 2..15
const std::vector<ShotKeyCommand>& ScanShotKeyCommands();    // operations 16..18

// The text of a key: letters in upper case, "空格", "左键"…, "F1".."F12";
// with `withCtrl`, " + Ctrl" follows when combine is 16 or 17. A code that
// has no text gives an empty text.
std::string FormatShotKeyText(const ShotKeyEntry& entry, bool withCtrl);

// What the capture dialog makes of a released key: {ascii, key} for space,
// the digits, the letters and Enter (ascii 1) and for F1..F12 and the arrows
// (ascii 0); nothing for any other code.
struct CapturedKey {
  uint8_t ascii;
  uint8_t key;
};
std::optional<CapturedKey> JudgeReleasedKey(int virtualKey);

// The first entry of a command, null when the table has none.
const ShotKeyEntry* FindCommandEntry(const ShotKeyTable& table, int32_t operation);
ShotKeyEntry* FindCommandEntry(ShotKeyTable& table, int32_t operation);

// True when an entry has this key, combine and ascii flag (compared as 0 or 1).
bool ShotKeyInUse(const ShotKeyTable& table, uint8_t key, uint8_t combine, uint8_t ascii);

// The lookup on a key release: the first entry whose key is the low byte of
// the code and whose combine is 17 with Ctrl held, else 0; the ascii flag
// plays no part. Null for an unknown key (code 0) and when nothing matches.
const ShotKeyEntry* FindShotKey(const ShotKeyTable& table, int virtualKey, bool ctrlHeld);

// The result of one edit of a command's key on a page.
enum class ShotKeyEdit {
  kStored,    // the entry holds the captured key
  kInUse,     // another entry (or the entry itself) has it: nothing changed
  kNoCommand  // the table has no entry for the command
};
inline constexpr const char* kTextShotKeyInUse = "该快捷已被使用，请选择别的。";
ShotKeyEdit StoreCapturedKey(ShotKeyTable& table, int32_t operation, const ShotKeyEntry& captured);

// The two files below the configuration folder.
std::filesystem::path ManualShotKeyPath(const std::filesystem::path& workFolder);
std::filesystem::path ScanShotKeyPath(const std::filesystem::path& workFolder);

// Reads a "keys" file into a table: each "key" element overwrites the first
// entry of its operation; entries the file does not name keep their values.
// A missing, unreadable or malformed file, or one without the root "keys",
// changes nothing.
void MergeShotKeyFile(const std::filesystem::path& path, ShotKeyTable& table);

// Writes the entries of operations above 1, creating the "ShotKey" folder
// (one level) first. False when the file could not be written.
bool SaveShotKeyFile(const std::filesystem::path& path, const ShotKeyTable& table);

}  // namespace velodoc
