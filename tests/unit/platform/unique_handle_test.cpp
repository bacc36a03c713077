#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/registry.h"
#include "support/temp_machine.h"

namespace {

// A handle kind whose "none" is -1 and whose closes are counted.
std::vector<int> closed;
struct CountedTraits {
  using Value = int;
  static Value None() { return -1; }
  static void Close(Value value) { closed.push_back(value); }
};
using Counted = platform::UniqueHandle<CountedTraits>;

TEST(UniqueHandle, ClosesWhatItHoldsOnceAndNeverItsNone) {
  closed.clear();
  {
    Counted none;
    EXPECT_FALSE(none);
    Counted zero(0);  // 0 is a handle of this kind, not its none
    EXPECT_TRUE(zero);
    Counted held(7);
    held.Reset(8);
    EXPECT_EQ(closed, std::vector<int>{7});
    *held.Receive() = 9;
    EXPECT_EQ(closed, (std::vector<int>{7, 8}));
    Counted given(5);
    EXPECT_EQ(given.Release(), 5);
    EXPECT_FALSE(given);
    Counted moved(std::move(held));
    EXPECT_FALSE(held);  // NOLINT(bugprone-use-after-move): the moved-from owner holds nothing
    EXPECT_EQ(moved.Get(), 9);
    Counted assigned(4);
    assigned = std::move(moved);
    EXPECT_EQ(closed, (std::vector<int>{7, 8, 4}));
  }
  EXPECT_EQ(closed, (std::vector<int>{7, 8, 4, 9, 0}));
}

TEST(UniqueHandle, AKeyIsClosedWithItsOwner) {
  zentris::test::TempMachine machine;
  platform::KeyHandle raw = nullptr;
  {
    platform::UniqueKey key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HkeyLocalMachine(), u"Software\\Owned", u"", 0,
                                       platform::kKeyAllAccess, key.Receive(), nullptr),
              platform::kSuccess);
    raw = key.Get();
  }
  EXPECT_EQ(platform::RegCloseKey(raw), platform::kInvalidHandle);
}

}  // namespace
