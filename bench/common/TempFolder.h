#pragma once
// A fresh folder under the temporary folder, removed with the object.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace velodoc::bench {

struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const char* prefix = "velodoc-bench") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace velodoc::bench
