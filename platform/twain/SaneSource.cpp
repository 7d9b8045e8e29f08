// Scanners reached through SANE. A batch is read ahead when the source
// announces it: sane_start and the frames of each page until the feeder
// reports no documents (a flatbed gives one page), so the pending count is
// exact; no further sane_start follows in that batch.
#include "platform/twain/SaneSource.h"

#include <sane/sane.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/Logger.h"
#include "platform/twain/ScannerSource.h"

namespace velodoc::twain {

namespace {

// Holds copies, because the strings in SANE's device list belong to SANE.
struct SaneDevice {
  std::string name, vendor, model;
};

// Set when the search begins, so it tells that SANE was touched, not that it worked.
std::atomic<bool> g_probed{false};

// sane_init and sane_get_devices, once per process.
const std::vector<SaneDevice>& Devices() {
  static std::vector<SaneDevice> devices;
  static std::once_flag once;
  // Later callers get the first result again, even the empty one after a failure, so a scanner
  // connected afterwards is not listed until the process restarts.
  std::call_once(once, [] {
    g_probed = true;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
      LogWarning("SANE: sane_init failed");
      return;
    }
    const SANE_Device** list = nullptr;
    // SANE_FALSE includes network devices, not only those attached to this machine.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr) return;
    for (int i = 0; list[i] != nullptr; ++i) {
      devices.push_back({list[i]->name ? list[i]->name : "", list[i]->vendor ? list[i]->vendor : "",
                         list[i]->model ? list[i]->model : ""});
    }
  });
  return devices;
}

// Compares without regard to ASCII case, as backends spell their modes and sources differently.
// The lambdas take unsigned char because std::tolower is undefined for negative values.
bool Contains(std::string_view text, std::string_view part) {
  std::string a(text), b(part);
  std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return std::tolower(c); });
  return a.find(b) != std::string::npos;
}

// Serves one SANE device through ScannerSource. OpenDevice learns the device's own names for its
// modes and paper sources, StartBatch reads the whole batch into m_pages, and ReadPage hands the
// pages out in order, so that a transfer no longer touches the device.
class SaneScanner final : public ScannerSource {
 public:
  explicit SaneScanner(std::string device) : m_device(std::move(device)) {}

 protected:
  TW_UINT16 OpenDevice(TW_UINT16& cc) override {
    const SANE_Status status = sane_open(m_device.c_str(), &m_handle);
    if (status != SANE_STATUS_GOOD) {
      LogWarning("SANE: cannot open %s: %s", m_device.c_str(), sane_strstatus(status));
      // Keeps CloseDevice from closing a handle that was never opened.
      m_handle = nullptr;
      cc = status == SANE_STATUS_DEVICE_BUSY ? TWCC_MAXCONNECTIONS : TWCC_CHECKDEVICEONLINE;
      return TWRC_FAILURE;
    }
    // Must come before the capabilities are added: PixelTypes and the duplex flag use the names
    // found here.
    ReadModes();
    m_faults.uiBatches = 1;  // no interface of its own: one batch, then it asks to close
    AddCommonCapabilities(Resolutions(), PixelTypes(), !m_duplexSource.empty());
    return TWRC_SUCCESS;
  }

  void CloseDevice() override {
    if (m_handle == nullptr) return;
    sane_cancel(m_handle);
    sane_close(m_handle);
    m_handle = nullptr;
  }

  // Returns the number of transfers to announce; a `wanted` of 0 or less empties the feeder. Three
  // good pages followed by a jam return 4: ReadPage delivers three, then fails the fourth with
  // TWCC_PAPERJAM.
  int StartBatch(int wanted, const ScanSettings& settings) override {
    m_pages.clear();
    m_failure = 0;
    if (!Prepare(settings)) return 0;
    const bool feeder = !m_feederSource.empty();
    while (wanted <= 0 || static_cast<int>(m_pages.size()) < wanted) {
      BmpImage page;
      const SANE_Status status = ReadOnePage(page);
      // Running out of paper is the normal end of a batch and sets no failure, so a feeder that
      // was empty from the start returns 0.
      if (status == SANE_STATUS_NO_DOCS) break;
      if (status != SANE_STATUS_GOOD) {
        LogWarning("SANE: %s: %s", m_device.c_str(), sane_strstatus(status));
        m_failure = status == SANE_STATUS_JAMMED ? TWCC_PAPERJAM : TWCC_CHECKDEVICEONLINE;
        break;
      }
      std::string error;
      if (!FitPage(page, m_pageDpi, m_pageDpi, settings, error)) {
        m_failure = TWCC_LOWMEMORY;
        break;
      }
      m_pages.push_back(std::move(page));
      // Without a feeder the next sane_start would scan the same sheet again.
      if (!feeder) break;
    }
    // Called once after the last page, not between pages, where it could break off the feeder's
    // run.
    sane_cancel(m_handle);
    // A page that failed comes after the good ones and fails its transfer.
    return static_cast<int>(m_pages.size()) + (m_failure != 0 ? 1 : 0);
  }

