// Peak memory of the analyses per page, against the page's own grey and
// colour planes. Two measures: the bytes allocated through operator new (a
// counting allocator in this program) and the resident peak of the process
// (VmHWM, reset before every run through /proc/self/clear_refs).
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "analysis/BlankPageDetector.h"
#include "analysis/PhotoDetector.h"
#include "analysis/TextComponentFinder.h"
#include "bench/analysis/PageFixtures.h"
#include "bench/common/ResidentPeak.h"

namespace {

using velodoc::bench::ResetResidentPeak;
using velodoc::bench::StatusKb;

// Live heap bytes and their highest level, shared by all the operator new and delete replacements
// below and read by Measure. Both are constant-initialised, so they hold zero before the first
// static constructor can allocate, and atomic, so threads inside an analysis can update them
// without a lock.
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void* Allocate(size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory, while operator
  // new must return a valid pointer even for zero bytes.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  // Counts the block's usable size, which can exceed the request, because Release can read the
  // same figure back from the pointer alone and the two always cancel.
  const long long now = g_current += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored a higher one: with now 120 and peak 100, a rival's 130 makes the exchange fail, and
  // 120 > 130 stops it.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  // The size has to be read before free, while the block is still valid.
  g_current -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

// Runs one analysis and relates its extra memory to planeBytes, which must not be zero. The page
// has to exist before the call so that its planes belong to the baseline.
void Measure(const char* name, long long planeBytes, const std::function<void()>& run) {
  const bool resetOk = ResetResidentPeak();
  const long long rssBefore = StatusKb("VmRSS:");
  const long long before = g_current.load();
  // Lowers the peak to the current level, otherwise a larger earlier run would hide this one.
  g_peak = before;
  run();
  const double allocated = static_cast<double>(g_peak.load() - before);
  const long long hwm = StatusKb("VmHWM:");
  // Without a reset the high-water mark could stem from an earlier run, so no difference is taken
  // then.
  const double resident = resetOk ? static_cast<double>(hwm - rssBefore) * 1024.0 : -1.0;
  std::printf("%-44s planes %6.1f MB  extra allocated %6.1f MB (%.2fx)  extra resident %6.1f MB (%.2fx)\n",
              name, planeBytes / 1e6, allocated / 1e6, allocated / planeBytes, resident / 1e6,
              resident / planeBytes);
}

}  // namespace

void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
// The exception has to be caught here: leaving a noexcept function would end the program.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
// The size argument is not needed, as Release asks the allocator.
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}

int main() {
  using namespace velodoc;
  using namespace velodoc::bench;
  std::printf("Peak memory per page beyond its planes (grey + colour); the budget is 4x the planes.\n");
  for (int which = 0; which < 2; ++which) {
    const char* label = which == 0 ? "dark" : "text";
    // Every run gets a fresh page: the finder rewrites the colour plane.
    const auto fresh = [which] { return which == 0 ? DarkPage() : TextPage(); };
    std::string name;
    {
      // The inner block frees this page before the next one is generated.
      Page page = fresh();
      const long long planes = static_cast<long long>(page.grey.pixels.size() + page.colour.pixels.size());
      name = std::string(label) + ": text component finder (colour)";
      Measure(name.c_str(), planes, [&] {
        // Built inside the measured call so that the finder's own buffers count too.
        CTextComponentFinder finder;
        TextComponentFinderRequest r;
        r.page.gray = page.grey.Data();
        r.page.color = page.colour.Data();
        r.page.width = page.grey.width;
        r.page.height = page.grey.height;
        r.page.bitDepth = 24;
        r.page.dpi = 300;
        finder.Find(r);
      });
    }
    {
      // Three measurements share this page, so whatever one changes in the planes reaches the
      // next.
      Page page = fresh();
      const long long planes = static_cast<long long>(page.grey.pixels.size() + page.colour.pixels.size());
      name = std::string(label) + ": blank-page step by text (colour)";
      Measure(name.c_str(), planes, [&] {
        CBlankPageDetector detector;
        ProcessSettings::Rmblankpage s;
        RunBlankPageStep(detector, ReaderViewOf(page.grey, &page.colour), s);
      });
      name = std::string(label) + ": blank-page check, both ways";
      Measure(name.c_str(), planes, [&] {
        CBlankPageDetector detector;
        RunBlankPageCheck(detector, page.grey.Data(), page.colour.Data(), page.grey.width, page.grey.height,
                          300, 100.0f, 0.1f, 2);
      });
      name = std::string(label) + ": photo detector (2 opening passes)";
      Measure(name.c_str(), planes, [&] {
        CPhotoDetector detector;
        PhotoDetectorRequest r;
        r.page.gray = page.grey.Data();
        r.page.color = page.colour.Data();
        r.page.width = page.grey.width;
        r.page.height = page.grey.height;
        r.page.bitDepth = 24;
        r.openingPasses = 2;
        detector.Detect(r);
      });
    }
  }
  {
    // A grey page: its grey plane is all it has.
    Page page = DarkPage();
    // Dropped before the baseline is taken; the ratio now divides by about 8.7 MB of grey instead
    // of 34.8 MB for both planes.
    page.colour = ImageBuffer();
    const long long planes = static_cast<long long>(page.grey.pixels.size());
    Measure("dark grey page: text component finder", planes, [&] {
      CTextComponentFinder finder;
      TextComponentFinderRequest r;
      r.page.gray = page.grey.Data();
      r.page.width = page.grey.width;
      r.page.height = page.grey.height;
      r.page.dpi = 300;
      finder.Find(r);
    });
    // Same dimensions, so planes still holds; the colour plane that comes back is part of the
    // baseline and is not handed to the step.
    page = DarkPage();
    Measure("dark grey page: blank-page step by text", planes, [&] {
      CBlankPageDetector detector;
      ProcessSettings::Rmblankpage s;
      RunBlankPageStep(detector, ReaderViewOf(page.grey), s);
    });
  }
  std::printf("VmHWM of the whole run: %lld kB\n", StatusKb("VmHWM:"));
  return 0;
}
