// Writes the seed inputs of the fuzz targets into <corpus>/<target>/: valid inputs of every kind the
// readers take, made by the units' own writers where there is one, small enough to mutate quickly.
//   fuzz_seeds <corpus folder>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "chat/Wire.h"
#include "platform/Bmp.h"
#include "skins/SkinFile.h"
#include "skins/SkinJpeg.h"
#include "skins/SkinMedia.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Windows-1251 texts: "Маша", "Человек", "Тема дня", "Чай или кофе?", "чай", "кофе",
// "Кафе".
const std::string kMasha = "\xCC\xE0\xF8\xE0";
// A \x escape swallows every hex digit after it, so in these texts no digit and no letter from a
// to f may directly follow an escape.
const std::string kChelovek = "\xD7\xE5\xEB\xEE\xE2\xE5\xEA";
const std::string kTopic = "\xD2\xE5\xEC\xE0 \xE4\xED\xFF";
const std::string kQuestion = "\xD7\xE0\xE9 \xE8\xEB\xE8 \xEA\xEE\xF4\xE5?";
const std::string kTea = "\xF7\xE0\xE9";
const std::string kCoffee = "\xEA\xEE\xF4\xE5";
const std::string kCafe = "\xCA\xE0\xF4\xE5";

// Keeps the root folder and writes each seed as root/target/name. mkdir makes one level at a time,
// so the parent of the root has to exist already. The failures it detects are thrown as
// std::runtime_error and end the run in main.
class TCorpus {
public:
  explicit TCorpus(std::string root) : FRoot(std::move(root)) { MakeFolder(FRoot); }

  // Opening truncates an existing file, so a second run replaces the seeds, and two seeds of one
  // target need different names. The bytes are written by count, so zeros inside a seed survive.
  void Put(const std::string& target, const std::string& name, const std::string& bytes) const {
    MakeFolder(FRoot + "/" + target);
    const std::string path = FRoot + "/" + target + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  void Put(const std::string& target, const std::string& name, const TBytes& bytes) const {
    Put(target, name, std::string(bytes.begin(), bytes.end()));
  }

private:
  static void MakeFolder(const std::string& path) {
    // A folder left by an earlier run or by the previous seed makes mkdir fail with EEXIST, which
    // counts as success; a missing parent throws.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + path);
  }

  std::string FRoot;
};

// Appends the low 16 bits, low byte first, as BMP, ICO and RIFF files store numbers: 0x1234
// becomes 34 12. Higher bits are dropped.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

void PutTag(TBytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// One numeric header field. The offsets below rely on it being five characters wide and count
// positions from 1: "mT" and one field fill positions 1 to 7, so a text right after them starts at
// 8.
std::string Field(int32_t v) { return wire::FormatNumber5(v); }

// ---- pictures, sounds and icons ----

// A picture of the given depth whose bytes run through every value, with a palette for <= 8 bits.
bmp::TDib Pattern(int32_t w, int32_t h, uint16_t bits) {
  bmp::TDib dib = bmp::MakeDib(w, h, bits);
  // 37 is odd, so the values repeat only after 256 steps: 11, 48, 85 and so on, with index 7
  // giving 270, stored as 14.
  for (size_t i = 0; i < dib.Bits.size(); ++i) dib.Bits[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t i = 0; i < dib.Palette.size(); ++i) dib.Palette[i] = static_cast<uint32_t>(i * 0x010305u);
  return dib;
}

bmp::TDib WithMasks(bmp::TDib dib, uint32_t red, uint32_t green, uint32_t blue) {
  dib.BitFields = true;
  dib.RedMask = red;
  dib.GreenMask = green;
  dib.BlueMask = blue;
  return dib;
}

// File header, 40-byte info header and full palette of an 8-pixel-wide picture of `bits` per pixel
// whose rows (or RLE stream) follow as `pixels`.
TBytes Indexed(uint16_t bits, uint32_t compression, const TBytes& pixels, int32_t height = 4) {
  const uint32_t colours = 1u << bits;
  // Two headers and four bytes per palette entry: 54 + 64 = 118 for 4 bits, 54 + 1024 = 1078 for
  // 8.
  const uint32_t offBits = 14 + 40 + colours * 4;
  TBytes b = {'B', 'M'};
  Put32(b, offBits + static_cast<uint32_t>(pixels.size()));
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, 8);
  // A negative height marks rows stored from the top down; the cast keeps its two's complement
  // bits, so -4 is written as 0xFFFFFFFC.
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, compression ? static_cast<uint32_t>(pixels.size()) : 0);
  // Two resolutions, colours used and important colours; zero colours used means the full palette
  // of 1 << bits entries.
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  // An even grey ramp: the step is 0x111111 for 16 entries and 0x010101 for 256. A depth of 0
  // would divide by zero here.
  for (uint32_t i = 0; i < colours; ++i) Put32(b, i * (0xFFFFFFu / (colours - 1)));
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// The oldest header: 12 bytes, RGB triples in the palette.
TBytes CoreBmp() {
  TBytes b = {'B', 'M'};
  const uint32_t offBits = 14 + 12 + 2 * 3;
  // Each row of three 1-bit pixels is padded to four bytes, so 8 bytes follow the 32 of headers
  // and palette.
  Put32(b, offBits + 4 * 2);
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 12);
  Put16(b, 3);
  Put16(b, 2);
  Put16(b, 1);
  Put16(b, 1);
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  b.insert(b.end(), {0xA0, 0, 0, 0, 0x40, 0, 0, 0});
  return b;
}

