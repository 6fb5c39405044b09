/*
 * Turns an INI file into a filled and checked TServerConfig, or throws. LoadConfig settles the
 * charset first, then reads key by key through TReader, which leaves a field's default in place
 * when its key is absent. Checks that need the whole file come last: keys nobody asked for, then
 * whether the send queue can hold the largest frame. CheckLimits and LargestOutgoingFrame repeat
 * the same frame arithmetic, so they must change together.
 */
#include "Config.h"

#include "Cp1251.h"
#include "FramedConnection.h"
#include "Ini.h"
#include "Password.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace chatserver {

namespace {

// Reads typed values out of the INI file, each with a clear message naming the place.
class TReader {
public:
  // Keeps a reference to ini, which must outlive the reader.
  TReader(const TIniFile& ini, bool utf8) : FIni(ini), FUtf8(utf8) {}

  // Always throws, and the callers count on it: Whole goes straight on to std::stoull after its
  // digit check.
  void Fail(std::string_view section, std::string_view key, const std::string& what) const {
    throw std::runtime_error(FIni.Where(section, key) + ": [" + std::string(section) + "] " +
                             std::string(key) + " " + what);
  }

  // Text that goes on the wire: converted to 1251 when the file is UTF-8.
  void Text(std::string_view section, std::string_view key, std::string& out) const {
    const auto v = FIni.Get(section, key);
    if (!v) return;
    if (!FUtf8) {
      out = *v;
      return;
    }
    try {
      out = Utf8To1251(*v);
    } catch (const std::exception& e) {
      Fail(section, key, std::string("is not Windows-1251 text: ") + e.what());
    }
  }

  // Takes the file's bytes unconverted whatever the charset, for values such as paths and the
  // listening address.
  void Raw(std::string_view section, std::string_view key, std::string& out) const {
    if (const auto v = FIni.Get(section, key)) out = *v;
  }

  // The caller must choose hi to fit T, because the final cast narrows silently: Port passes 65535
  // for a uint16_t.
  template <typename T>
  void Whole(std::string_view section, std::string_view key, T& out, uint64_t lo, uint64_t hi) const {
    const auto v = FIni.Get(section, key);
    if (!v) return;
    const std::string range = "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    // Twelve digits at most keep std::stoull within 64 bits. Allowing digits alone also refuses
    // "-1", which std::stoull would wrap to a huge number.
    if (v->empty() || v->size() > 12 || v->find_first_not_of("0123456789") != std::string::npos)
      Fail(section, key, range);
    const uint64_t n = std::stoull(*v);
    if (n < lo || n > hi) Fail(section, key, range);
    out = static_cast<T>(n);
  }

