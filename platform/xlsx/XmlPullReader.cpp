#include "platform/xlsx/XmlPullReader.h"

#include <algorithm>
#include <charconv>

#include "core/Utf16.h"

namespace velodoc {
namespace {

constexpr size_t kChunk = 64 * 1024;
// The longest entity reference decoded: "&#x0010FFFF;" less its "&".
constexpr size_t kLongestEntity = 12;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameChar(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80) return true;
  return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

size_t NameEnd(std::string_view text, size_t at) {
  size_t i = at;
  while (i < text.size() && IsNameChar(text[i], i == at)) ++i;
  return i;
}

size_t SkipSpace(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// The character of a predefined or numeric entity (`name` without "&" and
// ";"); false for any other, which then stays as written.
bool AppendEntity(std::string_view name, std::string& out) {
  static constexpr std::pair<std::string_view, char> kPredefined[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : kPredefined) {
    if (name == entity) {
      out += c;
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  uint32_t code = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  AppendUtf8(out, code);
  return true;
}

// Character data as read: entities decoded (unless `raw`), "\r\n" and "\r"
// made "\n", and in an attribute value every blank made a space.
void AppendDecoded(std::string_view text, bool raw, bool attribute, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&' && !raw) {
      const size_t semi = text.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= kLongestEntity &&
          AppendEntity(text.substr(i + 1, semi - i - 1), out)) {
        i = semi;
        continue;
      }
    }
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
    } else {
      out += attribute && (c == '\n' || c == '\t') ? ' ' : c;
    }
  }
}

}  // namespace

XmlPullReader::XmlPullReader(Source source) : m_source(std::move(source)) {}

std::string_view XmlPullReader::LocalName() const {
  const size_t colon = m_name.rfind(':');
  return colon == std::string::npos ? std::string_view(m_name) : std::string_view(m_name).substr(colon + 1);
}

std::string_view XmlPullReader::Attribute(std::string_view name) const {
  for (const auto& [n, value] : m_attributes)
    if (n == name) return value;
  return {};
}

XmlPullReader::Event XmlPullReader::Fail() {
  m_failed = true;
  return kFailed;
}

// Appends the next chunk, first dropping what was read: false at the end of
// the input or on a failure of the source.
bool XmlPullReader::More() {
  if (m_ended || m_failed) return false;
  m_buffer.erase(0, m_pos);
  m_pos = 0;
  const size_t kept = m_buffer.size();
  m_buffer.resize(kept + kChunk);
  const long got = m_source(m_buffer.data() + kept, kChunk);
  m_buffer.resize(kept + (got > 0 ? static_cast<size_t>(got) : 0));
  if (got < 0) m_failed = true;
  if (got == 0) m_ended = true;
  return got > 0;
}

bool XmlPullReader::Available(size_t n) {
  while (m_buffer.size() - m_pos < n)
    if (!More()) return false;
  return true;
}

bool XmlPullReader::StartsWith(std::string_view what) {
  return Available(what.size()) && std::string_view(m_buffer).substr(m_pos, what.size()) == what;
}

// `at`: the offset from m_pos of `what`, searched from offset `from` on.
bool XmlPullReader::Find(std::string_view what, size_t from, size_t& at) {
  for (;;) {
    const size_t found = m_buffer.find(what, m_pos + from);
    if (found != std::string::npos) {
      at = found - m_pos;
      return true;
    }
    const size_t have = m_buffer.size() - m_pos;
    if (have + 1 > what.size()) from = std::max(from, have + 1 - what.size());
    if (!More()) return false;
  }
}

