#include "machine_gate.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

constexpr std::size_t kRingBytes = kChangeSlots * sizeof(ChangeSlot);

struct Gate {
  std::mutex mutex;  // the process's threads, one at a time
  int fd = -1;
  ChangeSlot* ring = nullptr;     // the file's bytes mapped shared: no system call per look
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
          if (child.ring) munmap(child.ring, kRingBytes);
          child.ring = nullptr;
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
  if (gate.ring) munmap(gate.ring, kRingBytes);
  gate.ring = nullptr;
  if (gate.fd >= 0) close(gate.fd);
  gate.fd = -1;
  gate.machineLoad = load;
  gate.seenValid = false;
  ForgetAllDirectories();
  if (!machine) return;
  std::string path = machine->Root() + "/share.lock";
  gate.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (gate.fd < 0) return;
  // The ring is mapped once the file holds all of it (a file made shorter
  // only grows, with zero slots, which count as no change); else it is
  // read and written with pread and pwrite.
  struct stat st {};
  if (fstat(gate.fd, &st) != 0) return;
  if (st.st_size < static_cast<off_t>(kRingBytes) && ftruncate(gate.fd, kRingBytes) != 0) return;
  void* ring = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, gate.fd, 0);
  if (ring != MAP_FAILED) gate.ring = static_cast<ChangeSlot*>(ring);
}

bool ReadRing(const Gate& gate, ChangeSlot (&slots)[kChangeSlots]) {
  if (gate.ring) {
    std::memcpy(slots, gate.ring, kRingBytes);
    return true;
  }
  for (auto& slot : slots) slot = ChangeSlot{};
  return pread(gate.fd, slots, kRingBytes, 0) >= 0;
}

bool WriteSlot(const Gate& gate, const ChangeSlot& slot) {
  std::size_t index = slot.counter % kChangeSlots;
  if (gate.ring) {
    gate.ring[index] = slot;
    return true;
  }
  auto offset = static_cast<off_t>(index * sizeof slot);
  return pwrite(gate.fd, &slot, sizeof slot, offset) == static_cast<ssize_t>(sizeof slot);
}

// Drops the indexes of the directories that other processes changed.
void CatchUp(Gate& gate) {
  if (gate.caughtUp || gate.fd < 0) return;
  gate.caughtUp = true;
  // Nearly always nobody else changed anything: the newest counter, read
  // where the ring is mapped, says so without a copy of the ring.
  if (gate.ring && gate.seenValid) {
    std::uint64_t newest = 0;
    for (std::size_t i = 0; i < kChangeSlots; ++i) newest = std::max(newest, gate.ring[i].counter);
    if (newest == gate.seen) return;
  }
  ChangeSlot slots[kChangeSlots];
  if (!ReadRing(gate, slots)) return;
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
  if (WriteSlot(gate, slot)) gate.seen = slot.counter;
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
