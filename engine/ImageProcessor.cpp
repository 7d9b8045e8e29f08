// The engine object: construction, reading and decoding the source, buffer
// release and promoting a result to the working page.
#include "engine/ImageProcessor.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/Files.h"
#include "core/Logger.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// Characters (code points) of a UTF-8 string.
size_t CodePointCount(const std::string& s) {
  // Counts the bytes that are not continuation bytes (10xxxxxx). The mask keeps only the low eight
  // bits, so a signed char gives the same result.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Only `s` is lowered, so `tail` has to be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  // Without this test the index s.size() - n + i would start below zero and wrap.
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

void Free(ImageBuffer& buffer) {
  buffer = ImageBuffer{};
}

void Free(std::vector<uint8_t>& bytes) {
  bytes.clear();
  // clear() alone keeps the capacity allocated, and a source file can be large.
  bytes.shrink_to_fit();
}

// The grey plane of a colour page by the grey rule.
void GreyFromColour(const ImageBuffer& colour, ImageBuffer& grey) {
  grey = ImageBuffer(colour.width, colour.height, 8);
  GreyPlaneFromBgr(colour.Data(), grey.Data(), colour.width, colour.height);
}

ImageFormat FormatOfSourceType(int32_t type) {
  switch (type) {
    case kSourceTiff: return ImageFormat::kTiff;
    case kSourcePng: return ImageFormat::kPng;
    case kSourceBmp: return ImageFormat::kBmp;
    // A type without a case of its own, kSourceShortName among them, is handed to the decoder as
    // JPEG.
    default: return ImageFormat::kJpeg;
  }
}

}  // namespace

int32_t SourceTypeFromPath(const fs::path& path) {
  const std::string s = PathToUtf8(path);
  // The whole path is counted, not just the file name: "a.png" has five characters and is
  // examined, ".png" has four and is not.
  if (CodePointCount(s) <= 4) return kSourceShortName;
  if (EndsWithNoCase(s, "tif") || EndsWithNoCase(s, "tiff")) return kSourceTiff;
  if (EndsWithNoCase(s, "png")) return kSourcePng;
  if (EndsWithNoCase(s, "bmp")) return kSourceBmp;
  return kSourceJpeg;
}

void SetOutputExtension(fs::path& path, int32_t type) {
  // Only TIFF and JPEG have an extension to set; for the other types the path stays as it is.
  const char* ext = type == kSourceTiff ? ".tiff" : (type == kSourceJpeg ? ".jpg" : nullptr);
  if (!ext) return;
  const std::string stem = SplitFileName(PathToUtf8(path.filename())).first;
  path.replace_filename(PathFromUtf8(stem + ext));
}

CImageProcessor::CImageProcessor()
    : CImageProcessor(TheProcessSettings(), OperationOrder(), TheScanStepFlags(), TheDetectSettings()) {}

CImageProcessor::CImageProcessor(const ProcessSettings& settings, std::vector<OperationOrderEntry> order,
                                 const ScanStepFlags& scanSteps, const DetectSettings& detect)
    : m_settings(settings), m_order(std::move(order)), m_scanSteps(scanSteps), m_detect(detect) {}

CImageProcessor::~CImageProcessor() {
  ReleaseBuffers(false);
  // A multi-page page that was never written leaves no frames behind.
  RemoveTempFrames();
}

// With `keepFileBytes` the encoded file stays in memory, which LoadNextFrame needs to decode the
// next frame from it. The planes, the result, the kept and comparison pages and the BMP header go
// in either case.
void CImageProcessor::ReleaseBuffers(bool keepFileBytes) {
  for (ImageBuffer* b : {&m_planes.gray, &m_planes.mask, &m_planes.color, &m_planes.levelled, &m_result.page,
                         &m_kept.gray, &m_kept.color, &m_comparisons.borderGrey.page,
                         &m_comparisons.borderColour.page, &m_comparisons.holeColour.page})
    Free(*b);
  Free(m_source.bmpHeader);
  m_source.bmpHeaderSize = 0;
  if (!keepFileBytes) {
    Free(m_source.bytes);
    m_source.size = 0;
  }
}

