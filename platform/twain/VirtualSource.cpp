/*
 * Plays a scanner whose pages are image files from a folder. VirtualSourceEntry reads the
 * configuration for the product name and gives out an opener that reads it again, so changed
 * faults reach the next source created while the listed name stays. ScannerSource then drives the
 * overrides: OpenDevice lists the files, StartBatch settles the page count and ReadPage decodes
 * and fits one file per call. The position in the list carries on from batch to batch.
 */
#include "platform/twain/VirtualSource.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>

#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc::twain {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxPageFileBytes = uint64_t{1} << 30;

std::string Trim(std::string_view text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const size_t b = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(a, b - a + 1));
}

// Accepts a value only when the whole text is a number: "12x" stops early and fails, though value
// may already hold 12, so callers must check the result first.
bool ReadInt(const std::string& text, int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Returns false for an unknown key or an unacceptable value, which makes the caller report the
// line. When a key is repeated, the later accepted line wins.
bool ApplyKey(const std::string& key, const std::string& value, VirtualConfig& c) {
  SourceFaults& f = c.faults;
  int64_t n = 0;
  const bool number = ReadInt(value, n);
  auto whole = [&](int& field, int64_t low) {
    // The upper limit keeps the cast to int exact; a refused value leaves the field as it was.
    if (!number || n < low || n > 1000000000) return false;
    field = static_cast<int>(n);
    return true;
  };
  if (key == "name") {
    if (value.empty()) return false;
    c.name = value;
    return true;
  }
  if (key == "batch") return whole(c.batch, 1);
  if (key == "fail_at") return whole(f.failAt, 1);
  if (key == "cancel_at") return whole(f.cancelAt, 1);
  // The comma assigns first and then returns whether the value was a number: busy=2 turns it on,
  // while busy=yes turns it off and is reported.
  if (key == "busy") return (f.busy = number && n != 0, number);
  if (key == "rename_output") return (f.renameOutput = number && n != 0, number);
  if (key == "unknown_length") return (f.unknownLength = number && n != 0, number);
  if (key == "empty_strip") return (f.emptyStrip = number && n != 0, number);
  if (key == "row_padding") return whole(f.rowPadding, 0);
  if (key == "barcodes") return whole(f.barcodes, 0);
  if (key == "delay_ms") return whole(f.delayMs, 0);
  if (key == "ui_batches") return whole(f.uiBatches, 1);
  if (key == "mem_preferred") {
    // The field goes into a 32-bit unsigned record member, and refusing negatives keeps -1 free to
    // mean unset.
    if (!number || n < 0 || n > 0xffffffffLL) return false;
    f.memPreferred = n;
    return true;
  }
  if (key == "mechanism") {
    if (value == "native")
      f.mechanism = TWSX_NATIVE;
    else if (value == "memory")
      f.mechanism = TWSX_MEMORY;
    else
      return false;
    return true;
  }
  if (key == "bad_dib") {
    if (value != "size" && value != "header" && value != "height" && value != "palette") return false;
    f.badDib = value;
    return true;
  }
  if (key == "bad_strip") {
    if (value != "rows" && value != "width") return false;
    f.badStrip = value;
    return true;
  }
  if (key == "coerce") {
    // The first colon splits capability from value, and both parts are trimmed, so spaces around
    // it do no harm.
    const size_t colon = value.find(':');
    int64_t v = 0;
    if (colon == std::string::npos || !ReadInt(Trim(value.substr(colon + 1)), v)) return false;
    const std::optional<TW_UINT16> cap = CapabilityByName(Trim(value.substr(0, colon)));
    if (!cap || v < INT32_MIN || v > INT32_MAX) return false;
    f.coerceCap = cap;
    f.coerceValue = static_cast<int32_t>(v);
    return true;
  }
  return false;
}

class VirtualScanner final : public ScannerSource {
 public:
  VirtualScanner(fs::path folder, VirtualConfig config) : m_folder(std::move(folder)), m_batch(config.batch) {
    m_faults = config.faults;
    AddCommonCapabilities({75, 100, 150, 200, 240, 300, 400, 600}, {TWPT_BW, TWPT_GRAY, TWPT_RGB}, true);
  }

 protected:
  // The list is taken once per opening, so files added later wait for the next one. An empty
  // folder still opens; its batches then have 0 pages.
  TW_UINT16 OpenDevice(TW_UINT16& cc) override {
    if (m_faults.busy) {
      cc = TWCC_MAXCONNECTIONS;
      return TWRC_FAILURE;
    }
    m_files = VirtualPages(m_folder);
    return TWRC_SUCCESS;
  }
  void CloseDevice() override {}
  int StartBatch(int wanted, const ScanSettings&) override {
    if (m_files.empty()) return 0;
    // The batch of the configuration, else as many pages as asked for
    // (the files repeated as needed), else each file once.
    int n = m_batch > 0 ? m_batch : wanted > 0 ? wanted : static_cast<int>(m_files.size());
    // With 4 files and no batch setting, wanted 10 gives 10 and wanted -1 gives 4; with batch=5,
    // wanted 3 gives 3.
    if (wanted > 0) n = std::min(n, wanted);
    // Keeps the count within the 16-bit pending field and below 0xffff, which stands for an
    // unknown number.
    return std::min(n, 0xfffe);
  }
  bool ReadPage(const ScanSettings& settings, BmpImage& page, TW_UINT16& cc) override {
    // Needs a non-empty list, which StartBatch ensures by offering no pages otherwise. Three files
    // serve five pages as 0, 1, 2, 0, 1; the position moves on even when a page fails.
    const fs::path& file = m_files[m_next++ % m_files.size()];
    std::vector<uint8_t> bytes;
    ImageDecoder decoder;
    std::string error;
    // The order matters: the resolutions handed to FitPage come from the decoder and exist only
    // after decoding.
    if (!ReadFileBytes(file, bytes, kMaxPageFileBytes) ||
        !decoder.Decode(bytes, ImageFormatOfName(file), page) ||
        !FitPage(page, decoder.XDpi(), decoder.YDpi(), settings, error)) {
      LogDebug("virtual source: page %s unreadable: %s", PathToUtf8(file).c_str(), decoder.Error().c_str());
      cc = TWCC_OPERATIONERROR;
      return false;
    }
    return true;
  }
  void EndBatch() override {}

 private:
  fs::path m_folder;
  int m_batch;
  std::vector<fs::path> m_files;
  size_t m_next = 0;
};

}  // namespace

