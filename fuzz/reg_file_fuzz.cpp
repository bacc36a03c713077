// The .reg reader and writer. The input is read twice: as a .reg file, where
// every key read must be written and read back as the same section; and as
// the recipe of a registry tree (any names but a key's backslash, any types
// and bytes), whose file must read back as exactly that tree.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "reg_format/reg_file.h"
#include "throwaway_root.h"

namespace {

using platform::posix::RegistryTree;
using platform::posix::RegistryValue;
using zentris::reg::ReadRegFile;
using zentris::reg::RegFileSection;
using zentris::reg::WriteRegFile;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool SameValues(const std::vector<zentris::reg::RegFileValue>& read, const std::vector<RegistryValue>& values) {
  if (read.size() != values.size()) return false;
  for (std::size_t i = 0; i < read.size(); ++i) {
    const auto& a = read[i].value;
    if (read[i].remove || a.name != values[i].name || a.type != values[i].type || a.data != values[i].data) {
      return false;
    }
  }
  return true;
}

// The sections the writer makes of a tree: each key, then its subkeys.
void Expect(const std::u16string& path, const RegistryTree& tree, const std::vector<RegFileSection>& sections,
            std::size_t& at) {
  Check(at < sections.size());
  const auto& section = sections[at++];
  Check(!section.remove && section.key == path);
  Check(SameValues(section.values, tree.values));
  for (const auto& subkey : tree.subkeys) {
    Expect(path.empty() ? subkey.name : path + u"\\" + subkey.name, subkey, sections, at);
  }
}

void CheckRoundTrip(const std::u16string& path, const RegistryTree& tree) {
  std::string bytes = WriteRegFile(path.empty() ? u"HKEY_LOCAL_MACHINE" : u"HKEY_LOCAL_MACHINE\\" + path, tree);
  std::vector<RegFileSection> sections;
  Check(!ReadRegFile(bytes, sections));
  std::size_t at = 0;
  Expect(path, tree, sections, at);
  Check(at == sections.size());
}

// Whatever the reader takes, the writer gives back: each key alone.
void ReadAsFile(const std::string& bytes) {
  std::vector<RegFileSection> sections;
  if (auto error = ReadRegFile(bytes, sections)) {
    Check(error->rfind("line ", 0) == 0);
    return;
  }
  for (const auto& section : sections) {
    if (section.remove) continue;
    RegistryTree tree;
    for (const auto& entry : section.values) {
      if (!entry.remove) tree.values.push_back(entry.value);
    }
    CheckRoundTrip(section.key, tree);
  }
}

std::u16string Name(FuzzedDataProvider& input) {
  std::string bytes = input.ConsumeRandomLengthString(24);
  std::u16string name;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    name.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  if (bytes.size() % 2) name.push_back(static_cast<unsigned char>(bytes.back()));
  return name;
}

RegistryTree Tree(FuzzedDataProvider& input, int depth) {
  RegistryTree tree;
  int values = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < values; ++i) {
    RegistryValue value;
    value.name = Name(input);
    // Mostly the types the writer has a form for, sometimes any number.
    value.type = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 11)
                                     : input.ConsumeIntegral<std::uint32_t>();
    std::string data = input.ConsumeRandomLengthString(64);
    value.data.assign(data.begin(), data.end());
    tree.values.push_back(std::move(value));
  }
  int subkeys = depth < 3 ? input.ConsumeIntegralInRange(0, 3) : 0;
  for (int i = 0; i < subkeys; ++i) {
    RegistryTree subkey = Tree(input, depth + 1);
    subkey.name = Name(input);
    // A key name is never empty and never holds a backslash.
    for (auto& c : subkey.name) {
      if (c == u'\\') c = u'_';
    }
    if (subkey.name.empty()) subkey.name = u"k";
    tree.subkeys.push_back(std::move(subkey));
  }
  return tree;
}

}  // namespace

// 8-bit files are read in the machine's code page: give the process a
// machine of its own instead of the user's default one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SelectMachine(fuzz::MakeThrowawayRoot("reg-file-fuzz"));
  if (platform::PrepareMachine()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadAsFile(bytes);
  FuzzedDataProvider input(data, size);
  CheckRoundTrip(u"Fuzz", Tree(input, 0));
  return 0;
}
