#ifndef _WIN32
#include <future>
#include <iostream>

#include "common/machine_diff_report.h"
#include "common/setup_run_guard.h"
#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/throwaway_machine.h"
#include "platform/text.h"
#include "preview.h"

namespace zentris {

namespace copy = platform::posix::machine_copy;

namespace {

// Files another process changed on the machine while the preview ran: the
// run in the copy may have seen such a change, and the diff may show it.
void PrintChangedOnMachine(std::ostream& out, const std::vector<std::u16string>& paths) {
  constexpr std::size_t kNamed = 5;
  if (paths.empty()) return;
  out << "The machine changed while the preview ran: ";
  for (std::size_t at = 0; at < paths.size() && at < kNamed; ++at) {
    out << (at == 0 ? "" : ", ") << platform::WideToUtf8(paths[at]);
  }
  if (paths.size() > kNamed) out << " and " << paths.size() - kNamed << " more files";
  out << "; what the preview shows of them may be that change, not the run's.\n";
}

}  // namespace

std::optional<std::int32_t> RunPreview(const std::function<std::int32_t()>& run, std::ostream& document,
                                       PreviewView view) {
  // With --json standard output holds the document alone.
  std::ostream& out = view == PreviewView::kJson ? std::cerr : document;
  const platform::posix::Machine* machine = platform::posix::CurrentMachine();
  if (!machine) {
    std::cerr << "zentris-setup: " << platform::posix::LoadError() << "\n";
    return std::nullopt;
  }
  const std::string root = machine->Root();
  std::unique_ptr<copy::ThrowawayMachine> trial;
  {
    // The copy is made while no setup run changes the machine; the run on
    // the copy takes the copy's own mutex.
    SetupRunGuard guard;
    if (!guard.Held()) {
      std::cerr << "zentris-setup: cannot preview: " << kSetupRunInProgress << "\n";
      return std::nullopt;
    }
    auto made = copy::ThrowawayMachine::Make(*machine);
    if (!made) {
      std::cerr << "zentris-setup: cannot copy the machine for the preview: " << made.error().message << "\n";
      return std::nullopt;
    }
    trial = std::move(*made);
  }
  out << "Preview on a throwaway copy of the machine " << root << "\n";
  for (const auto& name : trial->StartedServices()) {
    out << "The service " << platform::WideToUtf8(name) << " runs in the copy as it does on the machine.\n";
  }
  for (const auto& [name, why] : trial->ServicesNotStarted()) {
    out << "The service " << platform::WideToUtf8(name)
        << " runs on the machine but could not be started in the copy (" << why << ").\n";
  }
  for (const auto& link : trial->Links()) {
    if (link.followed) continue;
    out << "The preview does not follow " << platform::WideToUtf8(link.path) << ", a link to " << link.target
        << " out of the machine's drives: a run that goes through it fails there.\n";
  }
  out << std::flush;

  std::int32_t status = run();
  out << std::flush;

  // Compared once the services the run started or stopped have got there,
  // while they still run as the run left them.
  trial->SettleServices();
  copy::MachineContent before;
  copy::MachineContent after;
  // A summary counts the changes: an added or removed file need not be read.
  auto read = trial->ReadForComparison(before, after, view == PreviewView::kSummary);
  trial->ShowMachineTargets(after);
  auto changedOnMachine = std::async(std::launch::async, [&trial] { return trial->ChangedOnMachine(); });
  // The copy goes while the comparison is made and printed.
  auto removal = std::async(std::launch::async, [&trial] { return trial->Remove(); });
  if (!read) {
    (void)removal.get();
    std::cerr << "zentris-setup: cannot compare the copy with the machine: " << read.error().message << "\n";
    return std::nullopt;
  }
  out << "Status: " << status << "\n";
  auto changes = copy::CompareMachines(before, after);
  switch (view) {
    case PreviewView::kChanges:
      out << "What the run would change:\n";
      PrintDiffText(out, changes);
      break;
    case PreviewView::kSummary:
      out << "What the run would change:\n";
      PrintDiffSummary(out, changes);
      break;
    case PreviewView::kJson:
      PrintDiffJson(document, changes, root, "the preview's copy");
      break;
  }
  auto removed = removal.get();
  for (const auto& link : trial->Links()) {
    if (!link.followed)
      out << "Not shown: what the run would change behind " << platform::WideToUtf8(link.path) << ".\n";
  }
  PrintChangedOnMachine(out, changedOnMachine.get());
  if (!removed) {
    std::cerr << "zentris-setup: the copy could not be removed: " << removed.error().message << "\n";
  } else {
    out << "The copy is removed; the machine is as it was.\n";
  }
  return status;
}

}  // namespace zentris
#endif
