/*
 * Drives a TWAIN source through the Data Source Manager (DSM) and tracks progress in m_DSMState: 2
 * before the DSM is open, 3 with it open, 4 with a source open, 5 with it enabled. OpenDsm,
 * OpenSource and enableDS are needed in that order, and the closing calls in reverse; they test
 * the state before they send anything through Entry. Messages from the source come in through
 * DsmCallback, which finds the object by its DSM id and leaves the message for WaitForMessage and
 * TakeDSMessage. TwainAppCMD adds capability containers, filled when a source opens and freed
 * before it closes.
 */
#include "scan/twain/TwainApp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "core/Logger.h"

namespace velodoc {

// Shared by all objects of the process. The pointers stay null until OpenDsm has them filled in,
// and the four memory helpers choose by that.
TW_ENTRYPOINT DsmEntryPoints{};
std::atomic<bool> gUSE_CALLBACKS{false};
// The record m_pDataSource points to when OpenSource is asked for the default source.
TW_IDENTITY DefaultSourceIdentity{};

namespace {

// The objects with an open DSM, by their DSM id, for the callback.
std::mutex g_liveLock;
// Made on first use, so it does not depend on the order in which globals are initialised. Hold
// g_liveLock for each access.
std::map<TW_UINT32, TwainApp*>& LiveObjects() {
  static std::map<TW_UINT32, TwainApp*> objects;
  return objects;
}

// An ERROR or WARN line formatted into at most 127 characters.
void LogShort(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogShort(int level, const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in it is not read as a format again.
  if (level == kLogError) {
    LogError("%s", text);
  } else if (level == kLogWarn) {
    LogWarning("%s", text);
  } else {
    LogInfo("%s", text);
  }
}

}  // namespace

// Memory that crosses to the source must come from the DSM's allocator when it offers one. A
// handle has to be locked and freed by the same set of functions that made it, so none should be
// held across OpenDsm, which can switch the set.
TW_HANDLE TwainAlloc(TW_UINT32 size) {
  if (DsmEntryPoints.DSM_MemAllocate != nullptr)
    return reinterpret_cast<DSM_MEMALLOCATE>(DsmEntryPoints.DSM_MemAllocate)(size);
  return DsmMemAllocate(size);
}

void TwainFree(TW_HANDLE handle) {
  // Lets callers free a container that was not filled.
  if (handle == nullptr) return;
  if (DsmEntryPoints.DSM_MemFree != nullptr) {
    reinterpret_cast<DSM_MEMFREE>(DsmEntryPoints.DSM_MemFree)(handle);
  } else {
    DsmMemFree(handle);
  }
}

TW_MEMREF TwainLock(TW_HANDLE handle) {
  if (DsmEntryPoints.DSM_MemLock != nullptr)
    return reinterpret_cast<DSM_MEMLOCK>(DsmEntryPoints.DSM_MemLock)(handle);
  return DsmMemLock(handle);
}

void TwainUnlock(TW_HANDLE handle) {
  if (DsmEntryPoints.DSM_MemUnlock != nullptr) {
    reinterpret_cast<DSM_MEMUNLOCK>(DsmEntryPoints.DSM_MemUnlock)(handle);
  } else {
    DsmMemUnlock(handle);
  }
}

void LogTwainMessage(const char* format, ...) {
  char text[kTwainMessageLimit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogInfo("%s", text);
}

// The DSM calls this, possibly on another thread, to pass on a source's message. Register and
// Unregister take g_liveLock while OpenDsm or CloseDsm holds m_lock, so taking m_lock in here
// could deadlock.
TW_UINT16 DsmCallback(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32, TW_UINT16, TW_UINT16 MSG,
                      TW_MEMREF) {
  if (pOrigin == nullptr || pDest == nullptr) return TWRC_FAILURE;
  // Held to the end of the call: the destructor's Unregister waits for it, so the object found
  // cannot go away while it is in use.
  std::lock_guard guard(g_liveLock);
  auto found = LiveObjects().find(pDest->Id);
  if (found == LiveObjects().end()) return TWRC_FAILURE;
  TwainApp* app = found->second;
  // The source's id as the object last opened it (never its identity record,
  // which the UI thread may be changing).
  if (pOrigin->Id == 0 || pOrigin->Id != app->CurrentSourceId()) return TWRC_FAILURE;
  switch (MSG) {
    case MSG_NULL:
    case MSG_XFERREADY:
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK: app->SetDSMessage(static_cast<int16_t>(MSG)); return TWRC_SUCCESS;
    default:
      LogError("Error - Unknown message in callback routine");
      // MSG_NULL differs from the -1 of an empty slot, so a waiting thread wakes up even for an
      // unknown message.
      app->SetDSMessage(MSG_NULL);
      return TWRC_FAILURE;
  }
}

// ---- TwainApp ----

TwainApp::TwainApp(TW_HANDLE parent) : m_Parent(parent) {
  // Inside this constructor a derived FillIdentity could not run anyway; TwainAppCMD's texts go in
  // when its own version is called.
  TwainApp::FillIdentity(m_AppIdentity);
}

// Only takes the object out of the callback's reach. It does not close the DSM, so CloseDsm has to
// be called before.
TwainApp::~TwainApp() {
  Unregister();
}

// Has to follow MSG_OPENDSM, in which the DSM assigns the application's id; before that the id is
// 0.
void TwainApp::Register() {
  std::lock_guard guard(g_liveLock);
  LiveObjects()[m_AppIdentity.Id] = this;
}

// Searches by pointer rather than by id, so it finds the object under whatever id it was entered,
// and a second call does nothing.
void TwainApp::Unregister() {
  std::lock_guard guard(g_liveLock);
  for (auto it = LiveObjects().begin(); it != LiveObjects().end();) {
    it = it->second == this ? LiveObjects().erase(it) : std::next(it);
  }
}

// There is one slot: a new message replaces one that has not been taken. The waiters are notified
// after the lock is released, so they do not wake up just to block on it.
void TwainApp::SetDSMessage(int16_t message) {
  {
    std::lock_guard guard(m_messageLock);
    m_DSMessage = message;
  }
  m_messageWake.notify_all();
}

// Returns the message without taking it, or -1 on timeout or stop; TakeDSMessage empties the slot.
// `stop` runs with m_messageLock held, so it must not call the methods that take that lock.
int16_t TwainApp::WaitForMessage(std::chrono::milliseconds timeout, const std::function<bool()>& stop) {
  std::unique_lock guard(m_messageLock);
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (m_DSMessage == -1 && !(stop && stop())) {
    // Waits in slices of at most 50 ms so that `stop` is asked regularly: a timeout of 120 ms runs
    // as about 50, 50 and 20. The end of a slice leaves the loop only when the full time is over.
    if (m_messageWake.wait_until(
            guard, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= until)
      break;
  }
  return m_DSMessage;
}

int16_t TwainApp::TakeDSMessage() {
  std::lock_guard guard(m_messageLock);
  return m_DSMessage.exchange(-1);
}

// The id stays 0 until the DSM assigns one. DF_APP2 announces a TWAIN 2 application; a DSM that
// supports this answers with DF_DSM2 in the same field, which OpenDsm and OpenSource test.
void TwainApp::FillCommonIdentity(TW_IDENTITY& identity) {
  identity.Id = 0;
  identity.Version.MajorNum = 2;
  identity.Version.MinorNum = 0;
  identity.Version.Language = TWLG_ENGLISH_CANADIAN;
  identity.Version.Country = 2;
  CopyTwainText(identity.Version.Info, sizeof identity.Version.Info, "2.0.9");
  identity.ProtocolMajor = 2;
  identity.ProtocolMinor = 4;
  identity.SupportedGroups = DF_APP2 | DG_IMAGE | DG_CONTROL;
}

void TwainApp::FillIdentity(TW_IDENTITY& identity) {
  FillCommonIdentity(identity);
  CopyTwainText(identity.Manufacturer, sizeof identity.Manufacturer, "App's Manufacturer");
  CopyTwainText(identity.ProductFamily, sizeof identity.ProductFamily, "App's Product Family");
  CopyTwainText(identity.ProductName, sizeof identity.ProductName, "Specific App Product Name");
}

// A null destination addresses the DSM itself. There is no check of state or source here; that is
// up to the callers.
TW_UINT16 TwainApp::Entry(bool toSource, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
  return DSM_Entry(&m_AppIdentity, toSource ? m_pDataSource : nullptr, DG, DAT, MSG, pData);
}

// Ask directly after the failed call, since a further TWAIN call replaces the condition code.
// Without a source the DSM is asked instead. A result of 0 can also mean that the query itself
// failed.
TW_UINT16 TwainApp::StatusQuery(bool toSource) {
  TW_STATUS status{};
  const TW_UINT16 rc = Entry(toSource && m_pDataSource != nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  return rc == TWRC_SUCCESS ? status.ConditionCode : TW_UINT16{0};
}

void TwainApp::OpenDsm() {
  std::lock_guard guard(m_lock);
  if (m_DSMState >= 4) {
    LogTwainMessage("The DSM has already been opened, close it first\n");
    LogWarning("The DSM has already been opened, close it first");
    return;
  }
  m_DSMState = 2;
  TW_UINT16 rc = Entry(false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_Parent);
  if (rc != TWRC_SUCCESS) {
    LogTwainMessage("DG_CONTROL / DAT_PARENT / MSG_OPENDSM Failed: %u\n", rc);
    LogShort(kLogError, "DG_CONTROL / DAT_PARENT / MSG_OPENDSM Failed: %u\n", rc);
    return;
  }
  // The id is known only now, after MSG_OPENDSM has succeeded.
  Register();
  if (m_AppIdentity.SupportedGroups & DF_DSM2) {
    // The DSM expects the size of the record to be set before it fills it.
    DsmEntryPoints.Size = sizeof(TW_ENTRYPOINT);
    rc = Entry(false, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &DsmEntryPoints);
    if (rc != TWRC_SUCCESS) {
      LogTwainMessage("DG_CONTROL / DAT_ENTRYPOINT / MSG_GET Failed: %d\n", rc);
      LogShort(kLogError, "DG_CONTROL / DAT_ENTRYPOINT / MSG_GET Failed: %d\n", rc);
      return;
    }
  }
  LogInfo("Successfully opened the DSM");
  LogTwainMessage("Successfully opened the DSM\n");
  m_DSMState = 3;
  // m_pDataSource may point into m_DataSources, so it is dropped before the list is emptied.
  m_pDataSource = nullptr;
  m_DataSources.clear();
  ListSources();
}

// Appends to m_DataSources without emptying it; OpenDsm does that first. Growing the vector can
// move its records, so a pointer into it must not be kept across this call.
void TwainApp::ListSources() {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 3) {
    LogTwainMessage("You need to open the DSM first.\n");
    LogError("You need to open the DSM first.");
    return;
  }
  TW_IDENTITY source{};
  TW_UINT16 rc = Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source);
  if (rc == TWRC_SUCCESS) {
    m_DataSources.push_back(source);
  } else if (rc == TWRC_FAILURE) {
    StatusQuery(false);
    LogError("Failed to get the data source info!.");
  } else if (rc == TWRC_ENDOFLIST) {
    return;
  }
  while (true) {
    // A fresh record for each query, so nothing of the previous source is carried over.
    source = TW_IDENTITY{};
    rc = Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source);
    if (rc == TWRC_SUCCESS) {
      m_DataSources.push_back(source);
      continue;
    }
    if (rc == TWRC_FAILURE) {
      StatusQuery(false);
      LogError("Failed to get the rest of the data source info!");
    }
    break;
  }
}

// `index` is a position in m_DataSources, not a source id as in OpenSource. It works in state 3
// only, and a refused MSG_SET still returns the chosen record.
TW_IDENTITY* TwainApp::SetDefaultSource(uint32_t index) {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 3) {
    std::cout << "You need to open the DSM first." << std::endl;
    return nullptr;
  }
  if (m_DSMState >= 4) {
    LogTwainMessage("A source has already been opened, please close it first\n");
    return nullptr;
  }
  if (index >= m_DataSources.size()) return nullptr;
  m_pDataSource = &m_DataSources[index];
  if (Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_SET, m_pDataSource) == TWRC_FAILURE) StatusQuery(false);
  return m_pDataSource;
}

