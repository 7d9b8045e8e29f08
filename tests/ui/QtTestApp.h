#pragma once
// One QApplication for a whole test binary, made before the first test and
// ended after the last. The configuration folder goes to a fresh temporary
// folder, so windows that look for it never touch the user's. And waiting
// for a condition while the UI thread keeps handling its events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace velodoc::testing {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_config = std::filesystem::temp_directory_path() / ("velodoc_ui_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_config);
    ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override {
    m_app.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_config, ec);
  }

 private:
  int m_argc = 1;
  char m_name[16] = "velodoc_tests";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QApplication> m_app;
  std::filesystem::path m_config;
};

inline ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Handles the events until `pred` holds, for at most `ms`; whether it held.
template <class Pred>
bool WaitFor(Pred pred, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 5) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

}  // namespace velodoc::testing
