/*
 * Turns a theme into the finished pieces of a skin, with BuildSkin as the one way in. The helpers
 * draw onto rasters in pixel coordinates with y growing downwards, and a raster is converted to a
 * bitmap, JPEG, icon or one-bit mask only when its drawing is complete. Frames, junctions and
 * corners are all sampled from a colour profile, so pieces cut separately still meet without a
 * step. Within a picture later shapes cover earlier ones, which makes the order of the fill calls
 * part of the design. No state is kept between calls, and the random grain and noise are seeded
 * from the theme alone.
 */
#include "tools/mkskins_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "skins/SkinJpeg.h"
#include "tools/mkskins_sound.h"

namespace art {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Frames: a bevelled band whose colour depends on the depth from its outer edge and on whether the
// side faces the light (top and left) or not. The outer bevel is raised, the inner one sunken, so the
// content sits in a recess.

using TProfile = std::function<TRgb(int depth, bool lit)>;

// Serves depths 0 to 5, the default case being the innermost line of a frame kBorder1Width thick.
// The theme is captured by value, so the profile does not depend on the caller's theme staying
// alive. At depth 4 the light and dark sides swap, which is what turns the inner bevel into a
// sunken one.
TProfile Border1Profile(const TTheme& t) {
  return [t](int d, bool lit) {
    switch (d) {
      case 0: return lit ? t.FrameLight : t.FrameDeep;
      case 1: return lit ? Mix(t.FrameLight, t.FrameBody, 0.45) : t.FrameShade;
      case 2: return Scale(t.FrameBody, lit ? 1.08 : 0.96);
      case 3: return Scale(t.FrameBody, lit ? 0.96 : 0.88);
      case 4: return lit ? t.FrameShade : Mix(t.FrameLight, t.FrameBody, 0.55);
      default: return t.FrameDeep;
    }
  };
}

// Same scheme for depths 0 to 9 of the kBorder2Width frame. The groove at depth 4 and the ridge at
// depth 5 ignore the light, so they look alike on all four sides. A change of thickness needs the
// cases renumbered, since anything past 8 becomes the outline.
TProfile Border2Profile(const TTheme& t) {
  return [t](int d, bool lit) {
    switch (d) {
      case 0: return lit ? t.FrameLight : t.FrameDeep;
      case 1: return lit ? Mix(t.FrameLight, t.FrameBody, 0.3) : t.FrameShade;
      case 2: return Scale(t.FrameBody, lit ? 1.12 : 0.95);
      case 3: return Scale(t.FrameBody, lit ? 1.04 : 0.9);
      case 4: return t.FrameShade;  // a groove along the middle
      case 5: return Mix(t.FrameLight, t.FrameBody, 0.55);
      case 6: return Scale(t.FrameBody, lit ? 1.0 : 0.9);
      case 7: return Scale(t.FrameBody, lit ? 0.92 : 0.84);
      case 8: return lit ? t.FrameShade : Mix(t.FrameLight, t.FrameBody, 0.5);
      default: return t.FrameDeep;
    }
  };
}

// The whole frame of a width x height window: each pixel belongs to the nearest outer edge; where a
// lit and a shaded edge meet on the diagonal, the shaded one wins, as in a classic bevel.
TRgb FramePixel(const TProfile& profile, int x, int y, int width, int height) {
  // Depths count from 0 at the outermost pixel. In a 44 x 44 frame the top right pixel (43, 0) has
  // right = 0 and top = 0; the tie goes to the shaded side, so it takes profile(0, false).
  const int left = x, top = y, right = width - 1 - x, bottom = height - 1 - y;
  const int shaded = std::min(right, bottom), lit = std::min(left, top);
  return shaded <= lit ? profile(shaded, false) : profile(lit, true);
}

// Cuts a w x h piece at (x, y) out of an imaginary small window, 44 pixels square for thickness 6
// and 52 for thickness 10. Between the corners the nearest edge is always the band's own, so the
// colour changes only across the band and an edge piece can be repeated along any length.
TRaster FramePiece(const TProfile& profile, int thickness, int x, int y, int w, int h) {
  const int size = 2 * thickness + kEdgeLength;
  TRaster piece(w, h);
  piece.FillAll([&](int i, int j) { return FramePixel(profile, x + i, y + j, size, size); });
  return piece;
}

// Paints from the outside in: a dark ring, the body, then a small highlight shifted to the upper
// left. For a 10-pixel corner c is 5, so the body runs from its lightest at x + y = 7 to its
// darkest at x + y = 13, matching light from the top left.
void AddStud(TRaster& corner, const TTheme& t) {
  const double c = corner.Width() / 2.0;
  corner.FillShape(Disc(c, c, 2.7), t.FrameDeep);
  corner.FillShape(Disc(c, c, 2.0), [&](int x, int y) {
    return Mix(Scale(t.Stud, 1.35), Scale(t.Stud, 0.6), std::clamp((x + y - 2 * c + 3) / 6.0, 0.0, 1.0));
  });
  corner.FillShape(Disc(c - 0.7, c - 0.7, 0.7), Scale(t.Stud, 1.8), 0.8);
}

// The eight pieces are cut at offsets 0, t and far of the same imaginary frame; for t = 6, far is
// 38 and the right band covers columns 38 to 43. An empty decorateCorner is allowed and leaves the
// corners plain.
TSkinBorder DrawBorder(const TProfile& profile, int t, const std::function<void(TRaster&)>& decorateCorner) {
  const int far = t + kEdgeLength;  // where the right and bottom bands start
  auto corner = [&](int x, int y) {
    TRaster piece = FramePiece(profile, t, x, y, t, t);
    if (decorateCorner) decorateCorner(piece);
    return TSkinBitmap::FromDib(piece.ToDib24());
  };
  auto edge = [&](int x, int y, int w, int h) {
    return TSkinBitmap::FromDib(FramePiece(profile, t, x, y, w, h).ToDib24());
  };
  TSkinBorder b;
  b.Left = edge(0, t, t, kEdgeLength);
  b.LeftTop = corner(0, 0);
  b.Top = edge(t, 0, kEdgeLength, t);
  b.RightTop = corner(far, 0);
  b.Right = edge(far, t, t, kEdgeLength);
  b.RightBottom = corner(far, far);
  b.Bottom = edge(t, far, kEdgeLength, t);
  b.LeftBottom = corner(0, far);
  return b;
}

// The users list's left edge is drawn with the right-edge piece; the junctions join it to the top and
// bottom bands, which run on through them as a T.
TSkinBitmap Junction(const TProfile& profile, int t, bool upper) {
  // With t = 6 the horizontal band keeps its outer four rows and the inner two give way to the
  // vertical edge, which opens the inner bevel where the two meet. The flag also serves as the
  // light: the upper band is lit, the lower one shaded. The vertical part counts its depth from
  // the right, as a right edge does.
  TRaster piece(t, t);
  piece.FillAll([&](int x, int y) {
    const int band = upper ? y : t - 1 - y;  // depth into the horizontal band
    const bool inBand = band < t - 2;
    return inBand ? profile(band, upper) : profile(t - 1 - x, false);
  });
  return TSkinBitmap::FromDib(piece.ToDib24());
}

// ---------------------------------------------------------------------------------------------------------
// Textures

TRaster LeatherTile(const TTheme& t) {
  constexpr int kSize = 64;
  const TNoise coarse(t.TileSeed, kSize, 4), fine(t.TileSeed + 7, kSize, 16);
  // One number is drawn for each pixel, so the grain depends on the seed and on the order in which
  // FillAll visits the pixels. It varies brightness by at most 3.5 percent and has no link between
  // neighbours, so it adds no visible seam when the tile repeats.
  std::mt19937 random(t.TileSeed);
  std::uniform_real_distribution<double> grain(-1.0, 1.0);
  TRaster tile(kSize, kSize);
  tile.FillAll([&](int x, int y) {
    const double n = 0.6 * coarse.At(x, y) + 0.4 * fine.At(x, y);
    const TRgb c = Mix(Scale(t.TileBase, 0.82), Mix(t.TileBase, t.TileGrain, 0.35), n);
    return Scale(c, 1.0 + 0.035 * grain(random));
  });
  return tile;
}

TRaster VignettePicture(const TTheme& t) {
  constexpr int kW = 480, kH = 360;
  const TNoise cloud(t.TileSeed + 3, 480, 6);
  std::mt19937 random(t.TileSeed + 11);
  std::uniform_real_distribution<double> grain(-1.0, 1.0);
  TRaster picture(kW, kH);
  picture.FillAll([&](int x, int y) {
    // The centre lies at (240, 151.2), a little above the middle. Distances are scaled by 0.62 of
    // each side, so the fall-off is an ellipse, and r is capped at 1 because the corners lie
    // beyond it.
    const double dx = (x - kW * 0.5) / (kW * 0.62), dy = (y - kH * 0.42) / (kH * 0.62);
    const double r = std::min(1.0, std::sqrt(dx * dx + dy * dy));
    // Smoothstep: flat at both ends and 0.5 at r = 0.5, so no ring shows where the cap begins. The
    // clouds are weighted by 1 - fall and vanish where the edge colour is reached.
    const double fall = r * r * (3 - 2 * r);
    const TRgb base = Mix(t.LogCentre, t.LogEdge, fall);
    const TRgb clouded = Mix(base, t.LogPattern, 0.18 * cloud.At(x, y) * (1 - fall));
    return Scale(clouded, 1.0 + 0.02 * grain(random));
  });
  return picture;
}

TRaster PatternTile(const TTheme& t) {
  // 96 is four times the 24-pixel spacing, so both patterns close at the tile's borders. Changing
  // either number means keeping that ratio whole.
  constexpr int kSize = 96;
  const TNoise cloud(t.TileSeed + 5, kSize, 4);
  TRaster tile(kSize, kSize);
  tile.FillAll([&](int x, int y) {
    double line = 0;
    // Everything other than diamonds is drawn as waves; BuildSkin does not send the vignette here.
    if (t.Background == TBackgroundArt::baDiamonds) {
      // Two diagonal families of lines, 24 pixels apart, meet in a seamless lattice.
      const double a = std::fmod(x + y, 24.0), b = std::fmod(x - y + kSize, 24.0);
      // The distance to the nearest line is taken from both sides of the period, so a = 23 is one
      // pixel away, just like a = 1. On whole pixels only distance 0 gives a value above zero,
      // hence lines one pixel wide. Adding kSize to x - y keeps the fmod argument positive, at
      // least 1.
      line = std::max(std::max(0.0, 1 - std::min(a, 24 - a)), std::max(0.0, 1 - std::min(b, 24 - b)));
    } else {
      // Waves: whole periods across the tile, bands every 24 rows.
      const double crest = std::fmod(y + 5 * std::sin(2 * 3.14159265358979 * x / kSize * 2) + kSize, 24.0);
      // The sine makes two full periods over the width with a swing of 5 rows. A crest is full
      // strength on its line and fades to nothing 1.2 rows away; the added kSize again keeps fmod
      // from seeing a negative value.
      line = std::max(0.0, 1.2 - std::min(crest, 24 - crest)) / 1.2;
    }
    const TRgb base = Mix(t.LogEdge, t.LogCentre, cloud.At(x, y));
    return Mix(base, t.LogPattern, 0.35 * line);
  });
  return tile;
}

// Mean of each channel, with fractions cut off. The raster must hold at least one pixel, as the
// sums are divided by the pixel count.
TRgb Average(const TRaster& r) {
  double sr = 0, sg = 0, sb = 0;
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      const TRgb c = r.Get(x, y);
      sr += c.R;
      sg += c.G;
      sb += c.B;
    }
  const double n = static_cast<double>(r.Width()) * r.Height();
  return Rgb(static_cast<int>(sr / n), static_cast<int>(sg / n), static_cast<int>(sb / n));
}

