/*
 * Finds or creates the configuration folder from two candidate bases taken from the running
 * process. Lookup tries the executable's folder first, while creation prefers the XDG base. A
 * folder already beside the program is therefore used, but a new one goes there only when no XDG
 * base is known.
 */
#include "core/ConfigFolder.h"

#include <cstdlib>
#include <system_error>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc {

namespace fs = std::filesystem;

ConfigLocations CurrentConfigLocations() {
  ConfigLocations where;
  where.exeFolder = GetExeFolder();
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks, and HOME is tried
  // instead.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    where.xdgConfig = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    where.xdgConfig = fs::path(home) / ".config";
  }
  return where;
}

bool FindWorkFolder(const ConfigLocations& where, fs::path& workFolder) {
  for (const fs::path& base : {where.exeFolder, where.xdgConfig}) {
    if (base.empty()) continue;
    const fs::path candidate = base / kConfigFolderName;
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) {
      workFolder = candidate;
      return true;
    }
  }
  return false;
}

namespace {
bool MakeFolder(const fs::path& p) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) return true;
  fs::create_directories(p, ec);
  if (ec || !fs::is_directory(p, ec)) {
    LogInfo("cannot create folder %s: %s", PathToUtf8(p).c_str(),
            ec ? ec.message().c_str() : "a file of that name exists");
    return false;
  }
  return true;
}

bool MakeSubfolders(const fs::path& work) {
  bool ok = true;
  // MakeFolder stands left of the && so that one failure does not keep the remaining subfolders
  // from being tried.
  for (const char* sub : {kCheckFolder, kShotKeyFolder, kOtherFolder, kManualFolder})
    ok = MakeFolder(work / sub) && ok;
  return ok;
}
}  // namespace

bool CreateWorkFolder(const ConfigLocations& where, fs::path& workFolder) {
  const fs::path base = where.xdgConfig.empty() ? where.exeFolder : where.xdgConfig;
  workFolder = base / kConfigFolderName;
  if (!MakeFolder(workFolder)) return false;
  return MakeSubfolders(workFolder);
}

// Both results are dropped, so the returned path can name a folder whose creation failed; the log
// tells.
fs::path FindOrCreateWorkFolder(const ConfigLocations& where) {
  fs::path work;
  if (FindWorkFolder(where, work))
    MakeSubfolders(work);
  else
    CreateWorkFolder(where, work);
  return work;
}

}  // namespace velodoc
