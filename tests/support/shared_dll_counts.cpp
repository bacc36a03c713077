#include "support/shared_dll_counts.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "toolkit/registry/registry_key.h"

namespace zentris::test {

std::optional<std::uint32_t> SharedDllCount(std::u16string_view path) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), kSharedDllsKey);
  std::uint32_t value = 0;
  if (!key.ReadDword(path, value)) return std::nullopt;
  return value;
}

void SetSharedDllCount(std::u16string_view path, std::uint32_t value) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), kSharedDllsKey);
  EXPECT_EQ(key.WriteDword(path, value), 1) << "setting the SharedDLLs count";
}

}  // namespace zentris::test
