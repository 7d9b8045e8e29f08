#pragma once
// The scanning window's decoding of arriving pages, on a thread of its own
// so that the window stays as quick with a full folder as with an empty one.
// The latest page wins: a page asked for while another waits takes its
// place, and a decode finished after a newer request is dropped. `ready`
// runs on the decoding thread after each decode that is still the latest;
// the window posts itself a message there and takes the picture on its own
// thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Image.h"

namespace velodoc {

class CImageProcessor;

// A scanned page read whole and decoded as on its first load, as its display
// copy (24-bit); empty when the file is gone or does not decode.
ImageBuffer DecodeScannedPage(CImageProcessor& engine, const std::string& path);

class ScanPreviewDecoder {
 public:
  explicit ScanPreviewDecoder(std::function<void()> ready);
  ~ScanPreviewDecoder();  // Stop()
  ScanPreviewDecoder(const ScanPreviewDecoder&) = delete;
  ScanPreviewDecoder& operator=(const ScanPreviewDecoder&) = delete;

  // The page to show next, with the engine that decodes it (made by the
  // caller's thread, as it copies the process-wide settings; null asks for
  // nothing). Starts the thread when it is not running.
  void Request(const std::string& path, std::unique_ptr<CImageProcessor> engine);
  // Forgets the waiting page and the decode in hand (another picture is
  // being shown).
  void Supersede();
  // The display copy of the latest page asked for, once decoded; false when
  // there is none (not yet, superseded, or the file did not decode).
  bool Take(ImageBuffer& image, std::string& path);
  // True when no page waits or is being decoded and `ready` has returned.
  bool Idle() const;
  // Forgets the waiting page, lets a decode in hand finish unseen and joins
  // the thread; a later Request starts it again.
  void Stop();

 private:
  void Run();

  std::function<void()> m_ready;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_stop = false;
  bool m_busy = false;
  uint64_t m_latest = 0;  // the number of the latest request
  std::string m_waitingPath;
  std::unique_ptr<CImageProcessor> m_waitingEngine;
  uint64_t m_doneNumber = 0;  // the request of the finished picture, 0 for none
  std::string m_donePath;
  ImageBuffer m_done;
};

}  // namespace velodoc
