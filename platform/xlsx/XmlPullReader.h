#pragma once
// A pull reader of one XML part that takes its input a chunk at a time, so
// that reading a part costs memory for its largest single piece of markup
// and the names of the elements open, never for the whole part. It checks
// what a well-formed part needs (every element closed by its own name,
// quoted attributes, no stray markup, at least one element) and reports
// start tags with their attributes, end tags and character data, with the
// predefined and numeric entities decoded and line ends made "\n". A tag
// without content reports its start, then its end. Comments, processing
// instructions and a document type are passed over. The input is UTF-8; an
// initial byte-order mark is skipped.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velodoc {

class XmlPullReader {
 public:
  // Fills `out` with at most `size` bytes: the count, 0 at the end of the
  // input, below 0 on a failure.
  using Source = std::function<long(char* out, size_t size)>;
  enum Event { kStart, kEnd, kText, kDone, kFailed };

  explicit XmlPullReader(Source source);

  // The next event; kDone once the input ended well-formed, kFailed (from
  // then on) when it is not or the source failed.
  Event Next();

  // Start and end: the element's name without its namespace prefix.
  std::string_view LocalName() const;
  // Start: the value of the attribute of that exact name, "" without one.
  std::string_view Attribute(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Attributes() const { return m_attributes; }
  // Text: a piece of character data; a long run may come in several pieces.
  std::string_view Text() const { return m_text; }
  // Start and end: the element's depth (1 for the document element); text:
  // the depth of the element around it (0 outside every element).
  size_t Depth() const { return m_eventDepth; }

 private:
  bool More();
  bool Available(size_t n);
  bool StartsWith(std::string_view what);
  bool Find(std::string_view what, size_t from, size_t& at);
  bool FindTagEnd(bool documentType, size_t& end);
  bool Markup(Event& event);
  Event StartTag(size_t end);
  Event EndTag(size_t end);
  bool CharacterData(Event& event);
  void Push();
  void Pop();
  Event Fail();

  Source m_source;
  std::string m_buffer;
  size_t m_pos = 0;  // the first byte not yet read in m_buffer
  bool m_ended = false;
  bool m_failed = false;
  bool m_started = false;
  bool m_pendingEnd = false;
  bool m_sawElement = false;
  std::string m_open;  // the open elements' names, each followed by '\0'
  size_t m_depth = 0;
  size_t m_eventDepth = 0;
  std::string m_name;
  std::vector<std::pair<std::string, std::string>> m_attributes;
  std::string m_text;
};

}  // namespace velodoc
