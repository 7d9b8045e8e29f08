#pragma once
// A caller's look at a request that a helper builds itself and hands to its
// class (the centring copies, the blank-page mask, the turned copies...): the
// engine passes one when a test watches its steps; everyone else passes none,
// and the helper then does nothing more.
#include <functional>

namespace velodoc {

template <class Request>
using RequestSeen = std::function<void(const Request&)>;

// Shows `request` to `seen` when there is one.
template <class Request>
inline void ShowRequest(const RequestSeen<Request>& seen, const Request& request) {
  if (seen) seen(request);
}

}  // namespace velodoc
