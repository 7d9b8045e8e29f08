#pragma once
// The page report's decoder: PNG (libpng) and binary or text PGM, into an
// 8-bit grey page with bottom-up rows and the file's resolution. It stands in
// for the image file kit until the report reads through the kit.
#include <filesystem>
#include <optional>
#include <string>

#include "core/Image.h"

namespace velodoc {

// Colour pixels become grey with the engine's grey rule. Without a stored
// resolution the page has 300 DPI. On failure: nullopt and a reason.
std::optional<ImageBuffer> DecodeGreyPage(const std::filesystem::path& path, std::string& error);

}  // namespace velodoc
