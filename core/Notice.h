#pragma once
// Notices for the operator raised below the window layer (for example the
// engine's error box). Workers never show a box themselves: a notice goes to
// the installed sink, which the window layer sets to post it to the UI thread.
// Without a sink the notice is logged.
#include <functional>
#include <string>

namespace velodoc {

struct UserNotice {
  std::string text;
  std::string caption;
};

using NoticeSink = std::function<void(const UserNotice&)>;

// Installs the sink (an empty one restores logging). Thread-safe.
void SetNoticeSink(NoticeSink sink);

// Hands a notice to the sink; callable from any thread.
void PostUserNotice(const std::string& text, const std::string& caption);

}  // namespace velodoc
