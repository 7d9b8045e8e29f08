/*
 * A name is split by ParseName, the plans build each new name from those parts with NameOf, and
 * AddIfChanged keeps only pairs that really differ. Numbers stay decimal text throughout, so their
 * length has no limit and leading zeros survive. Both plans also write newName into the caller's
 * entries.
 */
#include "tools/BatchRenamePlans.h"

#include <algorithm>
#include <cstdio>

namespace velodoc {

namespace {

// A plain range test is independent of the locale and accepts the negative char values that UTF-8
// bytes can have.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal texts without leading zeros ("0" for zero).
std::string WithoutLeadingZeros(const std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Carries from the right: "199" becomes "200", and "99" turns into "00" and then gets a leading
// "1".
std::string Increment(std::string value) {
  for (size_t i = value.size(); i-- > 0;) {
    if (value[i] != '9') {
      ++value[i];
      return value;
    }
    value[i] = '0';
  }
  return "1" + value;
}

// value - 1, and 0 for 0.
std::string Decrement(std::string value) {
  // Without this exit the borrow would turn "0" into "9".
  if (value == "0") return value;
  for (size_t i = value.size(); i-- > 0;) {
    if (value[i] != '0') {
      --value[i];
      break;
    }
    value[i] = '9';
  }
  // Borrowing can leave a zero in front: "100" becomes "099", then "99".
  return WithoutLeadingZeros(value);
}

std::string PadWithZeros(const std::string& value, size_t width) {
  return value.size() >= width ? value : std::string(width - value.size(), '0') + value;
}

std::string NameOf(const RenumberEntry& e, const std::string& prefix, const std::string& number) {
  std::string name = prefix + number;
  if (e.hasSubPage) name += "-" + e.subPage;
  return name + "." + e.extension;
}

void AddIfChanged(RenamePlan& plan, const RenumberEntry& e) {
  if (e.newName != e.name) plan.pairs.push_back({e.name, e.newName});
}

}  // namespace

RenumberEntry ParseName(const std::string& name, bool allowSubPages) {
  RenumberEntry e;
  e.name = name;
  const size_t dot = name.rfind('.');
  // A name without a dot keeps hasNumber false, so both plans pass over it.
  if (dot == std::string::npos) return e;
  e.extension = name.substr(dot + 1);
  size_t begin = dot;  // the number is name[begin, end)
  size_t end = dot;
  while (begin > 0) {
    const char c = name[begin - 1];
    if (IsDigit(c)) {
      --begin;
      continue;
    }
    // With sub-pages allowed, "A012-3.jpg" gives sub-page "3", number "012" and prefix "A". In
    // "A-12.jpg" two digits precede the hyphen on the way back, so "12" is the number and "A-" the
    // prefix.
    if (allowSubPages && c == '-' && end - begin == 1 && !e.hasSubPage) {
      e.hasSubPage = true;
      e.subPage = name.substr(begin, 1);
      end = begin - 1;
      begin = end;
      continue;
    }
    break;
  }
  e.number = name.substr(begin, end - begin);
  e.prefix = name.substr(0, begin);
  e.hasNumber = !e.number.empty();
  return e;
}

RenameGroupCounts CountRenameGroups(const std::vector<RenumberEntry>& entries, size_t startIndex) {
  RenameGroupCounts counts;
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool numbered = entries[i].hasNumber;
    ++counts.all;
    counts.allWithoutNumber += numbered ? 0 : 1;
    if (i < startIndex) continue;
    ++counts.fromStart;
    counts.fromStartWithoutNumber += numbered ? 0 : 1;
  }
  if (startIndex < entries.size() && entries[startIndex].hasNumber) {
    counts.startNumber = entries[startIndex].number;
    counts.startHasNumber = true;
  }
  return counts;
}

RenamePlan PlanRenumber(std::vector<RenumberEntry>& entries, size_t startIndex, const std::string& typed) {
  RenamePlan plan;
  if (typed.empty()) {
    plan.refusal = "新序号不能为空";
    return plan;
  }
  if (!std::all_of(typed.begin(), typed.end(), IsDigit)) {
    plan.refusal = "新序号只能包含数字";
    return plan;
  }
  // Typed "009" gives width 3 and the value "9", so the files become 009, 010 and so on; after
  // "999" comes "1000", since padding never cuts.
  const size_t width = typed.size();
  std::string next = WithoutLeadingZeros(typed);
  for (size_t i = startIndex; i < entries.size(); ++i) {
    RenumberEntry& e = entries[i];
    // Set before the skip below, so that passed-over entries do not keep the result of an earlier
    // plan.
    e.newName = e.name;
    if (!e.hasNumber || e.isFolder) continue;
    std::string number = next;
    // next is already one past the last number given out: after a file got 5 it holds 6, and the
    // sub-page takes 5 without moving it.
    if (e.hasSubPage)
      number = Decrement(next);
    else
      next = Increment(next);
    e.newName = NameOf(e, e.prefix, PadWithZeros(number, width));
    AddIfChanged(plan, e);
  }
  return plan;
}

bool HasIllegalNameCharacter(const std::string& text) {
  // The explicit length 10 brings the NUL into the set; without it the string would end before it.
  return text.find_first_of(std::string("*|\\:\"<>?/\0", 10)) != std::string::npos;
}

RenamePlan PlanPrefix(std::vector<RenumberEntry>& entries, const std::string& typed) {
  RenamePlan plan;
  if (HasIllegalNameCharacter(typed)) {
    plan.refusal = "名字中存在非法字符";
    return plan;
  }
  // The start index plays no part here. An empty prefix is accepted and leaves just the number:
  // "A012.jpg" becomes "012.jpg".
  for (RenumberEntry& e : entries) {
    e.newName = e.name;
    if (!e.hasNumber || e.isFolder) continue;
    e.newName = NameOf(e, typed, e.number);
    AddIfChanged(plan, e);
  }
  return plan;
}

std::string CheckNewName(const std::string& text, const std::vector<std::string>* siblings) {
  if (text.empty()) return "不能为空";
  if (HasIllegalNameCharacter(text) || text == "." || text == "..") return "名字中存在非法字符";
  if (siblings && std::find(siblings->begin(), siblings->end(), text) != siblings->end()) return "名字已存在";
  return {};
}

std::string MakeNewName(const std::string& folderName, bool dotSeparator, int32_t rank, int32_t width,
                        const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? fileName : fileName.substr(dot + 1);
  // At most 127 characters and the closing NUL fit the buffer below. Rank 11 with width 3 gives
  // "012".
  const int clamped = std::clamp(width, -127, 127);
  char number[128];
  std::snprintf(number, sizeof number, "%0*d", clamped, rank + 1);
  return folderName + (dotSeparator ? "." : "_") + number + "." + extension;
}

}  // namespace velodoc
