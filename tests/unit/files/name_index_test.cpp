// Names resolve case-insensitively while each process keeps an index of the
// directories it looks into: changes made by other processes of the machine
// (children made with fork()) and by hand on the host must be seen, and two
// processes never create two names that differ only in case.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "support/machine_children.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using zentris::test::TempMachine;

using zentris::test::CreateEmptyFile;
using zentris::test::Exists;
using zentris::test::InChild;

class NameIndex : public ::testing::Test {
 protected:
  NameIndex() {
    std::vector<std::u16string> names;
    for (int i = 0; i < 50; ++i) names.push_back(u"f" + Utf8ToWide(std::to_string(i)) + u".dat");
    zentris::test::MakeDirectoryOf(u"C:\\dir", names);
    // A lookup in another case builds this process's index of the directory.
    EXPECT_TRUE(Exists(u"C:\\DIR\\F7.DAT"));
    EXPECT_FALSE(Exists(u"C:\\dir\\report.txt"));
  }

  // The names in the host directory of C:\dir that fold to `name`.
  std::vector<std::string> Spellings(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(machine_.Host(u"C:\\dir"))) {
      std::string host = entry.path().filename().string();
      if (EqualsIgnoreCase(Utf8ToWide(host), Utf8ToWide(name))) found.push_back(host);
    }
    return found;
  }

  TempMachine machine_;
};

TEST_F(NameIndex, ANameMadeElsewhereIsFoundInAnyCase) {
  struct Case {
    const char* maker;
    std::function<void(const std::string& hostDir)> make;
  };
  const std::vector<Case> cases = {
      {"another process",
       [](const std::string&) {
         EXPECT_EQ(InChild([] { return CreateEmptyFile(u"C:\\Dir\\Report.TXT") ? 0 : 1; }), 0);
       }},
      {"the host, by hand",
       [](const std::string& hostDir) { TempMachine::WriteFile(hostDir + "/Report.TXT", "by hand"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maker);
    c.make(machine_.Host(u"C:\\dir"));
    for (const char16_t* spelling : {u"C:\\dir\\report.txt", u"c:\\DIR\\REPORT.TXT", u"C:\\dir\\Report.TXT"}) {
      EXPECT_TRUE(Exists(spelling)) << WideToUtf8(spelling);
    }
    // Written again under another spelling, it stays one file in its first case.
    EXPECT_TRUE(CreateEmptyFile(u"C:\\dir\\REPORT.txt", kOpenAlways));
    EXPECT_EQ(GetLastError(), kAlreadyExists);
    EXPECT_EQ(Spellings("report.txt"), std::vector<std::string>{"Report.TXT"});
    ASSERT_TRUE(DeleteFile(u"C:\\dir\\report.TXT"));
    EXPECT_FALSE(Exists(u"C:\\dir\\Report.TXT"));
  }
}

TEST_F(NameIndex, RenamesAndDeletionsElsewhereAreSeen) {
  ASSERT_TRUE(CreateEmptyFile(u"C:\\dir\\Old.txt"));
  ASSERT_TRUE(Exists(u"C:\\dir\\OLD.TXT"));
  EXPECT_EQ(InChild([] { return MoveFile(u"C:\\dir\\old.txt", u"C:\\dir\\New.txt") ? 0 : 1; }), 0);
  EXPECT_FALSE(Exists(u"C:\\dir\\OLD.txt"));
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_TRUE(Exists(u"C:\\dir\\NEW.TXT"));

  EXPECT_EQ(InChild([] { return DeleteFile(u"c:\\dir\\new.TXT") ? 0 : 1; }), 0);
  EXPECT_FALSE(Exists(u"C:\\dir\\NEW.TXT"));
  EXPECT_EQ(GetLastError(), kFileNotFound);

  // The same by hand on the host, also for a directory on the way.
  ASSERT_TRUE(CreateEmptyFile(u"C:\\dir\\Kept.txt"));
  ASSERT_TRUE(Exists(u"C:\\DIR\\KEPT.TXT"));
  std::string hostDir = machine_.Host(u"C:\\dir");
  std::filesystem::rename(hostDir + "/Kept.txt", hostDir + "/Moved.txt");
  EXPECT_FALSE(Exists(u"C:\\dir\\kept.txt"));
  EXPECT_TRUE(Exists(u"C:\\dir\\MOVED.txt"));
  std::filesystem::rename(hostDir, machine_.Host(u"C:\\") + "/Other");
  EXPECT_FALSE(Exists(u"C:\\DIR\\MOVED.TXT"));
  EXPECT_EQ(GetLastError(), kPathNotFound);
  EXPECT_TRUE(Exists(u"C:\\OTHER\\moved.TXT"));
}

TEST_F(NameIndex, TwoProcessesCreatingNamesThatDifferInCaseMakeOneFile) {
  // Latin letters, and Greek ones folded through the upcase table.
  const struct {
    const char16_t* upper;
    const char16_t* lower;
  } pairs[] = {{u"C:\\dir\\A", u"C:\\DIR\\a"}, {u"C:\\dir\\Σ", u"C:\\DIR\\σ"}};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const auto& pair = pairs[round % 2];
    std::u16string suffix = Utf8ToWide(std::to_string(round));
    int looked[2];
    int go[2];
    ASSERT_EQ(pipe(looked), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const char16_t* name : {pair.upper, pair.lower}) {
      std::u16string path = name + suffix + u".txt";
      pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        // Both have looked and found nothing before either creates.
        char byte = Exists(path) ? 'y' : 'n';
        if (write(looked[1], &byte, 1) != 1 || byte != 'n') _exit(2);
        while (read(go[0], &byte, 1) < 0) {
        }
        _exit(CreateEmptyFile(path, kOpenAlways, kFileShareRead | kFileShareWrite) ? 0 : 3);
      }
      children.push_back(pid);
    }
    close(looked[1]);
    char answer;
    for (int answers = 0; answers < 2;) {
      ssize_t n = read(looked[0], &answer, 1);
      if (n == 0) break;  // a child is gone
      if (n > 0) ++answers;
    }
    close(looked[0]);
    close(go[0]);
    close(go[1]);  // both create now
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One file more each round, whichever way names fold.
    auto entries = std::distance(std::filesystem::directory_iterator(machine_.Host(u"C:\\dir")),
                                 std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 50 + round + 1);
  }
}

