#pragma once
// The page report's decoder: binary or text PGM by its own reader, every other
// file as the engine loads it (the image file kit, the format chosen by the
// extension), into the engine's planes: 8-bit grey, and 24-bit colour for a
// colour source, rows bottom-up, with the file's resolution.
#include <filesystem>
#include <optional>
#include <string>

#include "core/Image.h"

namespace velodoc {

struct DecodedPage {
  ImageBuffer grey;
  ImageBuffer colour;  // empty unless the source is colour
  int srcBitCount = 8;
};

// Colour pixels become grey with the engine's grey rule. Without a stored
// resolution the page has 300 DPI. On failure: nullopt and a reason.
std::optional<DecodedPage> DecodePage(const std::filesystem::path& path, std::string& error);
std::optional<ImageBuffer> DecodeGreyPage(const std::filesystem::path& path, std::string& error);

}  // namespace velodoc
