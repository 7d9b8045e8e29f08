/*
 * Opens a manual window for each test on a configuration folder of its own and gives short helpers
 * to load a page, work controls by number and read the history. The page settings are global, so
 * they are reset both before and after each test.
 */
#pragma once
// An opened manual window on one small page for the option pages' tests: the
// page settings at their start values, the recorder answering every box and
// chooser at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "manual/ManualDlg.h"
#include "manual/ManualOptionPage.h"
#include "platform/ui/UiRecorder.h"
#include "tests/manual/ManualTestSupport.h"

namespace velodoc::testing {

class ManualPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheManualPageSettings() = ManualPageSettings{};
    // The process id keeps test processes running side by side out of each other's folder.
    m_root = fs::temp_directory_path() / ("velodoc_manual_pages_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root / "config");
    m_dlg = std::make_unique<CManualDlg>(nullptr, m_root / "config");
    m_dlg->InitDialog();
    m_dlg->show();
  }
  void TearDown() override {
    // The window goes first, while its folder still exists.
    m_dlg.reset();
    fs::remove_all(m_root);
    TheManualPageSettings() = ManualPageSettings{};
  }
  void Load(PageKind kind = PageKind::kColour) {
    const fs::path file = m_root / "page.png";
    WritePage(file, MakeManualPage(kind, 160, 120));
    m_dlg->LoadFile(file, "page.png", true);
    ASSERT_EQ(m_dlg->Model().CurrentPath(), file);
  }
  CManualOptionPage* Page(int n) {
    m_dlg->ShowPage(n);
    return m_dlg->OptionPage(n);
  }
  // Finds a control by its "ctl" name without showing the page; Page() is the call that switches.
  template <class C = QWidget>
  C* At(int page, int id) {
    auto* c = m_dlg->OptionPage(page)->findChild<C*>(QString("ctl%1").arg(id));
    EXPECT_NE(c, nullptr) << id;
    return c;
  }
  void Type(int page, int id, const char* text) { At<QLineEdit>(page, id)->setText(QString::fromUtf8(text)); }
  std::string Text(int page, int id) { return At<QLineEdit>(page, id)->text().toStdString(); }
  void Click(int page, int id) { At<QPushButton>(page, id)->click(); }
  int32_t Steps() const { return m_dlg->Model().History().Count(); }
  // The last entry, which after an undo isn't the current one.
  const ManualOperation& Newest() const { return *m_dlg->Model().History().entries.back(); }

  // Declared before m_services, which refers to it and so must be destroyed first.
  ui::CUiRecorder m_recorder;
  ui::ScopedUiServices m_services{m_recorder};
  fs::path m_root;
  std::unique_ptr<CManualDlg> m_dlg;
};

}  // namespace velodoc::testing
