// The pictures, fonts, colours and sounds of one skin, drawn from a theme: the shapes are the same
// for every skin, the theme gives the materials.
#pragma once

#include <string>

#include "skins/SkinFile.h"
#include "tools/mkskins_raster.h"

namespace art {

enum class TBackgroundArt {
  baVignette,  // a large soft picture, stored as JPEG and stretched
  baDiamonds,  // a small seamless tile with a faint lattice, stored as BMP
  baWaves      // a small seamless tile with faint waves, stored as BMP
};

struct TTheme {
  // Bevelled frames and buttons: lit edge, body, shaded edge, the darkest outline.
  TRgb FrameLight, FrameBody, FrameShade, FrameDeep;
  TRgb Stud;  // the rivets on the window frame's corners
  // Window background texture.
  TRgb TileBase, TileGrain;
  unsigned TileSeed = 1;
  // Buttons.
  TRgb ButtonTop, ButtonBottom;
  // Users-list rows: normal and selected.
  TRgb RowTop, RowBottom, RowAccent;
  TRgb RowSelectedTop, RowSelectedBottom, RowSelectedAccent;
  // Log background picture.
  TBackgroundArt Background = TBackgroundArt::baVignette;
  int BackgroundStyle = 1;  // 1 stretched, 2 tiled, 3 tiled and scrolled
  TRgb LogCentre, LogEdge, LogPattern;
  // Placeholder portrait, picture buttons, tray icons.
  TRgb FaceBack, FaceFigure;
  TRgb GlyphBack, GlyphInactive, GlyphHot;
  TRgb IconFill, IconEdge, IconGlow;

  TSkinFont ButtonFont, RowFont, EntryFont, ComboFont;
  TColor ButtonHotColor = clNone, ButtonShadowColor = clNone, ButtonCancelHotColor = clNone;
  TColor RowPrivateColor = clNone;
  TColor EntryColor = clBlack, ComboColor = clBlack;
  TSkinFont NormalFont, InfoFont, PrivateFont, UrlFont, IcqFont, NameFont;
  TColor InfoRuleColor = clNone, PrivateRuleColor = clNone, UrlHoverColor = clNone, IcqHoverColor = clNone;

  int FireRed = 767, FireGreen = 511, FireBlue = 255;
  std::string LogoWord = "QUILLO";  // letters of the block font
  double SoundPitch = 1.0;
};

// Frame thicknesses and piece sizes every skin shares.
constexpr int kBorder1Width = 6;
constexpr int kBorder2Width = 10;
constexpr int kEdgeLength = 32;      // length of the tiled edge pieces
constexpr int kButtonHeight = 24;
constexpr int kRowHeight = 44;       // 40-pixel portraits with a little air
constexpr int kFireWidth = 94, kFireHeight = 60;
constexpr int kNoFaceSize = 40;
constexpr int kTrayIconSize = 16;

// Every piece of a complete skin.
TSkinFile BuildSkin(const TTheme& theme);

}  // namespace art
