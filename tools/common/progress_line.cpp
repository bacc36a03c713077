#include "common/progress_line.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zentris {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(200);

}  // namespace

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

bool ProgressLine::Update(const std::string& text, bool last) {
  if (terminal_) {
    out_ << "\r" << text << "\033[K" << (last ? "\n" : "") << std::flush;
    return true;
  }
  auto now = clock_();
  if (!last && now - lastPlain_ < kPlainLineEvery) return false;
  lastPlain_ = now;
  out_ << text << "\n" << std::flush;
  return true;
}

ProgressPoller::ProgressPoller(std::function<void(bool last)> poll) : poll_(std::move(poll)) {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kPoll, [this] { return done_; })) {
      lock.unlock();
      poll_(false);
      lock.lock();
    }
    lock.unlock();
    poll_(true);
  });
}

ProgressPoller::~ProgressPoller() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::string ByteAmount(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return text;
}

long long SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zentris