// A positive id is looked up in the list made by ListSources; 0 or less opens the default source.
// Success shows in m_DSMState being 4.
void TwainApp::OpenSource(int32_t id) {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 3) {
    LogTwainMessage("The DSM needs to be opened first.\n");
    LogWarning("The DSM needs to be opened first.");
    return;
  }
  if (m_DSMState >= 4) {
    LogTwainMessage("A source has already been opened, please close it first\n");
    LogError("A source has already been opened, please close it first.");
    return;
  }
  if (id > 0) {
    m_pDataSource = nullptr;
    for (TW_IDENTITY& source : m_DataSources) {
      if (source.Id == static_cast<TW_UINT32>(id)) {
        m_pDataSource = &source;
        break;
      }
    }
    if (m_pDataSource == nullptr) {
      LogTwainMessage("Data source with id: [%u] can not be found\n", static_cast<unsigned>(id));
      LogShort(kLogError, "Data source with id: [%u] can not be found", static_cast<unsigned>(id));
      return;
    }
  } else {
    // An identity with id 0 and empty names asks the DSM for the default source; MSG_OPENDS then
    // fills in which one it opened.
    DefaultSourceIdentity = TW_IDENTITY{};
    m_pDataSource = &DefaultSourceIdentity;
  }
  const TW_UINT16 rc = Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, m_pDataSource);
  if (rc != TWRC_SUCCESS) {
    StatusQuery(true);
    LogError("Failed to open data source. twrc=%d", rc);
    LogInfo("%s", m_pDataSource->Manufacturer);
    LogInfo("%s", m_pDataSource->ProductName);
    LogInfo("%s", m_pDataSource->ProductFamily);
    // Cleared last, because the status query and the log lines above still need it.
    m_pDataSource = nullptr;
    return;
  }
  LogTwainMessage("Data source successfully opened!\n");
  LogInfo("Data source successfully opened!");
  m_DSMState = 4;
  // A separate copy for DsmCallback, which compares it with the sender's id.
  m_currentSourceId = m_pDataSource->Id;
  // Callbacks need both a TWAIN 2 DSM and a TWAIN 2 source. Without them, or when registering
  // fails, the source stays open and gUSE_CALLBACKS is not set here.
  if ((m_AppIdentity.SupportedGroups & DF_DSM2) && (m_pDataSource->SupportedGroups & DF_DS2)) {
    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&DsmCallback), 0, 0};
    const TW_UINT16 crc = Entry(true, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
    if (crc == TWRC_SUCCESS) {
      gUSE_CALLBACKS = true;
    } else {
      LogTwainMessage("DG_CONTROL / DAT_CALLBACK / MSG_REGISTER_CALLBACK Failed: %u\n", crc);
      LogShort(kLogError, "DG_CONTROL / DAT_CALLBACK / MSG_REGISTER_CALLBACK Failed: %u\n", crc);
    }
  } else {
    LogTwainMessage("DG_CONTROL / DAT_CALLBACK / MSG_REGISTER_CALLBACK not supported\n");
    LogError("DG_CONTROL / DAT_CALLBACK / MSG_REGISTER_CALLBACK not supported");
  }
}

