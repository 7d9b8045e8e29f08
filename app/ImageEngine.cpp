/*
 * Adapts CImageProcessor to the page engine interface the batch works with: calls are passed on,
 * with UTF-8 strings turned into file system paths on the way. The factory copies the step flags
 * and inspection criteria in BeginBatch and gives these copies to each engine it creates, so
 * BeginBatch has to run before CreateEngine for the current values to be used.
 */
#include "app/ImageEngine.h"

#include "core/DetectSettings.h"
#include "core/Files.h"
#include "core/ScanStepFlags.h"
#include "engine/ImageProcessor.h"

namespace velodoc {

namespace {

class CImageEngine : public IPageEngine {
 public:
  CImageEngine(const BatchRunSetup& setup, const ScanStepFlags& scanSteps, const DetectSettings& detect)
      : m_engine(setup.settings, setup.order, scanSteps, detect) {
    // The hook is installed only when the setup has one. The lambda keeps its own copy of the
    // function, so it does not depend on the setup object staying alive, and it turns the folder
    // back into the UTF-8 text the function takes.
    if (setup.prepareOutputFolder) {
      m_engine.Target().prepareFolder = [prepare = setup.prepareOutputFolder](const fs::path& folder,
                                                                              std::string& why) {
        return prepare(PathToUtf8(folder), why);
      };
    }
  }

  void SetMode(int32_t mode) override { m_engine.SetMode(mode); }
  int32_t Mode() const override { return m_engine.Mode(); }
  void SetSourcePath(const std::string& path) override {
    // Kept as given because SourcePath returns a reference to a string, while the processor
    // receives a path.
    m_source = path;
    m_engine.SetSourcePath(PathFromUtf8(path));
  }
  const std::string& SourcePath() const override { return m_source; }
  void SetUserOrder(bool on) override { m_engine.SetUserOrder(on); }

  bool ReadWholeFile(const std::string& path) override { return m_engine.ReadWholeFile(PathFromUtf8(path)); }
  bool LoadImageFile(const std::string& path, bool firstLoad) override {
    return m_engine.LoadImageForRun(PathFromUtf8(path), firstLoad);
  }
  bool RunOrderedOperations(const std::string& path, const std::string& outDir, const std::string& outName,
                            int job, bool firstLoad) override {
    return m_engine.RunOrderedOperations(PathFromUtf8(path), PathFromUtf8(outDir), outName, job, firstLoad);
  }
  bool RunOperations(const std::string& path, const std::string& outDir, const std::string& outName,
                     int job) override {
    // The page is decoded: run it and every later frame.
    return m_engine.RunDecodedPage(PathFromUtf8(path), PathFromUtf8(outDir), outName, job);
  }
  void InspectImage(const std::string& outDir, const std::string& outName, int /*job*/) override {
    m_engine.InspectImage(PathFromUtf8(outDir), outName);
  }
  void MakeLevelledCopy(float lowPercent, float highPercent) override {
    m_engine.MakeLevelledCopy(lowPercent, highPercent);
  }

  bool WriteResults() override { return m_engine.WriteResults(); }
  bool DeleteBlankPageOutput() override { return m_engine.DeleteBlankPageOutput(); }
  std::string SaveError() const override { return m_engine.SaveError(); }

  // Asks about the document, whereas the blankPage value in Measurements comes from FrameIsBlank,
  // so the two need not agree.
  bool FoundBlankPage() const override { return m_engine.DocumentIsBlank(); }
  InspectionMeasurements Measurements() const override {
    InspectionMeasurements m;
    m.checkBits = m_engine.Measurements().checkBits;
    m.skewAngle = m_engine.Measurements().skew;
    m.borderArea = m_engine.Measurements().borderArea;
    m.stainArea = m_engine.Measurements().stainArea;
    m.blankPage = m_engine.FrameIsBlank();
    m.textAngle = m_engine.Measurements().textAngle;
    m.sizeClass = m_engine.Measurements().sizeClass;
    m.width = m_engine.Planes().width;
    m.height = m_engine.Planes().height;
    // Only the horizontal resolution is reported.
    m.dpi = m_engine.Planes().xDpi;
    return m;
  }

 private:
  CImageProcessor m_engine;
  std::string m_source;
};

class CImageEngineFactory : public IPageEngineFactory {
 public:
  // On the UI thread, before any worker of the batch runs.
  void BeginBatch(const BatchRunSetup& /*setup*/) override {
    // Workers read these members in CreateEngine without a lock, so they must not be written while
    // a batch runs.
    m_scanSteps = TheScanStepFlags();
    m_detect = TheDetectSettings();
  }
  std::unique_ptr<IPageEngine> CreateEngine(const BatchRunSetup& setup) override {
    return std::make_unique<CImageEngine>(setup, m_scanSteps, m_detect);
  }

 private:
  ScanStepFlags m_scanSteps;
  DetectSettings m_detect;
};

}  // namespace

std::unique_ptr<IPageEngineFactory> MakeImageEngineFactory() {
  return std::make_unique<CImageEngineFactory>();
}

}  // namespace velodoc