TBytes Wave(uint16_t channels, uint16_t bits, size_t frames, bool listChunk) {
  TBytes fmt, body;
  Put16(fmt, 1);
  Put16(fmt, channels);
  Put32(fmt, 8000);
  Put32(fmt, 8000u * channels * bits / 8);
  Put16(fmt, static_cast<uint16_t>(channels * bits / 8));
  Put16(fmt, bits);
  PutTag(body, "WAVE");
  PutTag(body, "fmt ");
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body.insert(body.end(), fmt.begin(), fmt.end());
  if (listChunk) {
    // An odd-sized chunk before the samples: its pad byte must be skipped.
    PutTag(body, "LIST");
    // The declared size is 5 while six bytes follow, since a chunk's size leaves out its pad byte.
    Put32(body, 5);
    body.insert(body.end(), {'I', 'N', 'F', 'O', 'x', 0});
  }
  const size_t bytes = frames * channels * bits / 8;
  PutTag(body, "data");
  Put32(body, static_cast<uint32_t>(bytes));
  for (size_t i = 0; i < bytes; ++i) body.push_back(static_cast<uint8_t>(128 + (i % 16) * 4));
  TBytes w;
  PutTag(w, "RIFF");
  // The RIFF size leaves out the tag and the size field, so the file is 8 bytes longer: 5 frames
  // of 8-bit mono make a body of 4 + 24 + 13 = 41 bytes and a file of 49.
  Put32(w, static_cast<uint32_t>(body.size()));
  w.insert(w.end(), body.begin(), body.end());
  return w;
}

// A pixel's top byte is its opacity. In a 16 by 16 icon the colour product can grow past 24 bits,
// but the OR with 0xFF000000 keeps those pixels opaque.
TBytes Icon(int w, int h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  // Every fifth pixel transparent, the others opaque in changing colours.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = i % 5 == 0 ? 0 : 0xFF000000u | static_cast<uint32_t>(i * 0x0A0B0C);
  return EncodeIconImage(pixels.data(), w, h);
}

// An icon whose one image is stored as PNG (only its signature is looked at).
TBytes PngIcon() {
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  TBytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  b.insert(b.end(), {0, 0, 0, 0});
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, sizeof png);
  // The image starts after 6 bytes of directory header and one 16-byte entry.
  Put32(b, 22);
  b.insert(b.end(), png, png + sizeof png);
  return b;
}

TBytes Jpeg(int w, int h, bool progressive) {
  TJpegEncodeOptions options;
  options.Progressive = progressive;
  options.Quality = 50;
  return EncodeJpeg(Pattern(w, h, 24), options);
}

// ---- skins ----

TSkinBitmap Picture(int w, int h, uint16_t bits) { return TSkinBitmap::FromDib(Pattern(w, h, bits)); }

TSkinFont Font(const std::string& name, bool bold, int size) {
  TSkinFont f;
  f.Name = name;
  f.Bold = bold;
  f.Size = size;
  f.Charset = 204;
  return f;
}

