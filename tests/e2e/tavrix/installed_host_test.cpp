// The MS Mail connector installed by the programs of an installed layout
// (cmake --install into a temporary prefix), the library named by its bare
// name as a user on the PATH would name it.
#include "support/installed_prefix.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

using InstalledHost = TavrixScenario;

TEST_F(InstalledHost, InstallsTheConnectorFromThePrefix) {
  const std::string bin = InstalledPrefix() + "/bin/";
  std::vector<std::string> argv = {bin + "zentris-setup", "--machine", machine.Machine().Root(), "install",
                                   "tavrix_setup"};
  for (const auto& parameter : InstallParameters("C:\\Temp\\setup.log")) argv.push_back(parameter);
  auto run = RunProgram(argv);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The same run as with the build tree's host and library.
  ExpectLog("C:\\Temp\\setup.log", "first_install");
  EXPECT_EQ(Text(kExecutable), TempMachine::ReadFile(BinPath("gateway-service")));

  auto query = RunProgram({bin + "zentris-machine", "--machine", machine.Machine().Root(), "sc", "query", kMsMailService});
  EXPECT_EQ(query.exitCode, 0) << query.out;
  EXPECT_NE(query.out.find("SERVICE_NAME: " + kMsMailService + "\n"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("STOPPED"), std::string::npos) << query.out;
}

}  // namespace
}  // namespace zentris::test
