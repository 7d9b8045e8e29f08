/*
 * Takes the place of the main window behind IMainWindowServices, so that a test can open a window
 * alone and then read what it asked for. Getters return plain public fields and most setters write
 * to the same fields, so a test can preset a value before a window reads it. Requests to refresh
 * or apply something raise a counter and do nothing else.
 */
#pragma once
// The main window's services as a fake, for windows opened without one: it
// counts the calls and keeps what the windows set.
#include <filesystem>

#include "core/MainWindowServices.h"

namespace velodoc::testing {

struct FakeMainWindow : IMainWindowServices {
  int syncs = 0, repaints = 0, orderTexts = 0, languageApplied = 0, checkSyncs = 0;
  MainFolderOptions folders;
  int concurrency = 0;  // 0: no entry selected
  std::filesystem::path workFolder;
  int language = 0;
  int autoSave = 0;

  void SyncOperationChecks() override { ++syncs; }
  void RepaintMainWindow() override { ++repaints; }
  void RefreshOrderText() override { ++orderTexts; }
  MainFolderOptions FolderOptions() const override { return folders; }
  // Just the value 1 turns the option on; 0, 2 or -1 all store false.
  void SetSaveToNewFolder(int flag) override { folders.saveToNewFolder = flag == 1; }
  void SetFolderChecks(bool includeSubDirs, bool reprocessAll) override {
    folders.includeSubDirs = includeSubDirs;
    folders.reprocessAll = reprocessAll;
  }
  void SetSourceFolder(const std::filesystem::path& folder) override { folders.sourceFolder = folder; }
  void SetDestFolder(const std::filesystem::path& folder) override { folders.destFolder = folder; }
  int SelectedConcurrency() const override { return concurrency; }
  // Accepts the listed counts alone: with 3 no entry matches, the earlier selection stays and the
  // caller gets false.
  bool SelectConcurrency(int count) override {
    for (int n : {1, 2, 4, 6, 8, 10, 12})
      if (n == count) {
        concurrency = count;
        return true;
      }
    return false;
  }
  std::filesystem::path WorkFolder() const override { return workFolder; }
  int UiLanguage() const override { return language; }
  void SetUiLanguage(int l) override { language = l; }
  void ApplyUiLanguage() override { ++languageApplied; }
  int ManualAutoSave() const override { return autoSave; }
  void SetManualAutoSave(int flag) override { autoSave = flag; }
  void SyncCheckItemChecks() override { ++checkSyncs; }
};

}  // namespace velodoc::testing
