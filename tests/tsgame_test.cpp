#include <gtest/gtest.h>
#include <cstdio>
#include "controls/TSGame.h"
#include "platform/Forms.h"
unsigned Probe() {
  unsigned n = 0;
  for (uintptr_t i = 1; i < 0x10000; ++i) if (GetObjectType(reinterpret_cast<HGDIOBJ>(i))) ++n;
  return n;
}
TEST(Probe, Env) {
  static TApplication app;
  printf("probe %u\n", Probe());
  {
  TBitmap a(4, 4);
  printf("probe %u\n", Probe());
  a.Canvas();
  printf("probe after canvas %u\n", Probe());
  }
  printf("probe after free %u\n", Probe());
  TBitmap src(2, 2, TPixelFormat::pf32bit);
  src.Canvas().SetPixel(0,0,0x010203); src.Canvas().SetPixel(1,0,0x050607);src.Canvas().SetPixel(0,1,0x0a0b0c);src.Canvas().SetPixel(1,1,0x111111);
  TBitmap m(4, 4);
  m.Canvas().StretchDraw(Rect(4, 4, 2, 2), src);
  for (int y = 0; y < 4; ++y) { for (int x = 0; x < 4; ++x) printf("%06x ", m.Pixel(x, y)); printf("\n"); }
}
