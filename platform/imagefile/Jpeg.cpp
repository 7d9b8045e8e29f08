// JPEG over libjpeg-turbo. libjpeg's own error handler ends the process, so
// every codec object gets an error manager that jumps back here; warnings stay
// silent. Only plain C structures live between setjmp and the library calls,
// and every C++ object of these functions is built before setjmp, so a jump
// never skips a destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/imagefile/Codecs.h"

namespace velodoc::codecs {

namespace {

// More scans than this in a progressive file only serve to make decoding slow.
constexpr int kMaxJpegScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int warnings;      // corrupt-data warnings, which libjpeg otherwise only prints
  bool missingData;  // a scan ended before its picture data did
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  ++err->warnings;
  // The entropy decoder pads a scan that stops early with zeros and only
  // warns: a single-scan page would come out grey below the break. A short
  // last block row, or a refinement scan of a progressive file that stops a
  // little early, leaves the page as it looks, and is let through.
  const int code = cinfo->err->msg_code;
  if ((code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) && cinfo->is_decompressor) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const bool singleScan = !d->progressive_mode && d->comps_in_scan == d->num_components;
    const auto tolerance = static_cast<JDIMENSION>(2 * d->max_v_samp_factor * DCTSIZE);
    if (singleScan && d->output_scanline + tolerance < d->output_height) err->missingData = true;
  }
}
void OnOutput(j_common_ptr) {}

void InstallErrorManager(j_common_ptr cinfo, ErrorManager& err) {
  cinfo->err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.pub.output_message = OnOutput;
  err.message[0] = '\0';
  err.warnings = 0;
  err.missingData = false;
}

// Source: the file in memory. Running out of data feeds an end-of-image
// marker, as libjpeg expects, and is noted: see DataWasMissing.
struct MemorySource {
  jpeg_source_mgr pub;
  const uint8_t* data;
  size_t size;
  bool truncated;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  src->truncated = true;
  src->pub.next_input_byte = kEndOfImage;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}
void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = cinfo->src;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}
void TermSource(j_decompress_ptr) {}

// Called while libjpeg reads and decodes. Stops a file that only serves to
// make decoding slow: too many scans, or picture data already found missing
// (a few bytes claiming a large page would otherwise be decoded to the end
// before failing).
void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  const auto* src = reinterpret_cast<const MemorySource*>(d->src);
  const char* why = nullptr;
  if (d->input_scan_number > kMaxJpegScans) why = "too many scans";
  if (err->missingData || (src && src->truncated && err->warnings > 0)) why = "the JPEG data is truncated";
  if (why) {
    std::snprintf(err->message, sizeof err->message, "%s", why);
    std::longjmp(err->jump, 1);
  }
}

// Huffman coding spends at least one bit on every block's DC value, so a file
// holds at least one byte per eight MCUs: a few bytes claiming a large page
// are refused before the page is allocated. (Arithmetic coding can be
// shorter and is not judged.)
bool HoldsItsBlocks(const jpeg_decompress_struct& c, size_t fileSize) {
  if (c.arith_code || c.max_h_samp_factor <= 0 || c.max_v_samp_factor <= 0) return true;
  const uint64_t mcuWidth = 8u * static_cast<unsigned>(c.max_h_samp_factor);
  const uint64_t mcuHeight = 8u * static_cast<unsigned>(c.max_v_samp_factor);
  const uint64_t mcus =
      ((c.image_width + mcuWidth - 1) / mcuWidth) * ((c.image_height + mcuHeight - 1) / mcuHeight);
  return fileSize >= mcus / 8;
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  MemorySource src;
  jpeg_progress_mgr progress;
};

// What a jump back from libjpeg reports: the library's own message, else
// `fallback`.
const char* JumpMessage(const ErrorManager& err, const char* fallback) {
  return err.message[0] ? err.message : fallback;
}