// ---------------------------------------------------------------------------------------------------------
// Buttons and list rows

std::function<TRgb(int, int)> Vertical(TRgb top, TRgb bottom, int height) {
  // Row 0 gets the top colour and row height - 1 the bottom one, so height must be at least 2.
  // Rows outside that range keep the nearest end colour, which lets a shape reach past the
  // gradient. The colours are copied, so the result may outlive the call.
  return [=](int, int y) { return Mix(top, bottom, std::clamp(y / double(height - 1), 0.0, 1.0)); };
}

// One end of a rounded face: the shape runs on past the right edge, so only its left cap shows.
// What lies outside the cap is the window texture's base colour, on which buttons sit.
TRaster ButtonEnd(const TTheme& t) {
  constexpr int kW = 12, kH = kButtonHeight;
  TRaster piece(kW, kH, t.TileBase);
  // The shapes end at x = 32 while the piece stops at 12, so their right-hand corners fall
  // outside. The inner shape is one pixel smaller on its visible sides and painted second, leaving
  // the outer one as an outline.
  const TDistance outer = RoundRect(0.5, 0.5, kW + 20, kH - 0.5, 9);
  const TDistance inner = RoundRect(1.5, 1.5, kW + 20, kH - 1.5, 8);
  piece.FillShape(outer, t.FrameDeep);
  piece.FillShape(inner, Vertical(t.ButtonTop, t.ButtonBottom, kH));
  // A light rim along the upper half of the cap.
  piece.StrokeShape(RoundRect(2.3, 2.3, kW + 20, kH - 2.3, 7.2), 0.9, Mix(t.FrameLight, t.ButtonTop, 0.3), 0.55);
  piece.Fill(0, kH - 1, kW, 1, t.TileBase);
  for (int y = kH / 2; y < kH; ++y)  // the rim fades out below the middle
    for (int x = 0; x < kW; ++x) {
      const TRgb face = Vertical(t.ButtonTop, t.ButtonBottom, kH)(x, y);
      if (inner(x + 0.5, y + 0.5) < -1.2) piece.Set(x, y, face);
    }
  return piece;
}

