// Writing the engine's result: the three savers, comparison images, and the
// frames of a multi-page TIFF taken apart into a temporary folder and rebuilt.
#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/Files.h"
#include "core/Logger.h"
#include "engine/ImageProcessor.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// The stem has to be checked for emptiness because all_of is true for an empty range. With a
// matching extension the stems "0" and "12" pass, while "12a" and "page1" do not. RemoveTempFrames
// deletes by this test, so loosening it widens what is deleted.
bool IsFrameFileName(const std::string& name, const std::string& ext) {
  auto [stem, e] = SplitFileName(name);
  return !stem.empty() && e == ext &&
         std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The callback answers for the other sources first, then the path is compared with the engine's
// own source. An empty source path matches nothing. Writing and deleting both ask here first.
bool CImageProcessor::IsSourcePath(const fs::path& path) const {
  if (m_target.isOtherSource && m_target.isOtherSource(path)) return true;
  return !m_source.path.empty() && SamePath(path, m_source.path);
}

// In manual mode folder and name are ignored and the manual path is returned whole, so callers may
// pass the batch values without checking the mode.
fs::path CImageProcessor::ResolveSavePath(const fs::path& folder, const std::string& name) const {
  if (m_target.saveMode != kSaveManual) return folder / PathFromUtf8(name);
  return m_target.manualPath;
}

fs::path CImageProcessor::OutputPath() const {
  return OutputPathFor(m_target.folder, m_target.name);
}

// The extension follows filetype by the same rule as in EncodePage; the two must change together,
// or the path reported here is not the file written. Filetypes other than 1 and 2 keep the
// extension of the name.
fs::path CImageProcessor::OutputPathFor(const fs::path& folder, const std::string& name) const {
  fs::path path = ResolveSavePath(folder, name);
  if (m_settings.filesave.filetype == 1) SetOutputExtension(path, kSourceTiff);
  if (m_settings.filesave.filetype == 2) SetOutputExtension(path, kSourceJpeg);
  return path;
}

fs::path CImageProcessor::TempFrameFolder() const {
  return m_target.folder / PathFromUtf8(SplitFileName(m_target.name).first + kTempFrameFolderSuffix);
}

// The suffix goes between stem and extension, so the comparison image lands beside the output.
// EncodePage may still change the extension afterwards.
fs::path CImageProcessor::ComparisonPath() const {
  const fs::path base = ResolveSavePath(m_target.folder, m_target.name);
  auto [stem, ext] = SplitFileName(PathToUtf8(base.filename()));
  return base.parent_path() / PathFromUtf8(JoinFileName(stem + kComparisonSuffix, ext));
}

// The three savers differ only in the depth they ask for. An 8-bit result can be saved with 8 bits
// or 1 bit and a 24-bit result with 24; EncodePage refuses other pairs.
bool CImageProcessor::SaveImageFile(const fs::path& folder, const std::string& name) {
  return SaveResult(8, ResolveSavePath(folder, name), SaveTarget::kOutput);
}

bool CImageProcessor::SaveBilevelImage(const fs::path& folder, const std::string& name) {
  return SaveResult(1, ResolveSavePath(folder, name), SaveTarget::kOutput);
}

bool CImageProcessor::SaveColourImage(const fs::path& folder, const std::string& name) {
  return SaveResult(24, ResolveSavePath(folder, name), SaveTarget::kOutput);
}

bool CImageProcessor::MakeOutputFolder(const fs::path& folder) {
  if (!m_target.prepareFolder) {
    std::error_code ec;
    fs::create_directory(folder, ec);  // one level; an existing folder is fine
    return true;                       // a folder that is still missing fails the save itself
  }
  std::string why;
  // The callback's own reason becomes the save error when it refuses the folder.
  return m_target.prepareFolder(folder, why) || SaveFailed(why);
}

// The constant false lets a caller record the reason and leave in one return statement, or put the
// call behind ||. The text is logged before the move empties it.
bool CImageProcessor::SaveFailed(std::string why) {
  LogDebug("%s\r\n", why.c_str());
  m_strSaveError = std::move(why);
  return false;
}

bool CImageProcessor::SaveResult(int bits, const fs::path& requested, SaveTarget target) {
  if (!HasResult()) {
    LogDebug("m_pTmpForSave or w,h is NULL!\r\n");
    return SaveFailed("no result to write");
  }
  return SavePage({m_result.page.Data(), m_result.page.width, m_result.page.height, m_result.page.bitCount},
                  bits, requested, target);
}

// Both the result and the comparison images pass through here, so an exception thrown while
// encoding becomes an ordinary failed save with the path in its message.
bool CImageProcessor::SavePage(const PageToWrite& page, int bits, const fs::path& requested,
                               SaveTarget target) {
  try {
    return EncodePage(page, bits, requested, target);
  } catch (const std::exception& ex) {  // out of memory: not written
    return SaveFailed(PathToUtf8(requested) + ": " + ex.what());
  }
}

// Turns a page into a BMP-style view, picks resolution, format and path, then writes either a
// temporary frame or the final file. The headers and tiffCompression in m_source are updated on
// the way and stay changed even if the write then fails.
bool CImageProcessor::EncodePage(const PageToWrite& source, int bits, const fs::path& requested,
                                 SaveTarget target) {
  // Comparison pages arrive without the HasResult test that SaveResult makes, so pixels and size
  // are checked again.
  if (!source.pixels || source.width <= 0 || source.height <= 0) {
    LogDebug("m_pTmpForSave or w,h is NULL!\r\n");
    return SaveFailed("no result to write");
  }
  const int width = source.width, height = source.height;
  if (requested.empty()) return SaveFailed("no output path");
  if (width > kMaxImageSide || height > kMaxImageSide)
    return SaveFailed(PathToUtf8(requested) + ": the page is too large to write");
  // Grey and bilevel pages are written from 8-bit rows, colour pages from
  // 24-bit rows: any other pairing would read past the rows or write noise.
  if (source.bitCount != (bits == 24 ? 24 : 8)) {
    return SaveFailed(PathToUtf8(requested) + ": a " + std::to_string(source.bitCount) +
                      "-bit result is not written as " + std::to_string(bits) + " bits");
  }
  const ProcessSettings& s = m_settings;

  // The page in BMP form: its palette and rows (the result's own rows, or
  // packed bits for a bilevel page).
  std::vector<BmpPaletteEntry> palette;
  std::vector<uint8_t> packed;
  BmpView page;
  page.width = width;
  page.height = height;
  page.bitCount = bits;
  uint32_t offset = 0;
  if (bits == 8) {
    palette = GreyPalette(255);
    // The pixel offset counts 256 palette entries of 4 bytes, 1024 bytes, after the headers; the
    // bilevel branch adds 2 entries, 8 bytes.
    offset = kBmpHeadersSize + 256 * 4;
    page.pixels = source.pixels;
    page.stride = GrayRowStride(width);
    page.palette = palette;
  } else if (bits == 1) {
    // Entry 0 is white and entry 1 black, so a set bit in the packed rows is a black pixel.
    // Swapping the entries would invert the page.
    palette = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    offset = kBmpHeadersSize + 2 * 4;
    // The view only points into this buffer, which is why packed is declared outside the branch
    // and lives until SaveImage has run.
    packed = PackBilevel(source.pixels, width, height);
    page.pixels = packed.data();
    page.stride = BilevelRowStride(width);
    page.palette = palette;
  } else {
    // Whatever palette the decoded page's BMP form had stays in the headers.
    const size_t headerSize =
        std::min<size_t>(m_source.bmpHeader.size(), std::max(m_source.bmpHeaderSize, 0));
    // The smaller of the recorded size and the real buffer length bounds the reads, and a negative
    // size counts as 0. Incomplete entries are dropped: 10 bytes after the headers give 2 entries
    // and an offset 8 bytes past them.
    for (size_t at = kBmpHeadersSize; at + 4 <= headerSize; at += 4)
      palette.push_back({m_source.bmpHeader[at], m_source.bmpHeader[at + 1], m_source.bmpHeader[at + 2],
                         m_source.bmpHeader[at + 3]});
    offset = kBmpHeadersSize + static_cast<uint32_t>(4 * palette.size());
    page.pixels = source.pixels;
    page.stride = RgbRowStride(width);
  }

  // The engine's headers follow the page written.
  const auto imageSize = static_cast<uint32_t>(page.RowBytes() * height);
  // 0x4D42 is stored low byte first and so reads "BM", the BMP signature.
  m_source.bmfh.type = 0x4D42;
  m_source.bmfh.pixelOffset = offset;
  m_source.bmfh.fileSize = offset + imageSize;
  m_source.bmi.header.headerSize = 40;
  m_source.bmi.header.width = width;
  m_source.bmi.header.height = height;
  m_source.bmi.header.planes = 1;
  m_source.bmi.header.bitCount = static_cast<uint16_t>(bits);
  m_source.bmi.header.compression = 0;
  m_source.bmi.header.imageSize = imageSize;
  m_source.bmi.colours[0] = palette.empty() ? BmpPaletteEntry{} : palette[0];

  // Resolution: the decoded page's, or 修改DPI's for every grey and bilevel
  // page and for colour pages of a batch.
  page.xDpi = m_source.bmi.header.xPelsPerMeter > 0 ? DpiFromPixelsPerMetre(m_source.bmi.header.xPelsPerMeter)
                                                    : m_planes.xDpi;
  // Each axis falls back by itself to the resolution of the planes when its header value is not
  // positive.
  page.yDpi = m_source.bmi.header.yPelsPerMeter > 0 ? DpiFromPixelsPerMetre(m_source.bmi.header.yPelsPerMeter)
                                                    : m_planes.yDpi;
  // The target is capped at kMaxResolutionDpi and replaces both axes, so a page with unequal
  // resolutions comes out with equal ones. A target of 0 or less changes nothing.
  if (s.dpi.on && s.dpi.dst > 0 && (bits != 24 || m_target.saveMode == kSaveBatch))
    page.xDpi = page.yDpi = std::min(s.dpi.dst, kMaxResolutionDpi);

  // Output format and path.
  fs::path path = requested;
  int32_t type = m_source.type;
  // A temporary frame is a TIFF inside but keeps the requested name, because RemoveTempFrames
  // looks for the extension of the target name.
  if (target == SaveTarget::kTempFrame) {
    type = kSourceTiff;
  } else if (s.filesave.filetype == 1) {
    type = kSourceTiff;
    SetOutputExtension(path, kSourceTiff);
  } else if (s.filesave.filetype == 2) {
    type = kSourceJpeg;
    SetOutputExtension(path, kSourceJpeg);
  }
  EncodeOptions options;
  ImageFormat format = ImageFormat::kJpeg;
  if (type == kSourceTiff) {
    format = ImageFormat::kTiff;
    // Old-style JPEG is replaced by the current JPEG scheme before the option is read, so the old
    // value is not handed to the encoder.
    if (m_source.tiffCompression == kTiffOldJpeg) m_source.tiffCompression = kTiffJpeg;
    int option = m_source.tiffCompression;
    // A tiffcompress of 2 forces LZW and 1 asks for JPEG; other values keep the compression of the
    // source.
    if (s.filesave.tiffcompress == 2) {
      m_source.tiffCompression = option = kTiffLzw;
    } else if (s.filesave.tiffcompress == 1) {
      m_source.tiffCompression = kTiffJpeg;
      // A bilevel page is left to the kit's bilevel compression.
      option = bits == 1 ? kTiffCompressionAuto : kTiffJpeg;
      options.jpegQuality = s.filesave.jpgquality;
    }
    // This also covers a colour page whose source was JPEG-compressed already, where the setting
    // itself did not ask for JPEG.
    if (bits == 24 && m_source.tiffCompression == kTiffJpeg) options.jpegQuality = s.filesave.jpgquality;
    options.tiffCompression = option;
  } else if (type == kSourcePng) {
    format = ImageFormat::kPng;
  } else if (type == kSourceBmp) {
    format = ImageFormat::kBmp;
  } else {
    options.jpegQuality = s.filesave.jpgquality;
  }

  // The source is never written over (the manual window's own save path is
  // the operator's choice).
  const bool operatorPath = target == SaveTarget::kOutput && m_target.saveMode == kSaveManual;
  // The check comes after the extension was changed, since that change can turn the requested name
  // into the source's. Comparison images and temporary frames are checked in manual mode too,
  // because operatorPath needs kOutput.
  if (!operatorPath && IsSourcePath(path))
    return SaveFailed(PathToUtf8(path) + " is the source file: not written");
  std::string why;
  if (target == SaveTarget::kTempFrame) {
    // Frames wait losslessly; each gets its own compression, checked against
    // its depth, when the file is rebuilt.
    TempFrame frame{path, ChooseTiffCompression(options.tiffCompression, bits), options.jpegQuality};
    // The frame is decoded and encoded again in AssembleFrames, so lossless storage here keeps
    // JPEG loss to a single pass.
    EncodeOptions lossless;
    lossless.tiffCompression = bits == 1 ? kTiffCcittG4 : kTiffLzw;
    if (!SaveImage(page, ImageFormat::kTiff, lossless, path, &why))
      return SaveFailed(PathToUtf8(path) + ": " + why);
    const auto index = static_cast<size_t>(std::max(m_source.frameIndex, 0));
    // The list is indexed by frame number, so saving a frame again replaces its entry. If frame 3
    // comes first, the list grows to 4 and entries 0 to 2 have no file, which AssembleFrames reads
    // as incomplete until they are filled.
    if (m_frames.temp.size() <= index) m_frames.temp.resize(index + 1);
    m_frames.temp[index] = frame;
    return true;
  }
  if (m_target.saveMode != kSaveManual && !MakeOutputFolder(path.parent_path())) return false;
  if (!SaveImage(page, format, options, path, &why)) return SaveFailed(PathToUtf8(path) + ": " + why);
  return true;
}

bool CImageProcessor::SaveComparison(int bits, const ComparisonCopy& copy) {
  const ImageBuffer& page = copy.page;
  if (page.Empty()) return false;
  // This goes through SavePage and can overwrite m_strSaveError, so a caller that wants the page's
  // own message must copy it first.
  return SavePage({page.Data(), page.width, page.height, page.bitCount}, bits, ComparisonPath(),
                  SaveTarget::kComparison);
}

// A document of two or more frames is rebuilt from the frames SaveFrameToTemp stored earlier; a
// single page is written directly, perhaps with a comparison image. The error text on return is
// that of the page.
bool CImageProcessor::WriteResults() {
  m_strSaveError.clear();
  // The blank-page search writes nothing.
  if (m_nMode == kModeBlankSearch) return SaveFailed("the blank-page search writes nothing");
  if (!HasResult()) {
    LogDebug("m_pTmpForSave or w,h is NULL!\r\n");
    // Without a result the document cannot be finished, so frames stored so far are removed with
    // their folder.
    RemoveTempFrames();
    return SaveFailed("no result to write");
  }
  if (m_source.frameCount >= 2) return AssembleFrames();

  const ProcessSettings& s = m_settings;
  const bool bordersOrStains = s.rmstains.on || s.rmblackborder.on;
  bool written = false;
  std::string pageError;  // a comparison image that fails does not fail the page
  if (m_result.outputBits == 1 || m_result.outputBits == 8) {
    const int bits = m_result.outputBits;
    written = SaveResult(bits, ResolveSavePath(m_target.folder, m_target.name), SaveTarget::kOutput);
    // The message is copied now because SaveComparison below may replace it.
    pageError = m_strSaveError;
    if (m_nMode == kModeProcess && (s.comparepic.bits & kCompareStains) && bordersOrStains &&
        !m_comparisons.borderGrey.page.Empty() && !SaveComparison(bits, m_comparisons.borderGrey))
      LogDebug("the comparison image of %s was not written\r\n", m_target.name.c_str());
  } else {
    written = SaveColourImage(m_target.folder, m_target.name);
    pageError = m_strSaveError;
    const ComparisonCopy* copy = nullptr;
    // At most one comparison image is written, as both copies would go to the same ComparisonPath.
    // A requested border copy takes precedence over the bind-hole copy.
    if (m_comparisons.borderColour.requested && bordersOrStains)
      copy = &m_comparisons.borderColour;
    else if (s.bindhole.on && m_comparisons.holeColour.requested)
      copy = &m_comparisons.holeColour;
    if (copy && !copy->page.Empty() && !SaveComparison(24, *copy))
      LogDebug("the comparison image of %s was not written\r\n", m_target.name.c_str());
  }
  m_strSaveError = written ? std::string() : pageError;
  return written;
}

// True can also mean that there was nothing to store: batch inspection and the blank-page search
// return it without touching the disk.
bool CImageProcessor::SaveFrameToTemp() {
  if (m_nMode == kModeInspect && m_target.saveMode == kSaveBatch) return true;
  if (m_nMode == kModeBlankSearch) return true;
  if (!HasResult()) {
    LogDebug("m_pTmpForSave or w,h is NULL!\r\n");
    return false;
  }
  if (m_source.frameIndex < 0 || m_target.name.empty()) return false;
  const fs::path folder = TempFrameFolder();
  std::error_code ec;
  if (m_target.prepareFolder) {
    // The output folder by the batch's rule, then the frames' own folder in it.
    if (!MakeOutputFolder(m_target.folder)) return false;
    fs::create_directory(folder, ec);
  } else {
    fs::create_directories(folder, ec);
  }
  if (ec) return SaveFailed(PathToUtf8(folder) + " cannot be created: " + ec.message());
  // The folder is recorded before the save, so RemoveTempFrames can clear it even if this frame
  // fails.
  m_frames.folder = folder;
  // Frame 2 of "scan.tif" is stored as "2.tif". The digits-only name and the shared extension are
  // what IsFrameFileName recognises later.
  const std::string name =
      JoinFileName(std::to_string(m_source.frameIndex), SplitFileName(m_target.name).second);
  const int bits = m_result.outputBits == 1 ? 1 : (m_result.outputBits == 8 ? 8 : 24);
  return SaveResult(bits, folder / PathFromUtf8(name), SaveTarget::kTempFrame);
}

// The blank frame keeps its place in the list, so the count still matches frameCount in
// AssembleFrames. An earlier entry is replaced and its path forgotten; a file it named is left to
// the folder sweep in RemoveTempFrames.
void CImageProcessor::LeaveOutFrame() {
  const auto index = static_cast<size_t>(std::max(m_source.frameIndex, 0));
  if (m_frames.temp.size() <= index) m_frames.temp.resize(index + 1);
  m_frames.temp[index] = TempFrame{};
  m_frames.temp[index].leftOut = true;
}

void CImageProcessor::RemoveTempFrames() {
  if (m_frames.folder.empty()) {
    m_frames.temp.clear();
    return;
  }
  std::error_code ec;
  for (const TempFrame& frame : m_frames.temp)
    if (!frame.file.empty() && !IsSourcePath(frame.file)) fs::remove(frame.file, ec);
  // Frames an interrupted earlier run of the same page left behind.
  const std::string ext = SplitFileName(m_target.name).second;
  // The loop stops on ec, while each file reports into its own fileEc, so one file that cannot be
  // deleted does not end the sweep.
  for (fs::directory_iterator it(m_frames.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path file = it->path();
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && IsFrameFileName(PathToUtf8(file.filename()), ext) &&
        !IsSourcePath(file))
      fs::remove(file, fileEc);
  }
  // Removing a folder that still holds something fails, and the error is ignored, so files that
  // are not frames survive along with their folder.
  fs::remove(m_frames.folder, ec);  // only once it is empty
  m_frames.temp.clear();
  m_frames.folder.clear();
}

bool CImageProcessor::AssembleFrames() {
  if (m_target.saveMode == kSaveManual) {
    LogDebug("手动模式未支持多页TIF\r\n");
    RemoveTempFrames();
    return SaveFailed("a multi-page TIFF is not written from the manual window");
  }
  // The list must have one entry for each frame, left-out ones included; then each kept entry must
  // name a file that is not empty.
  bool complete = m_frames.temp.size() == static_cast<size_t>(m_source.frameCount);
  uint64_t total = 0;
  size_t kept = 0;
  for (const TempFrame& frame : m_frames.temp) {
    if (frame.leftOut) continue;  // a blank frame
    ++kept;
    std::error_code ec;
    const uint64_t size = frame.file.empty() ? 0 : fs::file_size(frame.file, ec);
    complete = complete && !ec && size > 0;
    // On failure file_size returns the largest possible value, so a failed size has to be added as
    // 0.
    total += ec ? 0 : size;
  }
  bool ok = false;
  // Incompleteness is tested first, so a document with missing frames is not reported as blank.
  if (!complete) {
    SaveFailed(m_target.name + ": not every frame was written");
  } else if (kept == 0) {
    SaveFailed(m_target.name + ": every page is blank");
  } else if (MakeOutputFolder(m_target.folder)) {
    const fs::path out = DocumentOutputPath();
    if (IsSourcePath(out)) {
      SaveFailed(PathToUtf8(out) + " is the source file: not written");
    } else {
      // Past 3 GiB of frames the classic TIFF offsets may not reach.
      const bool bigTiff = total > (uint64_t{3} << 30);
      // The pages go to the temporary path in list order, one decoded page in memory at a time. A
      // read, decode or append failure returns false and ends the rebuild. Each page gets the
      // compression and quality chosen when it was stored.
      ok = ReplaceFileAtomically(out, [&](const fs::path& tmp) {
        TiffPageWriter writer;
        if (!writer.Open(tmp, bigTiff)) return false;
        for (const TempFrame& frame : m_frames.temp) {
          if (frame.leftOut) continue;
          std::vector<uint8_t> bytes;
          ImageDecoder decoder;
          BmpImage page;
          if (!ReadFileBytes(frame.file, bytes, kMaxSourceFileBytes) ||
              !decoder.Decode(bytes, ImageFormat::kTiff, page))
            return false;
          bytes = {};
          EncodeOptions options;
          options.tiffCompression = frame.compression;
          options.jpegQuality = frame.jpegQuality;
          if (!writer.AppendPage(page.View(), options)) return false;
        }
        return writer.Close();
      });
      if (!ok) SaveFailed(PathToUtf8(out) + ": the pages cannot be put together");
      // Removed pages are logged only once the file is in place, counted from 1 for the reader.
      for (size_t n = 0; ok && n < m_frames.temp.size(); ++n)
        if (m_frames.temp[n].leftOut)
          LogInfo("blank page removed: %s, page %zu", PathToUtf8(m_source.path).c_str(), n + 1);
    }
  }
  // The frames go whether or not the rebuild worked, so another attempt has to store them again.
  RemoveTempFrames();
  return ok;
}

fs::path CImageProcessor::DocumentOutputPath() const {
  if (m_source.frameCount < 2) return OutputPath();
  // The rebuilt file is a TIFF whatever the output format, and named so.
  fs::path out = ResolveSavePath(m_target.folder, m_target.name);
  // With filetype 2 a single page would be named as a JPEG, but the rebuilt document still gets
  // the TIFF extension. Filetype 0 keeps the extension of the name.
  if (m_settings.filesave.filetype != 0) SetOutputExtension(out, kSourceTiff);
  return out;
}

// For a document that is only partly blank this writes instead of deleting, and the return value
// is that of WriteResults. A wholly blank page or document has its temporary frames and its output
// file removed.
bool CImageProcessor::DeleteBlankPageOutput() {
  m_strSaveError.clear();
  if (!m_settings.rmblankpage.on || m_target.saveMode == kSaveManual || m_nMode == kModeBlankSearch)
    return SaveFailed("no blank-page removal here");
  // A document with pages that are not blank is rebuilt from them: only its
  // blank frames are left out.
  if (m_source.frameCount >= 2 && !DocumentIsBlank()) return WriteResults();
  if (!DocumentIsBlank()) return SaveFailed("the page is not blank");
  RemoveTempFrames();
  const fs::path out = DocumentOutputPath();
  if (IsSourcePath(out)) return SaveFailed(PathToUtf8(out) + " is the source file: not removed");
  std::error_code ec;
  // Removing a file that does not exist is no error, so an output that was not written yet counts
  // as success.
  fs::remove(out, ec);
  return !ec || SaveFailed("cannot remove " + PathToUtf8(out) + ": " + ec.message());
}

}  // namespace velodoc