// Gives up on a decoder: frees libjpeg's state and reports why. Returns false
// for the caller to return.
bool Abandon(Decoder& d, std::string_view why, std::string& error) {
  jpeg_destroy_decompress(&d.cinfo);
  error = why;
  return false;
}

// After jpeg_create_decompress: the memory limit, the in-memory source (its
// bytes are set by the caller) and the progress monitor.
void AttachSourceAndProgress(Decoder& d) {
  d.cinfo.mem->max_memory_to_use = 2 * kMaxDecodedImageBytes;
  d.src.pub.init_source = InitSource;
  d.src.pub.fill_input_buffer = FillInputBuffer;
  d.src.pub.skip_input_data = SkipInputData;
  d.src.pub.resync_to_restart = jpeg_resync_to_restart;
  d.src.pub.term_source = TermSource;
  d.cinfo.src = &d.src.pub;
  d.progress.progress_monitor = OnProgress;
  d.cinfo.progress = &d.progress;
}

// Picture data is missing when the only scan stopped well before the page's
// end (at a marker or at the end of the file), or when the file ran out
// before its end-of-image marker
// and the decoder warned or, with several scans, not every coefficient got
// its final refinement. So a file missing only its last marker still
// decodes; one cut anywhere in the picture does not.
bool DataWasMissing(const Decoder& d) {
  if (d.err.missingData) return true;
  if (!d.src.truncated) return false;
  if (d.err.warnings > 0) return true;
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&d.cinfo))) return false;
  if (!d.cinfo.progressive_mode || !d.cinfo.coef_bits) return true;
  for (int c = 0; c < d.cinfo.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (d.cinfo.coef_bits[c][k] != 0) return true;
  return false;
}

// Destination: a growing byte vector.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
};

