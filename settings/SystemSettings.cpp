/*
 * Moves the system settings between a SystemSettingsState and the files below its WorkFolder, and
 * empties that folder on request. The defaults go into the state first and the files are laid over
 * them, so refilling the defaults after a load would undo it. The two view-background values live
 * apart from the state, as process-wide variables. Emptying works depth first and stops at the
 * first failure.
 */
#include "settings/SystemSettings.h"

#include <pugixml.hpp>
#include <system_error>

#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "core/NumberFormat.h"
#include "core/Xml.h"

namespace velodoc {

namespace fs = std::filesystem;

void LoadDefaultShotKeys(SystemSettingsState& state) {
  state.ManualShotKeyTable = DefaultManualShotKeys();
  state.ScanShotKeyTable = DefaultScanShotKeys();
}

void LoadManualShotKeys(SystemSettingsState& state) {
  MergeShotKeyFile(ManualShotKeyPath(state.WorkFolder), state.ManualShotKeyTable);
}

void LoadScanShotKeys(SystemSettingsState& state) {
  MergeShotKeyFile(ScanShotKeyPath(state.WorkFolder), state.ScanShotKeyTable);
}

void SaveManualShotKeys(const SystemSettingsState& state) {
  if (!state.WorkFolder.empty())
    SaveShotKeyFile(ManualShotKeyPath(state.WorkFolder), state.ManualShotKeyTable);
}

void SaveScanShotKeys(const SystemSettingsState& state) {
  if (!state.WorkFolder.empty()) SaveShotKeyFile(ScanShotKeyPath(state.WorkFolder), state.ScanShotKeyTable);
}

fs::path OtherSettingsPath(const fs::path& workFolder) {
  return workFolder / kOtherFolder / "other.xml";
}

void LoadOtherSettings(SystemSettingsState& state) {
  pugi::xml_document doc;
  if (state.WorkFolder.empty() || !LoadXmlDocument(doc, OtherSettingsPath(state.WorkFolder))) return;
  const pugi::xml_node manual = doc.child("other").child("manual");
  if (!manual) return;
  state.ManualAutoSave = ParseIntLenient(manual.attribute("autosave").value());
}

bool SaveOtherSettingsFile(const fs::path& workFolder, int autoSave) {
  // With an empty folder the path would be relative to the current directory, so nothing is
  // written.
  if (workFolder.empty()) return false;
  pugi::xml_document doc;
  pugi::xml_node root = NewXmlDocument(doc, "other");
  SetAttrInt(root.append_child("manual"), "autosave", autoSave);
  const fs::path path = OtherSettingsPath(workFolder);
  std::error_code ec;
  // An existing "other" folder is no error, and a failure here shows up in the save below, so `ec`
  // goes unread.
  fs::create_directory(path.parent_path(), ec);
  return SaveXmlDocument(doc, path);
}

int& ManualViewBackgroundMode() {
  static int mode = 0;
  return mode;
}

int& ManualViewBackgroundColor() {
  static int colour = 0;
  return colour;
}

namespace {

// Empties one real folder; links and files are removed as entries.
bool EmptyFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  // The entries are gathered before anything is removed, since whether a running
  // directory_iterator sees such removals is unspecified.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) {
    error = ec.message() + "\r\n" + PathToUtf8(folder);
    return false;
  }
  for (const fs::path& entry : entries) {
    // A folder must be emptied before fs::remove can take it. symlink_status reports a link to a
    // folder as a link, so it is not entered.
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (!ec && fs::is_directory(st) && !EmptyFolder(entry, error)) return false;
    fs::remove(entry, ec);
    if (ec) {
      error = ec.message() + "\r\n" + PathToUtf8(entry);
      return false;
    }
  }
  return true;
}

}  // namespace

bool DeleteFolderContents(const fs::path& folder, std::string& error) {
  error.clear();
  if (!folder.is_absolute() || !folder.has_filename() || folder.filename() != kConfigFolderName) return false;
  if (folder.lexically_normal() == folder.root_path()) return false;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  return EmptyFolder(folder, error);
}

}  // namespace velodoc
