// `cmake --install` into a temporary prefix: the programs, the setup
// libraries where the installed host finds a bare name, the man pages and
// the bash completion, all used from the prefix.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/installed_prefix.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

namespace fs = std::filesystem;

std::string Installed(const std::string& path) { return InstalledPrefix() + "/" + path; }

TEST(InstalledLayout, ProgramsLibrariesManPagesAndCompletion) {
  for (const char* program : {"zentris-setup", "zentris-machine", "zentris-pack", "gateway-service"}) {
    EXPECT_TRUE(fs::exists(Installed("bin/") + program)) << program;
    std::string page = TempMachine::ReadFile(Installed("share/man/man1/") + program + ".1");
    EXPECT_NE(page.find(".SH OPTIONS"), std::string::npos) << program;
    EXPECT_NE(page.find(std::string(program) + " \\- "), std::string::npos) << program << " has no NAME line";
    for (const char* section : {".SH \"EXIT STATUS\"", ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES"}) {
      // gateway-service runs on no machine of its own choosing: no ENVIRONMENT.
      if (std::string(program) == "gateway-service" && std::string(section) == ".SH ENVIRONMENT") continue;
      EXPECT_NE(page.find(section), std::string::npos) << program << " lacks " << section;
    }
  }
  // The documents the pages point at are installed with them.
  for (const char* document : {"machine-diff.md", "package-manifest.md", "platform-differences.md"}) {
    EXPECT_TRUE(fs::exists(Installed("share/doc/zentris/") + document)) << document;
  }
  EXPECT_FALSE(fs::exists(Installed("bin/probe-child"))) << "a program of the tests";
  for (const char* library : {"quillex_setup.so", "tavrix_setup.so"}) {
    EXPECT_TRUE(fs::exists(Installed("lib/zentris/") + library)) << library;
  }
  EXPECT_FALSE(fs::exists(Installed("lib/zentris/probe_setup.so"))) << "a library of the tests";
  for (const char* program : {"zentris-setup", "zentris-machine", "zentris-pack"}) {
    EXPECT_TRUE(fs::exists(Installed("share/bash-completion/completions/") + program)) << program;
  }
}

TEST(InstalledLayout, TheHostFindsABareNameInItsLibraryDirectory) {
  TempMachine machine;
  auto run = RunProgram({Installed("bin/zentris-setup"), "--machine", machine.Root(), "install", "tavrix_setup",
                         "Options=NOTHING", "LogPath=C:\\Temp\\gate.log"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The MS Mail connector's own gate line: its library was the one loaded.
  EXPECT_NE(machine.ReadFile(machine.Host(u"C:\\Temp\\gate.log")).find("'TAVRIX' not found in Options parameter"),
            std::string::npos);

  auto missing = RunProgram({Installed("bin/zentris-setup"), "--machine", machine.Root(), "install", "no_such"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "zentris-setup: cannot load the setup library no_such: no no_such.so in " +
                             Installed("bin") + " or " + Installed("bin/../lib/zentris") + "\n");
}

struct CompletionCase {
  std::string words;  // the command line up to the cursor, the last word being completed
  std::string offered;
};

// What bash completion offers for the words (the last one being completed).
std::string Completed(const std::string& words) {
  TempDirectory empty;  // the current directory: no file names among the words offered
  std::string script = "cd " + empty.Path() + " && PATH=" + Installed("bin") + ":$PATH && source " +
                       Installed("share/bash-completion/completions/zentris-machine") + " && COMP_WORDS=(" + words +
                       ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _zentris && echo \"${COMPREPLY[*]}\"";
  auto run = RunProgram({"/bin/bash", "-c", script});
  EXPECT_EQ(run.exitCode, 0) << words << "\n" << run.err;
  auto lines = Lines(run.out);
  return lines.empty() ? std::string() : lines.front();
}

TEST(InstalledLayout, CompletionOffersCommandsVerbsAndOptions) {
  const CompletionCase cases[] = {
      {"zentris-machine ''", "attrib diff drive hostpath init reg sc snapshot"},
      {"zentris-machine --m", "--machine"},
      {"zentris-machine reg ''", "add delete export import query restore save"},
      {"zentris-machine reg q", "query"},
      {"zentris-machine --machine /tmp sc qu", "query queryex"},
      {"zentris-machine drive ''", "list add"},
      {"zentris-setup ''", "install upgrade remove verify params"},
      {"zentris-setup verify q", "quillex_setup"},
      {"zentris-setup params t", "tavrix_setup"},
      {"zentris-setup --context 1 u", "upgrade"},
      {"zentris-setup install tavrix_setup --p", "--params"},
      {"zentris-setup remove quillex_", "quillex_setup"},
      {"zentris-pack ''", "build compress expand list verify"},
      {"zentris-pack build manifest.txt --o", "--output"},
  };
  for (const auto& c : cases) EXPECT_EQ(Completed(c.words), c.offered) << c.words;
}

TEST(InstalledLayout, CompletionOffersTheMachinesSnapshotsAndServices) {
  TempMachine machine;
  const std::string tool = Installed("bin/zentris-machine");
  for (const char* name : {"before", "after"}) {
    ASSERT_EQ(RunProgram({tool, "--machine", machine.Root(), "snapshot", "create", name}).exitCode, 0);
  }
  for (const char* name : {"KELDRIM.Quillex", "KELDRIM.Tavrix"}) {
    ASSERT_EQ(RunProgram({tool, "--machine", machine.Root(), "sc", "create", name, "binPath=", "C:\\x.exe"}).exitCode,
              0);
  }
  const std::string on = "zentris-machine --machine " + machine.Root() + " ";
  EXPECT_EQ(Completed(on + "snapshot restore ''"), "after before");
  EXPECT_EQ(Completed(on + "snapshot delete b"), "before");
  EXPECT_EQ(Completed(on + "diff a"), "after");
  EXPECT_EQ(Completed(on + "sc QUERY ''"), "KELDRIM.Quillex KELDRIM.Tavrix");
  EXPECT_EQ(Completed(on + "sc stop KELDRIM.T"), "KELDRIM.Tavrix");
}

}  // namespace
}  // namespace zentris::test
