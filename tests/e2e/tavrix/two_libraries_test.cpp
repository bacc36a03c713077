// Both setup libraries loaded into one host process keep their own message
// sink, host record and open log: while the MS Mail connector's install
// waits in its host callback, the Lotus Notes connector runs a whole removal
// of its own, and afterwards each log holds its own lines only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_log.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

using Entry = std::int32_t (*)(const char*, void (*)(std::int32_t, std::int32_t, const char*), std::int32_t);

Entry quillexRemove = nullptr;
std::vector<std::pair<std::int32_t, std::string>> received;

void QuillexHost(std::int32_t context, std::int32_t, const char* text) { received.emplace_back(context, text); }

void TavrixHost(std::int32_t context, std::int32_t, const char* text) {
  received.emplace_back(context, text);
  if (received.size() == 1) {
    // A host may run another library's entry point while it shows a message.
    EXPECT_EQ(quillexRemove("Options=QUILLEX\nLogPath=C:\\Temp\\quillex.log", QuillexHost, 2), -7);
  }
}

TEST(TwoLibraries, EachKeepsItsOwnLogAndHost) {
  TempMachine machine;
  std::filesystem::create_directories(machine.Host(u"C:\\Temp"));
  void* tavrix = dlopen(BinPath("tavrix_setup.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* quillex = dlopen(BinPath("quillex_setup.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(tavrix && quillex) << dlerror();
  auto tavrixInstall = reinterpret_cast<Entry>(dlsym(tavrix, "Install"));
  quillexRemove = reinterpret_cast<Entry>(dlsym(quillex, "Remove"));
  ASSERT_TRUE(tavrixInstall && quillexRemove);

  received.clear();
  EXPECT_EQ(tavrixInstall("Options=NONE\nLogPath=C:\\Temp\\tavrix.log", TavrixHost, 1), 0);

  // Everything after the nested run still reached the MS Mail connector's log.
  EXPECT_EQ(UntimedLogLines(machine.ReadFile(machine.Host(u"C:\\Temp\\tavrix.log"))),
            (std::vector<std::string>{"Install the service", "Dumping ParamList - 3 elements", "\tOptions=NONE",
                                      "\tLogPath=C:\\Temp\\tavrix.log", "\tArchiveFile=\\",
                                      "Looking for Tavrix in Options", "'TAVRIX' not found in Options parameter"}));
  auto quillexLog = UntimedLogLines(machine.ReadFile(machine.Host(u"C:\\Temp\\quillex.log")));
  ASSERT_FALSE(quillexLog.empty());
  EXPECT_EQ(quillexLog.front(), "Starting uninstall of ZENTRIS Plus for Lotus Notes");
  for (const auto& line : quillexLog) EXPECT_EQ(line.find("Tavrix"), std::string::npos) << line;
  EXPECT_EQ(received, (std::vector<std::pair<std::int32_t, std::string>>{{1, "Install the service"},
                                                                         {2, "Reading configuration"}}));
  dlclose(quillex);
  dlclose(tavrix);
}

}  // namespace
}  // namespace zentris::test
