// The name indexes the machine keeps between processes: a large directory is
// listed by one process and looked into by the next through the saved
// index, which must never hide a change, whoever made it, nor be used when
// it is damaged, nor when a change could have fallen into the file clock's
// tick of the directory's stamp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/name_index.h"
#include "files/saved_name_index.h"
#include "machine_admin/machine.h"
#include "machine_admin/snapshots.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/machine_children.h"
#include "support/temp_machine.h"

namespace platform::posix {
namespace {

using zentris::test::CreateEmptyFile;
using zentris::test::Exists;
using zentris::test::InChild;
using zentris::test::TempMachine;
namespace snapshots = machine_copy;

DirectoryStamp StampOf(const std::string& hostDirectory) {
  struct stat st {};
  EXPECT_EQ(stat(hostDirectory.c_str(), &st), 0) << hostDirectory;
  return DirectoryStamp::Of(st);
}

// A lookup as a new process of the machine makes it: with no index of its own.
bool FoundAfresh(const std::u16string& path) {
  ForgetAllDirectories();
  return Exists(path);
}

class SavedNameIndex : public ::testing::Test {
 protected:
  SavedNameIndex() {
    std::filesystem::create_directory(hostDir_);
    Fill();
    SaveCurrentIndex();
  }

  void Fill() const {
    for (std::size_t i = 0; i < kMinSavedNames; ++i)
      TempMachine::WriteFile(hostDir_ + "/f" + std::to_string(i) + ".dat", "");
    TempMachine::WriteFile(hostDir_ + "/Hidden.txt", "");
    TempMachine::WriteFile(hostDir_ + "/\u03c9mega \u0434\u043e\u043c.txt", "");  // ωmega дом.txt
  }

  // Waits out the file clock's blur after the directory's last change, then
  // lets a lookup list and save it.
  void SaveCurrentIndex() const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct timespec now {};
    while (clock_gettime(CLOCK_REALTIME, &now) == 0 && !ListingSettled(StampOf(hostDir_), now) &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(FoundAfresh(u"C:\\BIG\\F7.DAT"));
    SavedIndexHeader header;
    std::vector<std::string_view> names;
    const auto bytes = TempMachine::ReadFile(SavedPath());
    ASSERT_TRUE(DecodeSavedIndex(bytes, header, names)) << "no saved index at " << SavedPath();
    ASSERT_TRUE(header.stamp == StampOf(hostDir_));
  }

  std::string SavedPath() const { return SavedIndexPath(machine_.Root(), hostDir_); }

  // A time `milliseconds` after the directory's last change.
  struct timespec AfterStamp(std::int64_t milliseconds) const {
    const DirectoryStamp stamp = StampOf(hostDir_);
    const std::int64_t ns = stamp.changed.tv_nsec + milliseconds * 1000000;
    return {stamp.changed.tv_sec + static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }
  struct timespec LongAfterStamp() const {
    return AfterStamp(10000);
  }

  // A saved index of the directory as it is now, listed at `listedAt`,
  // that lacks Hidden.txt.
  std::string IndexWithoutHidden(const struct timespec& listedAt, const std::string& directory) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kMinSavedNames; ++i) names.push_back("f" + std::to_string(i) + ".dat");
    const std::vector<std::string_view> views(names.begin(), names.end());
    return EncodeSavedIndex({directory, StampOf(hostDir_), listedAt, false}, views);
  }

