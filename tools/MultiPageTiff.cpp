/*
 * Merges the images of a folder into one TIFF. StartMultiPageTiff sets up a run whose items are
 * folders, and the run calls WriteFolderTiff for an item. That function decodes the folder's files
 * one after another, asks MultiPageCompression how to store a page and appends it to a temporary
 * file that WriteReplacing supplies.
 */
#include "tools/MultiPageTiff.h"

#include <cstdio>

#include "app/OutputPaths.h"
#include "core/Files.h"
#include "platform/imagefile/ImageFile.h"
#include "tools/ImageContent.h"

namespace velodoc {

namespace {

// A source file larger than this is passed over: 1 GiB.
constexpr uint64_t kMaxPageFileBytes = uint64_t{1} << 30;

// Both formats need about 60 bytes even with two ten-digit numbers, so 128 are enough; snprintf
// would cut a longer text rather than overrun the buffer.
std::string Line(const char* format, int done, int total) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, done, total);
  return buffer;
}

}  // namespace

const std::vector<std::string>& MultiPageTiffExtensions() {
  static const std::vector<std::string> extensions = {"tiff", "tif", "jpg", "jpeg", "png"};
  return extensions;
}

int MultiPageCompression(const MultiPageTiffOptions& options, int sourceTiffCompression) {
  switch (options.tiffCompress) {
    case 1: return kTiffJpeg;
    case 2: return kTiffLzw;
    case 0: return sourceTiffCompression;  // 0 for other sources: the kit's choice
    default: return kTiffCompressionAuto;
  }
}

std::string MultiPageProgressText(int done, int total) {
  return Line("*********处理进度 %d / %d ************", done, total);
}

std::string MultiPageDoneText(int done, int total) {
  return Line("*********全部完成 %d / %d ************", done, total);
}

ToolItemOutcome WriteFolderTiff(CToolRun& run, const ToolRunItem& item, const MultiPageTiffOptions& options) {
  CreateFolderChain(item.outputFolder);  // a folder that cannot be made fails the open below
  // The extension is added to the whole folder name, not put in place of a part after a dot: a
  // folder "a.b" gives "a.b.tif".
  const fs::path target = PathFromUtf8(item.outputFolder) / PathFromUtf8(item.node->name + ".tif");
  int pages = 0;
  bool opened = false;
  std::string why;
  const bool written = run.WriteReplacing(
      target,
      [&](const fs::path& temporary) {
        TiffPageWriter writer;
        opened = writer.Open(temporary);
        if (!opened) return false;
        std::vector<uint8_t> bytes;
        ImageDecoder decoder;
        BmpImage page;
        for (const auto& child : item.node->children) {
          // Subfolders are left out here. After a stop request the remaining children are passed
          // over without being read.
          if (child->kind == kNodeFolder || run.StopRequested()) continue;
          if (!ReadFileBytes(PathFromUtf8(child->fullPath), bytes, kMaxPageFileBytes)) continue;
          if (!decoder.Decode(bytes, ImageFormatOfContent(bytes), page)) continue;
          EncodeOptions encode;
          // Asked after Decode and again for each page, since the source compression belongs to
          // the file just decoded; with setting 0 one TIFF can therefore hold pages of different
          // compressions.
          encode.tiffCompression = MultiPageCompression(options, decoder.TiffCompression());
          // Only setting 1 passes the quality on. Under 0, a page whose TIFF source was JPEG
          // compressed is encoded with the default quality of EncodeOptions.
          if (options.tiffCompress == 1) encode.jpegQuality = options.jpegQuality;
          if (!writer.AppendPage(page.View(), encode)) return false;
          ++pages;
        }
        if (!writer.Close()) return false;
        return pages > 0;  // no page: no file, rather than an empty one
      },
      why);
  if (written) return ToolItemOutcome::kDone;
  if (opened && pages == 0 && !run.StopRequested())
    return ToolItemOutcome::kDone;  // nothing decoded: nothing written, the folder still counts
  run.Fail(item.node->fullPath, why);
  return ToolItemOutcome::kFailed;
}

ToolRunStart StartMultiPageTiff(CToolRun& run, ToolRunRequest request, const MultiPageTiffOptions& options,
                                IToolRunSink& sink) {
  // The request is a copy, and whatever extensions and item kind the caller put in it are
  // replaced.
  request.extensions = MultiPageTiffExtensions();
  request.items = ToolRunItems::kFoldersWithFiles;
  // The options are captured by value because the run goes on after this function returns; a
  // reference to the caller's object could dangle.
  return run.Start(request, sink, [options](CToolRun& r, const ToolRunItem& item) {
    return WriteFolderTiff(r, item, options);
  });
}

}  // namespace velodoc
