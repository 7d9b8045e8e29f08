/*
 * Creates, saves and loads pugixml documents and converts attribute values to and from text. The
 * Set writers replace an attribute or add it, the Append writers add without looking, and in both
 * groups numbers are formatted first and then passed to the group's text writer. The readers touch
 * the caller's value only when the attribute exists, so a default can be put there beforehand.
 * Saving hands a writing callback to ReplaceFileAtomically, and the callback's result says whether
 * the temporary file was written completely.
 */
#include "core/Xml.h"

#include <fstream>
#include <system_error>

#include "core/Files.h"
#include "core/NumberFormat.h"

namespace velodoc {

pugi::xml_node NewXmlDocument(pugi::xml_document& doc, const char* rootName) {
  // Empties the document first, so node handles taken from it earlier are no longer valid.
  doc.reset();
  // pugixml writes the encoding only when the declaration node says so.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  return doc.append_child(rootName);
}

bool SaveXmlDocument(const pugi::xml_document& doc, const std::filesystem::path& path) {
  // The declaration is written here, once, whatever the document holds: a
  // declaration node of the document (a new one, or one read from a file) is
  // left out, so that no file gets two.
  return ReplaceFileAtomically(path, [&doc](const std::filesystem::path& tmp) {
    // Binary mode keeps each "\n" a single byte on Windows too.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
      if (node.type() != pugi::node_declaration)
        node.print(out, "  ", pugi::format_default, pugi::encoding_utf8);
    }
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the stream state tested next.
    out.close();
    return static_cast<bool>(out);
  });
}

bool LoadXmlDocument(pugi::xml_document& doc, const std::filesystem::path& path) {
  // A folder opens as a file of a nonsensical size: only regular files are read.
  std::error_code ec;
  // With the error code a failed query counts as "not a regular file" instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  pugi::xml_parse_result r = doc.load_file(path.c_str());
  return static_cast<bool>(r);
}

void SetAttrText(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value.c_str());
}
void SetAttrInt(pugi::xml_node node, const char* name, long long value) {
  SetAttrText(node, name, FormatInt(value));
}
void SetAttrFloat1(pugi::xml_node node, const char* name, double value) {
  SetAttrText(node, name, FormatFloat1(value));
}
void SetAttrFloat2(pugi::xml_node node, const char* name, double value) {
  SetAttrText(node, name, FormatFloat2(value));
}
void SetAttrFlag(pugi::xml_node node, const char* name, bool value) {
  SetAttrText(node, name, value ? "1" : "0");
}

// Calling this twice with one name leaves two attributes of that name on the node.
void AppendAttrText(pugi::xml_node node, const char* name, const char* value) {
  node.append_attribute(name).set_value(value);
}
void AppendAttrInt(pugi::xml_node node, const char* name, long long value) {
  // The temporary string lives to the end of the statement, and pugixml copies the text.
  AppendAttrText(node, name, FormatInt(value).c_str());
}
void AppendAttrFloat2(pugi::xml_node node, const char* name, double value) {
  AppendAttrText(node, name, FormatFloat2(value).c_str());
}

bool GetAttrText(pugi::xml_node node, const char* name, std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  value = a.value();
  return true;
}
bool GetAttrInt(pugi::xml_node node, const char* name, int& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  // True says that the attribute is there, not that its text was a number.
  value = ParseIntLenient(a.value());
  return true;
}
bool GetAttrDouble(pugi::xml_node node, const char* name, double& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  value = ParseDoubleLenient(a.value());
  return true;
}
bool GetAttrFloat(pugi::xml_node node, const char* name, float& value) {
  double d = value;
  if (!GetAttrDouble(node, name, d)) return false;
  value = static_cast<float>(d);
  return true;
}

}  // namespace velodoc
