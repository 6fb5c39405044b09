/*
 * Converts pictures and fonts between the skin structures and the class library's objects.
 * Pictures cross as complete BMP file images: the bytes a skin picture holds are loaded as they
 * are, while a decoded DIB is first written out as a BMP in memory. Fonts are copied property by
 * property, with the four style flags packed into one value and unpacked again.
 */
#include "skins/SkinGraphics.h"

TBitmap ToBitmap(const TSkinBitmap& picture) {
  TBitmap bitmap;
  if (!picture.Empty()) bitmap.LoadFromStream(picture.Bytes().data(), picture.Bytes().size());
  return bitmap;
}

TBitmap ToBitmap(const bmp::TDib& picture) {
  TBitmap bitmap;
  if (picture.Empty()) return bitmap;
  std::vector<uint8_t> bytes;
  try {
    bytes = bmp::WriteBmp(picture);
  } catch (const bmp::EBmpError& e) {
    // Rethrown so that callers of either overload have one exception type to handle.
    throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + e.what());
  }
  bitmap.LoadFromStream(bytes.data(), bytes.size());
  return bitmap;
}

TSkinBitmap ToSkinBitmap(const TBitmap& bitmap) {
  if (bitmap.Empty()) return TSkinBitmap();
  return TSkinBitmap::FromBytes(bitmap.SaveToBytes());
}

TFont ToFont(const TSkinFont& font) {
  TFont f;
  f.SetName(font.Name);
  f.SetSize(font.Size);
  f.SetStyle(static_cast<TFontStyles>((font.Bold ? fsBold : 0) | (font.Italic ? fsItalic : 0) |
                                      (font.Underline ? fsUnderline : 0) | (font.StrikeOut ? fsStrikeOut : 0)));
  f.SetCharset(font.Charset);
  f.SetColor(font.Color);
  return f;
}

TSkinFont ToSkinFont(const TFont& font) {
  TSkinFont f;
  f.Name = font.Name();
  f.Size = font.Size();
  // Any non-zero mask result becomes true, whichever bit the style occupies.
  f.Bold = font.Style() & fsBold;
  f.Italic = font.Style() & fsItalic;
  f.Underline = font.Style() & fsUnderline;
  f.StrikeOut = font.Style() & fsStrikeOut;
  f.Charset = font.Charset();
  f.Color = font.Color();
  return f;
}
