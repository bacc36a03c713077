// SHA-256 of a run of bytes, fed in pieces, as lower-case hex: libcrypto on
// Linux, the system's CryptoAPI (advapi32.dll) on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zentris {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything fed so far; empty when the hash could not be made.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zentris
