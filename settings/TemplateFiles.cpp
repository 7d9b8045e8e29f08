/*
 * Writes, reads, lists and deletes template files, XML documents that hold a TemplateState. One
 * table, built by MakeSettingElements, drives both directions: each field in it ties an XML
 * attribute to a process setting and to the form in which it is written. The writer puts
 * "filedir", "setting" and "other" under "config" in that order, and the reader looks for them in
 * the same order without going back. The reader changes only the parts it finds and reports which
 * these were, so a caller fills the state with current values first.
 */
#include "settings/TemplateFiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <system_error>
#include <type_traits>

#include "core/Files.h"
#include "core/NumberFormat.h"
#include "core/Xml.h"

namespace velodoc {

namespace fs = std::filesystem;

namespace {

// The lookups run while the table is built, so a misspelt name stops the program the first time a
// setting section is written or read, not just when that field is used.
const SettingField* Setting(const char* name) {
  const SettingField* field = FindSettingField(name);
  if (!field) std::abort();  // every attribute names a field of the table
  return field;
}

// The group and field names are joined as strings: TEMPLATE_FIELD(dpi, on, kInt) gives the
// attribute "on", the form kInt and the field "dpi.on". The spelling therefore has to be the
// settings table's own. It is also what stands in the file, so renaming a field cuts it off from
// templates already saved.
#define TEMPLATE_FIELD(group, name, form)                \
  TemplateField {                                        \
#name, TemplateForm::form, Setting(#group "." #name) \
  }

std::vector<TemplateElement> MakeSettingElements() {
#define F(name, form) TEMPLATE_FIELD(rmbkcolor, name, form)
  TemplateElement rmbkcolor{
      "rmbkcolor",
      {F(on, kFlag), F(bright, kInt), F(contrast, kInt), F(curve, kInt), F(strenstyle, kInt),
       F(keepcontentcolor, kFlag), F(allpic, kFlag), F(colordelta, kInt), F(colorsatuation, kFixed2),
       F(rmcolortype, kInt), F(illstration, kInt), F(illstrationcontrast, kInt), F(illstrationbright, kInt)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(autocontrast, name, form)
  TemplateElement autocontrast{"autocontrast", {F(on, kInt), F(high, kFixed1), F(low, kFixed1)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(rmblackboard, name, form)
  TemplateElement rmblackboard{"rmblackboard",
                               {F(on, kInt), F(ratioarea, kFixed1), F(threshold, kInt),
                                F(whiteframewid, kFixed1), F(includecolorpixel, kFlag)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(rmblackborder, name, form)
  TemplateElement rmblackborder{
      "rmblackborder",
      {F(on, kInt), F(threhold, kInt), F(type, kInt), F(region, kInt), F(left, kTruncated),
       F(top, kTruncated), F(right, kTruncated), F(bottom, kTruncated), F(ratio, kFixed1),
       F(ignorelefttop, kTruncated), F(ignorerighttop, kTruncated), F(ignoreleftbottom, kTruncated),
       F(ignorerightbottom, kTruncated), F(ignoreseal, kFlag), F(senseimprove, kFlag)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(correct, name, form)
  TemplateElement correct{
      "correct",
      {F(on, kFlag), F(method, kInt), F(angle, kInt), F(fillcolor, kInt), F(textdirecthor, kFlag),
       F(keepsize, kFlag), F(autotryother, kInt), F(inter, kInt)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(center, name, form)
  TemplateElement center{
      "center",
      {F(on, kInt), F(type, kInt), F(checkscalehor, kFixed1), F(checkscalever, kFixed1), F(allobj, kFlag)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(cutwhite, name, form)
  TemplateElement cutwhite{
      "cutwhite",
      {F(on, kFlag), F(checkscale, kFixed1), F(threholdtype, kInt), F(threhold, kInt), F(margin, kInt)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(cutbybkcolor, name, form)
  TemplateElement cutbybkcolor{
      "cutbybkcolor",
      {F(on, kFlag), F(red, kFlag), F(yellow, kFlag), F(green, kFlag), F(cyan, kFlag), F(blue, kFlag),
       F(purple, kFlag), F(black, kFlag), F(white, kFlag), F(margin, kFixed1), F(contentratio, kFixed1),
       F(skipwhite, kFlag), F(magrinunit, kInt), F(blackonlytext, kInt), F(areamaxcancel, kFixed1),
       F(searchtype, kInt)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(bindhole, name, form)
  TemplateElement bindhole{
      "bindhole",
      {F(on, kInt), F(left, kInt), F(right, kInt), F(top, kInt), F(bottom, kInt), F(areamin, kFixed1),
       F(areamax, kFixed1), F(radius, kInt), F(ignorelefttop, kInt), F(ignorerighttop, kInt),
       F(ignoreleftbottom, kInt), F(ignorerightbottom, kInt), F(backtype, kInt), F(colordelta, kInt),
       F(thresholdmin, kInt), F(thresholdmax, kInt), F(fillcolor, kInt), F(usedalitedimage, kFlag)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(rmstains, name, form)
  TemplateElement rmstains{"rmstains",
                           {F(on, kInt), F(areamax, kFixed1), F(threhold, kInt), F(usedalitedimage, kFlag)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(rmredseal, name, form)
  TemplateElement rmredseal{"rmredseal",
                            {F(on, kInt), F(type, kInt), F(area, kInt), F(erase, kInt), F(textstren, kInt)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(strenredseal, name, form)
  TemplateElement strenredseal{"strenredseal",
                               {F(on, kInt), F(type, kInt), F(area, kInt), F(strenvalue, kInt)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(rmblankpage, name, form)
  TemplateElement rmblankpage{
      "rmblankpage",
      {F(on, kInt), F(type, kInt), F(threhold, kInt), F(contentpercent, kFixed1), F(textpercent, kFixed1)}};
#undef F
#define F(name, form) TEMPLATE_FIELD(modifycolor, name, form)
  TemplateElement modifycolor{"modifycolor", {F(on, kInt), F(bkcolor, kInt), F(ignorepic, kInt)}};
#undef F
  TemplateElement rotatetextdirect{"rotatetextdirect", {TEMPLATE_FIELD(rotatetextdirect, on, kInt)}};
#define F(name, form) TEMPLATE_FIELD(output, name, form)
  TemplateElement output{"output",
                         {F(on, kInt), F(sizetype, kInt), F(widpixel, kInt), F(heipixel, kInt),
                          F(fillcolor, kInt), F(maintainhw, kInt)}};
#undef F
  TemplateElement dpi{"dpi", {TEMPLATE_FIELD(dpi, on, kInt), TEMPLATE_FIELD(dpi, dst, kInt)}};
#define F(name, form) TEMPLATE_FIELD(filesave, name, form)
  TemplateElement filesave{"filesave", {F(jpgquality, kInt), F(retaincolor, kFlag), F(tiffcompress, kInt)}};
#undef F
  // This is the order of the elements in the file, and the reader only searches forward. Were dpi
  // moved before output here, a file saved with output first would lose its output values: once
  // dpi has been found, the search does not return to output.
  return {rmbkcolor,   autocontrast, rmblackboard,     rmblackborder, correct,   center,
          cutwhite,    cutbybkcolor, bindhole,         rmstains,      rmredseal, strenredseal,
          rmblankpage, modifycolor,  rotatetextdirect, output,        dpi,       filesave};
}
#undef TEMPLATE_FIELD

// "%d" of a decimal field: its whole part, held within the int range.
long long TruncatedValue(float value) {
  if (!std::isfinite(value)) return 0;
  // Cuts towards zero: 7.9 gives 7 and -7.9 gives -7. The comparisons are made in double, where
  // the int32 limits are exact; 3000000000 becomes 2147483647.
  const double t = std::trunc(static_cast<double>(value));
  if (t > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (t < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<long long>(t);
}

// The variant holds a pointer to the field, and the field's type decides before the form does. For
// a float, kInt and kTruncated both give the whole part, so 12.5 is written as 12. For other types
// every form but kFlag writes a signed integer, so a 32-bit value with all bits set comes out as
// -1.
std::string FormatField(TemplateForm form, const SettingRef& ref) {
  return std::visit(
      [form](auto* p) -> std::string {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, float>) {
          switch (form) {
            case TemplateForm::kFixed1: return FormatFloat1(*p);
            case TemplateForm::kFixed2: return FormatFloat2(*p);
            case TemplateForm::kFlag: return *p != 0 ? "1" : "0";
            default: return FormatInt(TruncatedValue(*p));
          }
        } else {
          if (form == TemplateForm::kFlag) return *p != 0 ? "1" : "0";
          // COLORREF values are written as the signed "%d" of their bits.
          return FormatInt(static_cast<int32_t>(*p));
        }
      },
      ref);
}

// Flags and "%d" (the T fields too) are read as integers, the others as
// decimals.
void StoreField(ProcessSettings& settings, const TemplateField& f, const char* text) {
  const bool integer = f.form != TemplateForm::kFixed1 && f.form != TemplateForm::kFixed2;
  StoreSettingText(settings, *f.setting, text, integer);
}

// The next element of that name after `after` (from the first child when
// `after` is null).
pugi::xml_node FindForward(pugi::xml_node parent, pugi::xml_node after, const char* name) {
  // A given `after` fixes the place, and `parent` counts only when it is null. Comments and text
  // between the elements are passed over by the type test, and names must match in case.
  for (pugi::xml_node n = after ? after.next_sibling() : parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0) return n;
  return {};
}

bool Flag(pugi::xml_node n, const char* name) {
  return ParseIntLenient(n.attribute(name).value()) != 0;
}

bool EndsWithXml(const std::string& name) {
  // Four bytes are enough here, so ".xml" alone passes; ListTemplates drops names that start with
  // a dot before it asks.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".xml";
}

}  // namespace

const std::vector<TemplateElement>& TemplateSettingElements() {
  static const std::vector<TemplateElement> elements = MakeSettingElements();
  return elements;
}

TemplateWrite WriteTemplateFile(const fs::path& path, const TemplateState& state, TemplateSections sections) {
  // Refused before the file is touched, so an existing template is not replaced by one holding
  // only "other".
  if (!sections.folders && !sections.settings) return TemplateWrite::kNothingChosen;
  pugi::xml_document doc;
  pugi::xml_node root = NewXmlDocument(doc, "config");
  if (sections.folders) {
    pugi::xml_node d = root.append_child("filedir");
    // The file states the opposite of the field: saving to a new folder stores a false flag here,
    // and the reader turns it back.
    SetAttrFlag(d, "savetoprevdir", !state.folders.saveToNewFolder);
    SetAttrFlag(d, "includesubdir", state.folders.includeSubDirs);
    SetAttrFlag(d, "allreprocess", state.folders.reprocessAll);
    SetAttrText(d, "pathsrc", PathToUtf8(state.folders.sourceFolder));
    SetAttrText(d, "pathdst", PathToUtf8(state.folders.destFolder));
  }
  if (sections.settings) {
    pugi::xml_node setting = root.append_child("setting");
    ProcessSettings settings = state.settings;  // the accessors want a mutable record
    for (const TemplateElement& element : TemplateSettingElements()) {
      pugi::xml_node e = setting.append_child(element.name);
      for (const TemplateField& f : element.fields)
        SetAttrText(e, f.attribute, FormatField(f.form, f.setting->ref(settings)));
    }
  }
  // Written whatever sections were chosen, and last, where the reader expects it. A count of 0 or
  // less is saved as 2.
  SetAttrInt(root.append_child("other"), "concurrent", state.concurrency > 0 ? state.concurrency : 2);
  return SaveXmlDocument(doc, path) ? TemplateWrite::kWritten : TemplateWrite::kFailed;
}

namespace {

TemplateRead ReadTemplateDocument(const pugi::xml_document& doc, TemplateState& state) {
  TemplateRead read;
  const pugi::xml_node config = doc.document_element();
  if (!config || std::strcmp(config.name(), "config") != 0) return read;
  read.config = true;

  // Null at first, so a search starts at the first child until a section is found, and after that
  // section from then on. With "filedir" missing, "setting" is still found from the start; with
  // "filedir" placed after it, "setting" is missed.
  pugi::xml_node last;
  if (pugi::xml_node d = FindForward(config, last, "filedir")) {
    read.folders = true;
    last = d;
    state.folders.saveToNewFolder = !Flag(d, "savetoprevdir");
    state.folders.includeSubDirs = Flag(d, "includesubdir");
    state.folders.reprocessAll = Flag(d, "allreprocess");
    state.folders.sourceFolder = PathFromUtf8(d.attribute("pathsrc").value());
    state.folders.destFolder = PathFromUtf8(d.attribute("pathdst").value());
  }
  if (pugi::xml_node setting = FindForward(config, last, "setting")) {
    read.settings = true;
    last = setting;
    pugi::xml_node lastElement;
    for (const TemplateElement& element : TemplateSettingElements()) {
      pugi::xml_node e = FindForward(setting, lastElement, element.name);
      // A missing element leaves its settings as the caller filled them and does not move
      // lastElement, so the next name is searched from the same place.
      if (!e) continue;
      lastElement = e;
      for (const TemplateField& f : element.fields)
        StoreField(state.settings, f, e.attribute(f.attribute).value());
    }
  }
  if (pugi::xml_node other = FindForward(config, last, "other")) {
    read.other = true;
    state.concurrency = ParseIntLenient(other.attribute("concurrent").value());
  }
  return read;
}

}  // namespace

TemplateRead ReadTemplateFile(const fs::path& path, TemplateState& state) {
  pugi::xml_document doc;
  if (!LoadXmlDocument(doc, path)) return {};
  return ReadTemplateDocument(doc, state);
}

TemplateRead ReadTemplateText(std::string_view text, TemplateState& state) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return {};
  return ReadTemplateDocument(doc, state);
}

std::vector<TemplateEntry> ListTemplates(const fs::path& folder) {
  std::vector<std::pair<std::string, TemplateEntry>> found;
  std::error_code ec;
  if (folder.empty()) return {};
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (name.empty() || name.front() == '.' || !EndsWithXml(name)) continue;
    // A separate error code, since one entry whose status fails must not end the loop, which stops
    // on `ec`.
    std::error_code sec;
    if (!fs::is_regular_file(it->status(sec))) continue;  // follows a link; folders are skipped
    // Only the last extension is cut off the shown name: "a.b.xml" is listed as "a.b".
    found.push_back({name, TemplateEntry{it->path(), name.substr(0, name.rfind('.'))}});
  }
  // Sorted by the bytes of the full name, so "B.xml" comes before "a.xml" and the order does not
  // depend on the directory's.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TemplateEntry> entries;
  entries.reserve(found.size());
  for (auto& f : found) entries.push_back(std::move(f.second));
  return entries;
}

TemplateNameCheck CheckTemplateName(const std::string& name) {
  if (name.empty()) return TemplateNameCheck::kEmpty;
  // ListTemplates skips names with a leading dot, so such a template could be saved but not
  // listed.
  if (name.front() == '.') return TemplateNameCheck::kIllegal;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return TemplateNameCheck::kIllegal;
    if (std::strchr("*|\\:\"<>?/", c) != nullptr) return TemplateNameCheck::kIllegal;
  }
  return TemplateNameCheck::kOk;
}

std::optional<fs::path> TemplatePath(const fs::path& folder, const std::string& name) {
  if (CheckTemplateName(name) != TemplateNameCheck::kOk) return std::nullopt;
  if (folder.empty() || !folder.is_absolute()) return std::nullopt;
  // A folder given with a trailing separator has an empty last part, and its parent_path is the
  // same folder without it: "/data/cfg/" becomes "/data/cfg". Otherwise the comparison with
  // path.parent_path() below would fail.
  const fs::path base = folder.has_filename() ? folder : folder.parent_path();
  fs::path path = base / PathFromUtf8(name + ".xml");
  // Holds the result to a single component directly below the folder.
  if (path.parent_path() != base || path.filename() != PathFromUtf8(name + ".xml")) return std::nullopt;
  return path;
}

bool DeleteTemplateEntry(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is removed as a link. Real folders
  // are refused because fs::remove would delete an empty one.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return false;
  return fs::remove(path, ec) && !ec;
}

}  // namespace velodoc
