#pragma once
// The launcher of the separate PDF conversion program: which file it starts
// and when it starts one. The program is a setting (QSettings organisation
// "Velodoc", application "Tools", key "PdfToolPath"): empty means
// "kestrelpdf", then "kestrelpdf.exe", in the program's own folder; a
// relative value is taken from the program's folder, never looked up in PATH.
// Only a regular file with execute permission is started, without a shell
// and without arguments.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velodoc {

namespace fs = std::filesystem;

inline constexpr char kPdfToolSettingsOrganisation[] = "Velodoc";
inline constexpr char kPdfToolSettingsApplication[] = "Tools";
inline constexpr char kPdfToolSettingKey[] = "PdfToolPath";
inline constexpr char kPdfToolMissing[] = "软件同目录下没有发现 kestrelpdf.exe 文件，请先下载";

// The files the setting names, in the order they are tried.
std::vector<fs::path> PdfToolCandidates(const std::string& setting, const fs::path& programFolder);

// A regular file (a link to one counts) that the process may execute.
bool IsStartableProgram(const fs::path& path);

// The first startable candidate, or none.
std::optional<fs::path> FindPdfTool(const std::string& setting, const fs::path& programFolder);

enum class PdfLaunch {
  kStarted,     // `start` started the program
  kMissing,     // no startable candidate: the launcher shows kPdfToolMissing
  kNotStarted,  // found, but `start` failed (logged)
};

// Finds the program and hands it to `start` (which starts it detached in its
// own folder and says whether it did).
PdfLaunch LaunchPdfTool(const std::string& setting, const fs::path& programFolder,
                        const std::function<bool(const fs::path& program)>& start);

}  // namespace velodoc
