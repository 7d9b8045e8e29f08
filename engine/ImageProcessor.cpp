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
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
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
    default: return ImageFormat::kJpeg;
  }
}

}  // namespace

int32_t SourceTypeFromPath(const fs::path& path) {
  const std::string s = PathToUtf8(path);
  if (CodePointCount(s) <= 4) return kSourceShortName;
  if (EndsWithNoCase(s, "tif") || EndsWithNoCase(s, "tiff")) return kSourceTiff;
  if (EndsWithNoCase(s, "png")) return kSourcePng;
  if (EndsWithNoCase(s, "bmp")) return kSourceBmp;
  return kSourceJpeg;
}

void SetOutputExtension(fs::path& path, int32_t type) {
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

void CImageProcessor::ReleaseBuffers(bool keepFileBytes) {
  for (ImageBuffer* b :
       {&m_gray, &m_mask, &m_color, &m_levelled, &m_result, &m_keptGray, &m_keptColor,
        &m_borderGreyComparison.page, &m_borderColourComparison.page, &m_holeColourComparison.page})
    Free(*b);
  Free(m_bmpHeader);
  m_nBmpHeaderSize = 0;
  if (!keepFileBytes) {
    Free(m_fileData);
    m_nFileSize = 0;
  }
}

PageView CImageProcessor::PlanesView(bool colour) {
  PageView page;
  page.gray = m_gray.Empty() ? nullptr : m_gray.Data();
  page.color = m_color.Empty() ? nullptr : m_color.Data();
  page.width = m_nWidth;
  page.height = m_nHeight;
  page.bitDepth = colour ? 24 : 8;
  page.dpi = m_nXDpi;
  page.imageName = m_strOutName;
  return page;
}

RotationPage CImageProcessor::PlanesToTurn() const {
  RotationPage page;
  page.gray = m_gray.Empty() ? nullptr : m_gray.Data();
  page.color = m_color.Empty() ? nullptr : m_color.Data();
  page.width = m_nWidth;
  page.height = m_nHeight;
  page.bitCount = m_nBitCount;
  page.srcBitCount = m_nSrcBitCount;
  page.xDpi = m_nXDpi;
  page.yDpi = m_nYDpi;
  return page;
}

PageView CImageProcessor::ResultView(ImageBuffer* grey) {
  PageView page;
  page.width = m_result.width;
  page.height = m_result.height;
  page.dpi = m_nXDpi;
  page.imageName = m_strOutName;
  if (m_result.Empty()) return page;
  if (m_result.bitCount == 24) {
    page.color = m_result.Data();
    page.bitDepth = 24;
    if (grey) {
      GreyFromColour(m_result, *grey);
      page.gray = grey->Data();
    }
  } else {
    page.gray = m_result.Data();
    page.bitDepth = 8;
  }
  return page;
}

bool CImageProcessor::ReadWholeFile(const fs::path& path) {
  Free(m_fileData);
  m_nFileSize = 0;
  if (path.empty()) return false;
  if (!ReadFileBytes(path, m_fileData, kMaxSourceFileBytes)) {
    Free(m_fileData);
    LogDebug("%s cannot be read\r\n", PathToUtf8(path).c_str());
    return false;
  }
  m_nFileSize = static_cast<int64_t>(m_fileData.size());
  return true;
}

bool CImageProcessor::LoadImageFile(const fs::path& path, bool firstLoad) {
  try {
    return DecodeIntoPlanes(path, firstLoad);
  } catch (const std::exception& ex) {  // out of memory: the page is not taken
    LogDebug("%s: %s\r\n", PathToUtf8(path).c_str(), ex.what());
    Free(m_gray);
    Free(m_color);
    return false;
  }
}

bool CImageProcessor::DecodeIntoPlanes(const fs::path& path, bool firstLoad) {
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::status(path, ec)) || m_fileData.empty()) return false;
  if (firstLoad) {
    m_nSrcType = SourceTypeFromPath(path);
    m_nFrameCount = 1;
    m_nFrameIndex = 0;
  }
  const bool tiff = m_nSrcType == kSourceTiff;
  auto lastFrame = [&] { return m_nFrameIndex + 1 >= m_nFrameCount; };
  auto failAfterDecoding = [&] {
    if (lastFrame()) {
      Free(m_fileData);
      m_nFileSize = 0;
    }
    return false;
  };

  BmpImage bmp;
  m_image.SelectFrame(tiff ? std::max(m_nFrameIndex, 0) : 0);
  if (!m_image.Decode(m_fileData, FormatOfSourceType(m_nSrcType), bmp)) {
    LogDebug("%s: %s\r\n", PathToUtf8(path).c_str(), m_image.Error().c_str());
    return false;
  }
  if (tiff) {
    // Every frame keeps its own compression, so a mixed document loses no
    // page when it is written back.
    m_nTiffCompression = m_image.TiffCompression();
    if (firstLoad) m_nFrameCount = m_image.FrameCount();
  }
  if (bmp.Empty()) return false;

  m_bmfh = bmp.fileHeader;
  m_bmi.header = bmp.infoHeader;
  m_bmi.colours[0] = bmp.palette.empty() ? BmpPaletteEntry{} : bmp.palette[0];
  const int bits = bmp.BitCount();
  if (bits != 1 && bits != 8 && bits != 24 && bits != 32) {
    LogDebug("%s: a %d-bit page is not processed\r\n", PathToUtf8(path).c_str(), bits);
    return failAfterDecoding();
  }

  m_nXDpi = m_image.XDpi();
  m_nYDpi = m_image.YDpi();
  const int width = bmp.Width(), height = bmp.Height();
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = bits;
  m_nSrcBitCount = bits == 32 ? 24 : bits;

  Free(m_gray);
  Free(m_color);
  const uint32_t pixelOffset = bmp.PixelOffset();
  if (bits == 8) {
    // The rows become the grey plane as they are; a full palette maps them.
    const bool fullPalette = pixelOffset == kBmpHeadersSize + 256 * 4;
    m_gray.width = width;
    m_gray.height = height;
    m_gray.bitCount = 8;
    m_gray.pixels = std::move(bmp.pixels);
    if (fullPalette) {
      uint8_t lut[256];
      for (int i = 0; i < 256; ++i)
        lut[i] = GreyOf(bmp.palette[i].blue, bmp.palette[i].green, bmp.palette[i].red);
      bool identity = true;
      for (int i = 0; i < 256; ++i) identity = identity && lut[i] == i;
      if (!identity)
        for (uint8_t& v : m_gray.pixels) v = lut[v];
    }
  } else if (bits == 1) {
    // A palette shorter than two entries counts the missing ones as black.
    auto greyOfEntry = [&](size_t i) {
      return i < bmp.palette.size() ? GreyOf(bmp.palette[i].blue, bmp.palette[i].green, bmp.palette[i].red)
                                    : uint8_t{0};
    };
    GreyFromBilevel(bmp.pixels.data(), bmp.Stride(), width, height, greyOfEntry(0), greyOfEntry(1), m_gray);
    m_nBitCount = 8;
  } else if (bits == 24) {
    m_color.width = width;
    m_color.height = height;
    m_color.bitCount = 24;
    m_color.pixels = std::move(bmp.pixels);
    if (!m_bColourOnly) GreyFromColour(m_color, m_gray);
    m_nBitCount = 8;
  } else {
    m_color = ImageBuffer(width, height, 24);
    const int64_t srcStride = bmp.Stride();
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = bmp.pixels.data() + y * srcStride;
      uint8_t* dst = m_color.Row(y);
      for (int x = 0; x < width; ++x, src += 4, dst += 3) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
    }
    if (!m_bColourOnly) GreyFromColour(m_color, m_gray);
    m_nBitCount = 8;
  }
  m_gray.xDpi = m_color.xDpi = m_nXDpi;
  m_gray.yDpi = m_color.yDpi = m_nYDpi;

  m_bmpHeader = bmp.HeaderBytes();
  m_nBmpHeaderSize = static_cast<int32_t>(pixelOffset);
  if (lastFrame()) {
    Free(m_fileData);
    m_nFileSize = 0;
  }
  return true;
}

bool CImageProcessor::LoadNextFrame(const fs::path& path) {
  if (!HasMoreFrames()) return false;
  ReleaseBuffers(true);
  ++m_nFrameIndex;
  if (LoadImageFile(path, false)) return true;
  RemoveTempFrames();
  return false;
}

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
  const int width = m_result.width, height = m_result.height;
  if (m_nOutputBits == 24 && m_result.bitCount == 24) {
    // The grey plane first: should it fail, the planes stay as they were.
    ImageBuffer grey;
    GreyFromColour(m_result, grey);
    m_color = std::move(m_result);
    m_gray = std::move(grey);
  } else if (m_result.bitCount == 8) {
    m_gray = std::move(m_result);
    // A colour plane of another size no longer describes the page: the steps
    // that take it along would read it at the new size.
    if (m_color.width != width || m_color.height != height) Free(m_color);
  } else {
    return;  // a result of a depth that does not fit the pass: the planes stay
  }
  ClearResult();
  m_gray.xDpi = m_color.xDpi = m_nXDpi;
  m_gray.yDpi = m_color.yDpi = m_nYDpi;
  m_nWidth = width;
  m_nHeight = height;
}

}  // namespace velodoc