// On failure state, pointer and id are kept, so the call can be repeated. On success the id
// becomes 0, which makes DsmCallback refuse late messages.
void TwainApp::CloseSource() {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 4) {
    LogTwainMessage("You need to open a data source first.\n");
    LogError("You need to open a data source first");
    return;
  }
  if (Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, m_pDataSource) == TWRC_SUCCESS) {
    LogTwainMessage("Data source successfully closed\n");
    LogError("Data source successfully closed");
    m_DSMState = 3;
    m_pDataSource = nullptr;
    m_currentSourceId = 0;
  } else {
    StatusQuery(false);
    LogError("Failed to close data source.");
  }
}

bool TwainApp::enableDS(TW_HANDLE parent, TW_BOOL showUI) {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 4) {
    LogTwainMessage("You need to open the data source first.\n");
    LogError("You need to open the data source first");
    return false;
  }
  // Kept as a member because MSG_DISABLEDS is sent with the same record.
  m_UserInterface = TW_USERINTERFACE{showUI, 1, parent};
  // Set before the call, so whatever looks at the state during it already finds the source
  // enabled; a failure puts 4 back.
  m_DSMState = 5;
  const TW_UINT16 rc = Entry(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &m_UserInterface);
  // Masking bit 1 lets 0 (success) and 2 (TWRC_CHECKSTATUS) pass, while 1 and 3 both leave 1 and
  // count as failures.
  if ((rc & ~TW_UINT16{2}) == TWRC_SUCCESS) return true;
  m_DSMState = 4;
  StatusQuery(true);
  LogError("Cannot enable source");
  return false;
}

