#pragma once
// The manual window's model: the engine of the image on show, its display
// copy (the picture the next step starts from), the current file and the
// history of steps with undo and redo. Plain C++; the window shows what it is
// told through IManualView.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Image.h"
#include "core/ManualOperation.h"
#include "manual/ManualPageSettings.h"

namespace velodoc {

class CImageProcessor;

// What the model shows: the status line's texts, the processed picture (fitted
// to the view or not) and the history list's rows.
class IManualView {
 public:
  virtual ~IManualView() = default;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowPicture(const ImageBuffer& picture, bool fit) = 0;
  virtual void ShowHistoryRows(const std::vector<std::string>& rows) = 0;
};

// At most kMaxHistoryEntries steps; the first, "原图", is never dropped by
// the bound. `current` is -1 only before the first entry.
inline constexpr int32_t kMaxHistoryEntries = 10;
struct ManualHistory {
  std::vector<std::unique_ptr<ManualOperation>> entries;
  int32_t current = -1;
  int32_t Count() const { return static_cast<int32_t>(entries.size()); }
};

// The status texts of the saves.
inline constexpr char kStatusNothingToSave[] = "没有操作不需保存";
inline constexpr char kStatusSaved[] = "保存成功";
inline constexpr char kStatusSaveFailed[] = "保存失败";

class CManualModel {
 public:
  // `pages` are the option pages' values the steps read when they run (the
  // pencil); the process-wide record unless a test gives its own.
  explicit CManualModel(IManualView& view, ManualPageSettings& pages = TheManualPageSettings());
  ~CManualModel();
  CManualModel(const CManualModel&) = delete;
  CManualModel& operator=(const CManualModel&) = delete;

  // Frees the engine and its display copy and decodes `path` into a new
  // engine as a first load. True on success. A missing file changes nothing;
  // a file that fails to decode leaves no engine, display copy, current file
  // or history, so no step or save can mix the old history with it.
  bool OpenImage(const std::filesystem::path& path);
  // The window's load of a file: OpenImage, then the current file, the
  // picture fitted, and the history started again. False when not loaded.
  bool LoadFile(const std::filesystem::path& path);
  // No file: the engine, the display copy, the current file and the history
  // go (a new opening of the window starts so).
  void CloseFile();

  // Takes the record, runs it on the display copy and makes it the newest and
  // current entry (a redo tail is dropped first, then the oldest step after
  // "原图" while the list is full). Dropped without a current file.
  void AddOperation(std::unique_ptr<ManualOperation> op);
  // Runs one step: the status texts, and on an engine the reload of the
  // display copy, the step and the new display copy.
  void ExecuteOperation(const ManualOperation& op);
  // Starts the history again with "原图".
  void ResetHistory();
  // Shows the entry at `current` (its snapshot becomes the display copy,
  // fitted) and relabels the rows.
  void ShowHistoryEntry();
  // The display copy from the engine, handed to the view.
  void RefreshDisplay(bool fit = false);
  // A live preview: the step run directly on the display copy, outside the
  // history, and shown from a buffer of its own, so the display copy, the
  // history and the next step are as they were. Nothing without an engine.
  void ShowPreview(const ManualOperation& op);

  // A click on the history list: row `row`, or -1 for a click on no row,
  // which keeps the current entry.
  void OnHistoryClick(int32_t row);
  // The plus and minus keys: one entry forward or back where there is one.
  void Redo();
  void Undo();

  // The body of "保存" and "另存为": writes the current entry to `path` and
  // shows "保存成功", or "保存失败" when nothing was written. Nothing without a
  // current file or an engine; "没有操作不需保存" before the first step.
  // Returns the status shown (empty when nothing was done).
  std::string SaveTo(const std::filesystem::path& path);
  // "保存": to the current file.
  std::string Save() { return SaveTo(m_currentPath); }

  const ManualHistory& History() const { return m_history; }
  const ImageBuffer& DisplayCopy() const { return m_display; }
  const ImageBuffer& PreviewCopy() const { return m_preview; }
  // Whether the page loaded has more than 8 bits per pixel.
  bool LoadedInColour() const;
  const std::filesystem::path& CurrentPath() const { return m_currentPath; }
  CImageProcessor* Engine() { return m_engine.get(); }
  // The rows as the list shows them.
  std::vector<std::string> HistoryRows() const;

 private:
  IManualView& m_view;
  ManualPageSettings& m_pages;
  std::unique_ptr<CImageProcessor> m_engine;
  ImageBuffer m_display;
  ImageBuffer m_preview;
  std::filesystem::path m_currentPath;
  ManualHistory m_history;

  void Forget();
  void ShowRows();
};

}  // namespace velodoc
