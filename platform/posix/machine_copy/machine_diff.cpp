#include "machine_admin/machine_diff.h"

#include <algorithm>
#include <future>
#include <utility>

#include "platform/text.h"

namespace platform::posix::machine_copy {
namespace {

bool SameValue(const RegistryEntry& a, const RegistryEntry& b) { return a.type == b.type && a.data == b.data; }

bool SameFile(const FileEntry& a, const FileEntry& b) {
  return a.directory == b.directory && a.size == b.size && a.sha256 == b.sha256 && a.attributes == b.attributes &&
         a.link == b.link;
}

bool SameService(const ServiceEntry& a, const ServiceEntry& b) { return !ConfigDiffers(a, b) && !StateDiffers(a, b); }

template <typename Entry>
using KeyedChanges = std::vector<std::pair<std::u16string, Change<Entry>>>;

// The entries of `from` that `to` lacks or holds otherwise.
template <typename Entry, typename Same>
KeyedChanges<Entry> RemovedOrChanged(const std::unordered_map<std::u16string, Entry>& from,
                                     const std::unordered_map<std::u16string, Entry>& to, Same same) {
  KeyedChanges<Entry> changes;
  for (const auto& [key, entry] : from) {
    auto other = to.find(key);
    if (other == to.end()) {
      changes.push_back({key, {entry, std::nullopt}});
    } else if (!same(entry, other->second)) {
      changes.push_back({key, {entry, other->second}});
    }
  }
  return changes;
}

// The entries of `to` that `from` lacks.
template <typename Entry>
KeyedChanges<Entry> Added(const std::unordered_map<std::u16string, Entry>& from,
                          const std::unordered_map<std::u16string, Entry>& to) {
  KeyedChanges<Entry> changes;
  for (const auto& [key, entry] : to) {
    if (!from.count(key)) changes.push_back({key, {std::nullopt, entry}});
  }
  return changes;
}

// Matches the entries of two maps by key: linear in their sizes, the two
// directions at once (each looks up every entry of one side in the other).
// Only the changes are sorted.
template <typename Entry, typename Same>
KeyedChanges<Entry> Match(const std::unordered_map<std::u16string, Entry>& from,
                          const std::unordered_map<std::u16string, Entry>& to, Same same) {
  auto added = std::async(std::launch::async, [&] { return Added(from, to); });
  KeyedChanges<Entry> changes = RemovedOrChanged(from, to, same);
  for (auto& change : added.get()) changes.push_back(std::move(change));
  std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return changes;
}

template <typename Entry>
std::vector<Change<Entry>> Unkeyed(KeyedChanges<Entry> keyed) {
  std::vector<Change<Entry>> out;
  out.reserve(keyed.size());
  for (auto& [key, change] : keyed) out.push_back(std::move(change));
  return out;
}

}  // namespace

bool ConfigDiffers(const ServiceEntry& a, const ServiceEntry& b) {
  return a.type != b.type || a.start != b.start || a.errorControl != b.errorControl || a.imagePath != b.imagePath ||
         a.displayName != b.displayName || a.group != b.group || a.tag != b.tag ||
         a.dependencies != b.dependencies || a.objectName != b.objectName;
}

bool StateDiffers(const ServiceEntry& a, const ServiceEntry& b) {
  return a.state != b.state || a.pid != b.pid || a.exitCode != b.exitCode || a.serviceExitCode != b.serviceExitCode ||
         a.markedForDelete != b.markedForDelete;
}

MachineDiff CompareMachines(const MachineContent& from, const MachineContent& to) {
  MachineDiff diff;
  for (auto& [folded, change] :
       Match(from.keys, to.keys, [](const std::u16string&, const std::u16string&) { return true; })) {
    diff.keys.push_back({change.to ? *change.to : *change.from, change.to.has_value()});
  }
  // The files beside the values: on a big machine the two take about as long.
  auto files = std::async(std::launch::async, [&] { return Unkeyed(Match(from.files, to.files, SameFile)); });
  diff.values = Unkeyed(Match(from.values, to.values, SameValue));
  diff.files = files.get();
  diff.services = Unkeyed(Match(from.services, to.services, SameService));
  return diff;
}

}  // namespace platform::posix::machine_copy