  bool ReadPage(const ScanSettings&, BmpImage& page, TW_UINT16& cc) override {
    if (m_pages.empty()) {
      cc = m_failure != 0 ? m_failure : TWCC_OPERATIONERROR;
      return false;
    }
    page = std::move(m_pages.front());
    m_pages.pop_front();
    return true;
  }

  void EndBatch() override {
    m_pages.clear();
    m_failure = 0;
  }

 private:
  // Option 0 holds the number of options, itself included, so a count of 20 means looking at 1 to
  // 19. The search is repeated for each use because setting one option may change the others. On
  // -1, `out` is left untouched.
  int Find(const char* name, const SANE_Option_Descriptor** out = nullptr) const {
    SANE_Int count = 0;
    if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
      return -1;
    for (SANE_Int i = 1; i < count; ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
      if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0) {
        if (out) *out = d;
        return i;
      }
    }
    return -1;
  }

  // A number option, whether SANE_Fixed or an integer (its descriptor says).
  bool SetNumber(const char* name, double value, double* taken = nullptr) {
    const SANE_Option_Descriptor* d = nullptr;
    const int n = Find(name, &d);
    if (n < 0 || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    // SANE_FIX keeps 16 bits of fraction, so 25.5 becomes 1671168. An integer option is rounded
    // instead: 299.6 is sent as 300.
    SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(value + 0.5);
    if (sane_control_option(m_handle, n, SANE_ACTION_SET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
      return false;
    // A backend may settle on a nearby value and still report success, so the option is read back
    // to learn what it really took.
    sane_control_option(m_handle, n, SANE_ACTION_GET_VALUE, &word, nullptr);
    if (taken) *taken = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : word;
    return true;
  }

  bool SetText(const char* name, const std::string& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int n = Find(name, &d);
    if (n < 0 || value.empty() || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
      return false;
    // The backend may use all d->size bytes of the buffer, so it is at least that long,
    // zero-filled, and has room for the terminator of a longer value.
    std::vector<char> text(std::max<size_t>(d->size, value.size() + 1), '\0');
    std::memcpy(text.data(), value.data(), value.size());
    return sane_control_option(m_handle, n, SANE_ACTION_SET_VALUE, text.data(), nullptr) == SANE_STATUS_GOOD;
  }

  // Each option's end of the bed.
  void WholeBed() {
    for (const char* name : {"tl-x", "tl-y", "br-x", "br-y"}) {
      const SANE_Option_Descriptor* d = nullptr;
      if (Find(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_RANGE) continue;
      // The first letter tells the corners apart: "tl-x" and "tl-y" take the minimum of their
      // range, "br-x" and "br-y" the maximum.
      const bool low = name[0] == 't';
      const SANE_Word edge = low ? d->constraint.range->min : d->constraint.range->max;
      SetNumber(name, d->type == SANE_TYPE_FIXED ? SANE_UNFIX(edge) : edge);
    }
  }

  std::vector<std::string> Strings(const char* name) const {
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<std::string> out;
    if (Find(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
    for (int i = 0; d->constraint.string_list[i] != nullptr; ++i)
      out.emplace_back(d->constraint.string_list[i]);
    return out;
  }

  void ReadModes() {
    // The first matching name wins for each kind. The device's own spelling is stored, since
    // SetText must send it back exactly.
    for (const std::string& mode : Strings("mode")) {
      if (m_colourMode.empty() && (Contains(mode, "color") || Contains(mode, "colour"))) m_colourMode = mode;
      if (m_greyMode.empty() && (Contains(mode, "gray") || Contains(mode, "grey"))) m_greyMode = mode;
      if (m_lineartMode.empty() &&
          (Contains(mode, "lineart") || Contains(mode, "binary") || Contains(mode, "black")))
        m_lineartMode = mode;
    }
    for (const std::string& source : Strings("source")) {
      if (m_duplexSource.empty() && Contains(source, "duplex")) m_duplexSource = source;
      if (m_feederSource.empty() && !Contains(source, "duplex") &&
          (Contains(source, "adf") || Contains(source, "feeder")))
        m_feederSource = source;
    }
    // A name such as "ADF Duplex" is kept out of the one-sided choice above. A device whose only
    // feeder source is duplex uses it for both, and StartBatch still sees a feeder.
    if (m_feederSource.empty()) m_feederSource = m_duplexSource.empty() ? "" : m_duplexSource;
  }

  std::vector<TW_UINT16> PixelTypes() const {
    std::vector<TW_UINT16> types;
    // Black and white is also offered with only a grey mode, because Prepare then asks for depth 1
    // in that mode.
    if (!m_lineartMode.empty() || !m_greyMode.empty()) types.push_back(TWPT_BW);
    if (!m_greyMode.empty()) types.push_back(TWPT_GRAY);
    if (!m_colourMode.empty()) types.push_back(TWPT_RGB);
    if (types.empty()) types.push_back(TWPT_GRAY);  // a device without named modes scans grey
    return types;
  }

  std::vector<int> Resolutions() const {
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<int> out;
    if (Find("resolution", &d) < 0) return {300};
    auto value = [d](SANE_Word w) {
      return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    };
    // The first element of a SANE word list is the number of values, so these start at index 1.
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
      for (int i = 1; i <= d->constraint.word_list[0]; ++i)
        out.push_back(static_cast<int>(value(d->constraint.word_list[i]) + 0.5));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
      const double low = value(d->constraint.range->min), high = value(d->constraint.range->max);
      // A range is offered as the usual resolutions inside it: 100 to 600 gives 100, 150, 200,
      // 240, 300, 400 and 600.
      for (int dpi : {75, 100, 150, 200, 240, 300, 400, 600, 1200})
        if (dpi >= low && dpi <= high) out.push_back(dpi);
    }
    if (out.empty()) out.push_back(300);
    return out;
  }

  bool Prepare(const ScanSettings& s) {
    if (s.pixelType == TWPT_RGB) {
      SetText("mode", m_colourMode);
    } else if (s.pixelType == TWPT_BW && !m_lineartMode.empty()) {
      SetText("mode", m_lineartMode);
    } else {
      SetText("mode", m_greyMode);
      // Grey at depth 1 where the device has no line-art mode.
      SetNumber("depth", s.pixelType == TWPT_BW ? 1 : 8);
    }
    if (s.pixelType == TWPT_RGB) SetNumber("depth", 8);
    double taken = s.xDpi;
    // The resolution the device took becomes m_pageDpi, which StartBatch gives to FitPage: if 240
    // is asked and 200 taken, the page counts as 200 dpi. Without a usable option the requested
    // value stands.
    if (!SetNumber("resolution", s.xDpi, &taken)) taken = s.xDpi;
    m_pageDpi = std::max(1, static_cast<int>(taken + 0.5));
    if (!m_feederSource.empty()) SetText("source", s.duplex ? m_duplexSource : m_feederSource);
    // Comes last, because the ranges of the scan area may depend on the paper source chosen just
    // before.
    WholeBed();
    return true;
  }

  // One line of SANE data into its BMP row: all three samples of a one-pass
  // colour line, or `channel` (0 red, 1 green, 2 blue) of a three-pass one.
  static void PutLine(const SANE_Parameters& p, const uint8_t* line, uint8_t* row, int width, int channel) {
    const bool wide = p.depth == 16;
    auto at = [&](size_t i) -> uint8_t {
      if (!wide) return line[i];
      uint16_t v = 0;
      std::memcpy(&v, line + 2 * i, 2);  // host order
      // Keeps the high byte of a 16-bit sample, so 0xABCD becomes 0xAB.
      return static_cast<uint8_t>(v >> 8);
    };
    if (p.format == SANE_FRAME_RGB) {
      if (!wide) {
        SwapRedBlue(line, row, static_cast<size_t>(width));
      } else {
        // BMP stores blue, green, red, so sample c goes to byte 2 - c of its pixel: red to byte 2,
        // blue to byte 0.
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c) row[3 * x + 2 - c] = at(3 * static_cast<size_t>(x) + c);
      }
    } else if (p.format != SANE_FRAME_GRAY) {
      // Each pass writes one byte in three and leaves the others to the other passes. Green
      // (channel 1) of pixel 4 goes to byte 13.
      for (int x = 0; x < width; ++x) row[3 * x + 2 - channel] = at(static_cast<size_t>(x));
    } else if (p.depth == 1) {
      // SANE's 1 is black; ours (and TWAIN's) 0.
      for (int b = 0; b < (width + 7) / 8; ++b) row[b] = static_cast<uint8_t>(~line[b]);
    } else if (!wide) {
      std::memcpy(row, line, static_cast<size_t>(width));
    } else {
      for (int x = 0; x < width; ++x) row[x] = at(static_cast<size_t>(x));
    }
  }

  // A page's rows: 1-bit black then white, 8-bit the grey ramp, or colour.
  static bool AllocatePage(BmpImage& page, int width, int lines, int bits) {
    std::vector<BmpPaletteEntry> palette;
    // Index 0 is black, which matches the bits PutLine inverts.
    if (bits == 1) palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    if (bits == 8) palette = GreyPalette();
    return page.Allocate(width, lines, bits, palette, kDefaultDpi, kDefaultDpi);
  }

  // One page: its frames (one, or three for a three-pass device) read line
  // by line into BMP form; a frame of unknown length is kept until it ends.
  SANE_Status ReadOnePage(BmpImage& page) {
    SANE_Parameters p{};
    std::vector<uint8_t> spill[3];  // the lines of frames of unknown length
    int width = 0, lines = -1, bits = 8;
    bool allocated = false, unknown = false;
    SANE_Frame firstFormat = SANE_FRAME_GRAY;
    for (int frame = 0; frame < 3; ++frame) {
      SANE_Status status = sane_start(m_handle);
      if (status != SANE_STATUS_GOOD) return status;
      if ((status = sane_get_parameters(m_handle, &p)) != SANE_STATUS_GOOD) return status;
      // The shortest line that can hold the pixels: 2550 pixels at 1 bit need 319 bytes, 100 RGB
      // pixels at 16 bits need 600. Longer lines are accepted as padded; shorter ones are refused
      // below, as PutLine would read past their end.
      const int minimum = p.format == SANE_FRAME_RGB ? 3 * p.pixels_per_line * (p.depth == 16 ? 2 : 1)
                                                     : (p.pixels_per_line * p.depth + 7) / 8;
      if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0 || p.bytes_per_line < minimum ||
          (p.depth != 1 && p.depth != 8 && p.depth != 16) || (p.depth == 1 && p.format != SANE_FRAME_GRAY))
        return SANE_STATUS_INVAL;
      if (frame == 0) {
        width = p.pixels_per_line;
        lines = p.lines;
        unknown = lines <= 0;
        firstFormat = p.format;
        // Grey at 16 bits is stored with 8, and each frame of a three-pass scan belongs to a
        // 24-bit page.
        bits = p.format != SANE_FRAME_GRAY ? 24 : p.depth == 1 ? 1 : 8;
      }
      // All frames fill the same rows, so they must agree on the width.
      if (p.pixels_per_line != width) return SANE_STATUS_INVAL;
      // Done for the first frame only; later passes add their channel to the same page.
      if (!unknown && !allocated) {
        if (!AllocatePage(page, width, lines, bits)) return SANE_STATUS_NO_MEM;
        allocated = true;
      }
      const int channel = p.format == SANE_FRAME_GREEN ? 1 : p.format == SANE_FRAME_BLUE ? 2 : 0;
      const size_t bpl = static_cast<size_t>(p.bytes_per_line);
      // Large reads (a backend hands over what its reader has ready), cut
      // into lines; a line split between reads is put together in `line`.
      std::vector<uint8_t> chunk(std::max<size_t>(bpl, 1 << 18)), line(bpl);
      size_t filled = 0;
      int y = 0;
      SANE_Int n = 0;
      auto emit = [&](const uint8_t* data) {
        if (unknown) {
          spill[channel].insert(spill[channel].end(), data, data + bpl);
        } else if (y < lines) {
          // BMP rows run from the bottom up, so the first line scanned goes to the last row. Lines
          // beyond the announced height are dropped rather than written outside the page.
          PutLine(p, data, page.Row(lines - 1 - y), width, channel);
        }
        ++y;
      };
      while ((status = sane_read(m_handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &n)) ==
             SANE_STATUS_GOOD) {
        const uint8_t* at = chunk.data();
        size_t left = static_cast<size_t>(n);
        // Finishes the line left over from the last read. With 1000 bytes per line, a read of 2500
        // emits two lines and keeps 500 bytes; the next read supplies the missing 500 first.
        if (filled > 0) {
          const size_t take = std::min(left, bpl - filled);
          std::memcpy(line.data() + filled, at, take);
          filled += take;
          at += take;
          left -= take;
          // This read did not complete the line. Going on would reset `filled` below and lose the
          // part already collected.
          if (filled < bpl) continue;
          emit(line.data());
          filled = 0;
        }
        for (; left >= bpl; at += bpl, left -= bpl) emit(at);
        std::memcpy(line.data(), at, left);
        filled = left;
      }
      // SANE_STATUS_EOF is the regular end of a frame; any other status, such as a jam, abandons
      // the page. An incomplete last line is not emitted.
      if (status != SANE_STATUS_EOF) return status;
      if (p.last_frame || p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) break;
    }
    if (unknown) {
      // The height comes from the lines received for the first channel: 250,000 bytes at 1000 per
      // line give 250 rows.
      lines = static_cast<int>(spill[0].size() / static_cast<size_t>(p.bytes_per_line));
      if (lines <= 0) return SANE_STATUS_INVAL;
      if (!AllocatePage(page, width, lines, bits)) return SANE_STATUS_NO_MEM;
      SANE_Parameters q = p;
      q.format = firstFormat;
      for (int c = 0; c < 3; ++c) {
        // Only a three-pass scan has a second and third channel; a grey or one-pass colour page is
        // complete after the first.
        if (c > 0 && firstFormat != SANE_FRAME_RED && firstFormat != SANE_FRAME_GREEN &&
            firstFormat != SANE_FRAME_BLUE)
          break;
        if (c > 0) q.format = c == 1 ? SANE_FRAME_GREEN : SANE_FRAME_BLUE;
        const size_t bpl = static_cast<size_t>(p.bytes_per_line);
        // A channel that ended early stops at its own last whole line.
        for (int y = 0; y < lines && (static_cast<size_t>(y) + 1) * bpl <= spill[c].size(); ++y)
          PutLine(q, spill[c].data() + y * bpl, page.Row(lines - 1 - y), width, c);
      }
    }
    return SANE_STATUS_GOOD;
  }

  std::string m_device;
  SANE_Handle m_handle = nullptr;
  // Empty where the device has no matching name; SetText then leaves the option alone.
  std::string m_colourMode, m_greyMode, m_lineartMode, m_feederSource, m_duplexSource;
  int m_pageDpi = 300;
  std::deque<BmpImage> m_pages;
  // Condition code of the page that ended the batch, 0 if none; ReadPage reports it once the good
  // pages are gone.
  TW_UINT16 m_failure = 0;
};

}  // namespace

bool SaneDevicesProbed() {
  return g_probed;
}

std::vector<SourceEntry> SaneSources() {
  std::vector<SourceEntry> entries;
  std::vector<std::string> names;
  for (const SaneDevice& device : Devices()) {
    std::string name = device.vendor.empty() ? device.model : device.vendor + " " + device.model;
    if (name.empty()) name = device.name;
    const std::string base = name;
    // Equal scanners become "X", "X 2", "X 3", because a source can be opened, and is remembered
    // as the default, by its name.
    for (int n = 2; std::count(names.begin(), names.end(), name) != 0; ++n)
      name = base + " " + std::to_string(n);
    names.push_back(name);
    SourceEntry entry;
    entry.identity = SourceIdentity("SANE", device.vendor, device.name, name);
    const std::string deviceName = device.name;
    // Captures its own copy of the device name and makes the scanner object only on request, so
    // listing the sources opens no device.
    entry.open = [deviceName] { return std::make_unique<SaneScanner>(deviceName); };
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace velodoc::twain
