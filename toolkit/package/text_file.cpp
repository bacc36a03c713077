#include "toolkit/package/text_file.h"

#include <cstring>

#include "platform/files.h"
#include "toolkit/package/package_errors.h"

namespace package {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;

std::uint32_t Access(TextFile::Mode mode) {
  return mode == TextFile::Mode::kRead ? platform::kGenericRead : platform::kGenericWrite;
}

std::uint32_t Disposition(TextFile::Mode mode) {
  switch (mode) {
    case TextFile::Mode::kAppend:
      return platform::kOpenAlways;
    case TextFile::Mode::kCreate:
      return platform::kCreateAlways;
    case TextFile::Mode::kRead:
      break;
  }
  return platform::kOpenExisting;
}

[[noreturn]] void WriteFailed() { throw FileException{FileException::kDiskFull}; }
}  // namespace

TextFile::TextFile(std::u16string_view path, Mode mode)
    : file_(path, Access(mode), 0, Disposition(mode)), mode_(mode) {
  if (!file_.IsOpen()) {
    platform::Status status = platform::GetLastError();
    throw FileException{FileErrorCause(status), status};
  }
}

TextFile::~TextFile() {
  try {
    Close();
  } catch (const FileException&) {
  }
}

void TextFile::WriteOut(std::string_view bytes) {
  try {
    file_.WriteAll(bytes.data(), bytes.size());
  } catch (const FileException&) {
    WriteFailed();
  }
}

void TextFile::Write(std::string_view text) {
  std::string translated;
  std::string& out = mode_ == Mode::kCreate ? pending_ : translated;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  if (mode_ == Mode::kAppend) {
    // The file is open to nobody else (no sharing): once at its end, every
    // write of ours leaves it there.
    if (!atEnd_) {
      if (platform::SetFilePointer(file_.Get(), 0, nullptr, platform::kFileEnd) == platform::kInvalidSetFilePointer &&
          platform::GetLastError() != platform::kSuccess)
        WriteFailed();
      atEnd_ = true;
    }
    WriteOut(translated);
  } else if (pending_.size() >= kBufferSize) {
    std::string full = std::move(pending_);
    pending_.clear();
    WriteOut(full);
  }
}

bool TextFile::Fill() {
  input_.resize(kBufferSize);
  std::uint32_t got = 0;
  if (!platform::ReadFile(file_.Get(), input_.data(), static_cast<std::uint32_t>(input_.size()),
                          &got))
    throw FileException{FileException::kGeneric};
  inputPosition_ = 0;
  inputEnd_ = got;
  return got > 0;
}

bool TextFile::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (inputPosition_ == inputEnd_ && !Fill()) return any;
    any = true;
    const char* start = input_.data() + inputPosition_;
    std::size_t available = inputEnd_ - inputPosition_;
    const void* found = std::memchr(start, '\n', available);
    if (!found) {
      line.append(start, available);
      inputPosition_ = inputEnd_;
      continue;
    }
    std::size_t length = static_cast<const char*>(found) - start;
    line.append(start, length);
    inputPosition_ += length + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
}

void TextFile::Flush() {
  if (!file_.IsOpen()) return;
  if (!pending_.empty()) {
    std::string rest = std::move(pending_);
    pending_.clear();
    WriteOut(rest);
  }
  if (!platform::FlushFileBuffers(file_.Get())) WriteFailed();
}

void TextFile::Close() {
  if (!file_.IsOpen()) return;
  if (!pending_.empty()) {
    std::string rest = std::move(pending_);
    pending_.clear();
    WriteOut(rest);
  }
  file_.Close();
}

}  // namespace package
