#include "platform/xlsx/XlsxReader.h"

#include <unzip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <pugixml.hpp>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc {
namespace {

constexpr uint32_t kMaxXlsxColumns = 16384;  // XFD

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// The whole part, bounded by kMaxXlsxPartBytes whatever its header claims;
// false when it is missing, too large or fails its checksum.
bool ReadPart(unzFile zip, const std::string& name, std::string& out) {
  out.clear();
  if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.uncompressed_size > kMaxXlsxPartBytes) return false;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  out.reserve(static_cast<size_t>(info.uncompressed_size));
  std::vector<char> buffer(1 << 16);
  int n = 0;
  while ((n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    if (out.size() + static_cast<size_t>(n) > kMaxXlsxPartBytes) {
      n = -1;
      break;
    }
    out.append(buffer.data(), static_cast<size_t>(n));
  }
  // Closing after the whole part was read checks its CRC.
  const int closed = unzCloseCurrentFile(zip);
  return n == 0 && closed == UNZ_OK;
}

bool ParsePart(unzFile zip, const std::string& name, pugi::xml_document& doc) {
  std::string data;
  if (!ReadPart(zip, name, data)) return false;
  return doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
}

// Element names without their namespace prefix.
const char* LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* local) {
  return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), local) == 0;
}

pugi::xml_node Child(const pugi::xml_node& parent, const char* local) {
  for (pugi::xml_node child : parent.children())
    if (Is(child, local)) return child;
  return {};
}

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
  std::string type;
  std::string part;
};

// The internal relationships of a .rels part by id.
bool ReadRelationships(unzFile zip, const std::string& relsPart, const std::string& sourceFolder,
                       std::map<std::string, Relationship>& out) {
  pugi::xml_document doc;
  if (!ParsePart(zip, relsPart, doc)) return false;
  const pugi::xml_node root = Child(doc, "Relationships");
  if (!root) return false;
  for (pugi::xml_node rel : root.children()) {
    if (!Is(rel, "Relationship")) continue;
    if (std::strcmp(rel.attribute("TargetMode").value(), "External") == 0) continue;
    Relationship r{rel.attribute("Type").value(), {}};
    if (!ResolveTarget(sourceFolder, rel.attribute("Target").value(), r.part)) continue;
    out[rel.attribute("Id").value()] = std::move(r);
  }
  return true;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The text of a shared or inline string: its <t>, or its runs' <t> joined;
// phonetic runs are left out.
std::string StringItemText(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node child : item.children()) {
    if (Is(child, "t"))
      text += child.child_value();
    else if (Is(child, "r"))
      text += Child(child, "t").child_value();
  }
  return text;
}

// The relationship id of a <sheet>: the attribute "id" in a prefixed namespace.
std::string SheetRelationshipId(const pugi::xml_node& sheet) {
  for (pugi::xml_attribute a : sheet.attributes())
    if (std::strchr(a.name(), ':') && std::strcmp(LocalName(a.name()), "id") == 0) return a.value();
  return {};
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

struct CXlsxReader::Package {
  ZipHandle zip;
  std::map<std::string, std::string> sheetParts;  // sheet name -> part
  std::vector<std::string> sharedStrings;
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

    std::map<std::string, Relationship> rootRels;
    if (!ReadRelationships(zip, "_rels/.rels", "", rootRels)) return false;
    const auto office = std::find_if(rootRels.begin(), rootRels.end(), [](const auto& r) {
      return EndsWith(r.second.type, "/officeDocument");
    });
    if (office == rootRels.end()) return false;
    const std::string workbookPart = office->second.part;
    const std::string folder = PartFolder(workbookPart);

    std::map<std::string, Relationship> rels;
    const std::string relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    if (!ReadRelationships(zip, relsPart, folder, rels)) return false;

    pugi::xml_document workbook;
    if (!ParsePart(zip, workbookPart, workbook)) return false;
    const pugi::xml_node sheets = Child(Child(workbook, "workbook"), "sheets");
    for (pugi::xml_node sheet : sheets.children()) {
      if (!Is(sheet, "sheet")) continue;
      const auto rel = rels.find(SheetRelationshipId(sheet));
      if (rel != rels.end()) package->sheetParts.emplace(sheet.attribute("name").value(), rel->second.part);
    }

    for (const auto& [id, rel] : rels) {
      if (!EndsWith(rel.type, "/sharedStrings")) continue;
      pugi::xml_document strings;
      if (!ParsePart(zip, rel.part, strings)) return false;
      for (pugi::xml_node item : Child(strings, "sst").children())
        if (Is(item, "si")) package->sharedStrings.push_back(StringItemText(item));
      break;
    }
    m_package = std::move(package);
    return true;
  } catch (const std::exception& e) {
    LogInfo("workbook not read: %s (%s)", PathToUtf8(path).c_str(), e.what());
    return false;
  }
}

