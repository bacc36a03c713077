#ifdef _WIN32
#include "win32/windows_include.h"
// After <windows.h>: the CryptoAPI hash calls of advapi32.dll, which every
// server the setup libraries run on has (CNG's bcrypt.dll came with Vista).
#include <wincrypt.h>

#include <algorithm>

#include "common/sha256.h"

namespace zentris {

struct Sha256::State {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // PROV_RSA_AES is the provider type that knows SHA-256; a verify context
  // needs no key container.
  state_->ok = CryptAcquireContextW(&state_->provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
               CryptCreateHash(state_->provider, CALG_SHA_256, 0, 0, &state_->hash);
}

Sha256::~Sha256() {
  if (state_->hash) CryptDestroyHash(state_->hash);
  if (state_->provider) CryptReleaseContext(state_->provider, 0);
}

void Sha256::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const BYTE*>(data);
  while (state_->ok && size > 0) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    state_->ok = CryptHashData(state_->hash, bytes, piece, 0);
    bytes += piece;
    size -= piece;
  }
}

std::string Sha256::HexDigest() {
  BYTE digest[32];
  DWORD length = sizeof digest;
  if (!state_->ok || !CryptGetHashParam(state_->hash, HP_HASHVAL, digest, &length, 0) || length != sizeof digest) {
    return {};
  }
  state_->ok = false;
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (BYTE byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

}  // namespace zentris
#endif
