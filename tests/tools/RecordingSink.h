#pragma once
// A tool run's sink for the tests: records what the worker tells and lets a
// test wait for the end.
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/ToolRun.h"

namespace velodoc {

// Records what the worker tells, and lets a test wait for the end.
class RecordingSink : public IToolRunSink {
 public:
  void OnProgress(int done, int total) override {
    std::lock_guard<std::mutex> lock(m_lock);
    progress.emplace_back(done, total);
  }
  void OnEnd(const std::string& text, bool wasStopped) override {
    std::lock_guard<std::mutex> lock(m_lock);
    notice = text;
    stopped = wasStopped;
    ended = true;
    m_ended.notify_all();
  }
  void WaitForEnd() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_ended.wait(lock, [this] { return ended; });
  }

  std::vector<std::pair<int, int>> progress;
  std::string notice;
  bool stopped = false;
  bool ended = false;

 private:
  std::mutex m_lock;
  std::condition_variable m_ended;
};

}  // namespace velodoc
