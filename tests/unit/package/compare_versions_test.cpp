#include <gtest/gtest.h>

#include "toolkit/package/file_checks.h"

namespace package {
namespace {

TEST(CompareVersions, CopyOrKeep) {
  const struct {
    std::u16string_view package;
    std::u16string_view installed;
    int result;
  } cases[] = {
      {u"2.1.0.5", u"2.0.9.9", 1},
      {u"2.0.0.0", u"2.0.0.0", 0},
      {u"1.9.0.0", u"2.0.0.0", 0},
      {u"3.0", u"3.5.0.0", 1},  // the package text runs out at the second part
      {u"3.0", u"4.0.0.0", 0},  // decided at the first part
      {u"1.2.3.4.5", u"1.2.3.4", 0},
      {u"1.10.0.0", u"1.9.0.0", 1},
      {u"1.07.0.0", u"1.7.0.0", 0},
      {u"1.x.0.0", u"1.0.0.0", 0},
      {u"1.2.3.4", u"", 1},  // no version resource: always overwritten
      {u"", u"1.0.0.0", 1},
      {u"1.2.3.4", u"1.2.3", 1},
      {u"1.2.3.5", u"1.2.3.4junk", 1},
      {u" +2.0.0.0", u"2.0.0.0", 0},
      {u"\t\n\v\f\r 3.0.0.0", u"2.0.0.0", 1},  // every blank atoi skips
      {u"-1.0.0.0", u"0.0.0.0", 0},
      {u"99999999999.0.0.0", u"2147483647.0.0.0", 0},    // atoi saturates
      {u"123456789012.0.0.0", u"12345678901.0.0.0", 0},  // only 11 characters count
      // Leading zeros fill the 11 characters: the digits after them are not read.
      {u"000000000005.0.0.0", u"000000000003.0.0.0", 0},
      {u"          +7.0.0.0", u"6.0.0.0", 0},
      {u"0000000009.0.0.0", u"0000000008.0.0.0", 1},  // the 11th character still counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareVersions(c.package, c.installed), c.result)
        << std::string(c.package.begin(), c.package.end()) << " vs "
        << std::string(c.installed.begin(), c.installed.end());
}

}  // namespace
}  // namespace package
