/*
 * Turns a run's header and items into an XML document and back. Writing builds the whole document
 * in memory and saves it as the last step; reading loads the file first and then fills the
 * caller's header and list. Both directions rely on the same attribute names, but the reader
 * accepts attributes in any order. The elements do have an order: once a header is found, "items"
 * is looked for only behind it.
 */
#include "inspection/DetectResultFile.h"

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>
#include <string_view>

#include "core/NumberFormat.h"
#include "core/PathText.h"
#include "core/Xml.h"

namespace velodoc {

namespace {

int32_t IntOf(const pugi::xml_attribute& a) {
  return ParseIntLenient(a.value());
}

// The text is parsed as double and then narrowed. As files hold two decimals, an angle of 1.237 is
// written as 1.24 and comes back as 1.24.
float FloatOf(const pugi::xml_attribute& a) {
  return static_cast<float>(ParseDoubleAsAtof(a.value()));
}

// Every field starts at 0 (an empty path): a missing attribute reads as 0.
// The attributes are visited once in file order; an attribute named twice
// counts by its first appearance, as a look-up by name would find it.
void ReadHeader(pugi::xml_node node, DetectResultHeader& h) {
  h = DetectResultHeader{};
  // The struct's own default is 1, which would hide a missing version attribute.
  h.version = 0;
  unsigned seen = 0;
  for (const pugi::xml_attribute& a : node.attributes()) {
    const std::string_view name = a.name();
    // True once per bit: it tests the bit and sets it in one go. The first "path" finds seen 0,
    // sets it to 2 and is taken; a second one gets false, matches no other name and is ignored.
    // The name test must stay to the left of &&, or an attribute of another name would use up the
    // bit.
    auto first = [&seen](unsigned bit) { return !(seen & bit) && (seen |= bit); };
    if (name == "version" && first(1 << 0))
      h.version = IntOf(a);
    else if (name == "path" && first(1 << 1))
      h.path = a.value();
    else if (name == "searchcnt" && first(1 << 2))
      h.searchcnt = IntOf(a);
    else if (name == "detectcnt" && first(1 << 3))
      h.detectcnt = IntOf(a);
    else if (name == "type" && first(1 << 4))
      h.type = IntOf(a);
    else if (name == "validanglemax" && first(1 << 5))
      h.validanglemax = FloatOf(a);
    else if (name == "blackbordervalidareamax" && first(1 << 6))
      h.blackbordervalidareamax = FloatOf(a);
    else if (name == "stainsvalidareamax" && first(1 << 7))
      h.stainsvalidareamax = FloatOf(a);
    else if (name == "sizevalidflag" && first(1 << 8))
      h.sizevalidflag = IntOf(a);
    else if (name == "dpivalidflag" && first(1 << 9))
      h.dpivalidflag = IntOf(a);
  }
}

// Same scheme as ReadHeader, with its own bit numbers. No field needs resetting, since a new item
// already starts with zeros and an empty path.
DetectResultItem ReadItem(pugi::xml_node node) {
  DetectResultItem item;
  unsigned seen = 0;
  for (const pugi::xml_attribute& a : node.attributes()) {
    const std::string_view name = a.name();
    auto first = [&seen](unsigned bit) { return !(seen & bit) && (seen |= bit); };
    if (name == "path" && first(1 << 0))
      item.path = a.value();
    else if (name == "type" && first(1 << 1))
      item.type = IntOf(a);
    else if (name == "angle" && first(1 << 2))
      item.angle = FloatOf(a);
    else if (name == "whiteedge" && first(1 << 3))
      item.whiteedge = IntOf(a);
    else if (name == "manualproc" && first(1 << 4))
      item.manualproc = IntOf(a);
    else if (name == "blackborderarea" && first(1 << 5))
      item.blackborderarea = FloatOf(a);
    else if (name == "stainsarea" && first(1 << 6))
      item.stainsarea = FloatOf(a);
    else if (name == "isblankpage" && first(1 << 7))
      item.isblankpage = IntOf(a);
    else if (name == "textangle" && first(1 << 8))
      item.textangle = IntOf(a);
    else if (name == "sizetype" && first(1 << 9))
      item.sizetype = IntOf(a);
    else if (name == "w" && first(1 << 10))
      item.w = IntOf(a);
    else if (name == "h" && first(1 << 11))
      item.h = IntOf(a);
    else if (name == "dpi" && first(1 << 12))
      item.dpi = IntOf(a);
  }
  // Done before the item reaches the list, whose look-up compares paths exactly: a\1.jpg has to be
  // stored as a/1.jpg to be found under that name.
  std::replace(item.path.begin(), item.path.end(), '\\', '/');
  return item;
}

// The names must match those in ReadHeader letter for letter: one changed on this side only would
// read back as 0 or an empty path, without an error.
void WriteHeader(pugi::xml_node node, const DetectResultHeader& h) {
  AppendAttrInt(node, "version", h.version);
  AppendAttrText(node, "path", h.path.c_str());
  AppendAttrInt(node, "searchcnt", h.searchcnt);
  AppendAttrInt(node, "detectcnt", h.detectcnt);
  AppendAttrInt(node, "type", h.type);
  AppendAttrFloat2(node, "validanglemax", h.validanglemax);
  AppendAttrFloat2(node, "blackbordervalidareamax", h.blackbordervalidareamax);
  AppendAttrFloat2(node, "stainsvalidareamax", h.stainsvalidareamax);
  AppendAttrInt(node, "sizevalidflag", h.sizevalidflag);
  AppendAttrInt(node, "dpivalidflag", h.dpivalidflag);
}

// Every field is written whatever the item's type bits say, so values without a bit, such as
// whiteedge, survive a read followed by a write.
void WriteItem(pugi::xml_node node, const DetectResultItem& item) {
  AppendAttrText(node, "path", item.path.c_str());
  AppendAttrInt(node, "type", item.type);
  AppendAttrFloat2(node, "angle", item.angle);
  AppendAttrInt(node, "whiteedge", item.whiteedge);
  AppendAttrInt(node, "manualproc", item.manualproc);
  AppendAttrFloat2(node, "blackborderarea", item.blackborderarea);
  AppendAttrFloat2(node, "stainsarea", item.stainsarea);
  AppendAttrInt(node, "isblankpage", item.isblankpage);
  AppendAttrInt(node, "textangle", item.textangle);
  AppendAttrInt(node, "sizetype", item.sizetype);
  AppendAttrInt(node, "w", item.w);
  AppendAttrInt(node, "h", item.h);
  AppendAttrInt(node, "dpi", item.dpi);
}

}  // namespace

std::string DetectResultFileName(const std::string& sourceFolder, const std::tm& t) {
  char stamp[64];
  // tm counts years from 1900 and months from 0, so tm_year 100 prints as 2000 and tm_mon 0 as 01.
  // A usual stamp has 20 characters, and snprintf stops at the buffer's end in any case.
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d-%02d%02d%02d.xml", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return GetFileNameFromPath(sourceFolder) + stamp;
}

bool WriteDetectResultXml(const std::filesystem::path& path, const DetectResultHeader& header,
                          const CDetectResultList& list) {
  pugi::xml_document doc;
  pugi::xml_node root = NewXmlDocument(doc, "detectresult");
  WriteHeader(root.append_child("header"), header);
  pugi::xml_node items = root.append_child("items");
  // List order becomes document order, which is the order the reader appends in.
  for (const DetectResultItem& item : list) WriteItem(items.append_child("item"), item);
  return SaveXmlDocument(doc, path);
}

DetectFileRead ReadDetectResultXml(const std::filesystem::path& path, DetectResultHeader& header,
                                   CDetectResultList& list) {
  pugi::xml_document doc;
  if (!LoadXmlDocument(doc, path)) return DetectFileRead::kUnreadable;
  const pugi::xml_node root = doc.child("detectresult");
  if (!root) return DetectFileRead::kUnreadable;
  const pugi::xml_node head = root.child("header");
  if (head) ReadHeader(head, header);
  // next_sibling looks forward only, so an "items" element placed before the header is not found
  // and the result is kNoItems.
  const pugi::xml_node items = head ? head.next_sibling("items") : root.child("items");
  if (!items) return DetectFileRead::kNoItems;
  // Cleared only now that "items" is known to exist, so the returns above leave the caller's list
  // as it was. An empty "items" element gives an empty list and kItems.
  list.Clear();
  size_t count = 0;
  // A first pass only counts, so that the list can reserve its space once before the items are
  // appended.
  for (pugi::xml_node node = items.child("item"); node; node = node.next_sibling("item")) ++count;
  list.Reserve(count);
  for (pugi::xml_node node = items.child("item"); node; node = node.next_sibling("item")) {
    list.Append(ReadItem(node));
  }
  return DetectFileRead::kItems;
}

}  // namespace velodoc
