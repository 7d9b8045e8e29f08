// Decoding and encoding a 2480 x 3508, 300-DPI colour page through the image
// file kit against libjpeg-turbo and libtiff called directly on the same page
// with the same settings. The kit must stay within 1.15 times the direct
// figures: it decodes straight into the rows of its BMP form and encodes from
// the caller's rows, so the only extra work is the order of the rows (and, for
// TIFF, the byte order of a pixel).
//
//   ./bench_imagefile --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "bench/imagefile/DecodeEncode.h"
#include "bench/imagefile/ScanPage.h"
#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {
namespace {

// The direct loops size their buffers and strips from these figures and never ask the decoded
// file, so they must equal the size ScanLikePage() draws. A page buffer is 2480 * 3508 * 3 =
// 26,099,520 bytes.
constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300, kQuality = 85;

// The page is drawn once, on the first call, and then shared; KitFile makes that call before any
// timed loop starts.
const BmpImage& Page() {
  return ScanLikePage();
}

// Encodes the page in memory, so that the kit and the direct library decode the very same bytes. A
// failure aborts the program, as the benchmarks would have no input.
std::vector<uint8_t> KitFile(ImageFormat format, int compression) {
  std::vector<uint8_t> bytes;
  EncodeOptions options;
  options.jpegQuality = kQuality;
  options.tiffCompression = compression;
  if (!EncodeImage(Page().View(), format, options, bytes)) std::abort();
  return bytes;
}

// ---- Through the kit ----

void KitDecodeEncode(benchmark::State& state, ImageFormat format, int compression) {
  // Made outside the loop, so this encode is not timed.
  const std::vector<uint8_t> file = KitFile(format, compression);
  EncodeOptions options;
  options.jpegQuality = kQuality;
  options.tiffCompression = compression;
  for (auto _ : state) bench::DecodeAndEncode(state, file, format, options);
  state.SetLabel(std::to_string(file.size() / 1024) + " KiB file");
}

void BM_KitJpeg(benchmark::State& s) {
  KitDecodeEncode(s, ImageFormat::kJpeg, 0);
}
void BM_KitTiffLzw(benchmark::State& s) {
  KitDecodeEncode(s, ImageFormat::kTiff, kTiffLzw);
}
void BM_KitTiffJpeg(benchmark::State& s) {
  KitDecodeEncode(s, ImageFormat::kTiff, kTiffJpeg);
}

// ---- libjpeg-turbo directly: BGR rows top-down, the same quality ----

struct JpegError {
  // Must stay the first member: JpegExit gets only a pointer to it and casts that back to the
  // whole struct.
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// lands at the setjmp in BM_DirectJpeg, which must still be running.
void JpegExit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

void BM_DirectJpeg(benchmark::State& state) {
  const std::vector<uint8_t> file = KitFile(ImageFormat::kJpeg, 0);
  for (auto _ : state) {
    // A decoder needs a page buffer: the cheapest there is, not even zeroed.
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{kWidth} * kHeight * 3]);
    jpeg_decompress_struct d;
    JpegError err;
    // jpeg_std_error fills in the whole table, error_exit included, so the override has to come
    // after it.
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegExit;
    // Set before the first call that can fail; a later error in decoding comes back here with a
    // non-zero value and ends the loop.
    if (setjmp(err.jump)) {
      state.SkipWithError("libjpeg");
      break;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header chooses a default output colour space, so this goes after it, and before
    // jpeg_start_decompress, which fixes the output format.
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[16];
      // The library may deliver fewer rows than asked, so the pointers are rebuilt from
      // output_scanline each time. The minimum keeps them inside the buffer: after 219 full groups
      // (3504 rows) just 4 remain.
      const int n = std::min<int>(16, kHeight - static_cast<int>(d.output_scanline));
      for (int i = 0; i < n; ++i) rows[i] = pixels.get() + (d.output_scanline + i) * size_t{kWidth} * 3;
      jpeg_read_scanlines(&d, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);

    jpeg_compress_struct c;
    c.err = jpeg_std_error(&err.pub);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates and grows the output itself; the caller owns
    // it afterwards and releases it with free.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    // Needs in_color_space and input_components already set, and resets quality and density, which
    // therefore follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    c.density_unit = 1;
    c.X_density = c.Y_density = kDpi;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW rows[16];
      const int n = std::min<int>(16, kHeight - static_cast<int>(c.next_scanline));
      for (int i = 0; i < n; ++i) rows[i] = pixels.get() + (c.next_scanline + i) * size_t{kWidth} * 3;
      jpeg_write_scanlines(&c, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    benchmark::DoNotOptimize(mem);
    std::free(mem);
  }
}

// ---- libtiff directly: RGB strips in memory, the same strips and codec ----

struct Mem {
  // An in-memory file for libtiff's callbacks: data and size describe a read-only input, while a
  // non-null out makes it a growing output. Neither buffer is owned.
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  std::vector<uint8_t>* out = nullptr;
  uint64_t pos = 0;
  uint64_t Size() const { return out ? out->size() : size; }
};
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<Mem*>(h);
  // Clamped to what is left: with 100 bytes and pos 90, a request for 20 gives 10. The inner
  // minimum makes the rest 0 when pos lies past the end, where the unsigned difference would wrap.
  const uint64_t count =
      std::min<uint64_t>(static_cast<uint64_t>(n), m->Size() - std::min(m->pos, m->Size()));
  std::memcpy(buf, (m->out ? m->out->data() : m->data) + m->pos, count);
  m->pos += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<Mem*>(h);
  // Grows only when the write passes the end; libtiff also seeks back to patch offsets in earlier
  // bytes, which must keep the size.
  if (m->pos + n > m->out->size()) m->out->resize(m->pos + n);
  std::memcpy(m->out->data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += n;
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Mem*>(h);
  // The offset is unsigned, so a negative one arrives wrapped and the addition wraps it back.
  // Seeking past the end does not grow the file.
  m->pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->Size()) + off;
  return m->pos;
}
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t h) {
  return static_cast<Mem*>(h)->Size();
}
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<Mem*>(h);
  // No mapping for an output, whose vector may move when it grows; 0 sends libtiff to MemRead
  // instead.
  if (m->out) return 0;
  *base = const_cast<uint8_t*>(m->data);
  *size = m->size;
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// Decodes the kit's file strip by strip, then encodes those pixels with the same compression into
// a new vector, whose growth is part of the time.
void DirectTiff(benchmark::State& state, int compression) {
  const std::vector<uint8_t> file = KitFile(ImageFormat::kTiff, compression);
  TIFFSetWarningHandler(nullptr);
  const size_t rowBytes = size_t{kWidth} * 3;
  for (auto _ : state) {
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[rowBytes * kHeight]);
    Mem in;
    in.data = file.data();
    in.size = file.size();
    TIFF* r = TIFFClientOpen("in", "r", &in, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    // Makes the codec hand out full RGB rows; otherwise strips stored as subsampled YCbCr would
    // come back in that form and not fill rows * rowBytes.
    if (compression == kTiffJpeg) TIFFSetField(r, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(r, TIFFTAG_ROWSPERSTRIP, &rps);
    for (uint32_t top = 0; top < kHeight; top += rps) {
      // The last strip may be shorter than rps, and the buffer ends with the page.
      const uint32_t rows = std::min<uint32_t>(rps, kHeight - top);
      TIFFReadEncodedStrip(r, TIFFComputeStrip(r, top, 0), pixels.get() + top * rowBytes,
                           static_cast<tmsize_t>(rows * rowBytes));
    }
    TIFFClose(r);

    std::vector<uint8_t> outBytes;
    Mem out;
    out.out = &outBytes;
    TIFF* w =
        TIFFClientOpen("out", "w", &out, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    TIFFSetField(w, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(w, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(w, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(w, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(w, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Precedes the JPEG quality and colour mode tags, which libtiff knows only once the JPEG codec
    // is selected.
    TIFFSetField(w, TIFFTAG_COMPRESSION, compression);
    // TIFFSetField is variadic and reads this tag as a double; a float is promoted to one, while a
    // plain int would be misread.
    TIFFSetField(w, TIFFTAG_XRESOLUTION, float(kDpi));
    TIFFSetField(w, TIFFTAG_YRESOLUTION, float(kDpi));
    TIFFSetField(w, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (compression == kTiffJpeg) {
      // The file stores YCbCr with halved chroma in both directions, though the caller supplies
      // RGB; JPEGCOLORMODE_RGB leaves the conversion to the codec.
      TIFFSetField(w, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
      TIFFSetField(w, TIFFTAG_JPEGQUALITY, kQuality);
      TIFFSetField(w, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
      TIFFSetField(w, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
      TIFFSetField(w, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    // The default strip height depends on the row size and codec, so the tags above must be set
    // first.
    const uint32_t wrps = TIFFDefaultStripSize(w, 0);
    TIFFSetField(w, TIFFTAG_ROWSPERSTRIP, wrps);
    for (uint32_t top = 0; top < kHeight; top += wrps) {
      const uint32_t rows = std::min<uint32_t>(wrps, kHeight - top);
      TIFFWriteEncodedStrip(w, TIFFComputeStrip(w, top, 0), pixels.get() + top * rowBytes,
                            static_cast<tmsize_t>(rows * rowBytes));
    }
    TIFFWriteDirectory(w);
    TIFFClose(w);
    benchmark::DoNotOptimize(outBytes.data());
  }
}

void BM_DirectTiffLzw(benchmark::State& s) {
  DirectTiff(s, kTiffLzw);
}
void BM_DirectTiffJpeg(benchmark::State& s) {
  DirectTiff(s, kTiffJpeg);
}

// ---- The engine: read, decode into planes (with the grey plane), save ----

void BM_EngineLoadAndSaveJpeg(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "velodoc-bench-imagefile";
  fs::create_directories(dir / "out");
  const std::vector<uint8_t> file = KitFile(ImageFormat::kJpeg, 0);
  WriteFileBytesAtomically(dir / "page.jpg", file.data(), file.size());
  for (auto _ : state) {
    // A new engine each round, so nothing loaded earlier is reused and the colour plane can be
    // given away below.
    CImageProcessor e;
    e.Settings().filesave.jpgquality = kQuality;
    e.SetSourcePath(dir / "page.jpg");
    e.Target().folder = dir / "out";
    e.Target().name = "page.jpg";
    if (!e.ReadWholeFile(e.Source().path) || !e.LoadImageFile(e.Source().path, true))
      state.SkipWithError("load");
    e.SetResult(std::move(e.Planes().color));
    e.SetOutputBits(24);
    if (!e.WriteResults()) state.SkipWithError("save");
  }
  std::error_code ec;
  // The error code overload keeps a failed cleanup from throwing after the measurements.
  fs::remove_all(dir, ec);
}

// Each direct benchmark is registered just before its kit counterpart, so the two figures to
// compare are printed together.
BENCHMARK(BM_DirectJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTiffLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTiffLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTiffJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTiffJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoadAndSaveJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

BENCHMARK_MAIN();