// Every row has one colour across the full width, so the tile can be repeated sideways without a
// seam.
TRaster ButtonTile(const TTheme& t) {
  constexpr int kW = 8, kH = kButtonHeight;
  TRaster piece(kW, kH);
  piece.FillAll(Vertical(t.ButtonTop, t.ButtonBottom, kH));
  piece.Fill(0, 0, kW, 1, t.FrameDeep);
  piece.Fill(0, kH - 1, kW, 1, t.FrameDeep);
  // Laid down at full strength; the loop below then moves it 45 percent back towards the face.
  // That leaves 0.55 of the rim colour, the opacity ButtonEnd strokes its rim with. The loop reads
  // this row, so it has to follow.
  piece.Fill(0, 2, kW, 1, Mix(t.FrameLight, t.ButtonTop, 0.3));
  piece.Fill(0, kH - 2, kW, 1, Scale(t.ButtonBottom, 0.8));
  // The rim line of the end piece, faded the same way.
  for (int x = 0; x < kW; ++x) piece.Set(x, 2, Mix(piece.Get(x, 2), Vertical(t.ButtonTop, t.ButtonBottom, kH)(x, 2), 0.45));
  return piece;
}

TRaster RowTile(TRgb top, TRgb bottom, const TTheme& t) {
  constexpr int kW = 16, kH = kRowHeight;
  TRaster piece(kW, kH);
  piece.FillAll(Vertical(top, bottom, kH));
  piece.Fill(0, 0, kW, 1, Mix(top, t.FrameLight, 0.25));
  piece.Fill(0, kH - 1, kW, 1, t.FrameDeep);
  return piece;
}

