#pragma once
// CImageProcessor, the per-image engine: one page image from the moment its
// file is read until its result has been written. It holds the file's bytes,
// the decoded grey and colour planes, the working buffers of the corrections,
// the result, the run mode and, for a multi-page TIFF, the frame counter and
// the frames written so far.
//
// Its state lives in a few records of its own (below), all private: the
// source file, the page's planes, the result with what the steps found on
// the way, the inspection's measurements, the output target, the comparison
// copies, the frames of a multi-page TIFF and the seal. A step changes the
// planes or the result in place and returns what it measured; the engine
// keeps that in its records.
//
// Settings: the engine takes a copy of the process-wide settings, of the
// operator's order and of the inspection criteria when it is created and
// reads only its copies, so the windows may edit them while a batch runs.
//
// Buffers follow the page layout of core/Image.h: 8-bit grey or 24-bit BGR,
// rows bottom-up, each padded to a multiple of 4 bytes. Every buffer is owned
// by an ImageBuffer or a vector. The result is one of them, Result(): the
// page the savers write, with its own size and depth; a step that makes a new
// page hands it over (SetResult), so no operation needs a canvas of its own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/BlankPageDetector.h"
#include "analysis/ContentCenter.h"
#include "analysis/ContentEdges.h"
#include "analysis/PageRect.h"
#include "analysis/SkewDetector.h"
#include "core/BatchMode.h"
#include "core/DetectSettings.h"
#include "core/Image.h"
#include "core/Operations.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/ScanStepFlags.h"
#include "engine/PipelineSteps.h"
#include "engine/SealImage.h"
#include "imaging/Rotation.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {

namespace fs = std::filesystem;

// Where the savers write.
enum SaveMode : int32_t {
  kSaveManual = 0,  // the manual window: the target's manualPath
  kSaveBatch = 1,   // the target's folder / name, folder created
  kSaveTools = 2,   // the page-split tools: the same path rule
};

// Source types by extension (also the output types of the savers).
enum SourceType : int32_t {
  kSourceShortName = 0,  // a path of four characters or fewer (decoded as JPEG)
  kSourceJpeg = 1,
  kSourceTiff = 2,
  kSourcePng = 3,
  kSourceBmp = 4,
};

// A source file larger than this is not read: 1 GiB.
inline constexpr uint64_t kMaxSourceFileBytes = uint64_t{1} << 30;

inline constexpr char kTempFrameFolderSuffix[] = "_tmpformultiframe";
inline constexpr char kComparisonSuffix[] = "_对比";

// The source type of a path by its last characters, compared without regard
// to case: more than four characters ending in tif or tiff give TIFF, png PNG,
// bmp BMP, anything else JPEG; four characters or fewer give kSourceShortName.
int32_t SourceTypeFromPath(const fs::path& path);

// Gives a path the extension of an output type: "tiff" for kSourceTiff,
// "jpg" for kSourceJpeg; other types leave it alone. Only the file name's
// extension changes (a.tif becomes a.tiff, b.jpeg b.jpg); a name without one
// gets it appended.
void SetOutputExtension(fs::path& path, int32_t type);

// The info header and the first palette entry of the page's BMP form.
struct BmpInfo {
  BmpInfoHeader header;
  BmpPaletteEntry colours[1];
};

// One frame of a multi-page TIFF waiting in the temporary folder: the file,
// and the compression and JPEG quality its page gets in the rebuilt file. A
// frame found blank with 去白页 on is left out of the rebuilt file.
struct TempFrame {
  fs::path file;
  int compression = 0;
  int jpegQuality = kDefaultJpegQuality;
  bool leftOut = false;
};

// The settings the two cutting tools give the split operations (their
// windows' controls, taken when the run starts).
struct A3SplitSettings {
  int32_t splitMode = 1;        // 0 "从中间位置", 1 "分隔线位置优先" (look for a separator first)
  int32_t darkThreshold = 240;  // grey values at or below it are content
};
struct HalfCutSettings {
  float stripWidthMm = 0.0f;  // the strip taken out between the halves, as typed
  int32_t direction = 0;      // 0 "从较大的方向切开", 1 "从横方向切开", 2 "从竖方向切开"
};

