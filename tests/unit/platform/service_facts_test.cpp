// The service control manager and the token as Win32 answer, on both
// backends: a service that never ran, deletion while handles are open, and
// enabling the restore privilege.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/privilege.h"
#include "platform/services.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

class ServiceFacts : public ::testing::Test {
 protected:
  ServiceFacts() : manager_(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess)) {}
  ~ServiceFacts() override {
    if (manager_) platform::CloseServiceHandle(manager_);
  }
  platform::ScHandle Create(std::u16string_view name, std::u16string_view image) {
    return platform::CreateService(manager_, name, u"Zentris Facts Service", platform::kServiceAllAccess,
                                   platform::kServiceWin32OwnProcess, platform::kServiceDemandStart,
                                   platform::kServiceErrorNormal, image);
  }

  zentris::test::TempMachine machine_;
  platform::ScHandle manager_;
};

TEST_F(ServiceFacts, AServiceThatNeverRanAnswersAsStopped) {
  ASSERT_NE(manager_, nullptr);
  platform::SetLastError(0);
  EXPECT_EQ(platform::OpenService(manager_, u"ZentrisNoSuch", platform::kServiceAllAccess), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kServiceDoesNotExist);

  platform::ScHandle service = Create(u"ZentrisFacts", u"C:\\Missing\\gateway.exe");
  ASSERT_NE(service, nullptr) << platform::GetLastError();
  platform::ServiceStatus status;
  ASSERT_TRUE(platform::QueryServiceStatus(service, &status));
  EXPECT_EQ(status.currentState, platform::kServiceStopped);
  EXPECT_EQ(status.checkPoint, 0u);
  EXPECT_EQ(status.waitHint, 0u);
  for (std::uint32_t control : {platform::kServiceControlInterrogate, platform::kServiceControlStop}) {
    status = {};
    EXPECT_FALSE(platform::ControlService(service, control, &status)) << control;
    EXPECT_EQ(platform::GetLastError(), platform::kServiceNotActive) << control;
    EXPECT_EQ(status.currentState, platform::kServiceStopped) << control;
  }
  // Codes ControlService does not define: "The requested control code is undefined."
  for (std::uint32_t control : {0u, platform::kServiceControlShutdown, 0x7Fu, 0x100u}) {
    EXPECT_FALSE(platform::ControlService(service, control, &status)) << control;
    EXPECT_EQ(platform::GetLastError(), platform::kInvalidParameter) << control;
  }
  std::u16string displayName;
  std::uint32_t room = 64;
  ASSERT_TRUE(platform::GetServiceDisplayName(manager_, u"ZentrisFacts", &displayName, &room));
  EXPECT_EQ(displayName, u"Zentris Facts Service");
  EXPECT_FALSE(platform::StartService(service));
  EXPECT_EQ(platform::GetLastError(), platform::kFileNotFound);
  platform::CloseServiceHandle(service);
}

TEST_F(ServiceFacts, ADeletedServiceGoesWithItsLastHandle) {
  platform::ScHandle service = Create(u"ZentrisGone", u"C:\\Missing\\gateway.exe");
  ASSERT_NE(service, nullptr) << platform::GetLastError();
  EXPECT_TRUE(platform::DeleteService(service));
  EXPECT_FALSE(platform::DeleteService(service));
  EXPECT_EQ(platform::GetLastError(), platform::kServiceMarkedForDelete);
  platform::CloseServiceHandle(service);
  EXPECT_EQ(platform::OpenService(manager_, u"ZentrisGone", platform::kServiceAllAccess), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kServiceDoesNotExist);
}

TEST(PrivilegeFacts, TheRestorePrivilegeIsEnabledInTheToken) {
  zentris::test::TempMachine machine;
  platform::TokenHandle token = nullptr;
  ASSERT_TRUE(platform::OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery, &token));
  platform::Luid restore;
  ASSERT_TRUE(platform::LookupPrivilegeValue(u"", u"SeRestorePrivilege", &restore));
  std::array<platform::LuidAndAttributes, 1> state{{{restore, platform::kSePrivilegeEnabled}}};
  platform::SetLastError(123);
  EXPECT_TRUE(platform::AdjustTokenPrivileges(token, false, state));
  EXPECT_EQ(platform::GetLastError(), platform::kSuccess);
  platform::Luid none;
  EXPECT_FALSE(platform::LookupPrivilegeValue(u"", u"SeNoSuchPrivilege", &none));
  EXPECT_EQ(platform::GetLastError(), platform::kNoSuchPrivilege);
  if (zentris::test::RunningOnWine()) {
    // Whether the account holds it cannot be chosen there: Wine grants every privilege.
    zentris::test::NoteWineShortfall("AdjustTokenPrivileges grants every privilege, held or not");
  }
  platform::CloseHandle(token);
}

}  // namespace
