#!/bin/sh
# Signs a copy of a setup library with scripts/sign and a throwaway
# certificate made here: the signature verifies with osslsigncode, is
# SHA-256, comes out byte for byte the same when made again at the same
# signing time, no key material reaches the output, and a change of one
# byte makes the verification fail. An encrypted key signs with the
# passphrase of a file, and without one (and no terminal to ask on) is
# refused before anything is signed.
# usage: signing_test.sh LIBRARY.dll
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
sign="$here/../../scripts/sign"
library="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/zentris-signing-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=ZENTRIS throwaway test signer" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature 2>/dev/null
# The certificate is valid from now on: sign at a time inside it.
SOURCE_DATE_EPOCH="$(date +%s)"
export SOURCE_DATE_EPOCH
cp "$library" first.dll
cp "$library" second.dll
"$sign" --cert cert.pem --key key.pem --ca cert.pem first.dll second.dll >signing.log 2>&1 || {
  cat signing.log
  exit 1
}
cat signing.log
if grep -q -F "$(sed -n 2p key.pem)" signing.log; then
  echo "the signing output shows the key"
  exit 1
fi
cmp first.dll second.dll || { echo "two signatures at one signing time differ"; exit 1; }
cmp -s "$library" first.dll && { echo "signing left the file as it was"; exit 1; }

osslsigncode verify -CAfile cert.pem -in first.dll >verify.log 2>&1 || { cat verify.log; exit 1; }
grep -q "Signature verification: ok" verify.log || { cat verify.log; exit 1; }
grep -qi "digest algorithm *: *SHA256" verify.log || { echo "not a SHA-256 signature:"; cat verify.log; exit 1; }
echo "osslsigncode verify: ok, SHA-256"

# One byte of the code changed (the first byte of .text, at file offset 0x400).
cp first.dll changed.dll
printf '\314' | dd of=changed.dll bs=1 seek=1024 conv=notrunc 2>/dev/null
cmp -s first.dll changed.dll && { echo "the byte was not changed"; exit 1; }
if osslsigncode verify -CAfile cert.pem -in changed.dll >changed.log 2>&1; then
  echo "a DLL changed after signing still verifies:"
  cat changed.log
  exit 1
fi
echo "osslsigncode verify of the DLL with one byte changed: fails, as it must"

# A key as a certificate authority hands it out: encrypted.
passphrase="throwaway passphrase $$"
printf '%s\n' "$passphrase" >passphrase.txt
openssl pkey -in key.pem -aes-256-cbc -passout file:passphrase.txt -out encrypted-key.pem
cp "$library" encrypted.dll
"$sign" --cert cert.pem --key encrypted-key.pem --pass-file passphrase.txt --ca cert.pem encrypted.dll \
  >encrypted.log 2>&1 || { cat encrypted.log; exit 1; }
if grep -q -F "$passphrase" encrypted.log; then
  echo "the signing output shows the passphrase"
  exit 1
fi
cmp first.dll encrypted.dll || { echo "the encrypted key's signature differs from the plain key's"; exit 1; }
echo "an encrypted key with its passphrase file: signed alike"

# setsid: no controlling terminal, as in a build service.
cp "$library" unasked.dll
if setsid -w "$sign" --cert cert.pem --key encrypted-key.pem --ca cert.pem unasked.dll >unasked.log 2>&1; then
  echo "an encrypted key signed with no passphrase given:"
  cat unasked.log
  exit 1
fi
grep -q "no terminal to ask its passphrase on" unasked.log || { cat unasked.log; exit 1; }
cmp -s "$library" unasked.dll || { echo "a refused signing changed the file"; exit 1; }
echo "an encrypted key with no passphrase and no terminal: refused, the file as it was"
