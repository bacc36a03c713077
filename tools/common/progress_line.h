// Progress of long work on standard error, the same for every tool: on a
// terminal one line rewritten in place (carriage return, then the text, then
// "erase to the end of the line"); otherwise a plain line every few seconds
// and one at the end, with no control codes at all. A poller thread asks
// the work how far it has got, so the work itself needs no hook to print.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

namespace zentris {

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

class ProgressLine {
 public:
  static constexpr auto kPlainLineEvery = std::chrono::seconds(5);
  // What the line reads the time from: the steady clock, or a test's own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ProgressLine(std::ostream& out, bool terminal, Clock clock = std::chrono::steady_clock::now)
      : out_(out), terminal_(terminal), clock_(std::move(clock)), lastPlain_(clock_()) {}

  // Shows the text: at once on a terminal, else when the last plain line (or
  // the start) is kPlainLineEvery old. The last one is always shown (and
  // ends the line). True when it was shown.
  bool Update(const std::string& text, bool last);
  bool Terminal() const { return terminal_; }

 private:
  std::ostream& out_;
  bool terminal_;
  Clock clock_;
  std::chrono::steady_clock::time_point lastPlain_;
};

// Calls `poll` every 200 ms on a thread of its own, and once more with
// `last` true when stopped (on destruction), which ends the wait at once.
class ProgressPoller {
 public:
  explicit ProgressPoller(std::function<void(bool last)> poll);
  ~ProgressPoller();
  ProgressPoller(const ProgressPoller&) = delete;
  ProgressPoller& operator=(const ProgressPoller&) = delete;

 private:
  std::function<void(bool)> poll_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the end of the work ends the wait at once
  bool done_ = false;             // under mutex_
  std::thread thread_;
};

// "12.3 KB", "4.5 MB".
std::string ByteAmount(std::uint64_t bytes);

// Whole seconds since `start`.
long long SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace zentris
