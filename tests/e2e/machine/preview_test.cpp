// zentris-setup --preview: the run on a throwaway copy shows the change that
// the real run then makes, and leaves the machine as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "support/notes_server.h"

namespace zentris::test {
namespace {

const std::string kChangesHeading = "What the run would change:\n";
const std::string kClosing = "The copy is removed; the machine is as it was.\n";

// Run to run, only process ids and the setup log differ: its lines carry
// time stamps, and how often a wait for a service is logged follows timing.
std::string Comparable(const std::string& diff) {
  std::string text = std::regex_replace(diff, std::regex("pid [0-9]+"), "pid N");
  return std::regex_replace(text, std::regex(R"((C:\\Temp\\setup\.log  ).*)"), "$1(the setup log)");
}

// Every file of the machine's drives as the host has it: bytes, DOS
// attributes, mode, modification time and inode. The preview's copy shares
// the files it does not change; none of this may change on the machine.
std::map<std::string, std::string> HostFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/drives")) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    char attributes[32] = {};
    ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", attributes, sizeof attributes - 1);
    files[path] = TempMachine::ReadFile(path) + "|" + (size > 0 ? attributes : "") + "|" + std::to_string(st.st_mode) +
                  "|" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "|" +
                  std::to_string(st.st_ino);
  }
  return files;
}

struct Preview {
  ProgramResult run;
  std::string messages;  // what came before the status line
  std::string diff;      // the diff part
};

class SetupPreview : public ::testing::Test {
 protected:
  void SetUp() override { server.BuildQuillexPackage({}, "first"); }
  void TearDown() override {
    if (server.ServiceState(kServiceName) != "RUNNING") return;
    server.Admin({"sc", "stop", kServiceName});
    server.AwaitServiceState(kServiceName, "STOPPED", 5);
  }

  Preview RunPreview(const std::string& entry, const std::vector<std::string>& parameters) const {
    std::vector<std::string> argv = {"zentris-setup", "--machine", server.Machine().Root(), "--preview", entry,
                                     BinPath("quillex_setup.so")};
    argv.insert(argv.end(), parameters.begin(), parameters.end());
    Preview preview{RunProgram(argv), "", ""};
    const std::string& out = preview.run.out;
    std::size_t status = out.find("Status: ");
    std::size_t heading = out.find(kChangesHeading);
    std::size_t closing = out.rfind(kClosing);
    if (status == std::string::npos || heading == std::string::npos || closing == std::string::npos) {
      ADD_FAILURE() << "no preview in:\n" << out << preview.run.err;
      return preview;
    }
    preview.messages = out.substr(0, status);
    preview.diff = out.substr(heading + kChangesHeading.size(), closing - heading - kChangesHeading.size());
    return preview;
  }

