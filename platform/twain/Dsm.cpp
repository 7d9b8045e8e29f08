/*
 * Routes each TWAIN call inside the process: requests for the manager itself are answered here,
 * the others go to the open source that the destination names. One table holds the listed sources,
 * the applications and their sessions, guarded by one mutex. The mutex is released while a source
 * is opened, closed or asked something, because a source may call back from its own thread, so an
 * application's record is looked up again after such a gap. An application opens the manager,
 * opens a source, may register a callback in state 4, enables, transfers, and closes in the
 * reverse order.
 */
#include "platform/twain/Dsm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "platform/twain/SaneSource.h"
#include "platform/twain/VirtualSource.h"

namespace velodoc::twain {

namespace {

// ---- memory ----

// A block: its size, then the zero-filled bytes the handle points at.
struct alignas(16) BlockHead {
  // Only four bytes are used, but alignas(16) pads the head to 16, so the data after it keeps a
  // 16-byte step from the block's start. A request for 100 bytes takes 116.
  TW_UINT32 size;
};

}  // namespace

// The handle is the address just past the head. DsmMemFree and DsmMemSize step one head back from
// it, so callers must return it unchanged. A size of 0 still gives a non-null handle, and null
// means that memory ran out.
TW_HANDLE DsmMemAllocate(TW_UINT32 size) {
  auto* head = static_cast<BlockHead*>(std::calloc(1, sizeof(BlockHead) + size));
  if (head == nullptr) return nullptr;
  head->size = size;
  return head + 1;
}

// Takes only handles from DsmMemAllocate: any other pointer would be moved back by 16 bytes and
// given to free.
void DsmMemFree(TW_HANDLE handle) {
  if (handle != nullptr) std::free(static_cast<BlockHead*>(handle) - 1);
}

TW_MEMREF DsmMemLock(TW_HANDLE handle) {
  return handle;
}

void DsmMemUnlock(TW_HANDLE) {}

TW_UINT32 DsmMemSize(TW_HANDLE handle) {
  return handle == nullptr ? 0 : (static_cast<BlockHead*>(handle) - 1)->size;
}

void CopyTwainText(char* field, size_t size, const std::string& text) {
  // Keeps one byte for the terminator, so `size` must be at least 1. With "aé" (bytes 61 C3 A9)
  // and a size of 3, n starts at 2, text[2] is a continuation byte, and n drops to 1: only "a" is
  // copied.
  size_t n = std::min(text.size(), size - 1);
  // Never leave half a UTF-8 character behind.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // Clearing the whole field supplies the terminator and leaves no stale bytes after the text.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

TW_IDENTITY SourceIdentity(const std::string& versionInfo, const std::string& manufacturer,
                           const std::string& family, const std::string& product) {
  // Id stays 0 until LoadSources numbers the entry.
  TW_IDENTITY id{};
  id.Version = {1, 0, TWLG_ENGLISH_CANADIAN, 2, {}};
  CopyTwainText(id.Version.Info, sizeof id.Version.Info, versionInfo);
  id.ProtocolMajor = 2;
  id.ProtocolMinor = 4;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
  CopyTwainText(id.Manufacturer, sizeof id.Manufacturer, manufacturer);
  CopyTwainText(id.ProductFamily, sizeof id.ProductFamily, family);
  CopyTwainText(id.ProductName, sizeof id.ProductName, product);
  return id;
}

namespace {

struct Session;

// A source's way back to its application. It holds the application by id and the session weakly: a
// late notification then finds nothing instead of a closed session, and a Session that contains
// its Host does not keep itself alive.
class Host final : public SourceHost {
 public:
  Host(TW_UINT32 appId) : m_appId(appId) {}
  void Notify(TW_UINT16 message) override;
  std::weak_ptr<Session> session;

 private:
  TW_UINT32 m_appId;
};

struct Session {
  // Index into Manager::sources, one less than the source's Id.
  size_t entry = 0;
  int state = 4;
  Host host;
  std::unique_ptr<TwainSource> source;
  DSMCALLBACKPROC callback = nullptr;
  // The last failure of a request to this source, kept until DAT_STATUS reads and clears it.
  TW_UINT16 cc = TWCC_SUCCESS;
  // The message of a request the source is answering (0 for none), and a
  // MSG_XFERREADY that came while that request was taking the session to
  // state 5: it is delivered once the request has.
  TW_UINT16 inFlight = 0;
  bool readyWaiting = false;
  explicit Session(TW_UINT32 appId) : host(appId) {}
};

struct App {
  TW_IDENTITY identity{};
  std::vector<std::shared_ptr<Session>> sessions;
  TW_UINT16 cc = TWCC_SUCCESS;
  size_t cursor = 0;  // the next source of MSG_GETNEXT
};

// Everything here is read and changed under `lock`. The source list is refilled only when no
// application is registered, so that indices held by listed sessions keep their meaning.
struct Manager {
  std::mutex lock;
  std::vector<SourceEntry> sources;
  std::map<TW_UINT32, App> apps;
  TW_UINT32 nextAppId = 1;
  TW_UINT16 strayCc = TWCC_SUCCESS;  // last condition code of a caller without a DSM
  std::optional<std::vector<SourceProvider>> providers;
  std::optional<std::filesystem::path> defaultFolder;
};

Manager& M() {
  static Manager* manager = new Manager;  // outlives every static that may close a DSM
  return *manager;
}

std::vector<SourceProvider> DefaultProviders() {
  std::vector<SourceProvider> providers{VirtualSourcesFromEnvironment};
  // The virtual sources are asked first, so those they yield take the lowest Ids and the place of
  // the fallback default. Only the exact text 0 leaves SANE out.
  const char* sane = std::getenv("VELODOC_SANE");
  if (sane == nullptr || std::string(sane) != "0") providers.push_back(SaneSources);
  return providers;
}

void LoadSources(Manager& m) {
  m.sources.clear();
  const std::vector<SourceProvider> providers = m.providers ? *m.providers : DefaultProviders();
  for (const SourceProvider& provide : providers) {
    for (SourceEntry& entry : provide()) m.sources.push_back(std::move(entry));
  }
  // Ids run from 1 over the joined list, which leaves 0 to mean "no source". With two virtual
  // sources and one SANE device, the device gets 3. EntryById and SessionOf depend on this
  // numbering.
  for (size_t i = 0; i < m.sources.size(); ++i) m.sources[i].identity.Id = static_cast<TW_UINT32>(i + 1);
}

// The folder is searched for once and then remembered; one given to SetDefaultSourceFolder
// replaces it at any time.
std::filesystem::path DefaultSourcePath(Manager& m) {
  if (!m.defaultFolder) m.defaultFolder = FindOrCreateWorkFolder(CurrentConfigLocations());
  return *m.defaultFolder / kDefaultSourceFile;
}

std::string ReadDefaultName(Manager& m) {
  std::ifstream in(DefaultSourcePath(m));
  std::string name;
  std::getline(in, name);
  return name;
}

// Falls back to the first source when the stored name matches none, for instance because the
// device is gone or the file cannot be read. Only an empty source list gives nothing. The file
// holds a name because an Id is valid for one loading of the list only.
std::optional<size_t> DefaultEntry(Manager& m) {
  if (m.sources.empty()) return std::nullopt;
  const std::string name = ReadDefaultName(m);
  for (size_t i = 0; i < m.sources.size(); ++i) {
    if (name == m.sources[i].identity.ProductName) return i;
  }
  return 0;
}

std::optional<size_t> EntryById(const Manager& m, TW_UINT32 id) {
  if (id == 0 || id > m.sources.size()) return std::nullopt;
  return id - 1;
}

std::shared_ptr<Session> SessionOf(App& app, TW_UINT32 sourceId) {
  for (auto& s : app.sessions) {
    if (s->entry + 1 == sourceId) return s;
  }
  return nullptr;
}

bool OpenedByAnyone(Manager& m, size_t entry) {
  for (auto& [id, app] : m.apps) {
    for (auto& s : app.sessions) {
      if (s->entry == entry) return true;
    }
  }
  return false;
}

// Checks under the lock that the session and its application still exist, copies what the callback
// needs, and calls it with the lock released. The application may call DSM_Entry from inside its
// callback, which would deadlock if the mutex were still held.
void Host::Notify(TW_UINT16 message) {
  DSMCALLBACKPROC callback = nullptr;
  TW_IDENTITY source{}, app{};
  {
    Manager& m = M();
    std::lock_guard guard(m.lock);
    std::shared_ptr<Session> s = session.lock();
    auto found = m.apps.find(m_appId);
    if (!s || found == m.apps.end()) return;
    if (message == MSG_XFERREADY) {
      // MSG_XFERREADY has a meaning only in state 5. The four requests tested below can end in
      // that state, so a message arriving during one of them is kept for SourceRequest; at any
      // other moment it is dropped.
      if (s->state != 5) {
        const TW_UINT16 f = s->inFlight;
        if (f == MSG_ENABLEDS || f == MSG_ENABLEDSUIONLY || f == MSG_ENDXFER || f == MSG_RESET)
          s->readyWaiting = true;
        return;
      }
      // The state moves before the callback runs, so the application can already ask for
      // DAT_IMAGEINFO from inside it.
      s->state = 6;
    }
    callback = s->callback;
    source = m.sources[s->entry].identity;
    app = found->second.identity;
  }
  if (callback != nullptr) callback(&source, &app, DG_CONTROL, DAT_NULL, message, nullptr);
}

// The states in which a request to a source is valid; {0, 0} for one the
// DSM does not know.
struct StateRange {
  int low = 0, high = 0;
};

// The bounds are inclusive. SourceRequest reads a low bound of 0 as an unknown request, so a valid
// one must start at 4 or higher. In state 5, a capability's MSG_GET passes with {4, 7}, while its
// MSG_SET fails {4, 4} with TWCC_SEQERROR.
StateRange SourceRequestStates(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG) {
  if (DG == DG_CONTROL) {
    switch (DAT) {
      case DAT_CAPABILITY:
        if (MSG == MSG_GET || MSG == MSG_GETCURRENT || MSG == MSG_GETDEFAULT || MSG == MSG_QUERYSUPPORT)
          return {4, 7};
        if (MSG == MSG_SET || MSG == MSG_RESET) return {4, 4};
        break;
      case DAT_USERINTERFACE:
        if (MSG == MSG_ENABLEDS || MSG == MSG_ENABLEDSUIONLY) return {4, 4};
        if (MSG == MSG_DISABLEDS) return {5, 5};
        break;
      case DAT_EVENT:
        if (MSG == MSG_PROCESSEVENT) return {5, 7};
        break;
      case DAT_PENDINGXFERS:
        if (MSG == MSG_GET) return {4, 7};
        // State 6 is included so that a pending image can be skipped without being transferred.
        if (MSG == MSG_ENDXFER) return {6, 7};
        if (MSG == MSG_RESET) return {6, 6};
        break;
      case DAT_SETUPMEMXFER:
        if (MSG == MSG_GET) return {4, 6};
        break;
      case DAT_SETUPFILEXFER:
        // Read back after the transfer too: the file the source wrote.
        if (MSG == MSG_GET || MSG == MSG_GETDEFAULT) return {4, 7};
        if (MSG == MSG_SET) return {4, 6};
        if (MSG == MSG_RESET) return {4, 4};
        break;
      case DAT_STATUS:
        if (MSG == MSG_GET) return {4, 7};
        break;
      case DAT_CALLBACK:
        if (MSG == MSG_REGISTER_CALLBACK) return {4, 4};
        break;
      default: break;
    }
  } else if (DG == DG_IMAGE && MSG == MSG_GET) {
    switch (DAT) {
      case DAT_IMAGEINFO: return {6, 7};
      case DAT_IMAGENATIVEXFER:
      case DAT_IMAGEFILEXFER: return {6, 6};
      // A memory transfer takes one request per strip, and the first already leaves the session in
      // state 7, so the following ones must be valid there.
      case DAT_IMAGEMEMXFER: return {6, 7};
      case DAT_EXTIMAGEINFO: return {7, 7};
      default: break;
    }
  }
  return {};
}

// The state a successful or answered request leaves.
int StateAfter(int state, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_UINT16 rc, TW_MEMREF pData) {
  // Outcomes not listed here keep the state, so after a failure the application can try again from
  // where it was.
  if (DG == DG_CONTROL && DAT == DAT_USERINTERFACE) {
    if ((MSG == MSG_ENABLEDS || MSG == MSG_ENABLEDSUIONLY) && (rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS))
      return 5;
    if (MSG == MSG_DISABLEDS && rc == TWRC_SUCCESS) return 4;
  }
  if (DG == DG_CONTROL && DAT == DAT_PENDINGXFERS && rc == TWRC_SUCCESS) {
    // The count is read from what the source has just written, so this runs after the request. Any
    // count but 0 returns to state 6 for the next image, also the 0xFFFF that TWAIN uses for an
    // unknown number.
    if (MSG == MSG_ENDXFER) return static_cast<TW_PENDINGXFERS*>(pData)->Count != 0 ? 6 : 5;
    if (MSG == MSG_RESET) return 5;
  }
  if (DG == DG_IMAGE) {
    // A cancelled transfer also leads to state 7, since the application must still acknowledge it
    // with MSG_ENDXFER.
    if ((DAT == DAT_IMAGENATIVEXFER || DAT == DAT_IMAGEFILEXFER) &&
        (rc == TWRC_XFERDONE || rc == TWRC_CANCEL))
      return 7;
    if (DAT == DAT_IMAGEMEMXFER && (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE || rc == TWRC_CANCEL)) return 7;
  }
  return state;
}

TW_UINT16 Fail(TW_UINT16& ccField, TW_UINT16 cc) {
  ccField = cc;
  return TWRC_FAILURE;
}

// Chooses the source by Id, then by product name, then the default when both are blank. `wanted`
// is filled only on success.
TW_UINT16 OpenSourceFor(Manager& m, std::unique_lock<std::mutex>& guard, TW_UINT32 appId,
                        TW_IDENTITY* wanted) {
  App& app = m.apps[appId];
  if (wanted == nullptr) return Fail(app.cc, TWCC_BADVALUE);
  std::optional<size_t> entry;
  if (wanted->Id != 0) {
    entry = EntryById(m, wanted->Id);
  } else if (wanted->ProductName[0] != '\0') {
    for (size_t i = 0; i < m.sources.size(); ++i) {
      if (std::strncmp(wanted->ProductName, m.sources[i].identity.ProductName, sizeof(TW_STR32)) == 0)
        entry = i;
    }
  } else {
    entry = DefaultEntry(m);
  }
  if (!entry) return Fail(app.cc, TWCC_NODS);
  // This check comes first because OpenedByAnyone would also find the application's own session
  // and report it as a source in use elsewhere.
  if (SessionOf(app, static_cast<TW_UINT32>(*entry + 1))) return Fail(app.cc, TWCC_SEQERROR);
  if (OpenedByAnyone(m, *entry)) return Fail(app.cc, TWCC_MAXCONNECTIONS);

  auto session = std::make_shared<Session>(appId);
  session->entry = *entry;
  session->host.session = session;
  auto make = m.sources[*entry].open;
  const TW_IDENTITY identity = m.sources[*entry].identity;
  // The source is made and opened without the DSM's lock: it may take time
  // and start its thread, which calls back in.
  guard.unlock();
  std::unique_ptr<TwainSource> source = make ? make() : nullptr;
  TW_UINT16 cc = TWCC_NODS;
  const TW_UINT16 rc = source ? source->Open(session->host, cc) : TWRC_FAILURE;
  guard.lock();
  // The application may have closed the manager while the lock was released. A source that did
  // open is then closed here, because no session will own it.
  auto found = m.apps.find(appId);
  if (rc != TWRC_SUCCESS || found == m.apps.end()) {
    if (found != m.apps.end()) found->second.cc = cc;
    guard.unlock();
    if (source && rc == TWRC_SUCCESS) source->Close();
    guard.lock();
    return TWRC_FAILURE;
  }
  // The session joins the list only once it has its source, so a request never finds a listed
  // session that is still opening.
  session->source = std::move(source);
  found->second.sessions.push_back(session);
  *wanted = identity;
  return TWRC_SUCCESS;
}

// Close waits for the source's thread, which may itself be waiting for the lock in Notify; holding
// the lock here would deadlock. Callers take the session off its application's list first.
void CloseSession(std::shared_ptr<Session> session, std::unique_lock<std::mutex>& guard) {
  guard.unlock();
  if (session->source) session->source->Close();
  session->source.reset();
  guard.lock();
}

TW_UINT16 DsmRequest(Manager& m, std::unique_lock<std::mutex>& guard, TW_IDENTITY* pOrigin, TW_UINT16 DAT,
                     TW_UINT16 MSG, TW_MEMREF pData) {
  auto found = m.apps.find(pOrigin->Id);
  const bool open = pOrigin->Id != 0 && found != m.apps.end();

  if (DAT == DAT_PARENT && MSG == MSG_OPENDSM) {
    if (open) return Fail(found->second.cc, TWCC_SEQERROR);
    if (m.apps.empty()) LoadSources(m);
    // Ids count up and are not handed out again after a close, so a late notification for a former
    // application does not reach a newer one.
    const TW_UINT32 id = m.nextAppId++;
    pOrigin->Id = id;
    pOrigin->SupportedGroups |= DF_DSM2;
    m.apps[id].identity = *pOrigin;
    return TWRC_SUCCESS;
  }
  // Answered before the check for an open manager, so a caller whose MSG_OPENDSM failed can still
  // read the reason. Reading clears the code.
  if (DAT == DAT_STATUS && MSG == MSG_GET) {
    auto* status = static_cast<TW_STATUS*>(pData);
    TW_UINT16& cc = open ? found->second.cc : m.strayCc;
    if (status != nullptr) *status = TW_STATUS{cc, 0};
    cc = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!open) return Fail(m.strayCc, TWCC_SEQERROR);
  App& app = found->second;

  switch (DAT) {
    case DAT_PARENT:
      if (MSG != MSG_CLOSEDSM) break;
      if (!app.sessions.empty()) return Fail(app.cc, TWCC_SEQERROR);
      m.apps.erase(found);
      return TWRC_SUCCESS;
    case DAT_ENTRYPOINT: {
      if (MSG != MSG_GET) break;
      auto* entry = static_cast<TW_ENTRYPOINT*>(pData);
      // The caller sets Size beforehand. Another value means a structure of another layout, which
      // the assignments below could overrun.
      if (entry == nullptr || entry->Size != sizeof(TW_ENTRYPOINT)) return Fail(app.cc, TWCC_BADVALUE);
      entry->DSM_Entry = reinterpret_cast<TW_MEMREF>(&DSM_Entry);
      entry->DSM_MemAllocate = reinterpret_cast<TW_MEMREF>(&DsmMemAllocate);
      entry->DSM_MemFree = reinterpret_cast<TW_MEMREF>(&DsmMemFree);
      entry->DSM_MemLock = reinterpret_cast<TW_MEMREF>(&DsmMemLock);
      entry->DSM_MemUnlock = reinterpret_cast<TW_MEMREF>(&DsmMemUnlock);
      return TWRC_SUCCESS;
    }
    case DAT_IDENTITY: {
      auto* identity = static_cast<TW_IDENTITY*>(pData);
      if (identity == nullptr) return Fail(app.cc, TWCC_BADVALUE);
      switch (MSG) {
        case MSG_GETFIRST: app.cursor = 0; [[fallthrough]];
        case MSG_GETNEXT:
          // With two sources, MSG_GETFIRST and one MSG_GETNEXT return them, and further calls give
          // TWRC_ENDOFLIST until MSG_GETFIRST resets the cursor.
          if (app.cursor >= m.sources.size()) return TWRC_ENDOFLIST;
          *identity = m.sources[app.cursor++].identity;
          return TWRC_SUCCESS;
        case MSG_GETDEFAULT: {
          const std::optional<size_t> entry = DefaultEntry(m);
          if (!entry) return Fail(app.cc, TWCC_NODS);
          *identity = m.sources[*entry].identity;
          return TWRC_SUCCESS;
        }
        case MSG_SET: {
          const std::optional<size_t> entry = EntryById(m, identity->Id);
          if (!entry) return Fail(app.cc, TWCC_NODS);
          const std::string name = m.sources[*entry].identity.ProductName;
          if (!WriteFileBytesAtomically(DefaultSourcePath(m), name.data(), name.size()))
            return Fail(app.cc, TWCC_OPERATIONERROR);
          return TWRC_SUCCESS;
        }
        case MSG_OPENDS: return OpenSourceFor(m, guard, pOrigin->Id, identity);
        case MSG_CLOSEDS: {
          std::shared_ptr<Session> session = SessionOf(app, identity->Id);
          if (!session) return Fail(app.cc, EntryById(m, identity->Id) ? TWCC_SEQERROR : TWCC_NODS);
          if (session->state != 4) return Fail(app.cc, TWCC_SEQERROR);
          // Removed while the lock is still held, so a new request cannot find the session once
          // its source is closing.
          std::erase(app.sessions, session);
          CloseSession(session, guard);
          return TWRC_SUCCESS;
        }
        default: break;
      }
      break;
    }
    default: break;
  }
  return Fail(app.cc, TWCC_BADPROTOCOL);
}

TW_UINT16 SourceRequest(Manager& m, std::unique_lock<std::mutex>& guard, TW_IDENTITY* pOrigin,
                        TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
  auto found = m.apps.find(pOrigin->Id);
  if (pOrigin->Id == 0 || found == m.apps.end()) {
    if (DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET && pData != nullptr) {
      *static_cast<TW_STATUS*>(pData) = TW_STATUS{m.strayCc, 0};
      m.strayCc = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    return Fail(m.strayCc, TWCC_SEQERROR);
  }
  App& app = found->second;
  std::shared_ptr<Session> session = SessionOf(app, pDest->Id);
  if (!session && DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET) {
    // A source that is not open: what the DSM knows of the last failure.
    if (auto* status = static_cast<TW_STATUS*>(pData)) *status = TW_STATUS{app.cc, 0};
    app.cc = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!session) return Fail(app.cc, EntryById(m, pDest->Id) ? TWCC_SEQERROR : TWCC_BADDEST);

  const StateRange range = SourceRequestStates(DG, DAT, MSG);
  // From here on failures are stored in the session, so the application reads them with a
  // DAT_STATUS addressed to the source.
  if (range.low == 0) return Fail(session->cc, TWCC_BADPROTOCOL);
  if (session->state < range.low || session->state > range.high) return Fail(session->cc, TWCC_SEQERROR);

  if (DG == DG_CONTROL && DAT == DAT_STATUS) {
    auto* status = static_cast<TW_STATUS*>(pData);
    if (status != nullptr) *status = TW_STATUS{session->cc, 0};
    session->cc = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (DG == DG_CONTROL && DAT == DAT_EVENT) return TWRC_NOTDSEVENT;
  if (DG == DG_CONTROL && DAT == DAT_CALLBACK) {
    auto* callback = static_cast<TW_CALLBACK*>(pData);
    if (callback == nullptr) return Fail(session->cc, TWCC_BADVALUE);
    session->callback = reinterpret_cast<DSMCALLBACKPROC>(callback->CallBackProc);
    return TWRC_SUCCESS;
  }

  // The source answers without the DSM's lock, so that its thread may call
  // back in the meantime.
  session->inFlight = MSG;
  guard.unlock();
  TW_UINT16 cc = TWCC_SUCCESS;
  const TW_UINT16 rc = session->source->Request(DG, DAT, MSG, pData, cc);
  guard.lock();
  session->inFlight = 0;
  // Only a failure replaces the stored code: a later success leaves an unread failure in place.
  if (rc == TWRC_FAILURE) session->cc = cc;
  // The state is read afresh, since a notification during the request may have moved it from 5 to
  // 6.
  session->state = StateAfter(session->state, DG, DAT, MSG, rc, pData);
  // Delivers the message that Notify held back. If it comes during MSG_ENABLEDS, success first
  // sets state 5, then this step sets 6 and calls the application before DSM_Entry returns. If the
  // request did not end in state 5, the message is discarded.
  if (session->readyWaiting) {
    session->readyWaiting = false;
    if (session->state == 5) {
      session->state = 6;
      DSMCALLBACKPROC callback = session->callback;
      auto caller = m.apps.find(pOrigin->Id);
      TW_IDENTITY source = m.sources[session->entry].identity;
      TW_IDENTITY destination = caller != m.apps.end() ? caller->second.identity : *pOrigin;
      guard.unlock();
      if (callback != nullptr) callback(&source, &destination, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr);
      guard.lock();
    }
  }
  return rc;
}

}  // namespace

TW_UINT16 DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData) {
  Manager& m = M();
  std::unique_lock guard(m.lock);
  if (pOrigin == nullptr) return Fail(m.strayCc, TWCC_BADPROTOCOL);
  // DAT_STATUS exists on both levels, so the destination decides: null asks the manager, a source
  // asks for that session's code.
  const bool dsmRequest =
      DG == DG_CONTROL && (DAT == DAT_PARENT || DAT == DAT_IDENTITY || DAT == DAT_ENTRYPOINT ||
                           (DAT == DAT_STATUS && pDest == nullptr));
  if (dsmRequest) return DsmRequest(m, guard, pOrigin, DAT, MSG, pData);
  if (pDest == nullptr) {
    auto found = m.apps.find(pOrigin->Id);
    return Fail(found != m.apps.end() && pOrigin->Id != 0 ? found->second.cc : m.strayCc, TWCC_BADDEST);
  }
  return SourceRequest(m, guard, pOrigin, pDest, DG, DAT, MSG, pData);
}

// Takes effect the next time the source list is loaded, not on a list in use. An empty vector
// means no sources at all, while ResetSourceProviders brings back the program's own.
void SetSourceProviders(std::vector<SourceProvider> providers) {
  std::lock_guard guard(M().lock);
  M().providers = std::move(providers);
}

void ResetSourceProviders() {
  std::lock_guard guard(M().lock);
  M().providers.reset();
}

void SetDefaultSourceFolder(const std::filesystem::path& folder) {
  std::lock_guard guard(M().lock);
  M().defaultFolder = folder;
}

}  // namespace velodoc::twain