// What a split wrote: both halves, or nothing of them and why.
struct SplitOutcome {
  bool written = false;
  std::string reason;
};

// ---- The engine's records ----

// The page's planes: the decoded page at the page size, which the steps
// before deskewing change in place, and the working copies beside it.
struct PagePlanes {
  ImageBuffer gray;      // grey plane
  ImageBuffer color;     // colour plane; empty for 1- and 8-bit sources
  ImageBuffer mask;      // the engine mask, 0/255
  ImageBuffer levelled;  // the levelled copy
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;     // depth of the grey plane: 8 after decoding
  int32_t srcBitCount = 0;  // 1, 8 or 24 (a 32-bit source counts as 24)
  int32_t xDpi = kDefaultDpi;
  int32_t yDpi = kDefaultDpi;
  float clipLow = 0.1f;   // percent clipped by the auto levels at the dark end
  float clipHigh = 0.1f;  // and at the bright end
  // Where the keep-size cut took the page-size window from the turned page.
  int32_t cutX = -1;
  int32_t cutY = -1;
};

// The source file: its bytes, its decoder and what decoding it found.
struct SourceFile {
  fs::path path;
  int32_t type = kSourceJpeg;
  std::vector<uint8_t> bytes;  // the whole file
  int64_t size = 0;
  ImageDecoder decoder;  // selects the TIFF frame
  int32_t frameCount = 0;
  int32_t frameIndex = -1;
  int32_t tiffCompression = 0;  // the TIFF frame's Compression tag (0 other formats)
  bool colourOnly = false;      // decoding leaves out the grey plane of a colour page
  BmpFileHeader bmfh{};         // headers of the decoded page, rewritten by every save
  BmpInfo bmi{};
  std::vector<uint8_t> bmpHeader;  // the BMP form's bytes before its pixels
  int32_t bmpHeaderSize = 0;       // their number (the pixel-data offset)
};

// The frame's result and what the steps found on the way to it.
struct PageResult {
  ImageBuffer page;            // the page the savers write
  int32_t outputBits = 0;      // 1, 8 or 24: depth in which the page is written
  bool canvas = false;         // the page is the canvas of a fixed-output-size fit
  uint8_t blank = 0;           // the frame was found blank
  float skewAngle = 0.0f;      // detected skew angle in degrees
  ContentEdges cutWhiteEdges;  // 白色背景切白边: the edges of the last cut
};

// Where the savers write and what guards them.
struct OutputTarget {
  int32_t saveMode = kSaveBatch;
  fs::path folder;      // output folder
  std::string name;     // output file name (UTF-8)
  fs::path manualPath;  // output path of the manual window
  // A batch's rule for output folders: called before a save (batch and
  // tools) writes into a folder, which it makes ready; false, with the
  // reason, when the folder may not take outputs. Unset: the save creates
  // the folder's last level itself.
  std::function<bool(const fs::path& folder, std::string& why)> prepareFolder;
  // A tool's run: true for a path that is one of the run's other sources, so
  // no save lands on it (unset: only the page's own source is protected).
  std::function<bool(const fs::path& path)> isOtherSource;
};

// The comparison copies the removal steps hand to the saver (grey and colour
// of the black-border and stain remover, colour of the binding-hole
// remover); freed with the other buffers.
struct ComparisonCopies {
  ComparisonCopy borderGrey;
  ComparisonCopy borderColour;
  ComparisonCopy holeColour;
};

// Copies of the planes the black-border measure works on.
struct KeptPlanes {
  ImageBuffer gray;
  ImageBuffer color;
};

// The operator's order as a run of passes.
struct OrderedPasses {
  int32_t userOrder = 0;                        // 1 while running in the operator's order
  std::vector<OperationOrderEntry> operations;  // enabled operations in the operator's order
  int32_t current = 0;                          // the pass running
};

// The frames of a multi-page TIFF written so far, by frame index.
struct FrameFiles {
  std::vector<TempFrame> temp;
  fs::path folder;         // set while the temporary folder may exist
  int32_t blankCount = 0;  // frames of the source found blank so far
};

