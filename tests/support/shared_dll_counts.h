// The SharedDLLs reference counts a test arranges and checks, read and
// written as the toolkit keeps them (one DWORD a path, under HKLM).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentris::test {

inline constexpr char16_t kSharedDllsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The count of `path`, or nothing when it has none (or one of another type).
std::optional<std::uint32_t> SharedDllCount(std::u16string_view path);

// Sets the count of `path`; a failure fails the test.
void SetSharedDllCount(std::u16string_view path, std::uint32_t value);

}  // namespace zentris::test
