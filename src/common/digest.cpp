/*
 * Hashes the bytes in one OpenSSL call and spells each digest byte high nibble first, so 0x3F
 * becomes "3f".
 */
#include "common/digest.h"

#include <openssl/evp.h>

namespace morvela {

std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

}  // namespace morvela
