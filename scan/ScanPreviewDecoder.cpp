/*
 * Decodes preview pages on one worker thread, with one slot for the waiting page and one for the
 * finished picture, both guarded by m_lock. Accepted requests, Supersede and Stop raise m_latest;
 * Run notes the number when it takes a page and publishes the picture only if the number still
 * matches. A stale decode is therefore never interrupted, just discarded.
 */
#include "scan/ScanPreviewDecoder.h"

#include <system_error>

#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"

namespace velodoc {
ImageBuffer DecodeScannedPage(CImageProcessor& engine, const std::string& path) {
  std::error_code ec;
  const fs::path file = PathFromUtf8(path);
  // The error_code overload makes a failing file query count as a missing file instead of
  // throwing.
  if (path.empty() || !fs::exists(file, ec)) return {};
  if (!engine.ReadWholeFile(file) || !engine.LoadImageFile(file, true)) return {};
  return GetDisplayImage(engine);
}

ScanPreviewDecoder::ScanPreviewDecoder(std::function<void()> ready) : m_ready(std::move(ready)) {}

ScanPreviewDecoder::~ScanPreviewDecoder() {
  Stop();
}

void ScanPreviewDecoder::Request(const std::string& path, std::unique_ptr<CImageProcessor> engine) {
  if (!engine) return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_latest;
    m_waitingPath = path;
    m_waitingEngine = std::move(engine);
    // Drops a finished picture nobody has taken, so Take cannot deliver it for the new request.
    m_doneNumber = 0;
    m_done = {};
    // True before the first request and again after Stop has joined. m_stop is cleared before the
    // thread starts, or Run would return at once.
    if (!m_thread.joinable()) {
      m_stop = false;
      m_thread = std::thread([this] { Run(); });
    }
  }
  m_wake.notify_one();
}

void ScanPreviewDecoder::Supersede() {
  // Declared before the lock so that it is destroyed after it: the engine is freed with the mutex
  // already released.
  std::unique_ptr<CImageProcessor> dropped;
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_latest;
  dropped = std::move(m_waitingEngine);
  m_waitingPath.clear();
  m_doneNumber = 0;
  m_done = {};
}

bool ScanPreviewDecoder::Take(ImageBuffer& image, std::string& path) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_doneNumber == 0 || m_doneNumber != m_latest) return false;
  image = std::move(m_done);
  path = std::move(m_donePath);
  m_done = {};
  m_doneNumber = 0;
  // A failed decode is used up like any other, and `path` is overwritten even though the result is
  // false.
  return !image.Empty();
}

bool ScanPreviewDecoder::Idle() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return !m_busy && !m_waitingEngine;
}

void ScanPreviewDecoder::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    ++m_latest;
    m_waitingEngine.reset();
    m_waitingPath.clear();
  }
  m_wake.notify_one();
  // Joined without the lock, which Run needs in order to finish. Calling Stop from `ready` would
  // make the thread join itself.
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> hold(m_lock);
  m_doneNumber = 0;
  m_done = {};
}

void ScanPreviewDecoder::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_wake.wait(hold, [this] { return m_stop || m_waitingEngine; });
    if (m_stop) return;
    std::unique_ptr<CImageProcessor> engine = std::move(m_waitingEngine);
    const std::string path = std::move(m_waitingPath);
    const uint64_t number = m_latest;
    m_busy = true;
    hold.unlock();
    ImageBuffer image = DecodeScannedPage(*engine, path);
    engine.reset();
    hold.lock();
    if (number == m_latest && !m_stop) {
      m_done = std::move(image);
      m_donePath = path;
      m_doneNumber = number;
      // Released so that `ready` may call Take or Request without deadlock. m_busy stays true
      // until it has returned.
      hold.unlock();
      if (m_ready) m_ready();
      hold.lock();
    }
    m_busy = false;
  }
}

}  // namespace velodoc