bool GrowDestination(VectorDestination* dest, size_t newSize) {
  try {
    dest->out->resize(newSize);
    return true;
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const size_t start = std::max<size_t>(dest->out->size(), 1 << 16);
  if (!GrowDestination(dest, start)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const size_t used = dest->out->size();
  if (!GrowDestination(dest, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}
void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  VectorDestination dest;
};

// After jpeg_create_compress: the growing byte vector as destination.
void AttachDestination(Encoder& e, std::vector<uint8_t>& out) {
  e.dest.out = &out;
  e.dest.pub.init_destination = InitDestination;
  e.dest.pub.empty_output_buffer = EmptyOutputBuffer;
  e.dest.pub.term_destination = TermDestination;
  e.cinfo.dest = &e.dest.pub;
}

bool Abandon(Encoder& e, std::string_view why, std::string& error) {
  jpeg_destroy_compress(&e.cinfo);
  error = why;
  return false;
}

inline uint8_t Mul255(int a, int b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// A decoder in its first state: zeroed, with its error manager (before
// setjmp).
void ClearDecoder(Decoder& d) {
  std::memset(&d, 0, sizeof d);
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&d.cinfo), d.err);
}

// After setjmp: libjpeg's state over `data` in memory.
void StartDecoder(Decoder& d, std::span<const uint8_t> data) {
  jpeg_create_decompress(&d.cinfo);
  AttachSourceAndProgress(d);
  d.src.pub.next_input_byte = data.data();
  d.src.pub.bytes_in_buffer = data.size();
}

// Reads the header of the data attached to `d` (after its setjmp): the
// page's limits, the output colour space (grey, CMYK or BGR) and the
// resolution. False, with the reason, for a page the data cannot hold.
bool ReadHeader(Decoder& d, size_t dataSize, FrameInfo& info, std::string& why) {
  jpeg_read_header(&d.cinfo, TRUE);
  const bool grey = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
  if (!FitsDecodeLimits(d.cinfo.image_width, d.cinfo.image_height, grey ? 8 : 24, &why)) return false;
  if (!HoldsItsBlocks(d.cinfo, dataSize)) {
    why = "the JPEG data is truncated: too short for its page size";
    return false;
  }
  d.cinfo.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGR);

  double xDensity = 0, yDensity = 0;
  if (d.cinfo.density_unit == 1) {
    xDensity = d.cinfo.X_density;
    yDensity = d.cinfo.Y_density;
  } else if (d.cinfo.density_unit == 2) {
    xDensity = d.cinfo.X_density * 2.54;
    yDensity = d.cinfo.Y_density * 2.54;
  }
  info.xDpi = DpiFromDotsPerInch(xDensity, &info.xDpiStored);
  info.yDpi = DpiFromDotsPerInch(yDensity, &info.yDpiStored);
  return true;
}

// A single Huffman-coded scan holding every component whose data runs,
// past restart markers only, into the end-of-image marker: complete as a
// file, so decoding it would not find its data missing. Anything else
// (several scans, arithmetic coding, a file that ends early or holds other
// markers) is left to a decode.
bool ScanRunsToItsEnd(const Decoder& d) {
  const jpeg_decompress_struct& c = d.cinfo;
  if (c.progressive_mode || c.arith_code || c.comps_in_scan != c.num_components || d.src.truncated)
    return false;
  const uint8_t* p = d.src.pub.next_input_byte;
  const uint8_t* end = p + d.src.pub.bytes_in_buffer;
  while (p < end) {
    p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
    if (p == nullptr || p + 1 >= end) return false;
    const uint8_t marker = p[1];
    if (marker == 0x00 || marker == 0xFF || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)) {
      p += marker == 0xFF ? 1 : 2;
      continue;
    }
    return marker == JPEG_EOI;
  }
  return false;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error) {
  std::vector<uint8_t> cmykRow;  // built before setjmp: see the file comment
  std::string why;
  Decoder d;
  ClearDecoder(d);
  if (setjmp(d.err.jump)) return Abandon(d, JumpMessage(d.err, "the JPEG data is corrupt"), error);
  StartDecoder(d, data);

  if (!ReadHeader(d, data.size(), info, why)) return Abandon(d, why, error);
  const bool grey = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
  const int bits = grey ? 8 : 24;

  const int width = static_cast<int>(d.cinfo.image_width), height = static_cast<int>(d.cinfo.image_height);
  bool allocated = out.Allocate(width, height, bits, grey ? GreyPalette() : std::vector<BmpPaletteEntry>{},
                                info.xDpi, info.yDpi, &why);
  if (allocated && cmyk) {
    try {
      cmykRow.resize(static_cast<size_t>(width) * 4);
    } catch (const std::bad_alloc&) {
      allocated = false;
      why = "out of memory";
    }
  }
  if (!allocated) return Abandon(d, why, error);

  jpeg_start_decompress(&d.cinfo);
  if (static_cast<int>(d.cinfo.output_width) != width || static_cast<int>(d.cinfo.output_height) != height)
    return Abandon(d, "unexpected JPEG output size", error);
  const bool adobeInverted = d.cinfo.saw_Adobe_marker;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    const int top = static_cast<int>(d.cinfo.output_scanline);
    if (cmyk) {
      JSAMPROW row = cmykRow.data();
      jpeg_read_scanlines(&d.cinfo, &row, 1);
      uint8_t* dst = out.Row(height - 1 - top);
      for (int x = 0; x < width; ++x) {
        int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2], k = cmykRow[4 * x + 3];
        if (!adobeInverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        dst[3 * x] = Mul255(y, k);
        dst[3 * x + 1] = Mul255(m, k);
        dst[3 * x + 2] = Mul255(c, k);
      }
    } else {
      JSAMPROW rows[16];
      const int n = std::min<int>(16, height - top);
      for (int i = 0; i < n; ++i) rows[i] = out.Row(height - 1 - (top + i));
      jpeg_read_scanlines(&d.cinfo, rows, static_cast<JDIMENSION>(n));
    }
  }
  if (DataWasMissing(d)) return Abandon(d, "the JPEG data is truncated", error);
  jpeg_finish_decompress(&d.cinfo);
  jpeg_destroy_decompress(&d.cinfo);
  return true;
}

