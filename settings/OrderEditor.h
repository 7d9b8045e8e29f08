#pragma once
// The order editor's moves: one entry of the operator's order up or down by
// one place. The row acted on is the list's mark, the row selected last.
#include <vector>

#include "core/Operations.h"

namespace velodoc {

inline constexpr int kNoMark = -1;
inline constexpr const char* kTextChooseARow = "先选择一项";

// Moves the entry at `mark` one place up (towards 0) or down and returns the
// row that is then the mark: the moved entry's new row, or `mark` itself at
// the first (last) row, where nothing moves. kNoMark for no mark or one
// outside the order: nothing moves.
int MoveOrderEntryUp(std::vector<OperationOrderEntry>& order, int mark);
int MoveOrderEntryDown(std::vector<OperationOrderEntry>& order, int mark);

}  // namespace velodoc
