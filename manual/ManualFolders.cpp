/*
 * Keeps the manual window's two folders and its direct switch in XML, and maps file paths between
 * those folders by their text alone, without touching the disk. Beside this stand a file copy that
 * replaces its target by a rename, and small helpers for stepping through a list and building a
 * chooser filter.
 */
#include "manual/ManualFolders.h"

#include <system_error>

#include "core/Xml.h"

namespace velodoc {

namespace fs = std::filesystem;

namespace {

constexpr char kManualElement[] = "manual";
constexpr size_t kMaxExtension = 127;

// The folder without a trailing separator ("/a/b/" is "/a/b"; "/" stays).
fs::path FolderOf(const fs::path& folder) {
  fs::path f = folder.lexically_normal();
  if (!f.has_filename() && f.has_relative_path()) f = f.parent_path();
  return f;
}

}  // namespace

fs::path ManualConfigPath(const fs::path& configFolder) {
  return configFolder / "manual" / "manual.xml";
}

bool LoadManualConfig(const fs::path& file, ManualConfig& config) {
  pugi::xml_document doc;
  if (!LoadXmlDocument(doc, file)) return false;
  pugi::xml_node node = doc.child(kManualElement).child(kManualElement);
  if (!node) return false;
  // Filled apart from config, so a file that fails to load leaves the caller's values as they
  // were.
  ManualConfig read;
  GetAttrText(node, "src", read.sourceFolder);
  GetAttrText(node, "dst", read.processedFolder);
  int direct = 0;
  GetAttrInt(node, "directproc", direct);
  read.direct = direct != 0;
  config = read;
  return true;
}

bool SaveManualConfig(const fs::path& file, const ManualConfig& config) {
  pugi::xml_document doc;
  pugi::xml_node node = NewXmlDocument(doc, kManualElement).append_child(kManualElement);
  SetAttrText(node, "src", config.sourceFolder);
  SetAttrText(node, "dst", config.processedFolder);
  SetAttrInt(node, "directproc", config.direct ? 1 : 0);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return SaveXmlDocument(doc, file);
}

fs::path MapBetweenFolders(const fs::path& path, const fs::path& from, const fs::path& to) {
  if (path.empty() || from.empty() || to.empty()) return {};
  const fs::path rel = path.lexically_normal().lexically_relative(FolderOf(from));
  // A relative path that begins with .. leads out of the folder: /in2/1.jpg seen from /in is
  // ../in2/1.jpg and is refused, which a plain prefix test would let through.
  if (rel.empty() || *rel.begin() == "..") return {};
  if (rel == ".") return FolderOf(to);
  return FolderOf(to) / rel;
}

bool CopyOverFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (from.empty() || to.empty() || !fs::is_regular_file(from, ec)) return false;
  if (fs::equivalent(from, to, ec)) return false;
  // The copy is made beside the target first, so a failed copy leaves the target whole, and the
  // rename stays within one folder.
  fs::path temporary = to;
  temporary += ".restoring";
  if (!fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// Only the sign of step counts: -5 moves back by one, and 0 moves forward like 1.
size_t WrapStep(size_t index, size_t count, int step) {
  if (count == 0) return count;
  if (step < 0) return index == 0 || index >= count ? count - 1 : index - 1;
  return index + 1 >= count ? 0 : index + 1;
}

// The name page.tif gives "(*.tif)|*.tif||"; a name without a dot gives "(*.)|*.||".
std::string SaveAsFilter(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
  if (extension.size() > kMaxExtension) extension.resize(kMaxExtension);
  return "(*." + extension + ")|*." + extension + "||";
}

}  // namespace velodoc
