/*
 * Turns the PDF tool setting into candidate paths, takes the first that is an executable regular
 * file and passes it to the caller's start function. The result tells a missing program from one
 * that was found but did not start.
 */
#include "tools/PdfLauncher.h"

#include <unistd.h>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc {

std::vector<fs::path> PdfToolCandidates(const std::string& setting, const fs::path& programFolder) {
  // In folder /opt/v, an empty setting gives two candidates, while "bin/x" gives just
  // /opt/v/bin/x, with no fallback to the default names.
  if (setting.empty()) return {programFolder / "kestrelpdf", programFolder / "kestrelpdf.exe"};
  const fs::path named = PathFromUtf8(setting);
  return {named.is_absolute() ? named : programFolder / named};
}

bool IsStartableProgram(const fs::path& path) {
  // With the error_code overload a missing path yields false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> FindPdfTool(const std::string& setting, const fs::path& programFolder) {
  for (const fs::path& candidate : PdfToolCandidates(setting, programFolder))
    if (IsStartableProgram(candidate)) return candidate;
  return std::nullopt;
}

PdfLaunch LaunchPdfTool(const std::string& setting, const fs::path& programFolder,
                        const std::function<bool(const fs::path& program)>& start) {
  const std::optional<fs::path> program = FindPdfTool(setting, programFolder);
  if (!program) return PdfLaunch::kMissing;
  if (start(*program)) return PdfLaunch::kStarted;
  LogWarning("the PDF tool %s did not start\r\n", PathToUtf8(*program).c_str());
  return PdfLaunch::kNotStarted;
}

}  // namespace velodoc