// The view borrows the planes, so it must not be used after they are released or replaced. An
// empty plane is shown as null, and the depth follows `colour` rather than the planes present.
PageView CImageProcessor::PlanesView(bool colour) {
  PageView page;
  page.gray = m_planes.gray.Empty() ? nullptr : m_planes.gray.Data();
  page.color = m_planes.color.Empty() ? nullptr : m_planes.color.Data();
  page.width = m_planes.width;
  page.height = m_planes.height;
  page.bitDepth = colour ? 24 : 8;
  page.dpi = m_planes.xDpi;
  page.imageName = m_target.name;
  return page;
}

RotationPage CImageProcessor::PlanesToTurn() const {
  RotationPage page;
  page.gray = m_planes.gray.Empty() ? nullptr : m_planes.gray.Data();
  page.color = m_planes.color.Empty() ? nullptr : m_planes.color.Data();
  page.width = m_planes.width;
  page.height = m_planes.height;
  page.bitCount = m_planes.bitCount;
  page.srcBitCount = m_planes.srcBitCount;
  page.xDpi = m_planes.xDpi;
  page.yDpi = m_planes.yDpi;
  return page;
}

// For a colour result the grey plane is computed into the caller's `grey`, which must outlive the
// view; with a null `grey` the view has no grey plane. An 8-bit result is shown directly and
// `grey` is not touched.
PageView CImageProcessor::ResultView(ImageBuffer* grey) {
  PageView page;
  page.width = m_result.page.width;
  page.height = m_result.page.height;
  page.dpi = m_planes.xDpi;
  page.imageName = m_target.name;
  // An empty result gives a view with null planes.
  if (m_result.page.Empty()) return page;
  if (m_result.page.bitCount == 24) {
    page.color = m_result.page.Data();
    page.bitDepth = 24;
    if (grey) {
      GreyFromColour(m_result.page, *grey);
      page.gray = grey->Data();
    }
  } else {
    page.gray = m_result.page.Data();
    page.bitDepth = 8;
  }
  return page;
}

// On failure the bytes are left empty, which makes a later DecodeIntoPlanes return false at its
// first test.
bool CImageProcessor::ReadWholeFile(const fs::path& path) {
  Free(m_source.bytes);
  m_source.size = 0;
  if (path.empty()) return false;
  if (!ReadFileBytes(path, m_source.bytes, kMaxSourceFileBytes)) {
    Free(m_source.bytes);
    LogDebug("%s cannot be read\r\n", PathToUtf8(path).c_str());
    return false;
  }
  m_source.size = static_cast<int64_t>(m_source.bytes.size());
  return true;
}

bool CImageProcessor::LoadImageFile(const fs::path& path, bool firstLoad) {
  try {
    return DecodeIntoPlanes(path, firstLoad);
  } catch (const std::exception& ex) {  // out of memory: the page is not taken
    LogDebug("%s: %s\r\n", PathToUtf8(path).c_str(), ex.what());
    // The exception may come between filling one plane and the other, so both are dropped rather
    // than left half made.
    Free(m_planes.gray);
    Free(m_planes.color);
    return false;
  }
}

