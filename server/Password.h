// The moderator password is kept in the configuration only as a salted PBKDF2-HMAC-SHA256 digest,
// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>", made by `chatserver --hash-password`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

std::array<uint8_t, 32> Sha256(std::string_view data);
std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message);
std::vector<uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                  size_t length);

// Compares every byte whatever the contents, so the time taken tells nothing about where two
// digests of equal length differ.
bool ConstantTimeEqual(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

std::string ToHex(const uint8_t* data, size_t n);

// A new digest string with a random salt from the system.
std::string MakePasswordHash(std::string_view password, uint32_t iterations = 20000);

class TPasswordCheck {
public:
  TPasswordCheck() = default;  // no password: nobody matches
  // Throws std::invalid_argument with a clear message when the string is not such a digest.
  explicit TPasswordCheck(std::string_view hashString);
  bool Enabled() const { return !FDigest.empty(); }
  bool Matches(std::string_view candidate) const;

private:
  uint32_t FIterations = 0;
  std::string FSalt;
  std::vector<uint8_t> FDigest;
};

}  // namespace chatserver