// The archive seal: its drawing surface (24-bit, rows bottom-up, white when
// made) and copies of what MakeSealImage was given.
struct SealFields {
  ImageBuffer surface;
  int32_t width = 0;
  int32_t height = 0;
  std::string archivePrefix;
  int32_t archiveSerial = 0;
  int32_t archiveVolume = 0;
  int32_t format = kSealTwoColumns;
  std::string folderName;
};

class CImageProcessor {
 public:
  // Copies the process-wide settings, the operator's order, the scanning
  // window's step flags and the inspection criteria (call it on the thread
  // that owns them).
  CImageProcessor();
  // Takes the given copies instead (a batch engine built on a worker); the
  // criteria default to their start values.
  CImageProcessor(const ProcessSettings& settings, std::vector<OperationOrderEntry> order,
                  const ScanStepFlags& scanSteps, const DetectSettings& detect = DetectSettings());
  ~CImageProcessor();
  CImageProcessor(const CImageProcessor&) = delete;
  CImageProcessor& operator=(const CImageProcessor&) = delete;

  // ---- Loading ----

  // Reads the whole source file into the source's bytes (what it held before is
  // freed first). False for a missing or unreadable file or one over
  // kMaxSourceFileBytes; nothing is kept then.
  bool ReadWholeFile(const fs::path& path);

  // Decodes the source's bytes into the planes. With firstLoad: the source type from
  // the path, frame 0, the frame count; otherwise the source's frameIndex. The
  // file bytes are freed once the last frame has been decoded (also when it
  // fails). False when the bytes are not a decodable page of 1, 8, 24 or 32
  // bits; nothing is shown.
  bool LoadImageFile(const fs::path& path, bool firstLoad);

  // Decodes for a run of the pipeline: like LoadImageFile, except that a
  // colour page gets no grey plane when nothing of the run reads it (no
  // operation enabled, colour kept, not an inspection): the page itself is the
  // result then.
  bool LoadImageForRun(const fs::path& path, bool firstLoad);

  // Frees the planes, the working buffers and the result and, unless
  // keepFileBytes, the file bytes.
  void ReleaseBuffers(bool keepFileBytes);

  // Makes the result the working page (between the passes of an
  // operator-ordered run): it becomes the grey plane (a grey result) or the
  // colour plane with its grey plane (a colour result); the result is empty
  // until the next pass sets it. Always true.
  bool PromoteResult();

  // A multi-page TIFF runs frame by frame in one engine (RunDecodedPage):
  //   LoadImageFile(path, true);
  //   for (;;) {
  //     run the operations on the page (they leave the result);
  //     if (!FinishImage()) { RemoveTempFrames(); fail; }  // the frame to the temporary folder
  //     if (!HasMoreFrames()) break;
  //     if (!LoadNextFrame(path)) fail;  // the frames written so far are gone
  //   }
  //   hand the engine over; WriteResults rebuilds the file.
  // A failed frame fails the whole file, as an undecodable one.

  // True when the source has a frame after the one in hand.
  bool HasMoreFrames() const { return m_source.frameIndex + 1 < m_source.frameCount; }

  // Moves on to the next frame of a multi-page TIFF: releases the buffers
  // (keeping the file bytes), advances the frame index and decodes it. On
  // failure the frames written so far are removed with their folder and the
  // file counts as undecodable.
  bool LoadNextFrame(const fs::path& path);

  // ---- The result ----
  //
  // One buffer that the engine owns: 8-bit grey or 24-bit BGR, with its size.
  // SetResult is the one way to set it: it takes the page (a plane, the turned
  // page, a step's new page) and frees the page it replaces.

  bool HasResult() const { return !m_result.page.Empty(); }
  const ImageBuffer& Result() const { return m_result.page; }
  ImageBuffer& Result() { return m_result.page; }
  void SetResult(ImageBuffer&& page) {
    m_result.page = std::move(page);
    page = ImageBuffer{};
    m_result.canvas = false;
  }
  // The canvas of a fixed-output-size fit becomes the result: no later fit
  // runs on it.
  void SetCanvasResult(ImageBuffer&& page) {
    SetResult(std::move(page));
    m_result.canvas = true;
  }
  void ClearResult() {
    m_result.page = ImageBuffer{};
    m_result.canvas = false;
  }