bool MeasureJpeg(std::span<const uint8_t> data, int& width, int& height, FrameInfo& info,
                 std::string& error) {
  std::vector<uint8_t> row;  // built before setjmp: see the file comment
  std::string why;
  Decoder d;
  ClearDecoder(d);
  if (setjmp(d.err.jump)) return Abandon(d, JumpMessage(d.err, "the JPEG data is corrupt"), error);
  StartDecoder(d, data);
  if (!ReadHeader(d, data.size(), info, why)) return Abandon(d, why, error);
  width = static_cast<int>(d.cinfo.image_width);
  height = static_cast<int>(d.cinfo.image_height);
  if (ScanRunsToItsEnd(d)) {
    jpeg_destroy_decompress(&d.cinfo);
    return true;
  }
  // Every coefficient is still decoded (a damaged scan fails as in
  // DecodeJpeg); only the DC term of the luminance becomes pixels.
  if (d.cinfo.out_color_space != JCS_CMYK) d.cinfo.out_color_space = JCS_GRAYSCALE;
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = 8;
  d.cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d.cinfo);
  row.resize(static_cast<size_t>(d.cinfo.output_width) * static_cast<size_t>(d.cinfo.output_components));
  JSAMPROW rows[1] = {row.data()};
  while (d.cinfo.output_scanline < d.cinfo.output_height) jpeg_read_scanlines(&d.cinfo, rows, 1);
  if (DataWasMissing(d)) return Abandon(d, "the JPEG data is truncated", error);
  jpeg_finish_decompress(&d.cinfo);
  jpeg_destroy_decompress(&d.cinfo);
  return true;
}

namespace {

// How rows reach the encoder: straight from the page, or converted through
// its palette into `rowBuffer` (grey when every entry is grey).
struct EncodePlan {
  bool indexed = false;
  bool greyOut = false;
  bool direct = true;
  const BmpPaletteEntry* palette = nullptr;
  uint8_t* rowBuffer = nullptr;
  uint8_t* indices = nullptr;
};

bool RunEncoder(Encoder& e, const BmpView& page, int quality, const EncodePlan& plan,
                std::vector<uint8_t>& out, std::string& error) {
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&e.cinfo), e.err);
  if (setjmp(e.err.jump)) return Abandon(e, JumpMessage(e.err, "JPEG encoding failed"), error);
  jpeg_create_compress(&e.cinfo);
  AttachDestination(e, out);
  e.cinfo.image_width = static_cast<JDIMENSION>(page.width);
  e.cinfo.image_height = static_cast<JDIMENSION>(page.height);
  if (plan.indexed) {
    e.cinfo.input_components = plan.greyOut ? 1 : 3;
    e.cinfo.in_color_space = plan.greyOut ? JCS_GRAYSCALE : JCS_EXT_BGR;
  } else {
    e.cinfo.input_components = page.bitCount == 32 ? 4 : 3;
    e.cinfo.in_color_space = page.bitCount == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  }
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, std::clamp(quality, 1, 100), TRUE);
  e.cinfo.write_JFIF_header = TRUE;
  e.cinfo.density_unit = 1;
  e.cinfo.X_density = static_cast<UINT16>(std::clamp(page.xDpi, 1, 65535));
  e.cinfo.Y_density = static_cast<UINT16>(std::clamp(page.yDpi, 1, 65535));
  jpeg_start_compress(&e.cinfo, TRUE);
  const int height = page.height;
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    const int top = static_cast<int>(e.cinfo.next_scanline);
    if (plan.direct) {
      JSAMPROW rows[16];
      const int n = std::min<int>(16, height - top);
      for (int i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(page.Row(height - 1 - (top + i)));
      jpeg_write_scanlines(&e.cinfo, rows, static_cast<JDIMENSION>(n));
    } else {
      ExpandIndices(page, height - 1 - top, plan.indices);
      for (int x = 0; x < page.width; ++x) {
        const BmpPaletteEntry& c = plan.palette[plan.indices[x]];
        if (plan.greyOut) {
          plan.rowBuffer[x] = c.blue;
        } else {
          plan.rowBuffer[3 * x] = c.blue;
          plan.rowBuffer[3 * x + 1] = c.green;
          plan.rowBuffer[3 * x + 2] = c.red;
        }
      }
      JSAMPROW row = plan.rowBuffer;
      jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
  }
  jpeg_finish_compress(&e.cinfo);
  jpeg_destroy_compress(&e.cinfo);
  return true;
}

}  // namespace

