/*
 * Round-trips a small XML document through a temporary file, checking both the raw text and the
 * values read back, then expects loading to fail for malformed text, an absent path and a
 * directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/Xml.h"

using namespace velodoc;
namespace fs = std::filesystem;

TEST(Xml, DeclarationAndRoundTrip) {
  const fs::path file = fs::temp_directory_path() / ("velodoc_xml_" + std::to_string(::getpid()) + ".xml");
  pugi::xml_document doc;
  pugi::xml_node root = NewXmlDocument(doc, "config");
  pugi::xml_node e = root.append_child("rmbkcolor");
  SetAttrInt(e, "bright", 40);
  SetAttrFloat2(e, "colorsatuation", 0.15);
  SetAttrFlag(e, "on", true);
  ASSERT_TRUE(SaveXmlDocument(doc, file));

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // With position 0, rfind can match only at the very start, so this is a prefix test.
  EXPECT_EQ(text.str().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>", 0), 0u) << text.str();
  // Searching from index 1 skips the declaration at index 0, so any hit would be a second one.
  EXPECT_EQ(text.str().find("<?xml", 1), std::string::npos) << "one declaration";
  EXPECT_NE(text.str().find("colorsatuation=\"0.15\""), std::string::npos);

  pugi::xml_document back;
  ASSERT_TRUE(LoadXmlDocument(back, file));
  pugi::xml_node b = back.child("config").child("rmbkcolor");
  // The 9 is a sentinel: a failed read must leave its output argument unchanged.
  int bright = 0, on = 0, missing = 9;
  float sat = 0;
  EXPECT_TRUE(GetAttrInt(b, "bright", bright));
  EXPECT_TRUE(GetAttrInt(b, "on", on));
  EXPECT_TRUE(GetAttrFloat(b, "colorsatuation", sat));
  EXPECT_FALSE(GetAttrInt(b, "nothere", missing));
  EXPECT_EQ(bright, 40);
  EXPECT_EQ(on, 1);
  EXPECT_FLOAT_EQ(sat, 0.15f);
  EXPECT_EQ(missing, 9);
  fs::remove(file);
}

TEST(Xml, MalformedFileIsRefused) {
  const fs::path file = fs::temp_directory_path() / ("velodoc_bad_" + std::to_string(::getpid()) + ".xml");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(file) << "<config><a x=\"1\"></config";
  pugi::xml_document doc;
  EXPECT_FALSE(LoadXmlDocument(doc, file));
  EXPECT_FALSE(LoadXmlDocument(doc, file.string() + ".missing"));
  EXPECT_FALSE(LoadXmlDocument(doc, fs::temp_directory_path())) << "a folder";
  fs::remove(file);
}
