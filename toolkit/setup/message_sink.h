// Reporting: every part of a setup library reports through the process-wide
// MessageSink. Level < 5 is dropped, 5..9 goes to the setup log, 10 and up
// also to the host.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/setup/message_format.h"

extern "C" {
// The host's message function: (context, level, 8-bit text), caller cleans.
typedef void (*HostCallback)(std::int32_t context, std::int32_t level, const char* text);
}

namespace setup {

inline constexpr int kLevelTrace = 0;
inline constexpr int kLevelDetail = 5;
inline constexpr int kLevelProgress = 10;

using MessageFunction = void (*)(int level, std::u16string_view format,
                                 std::initializer_list<FormatArg> args);

// Until the library is attached this formats and discards.
extern MessageFunction MessageSink;

// The message function behind the sink once the library is attached.
void Message(int level, std::u16string_view format, std::initializer_list<FormatArg> args);
void DiscardMessage(int level, std::u16string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
void Report(int level, std::u16string_view format, const Args&... args) {
  MessageSink(level, format, {FormatArg(args)...});
}

void RecordHost(HostCallback callback, std::int32_t context);
HostCallback RecordedCallback();
std::int32_t RecordedContext();

// The 8-bit form of a text for the log and the host, or nothing when a
// character has none.
std::optional<std::string> To8Bit(std::u16string_view text);

}  // namespace setup
