#include "toolkit/package/shared_dlls.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {
constexpr std::u16string_view kSharedDllsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
}  // namespace

std::int32_t IncrementReferenceCount(std::u16string_view path) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), std::u16string(kSharedDllsKey));
  std::uint32_t value = 0;
  std::int32_t count;
  if (key.ReadDword(path, value)) {
    count = static_cast<std::int32_t>(value + 1u);  // DWORD arithmetic: wraps, never traps
  } else {
    count = platform::GetFileAttributes(path) != platform::kInvalidFileAttributes ? 2 : 1;
  }
  key.WriteDword(path, static_cast<std::uint32_t>(count));
  setup::Report(setup::kLevelDetail, u"IncrementReferenceCount(%s)=%ld", path, count);
  return count;
}

std::int32_t DecrementReferenceCount(std::u16string_view path) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), std::u16string(kSharedDllsKey));
  std::uint32_t value = 0;
  std::int32_t count = -1;
  if (key.ReadDword(path, value)) {
    // A count at 0 stays there: going negative would make the file look
    // released by more installs than ever counted it.
    auto current = static_cast<std::int32_t>(value);
    count = current > 0 ? current - 1 : 0;
    if (count != current) key.WriteDword(path, static_cast<std::uint32_t>(count));
  }
  setup::Report(setup::kLevelDetail, u"DecrementReferenceCount(%s)=%ld", path, count);
  return count;
}

}  // namespace package
