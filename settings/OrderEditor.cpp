/*
 * Moves an entry by swapping it with its neighbour, once the mark is known to lie inside the
 * order.
 */
#include "settings/OrderEditor.h"

#include <utility>

namespace velodoc {

namespace {
bool Marked(const std::vector<OperationOrderEntry>& order, int mark) {
  return mark >= 0 && mark < static_cast<int>(order.size());
}
}  // namespace

int MoveOrderEntryUp(std::vector<OperationOrderEntry>& order, int mark) {
  if (!Marked(order, mark)) return kNoMark;
  if (mark == 0) return mark;
  std::swap(order[mark - 1], order[mark]);
  return mark - 1;
}

int MoveOrderEntryDown(std::vector<OperationOrderEntry>& order, int mark) {
  if (!Marked(order, mark)) return kNoMark;
  // With five entries the last row is 4; mark 4 comes back unchanged, which the caller reads as no
  // move.
  if (mark >= static_cast<int>(order.size()) - 1) return mark;
  std::swap(order[mark], order[mark + 1]);
  return mark + 1;
}

}  // namespace velodoc
