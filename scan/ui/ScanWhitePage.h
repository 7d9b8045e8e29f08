#pragma once
// The blank-page page: "查找白页" has the main window search the scan folder
// for blank pages; the pages it finds are listed here while the scanning
// window is shown, and choosing one shows it through the folder tree.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/NumberedControls.h"

class QLabel;
class QTimer;
class QTreeWidget;

namespace velodoc {

inline constexpr const char* kBlankPageNotViewed = "未查看";
inline constexpr const char* kBlankPageViewed = "已查看";

struct BlankPageEntry {
  std::string path;      // full path
  std::string fileName;  // as listed
  int32_t state = 0;
};

class CScanWhitePage : public QWidget {
 public:
  explicit CScanWhitePage(QWidget* parent = nullptr);

  // Whether the main window's batch is idle (false without a main window).
  std::function<bool()> batchIdle;
  // Starts the search (the main window's blank-page search on ScanFolder).
  std::function<void()> onFindBlankPages;
  // Opens the settings window in its scanning mode at page 0 or 1.
  std::function<void(int page)> onOpenSettings;
  // Selects the file of exactly this path in the folder tree, if it is there.
  std::function<void(const std::string& path)> onSelectFile;

  void FindBlankPages();  // "查找白页"
  void AddRow(const std::string& path, const std::string& fileName);
  void ShowProgress(int total, int done);
  // The button follows the main window's batch (every 100 ms).
  void UpdateFindButton();

  const std::vector<BlankPageEntry>& Entries() const { return m_entries; }
  QTreeWidget* List() const { return m_list; }
  QTimer* ButtonTimer() const { return m_timer; }
  QWidget* Control(int id) const { return m_controls.Find(id); }

 private:
  void RowChosen();

  ui::CNumberedControls m_controls;
  QTreeWidget* m_list = nullptr;
  QLabel* m_progress = nullptr;
  QTimer* m_timer = nullptr;
  std::vector<BlankPageEntry> m_entries;
};

}  // namespace velodoc