// Every field present with the smallest content the format takes.
TSkinFile SmallSkin(int32_t backgroundKind) {
  TSkinFile s;
  // One counter runs on through both loops, so the pictures take the six depths in turn and the
  // seventh is 24 bits again. Adding a picture shifts the depth of those after it.
  uint16_t depth = 0;
  const uint16_t depths[] = {24, 8, 4, 1, 32, 16};
  for (TSkinBorder* b : {&s.Border1, &s.Border2})
    for (int i = 0; i < TSkinBorder::kPieceCount; ++i) b->Piece(i) = Picture(2, 2, depths[depth++ % 6]);
  for (TSkinBitmap* p : {&s.Border2Tile, &s.UpperJunction, &s.LowerJunction, &s.ButtonEnd, &s.ButtonTile, &s.RowEnd,
                         &s.RowTile, &s.RowSelectedEnd, &s.RowSelectedTile, &s.NoFace, &s.MenuHot, &s.MenuInactive,
                         &s.PopListHot, &s.PopListInactive})
    *p = Picture(2, 1, depths[depth++ % 6]);
  s.ButtonFont = Font("Tahoma", true, 8);
  s.RowFont = Font("Arial", false, 9);
  s.EntryFont = Font(kChelovek, false, 10);
  s.Sounds = {Wave(1, 8, 4, false), {}, Wave(2, 16, 2, true), Wave(1, 8, 1, false)};
  s.FireMask = Picture(3, 2, 1);
  s.BackgroundKind = backgroundKind;
  // At most one background member is filled, the one matching the kind; kBackgroundNone fills
  // neither.
  if (backgroundKind == kBackgroundJpeg) s.BackgroundJpeg = TSkinJpeg::FromBytes(Jpeg(8, 8, false));
  if (backgroundKind == kBackgroundBitmap) s.BackgroundBitmap = Picture(3, 3, 24);
  s.NameFont = Font("Times New Roman", true, 12);
  s.TrayIcons = {Icon(16, 16), Icon(4, 4), PngIcon()};
  return s;
}

// ---- payloads of the wire ----

std::string Present(const std::string& name, int32_t portrait, int32_t colour, int32_t arrival, int32_t id) {
  // One letter and five fields make 26 characters, so the name starts at 27; another field here
  // has to raise that number by 5.
  return "W" + Field(27) + Field(portrait) + Field(colour) + Field(arrival) + Field(id) + name;
}

std::string Left(const std::string& name, int32_t portrait, int32_t colour, int32_t id) {
  // One field fewer than in Present: 1 + 4 * 5 = 21, so the name starts at 22.
  return "L" + Field(22) + Field(portrait) + Field(colour) + Field(id) + name;
}