// `end`: the offset from m_pos of the ">" that closes the markup there,
// passing over quoted text (and in a document type its internal subset).
bool XmlPullReader::FindTagEnd(bool documentType, size_t& end) {
  char quote = 0;
  int subset = 0;
  for (size_t i = 1;; ++i) {
    if (m_pos + i >= m_buffer.size() && !More()) return false;
    const char c = m_buffer[m_pos + i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (documentType && (c == '[' || c == ']')) {
      subset += c == '[' ? 1 : -1;
    } else if (c == '>' && subset <= 0) {
      end = i;
      return true;
    } else if (c == '<' && !documentType) {
      return false;
    }
  }
}

void XmlPullReader::Push() {
  m_open += m_name;
  m_open += '\0';
  m_eventDepth = ++m_depth;
}

void XmlPullReader::Pop() {
  const size_t last = m_open.size() >= 2 ? m_open.rfind('\0', m_open.size() - 2) : std::string::npos;
  m_open.resize(last == std::string::npos ? 0 : last + 1);
  m_eventDepth = m_depth--;
}

XmlPullReader::Event XmlPullReader::Next() {
  if (m_failed) return kFailed;
  if (m_pendingEnd) {
    m_pendingEnd = false;
    Pop();
    return kEnd;
  }
  if (!m_started) {
    m_started = true;
    if (StartsWith("\xEF\xBB\xBF")) m_pos += 3;
  }
  for (;;) {
    if (!Available(1)) {
      if (m_failed || m_depth > 0 || !m_sawElement) return Fail();
      return kDone;
    }
    Event event = kDone;
    if (m_buffer[m_pos] == '<' ? Markup(event) : CharacterData(event)) return event;
    if (m_failed) return kFailed;
  }
}

// True with `event` set when the markup at m_pos gives one; false when it
// is passed over (or on a failure, which is then recorded).
bool XmlPullReader::Markup(Event& event) {
  const auto fail = [&] {
    event = Fail();
    return true;
  };
  size_t end = 0;
  if (!Available(2)) return fail();
  const char second = m_buffer[m_pos + 1];
  if (second == '?') {
    if (!Find("?>", 2, end)) return fail();
    m_pos += end + 2;
    return false;
  }
  if (second == '!') {
    if (StartsWith("<!--")) {
      if (!Find("-->", 4, end)) return fail();
      m_pos += end + 3;
      return false;
    }
    if (StartsWith("<![CDATA[")) {
      if (m_depth == 0 || !Find("]]>", 9, end)) return fail();
      m_text.clear();
      AppendDecoded(std::string_view(m_buffer).substr(m_pos + 9, end - 9), true, false, m_text);
      m_pos += end + 3;
      m_eventDepth = m_depth;
      event = kText;
      return true;
    }
    if (StartsWith("<!DOCTYPE") && m_depth == 0 && !m_sawElement && FindTagEnd(true, end)) {
      m_pos += end + 1;
      return false;
    }
    return fail();
  }
  if (!FindTagEnd(false, end)) return fail();
  event = second == '/' ? EndTag(end) : StartTag(end);
  return true;
}

XmlPullReader::Event XmlPullReader::StartTag(size_t end) {
  std::string_view tag = std::string_view(m_buffer).substr(m_pos + 1, end - 1);
  const bool empty = !tag.empty() && tag.back() == '/';
  if (empty) tag.remove_suffix(1);
  size_t i = NameEnd(tag, 0);
  if (i == 0) return Fail();
  m_name.assign(tag.substr(0, i));
  m_attributes.clear();
  for (;;) {
    const size_t next = SkipSpace(tag, i);
    if (next == tag.size()) break;
    if (next == i) return Fail();  // attributes are set apart by blanks
    const size_t nameEnd = NameEnd(tag, next);
    if (nameEnd == next) return Fail();
    i = SkipSpace(tag, nameEnd);
    if (i == tag.size() || tag[i] != '=') return Fail();
    i = SkipSpace(tag, i + 1);
    if (i == tag.size() || (tag[i] != '"' && tag[i] != '\'')) return Fail();
    const size_t close = tag.find(tag[i], i + 1);
    if (close == std::string_view::npos) return Fail();
    std::string value;
    AppendDecoded(tag.substr(i + 1, close - i - 1), false, true, value);
    m_attributes.emplace_back(std::string(tag.substr(next, nameEnd - next)), std::move(value));
    i = close + 1;
  }
  m_pos += end + 1;
  m_sawElement = true;
  m_pendingEnd = empty;
  Push();
  return kStart;
}

XmlPullReader::Event XmlPullReader::EndTag(size_t end) {
  const std::string_view tag = std::string_view(m_buffer).substr(m_pos + 2, end - 2);
  const size_t nameEnd = NameEnd(tag, 0);
  if (nameEnd == 0 || SkipSpace(tag, nameEnd) != tag.size() || m_depth == 0) return Fail();
  const std::string_view name = tag.substr(0, nameEnd);
  const std::string_view open(m_open);
  // The innermost open name sits between the last two '\0's.
  const size_t last = open.size() >= 2 ? open.rfind('\0', open.size() - 2) : std::string_view::npos;
  const size_t from = last == std::string_view::npos ? 0 : last + 1;
  if (open.substr(from, open.size() - 1 - from) != name) return Fail();
  m_name.assign(name);
  m_pos += end + 1;
  Pop();
  return kEnd;
}

// Character data up to the next markup. Without markup in the buffer the run
// is given as far as it is read, never cut inside an entity or a "\r\n".
bool XmlPullReader::CharacterData(Event& event) {
  size_t stop = m_buffer.find('<', m_pos);
  if (stop == std::string::npos) {
    stop = m_buffer.size();
    if (!m_ended) {
      const size_t tail = std::max(m_pos, stop > kLongestEntity ? stop - kLongestEntity : 0);
      const size_t amp = m_buffer.rfind('&');
      if (amp != std::string::npos && amp >= tail && m_buffer.find(';', amp) == std::string::npos) stop = amp;
      if (stop > m_pos && m_buffer[stop - 1] == '\r') --stop;
      if (stop == m_pos) {
        More();
        return false;
      }
    }
  }
  m_text.clear();
  AppendDecoded(std::string_view(m_buffer).substr(m_pos, stop - m_pos), false, false, m_text);
  m_pos = stop;
  m_eventDepth = m_depth;
  event = kText;
  return true;
}

}  // namespace velodoc
