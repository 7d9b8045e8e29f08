// scan_probe: lists the TWAIN sources, or scans one batch from one of them
// into a folder, printing each file and each TWAIN state passed.
//
//   scan_probe --list [--virtual DIR]
//   scan_probe --source ID|NAME --pages N --out DIR [--dpi D] [--pixel 0|1|2]
//              [--depth 1|8|24] [--format jpg|tif|multi] [--xfer file|native|memory]
//              [--virtual DIR]
//
// Output lines: "source<TAB>ID<TAB>NAME" (--list), "state<TAB>N" for each
// state, "saved<TAB>PATH" for each file. Exit 0 when pages arrived, 1 when
// none did (or the source did not open), 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/common/OptionReader.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "scan/twain/SourceSession.h"

namespace {

using namespace velodoc;

constexpr const char* kUsage =
    "usage: scan_probe --list [--virtual DIR]\n"
    "       scan_probe --source ID|NAME --pages N --out DIR [--dpi D] [--pixel 0|1|2] [--depth 1|8|24]\n"
    "                  [--format jpg|tif|multi] [--xfer file|native|memory] [--virtual DIR]\n";

// Prints each file as the transfers report it.
class PrintingNaming final : public FolderScanNaming {
 public:
  using FolderScanNaming::FolderScanNaming;
  void FileSaved(const std::string& path) override {
    FolderScanNaming::FileSaved(path);
    std::printf("saved\t%s\n", path.c_str());
    std::fflush(stdout);
  }
  void OpenFile(const std::string& path) override {
    FolderScanNaming::OpenFile(path);
    std::printf("saved\t%s\n", path.c_str());
    std::fflush(stdout);
  }
};

void PrintState(int state) {
  std::printf("state\t%d\n", state);
  std::fflush(stdout);
}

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

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::string source, out, virtualDir;
  int pages = 0, dpi = 0, pixel = -1, depth = 0, format = 0, xfer = 0;
  cli::OptionReader args("scan_probe");
  args.Flag("--list", list);
  args.Value("--source", source);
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
  switch (args.Parse(argc, argv)) {
    case cli::Parsed::Help: std::fputs(kUsage, stdout); return 0;
    case cli::Parsed::Error: std::fputs(kUsage, stderr); return 2;
    case cli::Parsed::Ok: break;
  }
  cli::Parsed usage = cli::Parsed::Ok;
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
  if (app.m_DSMState != 4) {
    std::fprintf(stderr, "scan_probe: source %s did not open\n", source.c_str());
    app.CloseDsm();
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(PathFromUtf8(out), ec);
  app.m_SavePath = out;
  const TW_UINT16 fileFormat = format == 0 ? TWFF_JFIF : format == 1 ? TWFF_TIFF : TWFF_TIFFMULTI;
  app.SetCapabilityOneValue(CAP_XFERCOUNT, pages, TWTY_INT16);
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
  app.SetCapabilityOneValue(ICAP_COMPRESSION, format == 0 ? TWCP_JPEG : TWCP_NONE, TWTY_UINT16);

  PrintingNaming naming(out);
  SourceRunOptions options;
  options.fallbackFileFormat = fileFormat;
  options.stateChanged = PrintState;
  RunSource(app, naming, options);
  app.CloseDsm();
  PrintState(app.m_DSMState);
  return naming.saved.empty() && naming.opened.empty() ? 1 : 0;
}
