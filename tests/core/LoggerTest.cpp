/*
 * Captures the output of the shared logger in a string stream and checks line shape, level
 * filtering and the length limit.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "core/Logger.h"

using namespace velodoc;

namespace {
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { CLogger::Instance().SetConsole(&out); }
  // The logger outlives the fixture, so it must let go of the stream before that is destroyed.
  void TearDown() override { CLogger::Instance().SetConsole(nullptr); }
  std::ostringstream out;
};
}  // namespace

TEST_F(LoggerTest, InfoLineShape) {
  EXPECT_TRUE(LogInfo("pages %d", 3));
  const std::string line = out.str();
  // [HH:MM:SS MM/DD/YY] INFO  - pages 3
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d:\d\d:\d\d \d\d/\d\d/\d\d\] INFO  - pages 3\n)")))
      << line;
}

TEST_F(LoggerTest, GatedAndFilteredLevels) {
  // Precondition: the expectations below hold only while this global flag is 0.
  ASSERT_EQ(g_bDebugLog, 0);
  EXPECT_FALSE(LogError("e %d", 1));
  EXPECT_FALSE(LogWarning("w %d", 2));
  EXPECT_FALSE(LogDebug("d %d", 4));  // threshold 3
  EXPECT_TRUE(out.str().empty());
  EXPECT_STREQ(LogLevelName(2), "WARN ");
  EXPECT_STREQ(LogLevelName(9), "UNKWN");
}

TEST_F(LoggerTest, LongMessagesAreCut) {
  const std::string msg(600, 'x');
  EXPECT_TRUE(LogInfo("%s", msg.c_str()));
  std::string line = out.str();
  ASSERT_FALSE(line.empty());
  line.pop_back();  // the line end
  // The prefix up to "- " takes 28 characters, so 483 of the 600 remain.
  EXPECT_EQ(line.size(), 511u);
  EXPECT_EQ(line.find("INFO  - x"), line.find("INFO  - "));
}
