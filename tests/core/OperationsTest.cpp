/*
 * Pins the order and names of the operation table and the comparison of a user's order with it.
 */
#include <gtest/gtest.h>

#include "core/Operations.h"

using namespace velodoc;

TEST(Operations, TableOrderAndNames) {
  const int32_t expected[] = {0x1,    0x4,    0x8000,  0x8,     0x10,     0x100,   0x200,
                              0x2,    0x20,   0x40,    0x80,    0x400,    0x800,   0x1000,
                              0x2000, 0x4000, 0x40000, 0x80000, 0x100000, 0x10000, 0x20000};
  // Stops here on a size mismatch, as the loop would otherwise index past the table.
  ASSERT_EQ(OperationTable().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(OperationTable()[i].bit, expected[i]);
  EXPECT_EQ(OperationDisplayName(0x2), "校正");
  EXPECT_EQ(OperationDisplayName(0x20000), "固定输定尺寸");
  // Two bits at once match no entry, which gives an empty name.
  EXPECT_EQ(OperationDisplayName(0x3), "");
}

TEST(Operations, OrderComparesBitsOnly) {
  std::vector<OperationOrderEntry> order;
  ResetOperationOrder(order);
  EXPECT_TRUE(OrderEqualsTable(order));
  order[0].name = "renamed";
  EXPECT_TRUE(OrderEqualsTable(order));
  std::swap(order[3], order[4]);
  EXPECT_FALSE(OrderEqualsTable(order));
  // Undoes the swap, so that only the length differs next.
  ResetOperationOrder(order);
  order.pop_back();
  EXPECT_FALSE(OrderEqualsTable(order));
  EXPECT_TRUE(OrderEqualsTable(OperationOrder()));
}
