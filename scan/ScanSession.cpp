/*
 * Runs scans over two separate TWAIN objects: SourceListTwainApp lists the devices and sets the
 * default, and m_pTwainAppForScan holds the source that is scanned from. The calls go
 * OpenSourceList, FillSourceList, SelectScanSource with an index from that list, then StartScan.
 * The global ScanState doubles as the session lock: StartScan claims it and the scan thread sets
 * it back to 0 when it ends. In between, the thread sets the capabilities, computes the next code
 * and hands a SessionNaming to RunSource, with m_cancel as the shared stop flag.
 */
#include "scan/ScanSession.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "app/OutputPaths.h"
#include "core/Logger.h"
#include "core/Messages.h"
#include "scan/twain/SourceSession.h"

namespace velodoc {

// Takes the bare "LZW" as well as the list's label, since a stored plan may hold either.
int CompressFlagOfItem(const std::string& item) {
  if (item == "LZW(无损)" || item == "LZW" || item == "RLE" || item == "ZIP") return 1;
  if (item == "JPEG" || item == "JPEG-2000") return 0;
  return -1;
}

ScanStateView UpdateScanStateText(int state) {
  return {state == 0, ScanStateText(state)};
}

namespace {

// The current item of a container the source answered with an
// enumeration, as raw bits.
bool EnumerationCurrent(const TW_CAPABILITY& c, TW_UINT32& bits) {
  if (c.hContainer == nullptr || c.ConType != TWON_ENUMERATION) return false;
  const auto* bytes = static_cast<const uint8_t*>(TwainLock(c.hContainer));
  const TW_UINT32 size = DsmMemSize(c.hContainer);
  bool ok = false;
  // The packed enumeration header is 14 bytes: item type (2), item count (4), current index (4)
  // and default index (4), with the items behind it. Some fields are unaligned, hence the memcpy
  // calls.
  if (size >= 14) {
    TW_UINT16 type = 0;
    TW_UINT32 count = 0, current = 0;
    std::memcpy(&type, bytes, 2);
    std::memcpy(&count, bytes + 2, 4);
    std::memcpy(&current, bytes + 6, 4);
    const TW_UINT32 item = TwainItemSize(type);
    // Checks that the current item lies wholly inside the block, in 64 bits so that the product
    // cannot wrap. With 2-byte items and current index 3, the block needs 14 + 4 * 2 = 22 bytes.
    if (item > 0 && item <= 4 && current < count && 14 + uint64_t{current + 1} * item <= size) {
      // Cleared first because an item shorter than 4 bytes fills only part of `bits`.
      bits = 0;
      std::memcpy(&bits, bytes + 14 + current * item, item);
      ok = true;
    }
  }
  TwainUnlock(c.hContainer);
  return ok;
}

// Refreshes the container that `app` keeps for this capability. EnumerationCurrent and CurrentIs
// look only at that stored container, so they report the source's present value only after a
// read-back.
bool ReadBack(TwainAppCMD& app, TW_UINT16 cap) {
  TW_CAPABILITY* c = app.Container(cap);
  return c != nullptr && app.GetCapability(*c, MSG_GET) == 0;
}

bool CurrentIs(TwainAppCMD& app, TW_UINT16 cap, int32_t value) {
  int32_t current = 0;
  return ReadCapabilityCurrent(*app.Container(cap), current) && current == value;
}

}  // namespace

// The order matters because TWAIN capabilities constrain one another: the transfer mechanism and
// the file format come before the compression, as they affect which compressions a source offers.
// A value the source refuses does not stop the sequence; it merely lacks its confirmation line.
void ApplyScanCapabilities(TwainAppCMD& app, const ScanSessionSettings& s, ScanSessionHost& host) {
  std::lock_guard guard(app.Lock());
  // State 3 means the Source Manager is open. Below it nothing happens, not even the saving or
  // creating of the scan folder.
  if (app.m_DSMState < 3) return;
  host.SaveScanFolder(s.ScanFolder);
  if (!s.ScanFolder.empty()) CreateFolderChain(s.ScanFolder);

  const TW_FIX32 dpi = Fix32(s.ScanDpi);
  for (TW_UINT16 cap : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
    app.SetResolution(cap, dpi);
    ReadBack(app, ICAP_XRESOLUTION);
    ReadBack(app, ICAP_YRESOLUTION);
    TW_UINT32 bits = 0;
    // Compares the raw fixed-point bits, so the resolution must match exactly. A source that
    // answers with something other than an enumeration gets no confirmation line.
    if (EnumerationCurrent(*app.Container(cap), bits) && bits == Fix32Bits(dpi))
      LogTwainMessage("Resolution successfully set!\n");
  }

  app.SetCapabilityOneValue(ICAP_BITDEPTH, s.ScanBitDepth, TWTY_UINT16);
  ReadBack(app, ICAP_BITDEPTH);
  if (CurrentIs(app, ICAP_BITDEPTH, s.ScanBitDepth)) LogTwainMessage("BitDepth successfully set!\n");

  app.SetCapabilityOneValue(ICAP_XFERMECH, TWSX_FILE, TWTY_UINT16);
  ReadBack(app, ICAP_XFERMECH);
  // Compression and file format are read again because the choices for them can change with the
  // transfer mechanism.
  ReadBack(app, ICAP_COMPRESSION);
  ReadBack(app, ICAP_IMAGEFILEFORMAT);
  if (CurrentIs(app, ICAP_XFERMECH, TWSX_FILE)) LogTwainMessage("XferMech successfully set!\n");

  app.SetCapabilityOneValue(ICAP_PIXELTYPE, s.ScanPixelType, TWTY_UINT16);
  ReadBack(app, ICAP_PIXELTYPE);
  // The bit depths on offer depend on the pixel type, so the stored container is refreshed too.
  ReadBack(app, ICAP_BITDEPTH);
  TW_UINT32 type = 0;
  if (EnumerationCurrent(*app.Container(ICAP_PIXELTYPE), type) && type == s.ScanPixelType)
    LogTwainMessage("Capability successfully set!\n");

  app.SetCapabilityOneValue(CAP_DUPLEXENABLED, s.ScanDuplex != 0 ? 1 : 0, TWTY_BOOL);
  ReadBack(app, CAP_DUPLEXENABLED);
  if (CurrentIs(app, CAP_DUPLEXENABLED, s.ScanDuplex != 0 ? 1 : 0))
    LogTwainMessage("Capability successfully set!\n");

  const TW_UINT16 format = s.ScanFileFormat == 0 ? TWFF_JFIF : TWFF_TIFF;
  app.SetCapabilityOneValue(ICAP_IMAGEFILEFORMAT, format, TWTY_UINT16);
  ReadBack(app, ICAP_IMAGEFILEFORMAT);
  ReadBack(app, ICAP_COMPRESSION);
  if (CurrentIs(app, ICAP_IMAGEFILEFORMAT, format)) LogTwainMessage("ImageFileFormat successfully set!\n");

  // Only the flag reaches this point, not the list's item: "RLE" and "ZIP" give flag 1 just as
  // "LZW" does, and 1 requests LZW.
  const TW_UINT16 compression = s.ScanCompressFlag == 0 ? TWCP_JPEG : TWCP_LZW;
  app.SetCapabilityOneValue(ICAP_COMPRESSION, compression, TWTY_UINT16);
  ReadBack(app, ICAP_COMPRESSION);
  if (CurrentIs(app, ICAP_COMPRESSION, compression)) LogTwainMessage("Compression successfully set!\n");

  app.SetCapabilityOneValue(ICAP_JPEGQUALITY, s.ScanJpegQuality, TWTY_INT16);
  ReadBack(app, ICAP_JPEGQUALITY);
}

ScanSession::~ScanSession() {
  // The thread uses m_pTwainAppForScan through a plain pointer, so it must have ended before that
  // object is closed and destroyed.
  Cancel();
  if (m_pTwainAppForScan) m_pTwainAppForScan->CloseDsm();
  if (SourceListTwainApp) SourceListTwainApp->CloseDsm();
}

void ScanSession::OpenSourceList() {
  if (SourceListTwainApp) SourceListTwainApp->CloseDsm();
  SourceListTwainApp = std::make_unique<TwainApp>(nullptr);
  SourceListTwainApp->OpenDsm();
}

std::vector<ScanSession::DeviceItem> ScanSession::FillSourceList() {
  std::vector<DeviceItem> items;
  if (!SourceListTwainApp) return items;
  // Wider than the unsigned 32-bit Id, so -1 equals no source and nothing is marked when the
  // default is unknown.
  int64_t defaultId = -1;
  if (SourceListTwainApp->m_DSMState > 2) {
    if (SourceListTwainApp->Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &DefaultSourceIdentity) ==
        TWRC_FAILURE) {
      SourceListTwainApp->StatusQuery(false);
      LogWarning("Failed to get the data source info!");
    } else {
      defaultId = DefaultSourceIdentity.Id;
    }
  } else {
    std::cout << "You need to open the DSM first." << std::endl;
    LogWarning("You need to open the DSM first.");
  }
  const auto& list = SourceListTwainApp->m_DataSources;
  for (size_t i = 0; i < list.size(); ++i)
    items.push_back({list[i].ProductName, static_cast<int16_t>(i), list[i].Id == defaultId});
  // Each item took its index before the sort, so it still points into m_DataSources afterwards.
  // The comparison is by bytes, which puts "Zeta" before "alpha"; equal names keep the source
  // order.
  std::stable_sort(items.begin(), items.end(),
                   [](const DeviceItem& a, const DeviceItem& b) { return a.name < b.name; });
  return items;
}

