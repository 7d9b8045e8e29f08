/*
 * Keeps the engine, the display copy and a list of snapshots consistent while steps are run,
 * undone and saved. A step loads the display copy into the engine, runs there and is read back;
 * AddOperation keeps the result as the entry's snapshot. Undo, redo and list clicks run nothing
 * but copy a snapshot into the display copy. Between calls the engine may hold something else,
 * such as a preview, so steps, previews and saves reload it first.
 */
#include "manual/ManualModel.h"

#include <cstdio>
#include <system_error>

#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"

namespace velodoc {

namespace fs = std::filesystem;

// Both references are kept, so the view and the settings must outlive the model.
CManualModel::CManualModel(IManualView& view, ManualPageSettings& pages) : m_view(view), m_pages(pages) {}

// Defined here, where CImageProcessor is complete; the header only declares it, and unique_ptr
// could not delete it there.
CManualModel::~CManualModel() = default;

// The view is not told; callers follow with ShowRows.
void CManualModel::Forget() {
  m_engine.reset();
  m_display = ImageBuffer{};
  m_preview = ImageBuffer{};
  m_currentPath.clear();
  m_history = ManualHistory{};
}

bool CManualModel::OpenImage(const fs::path& path) {
  std::error_code ec;
  // The error_code overload reports a failed query as false instead of throwing, and this return
  // comes before anything is released.
  if (path.empty() || !fs::is_regular_file(path, ec)) return false;
  // The old image goes before the new one is decoded, so the two are not held in memory together.
  m_engine.reset();
  m_display = ImageBuffer{};
  m_preview = ImageBuffer{};
  // The new engine stays local until the decode succeeds, so m_engine never holds a half-loaded
  // one.
  auto engine = std::make_unique<CImageProcessor>();
  engine->Target().saveMode = kSaveManual;
  if (!engine->ReadWholeFile(path) || !engine->LoadImageFile(path, true)) {
    Forget();
    ShowRows();
    return false;
  }
  m_engine = std::move(engine);
  m_display = GetDisplayImage(*m_engine);
  return true;
}

bool CManualModel::LoadFile(const fs::path& path) {
  if (!OpenImage(path)) return false;
  // Must precede ResetHistory: AddOperation drops its record while the current path is empty, and
  // the history would stay without "原图".
  m_currentPath = path;
  m_view.ShowPicture(m_display, true);
  ResetHistory();
  return true;
}

void CManualModel::CloseFile() {
  Forget();
  ShowRows();
}

void CManualModel::ExecuteOperation(const ManualOperation& op) {
  if (op.type != kManualOriginal) m_view.ShowStatus("操作开始...");
  if (m_engine && ManualTypeRunsStep(op.type)) {
    // A missing display copy leaves the step on the engine's page as it is.
    ReloadFromSnapshot(*m_engine, m_display.Empty() ? nullptr : m_display.Data(), m_display.width,
                       m_display.height);
    RunManualStep(*m_engine, op, ManualPen{m_pages.pencil.size, m_pages.pencil.color});
    // A turn or crop can change the picture's size, so the view is fitted again; other steps keep
    // the user's zoom.
    RefreshDisplay(op.type == kManualTurn || op.type == kManualCrop);
  }
  if (op.type != kManualOriginal) m_view.ShowStatus("操作完成!");
}

void CManualModel::AddOperation(std::unique_ptr<ManualOperation> op) {
  if (!op || m_currentPath.empty()) return;
  // With 5 entries and `current` at 2, entries 3 and 4 go. With 10 and `current` at the last,
  // entry 1 goes and the new step makes 10 again. `current` may be out of date until it is set at
  // the end.
  std::vector<std::unique_ptr<ManualOperation>>& entries = m_history.entries;
  // The redo tail goes, then the oldest steps after "原图" while full.
  if (m_history.current + 1 < m_history.Count())
    entries.erase(entries.begin() + (m_history.current + 1), entries.end());
  while (m_history.Count() >= kMaxHistoryEntries && m_history.Count() > 1) entries.erase(entries.begin() + 1);

  ExecuteOperation(*op);
  // The snapshot is a copy of its own, so later steps that replace m_display leave it intact.
  if (!m_display.Empty()) op->snapshot = m_display;
  entries.push_back(std::move(op));
  m_history.current = m_history.Count() - 1;
  ShowRows();
}

void CManualModel::ResetHistory() {
  m_history = ManualHistory{};
  AddOperation(BuildOriginal());
  // It is -1 when AddOperation dropped the record for want of a file.
  m_history.current = m_history.entries.empty() ? -1 : 0;
}

void CManualModel::ShowHistoryEntry() {
  const int32_t i = m_history.current;
  if (i >= 0 && i < m_history.Count()) {
    // Copied, not moved: the entry needs its snapshot for a later undo, redo or save.
    m_display = m_history.entries[static_cast<size_t>(i)]->snapshot;
    m_view.ShowPicture(m_display, true);
  }
  ShowRows();
}

void CManualModel::RefreshDisplay(bool fit) {
  m_display = m_engine ? GetDisplayImage(*m_engine) : ImageBuffer{};
  m_view.ShowPicture(m_display, fit);
}

void CManualModel::ShowPreview(const ManualOperation& op) {
  if (!m_engine || m_display.Empty()) return;
  // This overwrites the engine's page but not m_display, from which the next step reloads, so
  // previews do not build on each other.
  ReloadFromSnapshot(*m_engine, m_display.Data(), m_display.width, m_display.height);
  RunManualStep(*m_engine, op, ManualPen{m_pages.pencil.size, m_pages.pencil.color});
  CopyDisplayImage(*m_engine, m_preview);
  m_view.ShowPicture(m_preview, false);
}

bool CManualModel::LoadedInColour() const {
  return m_engine && ManualPageIsColour(*m_engine);
}

void CManualModel::OnHistoryClick(int32_t row) {
  // A click beside the rows keeps the current entry: with -1 the next step
  // would drop every entry, "原图" too.
  if (row >= 0 && row < m_history.Count()) m_history.current = row;
  ShowHistoryEntry();
}

void CManualModel::Redo() {
  if (m_history.current < m_history.Count() - 1) ++m_history.current;
  ShowHistoryEntry();
}

// Stops at entry 0, so "原图" can be reached but not undone.
void CManualModel::Undo() {
  if (m_history.current > 0) --m_history.current;
  ShowHistoryEntry();
}

std::vector<std::string> CManualModel::HistoryRows() const {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < m_history.Count(); ++i) {
    const std::string& name = m_history.entries[static_cast<size_t>(i)]->name;
    // Rows count from 1: entry 1 named "居中" reads "2. 居中(当前项)" while current.
    rows.push_back(std::to_string(i + 1) + ". " + name + (i == m_history.current ? "(当前项)" : ""));
  }
  return rows;
}

