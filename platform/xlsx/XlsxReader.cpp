#include "platform/xlsx/XlsxReader.h"

#include <unzip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <string_view>

#include "core/Files.h"
#include "core/Logger.h"
#include "platform/xlsx/XmlPullReader.h"

namespace velodoc {
namespace {

constexpr uint32_t kMaxXlsxColumns = 16384;  // XFD

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

using Xml = XmlPullReader;
using Visit = std::function<bool(const Xml&, Xml::Event)>;

// Streams the part through `visit`, event by event, bounded by
// kMaxXlsxPartBytes whatever its header claims; false when it is missing,
// too large, not well-formed, fails its checksum or `visit` refuses it.
bool StreamPart(unzFile zip, const std::string& name, const Visit& visit) {
  if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.uncompressed_size > kMaxXlsxPartBytes) return false;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  uint64_t total = 0;
  Xml xml([zip, &total](char* out, size_t size) -> long {
    const int n = unzReadCurrentFile(zip, out, static_cast<unsigned>(size));
    if (n > 0) total += static_cast<uint64_t>(n);
    return n < 0 || total > kMaxXlsxPartBytes ? -1 : n;
  });
  Xml::Event event = Xml::kDone;
  while ((event = xml.Next()) != Xml::kDone && event != Xml::kFailed)
    if (!visit(xml, event)) break;
  // Closing after the whole part was read checks its CRC.
  const int closed = unzCloseCurrentFile(zip);
  return event == Xml::kDone && closed == UNZ_OK;
}

// Follows a path of element names from the document element down, where
// each of the first `firstOnly` levels counts only its first element of
// that name (a part's containers) and the levels below count every one.
class ElementPath {
 public:
  ElementPath(std::vector<std::string_view> names, size_t firstOnly)
      : m_names(std::move(names)), m_firstOnly(firstOnly) {}
  // Feeds an event; returns the depth within the path that the element of a
  // start or end reaches (0 outside).
  size_t Feed(const Xml& xml, Xml::Event event) {
    const size_t depth = xml.Depth();
    if (event == Xml::kStart && depth == m_inside + 1 && depth <= m_names.size() &&
        !(depth <= m_firstOnly && m_done[depth - 1]) && xml.LocalName() == m_names[depth - 1]) {
      m_inside = depth;
      return depth;
    }
    if (event == Xml::kEnd && depth == m_inside && depth > 0) {
      m_done[depth - 1] = true;
      --m_inside;
      return depth;
    }
    return 0;
  }
  // The depth of the path's element that is open (0 for none).
  size_t Inside() const { return m_inside; }

 private:
  std::vector<std::string_view> m_names;
  size_t m_firstOnly;
  std::vector<bool> m_done = std::vector<bool>(m_names.size(), false);
  size_t m_inside = 0;
};

// The text of a string item (<si>, <is>) at depth `item`: its <t>, or the
// first <t> of each of its runs <r>; phonetic runs are left out.
class StringItemText {
 public:
  void Begin(size_t item) {
    m_item = item;
    m_reading = 0;
    m_run = false;
    text.clear();
  }
  void Feed(const Xml& xml, Xml::Event event) {
    const size_t depth = xml.Depth();
    if (event == Xml::kStart) {
      const bool t = xml.LocalName() == "t";
      if (depth == m_item + 1 && t) m_reading = depth;
      if (depth == m_item + 1 && xml.LocalName() == "r") m_run = m_runNeedsText = true;
      if (depth == m_item + 2 && t && m_run && m_runNeedsText) {
        m_reading = depth;
        m_runNeedsText = false;
      }
    } else if (event == Xml::kEnd) {
      if (depth == m_reading) m_reading = 0;
      if (depth == m_item + 1 && xml.LocalName() == "r") m_run = false;
    } else if (event == Xml::kText && m_reading && depth == m_reading) {
      text += xml.Text();
    }
  }
  std::string text;