// Cropping RowTile rather than drawing anew guarantees that gradient, highlight and bottom line
// continue unbroken into the tiles. The bar spans rows 7 to 37.
TRaster RowEnd(TRgb top, TRgb bottom, TRgb accent, const TTheme& t) {
  TRaster piece = RowTile(top, bottom, t).Crop(0, 0, 5, kRowHeight);
  // A short bar marks the row's ends.
  piece.FillShape(RoundRect(1, 7, 3.5, kRowHeight - 7, 1.2), accent);
  return piece;
}

// ---------------------------------------------------------------------------------------------------------
// Pictures

TRaster NoFacePicture(const TTheme& t) {
  constexpr int kS = kNoFaceSize;
  TRaster face(kS, kS);
  face.FillAll(Vertical(Scale(t.FaceBack, 1.25), Scale(t.FaceBack, 0.75), kS));
  // One gradient over the whole picture colours both head and shoulders, so the head is lighter
  // simply because it sits higher.
  const auto figure = Vertical(Scale(t.FaceFigure, 1.15), Scale(t.FaceFigure, 0.8), kS);
  // The shoulders run on to y = 52 in a 40-pixel picture, so their lower rounding is cut off. The
  // order matters: the gap must cover the shoulders, and the head must cover the gap.
  face.FillShape(RoundRect(7, 26, 33, 52, 11), figure);
  face.FillShape(Disc(20, 16, 8.5), Scale(t.FaceBack, 0.9));  // a gap between head and shoulders
  face.FillShape(Disc(20, 15.5, 7.5), figure);
  BlockText("?", 20 - BlockTextWidth("?", 1, 0) / 2, 12, 1, 1, 0,
            [&](int x, int y, int w, int h) { face.Fill(x, y, w, h, Scale(t.FaceBack, 0.85)); });
  face.StrokeShape(RoundRect(0.5, 0.5, kS - 0.5, kS - 0.5, 0.01), 1, t.FrameDeep);
  return face;
}

