/*
 * Keeps the tables that bind released keys to command numbers, with the code that looks them up,
 * edits them and moves them to and from files. The default tables and command lists are built once
 * and handed out by reference; a file is then laid over a caller's table, matched by operation. An
 * edit passes through JudgeReleasedKey, which sorts a code into character or named key, and
 * StoreCapturedKey, which refuses a binding already taken. FindShotKey takes the first match, so
 * table order decides when two entries share key and modifier. Storing a key does not save it:
 * that is a separate call.
 */
#include "settings/ShotKeys.h"

#include <pugixml.hpp>
#include <system_error>

#include "core/ConfigFolder.h"
#include "core/NumberFormat.h"
#include "core/Xml.h"
#include "platform/ui/VirtualKeys.h"

namespace velodoc {

namespace fs = std::filesystem;

using namespace ui;  // the virtual-key codes

namespace {

// The digits come first, as ten entries of one operation. They make ShotKeyInUse refuse a plain
// digit for another command, since it searches the whole table: 5 without Ctrl is taken, while 5
// with Ctrl has combine 17, matches no default and is free.
ShotKeyTable MakeDefaultManualShotKeys() {
  ShotKeyTable t;
  for (uint8_t digit = '0'; digit <= '9'; ++digit) t.push_back({kShotKeyDigits, 1, digit, kCombineNone});
  const ShotKeyEntry rest[] = {
      {kShotKeyCrop, 0, kVkF3, kCombineNone},
      {kShotKeyFixedOutput, 0, kVkF4, kCombineNone},
      {kShotKeyLeft, 0, kVkLeft, kCombineNone},
      {kShotKeyRight, 0, kVkRight, kCombineNone},
      {kShotKeyPreviousPage, 0, kVkUp, kCombineNone},
      {kShotKeyNextPage, 0, kVkDown, kCombineNone},
      {kShotKeyFit, 1, 'F', kCombineNone},
      {kShotKeyCentre, 1, 'C', kCombineNone},
      {kShotKeySave, 1, 'S', kCombineNone},
      {kShotKeySaveAs, 1, 'S', kCombineCtrl},
      {kShotKeyApply, 1, 'A', kCombineNone},
      {kShotKeyDefault, 1, 'D', kCombineNone},
      {kShotKeyApplyFollowing, 1, 'A', kCombineCtrl},
      {kShotKeyDefaultFollowing, 1, 'D', kCombineCtrl},
  };
  t.insert(t.end(), std::begin(rest), std::end(rest));
  return t;
}

// Writes a code as UTF-8 in one or two bytes, which is enough up to 0x7FF; the caller passes a key
// byte, at most 0xFF. For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 =
// 0xA9.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

const ShotKeyTable& DefaultManualShotKeys() {
  static const ShotKeyTable table = MakeDefaultManualShotKeys();
  return table;
}

const ShotKeyTable& DefaultScanShotKeys() {
  static const ShotKeyTable table = {{kShotKeyScan, 0, kVkSpace, kCombineNone},
                                     {kShotKeyInsertScan, 0, kVkF11, kCombineNone},
                                     {kShotKeyReplaceScan, 0, kVkF12, kCombineNone}};
  return table;
}

// The order here is the order on the page, and commands of one group must stay adjacent:
// CShotKeyPage opens a new group box whenever the group differs from the one before.
const std::vector<ShotKeyCommand>& ManualShotKeyCommands() {
  static const std::vector<ShotKeyCommand> commands = {
      {kShotKeyCrop, "裁剪", "标题栏", 1274, 1232},
      {kShotKeyFixedOutput, "固定输出", "标题栏", 1275, 1233},
      {kShotKeyLeft, "左侧", "左侧边栏", 1276, 1234},
      {kShotKeyRight, "右侧", "左侧边栏", 1277, 5219},
      {kShotKeyPreviousPage, "上页", "左侧边栏", 1278, 1236},
      {kShotKeyNextPage, "下页", "左侧边栏", 1279, 1237},
      {kShotKeyFit, "适配", "左侧边栏", 1280, 9129},
      {kShotKeyCentre, "居中", "左侧边栏", 1281, 1046},
      {kShotKeySave, "保存", "左侧边栏", 1282, 1124},
      {kShotKeySaveAs, "另存为", "左侧边栏", 1283, 1125},
      {kShotKeyApply, "应用", "设置栏", 1284, 5132},
      {kShotKeyDefault, "默认", "设置栏", 1285, 5133},
      {kShotKeyApplyFollowing, "应用(下)", "设置栏", 1286, 1244},
      {kShotKeyDefaultFollowing, "默认(下)", "设置栏", 1287, 1245},
  };
  return commands;
}

// The control numbers are unique within one page only: 1279 is a key box in the manual list and a
// button here. Each page looks them up among its own controls.
const std::vector<ShotKeyCommand>& ScanShotKeyCommands() {
  static const std::vector<ShotKeyCommand> commands = {
      {kShotKeyScan, "扫描", "扫描", 1281, 1279},
      {kShotKeyInsertScan, "插扫", "扫描", 1282, 1280},
      {kShotKeyReplaceScan, "替扫", "扫描", 1276, 1234},
  };
  return commands;
}

// The ascii flag decides how the same byte is read: 112 is the letter p, shown as "P", when the
// flag is set, and F1 when it is 0.
std::string FormatShotKeyText(const ShotKeyEntry& entry, bool withCtrl) {
  const unsigned k = entry.key;
  std::string text;
  if (entry.ascii != 0) {
    if (k == kVkSpace)
      text = "空格";
    else if (k >= 'a' && k <= 'z')
      text = static_cast<char>(k - 'a' + 'A');
    else if (k > kVkSpace && k != 0x7F)  // control characters have no text to show
      AppendUtf8(text, k);
  } else {
    switch (k) {
      case kVkSpace: text = "空格"; break;
      case kVkLeft: text = "左键"; break;
      case kVkUp: text = "上键"; break;
      case kVkRight: text = "右键"; break;
      case kVkDown: text = "下键"; break;
      default:
        // The function keys have consecutive codes: 116 - 112 + 1 gives "F5".
        if (k >= kVkF1 && k <= kVkF12) text = "F" + std::to_string(k - kVkF1 + 1);
        break;
    }
  }
  if (withCtrl && (entry.combine == 16 || entry.combine == kCombineCtrl)) text += " + Ctrl";
  return text;
}

// Ctrl itself, code 17, falls in no range and gives nothing, so letting go of it cannot pass for a
// captured key. The second test relies on the arrows being four consecutive codes: left 37, up 38,
// right 39, down 40.
std::optional<CapturedKey> JudgeReleasedKey(int virtualKey) {
  const int c = virtualKey & 0xFF;
  if (c == kVkSpace || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == kVkEnter)
    return CapturedKey{1, static_cast<uint8_t>(c)};
  if ((c >= kVkF1 && c <= kVkF12) || (c >= kVkLeft && c <= kVkDown))
    return CapturedKey{0, static_cast<uint8_t>(c)};
  return std::nullopt;
}

const ShotKeyEntry* FindCommandEntry(const ShotKeyTable& table, int32_t operation) {
  for (const ShotKeyEntry& e : table)
    if (e.operation == operation) return &e;
  return nullptr;
}

// The cast only takes away the const added for the shared search; the table itself came in
// writable. The pointer goes stale when entries are added or removed.
ShotKeyEntry* FindCommandEntry(ShotKeyTable& table, int32_t operation) {
  return const_cast<ShotKeyEntry*>(FindCommandEntry(static_cast<const ShotKeyTable&>(table), operation));
}

bool ShotKeyInUse(const ShotKeyTable& table, uint8_t key, uint8_t combine, uint8_t ascii) {
  const bool character = ascii != 0;
  for (const ShotKeyEntry& e : table)
    if (e.key == key && e.combine == combine && (e.ascii != 0) == character) return true;
  return false;
}

const ShotKeyEntry* FindShotKey(const ShotKeyTable& table, int virtualKey, bool ctrlHeld) {
  const int key = virtualKey & 0xFF;
  // An entry can hold key 0, its initial value; without this exit a release with code 0 would find
  // that entry.
  if (key == 0) return nullptr;
  const uint8_t combine = ctrlHeld ? kCombineCtrl : kCombineNone;
  for (const ShotKeyEntry& e : table)
    if (e.key == key && e.combine == combine) return &e;
  return nullptr;
}

// Both checks come before the first write, so a refusal leaves the entry whole. With the manual
// defaults, F4 for kShotKeyCrop gives kInUse because kShotKeyFixedOutput holds it, while F5
// replaces F3. captured.operation is not read.
ShotKeyEdit StoreCapturedKey(ShotKeyTable& table, int32_t operation, const ShotKeyEntry& captured) {
  ShotKeyEntry* entry = FindCommandEntry(table, operation);
  if (!entry) return ShotKeyEdit::kNoCommand;
  const uint8_t ascii = captured.ascii != 0 ? 1 : 0;
  if (ShotKeyInUse(table, captured.key, captured.combine, ascii)) return ShotKeyEdit::kInUse;
  entry->key = captured.key;
  entry->combine = captured.combine;
  entry->ascii = ascii;
  return ShotKeyEdit::kStored;
}

fs::path ManualShotKeyPath(const fs::path& workFolder) {
  return workFolder / kShotKeyFolder / "ManualShotKey.xml";
}

fs::path ScanShotKeyPath(const fs::path& workFolder) {
  return workFolder / kShotKeyFolder / "ScanShotKey.xml";
}

// The table must already hold an entry for an operation to be read: an element is looked up and
// adds none, so an unknown operation is skipped. When the file names an operation twice, the later
// element wins, as both write the same entry.
void MergeShotKeyFile(const fs::path& path, ShotKeyTable& table) {
  pugi::xml_document doc;
  if (!LoadXmlDocument(doc, path)) return;
  const pugi::xml_node root = doc.child("keys");
  if (!root) return;
  auto number = [](pugi::xml_node n, const char* name) { return ParseIntLenient(n.attribute(name).value()); };
  for (pugi::xml_node k = root.child("key"); k; k = k.next_sibling("key")) {
    ShotKeyEntry* entry = FindCommandEntry(table, number(k, "operation"));
    if (!entry) continue;
    entry->ascii = number(k, "ascii") != 0 ? 1 : 0;
    // The field holds one byte, so 321 becomes 65, the letter A.
    entry->key = static_cast<uint8_t>(number(k, "key") & 0xFF);
    entry->combine = static_cast<uint8_t>(number(k, "combine") & 0xFF);
  }
}

bool SaveShotKeyFile(const fs::path& path, const ShotKeyTable& table) {
  pugi::xml_document doc;
  pugi::xml_node root = NewXmlDocument(doc, "keys");
  for (const ShotKeyEntry& e : table) {
    // The digits are compiled in; a file written here leaves them out, and merging it over the
    // defaults keeps them.
    if (e.operation <= kShotKeyDigits) continue;
    pugi::xml_node k = root.append_child("key");
    SetAttrInt(k, "operation", e.operation);
    SetAttrFlag(k, "ascii", e.ascii != 0);
    SetAttrInt(k, "key", e.key);
    SetAttrInt(k, "combine", e.combine);
  }
  // The error code keeps a failed creation from throwing. It is not looked at: the caller gets the
  // result of the save alone.
  std::error_code ec;
  fs::create_directory(path.parent_path(), ec);
  return SaveXmlDocument(doc, path);
}

}  // namespace velodoc