// Creations and moves reach names through the index and the directory it
// keeps open: after each change made elsewhere they must act on the
// directory as it is now, not as the index last saw it.
TEST_F(NameIndex, CreationsAndMovesSeeChangesMadeElsewhere) {
  const std::string hostDir = machine_.Host(u"C:\\dir");
  struct Case {
    const char* change;
    std::function<void()> make;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"a name made by hand in another case", [&] { TempMachine::WriteFile(hostDir + "/Report.TXT", "by hand"); },
       [&] {
         EXPECT_FALSE(MoveFileEx(u"C:\\dir\\f1.dat", u"C:\\dir\\report.txt", 0));
         EXPECT_EQ(GetLastError(), kAlreadyExists);
         EXPECT_FALSE(CreateEmptyFile(u"C:\\dir\\REPORT.txt", kCreateNew));
         EXPECT_EQ(GetLastError(), kFileExists);
         EXPECT_EQ(Spellings("report.txt"), std::vector<std::string>{"Report.TXT"});
       }},
      {"a name removed by hand", [&] { std::filesystem::remove(hostDir + "/f2.dat"); },
       [&] {
         EXPECT_TRUE(CreateEmptyFile(u"C:\\dir\\F2.DAT", kCreateNew));
         EXPECT_EQ(Spellings("f2.dat"), std::vector<std::string>{"F2.DAT"});
       }},
      {"a name renamed by another process",
       [] { EXPECT_EQ(InChild([] { return MoveFile(u"C:\\dir\\f3.dat", u"C:\\dir\\Third.txt") ? 0 : 1; }), 0); },
       [&] {
         EXPECT_FALSE(MoveFileEx(u"C:\\dir\\f4.dat", u"C:\\dir\\THIRD.TXT", 0));
         EXPECT_EQ(GetLastError(), kAlreadyExists);
         EXPECT_TRUE(MoveFileEx(u"C:\\dir\\f4.dat", u"C:\\dir\\f3.dat", 0));
         EXPECT_EQ(Spellings("f3.dat"), std::vector<std::string>{"f3.dat"});
       }},
      {"the directory replaced by hand",
       [&] {
         std::filesystem::rename(hostDir, hostDir + ".old");
         std::filesystem::create_directory(hostDir);
       },
       [&] {
         EXPECT_TRUE(CreateEmptyFile(u"C:\\dir\\f5.dat", kCreateNew));
         EXPECT_TRUE(MoveFileEx(u"C:\\dir\\f5.dat", u"C:\\dir\\Fifth.dat", 0));
         EXPECT_TRUE(std::filesystem::exists(hostDir + "/Fifth.dat"));
         EXPECT_TRUE(std::filesystem::exists(hostDir + ".old/f5.dat"));
         EXPECT_FALSE(std::filesystem::exists(hostDir + ".old/Fifth.dat"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // A change through the index first, so that it is current and open.
    ASSERT_TRUE(CreateEmptyFile(u"C:\\dir\\Probe.txt", kCreateAlways));
    c.make();
    c.check();
  }
}

TEST_F(NameIndex, OwnChangesKeepTheCaseTheyMake) {
  struct Step {
    std::function<bool()> change;
    const char* spelling;  // what the host then holds
  };
  const std::vector<Step> steps = {
      {[] { return CreateEmptyFile(u"C:\\dir\\Case.txt", kCreateNew); }, "Case.txt"},
      {[] { return !CreateEmptyFile(u"C:\\DIR\\CASE.TXT", kCreateNew) && GetLastError() == kFileExists; }, "Case.txt"},
      {[] { return MoveFileEx(u"C:\\dir\\case.txt", u"C:\\dir\\CASE.txt", 0); }, "CASE.txt"},
      {[] { return DeleteFile(u"C:\\dir\\Case.Txt") && CreateEmptyFile(u"C:\\dir\\case.TXT", kCreateNew); },
       "case.TXT"},
      {[] { return CopyFile(u"C:\\dir\\f1.dat", u"C:\\dir\\CASE.TXT", false); }, "case.TXT"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(steps[i].change());
    EXPECT_EQ(Spellings("case.txt"), std::vector<std::string>{steps[i].spelling});
    EXPECT_TRUE(Exists(u"C:\\Dir\\CaSe.TxT"));
  }
}

}  // namespace

// Letters alone fold: the signs that lie 0x20 above others in ASCII ({ ` ~ })
// stay apart from them ([ @ ^), at every place of a long name.
TEST_F(NameIndex, OnlyLettersFoldWhereverTheyLie) {
  const std::u16string signs = u"{`~}";
  const std::u16string below = u"[@^]";
  for (std::size_t place = 0; place <= 12; place += 4) {
    const std::u16string stem = std::u16string(place, u'x') + signs + u"abcdefgh";
    SCOPED_TRACE(WideToUtf8(stem));
    ASSERT_TRUE(CreateEmptyFile(u"C:\\dir\\" + stem + u".txt", kCreateNew));
    EXPECT_TRUE(Exists(u"C:\\DIR\\" + std::u16string(place, u'X') + signs + u"ABCDEFGH.TXT"));
    EXPECT_FALSE(Exists(u"C:\\DIR\\" + std::u16string(place, u'X') + below + u"ABCDEFGH.TXT"));
  }
}