  // The preview, then the real run: the same change, and nothing before it.
  void ExpectPreviewMatchesTheRun(const std::string& entry, const std::vector<std::string>& parameters,
                                  const std::string& expectedStatus) {
    ASSERT_EQ(server.Admin({"snapshot", "create", "before"}).exitCode, 0);
    std::string stateBefore = server.ServiceState(kServiceName);
    auto pidBefore = server.Admin({"sc", "queryex", kServiceName}).out;
    const auto filesBefore = HostFiles(server.Machine().Root());

    Preview preview = RunPreview(entry, parameters);
    EXPECT_TRUE(HostFiles(server.Machine().Root()) == filesBefore);
    EXPECT_NE(preview.run.out.find("Status: " + expectedStatus + "\n"), std::string::npos) << preview.run.out;
    // The machine is untouched and the copy is gone.
    auto untouched = server.Admin({"diff", "before"});
    EXPECT_EQ(untouched.out, "No differences.\n");
    EXPECT_EQ(untouched.exitCode, 0);
    EXPECT_EQ(server.ServiceState(kServiceName), stateBefore);
    EXPECT_EQ(server.Admin({"sc", "queryex", kServiceName}).out, pidBefore);
    for (const auto& entry : std::filesystem::directory_iterator(server.Machine().Root())) {
      EXPECT_EQ(entry.path().filename().string().rfind(".preview", 0), std::string::npos) << entry.path();
    }

    auto real = server.Setup(entry, "quillex_setup.so", parameters);
    // As the preview does, look once a service the run started has got there.
    for (int i = 0; i < 250 && server.ServiceState(kServiceName).find("PENDING") != std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(preview.run.exitCode, real.exitCode) << preview.run.out << preview.run.err;
    // The messages of the run come in the preview as they come in the run.
    EXPECT_NE(preview.messages.find(real.out), std::string::npos) << preview.messages << "\n---\n" << real.out;
    auto changed = server.Admin({"diff", "before"});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(Comparable(preview.diff), Comparable(changed.out));
  }

  NotesServer server;
};

TEST_F(SetupPreview, OfAnInstall) {
  ExpectPreviewMatchesTheRun("install", NotesServer::InstallParameters(), "0");
  // The install did what the preview showed: here is some of it.
  EXPECT_TRUE(server.KeyExists("software\\KELDRIM\\Managed Applications\\Quillex"));
  EXPECT_EQ(server.ServiceState(kServiceName), "STOPPED");
}

TEST_F(SetupPreview, OfAnUpgradeOfARunningServiceStopsOnlyTheCopysService) {
  ASSERT_EQ(server.Install().exitCode, 0);
  ASSERT_EQ(server.Admin({"sc", "start", kServiceName}).exitCode, 0);
  ASSERT_TRUE(server.AwaitServiceState(kServiceName, "RUNNING", 5));
  server.BuildQuillexPackage({.gatewayDll = 20}, "upgrade");

  Preview first = RunPreview("upgrade", NotesServer::UpgradeParameters());
  EXPECT_NE(first.run.out.find("The service KELDRIM.Quillex runs in the copy as it does on the machine.\n"),
            std::string::npos)
      << first.run.out;
  EXPECT_NE(first.messages.find("Stopping ZENTRIS Plus for Lotus Notes\n"), std::string::npos) << first.messages;
  EXPECT_NE(Comparable(first.diff).find("  ~ KELDRIM.Quillex  state RUNNING (pid N) -> RUNNING (pid N)\n"),
            std::string::npos)
      << first.diff;
  ExpectPreviewMatchesTheRun("upgrade", NotesServer::UpgradeParameters(), "0");
  EXPECT_EQ(server.FileVersion("C:\\Lotus\\Domino\\gwnotes.dll"), "2.50.0.20");
}

TEST_F(SetupPreview, OfARemoval) {
  ASSERT_EQ(server.Install().exitCode, 0);
  ASSERT_EQ(server.Admin({"sc", "start", kServiceName}).exitCode, 0);
  ASSERT_TRUE(server.AwaitServiceState(kServiceName, "RUNNING", 5));
  ExpectPreviewMatchesTheRun("remove", NotesServer::RemoveParameters(), "0");
  EXPECT_EQ(server.ServiceState(kServiceName), "");
}

TEST_F(SetupPreview, OfAFailingRunShowsItsStatusAndWhatItChangedBeforeFailing) {
  // No Lotus Notes library on the search path: the install stops with -12.
  std::filesystem::remove(server.Host(std::string(kNotesDirectory) + "\\nnotes.dll"));
  ExpectPreviewMatchesTheRun("install", NotesServer::InstallParameters({"INSTALLDIRECTORY=C:\\Elsewhere"}), "-12");
}

// C:\Temp (where the setup log goes) leads to another folder of the machine,
// C:\Program Files\KELDRIM (where the install goes) out of it: the preview
// follows the first into its copy, refuses the second, and writes neither
// the machine nor the folder outside.
TEST_F(SetupPreview, ConfinedToItsCopyThroughLinksInwardAndOutward) {
  TempDirectory outside;
  const std::string temp = server.Host("C:\\Temp");
  const std::string elsewhere = server.Host("C:\\Elsewhere");
  std::filesystem::remove_all(temp);
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_symlink(elsewhere, temp);
  const std::string keldrim = server.Host("C:\\Program Files") + "/KELDRIM";
  std::filesystem::create_symlink(outside.Path(), keldrim);
  ASSERT_EQ(server.Admin({"snapshot", "create", "before"}).exitCode, 0);

  Preview preview = RunPreview("install", NotesServer::InstallParameters());
  EXPECT_NE(preview.run.out.find("The preview does not follow C:\\Program Files\\KELDRIM, a link to " + outside.Path() +
                                 " out of the machine's drives: a run that goes through it fails there.\n"),
            std::string::npos)
      << preview.run.out;
  EXPECT_EQ(preview.run.out.find("Status: 0\n"), std::string::npos) << preview.run.out;  // it could not install
  // The log went where C:\Temp leads, in the copy; the links are as they were.
  EXPECT_NE(preview.diff.find("  + C:\\Elsewhere\\setup.log  "), std::string::npos) << preview.diff;
  EXPECT_EQ(preview.diff.find("C:\\Temp"), std::string::npos) << preview.diff;
  EXPECT_NE(preview.diff.find("Not shown: what the run would change behind C:\\Program Files\\KELDRIM.\n"),
            std::string::npos)
      << preview.diff;

  EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
  EXPECT_EQ(server.Admin({"diff", "before"}).out, "No differences.\n");
  EXPECT_EQ(std::filesystem::read_symlink(temp).string(), elsewhere);
  EXPECT_EQ(std::filesystem::read_symlink(keldrim).string(), outside.Path());
}

}  // namespace
}  // namespace zentris::test
