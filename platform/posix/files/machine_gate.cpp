#include "machine_gate.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "machine_admin/machine.h"
#include "name_index.h"

namespace platform::posix {
namespace {

constexpr std::size_t kChangeSlots = 128;

struct ChangeSlot {
  std::uint64_t counter = 0;
  std::uint64_t directory = 0;
};

struct Gate {
  std::mutex mutex;  // the process's threads, one at a time
  int fd = -1;
  std::uint64_t machineLoad = 0;  // the machine load the descriptor belongs to
  std::uint64_t seen = 0;         // the newest change this process knows of
  bool seenValid = false;
  bool caughtUp = false;  // the ring has been read in this hold
  std::uint64_t serial = 0;
};

thread_local int holdDepth = 0;
thread_local bool lockedForFork = false;

Gate& TheGate() {
  static Gate* gate = [] {
    auto* g = new Gate;
    // A child made by fork() gets a description of its own: a shared one
    // would let parent and child hold the flock at once. A thread that forks
    // while it holds the gate keeps it (its child must not use the files).
    pthread_atfork(
        [] {
          lockedForFork = holdDepth == 0;
          if (lockedForFork) TheGate().mutex.lock();
        },
        [] {
          if (lockedForFork) TheGate().mutex.unlock();
        },
        [] {
          Gate& child = TheGate();
          if (child.fd >= 0) close(child.fd);
          child.fd = -1;
          if (lockedForFork) child.mutex.unlock();
        });
    return g;
  }();
  return *gate;
}

void Reopen(Gate& gate) {
  const Machine* machine = CurrentMachine();
  std::uint64_t load = MachineLoadCount();
  if (gate.fd >= 0 && gate.machineLoad == load) return;
  if (gate.fd >= 0) close(gate.fd);
  gate.fd = -1;
  gate.machineLoad = load;
  gate.seenValid = false;
  ForgetAllDirectories();
  if (!machine) return;
  std::string path = machine->Root() + "/share.lock";
  gate.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

// Drops the indexes of the directories that other processes changed.
void CatchUp(Gate& gate) {
  if (gate.caughtUp || gate.fd < 0) return;
  gate.caughtUp = true;
  ChangeSlot slots[kChangeSlots];
  if (pread(gate.fd, slots, sizeof slots, 0) < 0) return;
  std::uint64_t newest = 0;
  for (const auto& slot : slots) newest = std::max(newest, slot.counter);
  if (gate.seenValid && newest != gate.seen) {
    if (newest < gate.seen || newest - gate.seen > kChangeSlots) {
      ForgetAllDirectories();
    } else {
      for (const auto& slot : slots) {
        if (slot.counter > gate.seen && slot.counter <= newest) ForgetDirectory(slot.directory);
      }
    }
  }
  gate.seen = newest;
  gate.seenValid = true;
}

}  // namespace

GateHold::GateHold() {
  if (holdDepth++ > 0) return;
  Gate& gate = TheGate();
  gate.mutex.lock();
  ++gate.serial;
  gate.caughtUp = false;
  Reopen(gate);
  if (gate.fd < 0) return;
  while (flock(gate.fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

GateHold::~GateHold() {
  if (--holdDepth > 0) return;
  Gate& gate = TheGate();
  if (gate.fd >= 0) flock(gate.fd, LOCK_UN);
  gate.mutex.unlock();
}

bool GateHeld() { return holdDepth > 0; }

std::uint64_t GateHoldSerial() { return TheGate().serial; }

void CatchUpOnChanges() {
  if (holdDepth > 0) CatchUp(TheGate());
}

void AnnounceDirectoryChange(const std::string& hostDirectory) {
  Gate& gate = TheGate();
  if (holdDepth == 0) return;
  CatchUp(gate);
  if (gate.fd < 0 || !gate.seenValid) return;
  ChangeSlot slot{gate.seen + 1, DirectoryHash(hostDirectory)};
  auto offset = static_cast<off_t>((slot.counter % kChangeSlots) * sizeof slot);
  if (pwrite(gate.fd, &slot, sizeof slot, offset) == static_cast<ssize_t>(sizeof slot)) gate.seen = slot.counter;
}

std::uint64_t DirectoryHash(const std::string& hostDirectory) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : hostDirectory) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace platform::posix
