// scan_probe: lists the TWAIN sources, or scans one batch from one of them
// into a folder, printing each file and each TWAIN state passed.
//
//   scan_probe --list [--virtual DIR]
//   scan_probe --source ID|NAME --pages N --out DIR [--dpi D] [--pixel 0|1|2]
//              [--depth 1|8|24] [--format jpg|tif|multi] [--xfer file|native|memory]
//              [--virtual DIR]
//   scan_probe --session scan|insert|replace --folder DIR --pages N [--source ID|NAME]
//              [--subfolder S] [--prefix P] [--suffix S] [--start N] [--length N]
//              [--format jpg|tif] [--compress ITEM] [--select FILE] [--dpi D]
//              [--pixel 0|1|2] [--depth 1|8|24] [--duplex 0|1] [--quality Q] [--ui]
//              [--virtual DIR]
//
// A session runs StartScan with a headless host and the program's naming,
// then waits for the scan state to return to 0.
//
// Output lines: "source<TAB>ID<TAB>NAME" (--list), "state<TAB>N" for each
// state, "saved<TAB>PATH" for each file. Exit 0 when pages arrived, 1 when
// none did (or the source did not open), 2 for a usage error.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "bench/common/OptionReader.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Messages.h"
#include "scan/ScanSession.h"
#include "scan/twain/SourceSession.h"

