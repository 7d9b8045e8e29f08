#pragma once
// The small XML files of the configuration folder: UTF-8, always with the
// declaration <?xml version="1.0" encoding="UTF-8"?>, values as attributes
// written as C-locale text.
#include <filesystem>
#include <pugixml.hpp>
#include <string>

namespace velodoc {

// A new document with the declaration and an empty root element.
pugi::xml_node NewXmlDocument(pugi::xml_document& doc, const char* rootName);

// Saves through a temporary file beside the target; false on failure.
bool SaveXmlDocument(const pugi::xml_document& doc, const std::filesystem::path& path);

// Loads a document; false for a missing or malformed file.
bool LoadXmlDocument(pugi::xml_document& doc, const std::filesystem::path& path);

// Attribute writers: "%d", "%.1f", "%.2f", flags "0"/"1".
void SetAttrInt(pugi::xml_node node, const char* name, long long value);
void SetAttrFloat1(pugi::xml_node node, const char* name, double value);
void SetAttrFloat2(pugi::xml_node node, const char* name, double value);
void SetAttrFlag(pugi::xml_node node, const char* name, bool value);
void SetAttrText(pugi::xml_node node, const char* name, const std::string& value);

// The same for a node being built: the attribute is appended without a look
// for one of that name (a file of many elements is built in linear time).
void AppendAttrInt(pugi::xml_node node, const char* name, long long value);
void AppendAttrFloat2(pugi::xml_node node, const char* name, double value);
void AppendAttrText(pugi::xml_node node, const char* name, const char* value);

// Attribute readers: a missing attribute leaves `value` unchanged and gives false.
bool GetAttrInt(pugi::xml_node node, const char* name, int& value);
bool GetAttrFloat(pugi::xml_node node, const char* name, float& value);
bool GetAttrDouble(pugi::xml_node node, const char* name, double& value);
bool GetAttrText(pugi::xml_node node, const char* name, std::string& value);

}  // namespace velodoc
