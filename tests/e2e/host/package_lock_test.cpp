// The set-up scripts' apt-get waits while another apt-get or dpkg holds one
// of the package manager's locks, and fails at once on any other error. A
// stand-in apt-get on PATH plays the package manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

// Fails with apt-get's lock message on its first LOCKED_TIMES runs (every
// run counted in apt-get.count), then with OTHER_ERROR when set, else
// prints its arguments.
constexpr const char* kStandIn = R"sh(#!/bin/sh
n=$(( $(cat "$0.count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$0.count"
if [ "$n" -le "$LOCKED_TIMES" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
  exit 100
fi
if [ -n "$OTHER_ERROR" ]; then echo "E: $OTHER_ERROR" >&2; exit 100; fi
echo "apt-get $*"
)sh";

TEST(PackageLock, AHeldLockIsWaitedForAndAnyOtherErrorEndsTheRun) {
  const struct {
    std::string lockedTimes, otherError, waitSeconds;
    int exitCode;
    std::string runs;  // how often apt-get ran
    bool waited;       // the script said it waits
    std::string errHas;
  } cases[] = {
      {"2", "", "60", 0, "3", true, ""},
      {"0", "", "60", 0, "1", false, ""},
      {"0", "Unable to locate package nosuch", "60", 100, "1", false, "E: Unable to locate package nosuch"},
      // Held past the wait: the lock's message ends the run.
      {"1000", "", "1", 100, "", true, "E: Could not get lock /var/lib/apt/lists/lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("held " + c.lockedTimes + " times, " + c.otherError);
    TempDirectory bin;
    const std::string standIn = bin.Path() + "/apt-get";
    TempMachine::WriteFile(standIn, kStandIn);
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    const std::string script =
        "source \"$0\"/scripts/lib.sh && as_root() { \"$@\"; } && PACKAGE_LOCK_WAIT=" + c.waitSeconds +
        " PACKAGE_LOCK_RETRY=0.05 && apt_get_waiting update -q";
    auto run = RunProgram({"/usr/bin/env", "PATH=" + bin.Path() + ":/usr/bin:/bin", "LOCKED_TIMES=" + c.lockedTimes,
                           "OTHER_ERROR=" + c.otherError, "/bin/bash", "-c", script, ZENTRIS_SOURCE_DIR});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    if (!c.runs.empty()) {
      EXPECT_EQ(TempMachine::ReadFile(standIn + ".count"), c.runs + "\n");
    }
    const std::string waiting = "another apt-get or dpkg holds a lock of the package manager: waiting for it";
    const auto told = run.out.find(waiting);
    EXPECT_EQ(told != std::string::npos, c.waited) << run.out;
    if (c.waited) {
      EXPECT_EQ(run.out.find(waiting, told + 1), std::string::npos) << "told once:\n" << run.out;
    }
    if (c.exitCode == 0) {
      EXPECT_NE(run.out.find("apt-get -o DPkg::Lock::Timeout=60 update -q\n"), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace zentris::test
