// The SharedDLLs reference counts of shared files: one REG_DWORD per file
// under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs,
// named by the file's full path.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace package {

// Raises the file's count and returns it. A file without a count starts at
// 2 when it exists (someone installed it before counts were kept), else 1.
std::int32_t IncrementReferenceCount(std::u16string_view path);

// Lowers the file's count and returns it; -1 when the file has no count.
// The count never goes below 0. Neither call deletes a value or a file.
std::int32_t DecrementReferenceCount(std::u16string_view path);

// Puts back a count that a run was to raise from `before` (none: no value)
// to `after`, when it is `after`; otherwise changes nothing and tells whether
// it is still `before` or something else.
enum class CountUndo { kRestored, kNotRaised, kChanged };
CountUndo UndoRaisedCount(std::u16string_view path, std::optional<std::uint32_t> before, std::uint32_t after);

}  // namespace package
