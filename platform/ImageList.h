// A list of equally sized pictures with transparency, drawn by index.
//
// All pictures live in one 32-bit premultiplied-alpha strip (one DIB section and one memory context per
// list, however many pictures), drawn with AlphaBlend, so anti-aliased edges blend onto any background.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

class TImageList {
public:
  TImageList(int width = 16, int height = 16);
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;
  ~TImageList();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return FCount; }
  // Changes the picture size; the list is emptied.
  void SetSize(int width, int height);

  // Adds one picture from premultiplied 0xAARRGGBB pixels, rows top-down, exactly Width x Height.
  int AddPixels(const uint32_t* pixels, int width, int height);
  // Adds a picture (a wider one is cut into several, left to right). Mask pixels that are not black mark
  // transparent pixels; without a mask the picture is opaque.
  int Add(const TBitmap& image, const TBitmap* mask = nullptr);
  // Adds with the pixels of one colour transparent; clDefault takes the bottom-left pixel's colour.
  int AddMasked(const TBitmap& image, TColor maskColor);
  // Appends copies of every picture of another list of the same size.
  void AddImages(const TImageList& other);
  void Replace(int index, const TBitmap& image, const TBitmap* mask = nullptr);
  void Delete(int index);
  // Moves picture from to position to; the pictures between shift by one place.
  void Move(int from, int to);
  void Clear();

  // Draws picture index with its transparency at (x, y); an index outside the list draws nothing.
  void Draw(TCanvas& canvas, int x, int y, int index) const;
  // Draws picture index blended half and half with a colour (a selected picture), keeping its transparency.
  void DrawBlended(TCanvas& canvas, int x, int y, int index, TColor colour) const;
  // Premultiplied pixels of one picture, rows top-down.
  std::vector<uint32_t> Pixels(int index) const;

  // An icon as a picture of the list's size, with the transparency it has on the screen.
  int AddIcon(HICON icon);
  void ReplaceIcon(int index, HICON icon);

private:
  uint32_t* Row(int index, int y) const;  // row y (from the top) of picture index
  void Reserve(int count);
  void CheckIndex(int index) const;
  int AddFromBitmap(const TBitmap& image, const TBitmap* mask, bool byColour, TColor colour, int replaceAt);

  int FWidth;
  int FHeight;
  int FCount = 0;
  int FCapacity = 0;
  TGdiHandle<HBITMAP> FStrip;  // FCapacity pictures stacked vertically, top-down DIB
  uint32_t* FBits = nullptr;
  TMemoryDC FDC;
  HGDIOBJ FOldBitmap = nullptr;
};
