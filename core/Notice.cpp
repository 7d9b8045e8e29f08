/*
 * Routes operator notices to one process-wide sink, or to the log while none is set.
 */
#include "core/Notice.h"

#include <mutex>

#include "core/Logger.h"

namespace velodoc {

namespace {
std::mutex g_sinkLock;
NoticeSink& Sink() {
  static NoticeSink sink;
  return sink;
}
}  // namespace

void SetNoticeSink(NoticeSink sink) {
  std::lock_guard<std::mutex> hold(g_sinkLock);
  Sink() = std::move(sink);
}

void PostUserNotice(const std::string& text, const std::string& caption) {
  NoticeSink sink;
  {
    // The sink is copied under the lock and called outside it, so it may itself post a notice
    // without deadlocking.
    std::lock_guard<std::mutex> hold(g_sinkLock);
    sink = Sink();
  }
  if (sink)
    sink({text, caption});
  else
    LogInfo("%s: %s", caption.c_str(), text.c_str());
}

}  // namespace velodoc
