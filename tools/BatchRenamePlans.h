#pragma once
// The pure parts of the renaming tools: names taken apart into prefix,
// number and extension, the renumber and prefix plans (entries and typed text
// in, (old, new) pairs out), the single-rename dialog's checks and the
// rename-by-folder tool's new names. Nothing here touches a file; the plans
// are carried out by ExecuteRenamePlan.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/RenameExecutor.h"

namespace velodoc {

// One entry of a folder, its name taken apart. Names are UTF-8; only the
// ASCII ".", "-" and digits are looked at, so bytes stand for characters.
struct RenumberEntry {
  std::string name;       // the whole name
  std::string prefix;     // the text in front of the number
  std::string number;     // the number's digits as written
  std::string extension;  // the text behind the last dot
  bool hasSubPage = false;
  std::string subPage;  // one digit
  bool hasNumber = false;
  bool isFolder = false;  // subfolders are counted but never renamed or numbered
  std::string newName;    // set by the last plan
};

// The name read from its end: extension up to the first dot, then the digits
// in front of it, then (with allowSubPages) one "-digit" sub-page taken back,
// then the prefix.
RenumberEntry ParseName(const std::string& name, bool allowSubPages);

// The figures of the two groups for a start entry: from it to the end
// (1370, 1379), the whole folder (1371, 1381), and its number (1111, 1372).
struct RenameGroupCounts {
  int fromStart = 0;
  int fromStartWithoutNumber = 0;
  int all = 0;
  int allWithoutNumber = 0;
  std::string startNumber;  // empty when the start entry has none
  bool startHasNumber = false;
};
RenameGroupCounts CountRenameGroups(const std::vector<RenumberEntry>& entries, size_t startIndex);

// A plan, or the box text that refuses it.
struct RenamePlan {
  std::string refusal;  // empty when the plan stands
  std::vector<RenamePair> pairs;
};

// Renumbers the files with a number from startIndex on, starting at `typed`
// (its length is the least width); a sub-page entry shares the number of the
// entry before it. Refused with "新序号不能为空" or "新序号只能包含数字".
// Numbers of any size: the text is counted in decimal, never wrapped.
RenamePlan PlanRenumber(std::vector<RenumberEntry>& entries, size_t startIndex, const std::string& typed);

// Gives every numbered file the typed prefix; "名字中存在非法字符" for a prefix
// holding a character no name may hold.
RenamePlan PlanPrefix(std::vector<RenumberEntry>& entries, const std::string& typed);

// True when the text holds one of * | \ : " < > ? / (or a NUL).
bool HasIllegalNameCharacter(const std::string& text);

// The single-rename dialog's checks of a typed name against the names of the
// item's folder in the opener's tree (null: none): the refusal's text, or
// empty when the name is accepted. "." and ".." are refused like the nine
// characters.
std::string CheckNewName(const std::string& text, const std::vector<std::string>* siblings);

// The rename-by-folder tool's name for the file of rank `rank` (from 0):
// folder name, "_" (or "." with dotSeparator), rank + 1 formatted by "%0*d"
// with `width` (clamped to -127..127; a negative width pads with blanks
// behind the number), ".", and the file's extension as spelled (the whole
// name when it has no dot).
std::string MakeNewName(const std::string& folderName, bool dotSeparator, int32_t rank, int32_t width,
                        const std::string& fileName);

}  // namespace velodoc
