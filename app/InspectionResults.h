#pragma once
// The batch's inspection results over the inspection model: what a run
// start, each image's measurements and the run's end do to the model's lists,
// headers and files. The main window and batch_run each own a model and one
// of these over it. UI thread only, as the model.
#include <string>
#include <vector>

#include "app/BatchView.h"
#include "inspection/InspectionModel.h"

namespace velodoc {

class CInspectionResults : public IInspectionResults {
 public:
  explicit CInspectionResults(CInspectionModel& model) : m_model(model) {}

  // The criteria's folder of the current or last run.
  std::string InspectedFolder() const override { return m_model.Settings().path; }
  void ClearResults() override { m_model.Results().Clear(); }
  void SetRun(const std::string& folder, int foundCount) override;
  void FillRunHeader() override { m_model.FillDetectResultHeader(m_model.RunHeader()); }
  // The resume file into the browser's header and the run's list (nothing
  // for an empty name).
  void ReadContinuationFile(const std::string& file) override;
  std::string LoadedHeaderFolder() const override { return m_model.Browser().header.path; }
  std::vector<std::string> ItemPaths() const override;
  void AddDetectResult(const DetectResultItem& item) override { m_model.AddDetectResult(item); }
  void SaveDetectResults() override { m_model.SaveDetectResults(); }
  // The folder given here, else beside the result files: the configuration
  // folder's "check".
  std::string FailedListFolder() const override;
  void SetFailedListFolder(std::string folder) { m_failedListFolder = std::move(folder); }

  CInspectionModel& Model() { return m_model; }

 private:
  CInspectionModel& m_model;
  std::string m_failedListFolder;
};

}  // namespace velodoc