namespace {

// An index with bit 15 set stands for the object's current source.
TW_IDENTITY* Resolve(TwainApp& app, int16_t index) {
  // The result points into `app` and lasts only as long as that object and its list. It is null
  // for an index past the end or when there is no current source.
  if (index < 0) return app.m_pDataSource;
  if (static_cast<size_t>(index) < app.m_DataSources.size())
    return &app.m_DataSources[static_cast<size_t>(index)];
  return nullptr;
}

}  // namespace

// The index is checked against the listing object, then looked up again in the new scanning
// object, which has a source list of its own. True means the choice was acted on; whether the
// source opened shows in m_DSMState, which is above 3 if it did.
bool ScanSession::SelectScanSource(int16_t index) {
  if (!SourceListTwainApp || Resolve(*SourceListTwainApp, index) == nullptr) return false;
  if (ScanGlobals().ScanState != 0) {
    LogInfo("device choice refused while a scan runs");
    return false;
  }
  // ScanState turns 0 shortly before the thread returns, so the thread may still be finishing when
  // the scanning object is replaced.
  Join();
  if (m_pTwainAppForScan) {
    m_pTwainAppForScan->CloseDsm();
    m_pTwainAppForScan.reset();
  }
  m_pTwainAppForScan = std::make_unique<TwainAppCMD>(nullptr);
  m_pTwainAppForScan->OpenDsm();
  TW_IDENTITY* source = Resolve(*m_pTwainAppForScan, index);
  LogInfo("sel = %d, itemIdx = %d, datasource=%x", static_cast<int>(index), static_cast<int>(index),
          source != nullptr ? static_cast<unsigned>(source->Id) : 0u);
  if (source != nullptr) m_pTwainAppForScan->OpenSource(static_cast<int32_t>(source->Id));
  if (m_pTwainAppForScan->m_DSMState <= 3) LogInfo("alread used by other program");
  // A negative index names no row of the list, so the default stays as it is.
  if (index >= 0) SourceListTwainApp->SetDefaultSource(static_cast<uint32_t>(index));
  return true;
}

