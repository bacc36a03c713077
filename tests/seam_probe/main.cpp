// seam-probe: calls the platform seam over its breadth (names, sizes, flags,
// dispositions, share modes, buffer sizes, missing and odd inputs) and
// prints one line per case, so that a run on the emulated machine and one
// on Win32 can be compared case by case (scripts/seam-probe).
#include <cstdio>

#include "platform/files.h"
#include "platform/machine.h"
#include "probe_report.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s\n  runs on the current machine, which must not hold C:\\ZentrisProbe\n", argv[0]);
    return 2;
  }
  if (auto failure = platform::PrepareMachine()) {
    std::fprintf(stderr, "seam-probe: %s\n", failure->c_str());
    return 1;
  }
  if (!platform::CreateDirectory(probe::kBase)) {
    std::fprintf(stderr, "seam-probe: cannot create C:\\ZentrisProbe (error %u): run it on a fresh machine\n",
                 platform::GetLastError());
    return 1;
  }
  probe::ProbeFileNames();
  probe::ProbeFileDispositions();
  probe::ProbeFileSharing();
  probe::ProbeFileOperations();
  probe::ProbeFileIo();
  probe::ProbeTempNames();
  probe::ProbeWildcards();
  probe::ProbeProfiles();
  probe::ProbeMachineFacts();
  probe::ProbeRegistry();
  probe::ProbeServices();
  probe::ProbeProcesses();
  probe::ProbeText();
  probe::ProbeSynchronization();
  probe::ProbePrivileges();
  probe::ProbeVersions();
  probe::ProbeLz();
  probe::ProbeFormats();
  return 0;
}
