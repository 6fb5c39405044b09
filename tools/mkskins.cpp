// Build-time tool: draws the program's own skins and window region masks.
//   mkskins <output folder>
// Writes Default.skn (warm and dark, JPEG log background), DefaultBmp.skn (the same look with a BMP
// tile behind the log), Ocean.skn (blue) and the masks Mask.msk and Mask2.msk.

#include <string>
#include <vector>

#include "skins/SkinFile.h"
#include "tools/mkskins_art.h"
#include "tools/GenTool.h"
#include "tools/mkskins_region.h"

namespace {

// The login window with the default skin is 252 x 279; dialogs have a 400 x 300 client area.
constexpr int kLoginMaskWidth = 252;
constexpr int kLoginMaskHeight = 279;
constexpr int kDialogMaskWidth = 400;
constexpr int kDialogMaskHeight = 300;
constexpr int kMaskCornerRadius = 12;

constexpr uint8_t kRussianCharset = 204;

using art::Rgb;
using art::ToColor;

TSkinFont Font(const char* name, int size, art::TRgb colour, bool bold = false, bool italic = false,
               bool underline = false) {
  TSkinFont f;
  f.Name = name;
  f.Size = size;
  f.Bold = bold;
  f.Italic = italic;
  f.Underline = underline;
  f.Charset = kRussianCharset;
  f.Color = ToColor(colour);
  return f;
}

// Bronze frames on dark leather, a warm near-black log.
art::TTheme DefaultTheme() {
  art::TTheme t;
  t.FrameLight = Rgb(232, 192, 128);
  t.FrameBody = Rgb(150, 104, 58);
  t.FrameShade = Rgb(82, 54, 30);
  t.FrameDeep = Rgb(30, 20, 12);
  t.Stud = Rgb(196, 160, 96);
  t.TileBase = Rgb(58, 42, 31);
  t.TileGrain = Rgb(110, 80, 52);
  t.TileSeed = 7;
  t.ButtonTop = Rgb(170, 120, 66);
  t.ButtonBottom = Rgb(96, 62, 32);
  t.RowTop = Rgb(44, 34, 27);
  t.RowBottom = Rgb(30, 23, 18);
  t.RowAccent = Rgb(120, 84, 48);
  t.RowSelectedTop = Rgb(122, 80, 38);
  t.RowSelectedBottom = Rgb(84, 52, 24);
  t.RowSelectedAccent = Rgb(240, 196, 110);
  t.Background = art::TBackgroundArt::baVignette;
  t.BackgroundStyle = 1;  // stretched
  t.LogCentre = Rgb(29, 22, 17);
  t.LogEdge = Rgb(12, 9, 7);
  t.LogPattern = Rgb(72, 44, 24);
  t.FaceBack = Rgb(70, 52, 38);
  t.FaceFigure = Rgb(150, 124, 96);
  t.GlyphBack = Rgb(62, 44, 30);
  t.GlyphInactive = Rgb(196, 160, 110);
  t.GlyphHot = Rgb(255, 214, 120);
  t.IconFill = Rgb(236, 160, 56);
  t.IconEdge = Rgb(96, 52, 16);
  t.IconGlow = Rgb(255, 240, 160);

  t.ButtonFont = Font("Tahoma", 8, Rgb(242, 228, 200), true);
  t.ButtonHotColor = ToColor(Rgb(255, 214, 110));
  t.ButtonShadowColor = ToColor(Rgb(112, 74, 40));  // a faint emboss, not a second caption
  t.ButtonCancelHotColor = ToColor(Rgb(255, 120, 90));
  t.RowFont = Font("Tahoma", 9, Rgb(236, 222, 196), true);
  t.RowPrivateColor = ToColor(Rgb(255, 196, 72));
  t.EntryFont = Font("Arial", 10, Rgb(244, 234, 214));
  t.EntryColor = ToColor(Rgb(30, 23, 18));
  t.ComboFont = Font("Tahoma", 8, Rgb(236, 222, 196));
  t.ComboColor = ToColor(Rgb(46, 35, 27));
  t.NormalFont = Font("Arial", 10, Rgb(236, 228, 212));
  t.InfoFont = Font("Tahoma", 8, Rgb(214, 186, 134));
  t.InfoRuleColor = ToColor(Rgb(112, 84, 56));
  t.PrivateFont = Font("Arial", 10, Rgb(255, 184, 120), false, true);
  t.PrivateRuleColor = ToColor(Rgb(156, 98, 52));
  t.UrlFont = Font("Arial", 10, Rgb(124, 190, 255), false, false, true);
  t.UrlHoverColor = ToColor(Rgb(255, 224, 140));
  t.IcqFont = Font("Arial", 10, Rgb(150, 222, 150), false, false, true);
  t.IcqHoverColor = ToColor(Rgb(255, 224, 140));
  t.NameFont = Font("Arial", 10, Rgb(255, 255, 255), true);
  t.FireRed = 767;  // the classic flame: black, red, yellow, white
  t.FireGreen = 511;
  t.FireBlue = 255;
  t.SoundPitch = 1.0;
  return t;
}

// Steel-blue frames on deep water, a navy log with a wave tile, a blue flame.
art::TTheme OceanTheme() {
  art::TTheme t;
  t.FrameLight = Rgb(184, 222, 248);
  t.FrameBody = Rgb(70, 118, 168);
  t.FrameShade = Rgb(34, 64, 104);
  t.FrameDeep = Rgb(8, 22, 42);
  t.Stud = Rgb(170, 206, 236);
  t.TileBase = Rgb(24, 46, 76);
  t.TileGrain = Rgb(64, 110, 160);
  t.TileSeed = 23;
  t.ButtonTop = Rgb(92, 148, 204);
  t.ButtonBottom = Rgb(36, 74, 124);
  t.RowTop = Rgb(22, 42, 70);
  t.RowBottom = Rgb(14, 30, 52);
  t.RowAccent = Rgb(70, 120, 176);
  t.RowSelectedTop = Rgb(48, 104, 164);
  t.RowSelectedBottom = Rgb(30, 72, 122);
  t.RowSelectedAccent = Rgb(150, 230, 255);
  t.Background = art::TBackgroundArt::baWaves;
  t.BackgroundStyle = 3;  // tiled and scrolled
  t.LogCentre = Rgb(9, 21, 40);
  t.LogEdge = Rgb(6, 15, 30);
  t.LogPattern = Rgb(26, 62, 110);
  t.FaceBack = Rgb(34, 62, 98);
  t.FaceFigure = Rgb(120, 160, 200);
  t.GlyphBack = Rgb(26, 54, 90);
  t.GlyphInactive = Rgb(150, 194, 232);
  t.GlyphHot = Rgb(210, 250, 255);
  t.IconFill = Rgb(64, 164, 236);
  t.IconEdge = Rgb(14, 52, 100);
  t.IconGlow = Rgb(200, 250, 255);

  t.ButtonFont = Font("Arial", 9, Rgb(230, 242, 255), true);
  t.ButtonHotColor = ToColor(Rgb(255, 250, 170));
  t.ButtonShadowColor = ToColor(Rgb(44, 86, 140));
  t.ButtonCancelHotColor = ToColor(Rgb(255, 150, 150));
  t.RowFont = Font("Arial", 9, Rgb(220, 236, 252), true);
  t.RowPrivateColor = ToColor(Rgb(255, 220, 120));
  t.EntryFont = Font("Verdana", 9, Rgb(226, 240, 255));
  t.EntryColor = ToColor(Rgb(12, 26, 46));
  t.ComboFont = Font("Arial", 9, Rgb(220, 236, 252));
  t.ComboColor = ToColor(Rgb(20, 40, 68));
  t.NormalFont = Font("Verdana", 9, Rgb(222, 236, 250));
  t.InfoFont = Font("Times New Roman", 11, Rgb(150, 204, 236), false, true);
  t.InfoRuleColor = ToColor(Rgb(52, 96, 140));
  t.PrivateFont = Font("Verdana", 9, Rgb(255, 214, 150));
  t.PrivateRuleColor = ToColor(Rgb(150, 120, 70));
  t.UrlFont = Font("Verdana", 9, Rgb(110, 220, 255), false, false, true);
  t.UrlHoverColor = ToColor(Rgb(255, 255, 170));
  t.IcqFont = Font("Verdana", 9, Rgb(160, 240, 180), false, false, true);
  t.IcqHoverColor = ToColor(Rgb(255, 255, 170));
  t.NameFont = Font("Verdana", 9, Rgb(255, 255, 255), true);
  t.FireRed = 255;  // black, blue, cyan, white
  t.FireGreen = 511;
  t.FireBlue = 767;
  t.SoundPitch = 1.26;  // a major third higher
  return t;
}

// The same look as Default with a small BMP tile behind the log instead of the JPEG picture.
art::TTheme DefaultBmpTheme() {
  art::TTheme t = DefaultTheme();
  t.Background = art::TBackgroundArt::baDiamonds;
  t.BackgroundStyle = 2;  // tiled
  t.LogCentre = Rgb(25, 19, 14);
  t.LogEdge = Rgb(16, 12, 9);
  t.LogPattern = Rgb(58, 40, 24);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  return gentool::Run("mkskins", argc, argv, [](const gentool::TWrite& write) {
    return write("Default.skn", WriteSkin(art::BuildSkin(DefaultTheme()))) &&
           write("DefaultBmp.skn", WriteSkin(art::BuildSkin(DefaultBmpTheme()))) &&
           write("Ocean.skn", WriteSkin(art::BuildSkin(OceanTheme()))) &&
           write("Mask.msk", art::RoundRectRegion(kLoginMaskWidth, kLoginMaskHeight, kMaskCornerRadius)) &&
           write("Mask2.msk", art::RoundRectRegion(kDialogMaskWidth, kDialogMaskHeight, kMaskCornerRadius));
  });
}