// A rounded plate with a glyph; `hot` lights the glyph and the rim.
TRaster GlyphPlate(const TTheme& t, int w, int h, bool hot,
                   const std::function<void(TRaster&, TRgb)>& glyph) {
  // The starting colour stays visible in the corners outside the rounded plate, since the 24-bit
  // bitmap made from it carries no transparency.
  TRaster plate(w, h, t.ButtonBottom);
  const TDistance shape = RoundRect(0.5, 0.5, w - 0.5, h - 0.5, 4);
  plate.FillShape(shape, Vertical(Scale(t.GlyphBack, 1.3), Scale(t.GlyphBack, 0.8), h));
  plate.StrokeShape(shape, 1, hot ? t.GlyphHot : t.FrameDeep, hot ? 0.8 : 1.0);
  glyph(plate, hot ? t.GlyphHot : t.GlyphInactive);
  return plate;
}

// Checks on which side of each edge the point lies and accepts it when all three agree; a point on
// an edge counts as inside. Both signs are needed because callers list corners in either
// direction: (32, 8) in the menu arrow gives 9, 20.5 and 15.5, while (9, 6) in the pop list arrow
// gives three negative values.
bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
  auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  const double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

TRaster MenuButton(const TTheme& t, bool hot) {
  return GlyphPlate(t, 44, 18, hot, [](TRaster& r, TRgb c) {
    for (int i = 0; i < 3; ++i) r.FillShape(RoundRect(7, 4.5 + 3.5 * i, 23, 6.5 + 3.5 * i, 1), c);
    r.FillRegion([](double x, double y) { return InTriangle(x, y, 28, 7, 37, 7, 32.5, 12); }, c);
  });
}

