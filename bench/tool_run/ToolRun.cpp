// tool_run SUB-COMMAND SRC DST [options]
//
// Runs one batch tool over a folder without its window, through the same run
// object as the window: a3 (A3 pages cut into A4 halves), half (every page
// cut in half), tiff (the images of each folder merged into a multi-page
// TIFF), pagesize (page sizes counted into a CSV or XLSX report), seal (each
// folder's first page stamped with the archive seal), diff (the images of a
// folder A that B lacks copied into C), pdf (the PDF tool started), version.
// Prints every
// progress line and the tool's box texts on stdout, the failed files on
// stderr. Exit status: 0 when every file was handled, 1 when a file failed or
// the run was refused, 2 for a usage error.
#include <cstdio>
#include <cstring>

#include "ToolRunCommands.h"

namespace velodoc::toolrun {

const std::vector<SubCommand>& SubCommands() {
  // One line per sub-command; each family's file holds its entries.
  static const std::vector<SubCommand> table = {
      {"a3", "tool_run a3 SRC DST [--tolerance T] [--split 0|1] [--threshold N] [--no-subdirs]",
       "  --tolerance T  allowed deviation from A3 in per cent, 0 to 50 (default 5)\n"
       "  --split 0|1    0 cut at the middle, 1 look for a separator line first (default 1)\n"
       "  --threshold N  grey levels below N count as content (default 240)\n",
       RunA3},
      {"half", "tool_run half SRC DST [--strip-mm M] [--direction 0|1|2] [--no-subdirs]",
       "  --strip-mm M       width of the middle strip cut away, in millimetres (default 0)\n"
       "  --direction 0|1|2  0 across the longer side, 1 left and right, 2 upper and lower (default 0)\n",
       RunHalf},
      {"tiff", "tool_run tiff SRC DST [--no-subdirs]",
       "  merges the images (tiff, tif, jpg, jpeg, png) of each folder into DST/.../<folder name>.tif\n",
       RunTiff},
      {"pagesize",
       "tool_run pagesize SRC DST [--no-tiff] [--no-jpeg] [--a2] [--no-a3] [--no-a4] [--tolerance T] "
       "[--xlsx] "
       "[--no-subdirs]",
       "  --no-tiff, --no-jpeg   leave out the TIFF or the JPEG files\n"
       "  --a2, --no-a3, --no-a4 the paper sizes to test (default A4 and A3)\n"
       "  --tolerance T          allowed deviation in per cent, 0 to 50 (default 3)\n"
       "  --xlsx                 writes the report as XLSX instead of CSV\n",
       RunPageSize},
      {"folder-rename", "tool_run folder-rename SRC DST [--width N] [--no-pinyin] [--dot] [--no-subdirs]",
       "  copies the images of each folder to DST/<name of SRC>/... as <folder name>_<number>.<extension>\n"
       "  --width N    digits of the number, zeros in front (default 3; negative: blanks behind)\n"
       "  --no-pinyin  natural order of the names instead of their pinyin order\n"
       "  --dot        \".\" between folder name and number instead of \"_\"\n",
       RunFolderRename},
      {"renumber", "tool_run renumber FOLDER START NUMBER [--subpages] [--fail-at K] [--abort-at K]",
       "  renumbers the numbered files of FOLDER from its entry START (\".\": the first) on, from NUMBER\n"
       "  --subpages     a \"-digit\" behind the number marks a sub-page sharing the number before it\n"
       "  --fail-at K    step K of the renaming fails; --abort-at K: the process ends before step K\n",
       RunRenumber},
      {"prefix", "tool_run prefix FOLDER TEXT [--subpages] [--fail-at K] [--abort-at K]",
       "  gives every numbered file of FOLDER the prefix TEXT\n", RunPrefix},
      {"rename", "tool_run rename FILE NEWNAME [--fail-at K] [--abort-at K]",
       "  renames one file in its folder, never over another entry; prints the new path\n", RunRenameFile},
      {"rename-recover", "tool_run rename-recover FOLDER [--fail-at K] [--abort-at K]",
       "  rolls back or completes an interrupted renaming in FOLDER and below\n", RunRenameRecover},
      {"seal",
       "tool_run seal SRC DST [--no-subdirs] [--format 1|2] [--size-mode 0|1] [--width-percent P "
       "--height-percent P] [--width-mm W --height-mm H] [--from-left 0|1] [--left-mm L] [--right-mm R] "
       "[--top-mm T] [--line-width N] [--line-width-on 0|1] [--font-sizes TITLE,NUMBER] [--line-colour "
       "RRGGBB] "
       "[--text-colour RRGGBB]",
       "  stamps the archive seal on the first page (smallest page number) of each folder, copies the rest\n"
       "  --format 1|2          1 two columns, archive number and serial; 2 one column, the folder's name\n"
       "  --size-mode 0|1       0 by percentages of the page width (23, 7), 1 by millimetres (45 x 14)\n"
       "  --from-left 0|1       1 --left-mm from the left edge, 0 --right-mm from the right (default 0, 10 "
       "mm)\n"
       "  --top-mm T            distance from the top edge (default 5)\n"
       "  --line-width N        pen width in pixels, added to the box's size (default 8); used as the pen\n"
       "                        only with --line-width-on 1, else the pen follows the box height\n"
       "  --font-sizes T,N      title and number font heights in pixels (default: from the box height)\n"
       "  --line-colour, --text-colour RRGGBB  frame and title colour (FF0000), number colour (000000)\n",
       RunSeal},
      {"diff", "tool_run diff A B C",
       "  copies the images (jpg, tif, tiff, png) of A that B (named like A) lacks into C/<name of A>/...\n",
       RunDiff},
      {"pdf", "tool_run pdf [--program-folder DIR]",
       "  starts the PDF tool: the setting PdfToolPath (QSettings Velodoc/Tools), else kestrelpdf or\n"
       "  kestrelpdf.exe in DIR (default: tool_run's own folder); a relative setting is taken from DIR\n",
       RunPdf},
      {"version", "tool_run version", "  prints the program's version\n", RunVersion},
  };
  return table;
}

void PrintUsage(FILE* out, const SubCommand* only) {
  std::fprintf(out, "usage:\n");
  for (const SubCommand& command : SubCommands())
    if (only == nullptr || only == &command) std::fprintf(out, "  %s\n", command.usage);
  std::fprintf(
      out,
      "Runs one batch tool over the folder SRC without its window; outputs go to DST/<name of SRC>/..., "
      "mirroring SRC (a source file is never written over).\n"
      "  --no-subdirs   takes only the files directly in SRC\n"
      "  --help         prints this text\n");
  for (const SubCommand& command : SubCommands())
    if (only == nullptr || only == &command) std::fprintf(out, "%s:\n%s", command.name, command.options);
  std::fprintf(
      out,
      "Prints every progress line and the tool's messages on stdout, the failed files on stderr.\n"
      "Exit status: 0 when every file was handled, 1 when a file failed or the run was refused, 2 for a "
      "usage error.\n");
}

const SubCommand& CommandNamed(const char* name) {
  for (const SubCommand& command : SubCommands())
    if (std::strcmp(command.name, name) == 0) return command;
  return SubCommands().front();
}

}  // namespace velodoc::toolrun

int main(int argc, char** argv) {
  using namespace velodoc::toolrun;
  if (argc < 2) {
    std::fprintf(stderr, "tool_run: a sub-command is needed\n");
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return kExitOk;
  }
  for (const SubCommand& command : SubCommands()) {
    if (name != command.name) continue;
    std::string program = std::string("tool_run ") + command.name;
    argv[1] = program.data();
    return command.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "tool_run: %s: unknown sub-command\n", name.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}
