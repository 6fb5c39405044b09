// Writes the sample portraits of the picture service: 40 x 40 Windows bitmaps in two picture
// groups, drawn with the client's own picture code.
//   mkportraits <pictures folder>     makes <folder>/Images/*.bmp and <folder>/Winter/*.bmp
#include "chat/ChatPictures.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace pictures;

namespace {

// Low byte first, as .bmp files need, whatever the byte order of the machine: 0x1234 becomes 34
// 12. Put32 builds on this by writing the low half first.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 24-bit bottom-up .bmp, the picture composited over white.
std::vector<uint8_t> BmpFile(const TPicture& p) {
  // Rows are padded to a multiple of four bytes. A width of 40 gives 120 bytes with no padding, 41
  // gives 123 rounded up to 124. At 40 x 40 the image takes 4800 bytes and the file 4854.
  const uint32_t stride = (uint32_t(p.Width) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * uint32_t(p.Height);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels written below.
  Put32(b, 54 + imageSize);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(p.Width));
  // A positive height declares the rows to be stored bottom-up, which is why the loop below starts
  // at the last one.
  Put32(b, uint32_t(p.Height));
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, imageSize);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = p.Height - 1; y >= 0; --y) {
    size_t row = b.size();
    for (int x = 0; x < p.Width; ++x) {
      // Alpha is in the top byte and blue in the lowest, while the file wants blue, green, red.
      // With alpha 128 a premultiplied red of 128 becomes 128 + 127 = 255 and an absent blue
      // becomes 127. A premultiplied channel is at most its alpha, so the sum stays within a byte.
      const uint32_t c = p.Pixels[size_t(y) * size_t(p.Width) + size_t(x)];
      const uint32_t a = c >> 24;
      // Premultiplied: white shows through by what the alpha leaves.
      b.push_back(uint8_t((c & 0xFF) + (255 - a)));
      b.push_back(uint8_t(((c >> 8) & 0xFF) + (255 - a)));
      b.push_back(uint8_t(((c >> 16) & 0xFF) + (255 - a)));
    }
    while (b.size() - row < stride) b.push_back(0);
  }
  return b;
}

// Covers the whole canvas, so each drawing calls it first; later fills paint over earlier ones.
void Backdrop(TCanvas& c, uint32_t top, uint32_t bottom) {
  c.Fill(RoundRect(0, 0, 40, 40, 6), LinearGradient({0, 0}, top, {0, 40}, bottom));
}

// Both pupils are shifted the same way, right and slightly down, so that the eyes look in one
// direction. For r = 3 the pupil has radius 1.65 and lies 0.6 right and 0.3 below the centre, well
// inside the white.
void Eyes(TCanvas& c, double y, double dx, double r) {
  for (double x : {20 - dx, 20 + dx}) {
    c.Fill(Circle(x, y, r), 0xFFFFFFFF);
    c.Fill(Circle(x + r * 0.2, y + r * 0.1, r * 0.55), 0xFF1A1A1A);
  }
}

// The ears come before the head, whose ellipse hides their lower corners.
void Cat(TCanvas& c) {
  Backdrop(c, 0xFFBFE3FF, 0xFF6FA8DC);
  c.Fill(Polygon({{7, 17}, {10, 4}, {18, 12}}), 0xFF8A8A8A);
  c.Fill(Polygon({{33, 17}, {30, 4}, {22, 12}}), 0xFF8A8A8A);
  c.Fill(Ellipse(20, 23, 14, 12.5), 0xFF9B9B9B);
  Eyes(c, 20, 5.5, 3);
  c.Fill(Polygon({{18, 26}, {22, 26}, {20, 28.5}}), 0xFFE07A8A);
  // The sign mirrors the whiskers about x = 20: the upper one runs from 16 to 6 on the left and
  // from 24 to 34 on the right.
  for (double s : {-1.0, 1.0}) {
    c.Fill(ThickLine({20 + s * 4, 28}, {20 + s * 14, 26}, 0.7), 0xFF303030);
    c.Fill(ThickLine({20 + s * 4, 29.5}, {20 + s * 14, 31}, 0.7), 0xFF303030);
  }
}

void Fox(TCanvas& c) {
  Backdrop(c, 0xFFDFF5D0, 0xFF7DBA5A);
  c.Fill(Polygon({{5, 18}, {9, 3}, {17, 12}}), 0xFFE8741C);
  c.Fill(Polygon({{35, 18}, {31, 3}, {23, 12}}), 0xFFE8741C);
  // The face and the pale muzzle on it share the tip at (20, 36), so the nose is drawn last, over
  // both.
  c.Fill(Polygon({{4, 16}, {36, 16}, {20, 36}}), 0xFFF08A2C);
  c.Fill(Polygon({{9, 22}, {20, 36}, {31, 22}, {20, 27}}), 0xFFFFF4E8);
  Eyes(c, 19, 6, 2.4);
  c.Fill(Circle(20, 34, 2), 0xFF202020);
}

void Bear(TCanvas& c) {
  Backdrop(c, 0xFFFFF1C9, 0xFFE0B85A);
  c.Fill(Circle(9, 10, 5), 0xFF7A4A24);
  c.Fill(Circle(31, 10, 5), 0xFF7A4A24);
  c.Fill(Circle(20, 22, 14), 0xFF8B5A2B);
  c.Fill(Ellipse(20, 28, 7, 5.5), 0xFFD9B38C);
  Eyes(c, 18, 6, 2.2);
  c.Fill(Ellipse(20, 25.5, 2.8, 2), 0xFF1E1E1E);
}