VirtualConfig ReadVirtualConfig(const fs::path& folder) {
  VirtualConfig config;
  std::ifstream in(folder / kVirtualConfigFile);
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = Trim(line);
    // A # counts only at the start, so "batch=3 # note" is refused as a number.
    if (text.empty() || text[0] == '#') continue;
    // Only the first = splits, so a name may contain more of them.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || !ApplyKey(Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)), config)) {
      config.problems.push_back(text);
      LogWarning("virtual.conf: line not understood: %s", text.c_str());
    }
  }
  return config;
}

std::vector<fs::path> VirtualPages(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && ImageFormatOfName(entry.path()) != ImageFormat::kUnknown)
      files.push_back(entry.path());
  }
  // Directory order is unspecified. Names compare as text, so page10.png comes before page2.png.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return PathToUtf8(a.filename()) < PathToUtf8(b.filename());
  });
  return files;
}

SourceEntry VirtualSourceEntry(const fs::path& folder) {
  const VirtualConfig config = ReadVirtualConfig(folder);
  SourceEntry entry;
  entry.identity = SourceIdentity("1.0 virtual", "Velodoc", "Virtual", config.name);
  // The folder is captured by value because the opener outlives this call.
  entry.open = [folder] { return std::make_unique<VirtualScanner>(folder, ReadVirtualConfig(folder)); };
  return entry;
}

std::vector<SourceEntry> VirtualSourcesFromEnvironment() {
  const char* dir = std::getenv("VELODOC_VIRTUAL_SCANNER");
  if (dir == nullptr || *dir == '\0') return {};
  return {VirtualSourceEntry(PathFromUtf8(dir))};
}

}  // namespace velodoc::twain
