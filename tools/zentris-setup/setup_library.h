// A loaded setup library and its entry points (dlopen or LoadLibrary).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zentris {

extern "C" {
typedef void (*HostMessageFunction)(std::int32_t context, std::int32_t level, const char* text);
typedef std::int32_t (*SetupEntryFunction)(const char* text, HostMessageFunction callback,
                                           std::int32_t context);
}

class SetupLibrary {
 public:
  // LIBRARY is a path, or a bare name looked up next to the host program.
  static std::unique_ptr<SetupLibrary> Load(const std::string& library, const char* hostProgram,
                                            std::string& reason);
  ~SetupLibrary();
  SetupLibrary(const SetupLibrary&) = delete;
  SetupLibrary& operator=(const SetupLibrary&) = delete;

  SetupEntryFunction Entry(const char* name, std::string& reason) const;

 private:
  SetupLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};

}  // namespace zentris