namespace {

using namespace velodoc;

// Runs one scan from the command line and turns its outcome into tab-separated lines and an exit
// code. After the options are read and checked, control goes one of two ways. A session drives
// ScanSession against a host without windows, sleeps until the finish message arrives, and reports
// the files added to the shared scan globals. Otherwise a TwainAppCMD is opened directly; its
// sources are listed, or one is opened, given its capabilities and run, with the naming object and
// the state callback printing as the transfer proceeds.
constexpr const char* kUsage =
    "usage: scan_probe --list [--virtual DIR]\n"
    "       scan_probe --source ID|NAME --pages N --out DIR [--dpi D] [--pixel 0|1|2] [--depth 1|8|24]\n"
    "                  [--format jpg|tif|multi] [--xfer file|native|memory] [--virtual DIR]\n"
    "       scan_probe --session scan|insert|replace --folder DIR --pages N [--source ID|NAME] [--subfolder "
    "S]\n"
    "                  [--prefix P] [--suffix S] [--start N] [--length N] [--format jpg|tif] [--compress "
    "ITEM]\n"
    "                  [--select FILE] [--dpi D] [--pixel 0|1|2] [--depth 1|8|24] [--duplex 0|1] [--quality "
    "Q]\n"
    "                  [--ui] [--virtual DIR]\n";

// Prints each file as the transfers report it.
class PrintingNaming final : public FolderScanNaming {
 public:
  using FolderScanNaming::FolderScanNaming;
  // The base call keeps the `saved` list that decides main's exit code. The flush matters when
  // standard output is a pipe, where lines would otherwise wait in the buffer until it fills or
  // the program ends.
  void FileSaved(const std::string& path) override {
    FolderScanNaming::FileSaved(path);
    std::printf("saved\t%s\n", path.c_str());
    std::fflush(stdout);
  }
  // Files reported this way go into `opened` instead of `saved`, but print the same tag, so a
  // reader of the output need not know the transfer mechanism. The exit code has to look at both
  // lists.
  void OpenFile(const std::string& path) override {
    FolderScanNaming::OpenFile(path);
    std::printf("saved\t%s\n", path.c_str());
    std::fflush(stdout);
  }
};

// Serves both main's direct calls and RunSource's state callback, so all states of a direct scan
// share one line format.
void PrintState(int state) {
  std::printf("state\t%d\n", state);
  std::fflush(stdout);
}

// Gives the position of an exact, case-sensitive match: "tif" in {"jpg", "tif", "multi"} sets
// index to 1. Without a match index is left untouched, so the caller's default survives.
bool Choice(std::string_view value, std::initializer_list<std::string_view> names, int& index) {
  int i = 0;
  for (std::string_view name : names) {
    if (value == name) {
      index = i;
      return true;
    }
    ++i;
  }
  return false;
}

// The scanning window and main window of a session without a display.
class ProbeHost final : public ScanSessionHost {
 public:
  bool MainWindowPresent() override { return true; }
  std::string SelectedFileName() override { return selected; }
  void SaveScanFolder(const std::string&) override {}
  void PostToScanWindow(unsigned message) override {
    // The flag is set under the lock that the waiter holds while testing it, so a finish message
    // cannot slip between the test and the sleep. Other messages wake the waiter too, but it finds
    // the flag false and sleeps again.
    std::lock_guard guard(m_lock);
    if (message == WM_SCAN_FINISHED) m_finished = true;
    m_wake.notify_all();
  }
  void OpenFile(const std::string&) override {}
  // Returns at once if the message came earlier. The flag is never cleared, so one host serves one
  // session.
  void WaitFinished() {
    std::unique_lock guard(m_lock);
    m_wake.wait(guard, [this] { return m_finished; });
  }
  std::string selected;

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_finished = false;
};

// The index in the DSM's list of the source named by ID or NAME, the
// default's (-1) when none is named, or -2 when none fits.
int16_t SourceIndex(const TwainApp& list, const std::string& source) {
  // The result is a position in the list, not an ID: a source with Id 7 at the front gives 0. The
  // first match wins, and a numeric argument is still compared with the names, so a source called
  // "2" can be found by name.
  if (source.empty()) return -1;
  long number = 0;
  const bool byId = cli::ParseWhole(source, number);
  for (size_t i = 0; i < list.m_DataSources.size(); ++i) {
    const TW_IDENTITY& s = list.m_DataSources[i];
    if ((byId && s.Id == static_cast<TW_UINT32>(number)) || source == s.ProductName)
      return static_cast<int16_t>(i);
  }
  return -2;
}

int RunSession(int mode, const std::string& source, int pages, const ScanSessionSettings& settings,
               const std::string& selected) {
  // Declared outside the session's block, because the session refers to the host and must be
  // destroyed first.
  ProbeHost host;
  host.selected = selected;
  // The list of scanned files is global, so its length now marks where this session's files will
  // begin.
  const size_t before = ScanGlobals().ScannedFiles().size();
  {
    ScanSession session(host);
    session.OpenSourceList();
    int16_t index = SourceIndex(*session.SourceList(), source);
    if (index == -1) {
      // With no source named, the entry that the session itself marks as selected is taken. If
      // none is marked, index stays -1 and the check below refuses it, as it does -2.
      for (const ScanSession::DeviceItem& item : session.FillSourceList())
        if (item.selected) index = item.index;
    }
    if (index < 0 || !session.SelectScanSource(index)) {
      std::fprintf(stderr, "scan_probe: no source %s\n", source.c_str());
      return 1;
    }
    // The page count goes to the app of the source just selected, so this must come after the
    // selection and before the scan starts.
    if (TwainAppCMD* app = session.ScanObject()) app->SetCapabilityOneValue(CAP_XFERCOUNT, pages, TWTY_INT16);
    if (!session.StartScan(mode, settings)) return 1;
    // Waits for the finish message first, then joins, all before the block's end destroys the
    // session and the results are read.
    host.WaitFinished();
    session.Join();
  }
  const std::vector<std::string> files = ScanGlobals().ScannedFiles();
  // Prints only what was added: with 3 files before and 5 now, entries 3 and 4.
  for (size_t i = before; i < files.size(); ++i) std::printf("saved\t%s\n", files[i].c_str());
  std::printf("state\t%d\n", ScanGlobals().ScanState.load());
  return files.size() > before ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::string source, out, virtualDir;
  // Starting values stand for "not given". Pixel type uses -1 because 0 is a valid choice, as do
  // duplex and quality below; format and xfer start at 0, which means jpg and file.
  int pages = 0, dpi = 0, pixel = -1, depth = 0, format = 0, xfer = 0;
  cli::OptionReader args("scan_probe");
  args.Flag("--list", list);
  args.Value("--source", source);
  // 32767 is the largest value of TWTY_INT16, the type in which the count is sent.
  args.Whole("--pages", 1, 32767, pages);
  args.Value("--out", out);
  args.Whole("--dpi", 1, 32767, dpi);
  args.Whole("--pixel", 0, 2, pixel);
  args.Value("--depth", [&](std::string_view v, std::string& why) {
    long d = 0;
    if (cli::ParseWhole(v, d) && (d == 1 || d == 8 || d == 24)) {
      depth = static_cast<int>(d);
      return true;
    }
    why = "not 1, 8 or 24";
    return false;
  });
  args.Value("--format", [&](std::string_view v, std::string& why) {
    if (Choice(v, {"jpg", "tif", "multi"}, format)) return true;
    why = "not jpg, tif or multi";
    return false;
  });
  args.Value("--xfer", [&](std::string_view v, std::string& why) {
    if (Choice(v, {"file", "native", "memory"}, xfer)) return true;
    why = "not file, native or memory";
    return false;
  });
  args.Value("--virtual", virtualDir);
  int session = 0, duplex = -1, quality = -1;
  long start = -1, length = -1;
  bool ui = false;
  std::string folder, subfolder, prefix, suffix, compress, select;
  args.Value("--session", [&](std::string_view v, std::string& why) {
    int index = 0;
    if (Choice(v, {"scan", "insert", "replace"}, index)) {
      // Shifted by one so that 0 keeps meaning no session: scan is 1, insert 2 and replace 3.
      session = index + 1;
      return true;
    }
    why = "not scan, insert or replace";
    return false;
  });
  args.Value("--folder", folder);
  args.Value("--subfolder", subfolder);
  args.Value("--prefix", prefix);
  args.Value("--suffix", suffix);
  // The upper bound is the largest signed 32-bit value, so the later cast to uint32_t loses
  // nothing.
  args.Whole("--start", 0, 2147483647L, start);
  args.Whole("--length", 1, 32, length);
  args.Value("--compress", [&](std::string_view v, std::string& why) {
    // A negative flag marks an unknown item. Refusing it here means the lookup repeated for the
    // settings gets a known item.
    if (CompressFlagOfItem(std::string(v)) >= 0) {
      compress = v;
      return true;
    }
    why = "not an item of the compression list";
    return false;
  });
  args.Value("--select", select);
  args.Whole("--duplex", 0, 1, duplex);
  args.Whole("--quality", 0, 100, quality);
  args.Flag("--ui", ui);
  // Requested help is a success and goes to standard output; a usage error goes to standard error,
  // keeping result output free of it.
  switch (args.Parse(argc, argv)) {
    case cli::Parsed::Help: std::fputs(kUsage, stdout); return 0;
    case cli::Parsed::Error: std::fputs(kUsage, stderr); return 2;
    case cli::Parsed::Ok: break;
  }
  cli::Parsed usage = cli::Parsed::Ok;
  // A session is decided first, and --list, --out and --xfer have no effect on it.
  if (session != 0) {
    if (folder.empty())
      usage = args.Fail("--folder", "missing");
    else if (pages == 0)
      usage = args.Fail("--pages", "missing");
    else if (format == 2)
      usage = args.Fail("--format multi", "a session writes jpg or tif");
    if (usage == cli::Parsed::Error) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    CLogger::Instance().SetConsole(&std::cerr);
    // Set before the session opens its source list; the final 1 replaces a value inherited from
    // the environment.
    if (!virtualDir.empty()) ::setenv("VELODOC_VIRTUAL_SCANNER", virtualDir.c_str(), 1);
    ScanSessionSettings settings;
    settings.ScanFolder = folder;
    settings.ScanSubFolder = subfolder;
    settings.ScanFilePrefix = prefix;
    settings.ScanFileSuffix = suffix;
    // Start code 0 is valid, so the test is >= 0, while a length begins at 1. Options not given
    // keep the defaults of ScanSessionSettings.
    if (start >= 0) settings.ScanStartCode = static_cast<uint32_t>(start);
    if (length > 0) settings.ScanCodeLength = static_cast<uint32_t>(length);
    settings.ScanFileFormat = format == 1 ? 1 : 0;
    if (!compress.empty()) settings.ScanCompressFlag = CompressFlagOfItem(compress);
    if (dpi > 0) settings.ScanDpi = dpi;
    if (pixel >= 0) settings.ScanPixelType = static_cast<uint16_t>(pixel);
    if (depth > 0) settings.ScanBitDepth = static_cast<uint16_t>(depth);
    // A pixel type without a depth implies one: 0 gives 1 bit, 1 gives 8 and 2 gives 24. An
    // explicit --depth is kept.
    if (pixel >= 0 && depth == 0) settings.ScanBitDepth = pixel == 0 ? 1 : pixel == 1 ? 8 : 24;
    if (duplex >= 0) settings.ScanDuplex = static_cast<int16_t>(duplex);
    if (quality >= 0) settings.ScanJpegQuality = static_cast<uint16_t>(quality);
    settings.ScanUseSourceUi = ui ? 1 : 0;
    return RunSession(session, source, pages, settings, select);
  }
  // Only the first problem found is reported. A listing needs no source, page count or output
  // folder, hence the !list in each later test.
  if (!args.Positional().empty())
    usage = args.Fail(args.Positional().front(), "unexpected argument");
  else if (!list && source.empty())
    usage = args.Fail("--source", "missing (or --list)");
  else if (!list && pages == 0)
    usage = args.Fail("--pages", "missing");
  else if (!list && out.empty())
    usage = args.Fail("--out", "missing");
  if (usage == cli::Parsed::Error) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The log goes to the error output: standard output holds the result lines.
  CLogger::Instance().SetConsole(&std::cerr);
  if (!virtualDir.empty()) ::setenv("VELODOC_VIRTUAL_SCANNER", virtualDir.c_str(), 1);

  TwainAppCMD app(nullptr);
  app.OpenDsm();
  if (list) {
    for (const TW_IDENTITY& s : app.m_DataSources) std::printf("source\t%u\t%s\n", s.Id, s.ProductName);
    app.CloseDsm();
    return 0;
  }
  PrintState(app.m_DSMState);
  // No match leaves -1. The loop runs to the end, so if several sources fit, the last one is used,
  // unlike SourceIndex, which takes the first.
  int32_t id = -1;
  long number = 0;
  for (const TW_IDENTITY& s : app.m_DataSources) {
    if ((cli::ParseWhole(source, number) && s.Id == static_cast<TW_UINT32>(number)) ||
        source == s.ProductName)
      id = static_cast<int32_t>(s.Id);
  }
  if (id < 0) {
    std::fprintf(stderr, "scan_probe: no source %s\n", source.c_str());
    app.CloseDsm();
    return 1;
  }
  app.OpenSource(id);
  PrintState(app.m_DSMState);
  // In TWAIN, state 4 means the source is open but not enabled. The state is the test of success
  // here, since OpenSource's result is not used.
  if (app.m_DSMState != 4) {
    std::fprintf(stderr, "scan_probe: source %s did not open\n", source.c_str());
    app.CloseDsm();
    return 1;
  }
  std::error_code ec;
  // The error_code form does not throw if the folder cannot be made, and an existing folder is no
  // error.
  std::filesystem::create_directories(PathFromUtf8(out), ec);
  app.m_SavePath = out;
  // The same value is used twice: as the requested file format and as the run's fallback format.
  const TW_UINT16 fileFormat = format == 0 ? TWFF_JFIF : format == 1 ? TWFF_TIFF : TWFF_TIFFMULTI;
  // TWAIN capabilities are negotiated in state 4, so all of these settings come between opening
  // the source and RunSource.
  app.SetCapabilityOneValue(CAP_XFERCOUNT, pages, TWTY_INT16);
  // Without --dpi neither axis is touched and the source keeps its own resolution.
  if (dpi > 0) {
    app.SetXResolution(Fix32(dpi));
    app.SetResolution(ICAP_YRESOLUTION, Fix32(dpi));
  }
  if (depth > 0) app.SetCapabilityOneValue(ICAP_BITDEPTH, depth, TWTY_UINT16);
  if (pixel >= 0) app.SetCapabilityOneValue(ICAP_PIXELTYPE, pixel, TWTY_UINT16);
  app.SetCapabilityOneValue(ICAP_XFERMECH,
                            xfer == 0   ? TWSX_FILE
                            : xfer == 1 ? TWSX_NATIVE
                                        : TWSX_MEMORY,
                            TWTY_UINT16);
  app.SetCapabilityOneValue(ICAP_IMAGEFILEFORMAT, fileFormat, TWTY_UINT16);
  // Compression follows the format: JPEG for jpg, none for either kind of TIFF.
  app.SetCapabilityOneValue(ICAP_COMPRESSION, format == 0 ? TWCP_JPEG : TWCP_NONE, TWTY_UINT16);

  PrintingNaming naming(out);
  SourceRunOptions options;
  options.fallbackFileFormat = fileFormat;
  options.stateChanged = PrintState;
  RunSource(app, naming, options);
  // Closing comes before the last state line, so that line shows the state after shutdown.
  app.CloseDsm();
  PrintState(app.m_DSMState);
  // Fails only if both lists are empty, since a page may be recorded in either one.
  return naming.saved.empty() && naming.opened.empty() ? 1 : 0;
}
