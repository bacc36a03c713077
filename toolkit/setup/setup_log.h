// The setup log: the file named by LogPath, open for appending during one
// entry-point call; one line per message: UTC timestamp, text, CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace setup {

// Opens the log for this call; with no path, or one that cannot be opened,
// the call has no log and nothing is reported.
void OpenLog(std::optional<std::u16string_view> path);
void CloseLog();
bool LogIsOpen();

// Writes one line when a log is open.
void WriteLogLine(std::u16string_view message);

// "YYYYMMDD HH:MM:SS " of a UTC time.
std::string FormatTimestamp(const platform::SystemTime& time);

}  // namespace setup
