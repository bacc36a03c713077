// The service control manager and the token as Win32 answer, on both
// backends: a service that never ran, deletion while handles are open, and
// enabling the restore privilege.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/privilege.h"
#include "platform/services.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

class ServiceFacts : public ::testing::Test {
 protected:
  ServiceFacts() : manager_(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess)) {}
  platform::ScHandle Create(std::u16string_view name, std::u16string_view image) {
    return platform::CreateService(manager_.Get(), name, u"Zentris Facts Service", platform::kServiceAllAccess,
                                   platform::kServiceWin32OwnProcess, platform::kServiceDemandStart,
                                   platform::kServiceErrorNormal, image);
  }

  zentris::test::TempMachine machine_;
  platform::UniqueServiceHandle manager_;
};

TEST_F(ServiceFacts, AServiceThatNeverRanAnswersAsStopped) {
  ASSERT_TRUE(manager_);
  platform::SetLastError(0);
  EXPECT_EQ(platform::OpenService(manager_.Get(), u"ZentrisNoSuch", platform::kServiceAllAccess), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kServiceDoesNotExist);

  platform::UniqueServiceHandle service(Create(u"ZentrisFacts", u"C:\\Missing\\gateway.exe"));
  ASSERT_TRUE(service) << platform::GetLastError();
  platform::ServiceStatus status;
  ASSERT_TRUE(platform::QueryServiceStatus(service.Get(), &status));
  EXPECT_EQ(status.currentState, platform::kServiceStopped);
  EXPECT_EQ(status.checkPoint, 0u);
  EXPECT_EQ(status.waitHint, 0u);
  for (std::uint32_t control : {platform::kServiceControlInterrogate, platform::kServiceControlStop}) {
    status = {};
    EXPECT_FALSE(platform::ControlService(service.Get(), control, &status)) << control;
    EXPECT_EQ(platform::GetLastError(), platform::kServiceNotActive) << control;
    EXPECT_EQ(status.currentState, platform::kServiceStopped) << control;
  }
  // Codes ControlService does not define: "The requested control code is undefined."
  for (std::uint32_t control : {0u, platform::kServiceControlShutdown, 0x7Fu, 0x100u}) {
    EXPECT_FALSE(platform::ControlService(service.Get(), control, &status)) << control;
    EXPECT_EQ(platform::GetLastError(), platform::kInvalidParameter) << control;
  }
  std::u16string displayName;
  std::uint32_t room = 64;
  ASSERT_TRUE(platform::GetServiceDisplayName(manager_.Get(), u"ZentrisFacts", &displayName, &room));
  EXPECT_EQ(displayName, u"Zentris Facts Service");
  EXPECT_FALSE(platform::StartService(service.Get()));
  EXPECT_EQ(platform::GetLastError(), platform::kFileNotFound);
}

TEST_F(ServiceFacts, ADeletedServiceGoesWithItsLastHandle) {
  platform::UniqueServiceHandle service(Create(u"ZentrisGone", u"C:\\Missing\\gateway.exe"));
  ASSERT_TRUE(service) << platform::GetLastError();
  EXPECT_TRUE(platform::DeleteService(service.Get()));
  EXPECT_FALSE(platform::DeleteService(service.Get()));
  EXPECT_EQ(platform::GetLastError(), platform::kServiceMarkedForDelete);
  service.Reset();
  EXPECT_EQ(platform::OpenService(manager_.Get(), u"ZentrisGone", platform::kServiceAllAccess), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kServiceDoesNotExist);
}

TEST(PrivilegeFacts, TheRestorePrivilegeIsEnabledInTheToken) {
  zentris::test::TempMachine machine;
  platform::UniqueToken token;
  ASSERT_TRUE(platform::OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery, token.Receive()));
  platform::Luid restore;
  ASSERT_TRUE(platform::LookupPrivilegeValue(u"", u"SeRestorePrivilege", &restore));
  std::array<platform::LuidAndAttributes, 1> state{{{restore, platform::kSePrivilegeEnabled}}};
  platform::SetLastError(123);
  EXPECT_TRUE(platform::AdjustTokenPrivileges(token.Get(), false, state));
  EXPECT_EQ(platform::GetLastError(), platform::kSuccess);
  platform::Luid none;
  EXPECT_FALSE(platform::LookupPrivilegeValue(u"", u"SeNoSuchPrivilege", &none));
  EXPECT_EQ(platform::GetLastError(), platform::kNoSuchPrivilege);
  if (zentris::test::RunningOnWine()) {
    // Whether the account holds it cannot be chosen there: Wine grants every privilege.
    zentris::test::NoteWineShortfall("AdjustTokenPrivileges grants every privilege, held or not");
  }
}

}  // namespace