  void Seconds(std::string_view section, std::string_view key, double& out) const {
    const auto v = FIni.Get(section, key);
    if (!v) return;
    size_t used = 0;
    // Starts at -1 so that an empty value fails: std::stod throws, used is 0 and equals the size,
    // and only the d < 0 test below rejects it.
    double d = -1;
    try {
      d = std::stod(*v, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // used is how far std::stod got, so "30s" (2 of 3 characters) is refused. "inf" and "nan"
    // parse in full and are stopped by isfinite.
    if (used != v->size() || !std::isfinite(d) || d < 0 || d > 1e7)
      Fail(section, key, "must be a number of seconds from 0 to 10000000");
    out = d;
  }

  void Flag(std::string_view section, std::string_view key, bool& out) const {
    const auto v = FIni.Get(section, key);
    if (!v) return;
    std::string f = *v;
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (f == "yes" || f == "true" || f == "1") out = true;
    else if (f == "no" || f == "false" || f == "0") out = false;
    else Fail(section, key, "must be yes or no");
  }

private:
  const TIniFile& FIni;
  bool FUtf8;
};

// An empty path stays empty because that switches the feature off; joined to base it would name
// the configuration folder itself. With base /etc/chat, "../pics" becomes /etc/pics. The
// normalising works on the text alone, so the folder need not exist.
std::string Resolve(const std::filesystem::path& base, const std::string& p) {
  if (p.empty()) return p;
  const std::filesystem::path path(p);
  return (path.is_absolute() ? path : base / path).lexically_normal().string();
}

}  // namespace

TServerConfig LoadConfig(const std::string& path) {
  const TIniFile ini = TIniFile::Load(path);
  TServerConfig c;

  std::string charset = "UTF-8";
  // Read directly from ini because TReader cannot be built until the charset is known.
  if (const auto v = ini.Get("server", "Charset")) charset = *v;
  std::string upper = charset;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  bool utf8;
  if (upper == "UTF-8" || upper == "UTF8") utf8 = true;
  else if (upper == "WINDOWS-1251" || upper == "CP1251") utf8 = false;
  else throw std::runtime_error(ini.Where("server", "Charset") + ": [server] Charset must be UTF-8 or Windows-1251");

  const TReader r(ini, utf8);
  const auto base = std::filesystem::absolute(path).parent_path();
  constexpr uint64_t MiB = 1024 * 1024;

  r.Text("server", "Name", c.Name);
  r.Raw("server", "Address", c.Address);
  r.Whole("server", "Port", c.Port, 0, 65535);
  r.Whole("server", "MaxFrame", c.MaxFrame, 64, 16 * MiB);
  r.Whole("server", "MaxQueue", c.MaxQueue, 4096, 1024 * MiB);
  r.Whole("server", "MaxConnections", c.MaxConnections, 1, 1000000);
  r.Whole("server", "MaxConnectionsPerAddress", c.MaxConnectionsPerAddress, 1, 1000000);
  // User ids are 16-bit and 0 addresses everybody, so at most 65535 users.
  r.Whole("server", "MaxUsers", c.MaxUsers, 1, 65535);
  r.Whole("server", "MaxNickLength", c.MaxNickLength, 1, 1000);
  r.Seconds("server", "LoginTimeout", c.LoginTimeout);
  r.Seconds("server", "FrameTimeout", c.FrameTimeout);
  r.Seconds("server", "SendTimeout", c.SendTimeout);
  r.Seconds("server", "KeepAlive", c.KeepAlive);
  r.Whole("server", "InputRate", c.InputRate, 0, 1024 * MiB);
  r.Whole("server", "InputBurst", c.InputBurst, TFramedConnection::MinFrameCost, 1024 * MiB);
  r.Flag("server", "UniqueNicknames", c.UniqueNicknames);
  r.Seconds("server", "RecipientMemory", c.RecipientMemory);
  r.Raw("server", "StateFolder", c.StateFolder);
  c.StateFolder = Resolve(base, c.StateFolder);

  r.Text("network", "MoveTo", c.MoveTo);
  r.Seconds("network", "ShedAfter", c.ShedAfter);
  r.Seconds("network", "ShedGrace", c.ShedGrace);

  r.Raw("moderation", "Password", c.PasswordHash);
  if (!c.PasswordHash.empty()) {
    try {
      // Built and dropped at once: a value its constructor throws on is reported here with the
      // key's place, while the configuration loads.
      TPasswordCheck check(c.PasswordHash);
    } catch (const std::exception& e) {
      r.Fail("moderation", "Password", std::string("is not usable: ") + e.what());
    }
  }
  r.Whole("moderation", "MaxPasswordAttempts", c.MaxPasswordAttempts, 1, 1000);
  r.Whole("moderation", "MaxPasswordAttemptsPerAddress", c.MaxPasswordAttemptsPerAddress, 1, 100000);
  r.Seconds("moderation", "PasswordAttemptWindow", c.PasswordAttemptWindow);
  r.Seconds("moderation", "BanMinutes", c.BanMinutes);
  r.Flag("moderation", "BanByAddress", c.BanByAddress);

  r.Seconds("messages", "Interval", c.MessageInterval);
  for (size_t n = 0;; ++n) {
    const std::string key = "Message" + std::to_string(n);
    // Must be a fresh string each round. Text leaves it untouched when the key is absent, so a
    // string kept from the last round would never be empty and the loop would not end.
    std::string text;
    r.Text("messages", key, text);
    if (text.empty()) break;
    c.Messages.push_back(text);
  }

  r.Raw("pictures", "Folder", c.PictureFolder);
  c.PictureFolder = Resolve(base, c.PictureFolder);
  r.Whole("pictures", "MaxPictureSize", c.MaxPictureSize, 1, 64 * MiB);
  r.Seconds("pictures", "IdleTimeout", c.PictureIdleTimeout);

  for (size_t n = 0;; ++n) {
    const std::string section = "channel" + std::to_string(n);
    // The run ends at the first missing number, so the index in Channels equals the number in the
    // section name.
    if (!ini.HasSection(section)) break;
    TChannelConfig ch;
    r.Text(section, "Name", ch.Name);
    r.Text(section, "Topic", ch.Topic);
    if (ch.Name.empty()) r.Fail(section, "Name", "must not be empty");
    c.Channels.push_back(ch);
  }
  if (c.Channels.empty())
    throw std::runtime_error(path + ": no channels: add [channel0] with Name = ...");
  // Channel numbers travel in five-digit fields, and 30000 and above are the pseudo-channels.
  if (c.Channels.size() > 30000) throw std::runtime_error(path + ": more than 30000 channels");

  // Has to follow every read above, since a key counts as known by having been asked for. With
  // Message0 and Message2 but no Message1, the loop stops at 1 and Message2 is reported here.
  const auto unread = ini.Unread();
  if (!unread.empty()) {
    std::string all;
    for (const auto& u : unread) all += "\n  " + u;
    throw std::runtime_error("unknown keys (misspelt, or after a gap in a numbered run):" + all);
  }
  try {
    CheckLimits(c);
  } catch (const std::invalid_argument& e) {
    // MaxQueue may be absent and its default still too small, as with MaxPictureSize at 8 MiB
    // against the default queue of 4 MiB. There is then no line to point at, so the file is named
    // instead.
    const std::string place = ini.Get("server", "MaxQueue") ? ini.Where("server", "MaxQueue") : path;
    throw std::runtime_error(place + ": " + e.what());
  }
  return c;
}

namespace {

// Size on the wire: the payload length in decimal digits, one byte after it, then the payload. A
// payload of 5 bytes takes 1 + 1 + 5 = 7.
size_t FrameBytes(size_t payload) { return std::to_string(payload).size() + 1 + payload; }

// What the server puts before a picture's bytes: "Gb" and the offset field.
constexpr size_t PictureReplyHeader = 7;

}  // namespace

size_t LargestOutgoingFrame(const TServerConfig& c) {
  // With the defaults the line takes 5 + 1 + 65600 = 65606 bytes and the picture 7 + 1 + 1048583 =
  // 1048591, so the picture decides.
  return std::max(FrameBytes(c.MaxFrame + c.MaxNickLength), FrameBytes(PictureReplyHeader + c.MaxPictureSize));
}

void CheckLimits(const TServerConfig& c) {
  const size_t line = FrameBytes(c.MaxFrame + c.MaxNickLength);
  const size_t picture = FrameBytes(PictureReplyHeader + c.MaxPictureSize);
  if (c.MaxQueue >= line && c.MaxQueue >= picture) return;
  // Blames the larger of the two frames, the picture on a tie, because the minimum quoted below is
  // that frame's size.
  const std::string what =
      picture >= line ? "a picture of [pictures] MaxPictureSize = " + std::to_string(c.MaxPictureSize) + " bytes"
                      : "a line of [server] MaxFrame = " + std::to_string(c.MaxFrame) + " bytes with a nickname of [server] MaxNickLength = " +
                            std::to_string(c.MaxNickLength);
  throw std::invalid_argument("[server] MaxQueue = " + std::to_string(c.MaxQueue) + " is too small: it must be at least " +
                              std::to_string(std::max(line, picture)) + " bytes to hold " + what +
                              " as it is sent; raise MaxQueue or lower the other");
}

}  // namespace chatserver
