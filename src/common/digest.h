#pragma once
// SHA-256 (OpenSSL), for checking a download against its published digest
// and for identifiers that must not give away what they are made from.
#include <string>
#include <string_view>

namespace morvela {

// The SHA-256 digest of the bytes as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace morvela
