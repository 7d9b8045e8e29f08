#include "inspection/DetectResultFile.h"

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>

#include "core/NumberFormat.h"
#include "core/PathText.h"
#include "core/Xml.h"

namespace velodoc {

namespace {

int32_t IntAttr(pugi::xml_node node, const char* name) {
  return ParseIntLenient(node.attribute(name).value());  // missing: "" gives 0
}

float FloatAttr(pugi::xml_node node, const char* name) {
  return static_cast<float>(ParseDoubleAsAtof(node.attribute(name).value()));
}

void ReadHeader(pugi::xml_node node, DetectResultHeader& h) {
  h.version = IntAttr(node, "version");
  h.path = node.attribute("path").value();
  h.searchcnt = IntAttr(node, "searchcnt");
  h.detectcnt = IntAttr(node, "detectcnt");
  h.type = IntAttr(node, "type");
  h.validanglemax = FloatAttr(node, "validanglemax");
  h.blackbordervalidareamax = FloatAttr(node, "blackbordervalidareamax");
  h.stainsvalidareamax = FloatAttr(node, "stainsvalidareamax");
  h.sizevalidflag = IntAttr(node, "sizevalidflag");
  h.dpivalidflag = IntAttr(node, "dpivalidflag");
}

DetectResultItem ReadItem(pugi::xml_node node) {
  DetectResultItem item;
  item.path = node.attribute("path").value();
  std::replace(item.path.begin(), item.path.end(), '\\', '/');
  item.type = IntAttr(node, "type");
  item.angle = FloatAttr(node, "angle");
  item.whiteedge = IntAttr(node, "whiteedge");
  item.manualproc = IntAttr(node, "manualproc");
  item.blackborderarea = FloatAttr(node, "blackborderarea");
  item.stainsarea = FloatAttr(node, "stainsarea");
  item.isblankpage = IntAttr(node, "isblankpage");
  item.textangle = IntAttr(node, "textangle");
  item.sizetype = IntAttr(node, "sizetype");
  item.w = IntAttr(node, "w");
  item.h = IntAttr(node, "h");
  item.dpi = IntAttr(node, "dpi");
  return item;
}

void WriteHeader(pugi::xml_node node, const DetectResultHeader& h) {
  SetAttrInt(node, "version", h.version);
  SetAttrText(node, "path", h.path);
  SetAttrInt(node, "searchcnt", h.searchcnt);
  SetAttrInt(node, "detectcnt", h.detectcnt);
  SetAttrInt(node, "type", h.type);
  SetAttrFloat2(node, "validanglemax", h.validanglemax);
  SetAttrFloat2(node, "blackbordervalidareamax", h.blackbordervalidareamax);
  SetAttrFloat2(node, "stainsvalidareamax", h.stainsvalidareamax);
  SetAttrInt(node, "sizevalidflag", h.sizevalidflag);
  SetAttrInt(node, "dpivalidflag", h.dpivalidflag);
}

void WriteItem(pugi::xml_node node, const DetectResultItem& item) {
  SetAttrText(node, "path", item.path);
  SetAttrInt(node, "type", item.type);
  SetAttrFloat2(node, "angle", item.angle);
  SetAttrInt(node, "whiteedge", item.whiteedge);
  SetAttrInt(node, "manualproc", item.manualproc);
  SetAttrFloat2(node, "blackborderarea", item.blackborderarea);
  SetAttrFloat2(node, "stainsarea", item.stainsarea);
  SetAttrInt(node, "isblankpage", item.isblankpage);
  SetAttrInt(node, "textangle", item.textangle);
  SetAttrInt(node, "sizetype", item.sizetype);
  SetAttrInt(node, "w", item.w);
  SetAttrInt(node, "h", item.h);
  SetAttrInt(node, "dpi", item.dpi);
}

}  // namespace

std::string DetectResultFileName(const std::string& sourceFolder, const std::tm& t) {
  char stamp[64];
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
  const pugi::xml_node items = head ? head.next_sibling("items") : root.child("items");
  if (!items) return DetectFileRead::kNoItems;
  list.Clear();
  for (pugi::xml_node node = items.child("item"); node; node = node.next_sibling("item")) {
    list.Append(ReadItem(node));
  }
  return DetectFileRead::kItems;
}

}  // namespace velodoc
