// The name indexes' table: names found by their folded form through growth,
// erasure and the rebuilds that drop erased names.
#include "files/name_table.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::posix {
namespace {

std::string Host(int i) { return "sys" + std::to_string(i) + ".Dll"; }
std::string Folded(int i) { return "SYS" + std::to_string(i) + ".DLL"; }

TEST(NameTable, FindsEveryNameThroughGrowthErasureAndRebuilds) {
  NameTable table;
  EXPECT_FALSE(table.Find("ANY"));
  constexpr int kNames = 20000;
  for (int i = 0; i < kNames; ++i) ASSERT_TRUE(table.Insert(Folded(i), Host(i)));
  EXPECT_FALSE(table.Insert(Folded(7), "SYS7.dll"));  // the first spelling stays
  EXPECT_EQ(table.Find(Folded(7)), "sys7.Dll");
  // Every other name erased, then names made and erased over and over, as
  // a copy's temporary files come and go: the rest stays found.
  for (int i = 0; i < kNames; i += 2) table.Erase(Folded(i));
  table.Erase("MISSING");
  for (int round = 0; round < 50000; ++round) {
    ASSERT_TRUE(table.Insert("~ZS" + std::to_string(round) + ".TMP", "~zs" + std::to_string(round) + ".tmp"));
    table.Erase("~ZS" + std::to_string(round) + ".TMP");
  }
  EXPECT_EQ(table.Size(), static_cast<std::size_t>(kNames / 2));
  for (int i = 0; i < kNames; ++i) {
    if (i % 2) {
      ASSERT_EQ(table.Find(Folded(i)), Host(i)) << i;
    } else {
      ASSERT_FALSE(table.Find(Folded(i))) << i;
    }
  }
  EXPECT_TRUE(table.Insert(Folded(0), "SYS0.DLL"));  // an erased name may come back
  EXPECT_EQ(table.Find(Folded(0)), "SYS0.DLL");
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_FALSE(table.Find(Folded(1)));
}

}  // namespace
}  // namespace platform::posix