void Owl(TCanvas& c) {
  Backdrop(c, 0xFF2C3E70, 0xFF101A38);
  c.Fill(Circle(33, 7, 3), 0xFFFFF6C0);
  c.Fill(Ellipse(20, 24, 13, 15), 0xFF9C6B3C);
  c.Fill(Polygon({{8, 12}, {11, 4}, {15, 11}}), 0xFF9C6B3C);
  c.Fill(Polygon({{32, 12}, {29, 4}, {25, 11}}), 0xFF9C6B3C);
  // Three rings, largest first, in place of Eyes, which draws two.
  for (double x : {14.0, 26.0}) {
    c.Fill(Circle(x, 18, 5.5), 0xFFF4E4C4);
    c.Fill(Circle(x, 18, 3), 0xFFF2B21B);
    c.Fill(Circle(x, 18, 1.6), 0xFF141414);
  }
  c.Fill(Polygon({{18, 23}, {22, 23}, {20, 28}}), 0xFFF2A51B);
}

void Frog(TCanvas& c) {
  Backdrop(c, 0xFFD4F1F9, 0xFF5BB6D6);
  c.Fill(Ellipse(20, 26, 16, 11), 0xFF4CAF50);
  // The eye bumps have the body's green and overlap it, so they merge into one outline.
  for (double x : {11.0, 29.0}) {
    c.Fill(Circle(x, 14, 6), 0xFF4CAF50);
    c.Fill(Circle(x, 14, 4), 0xFFFFFFFF);
    c.Fill(Circle(x, 14.5, 2.2), 0xFF151515);
  }
  c.Fill(Arc(20, 24, 9, 1.4, 30, 150), 0xFF1B5E20);
  c.Fill(Circle(10, 28, 2), 0xFFFF8A80);
  c.Fill(Circle(30, 28, 2), 0xFFFF8A80);
}

void Rabbit(TCanvas& c) {
  Backdrop(c, 0xFFFFE0EC, 0xFFE88AAE);
  // The ears reach down to y = 18 and the head drawn afterwards covers their ends.
  for (double x : {14.0, 26.0}) {
    c.Fill(Ellipse(x, 9, 4, 9), 0xFFF5F5F5);
    c.Fill(Ellipse(x, 9, 2, 6.5), 0xFFF7B6C8);
  }
  c.Fill(Circle(20, 26, 12), 0xFFF5F5F5);
  Eyes(c, 23, 4.5, 2);
  c.Fill(Circle(20, 28.5, 1.6), 0xFFE0607E);
  c.Fill(RoundRect(18.2, 30.5, 21.8, 34, 0.6), 0xFFFFFFFF);
}

void Penguin(TCanvas& c) {
  Backdrop(c, 0xFFE6F2FF, 0xFF9CC3E6);
  c.Fill(Ellipse(20, 23, 14, 16), 0xFF1F2430);
  c.Fill(Ellipse(20, 26, 9.5, 12), 0xFFFFFFFF);
  Eyes(c, 17, 4.5, 2.2);
  c.Fill(Polygon({{16.5, 21}, {23.5, 21}, {20, 25}}), 0xFFF59E0B);
}

void Snowman(TCanvas& c) {
  Backdrop(c, 0xFF5E7FB8, 0xFF233B6E);
  // The height follows from x, which scatters the flakes along a slope: x = 6 gives y = 5 and x =
  // 31 gives about 13.3.
  for (double x : {6.0, 13.0, 31.0, 35.0}) c.Fill(Circle(x, x / 3 + 3, 0.9), 0xFFFFFFFF);
  c.Fill(Circle(20, 31, 9), 0xFFF8F8FF);
  c.Fill(Circle(20, 16, 7.5), 0xFFFFFFFF);
  c.Fill(RoundRect(13, 7.5, 27, 9.5, 0.5), 0xFF202020);
  c.Fill(RoundRect(15.5, 1, 24.5, 8.5, 0.5), 0xFF202020);
  c.Fill(Circle(17.3, 14.5, 1), 0xFF202020);
  c.Fill(Circle(22.7, 14.5, 1), 0xFF202020);
  c.Fill(Polygon({{19.5, 16.5}, {21, 16.5}, {27, 19}}), 0xFFFF7A1A);
}

// Group is the subfolder and Name the file in it. A new portrait needs a drawing function and a
// row in the table below; two rows with the same pair would overwrite one another.
struct TDrawing {
  const char* Group;
  const char* Name;
  void (*Draw)(TCanvas&);
};

const TDrawing Drawings[] = {
    {"Images", "bear.bmp", Bear},     {"Images", "cat.bmp", Cat},   {"Images", "fox.bmp", Fox},
    {"Images", "frog.bmp", Frog},     {"Images", "owl.bmp", Owl},   {"Images", "rabbit.bmp", Rabbit},
    {"Winter", "penguin.bmp", Penguin}, {"Winter", "snowman.bmp", Snowman},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: mkportraits <pictures folder>\n");
    return 2;
  }
  // The first failure ends the run with exit code 1, and portraits written before it stay on disk.
  // Wrong arguments give 2.
  try {
    for (const TDrawing& d : Drawings) {
      const std::filesystem::path dir = std::filesystem::path(argv[1]) / d.Group;
      std::filesystem::create_directories(dir);
      TCanvas canvas(40, 40);
      d.Draw(canvas);
      const auto bytes = BmpFile(canvas.Picture());
      std::ofstream out(dir / d.Name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      // Closing flushes the buffered bytes, so the check that follows also catches a write that
      // fails only at this point, as on a full disk.
      out.close();
      if (!out) throw std::runtime_error("cannot write " + (dir / d.Name).string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkportraits: %s\n", e.what());
    return 1;
  }
  return 0;
}
