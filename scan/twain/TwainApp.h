#pragma once
// The application side of TWAIN: `TwainApp` keeps the state of one
// application–source connection and drives the Data Source Manager through
// DSM_Entry; `TwainAppCMD` adds the thirteen capability containers of a
// scanning object. Every step is logged, nothing is shown.
//
// One lock per object serialises the calls of the UI thread and of the scan
// thread (Lock()); the DSM callback touches only m_DSMessage, which is
// atomic, and wakes whoever waits for it (WaitForMessage).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/twain/Capabilities.h"
#include "platform/twain/Dsm.h"
#include "platform/twain/TwainTypes.h"

namespace velodoc {

using namespace velodoc::twain;

// The process-wide state of the layer.
extern TW_ENTRYPOINT DsmEntryPoints;
extern std::atomic<bool> gUSE_CALLBACKS;
extern TW_IDENTITY DefaultSourceIdentity;

// Memory for containers and transfer buffers: the DSM's functions from
// DsmEntryPoints, else the DSM's own blocks.
TW_HANDLE TwainAlloc(TW_UINT32 size);
void TwainFree(TW_HANDLE handle);
TW_MEMREF TwainLock(TW_HANDLE handle);
void TwainUnlock(TW_HANDLE handle);

// Formats a message, cuts it at 199 characters and logs the text as data
// at INFO.
void LogTwainMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline constexpr size_t kTwainMessageLimit = 199;

// The callback OpenSource registers: stores MSG_NULL, MSG_XFERREADY,
// MSG_CLOSEDSREQ and MSG_CLOSEDSOK in the m_DSMessage of the object the call
// is for (its destination), when the call comes from that object's current
// source; anything else fails.
TW_UINT16 DsmCallback(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                      TW_MEMREF pData);

// A container's current value for the integer item types (false for
// FIX32, frames, strings, or no container).
bool ReadCapabilityCurrent(const TW_CAPABILITY& container, int32_t& out);

// Names of the extended image information, as TWAIN spells them.
std::string ExtImageInfoName(TW_UINT16 id);
// The name of a value of an id that has named values; empty when it has none
// (the caller prints the number).
std::string ExtImageInfoValueName(TW_UINT16 id, TW_UINT32 value);
std::string FormatExtImageInfoItem(const TW_INFO& info);

// Barcodes asked for per page at most; a source reporting more is cut to it.
inline constexpr TW_UINT32 kMaxBarcodes = 64;

class TwainApp {
 public:
  explicit TwainApp(TW_HANDLE parent);
  ~TwainApp();
  TwainApp(const TwainApp&) = delete;
  TwainApp& operator=(const TwainApp&) = delete;

  virtual void FillIdentity(TW_IDENTITY& identity);
  virtual void OpenSource(int32_t id);
  virtual void CloseSource();
  virtual bool enableDS(TW_HANDLE parent, TW_BOOL showUI);
  virtual bool EnableSourceUiOnly(TW_HANDLE parent);
  virtual void DisableSource();
  virtual void QueryExtImageInfo();

  void OpenDsm();
  void ListSources();
  TW_IDENTITY* SetDefaultSource(uint32_t index);
  bool updateIMAGEINFO();
  TW_UINT16 AbortTransfers();
  TW_UINT16 GetCapability(TW_CAPABILITY& container, TW_UINT16 msg);
  TW_UINT16 SetCapabilityOneValue(TW_UINT16 cap, int32_t value, TW_UINT16 itemType);
  TW_UINT16 SetXResolution(TW_FIX32 value);
  // The same one-value set of a TW_FIX32 for either resolution.
  TW_UINT16 SetResolution(TW_UINT16 cap, TW_FIX32 value);
  void CloseDsm();

  // A request to the current source (null destination when `toSource` is
  // false), and the status query after a failure.
  TW_UINT16 Entry(bool toSource, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
  TW_UINT16 StatusQuery(bool toSource);

  std::recursive_mutex& Lock() { return m_lock; }
  // The id of the source the object has open, 0 for none.
  TW_UINT32 CurrentSourceId() const { return m_currentSourceId; }

  // m_DSMessage as the callback and the event loop set it; waiters wake.
  void SetDSMessage(int16_t message);
  // Waits until m_DSMessage is not -1, `stop` says so, or the time is up;
  // gives m_DSMessage.
  int16_t WaitForMessage(std::chrono::milliseconds timeout, const std::function<bool()>& stop = {});
  // The message that ended a wait, with m_DSMessage set back to -1 at once,
  // so that one the source sends during the transfer that follows waits for
  // the next turn instead of being lost.
  int16_t TakeDSMessage();

  int32_t m_DSMState = 1;
  std::atomic<int16_t> m_DSMessage{-1};
  TW_HANDLE m_Parent = nullptr;
  TW_IDENTITY m_AppIdentity{};
  TW_IDENTITY* m_pDataSource = nullptr;
  std::vector<TW_IDENTITY> m_DataSources;
  TW_IMAGEINFO m_ImageInfo{};
  TW_UINT16 m_TransferCount = 0;
  std::string m_ExtImageInfo;
  std::string m_SavePath;  // UTF-8
  TW_USERINTERFACE m_UserInterface{};

 protected:
  // MSG_SET of a one-value record {itemType, item}; the code of the set, 1
  // when it failed.
  TW_UINT16 SendOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item);
  void FillCommonIdentity(TW_IDENTITY& identity);
  void Register();
  void Unregister();

  std::recursive_mutex m_lock;
  std::mutex m_messageLock;
  std::condition_variable m_messageWake;
  std::atomic<TW_UINT32> m_currentSourceId{0};  // for the callback
};

class TwainAppCMD : public TwainApp {
 public:
  explicit TwainAppCMD(TW_HANDLE parent) : TwainApp(parent) {}
  ~TwainAppCMD();

  void FillIdentity(TW_IDENTITY& identity) override;
  void OpenSource(int32_t id) override;
  void CloseSource() override;

  void QueryInitialCapabilities();
  void FreeCapabilities();

  // The container of one of the thirteen capabilities, or null.
  TW_CAPABILITY* Container(TW_UINT16 cap);

  // In the order the object holds them.
  static constexpr std::array<TW_UINT16, 13> kCapabilities{
      CAP_AUTOSCAN,         CAP_DUPLEXENABLED, ICAP_JPEGQUALITY, CAP_XFERCOUNT,  ICAP_XFERMECH,
      ICAP_IMAGEFILEFORMAT, ICAP_COMPRESSION,  ICAP_UNITS,       ICAP_PIXELTYPE, ICAP_BITDEPTH,
      ICAP_XRESOLUTION,     ICAP_YRESOLUTION,  ICAP_FRAMES};

 private:
  // The guards of the container operations, with their log lines.
  bool ContainersReachable();
  void ReleaseContainers();

  std::array<TW_CAPABILITY, 13> m_Caps{};
};

}  // namespace velodoc
