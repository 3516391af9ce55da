// SHA-256 against the published test vectors (FIPS 180-2).
#include <gtest/gtest.h>

#include "common/digest.h"

using namespace morvela;

// At 56 bytes the third message, its padding byte and its 8-byte length need 65 bytes, so hashing
// runs into a second 64-byte block.
TEST(Digest, Sha256OfThePublishedVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
