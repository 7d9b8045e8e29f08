/*
 * Keeps the process-wide scan state, with the list of scanned files behind one mutex. The list
 * only grows, and its readers return copies or numbers taken under the lock, so a result stays
 * usable while AppendScannedFile adds more.
 */
#include "scan/ScanState.h"

namespace velodoc {

const char* ScanStateText(int state) {
  switch (state) {
    case 0: return "扫描未开始";
    case 1: return "扫描进行中...";
    case 2: return "插描进行中...";
    case 3: return "替描进行中...";
    default: return nullptr;
  }
}

// `announce` must not call the other list methods: the mutex is not recursive, so that would
// deadlock.
void ScanStateData::AppendScannedFile(const std::string& path, const std::function<void()>& announce) {
  std::lock_guard guard(m_lock);
  m_ScannedFileList.push_back(path);
  m_LastScannedIndex = static_cast<int32_t>(m_ScannedFileList.size()) - 1;
  if (announce) announce();
}

std::vector<std::string> ScanStateData::ScannedFiles() const {
  std::lock_guard guard(m_lock);
  return m_ScannedFileList;
}

// A reader that has handled 3 of 5 files passes 3 and gets the last two; passing 5 gives an empty
// list.
std::vector<std::string> ScanStateData::ScannedFilesFrom(size_t first) const {
  std::lock_guard guard(m_lock);
  if (first >= m_ScannedFileList.size()) return {};
  return {m_ScannedFileList.begin() + static_cast<std::ptrdiff_t>(first), m_ScannedFileList.end()};
}

size_t ScanStateData::ScannedFileCount() const {
  std::lock_guard guard(m_lock);
  return m_ScannedFileList.size();
}

int32_t ScanStateData::LastScannedIndex() const {
  std::lock_guard guard(m_lock);
  return m_LastScannedIndex;
}

std::string ScanStateData::LastScannedFile() const {
  std::lock_guard guard(m_lock);
  // The index starts at 0 even with no files, so the size test is what catches the empty list.
  if (m_LastScannedIndex < 0 || static_cast<size_t>(m_LastScannedIndex) >= m_ScannedFileList.size())
    return {};
  return m_ScannedFileList[static_cast<size_t>(m_LastScannedIndex)];
}

ScanStateData& ScanGlobals() {
  // Never deleted, so threads and static destructors still running at exit can go on using it.
  static ScanStateData* state = new ScanStateData;
  return *state;
}

}  // namespace velodoc
