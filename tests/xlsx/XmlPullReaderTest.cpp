// The pull reader under the workbook reader: the same events whatever the
// chunks the input comes in (down to one byte, so that every entity, line
// end and markup is cut somewhere), and failure for what is not well-formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/xlsx/XmlPullReader.h"

namespace velodoc {
namespace {

// A source handing out `xml` in chunks of at most `chunk` bytes; a chunk of
// 0 hands out 100 bytes at a time and fails after the first half.
XmlPullReader::Source SourceOf(const std::string& xml, size_t chunk) {
  return [xml, chunk, at = size_t{0}](char* out, size_t size) mutable -> long {
    if (chunk == 0 && at >= xml.size() / 2) return -1;
    const size_t n = std::min({size, chunk == 0 ? size_t{100} : chunk, xml.size() - at});
    std::memcpy(out, xml.data() + at, n);
    at += n;
    return static_cast<long>(n);
  };
}

// The events as one line each: "+name a=v" at a start, "-name" at an end,
// "'text'" for character data (pieces of one run joined), with the depth;
// "!" when the reader failed.
std::string Events(const std::string& xml, size_t chunk) {
  XmlPullReader reader(SourceOf(xml, chunk));
  std::string out;
  bool inText = false;
  for (;;) {
    const XmlPullReader::Event e = reader.Next();
    if (e == XmlPullReader::kText) {
      if (!inText) out += std::to_string(reader.Depth()) + "'";
      out += reader.Text();
      inText = true;
      continue;
    }
    if (inText) out += "'\n";
    inText = false;
    if (e == XmlPullReader::kDone) return out;
    if (e == XmlPullReader::kFailed) return out + "!";
    out += std::to_string(reader.Depth()) + (e == XmlPullReader::kStart ? "+" : "-");
    out += reader.LocalName();
    if (e == XmlPullReader::kStart)
      for (const auto& [name, value] : reader.Attributes()) out += " " + name + "=" + value;
    out += "\n";
  }
}

TEST(XmlPullReader, SameEventsInChunksOfAnySize) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE x [<!ENTITY e \"]>\">]>"
      "<x:sheet xmlns:x=\"u\" r='a&amp;b&#x4E2D;\r\n\tc'><!-- <not/> -->"
      "<c r=\"A1\"/><v>1 &lt; 2 &gt; 0 &quot;&apos; &#25991; &unknown; & a\r\nb\rc</v>"
      "<t><![CDATA[<raw> &amp;]]>tail</t></x:sheet>\n";
  const std::string expected =
      "0'\n'\n"
      "1+sheet xmlns:x=u r=a&b中  c\n"
      "2+c r=A1\n2-c\n"
      "2+v\n2'1 < 2 > 0 \"' 文 &unknown; & a\nb\nc'\n2-v\n"
      "2+t\n2'<raw> &amp;tail'\n2-t\n"
      "1-sheet\n0'\n'\n";
  for (const size_t chunk : {size_t{1}, size_t{2}, size_t{5}, xml.size()})
    EXPECT_EQ(Events(xml, chunk), expected) << "chunks of " << chunk;
}

TEST(XmlPullReader, WhatIsNotWellFormedFails) {
  const char* const cases[] = {
      "",                         // no element
      "just text",                //
      "<!-- only a comment -->",  //
      "<a>",                      // never closed
      "<a></b>",                  // closed by another name
      "<a><b></a></b>",           //
      "</a>",                     //
      "<a/></a>",                 //
      "<a x=1/>",                 // unquoted
      "<a x='1'y='2'/>",          // no blank between attributes
      "<a x/>",                   //
      "<a x=\"1/>",               // quote never closed
      "<1a/>",                    // no name
      "<a><b</a>",                // "<" inside a tag
      "<a/><",                    //
      "<a><!-- x</a>",            // comment never closed
      "<a><![CDATA[x</a>",        //
      "<![CDATA[x]]><a/>",        // character data outside every element
      "<a><!ELEMENT a></a>",      //
      "<a/ >",                    //
      "<a></a >x<?pi",            // instruction never closed
  };
  for (const char* xml : cases) {
    const std::string events = Events(xml, 3);
    EXPECT_EQ(events.empty() ? ' ' : events.back(), '!') << xml << "\n" << events;
  }
  EXPECT_EQ(Events("<a></a >", 3), "1+a\n1-a\n");
}

TEST(XmlPullReader, AFailingSourceFails) {
  const std::string xml = "<a>" + std::string(1000, 'x') + "</a>";
  const std::string events = Events(xml, 0);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), '!');
}

}  // namespace
}  // namespace velodoc
