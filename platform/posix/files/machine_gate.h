// The machine's gate: an exclusive flock on "share.lock" in the machine root
// that serializes the file operations of every process of the machine: name
// lookups that need a directory's name index, creations, renames and
// deletions, and share-mode checks. Each process keeps one descriptor of the
// file; holds nest within a thread (the outermost takes the flock) and
// exclude the process's other threads.
//
// The file's bytes (mapped shared by each process, so that looking costs no
// system call) are a ring of the last kChangeSlots directory changes made
// under the gate: slot (counter % kChangeSlots) holds the change's
// counter and the hash of the host directory whose entries changed. A change
// is written before it is made, so a process that dies halfway leaves at
// worst a needless entry. Before it first uses or changes a name index in a
// hold, a process reads the ring and drops its indexes of the directories
// that others changed since it last looked (all of them when it missed more
// than the ring holds); holds that only check share modes skip the read.
#pragma once

#include <cstdint>
#include <string>

namespace platform::posix {

class GateHold {
 public:
  GateHold();
  ~GateHold();
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
};

// Whether this thread holds the gate.
bool GateHeld();

// A number that changes each time this process takes the gate afresh.
std::uint64_t GateHoldSerial();

// Under the gate: brings this process's name indexes up to date with the
// changes others announced (once per hold).
void CatchUpOnChanges();

// Under the gate: records that the entries of the host directory are about
// to change.
void AnnounceDirectoryChange(const std::string& hostDirectory);

// The hash of a host directory's path as the ring stores it.
std::uint64_t DirectoryHash(const std::string& hostDirectory);

}  // namespace platform::posix
