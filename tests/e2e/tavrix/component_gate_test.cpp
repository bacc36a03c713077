// Runs that do not select the MS Mail connector: its gates still log their
// lines, and nothing on the machine is touched.
#include <filesystem>

#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

using ComponentGateScenario = TavrixScenario;

TEST_F(ComponentGateScenario, NotSelectedEntriesOnlyLogTheirGate) {
  // Without the gateway's settings that the fixture wrote, no KELDRIM key is left to find.
  ASSERT_EQ(machine.Admin({"reg", "delete", "HKLM\\software\\KELDRIM", "/f"}).exitCode, 0);
  const struct {
    std::string entry, hostLine;
  } entries[] = {{"install", "Install the service"}, {"upgrade", "Upgrade the service"}, {"remove", "Remove the service"}};
  for (const auto& e : entries) {
    auto parameters = InstallParameters("C:\\Temp\\" + e.entry + ".log");
    parameters.push_back("Options=quillex tavrix");  // the word is case-sensitive
    parameters.push_back("TargetService=" + kMsMailService);
    auto run = Run(e.entry, parameters);
    EXPECT_EQ(run.exitCode, 0) << e.entry;
    EXPECT_EQ(run.out, e.hostLine + "\n");
    ExpectLog("C:\\Temp\\" + e.entry + ".log", "not_selected_" + e.entry);
  }
  auto noOptions = Run("install", {"LogPath=C:\\Temp\\none.log"});
  EXPECT_EQ(noOptions.exitCode, 0);
  ExpectLog("C:\\Temp\\none.log", "not_selected_no_options");

  EXPECT_FALSE(machine.KeyExists("software\\KELDRIM"));
  EXPECT_FALSE(std::filesystem::exists(machine.Host(kMsMailDirectory)));
  EXPECT_FALSE(std::filesystem::exists(machine.Host(kArchiveLog)));
  EXPECT_EQ(machine.ServiceState(kMsMailService), "");
}

}  // namespace
}  // namespace zentris::test