// Payloads go in bare, without a frame header, except under "frames", where MakeFrame adds it. An
// offset larger than the header needs leaves a gap before the text, which the seeds fill with
// "xx".
void WritePayloadSeeds(const TCorpus& corpus) {
  const std::string publicLine =
      wire::BuildPublicLine(3, 2, 7, kMasha, kChelovek + ", www.example.ru | a@b.ru ICQ:12345");
  const std::string privateLine = wire::BuildPrivateLine(1, 0, 8, 41, kMasha, "BeEp");
  const std::string echo = wire::BuildPrivateEcho(3, 2, 41, 9, kChelovek, "||x|y" + kMasha);
  const std::string several = wire::BuildPrivateEcho(3, 2, 41, wire::SeveralRecipients, kChelovek, "all");
  corpus.Put("chatline", "public", publicLine);
  corpus.Put("chatline", "private", privateLine);
  corpus.Put("chatline", "echo", echo);
  corpus.Put("chatline", "echo-several", several);
  corpus.Put("chatline", "failed", "P" + privateLine.substr(1));

  corpus.Put("presence", "arrived", Present(kMasha, 1, 3, 1, 12));
  corpus.Put("presence", "present", Present("Guest", 0, 2, 0, 7));
  corpus.Put("presence", "left", Left(kChelovek, 1, 0, 8));

  corpus.Put("status", "ask", wire::BuildStatus('T', 7, wire::Everybody, wire::StatusAsk, '2'));
  corpus.Put("status", "answer", wire::BuildStatus('D', 8, 41, wire::StatusAnswer, '5'));
  corpus.Put("status", "notify", wire::BuildStatus('T', 9, wire::Everybody, wire::StatusNotify, '4'));
  corpus.Put("status", "newer", "QD0000800041idzzz9");

  corpus.Put("notice", "plain", wire::BuildServerMessage(kChelovek + ", www.example.ru|ICQ:123||x"));
  corpus.Put("notice", "italic", "M00009xx*Important");

  corpus.Put("topic", "topic", "mT" + Field(8) + kTopic);
  corpus.Put("topic", "shifted", "mT" + Field(10) + "xx" + kTopic);

  corpus.Put("lists", "messages", "Ig" + Field(8) + "Hello\r12\rBye\r00015\r");
  corpus.Put("lists", "bans", "Fg" + Field(8) + kMasha + "\r" + kChelovek + "\rBob\rspam\r");
  corpus.Put("lists", "unfinished", "Ig" + Field(10) + "xxHello\r12\rBye");

  corpus.Put("voting", "description", "Vg" + Field(8) + "7\r" + kQuestion + "\r" + kTea + "\r" + kCoffee + "\r");
  corpus.Put("voting", "results", "Vr" + Field(8) + kQuestion + "\r" + kTea + "\r3\r" + kCoffee + "\r0\r");
  // The only row has an option without its closing CR and no votes, the cut-off row that
  // CheckResults in fuzz_voting allows for.
  corpus.Put("voting", "cut-results", "Vr" + Field(8) + "Q\ra");

  corpus.Put("usercount", "counts", "U" + Field(7) + "0\r0\r1\r17\r");
  // Among the entries are an empty one, a letter, a number of nine digits, one of ten, which is
  // above the 999999999 that fuzz_usercount allows, and a last one without its CR.
  corpus.Put("usercount", "odd", "U" + Field(9) + "xx0\r\rx\r123456789\r1234567890\r2");

  const std::vector<uint8_t> portrait = bmp::WriteBmp(Pattern(40, 40, 24));
  const std::vector<uint8_t> small = bmp::WriteBmp(Pattern(7, 5, 8));
  // The last two names are ones picupdate::IsPlainFileName refuses: a device name with an
  // extension, and the parent folder.
  corpus.Put("pictures", "names", "Gg" + kCafe + ".bmp\rb.bmp\rnul.bmp\r..\r");
  corpus.Put("pictures", "name", "Gn" + Field(8) + "a.bmp");
  corpus.Put("pictures", "portrait", "Gb" + Field(8) + std::string(portrait.begin(), portrait.end()));
  corpus.Put("pictures", "small", "Gb" + Field(8) + std::string(small.begin(), small.end()));

  // Frames of every message code; the first two bytes choose the cutter's limit and the read sizes.
  std::string all;
  // The literals are wrapped in std::string because a braced list in a range for needs a single
  // element type.
  for (const std::string& p : {publicLine, privateLine, echo, Present(kMasha, 1, 3, 1, 12), Left(kMasha, 1, 0, 8),
                               std::string("N00041"), std::string("Z"), std::string("A"), std::string(""),
                               wire::BuildStatus('T', 9, 0, wire::StatusNotify, '4'), "H" + Field(7) + kCafe,
                               wire::BuildServerMessage("*x"), "mT" + Field(8) + kTopic, std::string("Ff"),
                               "Vr" + Field(8) + "Q\ra\r3\r", "U" + Field(7) + "0\r"})
    all += wire::MakeFrame(p);
  // The explicit length is needed: the first byte is zero, and a string made from the bare literal
  // would stop before it.
  corpus.Put("frames", "every-code", std::string("\x00\x03", 2) + all);
  corpus.Put("frames", "limited", std::string("\x02\x07", 2) + wire::MakeFrame("12345678") + "0007.abcdefg");
  corpus.Put("frames", "broken", std::string("\x01\x01", 2) + wire::MakeFrame("ok") + "12x.ab");
  corpus.Put("frames", "no-digits", std::string("\x00\x09", 2) + ".abc");
}

