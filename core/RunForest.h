#pragma once
// Components of runs of pixels, joined as the rows are read: every run holds
// a `parent`, an older run of its component or, at the component's root,
// itself. The root is the oldest run, so that a component's number follows
// the order its first run was found in.
#include <utility>
#include <vector>

namespace velodoc {

// The root of run i; the paths walked are halved on the way.
template <class Run, class Index>
Index RootRun(std::vector<Run>& runs, Index i) {
  while (runs[i].parent != i) {
    runs[i].parent = runs[runs[i].parent].parent;
    i = runs[i].parent;
  }
  return i;
}

// Joins the components of runs a and b; merge(root, other) then adds what the
// other root held to the one that stays.
template <class Run, class Index, class Merge>
void JoinRuns(std::vector<Run>& runs, Index a, Index b, Merge&& merge) {
  a = RootRun(runs, a);
  b = RootRun(runs, b);
  if (a == b) return;
  if (b < a) std::swap(a, b);  // the older run stays the root
  runs[b].parent = a;
  merge(a, b);
}

}  // namespace velodoc
