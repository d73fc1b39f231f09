/*
 * Turns bytes into Base64 text with OpenSSL, either directly or after a SHA-256.
 */
#include "build_hash.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace zuvo::build {

std::string sha256_base64(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock adds:
  // 32 bytes need 44 + 1.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), std::size_t(n));
}

std::string base64(std::string_view data) {
  std::string out(((data.size() + 2) / 3) * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  // Drops that NUL, which n does not count.
  out.resize(std::size_t(n));
  return out;
}

}  // namespace zuvo::build
