#pragma once
// A stand-in batch controller for the window tests: one worker thread that
// finishes an image whenever the test lets it, posts the window's messages
// as a real pool does and reports progress in the controller's texts.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/MainWindowBatch.h"
#include "core/Messages.h"
#include "platform/ui/UiServices.h"

namespace velodoc::testing {

class FakeBatchControl : public CBatchControl {
 public:
  explicit FakeBatchControl(CBatchView& view) : m_view(view), m_window(dynamic_cast<QObject*>(&view)) {}
  ~FakeBatchControl() override { Join(); }

  int total = 3;  // images of the next batch
  // After a stop the image in hand still takes this long and is counted.
  std::chrono::milliseconds finishInHand{0};

  std::vector<BatchStartRequest> starts;
  int stopRequests = 0;
  int imagesDone = 0;
  int workersDoneMessages = 0;

  void Start(const BatchStartRequest& request) override {
    if (WorkersAlive()) return;
    Join();
    starts.push_back(request);
    m_inspection = request.mode == 1;
    imagesDone = 0;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = false;
      m_permits = 0;
    }
    m_view.SetRunState(request.autoDetect ? 2 : 1);
    ShowProgress(0);
    m_alive = true;
    m_worker = std::thread([this] { Work(); });
  }

  void RequestStop() override {
    ++stopRequests;
    const int state = m_view.RunState();
    if (state != 1 && state != 2) return;
    m_view.ShowStopPending();
    m_view.StoreRunState(0);
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    m_wake.notify_all();
  }

  bool WorkersAlive() const override { return m_alive; }

  intptr_t OnMessage(unsigned msg, uintptr_t, intptr_t) override {
    if (msg == WM_IMAGE_DONE) {
      ++imagesDone;
      ShowProgress(imagesDone);
    } else if (msg == WM_WORKERS_DONE) {
      ++workersDoneMessages;
      m_view.SetRunState(0);
      m_view.BatchWorkersLeft();
    }
    return 0;
  }

  // Lets the worker finish `n` more images.
  void Release(int n) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_permits += n;
    m_wake.notify_all();
  }

 private:
  void Work() {
    for (int i = 0; i < total; ++i) {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [this] { return m_stop || m_permits > 0; });
      if (m_stop) {
        hold.unlock();
        if (finishInHand.count() > 0) {
          std::this_thread::sleep_for(finishInHand);
          ui::PostMessage(m_window, WM_IMAGE_DONE, static_cast<uintptr_t>(i), 0);
        }
        break;
      }
      --m_permits;
      hold.unlock();
      ui::PostMessage(m_window, WM_IMAGE_DONE, static_cast<uintptr_t>(i), 0);
    }
    m_alive = false;
    ui::PostMessage(m_window, WM_WORKERS_DONE, 0, 0);
  }

  void ShowProgress(int done) {
    char text[256];
    if (m_view.RunState() == 2) {
      std::snprintf(text, sizeof text, "**********自动检测中,处理进度 %d / %d 张, %d张失败************", done,
                    total, 0);
    } else if (done < total) {
      std::snprintf(text, sizeof text,
                    m_inspection ? "**********质检中请等待,检测进度 %d / %d 张, 失败%d张************"
                                 : "**********处理中请等待,处理进度 %d / %d 张, 失败%d张************",
                    done, total, 0);
      if (m_inspection) m_view.ShowLiveResultButton(true);
    } else {
      m_view.SetRunState(0);
      std::snprintf(text, sizeof text,
                    m_inspection ? "**********质检完成,总共检测了 %d 张, 其中失败%d张.用了 %d 秒************"
                                 : "**********处理完成,总共处理了 %d 张, 其中失败%d张.用了 %d 秒************",
                    done, 0, 0);
    }
    m_view.SetProgressText(text);
  }

  void Join() {
    if (!m_worker.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
      m_wake.notify_all();
    }
    m_worker.join();
  }

  CBatchView& m_view;
  QObject* m_window;
  bool m_inspection = false;
  std::thread m_worker;
  std::atomic<bool> m_alive{false};
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  int m_permits = 0;
};

}  // namespace velodoc::testing
