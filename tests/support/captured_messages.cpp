#include "support/captured_messages.h"

#include "platform/text.h"
#include "toolkit/setup/message_sink.h"

namespace zentris::test {
namespace {

std::vector<CapturedMessage>& Store() {
  static std::vector<CapturedMessage> messages;
  return messages;
}
setup::MessageFunction& Saved() {
  static setup::MessageFunction saved = nullptr;
  return saved;
}

void Capture(int level, std::u16string_view format, std::initializer_list<setup::FormatArg> args) {
  Store().push_back({level, platform::WideToUtf8(setup::FormatText(format, args))});
}

}  // namespace

CapturedMessages::CapturedMessages() {
  Store().clear();
  Saved() = setup::MessageSink;
  setup::MessageSink = Capture;
}

CapturedMessages::~CapturedMessages() {
  setup::MessageSink = Saved();
  Store().clear();
}

const std::vector<CapturedMessage>& CapturedMessages::All() const { return Store(); }

std::vector<std::string> CapturedMessages::Texts() const {
  std::vector<std::string> texts;
  for (const auto& m : Store()) texts.push_back(m.text);
  return texts;
}

void CapturedMessages::Clear() { Store().clear(); }

}  // namespace zentris::test