  // ---- The page as a step's request sees it (core/PageView.h) ----

  // Before deskewing: the grey and colour planes at the page size (the colour
  // plane goes along whenever there is one), depth 24 when `colour`, else 8;
  // the horizontal resolution and the output name.
  PageView PlanesView(bool colour);
  // The planes as the rotation takes them, at the page's working depth.
  RotationPage PlanesToTurn() const;
  // After deskewing: the result at its size, the horizontal resolution and the
  // output name. A grey result is the view's grey plane, without colour. A
  // colour result is its colour plane at depth 24; its grey plane is `grey`,
  // filled with the result's grey (the grey rule), or null without one.
  PageView ResultView(ImageBuffer* grey = nullptr);

  // ---- Saving ----
  // Each saver writes the result (its size, depth and rows as Result() holds
  // them) in the output format the settings give, through a temporary file
  // renamed into place. False when there is no result, the result's depth
  // does not fit the saver (8- and 1-bit pages are written from a grey
  // result, 24-bit ones from a colour result), the page cannot be written, or
  // the path is the source file itself (batch and tools).

  bool SaveImageFile(const fs::path& folder, const std::string& name);     // 8-bit grey
  bool SaveBilevelImage(const fs::path& folder, const std::string& name);  // 1-bit
  bool SaveColourImage(const fs::path& folder, const std::string& name);   // 24-bit

  // Writes the result by OutputBits(), then a comparison image when one was
  // asked for; for a multi-page TIFF, rebuilds the file from the frames in
  // the temporary folder and removes the folder. True when the page (or the
  // whole multi-page file) was written.
  bool WriteResults();

  // Writes the frame now in the engine to the temporary folder of a
  // multi-page TIFF (nothing, true, in an inspection batch). False when it
  // cannot be written.
  bool SaveFrameToTemp();

  // For a page found blank with 去白页 on: removes its output file. A
  // multi-page TIFF is rebuilt instead, so no page of it is lost. True when
  // no output of the page is left.
  bool DeleteBlankPageOutput();

  // Removes the frame files written so far and their folder.
  void RemoveTempFrames();

  // Why the last WriteResults or DeleteBlankPageOutput failed (empty after
  // one that succeeded).
  const std::string& SaveError() const { return m_strSaveError; }

  // ---- The page-split tools (PageSplitting.cpp) ----
  // On a page loaded with LoadImageFile; both write with the savers in tools
  // mode into `folder`, the second half only after the first. Before
  // anything is written both halves are checked: a half that is empty or
  // reaches outside the page, or whose file would be the source itself, fails
  // the page and nothing is written.

  // Cuts an A3 sheet at the middle of its long side or at a separator line
  // near it (painted out of the page first): the left (lower) half under the
  // file's own name, the right (upper) half under "%s_2.%s".
  SplitOutcome SplitA3Page(const fs::path& folder, const std::string& fileName,
                           const A3SplitSettings& settings);
  // Cuts a page in half with a strip taken out between the halves: the left
  // (upper) half as "%sB.%s", the right (lower) half as "%sA.%s".
  SplitOutcome CutPageInHalf(const fs::path& folder, const std::string& fileName,
                             const HalfCutSettings& settings);
  // Copies one rectangle of the page and writes it: under `outputName` when
  // given, else under the file's name (index 0) or "%s_2.%s" (index 1); from
  // the colour plane for a 24-bit page, as a bilevel page for a 1-bit
  // source, else from the grey plane. The page's result is cleared after.
  SplitOutcome SplitPage(const fs::path& folder, const std::string& fileName, const PageRect& rect, int index,
                         const std::string* outputName = nullptr);
  // The path a saver writes for `name` in `folder` (the output format's
  // extension applied).
  fs::path OutputPathFor(const fs::path& folder, const std::string& name) const;

