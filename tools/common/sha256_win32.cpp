#ifdef _WIN32
#include "win32/windows_include.h"
// After <windows.h>: the CNG hash calls.
#include <bcrypt.h>

#include <algorithm>

#include "common/sha256.h"

namespace zentris {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok = BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
               BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

Sha256::~Sha256() {
  if (state_->hash) BCryptDestroyHash(state_->hash);
  if (state_->algorithm) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
  while (state_->ok && size > 0) {
    ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    state_->ok = BCryptHashData(state_->hash, bytes, piece, 0) >= 0;
    bytes += piece;
    size -= piece;
  }
}

std::string Sha256::HexDigest() {
  UCHAR digest[32];
  if (!state_->ok || BCryptFinishHash(state_->hash, digest, sizeof digest, 0) < 0) return {};
  state_->ok = false;
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (UCHAR byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

}  // namespace zentris
#endif