  TempMachine machine_;
  const std::string hostDir_ = machine_.Host(u"C:\\") + "/big";
};

TEST_F(SavedNameIndex, AChangeMadeAfterTheIndexWasSavedIsSeen) {
  struct Case {
    const char* change;
    std::function<void()> make;
    const char16_t* lookup;
  };
  const std::vector<Case> cases = {
      {"a file made by hand", [&] { TempMachine::WriteFile(hostDir_ + "/Late.txt", ""); }, u"C:\\big\\LATE.TXT"},
      {"a file renamed by hand", [&] { std::filesystem::rename(hostDir_ + "/f5.dat", hostDir_ + "/Renamed.dat"); },
       u"C:\\big\\RENAMED.DAT"},
      {"a file made by another process of the machine",
       [] { EXPECT_EQ(InChild([] { return CreateEmptyFile(u"C:\\big\\Child.txt") ? 0 : 1; }), 0); },
       u"C:\\big\\CHILD.TXT"},
      {"the directory made anew by hand, with one name more",
       [&] {
         std::filesystem::remove_all(hostDir_);
         std::filesystem::create_directory(hostDir_);
         Fill();
         TempMachine::WriteFile(hostDir_ + "/Again.txt", "");
       },
       u"C:\\big\\AGAIN.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    SaveCurrentIndex();
    c.make();
    EXPECT_TRUE(FoundAfresh(c.lookup));
  }
}

TEST_F(SavedNameIndex, NamesBeyondLatin1FoldThroughTheSavedIndexAsThroughAListing) {
  EXPECT_TRUE(FoundAfresh(u"C:\\BIG\\\u03a9MEGA \u0414\u041e\u041c.TXT"));  // ΩMEGA ДОМ.TXT
  EXPECT_FALSE(FoundAfresh(u"C:\\BIG\\OMEGA \u0414\u041e\u041c.TXT"));
}

TEST_F(SavedNameIndex, ADamagedIndexIsNotUsedAndIsSavedAfresh) {
  const std::string good = TempMachine::ReadFile(SavedPath());
  std::string altered = good;
  const std::size_t hidden = altered.find("Hidden.txt");
  ASSERT_NE(hidden, std::string::npos);
  altered[hidden + 9] = 'X';  // Hidden.txX: the sum no longer matches
  std::string otherLayout = good;
  otherLayout[7] = '2';
  struct Case {
    const char* damage;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"cut within its header", good.substr(0, 40)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"its last byte missing", good.substr(0, good.size() - 1)},
      {"a byte longer", good + "x"},
      {"a name altered", altered},
      {"of another layout", otherLayout},
      {"an index of another directory under this one's name", IndexWithoutHidden(LongAfterStamp(), hostDir_ + "2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    TempMachine::WriteFile(SavedPath(), c.bytes);
    EXPECT_TRUE(FoundAfresh(u"C:\\big\\HIDDEN.TXT"));
    EXPECT_EQ(TempMachine::ReadFile(SavedPath()).size(), good.size()) << "saved afresh";
  }
}

// A file system's clock shows one time for every change within a tick. The
// cases stand for a change made by hand within the tick of the directory's
// stamp, after the listing: the index, saved with the stamp the directory
// still shows, lacks Hidden.txt.
TEST_F(SavedNameIndex, AnIndexListedWithinATickOfTheDirectorysLastChangeIsNotUsed) {
  struct Case {
    const char* listed;
    std::int64_t millisecondsAfterStamp;
    bool hiddenFound;  // the index is not used
  };
  const std::vector<Case> cases = {
      {"1 ms after the directory's last change", 1, true},
      {"10 s after it: a later change would show in the stamp", 10000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    TempMachine::WriteFile(SavedPath(), IndexWithoutHidden(AfterStamp(c.millisecondsAfterStamp), hostDir_));
    EXPECT_EQ(FoundAfresh(u"C:\\big\\HIDDEN.TXT"), c.hiddenFound);
  }
}

TEST_F(SavedNameIndex, AMachineThatCannotSaveIndexesFindsNamesAllTheSame) {
  const std::string folder = machine_.Root() + "/name-indexes";
  std::filesystem::remove_all(folder);
  TempMachine::WriteFile(folder, "not a folder");
  TempMachine::WriteFile(hostDir_ + "/Late.txt", "");
  EXPECT_TRUE(FoundAfresh(u"C:\\big\\LATE.TXT"));
  EXPECT_TRUE(FoundAfresh(u"C:\\big\\HIDDEN.TXT"));
}

TEST_F(SavedNameIndex, ARestoredSnapshotIsLookedUpAsRestored) {
  snapshots::SnapshotInfo info;
  ASSERT_TRUE(snapshots::CreateSnapshot(*CurrentMachine(), "before", info));
  EXPECT_FALSE(std::filesystem::exists(snapshots::SnapshotRoot(*CurrentMachine(), "before") + "/name-indexes"));
  std::filesystem::remove(hostDir_ + "/Hidden.txt");
  SaveCurrentIndex();  // now without Hidden.txt
  std::vector<std::u16string> heldStopped;
  ASSERT_TRUE(snapshots::RestoreSnapshot(*CurrentMachine(), "before", heldStopped));
  EXPECT_TRUE(FoundAfresh(u"C:\\big\\HIDDEN.TXT"));
}

// Processes at once: each reads and saves the index while the others add
// names; none misses a name made before its lookup.
TEST_F(SavedNameIndex, ProcessesAtOnceEachSeeWhatTheOthersMade) {
  constexpr int kChildren = 4;
  constexpr int kRounds = 10;
  std::vector<pid_t> children;
  for (int child = 0; child < kChildren; ++child) {
    const pid_t pid = fork();
    if (pid == 0) {
      int missed = 0;
      for (int round = 0; round < kRounds; ++round) {
        const std::u16string mine = u"C:\\big\\Child" + Utf8ToWide(std::to_string(child * 100 + round)) + u".txt";
        if (!FoundAfresh(u"C:\\BIG\\HIDDEN.TXT")) ++missed;
        if (!CreateEmptyFile(mine)) ++missed;
        if (!FoundAfresh(UpperCase(mine))) ++missed;
      }
      _exit(missed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int child = 0; child < kChildren; ++child) {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_TRUE(FoundAfresh(u"C:\\BIG\\CHILD" + Utf8ToWide(std::to_string(child * 100 + round)) + u".TXT"));
    }
  }
}

// A process killed while it writes an index leaves no file in the folder:
// neither the index nor a temporary file that nobody would remove.
TEST(SavedIndexFile, AWriterKilledWhileItWritesLeavesNothing) {
  TempMachine machine;
  const std::string folder = machine.Host(u"C:\\") + "/indexes";
  const std::string path = folder + "/index";
  std::filesystem::create_directory(folder);
  int killedWriting = 0;
  for (int round = 0; round < 10; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string bytes(std::size_t{64} << 20, 'x');  // tens of milliseconds to write
      close(ready[0]);
      if (write(ready[1], "w", 1) != 1) _exit(2);
      _exit(WriteSavedIndexFile(path, bytes) ? 0 : 1);
    }
    close(ready[1]);
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 3));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    if (std::filesystem::exists(path)) {
      std::filesystem::remove(path);  // the write was done before the kill
      left.erase(std::find(left.begin(), left.end(), "index"));
    } else {
      ++killedWriting;
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "round " << round;
  }
  EXPECT_GT(killedWriting, 0) << "every write finished before its kill";
}

}  // namespace
}  // namespace platform::posix
