// scan_probe run as a program on the virtual scanner.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "../twain/TwainTestSupport.h"

namespace velodoc::testing {
namespace {

// Runs the scan_probe program through the shell and compares its exit status and its tab-separated
// output lines with exact expectations. RunProbe fills a Probe with both, and each VirtualScanner
// supplies the folder passed as --virtual. Status 0 means the run succeeded, 1 that no page came,
// and 2 that the arguments were refused. The last test chains sessions on one folder, so each run
// depends on the files the earlier ones left.
struct Probe {
  int status = -1;
  std::vector<std::string> lines;
};

Probe RunProbe(const std::string& arguments) {
  Probe probe;
  // SCAN_PROBE is a string literal joined in at compile time. The arguments reach the shell as
  // they are, so callers quote paths and names with blanks. Error output is dropped to keep the
  // compared lines to standard output.
  const std::string command = "VELODOC_SANE=0 '" SCAN_PROBE "' " + arguments + " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  // The status stays -1, which matches none of the exit codes the tests expect.
  if (out == nullptr) return probe;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  // pclose waits for the program to end and returns a wait status, from which the exit code must
  // be extracted. Anything but a normal exit becomes -1.
  const int status = ::pclose(out);
  probe.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) probe.lines.push_back(line);
  return probe;
}

// Single quotes keep blanks and shell characters literal; the path itself must not contain a
// single quote.
std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

TEST(ScanProbe, ListsAndScansTheVirtualScanner) {
  VirtualScanner scanner({"name=Probe Scanner"}, 2, 60, 20, 24);
  const Probe list = RunProbe("--list --virtual " + Quoted(scanner.folder.Path()));
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.lines, std::vector<std::string>{"source\t1\tProbe Scanner"});

  const fs::path out = scanner.out / "pages";
  const Probe scan = RunProbe("--source 'Probe Scanner' --pages 3 --out " + Quoted(out) +
                              " --format jpg --pixel 1 --dpi 150 --virtual " + Quoted(scanner.folder.Path()));
  EXPECT_EQ(scan.status, 0);
  const std::string p = out.string() + "/";
  // The order counts too: the states rise before the first page and fall after the last. Three
  // pages arrive because --pages asks for 3, not because of the 2 given to the scanner.
  EXPECT_EQ(scan.lines,
            (std::vector<std::string>{"state\t3", "state\t4", "state\t5", "state\t6",
                                      "saved\t" + p + "scan_0001.jpg", "saved\t" + p + "scan_0002.jpg",
                                      "saved\t" + p + "scan_0003.jpg", "state\t5", "state\t4", "state\t2"}));
  BmpImage page;
  ImageDecoder decoder;
  ASSERT_TRUE(decoder.Decode(ReadBytes(out / "scan_0003.jpg"), ImageFormat::kJpeg, page));
  // 150 dpi halves the 60 pixels to 30, and pixel type 1 gives 8-bit gray.
  EXPECT_EQ(page.Width(), 30);
  EXPECT_EQ(page.BitCount(), 8);
}

TEST(ScanProbe, NoPageExitsWith1) {
  VirtualScanner scanner({"fail_at=1"}, 1);
  const Probe scan = RunProbe("--source 1 --pages 1 --xfer native --out " + Quoted(scanner.out.Path()) +
                              " --virtual " + Quoted(scanner.folder.Path()));
  EXPECT_EQ(scan.status, 1);
  // An absent source is a failed scan with status 1, not a usage error.
  const Probe busy = RunProbe("--source 9 --pages 1 --out " + Quoted(scanner.out.Path()) + " --virtual " +
                              Quoted(scanner.folder.Path()));
  EXPECT_EQ(busy.status, 1);
}

TEST(ScanProbe, UsageErrorsExitWith2) {
  // Covers a page count of 0, a missing --pages, a missing --out, values that are not accepted and
  // an unknown option.
  for (const char* arguments : {"--pages 0 --source 1 --out x", "--source 1 --out x", "--source 1 --pages 1",
                                "--depth 4", "--xfer fax", "--bogus"}) {
    EXPECT_EQ(RunProbe(arguments).status, 2) << arguments;
  }
}

TEST(ScanProbe, SessionsNameInsertAndReplace) {
  VirtualScanner scanner({}, 1, 40, 20, 24);
  const fs::path folder = scanner.out / "Box";
  const std::string common =
      " --folder " + Quoted(folder) + " --prefix P --length 3 --virtual " + Quoted(scanner.folder.Path());
  const std::string p = folder.string() + "/";
  Probe run = RunProbe("--session scan --pages 3" + common);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"saved\t" + p + "P001.jpg", "saved\t" + p + "P002.jpg",
                                                 "saved\t" + p + "P003.jpg", "state\t0"}));
  // The two new pages take numbers 2 and 3. The former P002 and P003 make room by moving up two,
  // which is why P005 exists afterwards.
  run = RunProbe("--session insert --select P002.jpg --pages 2 --format jpg" + common);
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"saved\t" + p + "P002.jpg", "saved\t" + p + "P003.jpg", "state\t0"}));
  EXPECT_TRUE(fs::exists(folder / "P005.jpg"));
  run =
      RunProbe("--session replace --select P001.jpg --pages 1 --format tif --compress 'LZW(无损)'" + common);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"saved\t" + p + "P001.tif", "state\t0"}));
  const auto dirs = ReadTiffWithLibtiff(folder / "P001.tif");
  ASSERT_EQ(dirs.size(), 1u);
  // 5 is the TIFF code for LZW.
  EXPECT_EQ(dirs[0].compression, 5);
  EXPECT_EQ(RunProbe("--session scan --pages 1 --compress GIF" + common).status, 2);
}

}  // namespace
}  // namespace velodoc::testing
