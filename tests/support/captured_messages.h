// Records the messages of the toolkit's MessageSink for the lifetime of the
// object, formatted, with their levels.
#pragma once

#include <string>
#include <vector>

namespace zentris::test {

struct CapturedMessage {
  int level;
  std::string text;  // UTF-8
};

class CapturedMessages {
 public:
  CapturedMessages();
  ~CapturedMessages();
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  const std::vector<CapturedMessage>& All() const;
  // The texts in order, without levels.
  std::vector<std::string> Texts() const;
  void Clear();
};

}  // namespace zentris::test
