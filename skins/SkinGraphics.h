// Skin pictures and fonts as the class library's bitmaps and fonts, both ways.
#pragma once

#include "platform/Graphics.h"
#include "skins/SkinFile.h"

// An empty skin picture gives an empty bitmap. Throws EInvalidGraphic when GDI cannot hold it.
TBitmap ToBitmap(const TSkinBitmap& picture);
TBitmap ToBitmap(const bmp::TDib& picture);
// The picture as it would be saved to a .bmp file; an empty bitmap gives an empty skin picture.
TSkinBitmap ToSkinBitmap(const TBitmap& bitmap);

TFont ToFont(const TSkinFont& font);
TSkinFont ToSkinFont(const TFont& font);
