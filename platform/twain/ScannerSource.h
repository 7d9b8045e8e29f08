#pragma once
// The TWAIN side every scanner source shares: capabilities, enabling and
// the source's own thread that announces batches, exact pending counts, the
// native, file and memory transfers of a page held in BMP form, the
// extended image information, and the faults a test may inject. A device
// (the virtual scanner, a SANE device) supplies only the pages.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/imagefile/ImageFile.h"
#include "platform/twain/Capabilities.h"
#include "platform/twain/Dsm.h"

namespace velodoc::twain {

// Faults and quirks a source can be told to show (the virtual scanner reads
// them from its virtual.conf).
struct SourceFaults {
  std::optional<TW_UINT16> coerceCap;  // a set of it takes coerceValue and answers CHECKSTATUS
  int32_t coerceValue = 0;
  int failAt = 0;    // the page (1-based, counted from MSG_OPENDS) whose transfer fails
  int cancelAt = 0;  // … or is cancelled
  bool busy = false;
  bool renameOutput = false;   // the file transfer writes a name of its own
  int mechanism = -1;          // the only transfer mechanism the source keeps
  bool unknownLength = false;  // ImageLength -1
  int rowPadding = 0;          // extra bytes of each memory row
  std::string badDib;          // size, header, height or palette
  std::string badStrip;        // rows (more than the buffer holds) or width (a row cut short)
  bool emptyStrip = false;     // each page starts with a strip of 0 rows
  int64_t memPreferred = -1;   // Preferred of DAT_SETUPMEMXFER
  int barcodes = -1;           // barcodes per page; -1: no extended image information
  int delayMs = 0;             // before each batch and page
  int uiBatches = 1;           // batches shown with the source's interface before MSG_CLOSEDSREQ
};

// What a page is scanned with.
struct ScanSettings {
  int xDpi = 300;
  int yDpi = 300;
  TW_UINT16 pixelType = TWPT_RGB;
  bool duplex = false;
};

// A page turned into the pixel type and resolution asked for: colour,
// grey (0.299 R + 0.587 G + 0.114 B, truncated) or 1 bit (grey below 128
// black; palette black then white, so 0 is black as TWAIN has it),
// resampled when its resolution differs.
bool FitPage(BmpImage& page, int pageXDpi, int pageYDpi, const ScanSettings& settings, std::string& error);

class ScannerSource : public TwainSource {
 public:
  ~ScannerSource() override;

  TW_UINT16 Open(SourceHost& host, TW_UINT16& cc) final;
  void Close() final;
  TW_UINT16 Request(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData, TW_UINT16& cc) final;

 protected:
  // The device's part. OpenDevice may refuse (TWCC_MAXCONNECTIONS for a
  // device in use); StartBatch gives the exact number of pages of the batch
  // (at most `wanted` unless it is -1), 0 when none or the device failed;
  // ReadPage gives the batch's next page, already fitted to `settings`.
  virtual TW_UINT16 OpenDevice(TW_UINT16& cc) = 0;
  virtual void CloseDevice() = 0;
  virtual int StartBatch(int wanted, const ScanSettings& settings) = 0;
  virtual bool ReadPage(const ScanSettings& settings, BmpImage& page, TW_UINT16& cc) = 0;
  virtual void EndBatch() = 0;

  // The capabilities every scanner offers, with the device's resolutions
  // and pixel types (the first resolution that equals 300, else the first,
  // is the default).
  void AddCommonCapabilities(const std::vector<int>& resolutions, const std::vector<TW_UINT16>& pixelTypes,
                             bool duplex);

  CapabilityTable m_caps;
  SourceFaults m_faults;

 private:
  // The multi-page file of a batch: written beside its name, renamed into
  // place when the batch ends.
  struct Multi {
    std::filesystem::path target;
    std::filesystem::path temp;
    TiffPageWriter writer;
  };
  ScanSettings CurrentSettings() const;
  TW_UINT16 Capability(TW_UINT16 MSG, TW_CAPABILITY& capability, TW_UINT16& cc);
  TW_UINT16 PreparePage(TW_UINT16& cc);
  TW_UINT16 PageFault(TW_UINT16& cc) const;
  TW_UINT16 ImageInfo(TW_IMAGEINFO& info, TW_UINT16& cc);
  TW_UINT16 NativeTransfer(TW_HANDLE* handle, TW_UINT16& cc);
  TW_UINT16 FileTransfer(TW_UINT16& cc);
  TW_UINT16 MemorySetup(TW_SETUPMEMXFER& setup, TW_UINT16& cc);
  TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER& strip, TW_UINT16& cc);
  TW_UINT16 ExtImageInfo(TW_EXTIMAGEINFO& info, TW_UINT16& cc);
  TW_UINT16 EndPage(TW_PENDINGXFERS& pending);
  void EndOfBatch();
  void FinishMultiPage();
  void Schedule(TW_UINT16 message, int delayMs);
  void ThreadMain();

  SourceHost* m_host = nullptr;
  std::mutex m_lock;  // the source's state; held by requests and by its thread while it notifies
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_stop = false;
  std::optional<std::pair<std::chrono::steady_clock::time_point, TW_UINT16>> m_event;

  bool m_enabled = false;
  bool m_showUi = false;
  int m_batchesDone = 0;
  int m_pending = 0;
  int m_pageNumber = 0;  // pages begun since the source opened
  std::optional<BmpImage> m_page;
  int m_stripRow = 0;
  int m_stripCount = 0;
  std::string m_fileName = "TWAIN.TMP";
  TW_UINT16 m_fileFormat = TWFF_TIFF;
  std::unique_ptr<Multi> m_multi;
};

}  // namespace velodoc::twain
