/*
 * Plays the source side of a TWAIN session for a scanner whose pages come from StartBatch and
 * ReadPage. Enabling schedules an event; the worker thread waits it out, starts the batch and
 * notifies the host. The host then sends requests, which share one cached page until the page or
 * batch is ended. m_lock guards the session state across both threads, so the helpers below
 * Request expect it to be held. Values in m_faults bend single answers so that a receiver can be
 * tried against misbehaving sources.
 */
#include "platform/twain/ScannerSource.h"

#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc::twain {

namespace fs = std::filesystem;

namespace {

// 256 KiB, the preferred strip size unless one row of the page needs more.
constexpr TW_UINT32 kDefaultStripBytes = 256 * 1024;

// Weighted luminance with the fraction cut off: pure red gives 0.299 * 255 = 76.245, stored as 76.
uint8_t GreyOf(const BmpPaletteEntry& c) {
  return static_cast<uint8_t>(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue);
}

// The page as 8-bit grey or 24-bit colour (the depth resampling works on).
bool ToDepth(const BmpImage& in, int bits, BmpImage& out, std::string& error) {
  // The grey output needs a palette because its bytes are still indices; 24-bit output has none.
  if (!out.Allocate(in.Width(), in.Height(), bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{},
                    kDefaultDpi, kDefaultDpi, &error))
    return false;
  std::vector<BmpPaletteEntry> palette = in.palette;
  if (in.BitCount() <= 8 && palette.size() < (size_t{1} << in.BitCount())) {
    // A page without a full palette: black to white.
    const int n = 1 << in.BitCount();
    // A short palette is replaced as a whole, including the entries it did have. With 4 bits n is
    // 16, so index 5 becomes 5 * 255 / 15 = 85. It also keeps every index the pixel loop can form
    // inside the vector.
    palette.resize(n);
    for (int i = 0; i < n; ++i) {
      const auto v = static_cast<uint8_t>(i * 255 / (n - 1));
      palette[i] = {v, v, v, 0};
    }
  }
  for (int y = 0; y < in.Height(); ++y) {
    const uint8_t* src = in.Row(y);
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < in.Width(); ++x) {
      BmpPaletteEntry c{};
      switch (in.BitCount()) {
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
        case 1: c = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // Even x takes the high half of the byte, odd x the low half.
        case 4: c = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: c = palette[src[x]]; break;
        // Pixels are stored blue, green, red, the same order as a palette entry.
        case 24: c = {src[3 * x], src[3 * x + 1], src[3 * x + 2], 0}; break;
        case 32: c = {src[4 * x], src[4 * x + 1], src[4 * x + 2], 0}; break;
        default: error = "unsupported depth"; return false;
      }
      if (bits == 8) {
        dst[x] = GreyOf(c);
      } else {
        dst[3 * x] = c.blue;
        dst[3 * x + 1] = c.green;
        dst[3 * x + 2] = c.red;
      }
    }
  }
  return true;
}

// An 8-bit page with any other palette does not count as grey, since its bytes are indices and not
// brightness; FitPage sends it through ToDepth first.
bool IsRampGrey(const BmpImage& page) {
  return page.BitCount() == 8 && IsGreyRamp(page.palette);
}

}  // namespace

