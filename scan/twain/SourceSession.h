#pragma once
// One run of a source without a scanning window: enable, wait for its
// messages, transfer every batch it announces, disable. The scan session
// builds its thread on it; scan_probe and the tests run it directly.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "scan/twain/Transfers.h"

namespace velodoc {

struct SourceRunOptions {
  bool showUi = false;  // with the source's interface: batches until MSG_CLOSEDSREQ
  TW_UINT16 fallbackFileFormat = TWFF_TIFF;
  std::chrono::milliseconds messageTimeout{60000};  // no message for that long ends the run
  std::function<bool()> cancelled;                  // checked while waiting and between batches
  std::function<void(int state)> stateChanged;      // each TWAIN state the object passes
};

// Enables the source (state 5), runs TransferReadyImages on every
// MSG_XFERREADY, and disables it again (state 4). False when it could not be
// enabled.
bool RunSource(TwainAppCMD& app, ScanNaming& naming, const SourceRunOptions& options);

// A naming of its own for programs without a scan session: pages go to
// FOLDER/scan_0001.jpg (".tif" for the TIFF formats), numbered from 1 and
// skipping numbers whose file exists, the multi-page file named once. What
// the transfers report is kept.
class FolderScanNaming : public ScanNaming {
 public:
  explicit FolderScanNaming(std::string folder) : m_folder(TransferFolder(std::move(folder))) {}

  std::string MultiPageName(TW_UINT16 fileFormat) override { return NextName(fileFormat); }
  std::string PageName(TW_UINT16 fileFormat, const std::string& multiPageName) override {
    return multiPageName.empty() ? NextName(fileFormat) : multiPageName;
  }
  void FileSaved(const std::string& path) override { saved.push_back(path); }
  void OpenFile(const std::string& path) override { opened.push_back(path); }
  uint32_t SessionNumber() const override { return 1; }

  std::vector<std::string> saved;   // files the source saved
  std::vector<std::string> opened;  // files the native and memory transfers wrote

 private:
  std::string NextName(TW_UINT16 fileFormat);
  std::string m_folder;
  int m_next = 1;
};

}  // namespace velodoc
