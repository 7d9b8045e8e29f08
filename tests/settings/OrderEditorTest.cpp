// The order editor's moves on the operator's order.
#include <gtest/gtest.h>

#include "core/Operations.h"
#include "settings/OrderEditor.h"

using namespace velodoc;

namespace {

std::vector<OperationOrderEntry> TableOrder() {
  std::vector<OperationOrderEntry> order;
  ResetOperationOrder(order);
  return order;
}

// Counts from 1, so that index 7 gives 8; 0 means that the order does not hold the bit.
int PositionOf(const std::vector<OperationOrderEntry>& order, int32_t bit) {
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].bit == bit) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

TEST(OrderEditor, MovesAtTheEdgesAndWithoutAMark) {
  struct Case {
    const char* what;
    bool up;
    int mark;
    int expectedMark;
  };
  // Rows count from 0, so the mark kOperationCount in the final case is already one past the last
  // row; it must come back as kNoMark, not be clamped to a row.
  const int last = kOperationCount - 1;
  const Case cases[] = {
      {"up at the first row", true, 0, 0},
      {"down at the last row", false, last, last},
      {"up without a mark", true, kNoMark, kNoMark},
      {"down without a mark", false, kNoMark, kNoMark},
      {"a mark past the rows", false, kOperationCount, kNoMark},
  };
  for (const Case& c : cases) {
    auto order = TableOrder();
    const int mark = c.up ? MoveOrderEntryUp(order, c.mark) : MoveOrderEntryDown(order, c.mark);
    EXPECT_EQ(mark, c.expectedMark) << c.what;
    EXPECT_TRUE(OrderEqualsTable(order)) << c.what << ": nothing moves";
  }
}

TEST(OrderEditor, DeskewUpFromEightToSevenAndBackIsTheTableAgain) {
  auto order = TableOrder();
  ASSERT_EQ(PositionOf(order, kOpDeskew), 8);
  // Deskew at index 7 trades places with its neighbour at index 6, whose bit is kept here to see
  // it arrive at position 8.
  const int32_t passed = order[6].bit;
  int mark = MoveOrderEntryUp(order, 7);
  EXPECT_EQ(mark, 6);
  EXPECT_EQ(PositionOf(order, kOpDeskew), 7);
  EXPECT_EQ(PositionOf(order, passed), 8);
  EXPECT_FALSE(OrderEqualsTable(order)) << "the engine leaves its built-in sequence";
  mark = MoveOrderEntryDown(order, mark);
  EXPECT_EQ(mark, 7);
  EXPECT_TRUE(OrderEqualsTable(order));

  // Down from the first row and on to the last.
  order = TableOrder();
  mark = 0;
  // The first kOperationCount - 1 moves bring the entry to the last row; the three left over must
  // change neither the order nor the mark.
  for (int i = 0; i < kOperationCount + 2; ++i) mark = MoveOrderEntryDown(order, mark);
  EXPECT_EQ(mark, kOperationCount - 1);
  EXPECT_EQ(order.back().bit, kOpRemoveBackground);
  // With the first entry gone to the end, the others have moved up one row, so the table's second
  // entry leads.
  EXPECT_EQ(order.front().bit, OperationTable()[1].bit);
}