// Decodes the current frame from the bytes that ReadWholeFile has put in memory; `path` serves for
// the existence test, the type and the log. On success the grey plane, the colour plane or both
// are filled and `bitCount` is 8 whatever the source depth.
bool CImageProcessor::DecodeIntoPlanes(const fs::path& path, bool firstLoad) {
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::status(path, ec)) || m_source.bytes.empty()) return false;
  if (firstLoad) {
    m_source.type = SourceTypeFromPath(path);
    m_source.frameCount = 1;
    m_source.frameIndex = 0;
  }
  const bool tiff = m_source.type == kSourceTiff;
  // Evaluated at each call, so it sees the frame count read from the decoder further down. With 3
  // frames, index 2 is the last: 2 + 1 >= 3.
  auto lastFrame = [&] { return m_source.frameIndex + 1 >= m_source.frameCount; };
  // A page refused after decoding gives up the file bytes only on the last frame; before that the
  // following frames still need them.
  auto failAfterDecoding = [&] {
    if (lastFrame()) {
      Free(m_source.bytes);
      m_source.size = 0;
    }
    return false;
  };

  BmpImage bmp;
  m_source.decoder.SelectFrame(tiff ? std::max(m_source.frameIndex, 0) : 0);
  if (!m_source.decoder.Decode(m_source.bytes, FormatOfSourceType(m_source.type), bmp)) {
    LogDebug("%s: %s\r\n", PathToUtf8(path).c_str(), m_source.decoder.Error().c_str());
    return false;
  }
  if (tiff) {
    // Every frame keeps its own compression, so a mixed document loses no
    // page when it is written back.
    m_source.tiffCompression = m_source.decoder.TiffCompression();
    // Set on the first load only; later frames go by the same count.
    if (firstLoad) m_source.frameCount = m_source.decoder.FrameCount();
  }
  if (bmp.Empty()) return false;

  m_source.bmfh = bmp.fileHeader;
  m_source.bmi.header = bmp.infoHeader;
  m_source.bmi.colours[0] = bmp.palette.empty() ? BmpPaletteEntry{} : bmp.palette[0];
  const int bits = bmp.BitCount();
  // Refused before the planes are touched, so they still hold what they held.
  if (bits != 1 && bits != 8 && bits != 24 && bits != 32) {
    LogDebug("%s: a %d-bit page is not processed\r\n", PathToUtf8(path).c_str(), bits);
    return failAfterDecoding();
  }

  m_planes.xDpi = m_source.decoder.XDpi();
  m_planes.yDpi = m_source.decoder.YDpi();
  const int width = bmp.Width(), height = bmp.Height();
  m_planes.width = width;
  m_planes.height = height;
  m_planes.bitCount = bits;
  // Keeps the depth of the source after `bitCount` has become 8; 32 bits count as 24 because the
  // fourth byte is dropped.
  m_planes.srcBitCount = bits == 32 ? 24 : bits;

  // Freed before the new planes are made, so that two pages are not held at once and a grey source
  // leaves no colour plane of the page before.
  Free(m_planes.gray);
  Free(m_planes.color);
  const uint32_t pixelOffset = bmp.PixelOffset();
  if (bits == 8) {
    // The rows become the grey plane as they are; a full palette maps them.
    const bool fullPalette = pixelOffset == kBmpHeadersSize + 256 * 4;
    m_planes.gray.width = width;
    m_planes.gray.height = height;
    m_planes.gray.bitCount = 8;
    m_planes.gray.pixels = std::move(bmp.pixels);
    if (fullPalette) {
      LevelTable lut;
      for (int i = 0; i < 256; ++i)
        lut[i] = GreyOf(bmp.palette[i].blue, bmp.palette[i].green, bmp.palette[i].red);
      bool identity = true;
      // When each entry maps to its own index, the pass over the pixels is skipped.
      for (int i = 0; i < 256; ++i) identity = identity && lut[i] == i;
      if (!identity) ApplyTable(m_planes.gray.pixels.data(), m_planes.gray.pixels.size(), lut);
    }
  } else if (bits == 1) {
    // A palette shorter than two entries counts the missing ones as black.
    auto greyOfEntry = [&](size_t i) {
      return i < bmp.palette.size() ? GreyOf(bmp.palette[i].blue, bmp.palette[i].green, bmp.palette[i].red)
                                    : uint8_t{0};
    };
    GreyFromBilevel(bmp.pixels.data(), bmp.Stride(), width, height, greyOfEntry(0), greyOfEntry(1),
                    m_planes.gray);
    m_planes.bitCount = 8;
  } else if (bits == 24) {
    m_planes.color.width = width;
    m_planes.color.height = height;
    m_planes.color.bitCount = 24;
    m_planes.color.pixels = std::move(bmp.pixels);
    // With `colourOnly` the grey plane stays empty, and the views show it as null.
    if (!m_source.colourOnly) GreyFromColour(m_planes.color, m_planes.gray);
    m_planes.bitCount = 8;
  } else {
    m_planes.color = ImageBuffer(width, height, 24);
    const int64_t srcStride = bmp.Stride();
    for (int y = 0; y < height; ++y) {
      // The rows are addressed separately because source and target strides differ; the 64-bit
      // stride keeps the offset from overflowing on large pages.
      const uint8_t* src = bmp.pixels.data() + y * srcStride;
      uint8_t* dst = m_planes.color.Row(y);
      for (int x = 0; x < width; ++x, src += 4, dst += 3) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
    }
    if (!m_source.colourOnly) GreyFromColour(m_planes.color, m_planes.gray);
    m_planes.bitCount = 8;
  }
  // Set after the branches, since making a new buffer inside them would discard a resolution set
  // earlier.
  m_planes.gray.xDpi = m_planes.color.xDpi = m_planes.xDpi;
  m_planes.gray.yDpi = m_planes.color.yDpi = m_planes.yDpi;

  m_source.bmpHeader = bmp.HeaderBytes();
  m_source.bmpHeaderSize = static_cast<int32_t>(pixelOffset);
  if (lastFrame()) {
    Free(m_source.bytes);
    m_source.size = 0;
  }
  return true;
}