  // The path the savers write for this page (the target's folder / name, or
  // its manualPath in the manual window), with the output format's extension.
  fs::path OutputPath() const;
  // The temporary folder of this page's frames.
  fs::path TempFrameFolder() const;

  // ---- The archive seal (SealImage.cpp) ----

  // Stamps one page: reads and decodes it, draws the seal by `settings` and
  // the layout of the page's size, lays it on (pure white pixels of the seal
  // leave the page as it was; whatever falls outside the page is left out)
  // and writes the page in colour into `outputFolder` under `fileName` (a
  // grey or 1-bit page is stamped in colour). Not stamped, and nothing
  // written, when the page cannot be read or decoded, the box is empty or
  // larger than the page (and than 16 million pixels), or no font holds a
  // text of the seal: the reason says which.
  SealOutcome MakeSealImage(const fs::path& sourcePath, const fs::path& outputFolder,
                            const std::string& fileName, const std::string& strArchivePrefix,
                            int32_t nArchiveVolume, int32_t nArchiveSerial, int32_t nFormat,
                            const std::string& strFolderName, const SealSettings& settings);

  // Draws the seal of the seal fields on the seal's surface (made white at the
  // layout's size when missing): frame and dividers aliased in the line
  // colour, the texts antialiased and bold, each centred in its cell and
  // clipped to it. False, with nothing drawn, when no font holds a text.
  bool DrawArchiveSeal(const SealSettings& settings, const SealGeometry& layout);

  // ---- Running the operations (Pipeline.cpp) ----
  //
  // A run returns only when every frame of the source is done; it never hands
  // the engine over itself: whoever called it writes the result (WriteResults,
  // or DeleteBlankPageOutput when DocumentIsBlank) afterwards. False when the
  // source cannot be decoded or a frame cannot be finished; nothing of the
  // page is left on disk then.

  // Decodes the source (with firstLoad: from its first frame) and runs it: the
  // inspection sequence in mode 1, the operator's order when it differs from
  // the table in mode 0, else the built-in sequence.
  bool ProcessImage(const fs::path& path, const fs::path& folder, const std::string& name, int32_t job,
                    bool firstLoad);
  // Decodes the source and runs the enabled operations in the operator's
  // order, one per pass, each pass starting from the last one's result. With
  // no operation enabled the page itself is the result. Outside processing
  // mode the built-in sequence runs instead.
  bool RunOrderedOperations(const fs::path& path, const fs::path& folder, const std::string& name,
                            int32_t job, bool firstLoad);
  // Runs the page already decoded and then every later frame, each decoded
  // in turn: the operator's passes when the passes' userOrder is 1 (processing mode),
  // else the built-in sequence with its levelled copy.
  bool RunDecodedPage(const fs::path& path, const fs::path& folder, const std::string& name, int32_t job);
  // One pass of the built-in sequence over the page in the engine; leaves the
  // result and OutputBits().
  void RunOperations(const fs::path& folder, const std::string& name);
  // The end of a frame: a frame of a multi-page TIFF goes to the temporary
  // folder (or, found blank with 去白页 on, is left out); nothing is written
  // in the blank-page search. False when the frame cannot be written.
  bool FinishImage();

  // The operation's enable flag: the settings in modes 0 and 1 (修改DPI is
  // never on: the savers apply it), the scanning window's step flags in mode 2.
  bool IsOperationEnabled(int32_t bit) const;
  // Whether the operation runs in this pass: its enable flag in the built-in
  // sequence and in mode 2; in the operator's order only the pass's own
  // operation.
  bool IsOperationOn(int32_t bit) const;
  // The page is processed in colour: filesave.retaincolor on and a 24-bit
  // source.
  bool ProcessedInColour() const { return m_settings.filesave.retaincolor && m_planes.srcBitCount == 24; }

  // The source was found blank: its one page, or every frame of a multi-page
  // TIFF.
  bool DocumentIsBlank() const;

