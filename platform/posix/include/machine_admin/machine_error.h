// How operations on a whole machine fail: loading one, copying, reading and
// comparing machines, snapshots and throwaway copies. A failure is one line
// for the user that names the place (a host path, a file and its line) and
// the reason.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform::posix {

struct MachineError {
  std::string message;
};

// The value of an operation that succeeded, or the MachineError that stopped
// it, as C++23's std::expected<T, MachineError> holds them. It tests true on
// success and converts to nothing else, so that a failure cannot be taken
// for a result.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(MachineError error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const MachineError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, MachineError> state_;
};

// An operation that gives nothing back when it succeeds.
template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;  // success
  Expected(MachineError error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  const MachineError& error() const { return *error_; }

 private:
  std::optional<MachineError> error_;
};

}  // namespace platform::posix