// Brings a page to the resolution and pixel type asked for: convert to 8 or 24 bits, resample,
// then threshold if black and white is wanted. Both page resolutions must be above zero where they
// differ from the settings, as they are divisors. On failure the caller must drop the page,
// because its pixels may already have been moved out.
bool FitPage(BmpImage& page, int pageXDpi, int pageYDpi, const ScanSettings& settings, std::string& error) {
  const int work = settings.pixelType == TWPT_RGB ? 24 : 8;
  const bool sameDepth = work == 24 ? page.BitCount() == 24 : IsRampGrey(page);
  // The palette must be exactly black, then white. An inverted one goes through grey and is
  // thresholded again, so that a set bit means white in every bilevel result.
  const bool bilevelAlready = settings.pixelType == TWPT_BW && page.BitCount() == 1 &&
                              page.palette.size() == 2 && page.palette[0] == BmpPaletteEntry{0, 0, 0, 0} &&
                              page.palette[1] == BmpPaletteEntry{255, 255, 255, 0};
  const bool sameSize = pageXDpi == settings.xDpi && pageYDpi == settings.yDpi;
  if (bilevelAlready && sameSize) {
    page.infoHeader.xPelsPerMeter = page.infoHeader.yPelsPerMeter = 0;
  } else {
    BmpImage working;
    if (!sameDepth) {
      if (!ToDepth(page, work, working, error)) return false;
    } else {
      // No copy is needed when the depth already fits; from here page is empty until the result is
      // moved back.
      working = std::move(page);
    }
    if (!sameSize) {
      // The product is formed in 64 bits so that a wide page cannot overflow, and the floor of 1
      // keeps a tiny page from vanishing. 2550 pixels at 300 dpi become 1700 at 200 dpi.
      const int w =
          std::max(1, static_cast<int>(static_cast<int64_t>(working.Width()) * settings.xDpi / pageXDpi));
      const int h =
          std::max(1, static_cast<int>(static_cast<int64_t>(working.Height()) * settings.yDpi / pageYDpi));
      BmpImage resized;
      if (!resized.Allocate(w, h, work, working.palette, kDefaultDpi, kDefaultDpi, &error)) return false;
      const int type = work == 24 ? CV_8UC3 : CV_8UC1;
      // Both matrices only wrap the BmpImage buffers with their row strides. As size and type
      // already match, cv::resize writes straight into resized and does not allocate a buffer of
      // its own.
      const cv::Mat from(working.Height(), working.Width(), type, working.pixels.data(),
                         static_cast<size_t>(working.Stride()));
      cv::Mat to(h, w, type, resized.pixels.data(), static_cast<size_t>(resized.Stride()));
      // Area averaging keeps thin strokes when shrinking; the choice looks at the width alone,
      // even if the two axes scale differently.
      cv::resize(from, to, to.size(), 0, 0, w < working.Width() ? cv::INTER_AREA : cv::INTER_LINEAR);
      working = std::move(resized);
    }
    // Thresholding comes after resampling so that the interpolation works on grey levels and not
    // on single bits.
    if (settings.pixelType == TWPT_BW) {
      BmpImage bilevel;
      if (!bilevel.Allocate(working.Width(), working.Height(), 1, {{0, 0, 0, 0}, {255, 255, 255, 0}},
                            kDefaultDpi, kDefaultDpi, &error))
        return false;
      for (int y = 0; y < working.Height(); ++y) {
        const uint8_t* src = working.Row(y);
        uint8_t* dst = bilevel.Row(y);
        for (int x = 0; x < working.Width(); ++x) {
          // Only white pixels are written, so black relies on the rows starting out zeroed. Grey
          // 127 stays black and 128 turns white.
          if (src[x] >= 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
      working = std::move(bilevel);
    }
    page = std::move(working);
  }
  // The page's resolution as the BMP form holds it.
  page.infoHeader.xPelsPerMeter = static_cast<int32_t>(settings.xDpi / 0.0254 + 0.5);
  page.infoHeader.yPelsPerMeter = static_cast<int32_t>(settings.yDpi / 0.0254 + 0.5);
  return true;
}

// Close must have joined the worker by now, since destroying a std::thread that is still joinable
// terminates the process.
ScannerSource::~ScannerSource() = default;

// The host and the stop flag are set before the thread starts, because ThreadMain reads both. If
// the device does not open, no thread is left behind.
TW_UINT16 ScannerSource::Open(SourceHost& host, TW_UINT16& cc) {
  const TW_UINT16 rc = OpenDevice(cc);
  if (rc != TWRC_SUCCESS) return rc;
  m_host = &host;
  m_stop = false;
  m_thread = std::thread([this] { ThreadMain(); });
  return TWRC_SUCCESS;
}

// Stops the worker first and the device last, so that no batch can start on a closed device.
void ScannerSource::Close() {
  {
    std::lock_guard guard(m_lock);
    m_stop = true;
    m_event.reset();
  }
  m_wake.notify_all();
  // The join runs without m_lock, which the worker must take again to leave its wait; holding it
  // here would block both threads for good.
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard guard(m_lock);
  // An unfinished batch still ends properly, including its multi-page file. m_stop is set, so
  // EndOfBatch schedules nothing further.
  if (m_pending > 0 || m_multi) EndOfBatch();
  CloseDevice();
}

// There is one event slot: a new event replaces one that is still waiting. Waking the worker makes
// it compare against the new time. The caller holds m_lock.
void ScannerSource::Schedule(TW_UINT16 message, int delayMs) {
  m_event = {std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), message};
  m_wake.notify_all();
}

// Each wait is followed by a fresh look at the state, since the event may have been replaced or
// cancelled meanwhile, or the wake-up may be spurious. The lock is released only while waiting, so
// requests from other threads are held up during StartBatch and Notify.
void ScannerSource::ThreadMain() {
  std::unique_lock guard(m_lock);
  while (!m_stop) {
    if (!m_event) {
      m_wake.wait(guard);
      continue;
    }
    if (std::chrono::steady_clock::now() < m_event->first) {
      m_wake.wait_until(guard, m_event->first);
      continue;
    }
    TW_UINT16 message = m_event->second;
    // Cleared before it is handled, so that one Schedule leads to one notification at most.
    m_event.reset();
    if (!m_enabled) continue;
    if (message == MSG_XFERREADY) {
      const CapabilityValue* count = m_caps.Find(CAP_XFERCOUNT);
      // The count is a signed 16-bit item, so 0xffff reads as -1, which in TWAIN means as many
      // pages as there are.
      const int wanted = count ? ItemAsInt(TWTY_INT16, count->current) : -1;
      m_pending = StartBatch(wanted, CurrentSettings());
      // With no page to deliver, the host is asked to close the source instead of being told that
      // a transfer is ready.
      if (m_pending <= 0) {
        m_pending = 0;
        message = MSG_CLOSEDSREQ;
      }
    }
    m_host->Notify(message);
  }
}

// Reads the capabilities afresh at each call, so a change the host negotiates counts from the next
// page read. Resolutions keep only their whole part, 200.5 becoming 200, and are at least 1. A
// capability absent from the table leaves the default of ScanSettings.
ScanSettings ScannerSource::CurrentSettings() const {
  ScanSettings s;
  if (const auto* v = m_caps.Find(ICAP_XRESOLUTION))
    s.xDpi = std::max<int>(1, Fix32FromBits(v->current).Whole);
  if (const auto* v = m_caps.Find(ICAP_YRESOLUTION))
    s.yDpi = std::max<int>(1, Fix32FromBits(v->current).Whole);
  if (const auto* v = m_caps.Find(ICAP_PIXELTYPE)) s.pixelType = static_cast<TW_UINT16>(v->current);
  if (const auto* v = m_caps.Find(CAP_DUPLEXENABLED)) s.duplex = v->current != 0;
  return s;
}

// Fills the table that negotiation and CurrentSettings work from. pixelTypes must not be empty,
// because its first entry is the fallback default.
void ScannerSource::AddCommonCapabilities(const std::vector<int>& resolutions,
                                          const std::vector<TW_UINT16>& pixelTypes, bool duplex) {
  std::vector<TW_UINT32> fixList;
  for (int r : resolutions) fixList.push_back(Fix32Bits(Fix32(r)));
  // 300 dpi is the default where it is offered, otherwise the first entry: {75, 150, 600} starts
  // at 75.
  TW_UINT32 defaultRes = fixList.empty() ? Fix32Bits(Fix32(300)) : fixList.front();
  for (TW_UINT32 item : fixList) {
    if (item == Fix32Bits(Fix32(300))) defaultRes = item;
  }
  for (TW_UINT16 cap : {ICAP_XRESOLUTION, ICAP_YRESOLUTION})
    m_caps.Add(CapabilityValue::Enumeration(cap, TWTY_FIX32, fixList, defaultRes));

  const std::vector<TW_UINT32> types(pixelTypes.begin(), pixelTypes.end());
  const TW_UINT32 type = std::count(types.begin(), types.end(), TWPT_RGB) ? TWPT_RGB : types.front();
  m_caps.Add(CapabilityValue::Enumeration(ICAP_PIXELTYPE, TWTY_UINT16, types, type));
  std::vector<TW_UINT32> depths;
  // One depth for each pixel type, in the same order, matching the pairs that Capability keeps in
  // step.
  for (TW_UINT16 t : pixelTypes) depths.push_back(t == TWPT_BW ? 1 : t == TWPT_GRAY ? 8 : 24);
  m_caps.Add(CapabilityValue::Enumeration(ICAP_BITDEPTH, TWTY_UINT16, depths,
                                          type == TWPT_RGB    ? 24
                                          : type == TWPT_GRAY ? 8
                                                              : 1));

  std::vector<TW_UINT32> mechanisms{TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
  // The fault leaves a single transfer mechanism, which then is the default too.
  if (m_faults.mechanism >= 0) mechanisms = {static_cast<TW_UINT32>(m_faults.mechanism)};
  m_caps.Add(CapabilityValue::Enumeration(ICAP_XFERMECH, TWTY_UINT16, mechanisms, mechanisms[0]));
  m_caps.Add(CapabilityValue::Enumeration(ICAP_IMAGEFILEFORMAT, TWTY_UINT16,
                                          {TWFF_TIFF, TWFF_BMP, TWFF_JFIF, TWFF_TIFFMULTI}, TWFF_TIFF));
  m_caps.Add(CapabilityValue::Enumeration(ICAP_COMPRESSION, TWTY_UINT16, {TWCP_NONE, TWCP_JPEG, TWCP_LZW},
                                          TWCP_NONE));
  m_caps.Add(CapabilityValue::Range(ICAP_JPEGQUALITY, TWTY_INT16, 0, 100, 1, 75));
  m_caps.Add(CapabilityValue::Enumeration(ICAP_UNITS, TWTY_UINT16, {TWUN_INCHES}, TWUN_INCHES));
  // 0xffff is -1 as a signed 16-bit item: no limit on the number of pages.
  m_caps.Add(CapabilityValue::OneValue(CAP_XFERCOUNT, TWTY_INT16, 0xffff));
  m_caps.Add(CapabilityValue::OneValue(CAP_AUTOSCAN, TWTY_BOOL, 0));
  CapabilityValue duplexCap = CapabilityValue::OneValue(CAP_DUPLEXENABLED, TWTY_BOOL, 0);
  if (!duplex) duplexCap.items = {0};  // one side only
  m_caps.Add(duplexCap);
  // The whole bed: an A4 page in inches.
  CapabilityValue frames = CapabilityValue::OneValue(ICAP_FRAMES, TWTY_FRAME, 0);
  frames.readOnly = true;
  // The fraction counts 65536ths: 17039 is about 0.26 and 45220 about 0.69, giving 8.26 by 11.69
  // inches.
  const TW_FRAME bed{Fix32(0), Fix32(0), TW_FIX32{8, 17039}, TW_FIX32{11, 45220}};
  frames.frame.resize(sizeof bed);
  // A frame is four fixed-point numbers and does not fit a 32-bit item, so its bytes are kept
  // apart.
  std::memcpy(frames.frame.data(), &bed, sizeof bed);
  m_caps.Add(frames);
  // A negative count means no support for extended image information, and ExtImageInfo refuses by
  // the same test. Zero means supported, with no barcode on the page.
  if (m_faults.barcodes >= 0) {
    CapabilityValue supported = CapabilityValue::Enumeration(
        ICAP_SUPPORTEDEXTIMAGEINFO, TWTY_UINT16,
        {TWEI_BARCODECOUNT, TWEI_BARCODETYPE, TWEI_BARCODETEXTLENGTH, TWEI_BARCODETEXT, TWEI_BARCODEX,
         TWEI_BARCODEY, TWEI_BARCODEROTATION, TWEI_BARCODECONFIDENCE, TWEI_PAGENUMBER},
        0);
    supported.conType = TWON_ARRAY;
    supported.readOnly = true;
    m_caps.Add(supported);
  }
}

// Queries and resets go straight to the table. A set can also change a second capability, as pixel
// type and bit depth must describe the same page.
TW_UINT16 ScannerSource::Capability(TW_UINT16 MSG, TW_CAPABILITY& capability, TW_UINT16& cc) {
  switch (MSG) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: return m_caps.Answer(capability, MSG, cc);
    case MSG_RESET: return m_caps.Reset(capability, cc);
    case MSG_SET: break;
    default: cc = TWCC_CAPBADOPERATION; return TWRC_FAILURE;
  }
  CapabilityValue* v = m_caps.Find(capability.Cap);
  // Plays a source that accepts a set but stores another value. TWRC_CHECKSTATUS tells the host to
  // read the value back; the pairing of type and depth below is skipped.
  if (v != nullptr && m_faults.coerceCap == capability.Cap && CapabilityTable::SetValue(capability)) {
    v->current = v->itemType == TWTY_FIX32 ? Fix32Bits(Fix32(m_faults.coerceValue))
                                           : static_cast<TW_UINT32>(m_faults.coerceValue);
    return TWRC_CHECKSTATUS;
  }
  const TW_UINT16 rc = m_caps.Set(capability, cc);
  if (rc != TWRC_SUCCESS) return rc;
  // Pixel type and bit depth go together.
  CapabilityValue* type = m_caps.Find(ICAP_PIXELTYPE);
  CapabilityValue* depth = m_caps.Find(ICAP_BITDEPTH);
  if (capability.Cap == ICAP_PIXELTYPE && depth != nullptr)
    depth->current = v->current == TWPT_BW ? 1 : v->current == TWPT_GRAY ? 8 : 24;
  if (capability.Cap == ICAP_BITDEPTH && type != nullptr) {
    // Any depth other than 1 or 8 stands for colour. The type follows only if this scanner offers
    // it; otherwise it stays as it was.
    const TW_UINT32 wanted = v->current == 1 ? TWPT_BW : v->current == 8 ? TWPT_GRAY : TWPT_RGB;
    if (type->Accepts(wanted)) type->current = wanted;
  }
  return TWRC_SUCCESS;
}

// Entry point for the host's requests. The lock is held throughout, so a request never meets a
// batch that the worker is half way through starting. DG and DAT alone decide what pData is cast
// to, so the two must match.
TW_UINT16 ScannerSource::Request(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData, TW_UINT16& cc) {
  std::lock_guard guard(m_lock);
  // A file transfer carries no data, as its target was set beforehand, so it alone may come with
  // null.
  if (pData == nullptr && !(DG == DG_IMAGE && DAT == DAT_IMAGEFILEXFER)) {
    cc = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  if (DG == DG_CONTROL) {
    switch (DAT) {
      case DAT_CAPABILITY: return Capability(MSG, *static_cast<TW_CAPABILITY*>(pData), cc);
      case DAT_USERINTERFACE: {
        const auto* ui = static_cast<TW_USERINTERFACE*>(pData);
        if (MSG == MSG_DISABLEDS) {
          // Cleared before EndOfBatch, which would otherwise schedule another event for a source
          // just disabled.
          m_enabled = false;
          m_event.reset();
          if (m_pending > 0 || m_multi) EndOfBatch();
          return TWRC_SUCCESS;
        }
        m_enabled = true;
        m_batchesDone = 0;
        m_showUi = MSG == MSG_ENABLEDSUIONLY || ui->ShowUI != 0;
        // The answer comes later from the worker thread, even with no delay. Showing the interface
        // only for settings goes straight to the close request, without a batch.
        Schedule(MSG == MSG_ENABLEDSUIONLY ? MSG_CLOSEDSREQ : MSG_XFERREADY, m_faults.delayMs);
        return TWRC_SUCCESS;
      }
      case DAT_PENDINGXFERS: {
        auto* pending = static_cast<TW_PENDINGXFERS*>(pData);
        if (MSG == MSG_GET) {
          *pending = {static_cast<TW_UINT16>(m_pending), 0};
          return TWRC_SUCCESS;
        }
        if (MSG == MSG_RESET) {
          // Drops all the pages still waiting, not just the current one.
          m_pending = 0;
          m_page.reset();
          EndOfBatch();
          *pending = {0, 0};
          return TWRC_SUCCESS;
        }
        return EndPage(*pending);
      }
      case DAT_SETUPMEMXFER: return MemorySetup(*static_cast<TW_SETUPMEMXFER*>(pData), cc);
      case DAT_SETUPFILEXFER: {
        auto* setup = static_cast<TW_SETUPFILEXFER*>(pData);
        if (MSG == MSG_SET) {
          const size_t length = strnlen(setup->FileName, sizeof setup->FileName);
          const bool known = setup->Format == TWFF_TIFF || setup->Format == TWFF_BMP ||
                             setup->Format == TWFF_JFIF || setup->Format == TWFF_TIFFMULTI;
          // A length equal to the field size means that no terminator was found, so such a name is
          // refused along with an empty one. The earlier name and format then stay in force.
          if (length == 0 || length == sizeof setup->FileName || !known) {
            cc = TWCC_BADVALUE;
            return TWRC_FAILURE;
          }
          m_fileName.assign(setup->FileName, length);
          m_fileFormat = setup->Format;
          return TWRC_SUCCESS;
        }
        // A reset restores the defaults and then falls through to report them, as a get does.
        if (MSG == MSG_RESET) {
          m_fileName = "TWAIN.TMP";
          m_fileFormat = TWFF_TIFF;
        }
        std::memset(setup, 0, sizeof *setup);
        CopyTwainText(setup->FileName, sizeof setup->FileName, m_fileName);
        setup->Format = m_fileFormat;
        return TWRC_SUCCESS;
      }
      default: break;
    }
  } else if (DG == DG_IMAGE) {
    switch (DAT) {
      case DAT_IMAGEINFO: return ImageInfo(*static_cast<TW_IMAGEINFO*>(pData), cc);
      case DAT_IMAGENATIVEXFER: return NativeTransfer(static_cast<TW_HANDLE*>(pData), cc);
      case DAT_IMAGEFILEXFER: return FileTransfer(cc);
      case DAT_IMAGEMEMXFER: return MemoryTransfer(*static_cast<TW_IMAGEMEMXFER*>(pData), cc);
      case DAT_EXTIMAGEINFO: return ExtImageInfo(*static_cast<TW_EXTIMAGEINFO*>(pData), cc);
      default: break;
    }
  }
  cc = TWCC_BADPROTOCOL;
  return TWRC_FAILURE;
}

// Reads the next page once and keeps it, so that image information, memory setup and the transfer
// all describe the same page. The page stays until it or its batch is ended. With no page pending
// the request is out of sequence.
TW_UINT16 ScannerSource::PreparePage(TW_UINT16& cc) {
  if (m_page) return TWRC_SUCCESS;
  if (m_pending <= 0) {
    cc = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  if (m_faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.delayMs));
  BmpImage page;
  // Counted before the read, so a page that fails still uses up its number.
  ++m_pageNumber;
  if (!ReadPage(CurrentSettings(), page, cc)) return TWRC_FAILURE;
  m_page = std::move(page);
  // Memory transfer starts again at the top of each new page.
  m_stripRow = 0;
  m_stripCount = 0;
  return TWRC_SUCCESS;
}

// Called by the transfers but not by ImageInfo, so the host can still ask about a page whose
// transfer will fail. If both faults name the same page, cancelling wins.
TW_UINT16 ScannerSource::PageFault(TW_UINT16& cc) const {
  if (m_pageNumber == m_faults.cancelAt) return TWRC_CANCEL;
  if (m_pageNumber == m_faults.failAt) {
    cc = TWCC_PAPERJAM;
    return TWRC_FAILURE;
  }
  return TWRC_SUCCESS;
}

TW_UINT16 ScannerSource::ImageInfo(TW_IMAGEINFO& info, TW_UINT16& cc) {
  if (const TW_UINT16 rc = PreparePage(cc); rc != TWRC_SUCCESS) return rc;
  const ScanSettings s = CurrentSettings();
  // Depth and pixel type are taken from the page itself, so they match the bytes that will be
  // sent.
  const int bits = m_page->BitCount();
  std::memset(&info, 0, sizeof info);
  info.XResolution = Fix32(s.xDpi);
  info.YResolution = Fix32(s.yDpi);
  info.ImageWidth = m_page->Width();
  // -1 is TWAIN's way of saying that the length is not known before the transfer.
  info.ImageLength = m_faults.unknownLength ? -1 : m_page->Height();
  info.SamplesPerPixel = bits == 24 ? 3 : 1;
  for (int i = 0; i < info.SamplesPerPixel; ++i)
    info.BitsPerSample[i] = static_cast<TW_INT16>(bits == 24 ? 8 : bits);
  info.BitsPerPixel = static_cast<TW_INT16>(bits);
  info.PixelType = static_cast<TW_INT16>(bits == 24 ? TWPT_RGB : bits == 8 ? TWPT_GRAY : TWPT_BW);
  info.Compression = TWCP_NONE;
  return TWRC_SUCCESS;
}

// Hands over the page as a device-independent bitmap in one memory block: header, palette, pixels,
// with no file header. The block passes to the receiver, while the cached page stays until the
// transfer is ended.
TW_UINT16 ScannerSource::NativeTransfer(TW_HANDLE* handle, TW_UINT16& cc) {
  if (const TW_UINT16 rc = PreparePage(cc); rc != TWRC_SUCCESS) return rc;
  if (const TW_UINT16 rc = PageFault(cc); rc != TWRC_SUCCESS) return rc;
  const BmpImage& page = *m_page;
  BmpInfoHeader header = page.infoHeader;
  header.headerSize = 40;
  header.imageSize = 0;  // the receiver computes it
  header.coloursUsed = static_cast<uint32_t>(page.palette.size());
  const size_t paletteBytes = page.palette.size() * sizeof(BmpPaletteEntry);
  const size_t imageBytes = page.pixels.size();
  // A 24-bit page of 100 by 100 has rows of 300 bytes and needs 40 + 30000 = 30040. The size fault
  // takes one row off, leaving 29740.
  size_t blockBytes = sizeof header + paletteBytes + imageBytes;
  if (m_faults.badDib == "size") blockBytes -= std::min(imageBytes, static_cast<size_t>(page.Stride()));
  if (m_faults.badDib == "header") header.headerSize = 108;
  // A negative height declares the rows top-down, while their order in the block is unchanged.
  if (m_faults.badDib == "height") header.height = -header.height;
  if (m_faults.badDib == "palette") {
    if (page.BitCount() <= 8) {
      // One colour more than the depth can index: 257 for 8 bits, 17 for 4.
      header.coloursUsed = (1u << page.BitCount()) + 1;
    } else {
      header.bitCount = 4;
    }
  }
  TW_HANDLE block = DsmMemAllocate(static_cast<TW_UINT32>(blockBytes));
  if (block == nullptr) {
    cc = TWCC_LOWMEMORY;
    return TWRC_FAILURE;
  }
  auto* bytes = static_cast<uint8_t*>(DsmMemLock(block));
  std::memcpy(bytes, &header, sizeof header);
  if (paletteBytes > 0) std::memcpy(bytes + sizeof header, page.palette.data(), paletteBytes);
  // The length follows from the block size, so a shortened block is not written past its end.
  std::memcpy(bytes + sizeof header + paletteBytes, page.pixels.data(),
              blockBytes - sizeof header - paletteBytes);
  DsmMemUnlock(block);
  *handle = block;
  return TWRC_XFERDONE;
}

// Writes the page to the file named at setup. Single-page formats are complete on return; a
// multi-page TIFF stays open under a temporary name and grows by one page per call until the batch
// ends.
TW_UINT16 ScannerSource::FileTransfer(TW_UINT16& cc) {
  if (const TW_UINT16 rc = PreparePage(cc); rc != TWRC_SUCCESS) return rc;
  if (const TW_UINT16 rc = PageFault(cc); rc != TWRC_SUCCESS) return rc;
  fs::path target = PathFromUtf8(m_fileName);
  if (m_faults.renameOutput) {
    target.replace_filename(PathToUtf8(target.stem()) + "-source" + PathToUtf8(target.extension()));
    m_fileName = PathToUtf8(target);
  }
  const BmpImage& page = *m_page;
  const CapabilityValue* quality = m_caps.Find(ICAP_JPEGQUALITY);
  const CapabilityValue* compression = m_caps.Find(ICAP_COMPRESSION);
  EncodeOptions options;
  // The capability allows 0, which is raised to 1 here.
  options.jpegQuality = quality ? std::clamp(ItemAsInt(TWTY_INT16, quality->current), 1, 100) : 75;
  const TW_UINT32 cp = compression ? compression->current : TWCP_NONE;
  options.tiffCompression = cp == TWCP_JPEG ? kTiffJpeg : cp == TWCP_LZW ? kTiffLzw : kTiffNone;
  std::string error;
  bool written = false;
  if (m_fileFormat == TWFF_TIFFMULTI) {
    // A new target name closes the file begun under the old one before another is opened.
    if (m_multi && m_multi->target != target) FinishMultiPage();
    if (!m_multi) {
      m_multi = std::make_unique<Multi>();
      m_multi->target = target;
      // Beside the target, so that the final rename stays within one directory.
      m_multi->temp = TempPathBeside(target);
      if (!m_multi->writer.Open(m_multi->temp)) {
        m_multi.reset();
        cc = TWCC_FILEWRITEERROR;
        return TWRC_FAILURE;
      }
    }
    written = m_multi->writer.AppendPage(page.View(), options);
  } else if (m_fileFormat == TWFF_JFIF && page.BitCount() == 1) {
    BmpImage grey;
    // JPEG has no one-bit form, so a bilevel page is widened to grey first.
    written = ToDepth(page, 8, grey, error);
    grey.infoHeader.xPelsPerMeter = page.infoHeader.xPelsPerMeter;
    grey.infoHeader.yPelsPerMeter = page.infoHeader.yPelsPerMeter;
    const ScanSettings s = CurrentSettings();
    BmpView view = grey.View();
    view.xDpi = s.xDpi;
    view.yDpi = s.yDpi;
    written = written && SaveImage(view, ImageFormat::kJpeg, options, target, &error);
  } else {
    const ImageFormat format = m_fileFormat == TWFF_JFIF  ? ImageFormat::kJpeg
                               : m_fileFormat == TWFF_BMP ? ImageFormat::kBmp
                                                          : ImageFormat::kTiff;
    const ScanSettings s = CurrentSettings();
    // The exact dpi replaces what the header would give: 11811 pixels per metre comes back as
    // 299.9994 and not 300.
    BmpView view = page.View();
    view.xDpi = s.xDpi;
    view.yDpi = s.yDpi;
    written = SaveImage(view, format, options, target, &error);
  }
  if (!written) {
    LogDebug("virtual source: cannot write %s: %s", m_fileName.c_str(), error.c_str());
    cc = TWCC_FILEWRITEERROR;
    return TWRC_FAILURE;
  }
  return TWRC_XFERDONE;
}

// Moves the finished multi-page file to its target, so the target name never shows a half-written
// one. Without an open file it does nothing, which lets EndOfBatch call it for any format.
void ScannerSource::FinishMultiPage() {
  if (!m_multi) return;
  std::error_code ec;
  if (m_multi->writer.PageCount() > 0 && m_multi->writer.Close()) {
    fs::rename(m_multi->temp, m_multi->target, ec);
  } else {
    m_multi->writer.Close();
    ec = std::make_error_code(std::errc::io_error);
  }
  // A file without pages, or one that could not be closed or renamed, leaves no temporary behind.
  if (ec) fs::remove(m_multi->temp, ec);
  m_multi.reset();
}

// Tells the host which buffer sizes suit the current page. The minimum is one whole row, since
// MemoryTransfer refuses a buffer that holds less. Before a batch there is no page to measure, so
// 256 KiB stands in.
TW_UINT16 ScannerSource::MemorySetup(TW_SETUPMEMXFER& setup, TW_UINT16& cc) {
  TW_UINT32 row = kDefaultStripBytes;
  if (m_pending > 0) {
    if (const TW_UINT16 rc = PreparePage(cc); rc != TWRC_SUCCESS) return rc;
    // Bits rounded up to whole bytes: 2551 pixels at 1 bit take 319 bytes. Unlike BMP rows, these
    // are not padded to four bytes.
    row = static_cast<TW_UINT32>((m_page->BitCount() * m_page->Width() + 7) / 8 +
                                 std::max(0, m_faults.rowPadding));
  }
  setup.MinBufSize = row;
  setup.MaxBufSize = std::max(row, TW_UINT32{kDefaultStripBytes} * 16);
  setup.Preferred = std::max(row, kDefaultStripBytes);
  // Set after the limits, so the fault can name a size outside them.
  if (m_faults.memPreferred >= 0) setup.Preferred = static_cast<TW_UINT32>(m_faults.memPreferred);
  return TWRC_SUCCESS;
}

// Copies as many whole rows as fit the host's buffer and remembers where it stopped, so repeated
// calls walk down the page.
TW_UINT16 ScannerSource::MemoryTransfer(TW_IMAGEMEMXFER& strip, TW_UINT16& cc) {
  if (const TW_UINT16 rc = PreparePage(cc); rc != TWRC_SUCCESS) return rc;
  const BmpImage& page = *m_page;
  const TW_UINT32 rowBytes = static_cast<TW_UINT32>((page.BitCount() * page.Width() + 7) / 8);
  TW_UINT32 stripBytesPerRow = rowBytes + static_cast<TW_UINT32>(std::max(0, m_faults.rowPadding));
  if (m_faults.badStrip == "width") stripBytesPerRow = rowBytes - 1;
  const int remaining = page.Height() - m_stripRow;
  // A 262144-byte buffer holds 34 rows of 7650 bytes; the rest stays unused.
  const int fit = static_cast<int>(strip.Memory.Length / std::max<TW_UINT32>(1, stripBytesPerRow));
  if (strip.Memory.TheMem == nullptr || (fit == 0 && remaining > 0)) {
    cc = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  // A fault waits for the second strip when there is one, so the receiver
  // has begun its file.
  const bool lastStrip = remaining <= fit;
  if (m_stripCount >= 1 || lastStrip) {
    if (const TW_UINT16 rc = PageFault(cc); rc != TWRC_SUCCESS) return rc;
  }
  int rows = std::min(remaining, fit);
  // The empty strip still counts as the first, so the next call carries on with real rows.
  if (m_faults.emptyStrip && m_stripCount == 0) rows = 0;
  auto* out = static_cast<uint8_t*>(strip.Memory.TheMem);
  for (int r = 0; r < rows; ++r) {
    // The page is stored bottom row first, while strips run from the top, so the row index is
    // turned round.
    const uint8_t* src = page.Row(page.Height() - 1 - (m_stripRow + r));
    uint8_t* dst = out + static_cast<size_t>(r) * stripBytesPerRow;
    // With the width fault the declared row is a byte too short; the smaller length keeps each
    // copy inside its slot.
    const TW_UINT32 copy = std::min(rowBytes, stripBytesPerRow);
    if (page.BitCount() == 24) {
      // Memory transfers carry colour as red, green, blue, the reverse of the BMP order.
      SwapRedBlue(src, dst, copy / 3);
    } else {
      std::memcpy(dst, src, copy);
    }
  }
  strip.Compression = TWCP_NONE;
  strip.BytesPerRow = stripBytesPerRow;
  strip.Columns = static_cast<TW_UINT32>(page.Width());
  // The fault claims more rows than were copied, while BytesWritten stays true to the data.
  strip.Rows = static_cast<TW_UINT32>(rows) + (m_faults.badStrip == "rows" ? static_cast<TW_UINT32>(fit) : 0);
  strip.XOffset = 0;
  strip.YOffset = static_cast<TW_UINT32>(m_stripRow);
  strip.BytesWritten = static_cast<TW_UINT32>(rows) * stripBytesPerRow;
  m_stripRow += rows;
  ++m_stripCount;
  // With room for 34 rows, a page of 100 goes out as 34, 34 and 32; the third call reports the
  // page as done.
  return m_stripRow >= page.Height() ? TWRC_XFERDONE : TWRC_SUCCESS;
}

// Answers each entry on its own. The call succeeds even if some entries cannot be filled, so the
// host has to check every ReturnCode.
TW_UINT16 ScannerSource::ExtImageInfo(TW_EXTIMAGEINFO& info, TW_UINT16& cc) {
  if (m_faults.barcodes < 0) {
    cc = TWCC_CAPUNSUPPORTED;
    return TWRC_FAILURE;
  }
  // The k-th entry of a barcode id answers for the k-th barcode.
  int seen[8] = {};
  const TW_UINT16 barcodeIds[7] = {TWEI_BARCODETYPE,      TWEI_BARCODETEXTLENGTH, TWEI_BARCODETEXT,
                                   TWEI_BARCODEX,         TWEI_BARCODEY,          TWEI_BARCODEROTATION,
                                   TWEI_BARCODECONFIDENCE};
  for (TW_UINT32 i = 0; i < info.NumInfos; ++i) {
    TW_INFO& entry = info.Info[i];
    entry.NumItems = 1;
    entry.ItemType = TWTY_UINT32;
    entry.ReturnCode = TWRC_SUCCESS;
    if (entry.InfoID == TWEI_BARCODECOUNT) {
      entry.Item = static_cast<TW_UINTPTR>(m_faults.barcodes);
      continue;
    }
    if (entry.InfoID == TWEI_PAGENUMBER) {
      entry.Item = static_cast<TW_UINTPTR>(m_pageNumber);
      continue;
    }
    int which = -1;
    for (int k = 0; k < 7; ++k) {
      if (barcodeIds[k] == entry.InfoID) which = k;
    }
    // With two barcodes, a third request for the same id finds no data, while an id outside the
    // list is reported as unsupported.
    if (which < 0 || seen[which] >= m_faults.barcodes) {
      entry.ReturnCode = which < 0 ? TWRC_INFONOTSUPPORTED : TWRC_DATANOTAVAILABLE;
      entry.NumItems = 0;
      entry.Item = 0;
      continue;
    }
    const int barcode = seen[which]++;
    const std::string text = "VELODOC-" + std::to_string(m_pageNumber) + "-" + std::to_string(barcode + 1);
    switch (entry.InfoID) {
      // The length includes the terminating zero: VELODOC-1-1 has 11 characters and reports 12.
      case TWEI_BARCODETEXTLENGTH: entry.Item = text.size() + 1; break;
      case TWEI_BARCODETEXT: {
        TW_HANDLE h = DsmMemAllocate(static_cast<TW_UINT32>(text.size() + 1));
        if (h != nullptr) std::memcpy(DsmMemLock(h), text.c_str(), text.size() + 1);
        entry.ItemType = TWTY_HANDLE;
        entry.Item = reinterpret_cast<TW_UINTPTR>(h);
        break;
      }
      case TWEI_BARCODECONFIDENCE: entry.Item = 100; break;
      case TWEI_BARCODEX:
      // The position only tells barcodes apart: the first is at 100, 100 and the second at 200,
      // 200.
      case TWEI_BARCODEY: entry.Item = static_cast<TW_UINTPTR>(100 * (barcode + 1)); break;
      default: entry.Item = 0; break;
    }
  }
  return TWRC_SUCCESS;
}

// Dropping the cached page is what makes the next PreparePage read a new one. The last page also
// ends the batch, which puts a multi-page file in place before the host sees a count of zero.
TW_UINT16 ScannerSource::EndPage(TW_PENDINGXFERS& pending) {
  if (m_pending > 0) --m_pending;
  m_page.reset();
  pending = {static_cast<TW_UINT16>(m_pending), 0};
  if (m_pending == 0) EndOfBatch();
  return TWRC_SUCCESS;
}

// Common end for a batch that ran out, was reset, or was cut short by disabling or closing. The
// multi-page file is finished before the device is told.
void ScannerSource::EndOfBatch() {
  m_pending = 0;
  m_page.reset();
  FinishMultiPage();
  EndBatch();
  ++m_batchesDone;
  // With the interface showing, the source stays enabled and speaks up again. If uiBatches is 2,
  // the first batch is followed by another transfer-ready message and the second by the close
  // request.
  if (m_enabled && m_showUi && !m_stop)
    Schedule(m_batchesDone < m_faults.uiBatches ? MSG_XFERREADY : MSG_CLOSEDSREQ, m_faults.delayMs);
}

}  // namespace velodoc::twain
