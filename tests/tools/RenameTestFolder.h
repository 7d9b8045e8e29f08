/*
 * Makes a folder on disk when constructed and deletes it with all its contents when destroyed. A
 * test hands path() to the code it tries out and compares snapshots from before and after:
 * Contents for names with their contents, Listing for names alone, ContentMultiset for contents
 * alone. Each snapshot reads the disk anew, so the earlier one has to be taken before the run.
 */
#pragma once
// A fresh folder of small files for the renaming tests; each file's content
// is its own first name, so a file can be followed through renames.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velodoc::test {

class RenameTestFolder {
 public:
  RenameTestFolder(const std::filesystem::path& parent, const std::string& tag,
                   const std::vector<std::string>& files) {
    // The process id keeps test programs running side by side apart, the serial number the folders
    // within one program.
    static std::atomic<int> serial{0};
    m_path = parent /
             ("velodoc_rename_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    // Process ids come round again, so a folder left by an earlier program may bear this name.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
    for (const std::string& name : files) Write(name, ContentOf(name));
  }
  RenameTestFolder(const std::string& tag, const std::vector<std::string>& files)
      : RenameTestFolder(std::filesystem::temp_directory_path(), tag, files) {}
  ~RenameTestFolder() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would delete the same folder a second time, under the object still using it.
  RenameTestFolder(const RenameTestFolder&) = delete;
  RenameTestFolder& operator=(const RenameTestFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

  static std::string ContentOf(const std::string& name) { return "content of " + name; }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(m_path / name, std::ios::binary) << content;
  }

  // name -> content of every regular file (hidden ones included).
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
      // This check follows links, so a dangling link is left out here while Listing still names
      // it.
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      contents[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
  }

  // The names of every entry, whatever its kind.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
      names.insert(entry.path().filename().string());
    return names;
  }

  static std::multiset<size_t> MultisetOf(const std::map<std::string, std::string>& contents) {
    // A multiset counts equal contents separately, so losing one of two like files still shows.
    std::multiset<size_t> hashes;
    for (const auto& [name, content] : contents) hashes.insert(std::hash<std::string>{}(content));
    return hashes;
  }
  std::multiset<size_t> ContentMultiset() const { return MultisetOf(Contents()); }

  static std::string Show(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + " ";
    return text;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace velodoc::test