// The index has to move before loading, as it selects the frame. The file type and frame count of
// the first load are kept; when the frame fails, the temporary frames are removed.
bool CImageProcessor::LoadNextFrame(const fs::path& path) {
  if (!HasMoreFrames()) return false;
  ReleaseBuffers(true);
  ++m_source.frameIndex;
  if (LoadImageFile(path, false)) return true;
  RemoveTempFrames();
  return false;
}

// Returns true in every case, also without a result or after an exception, so the answer does not
// tell whether the planes changed.
bool CImageProcessor::PromoteResult() {
  try {
    CopyResultToPlanes();
  } catch (const std::exception& ex) {  // out of memory: the planes stay as they were
    LogDebug("PromoteResult: %s\r\n", ex.what());
  }
  return true;
}

void CImageProcessor::CopyResultToPlanes() {
  if (!HasResult()) return;
  // Read before the moves and ClearResult, after which the result can no longer be asked for its
  // size.
  const int width = m_result.page.width, height = m_result.page.height;
  if (m_result.outputBits == 24 && m_result.page.bitCount == 24) {
    // The grey plane first: should it fail, the planes stay as they were.
    ImageBuffer grey;
    GreyFromColour(m_result.page, grey);
    m_planes.color = std::move(m_result.page);
    m_planes.gray = std::move(grey);
  } else if (m_result.page.bitCount == 8) {
    // A colour plane of the same size stays beside the new grey plane and is not recomputed from
    // it.
    m_planes.gray = std::move(m_result.page);
    // A colour plane of another size no longer describes the page: the steps
    // that take it along would read it at the new size.
    if (m_planes.color.width != width || m_planes.color.height != height) Free(m_planes.color);
  } else {
    return;  // a result of a depth that does not fit the pass: the planes stay
  }
  ClearResult();
  m_planes.gray.xDpi = m_planes.color.xDpi = m_planes.xDpi;
  m_planes.gray.yDpi = m_planes.color.yDpi = m_planes.yDpi;
  m_planes.width = width;
  m_planes.height = height;
}

}  // namespace velodoc
