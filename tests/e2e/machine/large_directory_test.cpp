// A large directory seen through zentris-machine: each run is a new process
// of the machine, which finds names in any case through the index an
// earlier run saved, sees what a host program changed in between, and never
// shows that index as part of the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/connector_machine.h"

namespace zentris::test {
namespace {

TEST(LargeDirectory, EachRunFindsWhatTheHostChangedSinceTheLast) {
  ConnectorMachine machine;
  const std::string big = machine.Host("C:\\Big");
  std::filesystem::create_directories(big);
  for (int i = 0; i < 1500; ++i) TempMachine::WriteFile(big + "/f" + std::to_string(i) + ".dat", "");
  ASSERT_EQ(machine.Admin({"snapshot", "create", "filled"}).exitCode, 0);
  auto hostPath = [&](const std::string& windowsPath) { return machine.Admin({"hostpath", windowsPath}).out; };

  struct Step {
    const char* change;  // made by hand on the host before the run
    std::function<void()> make;
    const char* lookup;
    std::string found;
  };
  const std::vector<Step> steps = {
      {"none: the first run lists the directory", [] {}, "C:\\BIG\\F7.DAT", big + "/f7.dat\n"},
      {"none: the next run reads the saved index", [] {}, "C:\\big\\F8.Dat", big + "/f8.dat\n"},
      {"a file added", [&] { TempMachine::WriteFile(big + "/Late.txt", ""); }, "C:\\BIG\\LATE.TXT",
       big + "/Late.txt\n"},
      {"a file renamed", [&] { std::filesystem::rename(big + "/f9.dat", big + "/Moved.dat"); }, "C:\\BIG\\MOVED.DAT",
       big + "/Moved.dat\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    // Past the file clock's blur, so that the run may save its listing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(hostPath(step.lookup), step.found);
  }
  EXPECT_TRUE(std::filesystem::exists(machine.Machine().Root() + "/name-indexes"));
  const auto diff = machine.Admin({"diff", "filled"});
  EXPECT_EQ(diff.out.find("name-indexes"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("Late.txt"), std::string::npos) << diff.out;
}

}  // namespace
}  // namespace zentris::test
