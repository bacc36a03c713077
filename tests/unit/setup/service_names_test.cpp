#include "toolkit/setup/service_names.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(ServiceNames, ShortNameIsThePartAfterTheFirstDot) {
  EXPECT_EQ(ShortServiceName(u"KELDRIM.Quillex"), u"Quillex");
  EXPECT_EQ(ShortServiceName(u"Quillex"), u"Quillex");
  EXPECT_EQ(ShortServiceName(u"a.b.c"), u"b.c");
  EXPECT_EQ(ShortServiceName(u"Trailing."), u"");
  EXPECT_EQ(ShortServiceName(u""), u"");
}

TEST(ServiceNames, RegisteredNameGetsThePrefixUnlessItNamesTheMaker) {
  EXPECT_EQ(RegisteredServiceName(u"Quillex"), u"KELDRIM.Quillex");
  EXPECT_EQ(RegisteredServiceName(u"KELDRIM.Quillex"), u"KELDRIM.Quillex");
  EXPECT_EQ(RegisteredServiceName(u"MyKELDRIMGateway"), u"MyKELDRIMGateway");
  EXPECT_EQ(RegisteredServiceName(u"keldrim.Quillex"), u"KELDRIM.keldrim.Quillex");  // case-sensitive
}

}  // namespace
}  // namespace setup
