#include "name_table.h"

#include <algorithm>

#include "word_hash.h"

namespace platform::posix {
namespace {

// Each time a process loads a directory's index, all its names are hashed.
std::uint64_t HashOf(std::string_view text) { return WordHash(text, 0xcbf29ce484222325ull); }

}  // namespace

void NameTable::Clear() {
  text_.clear();
  entries_.clear();
  slots_.assign(slots_.size(), kEmpty);
  used_ = 0;
  live_ = 0;
}

std::size_t NameTable::SlotOf(std::string_view folded, std::uint64_t hash, bool& found) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t reuse = slots_.size();
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == kEmpty) {
      found = false;
      return reuse != slots_.size() ? reuse : slot;
    }
    if (held == kErased) {
      if (reuse == slots_.size()) reuse = slot;
      continue;
    }
    const Entry& entry = entries_[held - 2];
    if (entry.hash == hash && FoldedOf(entry) == folded) {
      found = true;
      return slot;
    }
  }
}

void NameTable::Reserve(std::size_t names, std::size_t textBytes) {
  if ((names + 1) * 2 > slots_.size()) Rebuild(names);
  entries_.reserve(names);
  text_.reserve(textBytes);
}

void NameTable::Rebuild(std::size_t names) {
  std::size_t size = 64;
  while (size < (std::max(live_, names) + 1) * 4) size *= 2;
  std::vector<std::uint32_t> old = std::move(slots_);
  std::vector<Entry> entries = std::move(entries_);
  std::string text = std::move(text_);
  slots_.assign(size, kEmpty);
  entries_.clear();
  entries_.reserve(live_ + 1);
  text_.clear();
  used_ = live_;
  const std::size_t mask = size - 1;
  // Erased names and their text are dropped.
  for (std::uint32_t held : old) {
    if (held < 2) continue;
    Entry entry = entries[held - 2];
    std::string_view both(text.data() + entry.offset, entry.foldedLength + entry.hostLength);
    entry.offset = static_cast<std::uint32_t>(text_.size());
    text_.append(both);
    entries_.push_back(entry);
    std::size_t slot = entry.hash & mask;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(entries_.size() + 1);
  }
}

bool NameTable::Insert(std::string_view folded, std::string_view host) {
  // Rebuilt when half the slots are taken, or when erased names' text
  // outweighs the live names'.
  if ((used_ + 1) * 2 > slots_.size() || entries_.size() > 2 * live_ + 64) Rebuild();
  const std::uint64_t hash = HashOf(folded);
  bool found = false;
  const std::size_t slot = SlotOf(folded, hash, found);
  if (found) return false;
  if (slots_[slot] == kEmpty) ++used_;
  entries_.push_back({hash, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(folded.size()),
                      static_cast<std::uint32_t>(host.size())});
  text_.append(folded);
  text_.append(host);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size() + 1);
  ++live_;
  return true;
}

std::optional<std::string_view> NameTable::Find(std::string_view folded) const {
  if (slots_.empty()) return std::nullopt;
  bool found = false;
  const std::size_t slot = SlotOf(folded, HashOf(folded), found);
  if (!found) return std::nullopt;
  const Entry& entry = entries_[slots_[slot] - 2];
  return std::string_view(text_.data() + entry.offset + entry.foldedLength, entry.hostLength);
}

void NameTable::Erase(std::string_view folded) {
  if (slots_.empty()) return;
  bool found = false;
  const std::size_t slot = SlotOf(folded, HashOf(folded), found);
  if (!found) return;
  slots_[slot] = kErased;  // its text stays until the table is cleared
  --live_;
}

std::vector<std::string_view> NameTable::HostNames() const {
  std::vector<std::string_view> names;
  names.reserve(live_);
  for (std::uint32_t held : slots_) {
    if (held < 2) continue;
    const Entry& entry = entries_[held - 2];
    names.emplace_back(text_.data() + entry.offset + entry.foldedLength, entry.hostLength);
  }
  return names;
}

}  // namespace platform::posix
