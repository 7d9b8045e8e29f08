/*
 * Drives an enabled source from its messages through the transfers to disabling, and makes file
 * names for runs without a scan session. RunSource hands the naming object to TransferReadyImages
 * for each batch announced.
 */
#include "scan/twain/SourceSession.h"

#include <cstdio>
#include <filesystem>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc {

bool RunSource(TwainAppCMD& app, ScanNaming& naming, const SourceRunOptions& options) {
  auto state = [&] {
    if (options.stateChanged) options.stateChanged(app.m_DSMState);
  };
  // Clears a message left from an earlier run before the source can post a new one.
  app.SetDSMessage(-1);
  if (!app.enableDS(app.m_Parent, options.showUi ? 1 : 0)) {
    LogError("enableDS failed");
    return false;
  }
  state();
  int16_t message = -1;
  do {
    LogInfo("do 1");
    LogInfo("while 1");
    app.WaitForMessage(options.messageTimeout, options.cancelled);
    message = app.TakeDSMessage();
    LogInfo("m_pTwainAppForScan->m_DSMessage = %d", message);
    if (message == static_cast<int16_t>(MSG_XFERREADY)) {
      app.m_DSMState = 6;
      state();
      TransferReadyImages(app, naming, options.fallbackFileFormat);
      state();
    }
    // Without the source's interface the body runs once, so one message decides the run.
    LogInfo("while 3");
  } while (options.showUi && message != -1 && message != static_cast<int16_t>(MSG_CLOSEDSREQ) &&
           !(options.cancelled && options.cancelled()));
  LogInfo("scan is down");
  app.DisableSource();
  state();
  return true;
}

std::string FolderScanNaming::NextName(TW_UINT16 fileFormat) {
  const char* extension = fileFormat == TWFF_JFIF ? "jpg" : fileFormat == TWFF_BMP ? "bmp" : "tif";
  for (;; ++m_next) {
    char name[64];
    std::snprintf(name, sizeof name, "scan_%04d.%s", m_next, extension);
    std::error_code ec;
    if (!std::filesystem::exists(PathFromUtf8(m_folder + name), ec)) {
      // Advanced before returning, so the next call gives another name even if this file is never
      // written.
      ++m_next;
      return m_folder + name;
    }
  }
}

}  // namespace velodoc
