/*
 * A test composes a package as an ordered list of name and content pairs, edits copies of that
 * list, and writes it to disk in one step at the end. WorkbookParts supplies a small set of linked
 * parts, while SheetXml and SharedStringsXml wrap bare rows or items in the root element that the
 * parts need. Text goes in exactly as given, with no escaping or checking, so markup characters in
 * it must already be written as XML.
 */
#pragma once
// Packages for the reader's tests: zips of hand-written parts, and the parts
// of a small workbook whose sheet and shared strings a test chooses.
#include <zip.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Files.h"

namespace velodoc::xlsxtest {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes the parts, deflated, in their order; false when minizip refuses.
inline bool WriteZip(const fs::path& path, const Parts& parts) {
  zipFile zip = zipOpen64(PathToUtf8(path).c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, data] : parts) {
    zip_fileinfo info{};
    // Once a step fails, ok stays false and the short circuit skips every later minizip call for
    // the parts. Level 1 is the fastest deflate setting.
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1,
                                     data.size() > 0xffffffffu) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first in the condition so that the archive handle is released even after an
  // earlier failure.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

inline std::string SheetXml(const std::string& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

inline std::string SharedStringsXml(const std::string& items) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
         items + "</sst>";
}

// A workbook whose one sheet "Sheet1" is xl/worksheets/sheet1.xml, with
// shared strings when `shared` is not empty.
inline Parts WorkbookParts(const std::string& sheet, const std::string& shared = "") {
  // Serves both as the namespace of r:id and as the stem of the relationship types, such as rel +
  // "/worksheet".
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The parts form a chain: _rels/.rels names the workbook, the sheet entry there carries rId1,
  // and the workbook's relationships map rId1 to the sheet part. Keep the order, since a test
  // removes the sheet part by its index, 4.
  Parts parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
           rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
           rel + R"("><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
           rel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)" +
           (shared.empty() ? std::string()
                           : R"(<Relationship Id="rId2" Type=")" + rel +
                                 R"(/sharedStrings" Target="sharedStrings.xml"/>)") +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  // Depends on the same condition as the rId2 relationship above, so the part and the link to it
  // appear together or not at all.
  if (!shared.empty()) parts.push_back({"xl/sharedStrings.xml", shared});
  return parts;
}

// The part of that name replaced (or added).
inline Parts WithPart(Parts parts, const std::string& name, const std::string& data) {
  // The list is a copy, so the caller's parts stay unchanged. A replaced part keeps its position.
  for (auto& [n, d] : parts)
    if (n == name) {
      d = data;
      return parts;
    }
  parts.push_back({name, data});
  return parts;
}

}  // namespace velodoc::xlsxtest