TRaster PopListButton(const TTheme& t, bool hot) {
  return GlyphPlate(t, 18, 18, hot, [](TRaster& r, TRgb c) {
    r.FillRegion([](double x, double y) { return InTriangle(x, y, 4.5, 8, 13.5, 8, 9, 3.5); }, c);
    r.FillShape(RoundRect(4.5, 10, 13.5, 11.6, 0.8), c);
    r.FillShape(RoundRect(4.5, 13, 13.5, 14.6, 0.8), c);
  });
}

// A speech bubble on transparency.
TRaster TrayBubble(TRgb fill, TRgb edge, TRgb dots, double dotOpacity) {
  constexpr int kS = kTrayIconSize;
  TRaster icon(kS, kS, TRgb(), 0);
  const TDistance body = RoundRect(0.8, 1.5, 15.2, 11.5, 4);
  auto tail = [](double x, double y) { return InTriangle(x, y, 3.5, 10, 8, 10, 2.5, 15); };
  // Tail and body are both painted in the edge colour before either is filled. The smaller fills
  // then overlap across the join, so one outline runs around the whole bubble with no line between
  // body and tail.
  icon.FillRegion(tail, edge);
  icon.FillShape(body, edge);
  icon.FillRegion([](double x, double y) { return InTriangle(x, y, 4.3, 9.5, 7, 9.5, 3.6, 13.2); }, fill);
  icon.FillShape(RoundRect(1.8, 2.5, 14.2, 10.5, 3), Vertical(Scale(fill, 1.25), Scale(fill, 0.85), 12));
  for (int i = 0; i < 3; ++i) icon.FillShape(Disc(4.8 + 3.2 * i, 6.5, 1.15), dots, dotOpacity);
  return icon;
}

TRaster FireMask(const TTheme& t) {
  TRaster mask(kFireWidth, kFireHeight, TRgb());
  constexpr int kCellW = 3, kCellH = 5, kGap = 3;
  const int width = BlockTextWidth(t.LogoWord, kCellW, kGap);
  // Centres the word and sets it near the bottom: seven cells of 5 pixels make 35, so y is 21 and
  // 4 rows stay free below. A longer LogoWord has to fit the 94 pixels, or x turns negative.
  const int x = (kFireWidth - width) / 2, y = kFireHeight - 7 * kCellH - 4;
  BlockText(t.LogoWord, x, y, kCellW, kCellH, kGap,
            [&](int px, int py, int w, int h) { mask.Fill(px, py, w, h, Rgb(255, 255, 255)); });
  return mask;
}

}  // namespace