bool EncodeJpeg(const BmpView& page, int quality, std::vector<uint8_t>& out, std::string& error) {
  EncodePlan plan;
  plan.indexed = page.bitCount <= 8;
  const std::vector<BmpPaletteEntry> palette =
      plan.indexed ? FullPalette(page) : std::vector<BmpPaletteEntry>{};
  plan.greyOut = plan.indexed && IsAllGrey(palette);
  plan.direct = !plan.indexed || (page.bitCount == 8 && IsGreyRamp(palette));
  std::vector<uint8_t> rowBuffer, indices;
  if (!plan.direct) {
    rowBuffer.resize(static_cast<size_t>(page.width) * (plan.greyOut ? 1 : 3));
    indices.resize(static_cast<size_t>(page.width));
    plan.palette = palette.data();
    plan.rowBuffer = rowBuffer.data();
    plan.indices = indices.data();
  }
  out.clear();
  out.reserve(static_cast<size_t>(page.width) * page.height / 4 + 4096);
  Encoder e;
  std::memset(&e, 0, sizeof e);
  return RunEncoder(e, page, quality, plan, out, error);
}

namespace {

bool RunStripDecoder(Decoder& d, std::span<const uint8_t> tables, uint32_t rowsPerStrip, bool rgbData,
                     const JpegStripReader& reader, std::vector<uint8_t>& strip, BmpImage& out,
                     std::string& error) {
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&d.cinfo), d.err);
  if (setjmp(d.err.jump)) return Abandon(d, JumpMessage(d.err, "the JPEG strip data is corrupt"), error);
  jpeg_create_decompress(&d.cinfo);
  AttachSourceAndProgress(d);
  if (!tables.empty()) {
    d.src.pub.next_input_byte = tables.data();
    d.src.pub.bytes_in_buffer = tables.size();
    if (jpeg_read_header(&d.cinfo, FALSE) != JPEG_HEADER_TABLES_ONLY)
      return Abandon(d, "bad JPEG tables", error);
  }
  const int width = out.Width(), height = out.Height();
  const bool grey = out.BitCount() == 8;
  for (uint32_t top = 0, index = 0; top < static_cast<uint32_t>(height); top += rowsPerStrip, ++index) {
    const uint32_t rows = std::min<uint32_t>(rowsPerStrip, static_cast<uint32_t>(height) - top);
    if (!reader.read(reader.context, index, strip) || strip.empty())
      return Abandon(d, "a JPEG strip cannot be read", error);
    d.src.pub.next_input_byte = strip.data();
    d.src.pub.bytes_in_buffer = strip.size();
    d.src.truncated = false;
    d.err.warnings = 0;
    d.err.missingData = false;
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.num_components != (grey ? 1 : 3) || static_cast<int>(d.cinfo.image_width) != width ||
        d.cinfo.image_height < rows)
      return Abandon(d, "a JPEG strip does not fit its page", error);
    if (!grey) d.cinfo.jpeg_color_space = rgbData ? JCS_RGB : JCS_YCbCr;
    d.cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < rows) {
      JSAMPROW ptrs[16];
      const uint32_t done = d.cinfo.output_scanline;
      const uint32_t n = std::min<uint32_t>(16, rows - done);
      for (uint32_t i = 0; i < n; ++i) ptrs[i] = out.Row(height - 1 - static_cast<int>(top + done + i));
      jpeg_read_scanlines(&d.cinfo, ptrs, n);
    }
    if (DataWasMissing(d)) return Abandon(d, "a JPEG strip is truncated", error);
    if (d.cinfo.output_scanline < d.cinfo.output_height)
      jpeg_abort_decompress(&d.cinfo);  // keeps the tables
    else
      jpeg_finish_decompress(&d.cinfo);
  }
  jpeg_destroy_decompress(&d.cinfo);
  return true;
}

