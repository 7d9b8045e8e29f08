#pragma once
// The shared corpus pages for the quality tools in bench/: the rows of a
// folder's MANIFEST.tsv by column name, and a page decoded as the engine
// loads a source (grey plane, colour plane for a colour source, the file's
// resolution).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Image.h"
#include "engine/ImageProcessor.h"

namespace velodoc::bench {

// The corpus folder: $VELODOC_CORPUS when it is set, else `fallback` (the
// tools' default, the folder beside the repository).
inline std::filesystem::path CorpusFolder(const std::filesystem::path& fallback) {
  const char* env = std::getenv("VELODOC_CORPUS");
  return env && *env ? std::filesystem::path(env) : fallback;
}

// One row of a MANIFEST.tsv: its cells by column name.
struct ManifestRow {
  std::map<std::string, std::string> cells;
  std::string Get(const std::string& column) const {
    const auto it = cells.find(column);
    return it == cells.end() ? std::string() : it->second;
  }
};

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

// The rows of folder/MANIFEST.tsv (none when it is absent).
inline std::vector<ManifestRow> ReadManifest(const std::filesystem::path& folder) {
  std::vector<ManifestRow> rows;
  std::ifstream in(folder / "MANIFEST.tsv");
  std::string line;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> head = SplitTabs(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = SplitTabs(line);
    ManifestRow row;
    for (size_t i = 0; i < head.size() && i < cells.size(); ++i) row.cells[head[i]] = cells[i];
    if (!row.Get("file").empty()) rows.push_back(std::move(row));
  }
  return rows;
}

struct CorpusPage {
  ImageBuffer grey;
  ImageBuffer colour;  // empty for a grey or 1-bit source
  int dpi = kDefaultDpi;
};

// Decodes the first frame as the engine does; false when it cannot.
inline bool LoadCorpusPage(const std::filesystem::path& path, CorpusPage& page) {
  CImageProcessor engine;
  if (!engine.ReadWholeFile(path) || !engine.LoadImageFile(path, true)) return false;
  page.grey = std::move(engine.Planes().gray);
  page.colour = std::move(engine.Planes().color);
  page.dpi = engine.Planes().xDpi > 0 ? engine.Planes().xDpi : kDefaultDpi;
  return !page.grey.Empty();
}

}  // namespace velodoc::bench