 private:
  size_t m_item = 0;
  size_t m_reading = 0;  // the depth of the <t> read, 0 for none
  bool m_run = false;
  bool m_runNeedsText = false;
};

// The folder of a part name, with its "/" ("xl/" for "xl/workbook.xml").
std::string PartFolder(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: absolute targets from the package
// root, relative ones from `folder`; false when it climbs above the root.
bool ResolveTarget(const std::string& folder, const std::string& target, std::string& part) {
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string segment = joined.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) return false;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  if (segments.empty()) return false;
  part.clear();
  for (const std::string& s : segments) part += (part.empty() ? "" : "/") + s;
  return true;
}

struct Relationship {
  std::string id;
  std::string type;
  std::string part;
};

// Every internal relationship of a .rels part in turn; false when the part
// is missing, damaged or has no <Relationships>.
bool ForEachRelationship(unzFile zip, const std::string& relsPart, const std::string& sourceFolder,
                         const std::function<void(Relationship)>& each) {
  ElementPath path({"Relationships", "Relationship"}, 1);
  bool root = false;
  const bool read = StreamPart(zip, relsPart, [&](const Xml& xml, Xml::Event event) {
    const size_t at = path.Feed(xml, event);
    root = root || at == 1;
    if (event != Xml::kStart || at != 2 || xml.Attribute("TargetMode") == "External") return true;
    Relationship r{std::string(xml.Attribute("Id")), std::string(xml.Attribute("Type")), {}};
    if (ResolveTarget(sourceFolder, std::string(xml.Attribute("Target")), r.part)) each(std::move(r));
    return true;
  });
  return read && root;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The part of the relationship of that type with the lowest id; false
// without one.
bool FindRelationshipOfType(unzFile zip, const std::string& relsPart, const std::string& sourceFolder,
                            std::string_view type, std::string& part, bool& read) {
  std::string lowest;
  bool found = false;
  read = ForEachRelationship(zip, relsPart, sourceFolder, [&](Relationship r) {
    if (!EndsWith(r.type, type) || (found && r.id >= lowest)) return;
    found = true;
    lowest = std::move(r.id);
    part = std::move(r.part);
  });
  return read && found;
}

// Every sheet of the workbook's sheet list in turn, with the id of its
// relationship: the attribute "id" in a prefixed namespace.
bool ForEachSheet(unzFile zip, const std::string& workbookPart,
                  const std::function<void(std::string_view name, std::string_view id)>& each) {
  ElementPath path({"workbook", "sheets", "sheet"}, 2);
  return StreamPart(zip, workbookPart, [&](const Xml& xml, Xml::Event event) {
    if (path.Feed(xml, event) != 3 || event != Xml::kStart) return true;
    std::string_view id;
    for (const auto& [name, value] : xml.Attributes()) {
      const size_t colon = name.rfind(':');
      if (colon != std::string::npos && name.compare(colon + 1, std::string::npos, "id") == 0) {
        id = value;
        break;
      }
    }
    each(xml.Attribute("name"), id);
    return true;
  });
}

bool ParseUnsigned(const char* begin, const char* end, uint32_t& value) {
  if (begin == end) return false;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

// "B3" -> column 2, row 3 (the row part may be missing).
bool ParseCellReference(const char* ref, uint32_t& column, uint32_t& row) {
  column = 0;
  const char* p = ref;
  for (; *p >= 'A' && *p <= 'Z'; ++p) {
    column = column * 26 + static_cast<uint32_t>(*p - 'A' + 1);
    if (column > kMaxXlsxColumns) return false;
  }
  if (column == 0) return false;
  row = 0;
  return *p == '\0' || ParseUnsigned(p, p + std::strlen(p), row);
}

bool ParseNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

}  // namespace

struct XlsxSharedStrings {
  std::string text;
  std::vector<uint32_t> ends;  // where each string ends in `text`
  std::string_view At(uint32_t index) const {
    const uint32_t begin = index == 0 ? 0 : ends[index - 1];
    return std::string_view(text).substr(begin, ends[index] - begin);
  }
};

namespace {

bool ReadSharedStrings(unzFile zip, const std::string& part, XlsxSharedStrings& out) {
  ElementPath path({"sst", "si"}, 1);
  StringItemText item;
  return StreamPart(zip, part, [&](const Xml& xml, Xml::Event event) {
    const size_t at = path.Feed(xml, event);
    if (at == 2 && event == Xml::kStart) item.Begin(2);
    if (path.Inside() == 2) item.Feed(xml, event);
    if (at == 2 && event == Xml::kEnd) {
      out.text += item.text;
      out.ends.push_back(static_cast<uint32_t>(out.text.size()));
    }
    return true;
  });
}

}  // namespace

struct CXlsxReader::Package {
  ZipHandle zip;
  std::string folder;  // the workbook's, with its "/"
  std::string workbookPart;
  std::string relsPart;  // the workbook's relationships
  std::shared_ptr<XlsxSharedStrings> sharedStrings = std::make_shared<XlsxSharedStrings>();
};

CXlsxReader::CXlsxReader() = default;
CXlsxReader::~CXlsxReader() = default;

bool CXlsxReader::IsOpen() const {
  return m_package != nullptr;
}

void CXlsxReader::Close() {
  m_package.reset();
}

bool CXlsxReader::Open(const std::filesystem::path& path) {
  Close();
  try {
    auto package = std::make_unique<Package>();
    package->zip.reset(unzOpen64(PathToUtf8(path).c_str()));
    unzFile zip = package->zip.get();
    if (!zip) return false;

    bool read = false;
    std::string& workbookPart = package->workbookPart;
    if (!FindRelationshipOfType(zip, "_rels/.rels", "", "/officeDocument", workbookPart, read)) return false;
    const std::string& folder = package->folder = PartFolder(workbookPart);
    package->relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";

    std::string stringsPart;
    const bool strings =
        FindRelationshipOfType(zip, package->relsPart, folder, "/sharedStrings", stringsPart, read);
    if (!read || !ForEachSheet(zip, workbookPart, [](std::string_view, std::string_view) {})) return false;
    if (strings && !ReadSharedStrings(zip, stringsPart, *package->sharedStrings)) return false;
    m_package = std::move(package);
    return true;
  } catch (const std::exception& e) {
    LogInfo("workbook not read: %s (%s)", PathToUtf8(path).c_str(), e.what());
    return false;
  }
}

// Reads <row> and <c> elements as they come, keeping the cells that hold a
// value; false at the first row, cell or value out of bounds or order.
class XlsxSheetBuilder {
 public:
  explicit XlsxSheetBuilder(CXlsxSheet& sheet) : m_sheet(sheet), m_shared(*sheet.m_shared) {}

  bool Feed(const Xml& xml, Xml::Event event) {
    const size_t at = m_path.Feed(xml, event);
    if (at == 3 && event == Xml::kStart) return StartRow(xml);
    if (at == 4 && event == Xml::kStart) return StartCell(xml);
    if (at == 4 && event == Xml::kEnd) return EndCell();
    if (m_path.Inside() == 4) CellContent(xml, event);
    return true;
  }
  void Finish() { m_sheet.m_lastRow = m_lastRow; }

 private:
  bool StartRow(const Xml& xml) {
    uint32_t row = m_lastRow + 1;
    const std::string_view r = xml.Attribute("r");
    if (!r.empty() && !ParseUnsigned(r.data(), r.data() + r.size(), row)) return false;
    // Rows come in ascending order and stay within the sheet's limit.
    if (row <= m_lastRow || row > kMaxXlsxRows) return false;
    m_lastRow = row;
    m_lastColumn = 0;
    m_rowStored = false;
    return true;
  }

  bool StartCell(const Xml& xml) {
    uint32_t column = m_lastColumn + 1, refRow = 0;
    const std::string ref(xml.Attribute("r"));
    if (!ref.empty() &&
        (!ParseCellReference(ref.c_str(), column, refRow) || (refRow != 0 && refRow != m_lastRow)))
      return false;
    if (column <= m_lastColumn || column > kMaxXlsxColumns) return false;
    m_lastColumn = column;
    m_type = xml.Attribute("t");
    m_value.clear();
    m_valueSeen = m_inlineSeen = m_readingValue = m_readingInline = false;
    m_inline.Begin(0);
    return true;
  }

  void CellContent(const Xml& xml, Xml::Event event) {
    const size_t depth = xml.Depth();
    if (event == Xml::kStart && depth == 5) {
      // The cell's first <v> and its first <is>.
      m_readingValue = !m_valueSeen && xml.LocalName() == "v";
      m_valueSeen = m_valueSeen || m_readingValue;
      m_readingInline = !m_inlineSeen && xml.LocalName() == "is";
      m_inlineSeen = m_inlineSeen || m_readingInline;
      if (m_readingInline) m_inline.Begin(5);
    } else if (event == Xml::kEnd && depth == 5) {
      m_readingValue = m_readingInline = false;
    } else if (event == Xml::kText && depth == 5 && m_readingValue) {
      m_value += xml.Text();
    }
    if (m_readingInline && depth > 5) m_inline.Feed(xml, event);
  }

  bool EndCell() {
    using Kind = XlsxCell::Kind;
    if (m_type == "inlineStr") return Store(Kind::kString, m_inline.text);
    if (!m_valueSeen) return true;  // a cell with a style but no value
    if (m_type == "s") {
      uint32_t index = 0;
      if (!ParseUnsigned(m_value.data(), m_value.data() + m_value.size(), index) ||
          index >= m_shared.ends.size())
        return false;
      Note({m_lastColumn, index, 0, Kind::kString, true});
      return true;
    }
    if (m_type == "str" || m_type == "d") return Store(Kind::kString, m_value);
    if (m_type == "b") return Store(Kind::kBoolean, m_value);
    if (m_type == "e") return Store(Kind::kError, m_value);
    double number = 0;
    if ((m_type.empty() || m_type == "n") && ParseNumber(m_value, number))
      return Store(Kind::kNumber, m_value);
    return false;
  }

  bool Store(XlsxCell::Kind kind, const std::string& text) {
    std::string& arena = m_sheet.m_text;
    Note(
        {m_lastColumn, static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(text.size()), kind, false});
    arena += text;
    return true;
  }

  void Note(const CXlsxSheet::StoredCell& cell) {
    if (!m_rowStored) m_sheet.m_rows.push_back({m_lastRow, static_cast<uint32_t>(m_sheet.m_cells.size())});
    m_rowStored = true;
    m_sheet.m_cells.push_back(cell);
  }

  ElementPath m_path{{"worksheet", "sheetData", "row", "c"}, 2};
  CXlsxSheet& m_sheet;
  const XlsxSharedStrings& m_shared;
  uint32_t m_lastRow = 0;
  uint32_t m_lastColumn = 0;
  bool m_rowStored = false;
  std::string m_type;
  std::string m_value;
  bool m_valueSeen = false;
  bool m_readingValue = false;
  bool m_inlineSeen = false;
  bool m_readingInline = false;
  StringItemText m_inline;
};

std::unique_ptr<CXlsxSheet> CXlsxReader::OpenSheet(const std::string& name) const {
  if (!m_package) return nullptr;
  unzFile zip = m_package->zip.get();
  try {
    std::string id;
    bool found = false;
    if (!ForEachSheet(zip, m_package->workbookPart,
                      [&](std::string_view sheet, std::string_view rel) {
                        if (found || sheet != name) return;
                        found = true;
                        id = rel;
                      }) ||
        !found)
      return nullptr;
    std::string part;
    bool resolved = false;
    // The last relationship of an id counts.
    if (!ForEachRelationship(zip, m_package->relsPart, m_package->folder,
                             [&](Relationship r) {
                               if (r.id != id) return;
                               resolved = true;
                               part = std::move(r.part);
                             }) ||
        !resolved)
      return nullptr;

    auto sheet = std::unique_ptr<CXlsxSheet>(new CXlsxSheet);
    sheet->m_shared = m_package->sharedStrings;
    XlsxSheetBuilder builder(*sheet);
    if (!StreamPart(zip, part, [&](const Xml& xml, Xml::Event event) { return builder.Feed(xml, event); }))
      return nullptr;
    builder.Finish();
    return sheet;
  } catch (const std::exception& e) {
    LogInfo("worksheet not read: %s (%s)", name.c_str(), e.what());
    return nullptr;
  }
}

XlsxCell CXlsxSheet::Cell(uint32_t row, uint32_t column) const {
  const auto r = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                  [](const StoredRow& s, uint32_t n) { return s.row < n; });
  if (r == m_rows.end() || r->row != row) return {};
  const auto first = m_cells.begin() + r->firstCell;
  const auto last = r + 1 == m_rows.end() ? m_cells.end() : m_cells.begin() + (r + 1)->firstCell;
  const auto c =
      std::lower_bound(first, last, column, [](const StoredCell& s, uint32_t n) { return s.column < n; });
  if (c == last || c->column != column) return {};
  const std::string_view text =
      c->shared ? m_shared->At(c->offset) : std::string_view(m_text).substr(c->offset, c->length);
  return {c->kind, std::string(text)};
}

std::string CXlsxSheet::CellText(uint32_t row, uint32_t column) const {
  const XlsxCell cell = Cell(row, column);
  std::string text;
  if (cell.kind != XlsxCell::kNumber || !XlsxNumberText(cell.text, text)) text = cell.text;
  return text;
}

bool CXlsxSheet::CellInteger(uint32_t row, uint32_t column, int64_t& value) const {
  const XlsxCell cell = Cell(row, column);
  if (cell.kind != XlsxCell::kNumber) return false;
  const char* end = cell.text.data() + cell.text.size();
  if (const auto [ptr, ec] = std::from_chars(cell.text.data(), end, value); ec == std::errc() && ptr == end)
    return true;
  double number = 0;
  // 2^63 is the first double beyond int64_t.
  if (!ParseNumber(cell.text, number) || number != std::trunc(number) || number < -9223372036854775808.0 ||
      number >= 9223372036854775808.0)
    return false;
  value = static_cast<int64_t>(number);
  return true;
}

bool XlsxNumberText(const std::string& stored, std::string& out) {
  double value = 0;
  if (!ParseNumber(stored, value)) return false;
  if (value == 0) value = 0;  // no "-0"
  char buffer[400];           // the fixed form of the largest double has 309 digits
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return false;
  out.assign(buffer, ptr);
  return true;
}

}  // namespace velodoc
