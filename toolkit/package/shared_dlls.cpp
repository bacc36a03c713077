#include "toolkit/package/shared_dlls.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "toolkit/package/run_record.h"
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
  std::optional<std::uint32_t> before;
  std::int32_t count;
  if (key.ReadDword(path, value)) {
    before = value;
    count = static_cast<std::int32_t>(value + 1u);  // DWORD arithmetic: wraps, never traps
  } else {
    count = platform::GetFileAttributes(path) != platform::kInvalidFileAttributes ? 2 : 1;
  }
  // Until the archive log holds the file, only the run's record knows that
  // this run raised the count.
  if (RunRecord* record = RunRecord::Current()) record->AddRaisedCount(path, before, static_cast<std::uint32_t>(count));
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

CountUndo UndoRaisedCount(std::u16string_view path, std::optional<std::uint32_t> before, std::uint32_t after) {
  platform::KeyHandle key = nullptr;
  if (platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kSharedDllsKey, 0,
                             platform::kKeyQueryValue | platform::kKeySetValue, &key) != platform::kSuccess)
    return before ? CountUndo::kChanged : CountUndo::kNotRaised;
  std::uint32_t type = 0, value = 0, size = sizeof value;
  std::optional<std::uint32_t> now;
  if (platform::RegQueryValueEx(key, path, &type, reinterpret_cast<std::uint8_t*>(&value), &size) ==
          platform::kSuccess &&
      type == platform::kRegDword && size == sizeof value)
    now = value;
  CountUndo result = now == before ? CountUndo::kNotRaised : CountUndo::kChanged;
  if (now == after) {
    platform::Status status =
        before ? platform::RegSetValueEx(key, path, platform::kRegDword,
                                         reinterpret_cast<const std::uint8_t*>(&*before), sizeof *before)
               : platform::RegDeleteValue(key, path);
    if (status == platform::kSuccess) result = CountUndo::kRestored;
  }
  platform::RegCloseKey(key);
  return result;
}

}  // namespace package
