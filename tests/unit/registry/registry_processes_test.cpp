// Several processes on one machine's registry: children made with fork()
// write through the platform while the parent watches, or kills them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "machine_admin/registry_tree.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace platform {
namespace {

using zentris::test::TempMachine;

// The key at `path`, made if missing; none when it cannot be made.
UniqueKey CreateKey(std::u16string_view path) {
  UniqueKey key;
  if (RegCreateKeyEx(HkeyLocalMachine(), path, u"", 0, kKeyAllAccess, key.Receive(), nullptr) != kSuccess) return {};
  return key;
}

Status SetNumber(KeyHandle key, std::u16string_view name, std::uint32_t number) {
  return RegSetValueEx(key, name, kRegDword, reinterpret_cast<const std::uint8_t*>(&number), 4);
}

bool ReadNumber(KeyHandle key, std::u16string_view name, std::uint32_t* number) {
  std::uint32_t size = 4;
  std::uint32_t type = 0;
  return RegQueryValueEx(key, name, &type, reinterpret_cast<std::uint8_t*>(number), &size) == kSuccess &&
         type == kRegDword;
}

// A child that runs `work` with the write end of a pipe, then exits with its result.
struct Child {
  pid_t pid = -1;
  int output = -1;
};
Child Spawn(const std::function<int(int report)>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    _exit(work(fds[1]));
  }
  close(fds[1]);
  return {pid, fds[0]};
}
int Wait(const Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.output);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
  TempMachine machine;
  constexpr std::uint32_t kWrites = 150;
  std::vector<Child> children;
  for (char16_t writer : {u'A', u'B'}) {
    children.push_back(Spawn([writer](int) {
      for (std::uint32_t i = 0; i < kWrites; ++i) {
        // Both writers create the same keys and write into the same one.
        std::u16string sub = u"Software\\Shared\\Key" + Widen(std::to_string(i % 10));
        UniqueKey key = CreateKey(sub);
        if (!key) return 10;
        std::u16string name = std::u16string(1, writer) + Widen(std::to_string(i));
        if (SetNumber(key.Get(), name, i) != kSuccess) return 11;
      }
      return 0;
    }));
  }
  for (const auto& child : children) EXPECT_EQ(Wait(child), 0);

  for (std::uint32_t k = 0; k < 10; ++k) {
    UniqueKey key = CreateKey(u"Software\\Shared\\Key" + Widen(std::to_string(k)));
    ASSERT_TRUE(key);
    RegKeyInfo info;
    ASSERT_EQ(RegQueryInfoKey(key.Get(), &info), kSuccess);
    EXPECT_EQ(info.values, 2 * kWrites / 10);
    for (std::uint32_t i = k; i < kWrites; i += 10) {
      for (char16_t writer : {u'A', u'B'}) {
        std::uint32_t number = ~0u;
        EXPECT_TRUE(ReadNumber(key.Get(), std::u16string(1, writer) + Widen(std::to_string(i)), &number));
        EXPECT_EQ(number, i);
      }
    }
  }
}

TEST(RegistryProcesses, ProcessesThatFindANewMachineTogetherAllGetIn) {
  // The first use creates system.db and switches it to write-ahead logging;
  // processes arriving meanwhile must wait for that, not fail.
  for (int round = 0; round < 5; ++round) {
    TempMachine machine;
    std::vector<Child> children;
    for (int i = 0; i < 8; ++i) {
      children.push_back(Spawn([i](int) {
        UniqueKey key = CreateKey(u"Software\\Arrival");
        return key && SetNumber(key.Get(), u"P" + Widen(std::to_string(i)), 1) == kSuccess ? 0 : 1;
      }));
    }
    for (const auto& child : children) EXPECT_EQ(Wait(child), 0) << "round " << round;
  }
}

// SQLite's own verdict on a database file ("ok" when it is sound), through a
// connection of its own.
std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string verdict;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    auto keep = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) += values[0] ? values[0] : "(null)";
      return 0;
    };
    if (sqlite3_exec(db, "PRAGMA integrity_check", keep, &verdict, nullptr) != SQLITE_OK) verdict = sqlite3_errmsg(db);
  } else {
    verdict = db ? sqlite3_errmsg(db) : "cannot open " + path;
  }
  sqlite3_close(db);
  return verdict;
}

TEST(RegistryProcesses, KilledWriterLeavesEveryCommittedWriteAndNoHalfTree) {
  TempMachine machine;
  Child child = Spawn([](int report) {
    UniqueKey values = CreateKey(u"Software\\Journal");
    UniqueKey rules = CreateKey(u"Software\\Rules");
    for (std::uint32_t i = 0;; ++i) {
      if (SetNumber(values.Get(), u"Entry" + Widen(std::to_string(i)), i) != kSuccess) return 10;
      // A whole generation of a tree in one go: after a kill it is all there or not at all.
      posix::RegistryTree tree;
      for (std::uint32_t k = 0; k < 20; ++k) {
        posix::RegistryTree& sub = tree.subkeys.emplace_back();
        sub.name = u"Rule" + Widen(std::to_string(k));
        sub.values.push_back({u"Generation", kRegDword, {std::uint8_t(i), std::uint8_t(i >> 8), 0, 0}});
      }
      if (posix::ReplaceRegistryTree(rules.Get(), tree) != kSuccess) return 11;
      if (write(report, &i, sizeof i) != sizeof i) return 12;
    }
  });
  std::uint32_t acknowledged = 0;
  std::uint32_t count = 0;
  while (count < 60 && read(child.output, &acknowledged, sizeof acknowledged) == sizeof acknowledged) ++count;
  kill(child.pid, SIGKILL);
  EXPECT_EQ(Wait(child), -1);
  ASSERT_EQ(count, 60u);

  UniqueKey values = CreateKey(u"Software\\Journal");
  for (std::uint32_t i = 0; i <= acknowledged; ++i) {
    std::uint32_t number = ~0u;
    EXPECT_TRUE(ReadNumber(values.Get(), u"Entry" + Widen(std::to_string(i)), &number)) << i;
    EXPECT_EQ(number, i);
  }

  UniqueKey rules = CreateKey(u"Software\\Rules");
  posix::RegistryTree tree;
  ASSERT_EQ(posix::ReadRegistryTree(rules.Get(), &tree), kSuccess);
  ASSERT_EQ(tree.subkeys.size(), 20u);
  for (const auto& sub : tree.subkeys) {
    ASSERT_EQ(sub.values.size(), 1u);
    EXPECT_EQ(sub.values[0].data, tree.subkeys[0].values[0].data) << "a tree was half written";
  }

  EXPECT_EQ(IntegrityCheck(machine.Root() + "/system.db"), "ok");
}

}  // namespace
}  // namespace platform