std::unique_ptr<CXlsxSheet> CXlsxReader::OpenSheet(const std::string& name) const {
  if (!m_package) return nullptr;
  const auto found = m_package->sheetParts.find(name);
  if (found == m_package->sheetParts.end()) return nullptr;
  try {
    pugi::xml_document doc;
    if (!ParsePart(m_package->zip.get(), found->second, doc)) return nullptr;
    const pugi::xml_node data = Child(Child(doc, "worksheet"), "sheetData");
    auto sheet = std::unique_ptr<CXlsxSheet>(new CXlsxSheet);
    uint32_t lastRow = 0;
    for (pugi::xml_node rowNode : data.children()) {
      if (!Is(rowNode, "row")) continue;
      uint32_t row = lastRow + 1;
      const char* r = rowNode.attribute("r").value();
      if (*r && !ParseUnsigned(r, r + std::strlen(r), row)) return nullptr;
      // Rows come in ascending order and stay within the sheet's limit.
      if (row <= lastRow || row > kMaxXlsxRows) return nullptr;
      lastRow = row;
      CXlsxSheet::StoredRow stored{row, {}};
      uint32_t lastColumn = 0;
      for (pugi::xml_node c : rowNode.children()) {
        if (!Is(c, "c")) continue;
        uint32_t column = lastColumn + 1, refRow = 0;
        const char* ref = c.attribute("r").value();
        if (*ref && (!ParseCellReference(ref, column, refRow) || (refRow != 0 && refRow != row)))
          return nullptr;
        if (column <= lastColumn || column > kMaxXlsxColumns) return nullptr;
        lastColumn = column;

        XlsxCell cell;
        const std::string type = c.attribute("t").value();
        const pugi::xml_node v = Child(c, "v");
        if (type == "inlineStr") {
          cell = {XlsxCell::kString, StringItemText(Child(c, "is"))};
        } else if (!v) {
          continue;  // a cell with a style but no value
        } else if (type == "s") {
          uint32_t index = 0;
          const std::string text = v.child_value();
          if (!ParseUnsigned(text.data(), text.data() + text.size(), index) ||
              index >= m_package->sharedStrings.size())
            return nullptr;
          cell = {XlsxCell::kString, m_package->sharedStrings[index]};
        } else if (type == "str" || type == "d") {
          cell = {XlsxCell::kString, v.child_value()};
        } else if (type == "b") {
          cell = {XlsxCell::kBoolean, v.child_value()};
        } else if (type == "e") {
          cell = {XlsxCell::kError, v.child_value()};
        } else if (type.empty() || type == "n") {
          cell = {XlsxCell::kNumber, v.child_value()};
          double number = 0;
          if (!ParseNumber(cell.text, number)) return nullptr;
        } else {
          return nullptr;
        }
        stored.cells.push_back({column, std::move(cell)});
      }
      sheet->m_rows.push_back(std::move(stored));
    }
    sheet->m_lastRow = lastRow;
    return sheet;
  } catch (const std::exception& e) {
    LogInfo("worksheet not read: %s (%s)", name.c_str(), e.what());
    return nullptr;
  }
}

const XlsxCell& CXlsxSheet::Cell(uint32_t row, uint32_t column) const {
  static const XlsxCell empty;
  const auto r = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                  [](const StoredRow& s, uint32_t n) { return s.row < n; });
  if (r == m_rows.end() || r->row != row) return empty;
  const auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                                  [](const StoredCell& s, uint32_t n) { return s.column < n; });
  return c != r->cells.end() && c->column == column ? c->cell : empty;
}

std::string CXlsxSheet::CellText(uint32_t row, uint32_t column) const {
  const XlsxCell& cell = Cell(row, column);
  std::string text;
  if (cell.kind != XlsxCell::kNumber || !XlsxNumberText(cell.text, text)) text = cell.text;
  return text;
}

bool CXlsxSheet::CellInteger(uint32_t row, uint32_t column, int64_t& value) const {
  const XlsxCell& cell = Cell(row, column);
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
