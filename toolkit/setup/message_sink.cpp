#include "toolkit/setup/message_sink.h"

#include "platform/text.h"
#include "toolkit/setup/setup_log.h"

namespace setup {
namespace {
// The host's callback and context of the call that runs (one at a time).
HostCallback recordedCallback = nullptr;
std::int32_t recordedContext = 0;
}  // namespace

MessageFunction MessageSink = DiscardMessage;

void DiscardMessage(int, std::u16string_view format, std::initializer_list<FormatArg> args) {
  (void)FormatText(format, args);
}

void Message(int level, std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string text = FormatText(format, args);
  if (level >= kLevelDetail) WriteLogLine(text);
  if (level >= kLevelProgress && recordedCallback && recordedContext != 0) {
    // A text without an 8-bit form reaches the host as an empty text.
    std::string bytes = To8Bit(text).value_or(std::string());
    recordedCallback(recordedContext, level, bytes.c_str());
  }
}

void RecordHost(HostCallback callback, std::int32_t context) {
  recordedCallback = callback;
  recordedContext = context;
}

HostCallback RecordedCallback() { return recordedCallback; }
std::int32_t RecordedContext() { return recordedContext; }

std::optional<std::string> To8Bit(std::u16string_view text) {
  return platform::WideToDefaultLocale(text);
}

}  // namespace setup