  // The inspection sequence on the decoded page.
  void InspectImage(const fs::path& folder, const std::string& name);
  // Keeps copies of the planes given (each when not null) in Kept(), at width x height, freeing any kept
  // before.
  void KeepImageCopies(int32_t width, int32_t height, const uint8_t* grey, const uint8_t* colour);
  // The levelled copy skew detection may work on: the colour plane levelled
  // per channel for a 24-bit source, else the grey plane, each with the clip
  // percentages given.
  void MakeLevelledCopy(float lowPercent, float highPercent);

  // Keeps the skew angle a detection found and, when it made the levelled
  // copy, that copy's clip percentages (1 and 1).
  void KeepSkewAngle(const SkewResult& found);

  // Step wrappers.
  void RemoveBkColor(int32_t depth);                     // 0x1
  void EnhanceImage();                                   // 0x4, checks its bit
  void RemoveBordersAndStains(const std::string& name);  // 0x200 or 0x10, then 0x100

  // The steps the pipeline calls (the program's unless a test gives its
  // own; not owned).
  void SetPipelineSteps(IPipelineSteps* steps) { m_pSteps = steps ? steps : &ProgramPipelineSteps(); }
  IPipelineSteps& Steps() const { return *m_pSteps; }

  // A test's look at every request the steps hand their modules (not owned;
  // the program sets none).
  void SetRequestTap(IRequestTap* tap) { m_pRequestTap = tap; }
  template <class Request>
  void Tap(const Request& request) const {
    if (m_pRequestTap) m_pRequestTap->Seen(*this, request);
  }
  // The same for a helper that builds its request itself: empty without a tap.
  template <class Request>
  RequestSeen<Request> TapFor() const {
    if (!m_pRequestTap) return {};
    return [this](const Request& request) { m_pRequestTap->Seen(*this, request); };
  }

  // ---- The records ----

  // The copies taken at construction.
  const ProcessSettings& Settings() const { return m_settings; }
  ProcessSettings& Settings() { return m_settings; }
  const std::vector<OperationOrderEntry>& Order() const { return m_order; }
  const ScanStepFlags& ScanSteps() const { return m_scanSteps; }
  void SetScanSteps(const ScanStepFlags& steps) { m_scanSteps = steps; }
  const DetectSettings& Detect() const { return m_detect; }
  DetectSettings& Detect() { return m_detect; }

  // The run mode (BatchMode).
  int32_t Mode() const { return m_nMode; }
  void SetMode(int32_t mode) { m_nMode = mode; }
  // The operator's order: whether it runs, its passes and the pass running.
  const OrderedPasses& Passes() const { return m_passes; }
  void SetUserOrder(bool on) { m_passes.userOrder = on ? 1 : 0; }
  // Runs in the operator's order with these passes, `current` the one running.
  void SetPasses(std::vector<OperationOrderEntry> operations, int32_t current) {
    m_passes.userOrder = 1;
    m_passes.operations = std::move(operations);
    m_passes.current = current;
  }

  // The page's planes: the steps before deskewing work on them in place.
  const PagePlanes& Planes() const { return m_planes; }
  PagePlanes& Planes() { return m_planes; }
  // The source file and its decoding.
  const SourceFile& Source() const { return m_source; }
  SourceFile& Source() { return m_source; }
  void SetSourcePath(const fs::path& path) { m_source.path = path; }
  // Where the savers write.
  const OutputTarget& Target() const { return m_target; }
  OutputTarget& Target() { return m_target; }

  // What the frame's steps found: the output depth, the blank verdict, the
  // skew angle, the edges of the white-border cut.
  int32_t OutputBits() const { return m_result.outputBits; }
  void SetOutputBits(int32_t bits) { m_result.outputBits = bits; }
  bool FrameIsBlank() const { return m_result.blank != 0; }
  void MarkFrameBlank(bool blank) { m_result.blank = blank ? 1 : 0; }
  float SkewAngle() const { return m_result.skewAngle; }
  bool ResultIsCanvas() const { return m_result.canvas; }
  const ContentEdges& CutWhiteEdges() const { return m_result.cutWhiteEdges; }
  void KeepCutWhiteEdges(const ContentEdges& edges) { m_result.cutWhiteEdges = edges; }

  // The inspection's measurements (InspectImage).
  const InspectionResult& Measurements() const { return m_measured; }