// Opens the source's own dialog for settings, without a scan. State handling and accepted answers
// are those of enableDS.
bool TwainApp::EnableSourceUiOnly(TW_HANDLE parent) {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 4) {
    LogTwainMessage("You need to open the data source first.\n");
    return false;
  }
  m_UserInterface = TW_USERINTERFACE{1, 1, parent};
  m_DSMState = 5;
  const TW_UINT16 rc = Entry(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &m_UserInterface);
  if ((rc & ~TW_UINT16{2}) == TWRC_SUCCESS) return true;
  m_DSMState = 4;
  StatusQuery(true);
  return false;
}

// A refusal leaves the state at 5 or above, which CloseDsm uses to see that transfers have to be
// aborted first.
void TwainApp::DisableSource() {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 5) {
    LogTwainMessage("You need to enable the data source first.\n");
    return;
  }
  if (Entry(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &m_UserInterface) == TWRC_SUCCESS) {
    m_DSMState = 4;
  } else {
    StatusQuery(true);
  }
}

bool TwainApp::updateIMAGEINFO() {
  std::lock_guard guard(m_lock);
  // Cleared first, so a failed query cannot leave the previous page's size behind.
  m_ImageInfo = TW_IMAGEINFO{};
  LogTwainMessage("app: Getting the image info...\n");
  if (Entry(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &m_ImageInfo) == TWRC_SUCCESS) return true;
  StatusQuery(true);
  LogError("Error while trying to get the image information!");
  return false;
}

