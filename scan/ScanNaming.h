#pragma once
// The names of scanned pages in the three scan modes: numbering of a normal
// scan, insert-scan with the renumbering of the following files, and
// replace-scan; and the session's naming that the transfers ask.
//
// Every name is target folder + "/" + prefix + number zero-padded to
// ScanCodeLength + suffix + ".jpg" or ".tif". The target folder is
// ScanFolder, or ScanFolder + "/" + the sub-folder with its blanks trimmed
// (one folder for counting, naming and creating). Only files directly in the
// target folder take part; a name over 255 bytes is refused, never cut.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/ScanState.h"
#include "scan/twain/Transfers.h"

namespace velodoc {

struct ScanFileEntry {
  int32_t number = 0;
  std::string fileName;  // with its extension
  std::string folder;    // the full path of its folder
};

// A number as the naming and the plans read it: leading blanks, one sign,
// digits up to the first other character; no digits give 0, a number past
// 32 bits -1.
int64_t ReadScanNumber(std::string_view text);
std::string TrimBlanks(const std::string& text);
std::string ScanTargetFolder(const ScanSessionSettings& s);
// ".jpg" for TWFF_JFIF, ".tif" for any other format.
const char* ScanFileExtension(TW_UINT16 fileFormat);
// prefix + number zero-padded + suffix (a wider number keeps all its digits).
std::string ScanFileStem(const ScanSessionSettings& s, int64_t number);

// A scanned file's number, or -1 when the name does not fit prefix, suffix
// and ScanCodeLength.
int32_t ParseScanFileNumber(const std::string& fileName, const ScanSessionSettings& s);

// Sets and returns ScanNextCode: one past the largest number in the target
// folder, else ScanStartCode.
uint32_t ComputeNextScanCode(const ScanSessionSettings& s, ScanCounters& c);

// The next name of a normal scan; a number whose file exists is passed
// over. False (and `out` empty) when the name would pass 255 bytes or its
// folder cannot be made.
bool MakeScanFileName(std::string& out, TW_UINT16 fileFormat, const ScanSessionSettings& s, ScanCounters& c);

// The number of the selected file's name for insert- and replace-scan, or
// -1 (no selection, a name that does not begin with the prefix or end with
// the suffix, no target folder).
int32_t SelectionScanNumber(const std::string& selectedName, const ScanSessionSettings& s);
int32_t FindReplaceStartCode(const std::string& selectedName, const ScanSessionSettings& s);

// The files of the target folder numbered `insertNumber` or above, and in
// `newPath` the inserted page's name when a file carries that number (the
// session's extension); returns `insertNumber`, or -1 without a target
// folder.
int32_t FindInsertPosition(int32_t insertNumber, TW_UINT16 fileFormat, const ScanSessionSettings& s,
                           std::vector<ScanFileEntry>& list, std::string& newPath);

// Moves the run of files from `number` on one number up, last first, each
// keeping its own extension and never over another file. A rename that fails
// undoes the ones made; false then.
bool ShiftFollowingFiles(std::vector<ScanFileEntry>& list, int32_t number, const ScanSessionSettings& s);

// The replace-scan name of ScanReplaceCode, which grows by one; empty when
// over 255 bytes.
std::string ReplaceScanFileName(TW_UINT16 fileFormat, const ScanSessionSettings& s, ScanCounters& c);

// What the session's naming reaches of the scanning window.
class ScanHost {
 public:
  virtual ~ScanHost() = default;
  virtual void PostToScanWindow(unsigned message) = 0;
  virtual void OpenFile(const std::string& path) = 0;
};

// The transfers' naming for one session: its copy of the settings, its
// mode (1 scan, 2 insert-scan, 3 replace-scan) and the insert number read
// from the selection when it started, which grows by one per inserted page.
class SessionNaming final : public ScanNaming {
 public:
  SessionNaming(ScanSessionSettings settings, int mode, int32_t insertNumber, ScanCounters counters,
                ScanHost* host, uint32_t session, std::function<bool()> cancelled = {})
      : m_s(std::move(settings)),
        m_mode(mode),
        m_insert(insertNumber),
        m_c(counters),
        m_host(host),
        m_session(session),
        m_cancelled(std::move(cancelled)) {}

  std::string MultiPageName(TW_UINT16 fileFormat) override;
  std::string PageName(TW_UINT16 fileFormat, const std::string& multiPageName) override;
  void FileSaved(const std::string& path) override;
  void OpenFile(const std::string& path) override;
  uint32_t SessionNumber() const override { return m_session; }
  bool Cancelled() const override { return m_cancelled && m_cancelled(); }

  const ScanCounters& Counters() const { return m_c; }

 private:
  ScanSessionSettings m_s;
  int m_mode;
  int32_t m_insert;
  ScanCounters m_c;
  ScanHost* m_host;
  uint32_t m_session;
  std::function<bool()> m_cancelled;
};

}  // namespace velodoc