  // The comparison copies for the saver. A removal's copies are kept by the
  // rule of RemoverComparisons.
  const ComparisonCopies& Comparisons() const { return m_comparisons; }
  void KeepComparisons(RemoverComparisons&& made);

  // The kept copies of the planes (KeepImageCopies).
  const KeptPlanes& Kept() const { return m_kept; }
  KeptPlanes& Kept() { return m_kept; }
  // The frames of a multi-page TIFF written so far.
  const std::vector<TempFrame>& TempFrames() const { return m_frames.temp; }
  // The archive seal's fields.
  const SealFields& Seal() const { return m_seal; }
  SealFields& Seal() { return m_seal; }

  // The analysers whose state the engine keeps from call to call: 去白页, 内容居中
  // (its text analysis carries over), 校正 and 按纸张区域纠偏 (the four methods and
  // their line detector).
  CBlankPageDetector& BlankPageDetector() { return m_blankPage; }
  const CBlankPageDetector& BlankPageDetector() const { return m_blankPage; }
  CContentCenter& ContentCenter() { return m_contentCenter; }
  CSkewDetector& SkewDetector() { return m_skew; }

 private:
  ProcessSettings m_settings;                // copy taken at construction
  std::vector<OperationOrderEntry> m_order;  // the operator's order, copied
  ScanStepFlags m_scanSteps;                 // the scanning window's step flags, copied
  DetectSettings m_detect;                   // the inspection criteria, copied
  int32_t m_nMode = kModeProcess;

  OrderedPasses m_passes;
  SourceFile m_source;
  PagePlanes m_planes;
  PageResult m_result;
  InspectionResult m_measured;
  KeptPlanes m_kept;
  ComparisonCopies m_comparisons;
  OutputTarget m_target;
  std::string m_strSaveError;  // why the last write or removal failed
  FrameFiles m_frames;
  SealFields m_seal;

  CBlankPageDetector m_blankPage;
  CContentCenter m_contentCenter;
  CSkewDetector m_skew;

  IPipelineSteps* m_pSteps = &ProgramPipelineSteps();
  IRequestTap* m_pRequestTap = nullptr;

  void RunFrame(const fs::path& folder, const std::string& name);
  void RunOrderedPasses(const fs::path& folder, const std::string& name);
  void FillEdgesAndBlackBackground(const std::string& name);
  bool Deskew();
  // Whether only the levels of the turned page count: a 1-bit page written
  // as 1 bit that no later step reads.
  bool TurnKeptAsLevels(bool colourPath) const;
  void DetectOnThresholdedCopies();
  void UsePageAsResult();
  // The steps on the result (ResultSequence), in colour or on a grey page;
  // sets OutputBits().
  void RunResultSteps(bool colour);
  void LeaveOutFrame();
  void LaySealOnPage(const SealGeometry& layout);
  fs::path DocumentOutputPath() const;

  // Where a save goes and what it is for.
  enum class SaveTarget { kOutput, kComparison, kTempFrame };

  bool DecodeIntoPlanes(const fs::path& path, bool firstLoad);
  void CopyResultToPlanes();
  // The rows a save writes: the result or a comparison copy.
  struct PageToWrite {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bitCount = 8;  // 8 or 24
  };
  bool SaveResult(int bits, const fs::path& path, SaveTarget target);
  bool SavePage(const PageToWrite& page, int bits, const fs::path& path, SaveTarget target);
  bool EncodePage(const PageToWrite& page, int bits, const fs::path& path, SaveTarget target);
  fs::path ResolveSavePath(const fs::path& folder, const std::string& name) const;
  fs::path ComparisonPath() const;
  bool SaveComparison(int bits, const ComparisonCopy& copy);
  bool AssembleFrames();
  bool IsSourcePath(const fs::path& path) const;
  // Makes the folder of a save ready (the target's prepareFolder, or its last
  // level created); false when it may not be written into.
  bool MakeOutputFolder(const fs::path& folder);
  // Records why the page's output failed; returns false.
  bool SaveFailed(std::string why);
};

}  // namespace velodoc