// MSG_ENDXFER ends the image in hand and reports how many remain; with 3 left, MSG_RESET then
// drops all of them, with 0 it is not sent. m_DSMState is not changed, so the caller has to set
// it.
TW_UINT16 TwainApp::AbortTransfers() {
  std::lock_guard guard(m_lock);
  LogTwainMessage("app: Stop any transfer we may have started but could not finish...\n");
  TW_PENDINGXFERS pending{};
  TW_UINT16 rc = Entry(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  if (pending.Count != 0) {
    pending = TW_PENDINGXFERS{};
    rc = Entry(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
  }
  return rc;
}

// Returns 0 on success. The caller sets the container's capability number; the source allocates
// the new memory, which then belongs to the container and is freed by the next query or by
// ReleaseContainers.
TW_UINT16 TwainApp::GetCapability(TW_CAPABILITY& container, TW_UINT16 msg) {
  std::lock_guard guard(m_lock);
  if (msg != MSG_GET && msg != MSG_GETCURRENT) {
    LogTwainMessage("Bad Message.\n");
    return 1;
  }
  if (m_DSMState < 4) {
    LogTwainMessage("You need to open a data source first.\n");
    return TWCC_SEQERROR;
  }
  if (container.hContainer != nullptr) TwainFree(container.hContainer);
  // Nulled at once, so a query that fails does not leave a freed handle to be freed again.
  container.hContainer = nullptr;
  container.ConType = TWON_DONTCARE16;
  if (Entry(true, DG_CONTROL, DAT_CAPABILITY, msg, &container) != TWRC_FAILURE) return 0;
  return StatusQuery(true);
}

// Gives 0 for success and 1 for failure; other answers, such as TWRC_CHECKSTATUS when the source
// took a nearby value, pass through. The container is the application's and is freed here either
// way.
TW_UINT16 TwainApp::SendOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item) {
  std::lock_guard guard(m_lock);
  TW_HANDLE handle = TwainAlloc(sizeof(TW_ONEVALUE));
  if (handle == nullptr) {
    StatusQuery(false);
    return 1;
  }
  auto* one = static_cast<TW_ONEVALUE*>(TwainLock(handle));
  one->ItemType = itemType;
  one->Item = item;
  TW_CAPABILITY capability{cap, TWON_ONEVALUE, handle};
  TW_UINT16 rc = Entry(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
  if (rc == TWRC_FAILURE) {
    StatusQuery(true);
    rc = 1;
  }
  TwainUnlock(handle);
  TwainFree(handle);
  return rc;
}

// Cuts the value to the width of its type and leaves the upper bits zero: -1 becomes 0x000000ff as
// TWTY_INT8 and 0x0000ffff as TWTY_INT16. A type not listed sends 0; fixed-point values go through
// SetResolution.
TW_UINT16 TwainApp::SetCapabilityOneValue(TW_UINT16 cap, int32_t value, TW_UINT16 itemType) {
  uint32_t item = 0;
  switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: item = static_cast<uint8_t>(value); break;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: item = static_cast<uint16_t>(value); break;
    case TWTY_INT32:
    case TWTY_UINT32: item = static_cast<uint32_t>(value); break;
    default: break;
  }
  return SendOneValue(cap, itemType, item);
}

TW_UINT16 TwainApp::SetXResolution(TW_FIX32 value) {
  return SetResolution(ICAP_XRESOLUTION, value);
}

TW_UINT16 TwainApp::SetResolution(TW_UINT16 cap, TW_FIX32 value) {
  return SendOneValue(cap, TWTY_FIX32, Fix32Bits(value));
}

// Steps down from whatever state the object is in, and does nothing below 3.
void TwainApp::CloseDsm() {
  std::lock_guard guard(m_lock);
  if (m_DSMState < 3) return;
  if (m_pDataSource != nullptr && m_DSMState >= 4) {
    if (m_DSMState >= 5) DisableSource();
    // Still 5 or more means the source refused to be disabled, as it may with images pending. They
    // are dropped, the state is put to 5 by hand and disabling is tried once more.
    if (m_DSMState >= 5) {
      AbortTransfers();
      m_DSMState = 5;
      DisableSource();
    }
    CloseSource();
  }
  if (Entry(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_Parent) == TWRC_SUCCESS) {
    LogTwainMessage("Successfully closed the DSM\n");
    LogError("Successfully closed the DSM");
    m_DSMState = 2;
    Unregister();
  } else {
    LogError("Failed to close the DSM");
    StatusQuery(false);
  }
}

// ---- capability containers ----

bool ReadCapabilityCurrent(const TW_CAPABILITY& container, int32_t& out) {
  if (container.hContainer == nullptr) return false;
  if (container.ConType != TWON_ONEVALUE && container.ConType != TWON_ENUMERATION &&
      container.ConType != TWON_RANGE)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(TwainLock(container.hContainer));
  const TW_UINT32 size = DsmMemSize(container.hContainer);
  bool ok = false;
  // A value above TWTY_BOOL, so a container too short to hold its type fails the test below.
  TW_UINT16 itemType = 0xffff;
  if (size >= 2) std::memcpy(&itemType, bytes, 2);
  // Admits the integer types and TWTY_BOOL; fixed-point numbers, frames and strings have higher
  // codes.
  if (itemType <= TWTY_BOOL) {
    // The type takes 2 bytes and the value 4, without padding, hence 6.
    if (container.ConType == TWON_ONEVALUE && size >= 6) {
      TW_UINT32 item = 0;
      std::memcpy(&item, bytes + 2, 4);
      out = static_cast<int32_t>(item);
      ok = true;
    } else if (container.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
      TW_RANGE range{};
      std::memcpy(&range, bytes, sizeof range);
      out = static_cast<int32_t>(range.CurrentValue);
      ok = true;
    } else if (container.ConType == TWON_ENUMERATION && size >= 14) {
      // Count at byte 2, index of the current item at 6, items from 14 on. With 2-byte items,
      // index 2 needs 14 + 3 * 2 = 20 bytes; a shorter block is refused.
      TW_UINT32 count = 0, current = 0;
      std::memcpy(&count, bytes + 2, 4);
      std::memcpy(&current, bytes + 6, 4);
      const TW_UINT32 itemSize = TwainItemSize(itemType);
      if (current < count && 14 + static_cast<uint64_t>(current + 1) * itemSize <= size) {
        TW_UINT32 raw = 0;
        std::memcpy(&raw, bytes + 14 + current * itemSize, itemSize);
        out = ItemAsInt(itemType, raw);
        ok = true;
      }
    }
  }
  TwainUnlock(container.hContainer);
  return ok;
}

// ---- TwainAppCMD ----

TwainAppCMD::~TwainAppCMD() {
  ReleaseContainers();
}

void TwainAppCMD::FillIdentity(TW_IDENTITY& identity) {
  TwainApp::FillIdentity(identity);
  CopyTwainText(identity.Manufacturer, sizeof identity.Manufacturer, "Velodoc");
  CopyTwainText(identity.ProductFamily, sizeof identity.ProductFamily, "Velodoc Scan");
  CopyTwainText(identity.ProductName, sizeof identity.ProductName, "Velodoc scan session");
}

void TwainAppCMD::OpenSource(int32_t id) {
  std::lock_guard guard(m_lock);
  TwainApp::OpenSource(id);
  if (m_DSMState == 4) QueryInitialCapabilities();
}

void TwainAppCMD::CloseSource() {
  std::lock_guard guard(m_lock);
  // Has to come before the close, since FreeCapabilities needs state 4 or above.
  FreeCapabilities();
  TwainApp::CloseSource();
}

// kCapabilities and m_Caps run in parallel, so their order must match. Null for a capability not
// in the table.
TW_CAPABILITY* TwainAppCMD::Container(TW_UINT16 cap) {
  for (size_t i = 0; i < kCapabilities.size(); ++i) {
    if (kCapabilities[i] == cap) return &m_Caps[i];
  }
  return nullptr;
}

bool TwainAppCMD::ContainersReachable() {
  if (m_DSMState < 3) {
    LogTwainMessage("The DSM needs to be opened first.\n");
    return false;
  }
  if (m_DSMState < 4) {
    LogTwainMessage("A Data Source needs to be opened first.\n");
    return false;
  }
  return true;
}

void TwainAppCMD::ReleaseContainers() {
  for (TW_CAPABILITY& c : m_Caps) {
    TwainFree(c.hContainer);
    // Nulled so that releasing twice is harmless.
    c.hContainer = nullptr;
  }
}

void TwainAppCMD::QueryInitialCapabilities() {
  std::lock_guard guard(m_lock);
  if (!ContainersReachable()) return;
  for (TW_UINT16 cap : {CAP_XFERCOUNT, CAP_AUTOSCAN, ICAP_JPEGQUALITY, CAP_DUPLEXENABLED, ICAP_PIXELTYPE,
                        ICAP_XFERMECH, ICAP_IMAGEFILEFORMAT, ICAP_COMPRESSION, ICAP_UNITS, ICAP_BITDEPTH,
                        ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_FRAMES}) {
    // Not tested for null: each capability in this list must also be in kCapabilities.
    TW_CAPABILITY* c = Container(cap);
    TwainFree(c->hContainer);
    *c = TW_CAPABILITY{cap, 0, nullptr};
    // The result is not looked at, so a capability the source lacks does not stop the ones after
    // it.
    GetCapability(*c, MSG_GET);
  }
}

void TwainAppCMD::FreeCapabilities() {
  std::lock_guard guard(m_lock);
  if (ContainersReachable()) ReleaseContainers();
}

}  // namespace velodoc
