#pragma once
// Templates: named snapshots of the processing settings, optionally with the
// main window's folder options, and its concurrency choice, one XML file
// with the root "config" each, directly in the configuration folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MainWindowServices.h"
#include "core/ProcessSettings.h"
#include "core/SettingRanges.h"

namespace velodoc {

// What a template is written from and read into.
struct TemplateState {
  ProcessSettings settings;
  MainFolderOptions folders;
  int concurrency = 0;  // the selected entry's worker count, 0 when none is selected
};

// The sections a new template holds: "filedir" with box 5145, "setting" with
// box 1182; "other" always.
struct TemplateSections {
  bool folders = true;
  bool settings = true;
};

enum class TemplateWrite {
  kWritten,
  kNothingChosen,  // both sections cleared: nothing written
  kFailed          // the file could not be written
};
inline constexpr const char* kTextChooseOneSection = "保存至少要选中一项.";

// Writes a template, replacing any file or link at `path` by a new file.
TemplateWrite WriteTemplateFile(const std::filesystem::path& path, const TemplateState& state,
                                TemplateSections sections);

// What a read found: a root "config" and which of its sections.
struct TemplateRead {
  bool config = false;
  bool folders = false;
  bool settings = false;
  bool other = false;
};

// Reads a template into `state`, searching forward only: "filedir" from the
// first child of "config", "setting" after it, "other" after that, and inside
// "setting" each operation element after the one found before; a missing
// element is skipped and leaves its fields. A missing attribute of a found
// element reads 0. Each value is stored as "保存设置" would take it
// (StoreSettingNumber): a clamped field on the nearer bound; a refused value,
// or a text that holds no number (NaN and infinity included), leaves the
// field as it was; a list choice or flag that is none of its items gives the
// field its default. A file that cannot be read, or has no root "config",
// changes nothing.
TemplateRead ReadTemplateFile(const std::filesystem::path& path, TemplateState& state);
// The same for a file's text already in memory.
TemplateRead ReadTemplateText(std::string_view text, TemplateState& state);

// The form of one attribute: a flag "1"/"0", "%d", "%.1f", "%.2f", or "%d" of
// a decimal field (truncated).
enum class TemplateForm { kFlag, kInt, kFixed1, kFixed2, kTruncated };

// One attribute: its name, its form and the record's field it carries, with
// the field's range (core/SettingRanges.h).
struct TemplateField {
  const char* attribute;
  TemplateForm form;
  const SettingField* setting;
};
struct TemplateElement {
  const char* name;
  std::vector<TemplateField> fields;
};
// The eighteen elements of "setting" with their attributes, in file order.
const std::vector<TemplateElement>& TemplateSettingElements();

// One listed template: the file and its name up to the last ".".
struct TemplateEntry {
  std::filesystem::path path;
  std::string displayName;
};
// The folder's top-level "*.xml" files (the extension in any case), in byte
// order of their names. Hidden names (a leading ".") and folders are not
// listed; a link to a file is.
std::vector<TemplateEntry> ListTemplates(const std::filesystem::path& folder);

// A new template's name.
enum class TemplateNameCheck { kOk, kEmpty, kIllegal };
inline constexpr const char* kTextNameEmpty = "文件名不能为空";
inline constexpr const char* kTextNameIllegal = "名字中存在非法字符";
// Empty; or holding one of * | \ : " < > ? /, a control character, or a
// leading "." (a hidden file the list would never show): illegal.
TemplateNameCheck CheckTemplateName(const std::string& name);

// "<folder>/<name>.xml" for a legal name, when the folder is an absolute path
// and the file lies directly in it; nothing otherwise.
std::optional<std::filesystem::path> TemplatePath(const std::filesystem::path& folder,
                                                  const std::string& name);

// Removes a listed template: the entry itself (a link, never what it points
// to). False when it is gone already, is a folder, or cannot be removed.
bool DeleteTemplateEntry(const std::filesystem::path& path);

}  // namespace velodoc
