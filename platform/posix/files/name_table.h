// The names of one host directory by their folded (upper-cased) form, for
// its name index: every name in one block of text and one open-addressed
// table of positions, so that listing a directory of 20,000 names makes a
// few allocations instead of 20,000 hash nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

class NameTable {
 public:
  void Clear();
  // Room for `names` names of `textBytes` bytes (folded and host forms
  // together) without growing on the way.
  void Reserve(std::size_t names, std::size_t textBytes);
  std::size_t Size() const { return live_; }

  // Adds the host name under its folded form; false (and nothing changed)
  // when that form is there already.
  bool Insert(std::string_view folded, std::string_view host);
  // The host name under the folded form, if there is one.
  std::optional<std::string_view> Find(std::string_view folded) const;
  // Drops the name under the folded form, if there is one.
  void Erase(std::string_view folded);
  // The host names held, in no particular order.
  std::vector<std::string_view> HostNames() const;

 private:
  struct Entry {
    std::uint64_t hash;
    std::uint32_t offset;  // in text_: the folded form, then the host name
    std::uint32_t foldedLength;
    std::uint32_t hostLength;
  };
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kErased = 1;  // slots hold an entry's index + 2

  std::string_view FoldedOf(const Entry& entry) const { return {text_.data() + entry.offset, entry.foldedLength}; }
  // The slot that holds the folded form, or where it would go (the first
  // erased slot on its way, else the empty one that ends it).
  std::size_t SlotOf(std::string_view folded, std::uint64_t hash, bool& found) const;
  // The live names alone, in a table a quarter full at most (and room for
  // `names` names).
  void Rebuild(std::size_t names = 0);

  std::string text_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // a power of two, at most half used
  std::size_t used_ = 0;              // slots not empty (entries and erased)
  std::size_t live_ = 0;
};

}  // namespace platform::posix