void WriteByteSeeds(const TCorpus& corpus) {
  const uint16_t depths[] = {1, 4, 8, 16, 24, 32};
  // At five pixels wide, every depth but 32 needs its rows padded to a multiple of four bytes: 15
  // bytes at 24 bits become 16.
  for (uint16_t bits : depths) corpus.Put("bmp", "plain-" + std::to_string(bits), bmp::WriteBmp(Pattern(5, 3, bits)));
  corpus.Put("bmp", "masks-16", bmp::WriteBmp(WithMasks(Pattern(3, 2, 16), 0xF800, 0x07E0, 0x001F)));
  corpus.Put("bmp", "masks-32", bmp::WriteBmp(WithMasks(Pattern(3, 2, 32), 0xFF0000, 0xFF00, 0xFF)));
  // RLE8: a run, an absolute run, end of line, a delta, end of bitmap.
  corpus.Put("bmp", "rle8", Indexed(8, 1, {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 2, 9, 0, 1}));
  // RLE4: runs of two alternating colours, end of bitmap.
  corpus.Put("bmp", "rle4", Indexed(4, 2, {4, 0x12, 0, 0, 2, 0x33, 0, 1}));
  corpus.Put("bmp", "top-down", Indexed(8, 0, TBytes(32, 0x5A), -4));
  corpus.Put("bmp", "core", CoreBmp());

  corpus.Put("jpeg", "baseline", Jpeg(8, 8, false));
  // Both sides are one more than a multiple of 8, so the last blocks are only partly covered by
  // the picture.
  corpus.Put("jpeg", "progressive", Jpeg(17, 9, true));
  corpus.Put("jpeg", "grey-source", EncodeJpeg(Pattern(9, 4, 8)));

  corpus.Put("icon", "rgba-16", Icon(16, 16));
  corpus.Put("icon", "rgba-3x5", Icon(3, 5));
  corpus.Put("icon", "png", PngIcon());

  corpus.Put("wave", "mono-8", Wave(1, 8, 5, false));
  corpus.Put("wave", "stereo-16-list", Wave(2, 16, 3, true));

  corpus.Put("skin", "jpeg-background", WriteSkin(SmallSkin(kBackgroundJpeg)));
  corpus.Put("skin", "bitmap-background", WriteSkin(SmallSkin(kBackgroundBitmap)));
  corpus.Put("skin", "no-background", WriteSkin(SmallSkin(kBackgroundNone)));
}

void WriteTextSeeds(const TCorpus& corpus) {
  // Mixes CRLF, LF and a lone CR as line ends, repeats ff_enter in capitals, and adds a line
  // without an equals sign and one with an empty key.
  corpus.Put("lang", "sample",
             "; " + kChelovek + "\r\nff_enter=" + kCafe + "\r\nimgreaderror=%s: %d\r\nFF_ENTER=second\n"
             "priv_msgfor=for %1:s %0:s\rupd_success=%d/%d %5.2f %x %-8s|%*d %%\r\nnokey\r\n=empty key\r\n");
  corpus.Put("lang", "formats", "p=%s %d %e %g %n %p %u %.3s %10.4f %2:s %c\r\n");

  corpus.Put("ini", "channels",
             "[Channels]\r\nCount=2\r\nName0=" + kCafe + "\r\nName1 = \" spaced \" \r\n; comment=1\r\n\r\n"
             "[" + kChelovek + "]\r\nimage0=a.bmp\r\nimage1='b.bmp'\r\nnovalue\r\n[Channels]\r\nCount=9\r\n");
  // Has a key before any section, text after a closing bracket, control characters around an
  // equals sign, a second equals sign inside a value, a repeated key and an empty section name.
  corpus.Put("ini", "odd-lines", "before=1\n[ A ] tail\r\n\tkey\v=\fvalue\x1a\r[b]\rk=v=w\nk=second\n[]\nx=1");

  // Built by count, because a zero byte in a plain literal would end the text and be lost when
  // joined.
  const std::string nul(1, '\0');
  corpus.Put("links", "chat", kChelovek + ", www.example.ru | a@b.ru ICQ:12345 uin:1 mailto:x@y.z" + nul + kMasha);
  corpus.Put("links", "bars", "a||b|c|||d " + kMasha + "www.x|" + nul + kMasha);
  corpus.Put("links", "targets", "file://c:/x \\\\server\\share \"http://a b\" ftp.x news:y");
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when a folder or seed fails, 0 otherwise. The first
// failure stops the run, and seeds already written stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  try {
    const TCorpus corpus(argv[1]);
    WritePayloadSeeds(corpus);
    WriteByteSeeds(corpus);
    WriteTextSeeds(corpus);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
