#pragma once
// What the batch needs of the per-image engine. The batch drives one engine per
// image through this interface; an adapter over CImageProcessor implements it
// for the program, tests and the command-line tools bring their own.
//
// Contract:
// - An engine is created by a worker for exactly one image and never reused.
//   It is used by that worker only, until the worker hands it to the UI thread
//   (in a message), which deletes it. Engines of one pool run concurrently.
// - The engine reads the source, decodes and runs on the worker. A run that
//   succeeds (RunOrderedOperations or RunOperations returning true, or
//   InspectImage after a LoadImageFile that returned true) has finished the
//   image: the batch itself then writes the result on the worker (WriteResults,
//   or DeleteBlankPageOutput for a blank page) and hands the engine to the UI
//   thread. The engine therefore never posts the image-done or check-result
//   message itself, and its runs return only when every frame is done.
// - Saving reports what happened: a result that cannot be written, or the
//   output of a blank page that cannot be removed, fails the image. Every
//   folder a save writes into is first made ready through the setup's
//   `prepareOutputFolder`, which is the batch's rule for output folders.
// - Settings: the engine takes what it needs of `BatchRunSetup` when it is
//   created, never the process-wide settings, which the UI may edit meanwhile.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Operations.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// The measurements of the inspection sequence, read on the UI thread.
struct InspectionMeasurements {
  int32_t checkBits = 0;  // checks performed: 0x1 skew, 0x4 black border, 0x8 stains,
                          // 0x10 blank page, 0x20 text direction, 0x40 paper size, 0x80 DPI
  float skewAngle = 0.0f;
  float borderArea = 0.0f;
  float stainArea = 0.0f;
  int32_t blankPage = 0;
  int32_t textAngle = 0;
  int32_t sizeClass = 0;
  int32_t width = 0;  // page size in pixels
  int32_t height = 0;
  int32_t dpi = 0;  // horizontal resolution
};

// Taken on the UI thread when a batch starts; read-only while its pool runs.
struct BatchRunSetup {
  int32_t mode = 0;                        // BatchMode
  ProcessSettings settings;                // copy of the process-wide settings
  std::vector<OperationOrderEntry> order;  // copy of the operator's order
  bool orderDiffers = false;               // the order differs from the table somewhere
  // Makes an output folder ready before a save writes into it (on the
  // workers, concurrently); false, with the reason, when it may not take
  // outputs. Unset: a save creates its folder's last level itself.
  std::function<bool(const std::string& folder, std::string& why)> prepareOutputFolder;
};

class IPageEngine {
 public:
  virtual ~IPageEngine() = default;

  virtual void SetMode(int32_t mode) = 0;  // BatchMode
  virtual int32_t Mode() const = 0;
  virtual void SetSourcePath(const std::string& path) = 0;
  virtual const std::string& SourcePath() const = 0;
  virtual void SetUserOrder(bool on) = 0;

  // Reads the whole source file; false when it cannot be read.
  virtual bool ReadWholeFile(const std::string& path) = 0;
  // Decodes the file read; false when it cannot be decoded.
  virtual bool LoadImageFile(const std::string& path, bool firstLoad) = 0;
  // Decodes and runs the enabled operations in the operator's order; false
  // when the file cannot be decoded (nothing ran).
  virtual bool RunOrderedOperations(const std::string& path, const std::string& outDir,
                                    const std::string& outName, int job, bool firstLoad) = 0;
  // One pass of the built-in sequence on the decoded page (every frame);
  // false when a frame cannot be decoded or finished: the image has failed and
  // nothing of it is left on disk.
  virtual bool RunOperations(const std::string& path, const std::string& outDir, const std::string& outName,
                             int job) = 0;
  // The inspection sequence on the decoded page.
  virtual void InspectImage(const std::string& outDir, const std::string& outName, int job) = 0;
  virtual void MakeLevelledCopy(float lowPercent, float highPercent) = 0;

  // Saving, on the worker, after a successful processing run. False when
  // the result could not be written, or the blank page's output could not be
  // removed; SaveError then says why.
  virtual bool WriteResults() = 0;
  virtual bool DeleteBlankPageOutput() = 0;
  virtual std::string SaveError() const = 0;

  virtual bool FoundBlankPage() const = 0;
  virtual InspectionMeasurements Measurements() const = 0;
};

class IPageEngineFactory {
 public:
  virtual ~IPageEngineFactory() = default;
  // On the UI thread at every start, before any worker runs: the place to take
  // copies of further settings (inspection criteria, scan step flags).
  virtual void BeginBatch(const BatchRunSetup& /*setup*/) {}
  // On the worker threads, concurrently: a fresh engine for one image.
  virtual std::unique_ptr<IPageEngine> CreateEngine(const BatchRunSetup& setup) = 0;
};

// The engines of the program and of batch_run (ProgramEngine.cpp, the one place
// where the program's engine is chosen).
std::unique_ptr<IPageEngineFactory> MakeProgramEngineFactory();

}  // namespace velodoc