bool ScanSession::StartScan(int mode, const ScanSessionSettings& settings) {
  int32_t idle = 0;
  // Swaps 0 for the mode in one atomic step, so of two simultaneous starts just one succeeds. A
  // mode outside 1 to 3 fails before the state is touched.
  if (mode < 1 || mode > 3 || !ScanGlobals().ScanState.compare_exchange_strong(idle, mode)) return false;
  // The previous thread may have finished without being joined, and assigning to a joinable
  // std::thread ends the program.
  Join();
  ScanCounters counters;
  int32_t insertNumber = -1;
  // The host is asked here, on the caller's thread, and the new thread receives plain values. Mode
  // 1 leaves both numbers at -1.
  const std::string selected = m_host.SelectedFileName();
  if (mode == 3) counters.ScanReplaceCode = FindReplaceStartCode(selected, settings);
  if (mode == 2) insertNumber = SelectionScanNumber(selected, settings);
  // Cleared after the join and before the new thread starts, or an earlier Cancel would stop this
  // session too.
  m_cancel = false;
  m_thread = std::thread([this, settings, mode, insertNumber, counters] {
    ScanThreadProc(settings, mode, insertNumber, counters);
  });
  return true;
}

// Blocks until the thread has ended: the flag is polled and interrupts nothing. The thread must
// not call this itself.
void ScanSession::Cancel() {
  m_cancel = true;
  Join();
}

void ScanSession::Join() {
  if (m_thread.joinable()) m_thread.join();
}

// The state is reset before the message is posted, so the window can start another session while
// handling it.
void ScanSession::Finish() {
  ScanGlobals().ScanState = 0;
  m_host.PostToScanWindow(WM_SCAN_FINISHED);
}

void ScanSession::ScanThreadProc(ScanSessionSettings settings, int mode, int32_t insertNumber,
                                 ScanCounters counters) {
  if (!m_host.MainWindowPresent()) {
    ScanGlobals().ScanState = 0;
    LogError("error no wnd");
    return;
  }
  TwainAppCMD* app = m_pTwainAppForScan.get();
  if (app == nullptr) {
    Finish();
    LogError("error no scan object");
    return;
  }
  const uint32_t session = ++ScanGlobals().ScanSessionCount;
  ApplyScanCapabilities(*app, settings, m_host);
  ComputeNextScanCode(settings, counters);
  LogInfo("scan->m-dsmstate = %d", app->m_DSMState);
  // From state 5 on the source is already enabled and cannot be enabled a second time.
  if (app->m_DSMState >= 5) {
    LogError("already enabled");
    Finish();
    return;
  }
  SessionNaming naming(settings, mode, insertNumber, counters, &m_host, session,
                       [this] { return m_cancel.load(); });
  SourceRunOptions options;
  options.showUi = settings.ScanUseSourceUi != 0;
  options.fallbackFileFormat = settings.ScanFileFormat == 1 ? TWFF_TIFF : TWFF_JFIF;
  options.cancelled = [this] { return m_cancel.load(); };
  RunSource(*app, naming, options);
  if (m_cancel) LogInfo("while 2 break");
  Finish();
}

}  // namespace velodoc
