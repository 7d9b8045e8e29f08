/*
 * Runs a scripted batch whose pace the test sets. Start reads the view's inputs and launches a
 * thread that waits for permits from Release; each permit yields one posted WM_IMAGE_DONE, and
 * WM_WORKERS_DONE comes last. OnMessage turns these into counts, texts and run states, so that
 * work happens where the window's messages are handled, not on the worker. m_lock guards m_stop
 * and m_permits, while m_poolAlive stays set from Start until the last message is handled.
 */
#pragma once
// A stand-in batch controller for the window tests: one worker thread that
// finishes an image whenever the test lets it, posts the window's messages
// to the window and reports progress in the controller's texts.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/BatchView.h"
#include "core/Messages.h"
#include "platform/ui/UiServices.h"

namespace velodoc::testing {

class FakeBatchControl : public IBatchControl {
 public:
  explicit FakeBatchControl(IBatchView& view) : m_view(view), m_window(dynamic_cast<QObject*>(&view)) {}
  ~FakeBatchControl() override { Join(); }

  int total = 3;  // images of the next batch
  // After a stop the image in hand still takes this long and is counted.
  std::chrono::milliseconds finishInHand{0};

  std::vector<BatchInputs> starts;
  int stopRequests = 0;
  int imagesDone = 0;
  int workersDoneMessages = 0;

  void StartOrStop() override {
    if (m_runState == 0)
      Start();
    else
      RequestStop();
  }

  int blankPageSearches = 0;
  void StartBlankPageSearch() override { ++blankPageSearches; }

  int RunState() const override { return m_runState; }
  bool PoolAlive() const override { return m_poolAlive; }
  // The worker thread has not left yet.
  bool WorkersAlive() const { return m_alive; }

  // True means nothing is pending and the callback is dropped; otherwise it is kept and runs when
  // WM_WORKERS_DONE arrives.
  bool RequestClose(std::function<void()> closed) override {
    if (!m_poolAlive) return true;
    m_closed = std::move(closed);
    RequestStop();
    return false;
  }

  intptr_t OnMessage(unsigned msg, uintptr_t, intptr_t) override {
    if (msg == WM_IMAGE_DONE) {
      ++imagesDone;
      ShowProgress(imagesDone);
    } else if (msg == WM_WORKERS_DONE) {
      ++workersDoneMessages;
      m_poolAlive = false;
      SetRunState(0);
      if (m_closed) {
        // Emptied before the call, so that code reached from the callback finds no close pending.
        std::function<void()> closed = std::move(m_closed);
        m_closed = nullptr;
        closed();
      }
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
  void Start() {
    // After a stop the run state is already 0, so a further click lands here; this check keeps it
    // from starting a second worker.
    if (m_poolAlive) return;
    // A finished thread is still joinable, and assigning over it would terminate the program. Join
    // also sets m_stop, hence the reset below comes after it.
    Join();
    const BatchInputs inputs = m_view.ReadBatchInputs();
    starts.push_back(inputs);
    m_inspection = !inputs.processTab;
    imagesDone = 0;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = false;
      m_permits = 0;
    }
    SetRunState(inputs.autoDetect ? 2 : 1);
    ShowProgress(0);
    // Set before the thread exists, or a fast worker's false could be overwritten.
    m_alive = true;
    m_poolAlive = true;
    m_worker = std::thread([this] { Work(); });
  }

  void RequestStop() {
    ++stopRequests;
    if (m_runState != 1 && m_runState != 2) return;
    m_view.SetStartButton("正结束，请等待", false);
    // Written directly, not through SetRunState, so the button keeps its ending text until
    // WM_WORKERS_DONE.
    m_runState = 0;
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    m_wake.notify_all();
  }

  void SetRunState(int state) {
    m_runState = state;
    m_view.ShowRunState(state);
  }

  void Work() {
    for (int i = 0; i < total; ++i) {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [this] { return m_stop || m_permits > 0; });
      // A stop wins over permits left unused.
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
    // Cleared before posting, so a handler of the message sees the worker as gone.
    m_alive = false;
    ui::PostMessage(m_window, WM_WORKERS_DONE, 0, 0);
  }

  void ShowProgress(int done) {
    char text[256];
    if (m_runState == 2) {
      std::snprintf(text, sizeof text, "**********自动检测中,处理进度 %d / %d 张, %d张失败************", done,
                    total, 0);
    } else if (done < total) {
      std::snprintf(text, sizeof text,
                    m_inspection ? "**********质检中请等待,检测进度 %d / %d 张, 失败%d张************"
                                 : "**********处理中请等待,处理进度 %d / %d 张, 失败%d张************",
                    done, total, 0);
      if (m_inspection) m_view.ShowLiveResultButton(true);
    } else {
      // Reached at the last image, with 3 of 3 for instance, while the pool still counts as alive.
      SetRunState(0);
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
      // Released before join, since the worker needs the lock to wake.
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
      m_wake.notify_all();
    }
    m_worker.join();
  }

  IBatchView& m_view;
  QObject* m_window;
  bool m_inspection = false;
  int m_runState = 0;
  bool m_poolAlive = false;
  std::function<void()> m_closed;
  std::thread m_worker;
  std::atomic<bool> m_alive{false};
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  int m_permits = 0;
};

}  // namespace velodoc::testing