TSkinFile BuildSkin(const TTheme& t) {
  TSkinFile s;
  // Border1 and both junctions share profile1, so a change to that profile keeps them joined.
  const TProfile profile1 = Border1Profile(t), profile2 = Border2Profile(t);
  s.Border1 = DrawBorder(profile1, kBorder1Width, nullptr);
  s.Border2 = DrawBorder(profile2, kBorder2Width, [&](TRaster& corner) { AddStud(corner, t); });
  s.Border2Tile = TSkinBitmap::FromDib(LeatherTile(t).ToDib24());
  s.UpperJunction = Junction(profile1, kBorder1Width, true);
  s.LowerJunction = Junction(profile1, kBorder1Width, false);

  s.ButtonEnd = TSkinBitmap::FromDib(ButtonEnd(t).ToDib24());
  s.ButtonTile = TSkinBitmap::FromDib(ButtonTile(t).ToDib24());
  s.ButtonFont = t.ButtonFont;
  s.ButtonHotColor = t.ButtonHotColor;
  s.ButtonShadowColor = t.ButtonShadowColor;
  s.ButtonCancelHotColor = t.ButtonCancelHotColor;

  s.RowEnd = TSkinBitmap::FromDib(RowEnd(t.RowTop, t.RowBottom, t.RowAccent, t).ToDib24());
  s.RowTile = TSkinBitmap::FromDib(RowTile(t.RowTop, t.RowBottom, t).ToDib24());
  s.RowSelectedEnd =
      TSkinBitmap::FromDib(RowEnd(t.RowSelectedTop, t.RowSelectedBottom, t.RowSelectedAccent, t).ToDib24());
  s.RowSelectedTile = TSkinBitmap::FromDib(RowTile(t.RowSelectedTop, t.RowSelectedBottom, t).ToDib24());
  s.RowFont = t.RowFont;
  s.RowPrivateColor = t.RowPrivateColor;

  s.EntryFont = t.EntryFont;
  s.EntryColor = t.EntryColor;
  s.ComboFont = t.ComboFont;
  s.ComboColor = t.ComboColor;

  // The braces fill the sounds by position, so the order carries their meaning.
  s.Sounds = {ArriveSound(t.SoundPitch), LeaveSound(t.SoundPitch), PrivateSound(t.SoundPitch),
              BeepSound(t.SoundPitch)};

  s.FireRed = t.FireRed;
  s.FireGreen = t.FireGreen;
  s.FireBlue = t.FireBlue;
  // The letters are plain white rectangles, so the red channel alone is enough to decide each bit.
  s.FireMask = TSkinBitmap::FromDib(FireMask(t).ToDib1([](TRgb c) { return c.R > 127; }));

  // BackgroundKind must agree with the one background member filled in here. The colour is
  // averaged from the raster itself, before any JPEG loss, so it fits the picture it stands
  // beside.
  if (t.Background == TBackgroundArt::baVignette) {
    const TRaster picture = VignettePicture(t);
    s.BackgroundKind = kBackgroundJpeg;
    TJpegEncodeOptions options;
    options.Quality = 88;
    s.BackgroundJpeg = TSkinJpeg::FromBytes(EncodeJpeg(picture.ToDib24(), options));
    s.BackgroundColor = ToColor(Average(picture));
  } else {
    const TRaster tile = PatternTile(t);
    s.BackgroundKind = kBackgroundBitmap;
    s.BackgroundBitmap = TSkinBitmap::FromDib(tile.ToDib24());
    s.BackgroundColor = ToColor(Average(tile));
  }
  s.BackgroundStyle = t.BackgroundStyle;
  s.NormalFont = t.NormalFont;
  s.InfoFont = t.InfoFont;
  s.InfoRuleColor = t.InfoRuleColor;
  s.PrivateFont = t.PrivateFont;
  s.PrivateRuleColor = t.PrivateRuleColor;
  s.UrlFont = t.UrlFont;
  s.UrlHoverColor = t.UrlHoverColor;
  s.IcqFont = t.IcqFont;
  s.IcqHoverColor = t.IcqHoverColor;
  s.NameFont = t.NameFont;

  const TRaster normal = TrayBubble(t.IconFill, t.IconEdge, Rgb(255, 255, 255), 0.9);
  // The fill is darkened before it is turned grey, and the dots are dimmer and fainter too, so
  // this icon differs from the normal one in brightness as well as in hue.
  const TRaster disabled = TrayBubble(Grey(Scale(t.IconFill, 0.8)), Grey(t.IconEdge), Rgb(200, 200, 200), 0.6);
  const TRaster glow = TrayBubble(t.IconGlow, t.IconEdge, t.IconEdge, 0.9);
  const TRaster dim = TrayBubble(Scale(t.IconFill, 0.7), t.IconEdge, t.IconGlow, 1.0);
  s.TrayIcons = {normal.ToIco(), disabled.ToIco(), glow.ToIco(), dim.ToIco()};

  s.NoFace = TSkinBitmap::FromDib(NoFacePicture(t).ToDib24());
  s.MenuHot = TSkinBitmap::FromDib(MenuButton(t, true).ToDib24());
  s.MenuInactive = TSkinBitmap::FromDib(MenuButton(t, false).ToDib24());
  s.PopListHot = TSkinBitmap::FromDib(PopListButton(t, true).ToDib24());
  s.PopListInactive = TSkinBitmap::FromDib(PopListButton(t, false).ToDib24());
  s.ReadTo = TSkinField::sfEnd;
  return s;
}

}  // namespace art
