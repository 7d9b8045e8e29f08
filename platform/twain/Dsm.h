#pragma once
// The in-process Data Source Manager: one DSM_Entry for every request, the
// TWAIN states of each application (1–3) and of each of its open sources
// (4–7), the memory functions, the callbacks, the source registry and the
// default source.
//
// A request outside its state fails with TWCC_SEQERROR. MSG_OPENDSM always
// sets DF_DSM2, so the memory functions and callbacks are always there.
// DAT_EVENT answers TWRC_NOTDSEVENT: sources speak through the callback,
// from a thread of their own.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/twain/TwainTypes.h"

namespace velodoc::twain {

TW_UINT16 DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);

// The memory functions DAT_ENTRYPOINT hands out: zero-filled blocks; a
// handle is its block's address, so locking gives the handle back.
TW_HANDLE DsmMemAllocate(TW_UINT32 size);
void DsmMemFree(TW_HANDLE handle);
TW_MEMREF DsmMemLock(TW_HANDLE handle);
void DsmMemUnlock(TW_HANDLE handle);
// Bytes allocated for a block of DsmMemAllocate (0 for null): a receiver
// checks a source's block against what its header claims.
TW_UINT32 DsmMemSize(TW_HANDLE handle);

// What the DSM offers a source while it is open.
class SourceHost {
 public:
  virtual ~SourceHost() = default;
  // MSG_XFERREADY, MSG_CLOSEDSREQ or MSG_CLOSEDSOK to the application;
  // called from the source's own thread, never while a request to it runs.
  virtual void Notify(TW_UINT16 message) = 0;
};

// One data source. The DSM checks the states and forwards each request that
// is valid in the current state; the source answers with a return code and
// sets `cc` on failure.
class TwainSource {
 public:
  virtual ~TwainSource() = default;
  // MSG_OPENDS; TWRC_FAILURE with `cc` refuses (TWCC_MAXCONNECTIONS for a
  // device in use).
  virtual TW_UINT16 Open(SourceHost& host, TW_UINT16& cc) = 0;
  // MSG_CLOSEDS, or the application closing the DSM: stops the source's
  // thread; no Notify after it returns.
  virtual void Close() = 0;
  virtual TW_UINT16 Request(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData, TW_UINT16& cc) = 0;
};

// A source the DSM lists: its identity (the DSM sets Id) and how to make a
// connection to it.
struct SourceEntry {
  TW_IDENTITY identity{};
  std::function<std::unique_ptr<TwainSource>()> open;
};

// Where the sources come from; the DSM asks each provider when the first
// application opens it (and again after every application has closed it).
using SourceProvider = std::function<std::vector<SourceEntry>()>;

// Providers of the program: the virtual scanner of VELODOC_VIRTUAL_SCANNER
// and the SANE devices (unless VELODOC_SANE=0). Tests replace them.
void SetSourceProviders(std::vector<SourceProvider> providers);
void ResetSourceProviders();

// The folder of the default-source file (the configuration folder unless
// set); tests point it at a temporary folder.
void SetDefaultSourceFolder(const std::filesystem::path& folder);
inline constexpr const char* kDefaultSourceFile = "twain_default_source.txt";

// The identity of one of our sources (protocol 2.4, DG_CONTROL, DG_IMAGE and
// DF_DS2), its texts cut to their fields.
TW_IDENTITY SourceIdentity(const std::string& versionInfo, const std::string& manufacturer,
                           const std::string& family, const std::string& product);

// Copies `text` into a TWAIN string field of `size` bytes, cut at a
// character boundary, zero-terminated.
void CopyTwainText(char* field, size_t size, const std::string& text);

}  // namespace velodoc::twain