bool RunStripEncoder(Encoder& e, const BmpView& page, uint32_t rowsPerStrip, int quality,
                     const JpegStripWriter& writer, std::vector<uint8_t>& out, std::string& error) {
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&e.cinfo), e.err);
  if (setjmp(e.err.jump)) return Abandon(e, JumpMessage(e.err, "JPEG strip encoding failed"), error);
  jpeg_create_compress(&e.cinfo);
  AttachDestination(e, out);
  e.cinfo.image_width = static_cast<JDIMENSION>(page.width);
  e.cinfo.image_height = rowsPerStrip;
  const bool grey = page.bitCount == 8;
  e.cinfo.input_components = grey ? 1 : (page.bitCount == 32 ? 4 : 3);
  e.cinfo.in_color_space = grey ? JCS_GRAYSCALE : (page.bitCount == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR);
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, std::clamp(quality, 1, 100), TRUE);
  e.cinfo.write_JFIF_header = FALSE;
  e.cinfo.write_Adobe_marker = FALSE;
  if (!grey) {  // YCbCr 4:2:0, as the page's YCbCrSubsampling says
    e.cinfo.comp_info[0].h_samp_factor = e.cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) e.cinfo.comp_info[c].h_samp_factor = e.cinfo.comp_info[c].v_samp_factor = 1;
  }
  out.clear();
  jpeg_write_tables(&e.cinfo);  // the strips that follow leave them out
  if (!writer.tables(writer.context, out.data(), out.size()))
    return Abandon(e, "the JPEG tables cannot be stored", error);
  const int height = page.height;
  for (uint32_t top = 0, index = 0; top < static_cast<uint32_t>(height); top += rowsPerStrip, ++index) {
    const uint32_t rows = std::min<uint32_t>(rowsPerStrip, static_cast<uint32_t>(height) - top);
    e.cinfo.image_height = rows;
    out.clear();
    jpeg_start_compress(&e.cinfo, FALSE);
    while (e.cinfo.next_scanline < rows) {
      JSAMPROW ptrs[16];
      const uint32_t done = e.cinfo.next_scanline;
      const uint32_t n = std::min<uint32_t>(16, rows - done);
      for (uint32_t i = 0; i < n; ++i)
        ptrs[i] = const_cast<JSAMPROW>(page.Row(height - 1 - static_cast<int>(top + done + i)));
      jpeg_write_scanlines(&e.cinfo, ptrs, n);
    }
    jpeg_finish_compress(&e.cinfo);
    if (!writer.strip(writer.context, index, out.data(), out.size()))
      return Abandon(e, "a JPEG strip cannot be written", error);
  }
  jpeg_destroy_compress(&e.cinfo);
  return true;
}

}  // namespace

bool DecodeJpegStrips(std::span<const uint8_t> tables, uint32_t rowsPerStrip, bool rgbData,
                      const JpegStripReader& reader, BmpImage& out, std::string& error) {
  std::vector<uint8_t> strip;  // built before setjmp: see the file comment
  Decoder d;
  std::memset(&d, 0, sizeof d);
  return RunStripDecoder(d, tables, std::max<uint32_t>(rowsPerStrip, 1), rgbData, reader, strip, out, error);
}

bool EncodeJpegStrips(const BmpView& page, uint32_t rowsPerStrip, int quality, const JpegStripWriter& writer,
                      std::string& error) {
  std::vector<uint8_t> out;
  out.reserve(1 << 20);
  Encoder e;
  std::memset(&e, 0, sizeof e);
  return RunStripEncoder(e, page, rowsPerStrip, quality, writer, out, error);
}

}  // namespace velodoc::codecs
