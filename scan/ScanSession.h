#pragma once
// A scan session without the window: the device list and the device
// choice, StartScan in its three modes, the capability sequence and the
// scan thread. The thread reaches the window only through ScanSessionHost,
// so it runs without a display.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scan/ScanNaming.h"
#include "scan/ScanState.h"
#include "scan/twain/TwainApp.h"

namespace velodoc {

// What a session needs of the scanning window and the main window.
class ScanSessionHost : public ScanHost {
 public:
  virtual bool MainWindowPresent() = 0;
  // The file name selected in the preview tree (empty for none).
  virtual std::string SelectedFileName() = 0;
  // The scan folder kept for the next start ("SavePath").
  virtual void SaveScanFolder(const std::string& folder) = 0;
};

// The compression list's items: "LZW(无损)", "RLE" and "ZIP" stand for
// ScanCompressFlag 1, "JPEG" and "JPEG-2000" for 0; -1 for another text.
int CompressFlagOfItem(const std::string& item);

// The label and the three scan buttons for a ScanState.
struct ScanStateView {
  bool buttonsEnabled = true;
  const char* label = nullptr;  // null: leave the label as it is
};
ScanStateView UpdateScanStateText(int state);

// Sets the capabilities of a session on the scanning object, each followed
// by its read-back and, when the source took the value, its confirmation
// line.
void ApplyScanCapabilities(TwainAppCMD& app, const ScanSessionSettings& s, ScanSessionHost& host);

class ScanSession {
 public:
  explicit ScanSession(ScanSessionHost& host) : m_host(host) {}
  ~ScanSession();  // cancels and joins a running thread, closes both DSMs
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // SourceListTwainApp: a fresh object with the DSM open.
  void OpenSourceList();
  struct DeviceItem {
    std::string name;
    int16_t index = 0;  // into the source list
    bool selected = false;
  };
  // The device list: product names in alphabetical order, the DSM's default
  // marked.
  std::vector<DeviceItem> FillSourceList();
  // The device choice: a new scanning object on the chosen source. Refused
  // (false) while a session runs.
  bool SelectScanSource(int16_t index);

  // Starts a session of mode 1, 2 or 3 on a copy of `settings`; false when
  // one runs already (the second start is ignored).
  bool StartScan(int mode, const ScanSessionSettings& settings);
  // Ends a running session between pages, as closing the window does; then
  // waits for its thread.
  void Cancel();
  void Join();

  TwainAppCMD* ScanObject() const { return m_pTwainAppForScan.get(); }
  TwainApp* SourceList() const { return SourceListTwainApp.get(); }

 private:
  void ScanThreadProc(ScanSessionSettings settings, int mode, int32_t insertNumber, ScanCounters counters);
  void Finish();

  ScanSessionHost& m_host;
  std::unique_ptr<TwainAppCMD> m_pTwainAppForScan;
  std::unique_ptr<TwainApp> SourceListTwainApp;
  std::thread m_thread;
  std::atomic<bool> m_cancel{false};
};

}  // namespace velodoc
