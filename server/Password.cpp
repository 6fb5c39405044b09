/*
 * Turns passwords into digests and checks candidates against them, built up in layers: TSha256
 * hashes a stream of bytes, THmac adds a key, and Pbkdf2Sha256 repeats that to make guessing slow.
 * MakePasswordHash writes the result with its salt and iteration count as text, and TPasswordCheck
 * parses that text and derives the digest again from a candidate. The two must agree on the layout
 * and the derivation, or stored digests stop matching.
 */
#include "Password.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace chatserver {

namespace {

// The round constants of SHA-256, one for each of the 64 rounds in Compress. They are fixed by the
// standard; a change to one of them would make digests differ from other implementations and from
// those already stored.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// An object serves one message: Final pads into the same state, so it must be the last call.
// Copying an object forks the hash at that point, which THmac relies on.
class TSha256 {
public:
  void Update(const uint8_t* p, size_t n) {
    FTotal += n;
    while (n > 0) {
      // Takes no more than the block still holds: with 60 bytes waiting and 10 new ones, 4
      // complete the block, Compress runs, and 6 start the next.
      const size_t take = std::min(n, size_t{64} - FFill);
      for (size_t i = 0; i < take; ++i) FBlock[FFill + i] = p[i];
      FFill += take;
      p += take;
      n -= take;
      if (FFill == 64) {
        Compress();
        FFill = 0;
      }
    }
  }
  void Update(std::string_view s) { Update(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

  std::array<uint8_t, 32> Final() {
    // Read before the padding, because Update adds the padding bytes to FTotal too.
    const uint64_t bits = FTotal * 8;
    const uint8_t one = 0x80, zero = 0;
    // Padding is one 0x80 byte, then zeros until 8 bytes of the block are left for the length. A
    // 3-byte message gets 52 zeros; one that leaves 60 bytes in the block runs over into another
    // block.
    Update(&one, 1);
    while (FFill != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(len, 8);
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(FState[i] >> (24 - 8 * j));
    return out;
  }

private:
  void Compress() {
    uint32_t w[64];
    // Words are read high byte first. The cast comes before the shift, because a byte of 0x80 or
    // more moved up 24 bits as an int would reach the sign bit.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(FBlock[4 * i]) << 24 | uint32_t(FBlock[4 * i + 1]) << 16 |
             uint32_t(FBlock[4 * i + 2]) << 8 | uint32_t(FBlock[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    uint32_t e = FState[4], f = FState[5], g = FState[6], h = FState[7];
    for (int i = 0; i < 64; ++i) {
      // The sums are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The rounds' result is added to the old state, which chains this block to those before it.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    FState[4] += e;
    FState[5] += f;
    FState[6] += g;
    FState[7] += h;
  }

  uint32_t FState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t FBlock[64] = {};
  size_t FFill = 0;
  uint64_t FTotal = 0;
};

// HMAC with the key's inner and outer states prepared once: PBKDF2 runs it thousands of times.
class THmac {
public:
  explicit THmac(std::string_view key) {
    std::string k(key);
    // A key longer than a block is replaced by its hash: 70 bytes become 32, then zeros fill up to
    // 64. A key of exactly 64 bytes is used as it is.
    if (k.size() > 64) {
      const auto d = Sha256(k);
      k.assign(reinterpret_cast<const char*>(d.data()), d.size());
    }
    k.resize(64, '\0');
    std::string ipad(64, '\0'), opad(64, '\0');
    for (size_t i = 0; i < 64; ++i) {
      ipad[i] = static_cast<char>(k[i] ^ 0x36);
      opad[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    FInner.Update(ipad);
    FOuter.Update(opad);
  }
  std::array<uint8_t, 32> Mac(const uint8_t* p, size_t n) const {
    // Works on copies, so the prepared states stay as they were and Mac can be called again with
    // the same key.
    TSha256 inner = FInner;
    inner.Update(p, n);
    const auto d = inner.Final();
    TSha256 outer = FOuter;
    outer.Update(d.data(), d.size());
    return outer.Final();
  }

private:
  TSha256 FInner, FOuter;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Throws on an odd length or a character that is not hex; what names the part in the message. "a5"
// becomes the single byte 10 * 16 + 5 = 165.
std::string FromHex(std::string_view hex, const char* what) {
  if (hex.size() % 2 != 0) throw std::invalid_argument(std::string("password digest: odd-length ") + what);
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument(std::string("password digest: ") + what + " is not hex");
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

std::array<uint8_t, 32> Sha256(std::string_view data) {
  TSha256 h;
  h.Update(data);
  return h.Final();
}

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message) {
  return THmac(key).Mac(reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

// Output grows in blocks of 32 bytes and the last one is cut: a length of 40 takes all of block 1
// and 8 bytes of block 2.
std::vector<uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                  size_t length) {
  if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
  const THmac prf(password);
  std::vector<uint8_t> out;
  for (uint32_t block = 1; out.size() < length; ++block) {
    std::string first(salt);
    // The block number, counted from 1, follows the salt as four bytes, high byte first, as PBKDF2
    // demands.
    for (int i = 3; i >= 0; --i) first += static_cast<char>(block >> (8 * i));
    auto u = prf.Mac(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    auto t = u;
    // Starts at 1 because the Mac above was the first iteration. The results are combined by XOR,
    // so the intermediate ones cannot be skipped.
    for (uint32_t i = 1; i < iterations; ++i) {
      u = prf.Mac(u.data(), u.size());
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    for (size_t j = 0; j < t.size() && out.size() < length; ++j) out.push_back(t[j]);
  }
  return out;
}

bool ConstantTimeEqual(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;  // digest lengths are public
  uint8_t diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

std::string ToHex(const uint8_t* data, size_t n) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += hex[data[i] >> 4];
    out += hex[data[i] & 15];
  }
  return out;
}

std::string MakePasswordHash(std::string_view password, uint32_t iterations) {
  uint8_t salt[16];
  std::ifstream random("/dev/urandom", std::ios::binary);
  // Without random bytes there is no digest: the call throws instead of going on with an unfilled
  // salt.
  if (!random.read(reinterpret_cast<char*>(salt), sizeof salt))
    throw std::runtime_error("cannot read random bytes from /dev/urandom for the salt");
  const std::string saltBytes(reinterpret_cast<const char*>(salt), sizeof salt);
  const auto digest = Pbkdf2Sha256(password, saltBytes, iterations, 32);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + ToHex(salt, sizeof salt) + "$" +
         ToHex(digest.data(), digest.size());
}

TPasswordCheck::TPasswordCheck(std::string_view hashString) {
  const std::string_view prefix = "pbkdf2-sha256$";
  if (hashString.substr(0, prefix.size()) != prefix)
    throw std::invalid_argument(
        "the password must be a digest made by `chatserver --hash-password` (\"pbkdf2-sha256$...\")");
  std::string_view rest = hashString.substr(prefix.size());
  const size_t d1 = rest.find('$');
  // If the first '$' is missing, d2 becomes npos as well, so one test covers both separators.
  const size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('$', d1 + 1);
  if (d2 == std::string_view::npos)
    throw std::invalid_argument("password digest: expected iterations$salt$digest");
  const std::string_view iter = rest.substr(0, d1);
  // At most seven digits and nothing else, so stoul cannot throw and the value fits 32 bits. Zero
  // still passes here and is refused below.
  if (iter.empty() || iter.size() > 7 || iter.find_first_not_of("0123456789") != std::string_view::npos)
    throw std::invalid_argument("password digest: iterations must be a number from 1 to 9999999");
  FIterations = static_cast<uint32_t>(std::stoul(std::string(iter)));
  if (FIterations == 0) throw std::invalid_argument("password digest: iterations must be at least 1");
  FSalt = FromHex(rest.substr(d1 + 1, d2 - d1 - 1), "salt");
  const std::string digest = FromHex(rest.substr(d2 + 1), "digest");
  // The minimum also keeps FDigest from being empty, which Enabled would take for no password.
  if (digest.size() < 16) throw std::invalid_argument("password digest: digest shorter than 16 bytes");
  FDigest.assign(digest.begin(), digest.end());
}

bool TPasswordCheck::Matches(std::string_view candidate) const {
  // A disabled check has zero iterations, for which Pbkdf2Sha256 would throw.
  if (!Enabled()) return false;
  return ConstantTimeEqual(Pbkdf2Sha256(candidate, FSalt, FIterations, FDigest.size()), FDigest);
}

}  // namespace chatserver
