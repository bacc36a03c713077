// "/?" of reg, sc and attrib and of each of their verbs: the usage on
// standard output, exit status 0, and no machine touched to give it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

class WindowsHelp : public ::testing::Test {
 protected:
  // A machine root that does not exist: help must not create it.
  ProgramResult Help(std::vector<std::string> args) {
    args.insert(args.begin(), {"zentris-machine", "--machine", root});
    return RunProgram(args);
  }
  void TearDown() override { EXPECT_FALSE(std::filesystem::exists(root)) << "help created the machine"; }

  TempDirectory dir;
  std::string root = dir.Path() + "/machine";
};

// The operations that "reg /?" lists: each must have a usage of its own.
std::vector<std::string> ListedOperations(const std::string& overview) {
  std::vector<std::string> names;
  std::smatch list;
  if (!std::regex_search(overview, list, std::regex(R"(Operation  \[([A-Z |\n]+)\])"))) return names;
  std::string words = list[1].str();
  std::regex name("[A-Z]+");
  for (auto it = std::sregex_iterator(words.begin(), words.end(), name); it != std::sregex_iterator(); ++it) {
    names.push_back(it->str());
  }
  return names;
}

TEST_F(WindowsHelp, RegAndEachOfItsVerbs) {
  for (const char* word : {"/?", "-?"}) {
    auto overview = Help({"reg", word});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("REG Operation [Parameter List]"), std::string::npos) << overview.out;
  }
  auto operations = ListedOperations(Help({"reg", "/?"}).out);
  EXPECT_EQ(operations, (std::vector<std::string>{"ADD", "DELETE", "EXPORT", "IMPORT", "QUERY", "RESTORE", "SAVE"}));
  for (const auto& operation : operations) {
    std::string verb = operation;
    for (auto& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto run = Help({"reg", verb, "/?"});
    EXPECT_EQ(run.exitCode, 0) << verb;
    EXPECT_EQ(run.err, "") << verb;
    EXPECT_EQ(run.out.rfind("\nREG " + operation + " ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Examples:"), std::string::npos) << verb;
  }
  // The verb's name in any case, as reg.exe takes it.
  EXPECT_EQ(Help({"reg", "QUERY", "/?"}).out, Help({"reg", "query", "/?"}).out);
}

TEST_F(WindowsHelp, ScAndEachOfItsVerbs) {
  auto overview = Help({"sc", "/?"});
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_NE(overview.out.find("sc [command] [service name]"), std::string::npos) << overview.out;
  for (const char* verb : {"query", "queryex", "qc", "start", "stop", "create", "delete"}) {
    EXPECT_NE(overview.out.find(std::string(verb) + "--"), std::string::npos) << verb << " is not listed";
    auto run = Help({"sc", verb, "/?"});
    EXPECT_EQ(run.exitCode, 0) << verb;
    EXPECT_EQ(run.out.rfind("DESCRIPTION:\n", 0), 0u) << verb;
    EXPECT_NE(run.out.find("USAGE:\n        sc " + std::string(verb) + " [service name]"), std::string::npos)
        << run.out;
  }
  EXPECT_NE(Help({"sc", "create", "/?"}).out.find(" binPath= "), std::string::npos);
}

TEST_F(WindowsHelp, Attrib) {
  for (const auto& args : {std::vector<std::string>{"attrib", "/?"}, std::vector<std::string>{"attrib", "+R", "/?"}}) {
    auto run = Help(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("ATTRIB [+R | -R] [+A | -A] [+S | -S] [+H | -H]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[/S [/D]]"), std::string::npos) << run.out;
  }
}

TEST(WindowsHelpArguments, HelpWordsAmongDataStayData) {
  TempMachine machine;
  // "/?" as the data of a value is stored, not taken as a request for help.
  auto add = RunProgram({"zentris-machine", "--machine", machine.Root(), "reg", "add", "HKLM\\SOFTWARE\\Probe", "/v",
                         "Q", "/d", "/?", "/f"});
  EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
  auto query =
      RunProgram({"zentris-machine", "--machine", machine.Root(), "reg", "query", "HKLM\\SOFTWARE\\Probe", "/v", "Q"});
  EXPECT_NE(query.out.find("    Q    REG_SZ    /?\n"), std::string::npos) << query.out;
}

}  // namespace
}  // namespace zentris::test