void CManualModel::ShowRows() {
  m_view.ShowHistoryRows(HistoryRows());
}

std::string CManualModel::SaveTo(const fs::path& path) {
  if (m_currentPath.empty() || !m_engine || path.empty()) return {};
  std::string status;
  // Going back to "原图" also counts as nothing to save, even with later entries still in the list.
  if (m_history.Count() < 2 || m_history.current < 1) {
    status = kStatusNothingToSave;
  } else {
    CImageProcessor& e = *m_engine;
    e.Target().manualPath = path;
    // The entry's snapshot is written, not the engine's page, which may still hold a preview or an
    // undone step.
    const ImageBuffer& snapshot = m_history.entries[static_cast<size_t>(m_history.current)]->snapshot;
    bool written = false;
    // A multi-page source is not written from this window.
    if (e.Source().frameCount < 2 && ReloadFromSnapshot(e, snapshot.Empty() ? nullptr : snapshot.Data(),
                                                        snapshot.width, snapshot.height)) {
      UsePlaneAsResult(e);
      if (m_pages.output.sizetype == 2) {
        // "固定像素": the typed size as it is; orientation and fill follow the
        // processing settings.
        ProcessSettings::Output output = e.Settings().output;
        // `output` is a copy, so the engine's own settings keep their size type.
        output.sizetype = 1;
        FitResultToOutputSize(e, m_pages.output.widpixel, m_pages.output.heipixel, true, output,
                              e.Settings().dpi);
      }
      written = e.WriteResults();
    }
    // A multi-page source, a failed reload and a failed write all end in the same failure text.
    status = written ? kStatusSaved : kStatusSaveFailed;
  }
  m_view.ShowStatus(status);
  return status;
}

}  // namespace velodoc
