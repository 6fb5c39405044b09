// Contact sheet of a skin: every piece put together roughly as the chat window shows them, so that
// a generated (or edited) skin can be looked at as a whole.
//   skin_preview <skin file> <output .bmp>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "controls/TSGame.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/Text.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinIO.h"

namespace {

// The sheet is laid out with fixed offsets, so its size must hold them: the users list, the
// rightmost panel, ends at 16 + 560 + 240 = 816.
constexpr int kSheetWidth = 860;
constexpr int kSheetHeight = 600;

// The pieces run clockwise from the left edge. ToFrame fills them by position, so a change of
// order here must be repeated there.
struct TFrame {
  TBitmap Left, LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom;
};

TFrame ToFrame(const TSkinBorder& b) {
  return TFrame{ToBitmap(b.Left),  ToBitmap(b.LeftTop),     ToBitmap(b.Top),    ToBitmap(b.RightTop),
                ToBitmap(b.Right), ToBitmap(b.RightBottom), ToBitmap(b.Bottom), ToBitmap(b.LeftBottom)};
}

// Whole pieces are drawn from the top left of r, and the last ones may cross its right and bottom
// sides. Callers therefore pass a rectangle that covers the whole canvas. The piece must not be
// empty, because its size is the loop step.
void Tile(TCanvas& c, const TBitmap& piece, const TRect& r) {
  for (int y = r.Top; y < r.Bottom; y += piece.Height())
    for (int x = r.Left; x < r.Right; x += piece.Width()) c.Draw(x, y, piece);
}

// A panel as the skinned panels draw it: fill, tile, edges tiled from the origin, corners on top.
TBitmap Panel(int w, int h, const TFrame& f, const TBitmap* tile, TColor fill) {
  TBitmap panel(w, h);
  TCanvas& c = panel.Canvas();
  c.Brush().SetColor(fill);
  c.FillRect(Rect(0, 0, w, h));
  if (tile) Tile(c, *tile, Rect(0, 0, w, h));
  TileRow(c, f.Top, 0, w);
  TileRow(c, f.Bottom, h - f.Bottom.Height(), w);
  TileColumn(c, f.Left, 0, h);
  TileColumn(c, f.Right, w - f.Right.Width(), h);
  // Corners go on after the edges, because the edge strips run the full width and height and would
  // otherwise paint over them.
  c.Draw(0, 0, f.LeftTop);
  c.Draw(0, h - f.LeftBottom.Height(), f.LeftBottom);
  c.Draw(w - f.RightBottom.Width(), h - f.RightBottom.Height(), f.RightBottom);
  c.Draw(w - f.RightTop.Width(), 0, f.RightTop);
  return panel;
}

// A colour of clNone keeps the font's own colour. The brush is clear while the letters are drawn,
// so the background shows between them, and solid again afterwards because later FillRect calls
// depend on it.
void Text(TCanvas& c, int x, int y, const TSkinFont& font, const std::string& text, TColor colour = clNone) {
  c.Font() = ToFont(font);
  if (colour != clNone) c.Font().SetColor(colour);
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.TextOut(x, y, text);
  c.Brush().SetStyle(TBrushStyle::bsSolid);
}

// A skin turns a rule off by giving it the colour clNone.
void Rule(TCanvas& c, int x1, int x2, int y, TColor colour) {
  if (colour == clNone) return;
  c.Pen().SetColor(colour);
  c.MoveTo(x1, y);
  c.LineTo(x2, y);
}

// The log: background picture placed by its style, then a few lines of every kind.
void DrawLog(TCanvas& c, const TRect& r, const TSkinFile& s) {
  c.Brush().SetColor(s.BackgroundColor);
  c.FillRect(r);
  // Stays empty when the background kind is neither JPEG nor bitmap, and the log then keeps its
  // plain colour.
  TBitmap picture;
  if (s.BackgroundKind == kBackgroundJpeg) picture = ToBitmap(s.BackgroundJpeg.Picture());
  if (s.BackgroundKind == kBackgroundBitmap) picture = ToBitmap(s.BackgroundBitmap);
  if (!picture.Empty()) {
    // Only the low byte selects the placement, so 0x0104 counts as 4. Style 1 stretches, 2 and 3
    // tile, 4 centres, and other values leave the picture out.
    const int style = s.BackgroundStyle & 0xFF;
    if (style == 1) c.StretchDraw(r, picture);
    else if (style == 2 || style == 3) {
      // Tiling goes through a bitmap of the log's size, which cuts off the overhanging pieces.
      // Drawn straight onto c they would cover the frame that Panel has already painted.
      TBitmap area(r.Width(), r.Height());
      Tile(area.Canvas(), picture, Rect(0, 0, r.Width(), r.Height()));
      c.Draw(r.Left, r.Top, area);
    } else if (style == 4) {
      c.Draw(r.Left + (r.Width() - picture.Width()) / 2, r.Top + (r.Height() - picture.Height()) / 2, picture);
    }
  }
  static const TColor kNameColours[6] = {clAqua, clWhite, clFuchsia, clYellow, clLime, clRed};
  static const char* const kNames[6] = {"Аквамарин", "Снежок", "Фуксия", "Лимон", "Лайм", "Рубин"};
  static const char* const kLines[6] = {"Привет всем! Как дела?", "Отлично, а у тебя?",
                                        "Кто-нибудь видел новый фильм?", "Да, вчера. Очень понравился.",
                                        "Всем доброго вечера :)", "Ёжик в тумане - лучший мультфильм!"};
  int y = r.Top + 8;
  const int x = r.Left + 10;
  Rule(c, x, r.Right - 10, y, s.InfoRuleColor);
  Text(c, x + 4, y + 3, s.InfoFont, "*** Аквамарин входит в канал \"Общий\"");
  y += 22;
  Rule(c, x, r.Right - 10, y, s.InfoRuleColor);
  y += 8;
  for (int i = 0; i < 6; ++i) {
    const std::string name = std::string(kNames[i]) + ": ";
    Text(c, x, y, s.NameFont, name, kNameColours[i]);
    // TextWidth measures with the font the canvas holds, so the name font has to be in place
    // before the width that positions the message is taken.
    c.Font() = ToFont(s.NameFont);
    const int w = c.TextWidth(name);
    Text(c, x + w, y, s.NormalFont, kLines[i]);
    y += 20;
  }
  TSkinFont italic = s.NormalFont;
  // The flag is flipped rather than set, so this line differs from the others even when the skin's
  // normal font is already italic.
  italic.Italic = !italic.Italic;
  Text(c, x, y, italic, "Курсив: так выглядят заметки в стиле 13");
  y += 24;
  Rule(c, x, r.Right - 10, y, s.PrivateRuleColor);
  Text(c, x, y + 3, s.NameFont, "Лимон: ", clYellow);
  c.Font() = ToFont(s.NameFont);
  Text(c, x + c.TextWidth("Лимон: "), y + 3, s.PrivateFont, "(лично) Зайди в приват, есть разговор");
  y += 24;
  Rule(c, x, r.Right - 10, y, s.PrivateRuleColor);
  y += 6;
  Text(c, x, y, s.NormalFont, "Ссылка:");
  c.Font() = ToFont(s.NormalFont);
  // The measured string has a trailing space that the drawn label lacks; that space is the gap
  // before the link. The link and the ICQ number below are spaced the same way.
  int lx = x + c.TextWidth("Ссылка: ");
  Text(c, lx, y, s.UrlFont, "http://quillo.example/chat");
  c.Font() = ToFont(s.UrlFont);
  lx += c.TextWidth("http://quillo.example/chat  ");
  Text(c, lx, y, s.UrlFont, "(под мышью)", s.UrlHoverColor);
  y += 20;
  Text(c, x, y, s.NormalFont, "ICQ:");
  c.Font() = ToFont(s.NormalFont);
  Text(c, x + c.TextWidth("ICQ: "), y, s.IcqFont, "123456789");
  y += 20;
  TSkinFont error = s.InfoFont;
  error.Color = clRed;
  Text(c, x, y, error, "Ошибка: соединение разорвано");
}

// A still flame through the logo mask, in the skin's fire palette (the ramp of the fire control).
TBitmap StillFire(const TSkinFile& s, int w, int h) {
  // Indices 0 to 15 and 240 to 255 stay black, since the ramp below fills 239 down to 16.
  std::vector<TColor> palette(256, clBlack);
  int r = s.FireRed, g = s.FireGreen, b = s.FireBlue;
  for (int i = 239; i >= 16; --i) {
    // The cap applies to the stored colour and not to the running value, so a start above 255
    // holds full brightness for longer: 300 gives 255 down to index 228 and 252 at index 227. A
    // start of 255 reaches 0 at index 175.
    palette[i] = TColor(std::min(r, 255)) | TColor(std::min(g, 255)) << 8 | TColor(std::min(b, 255)) << 16;
    r = r < 4 ? 0 : r - 4;
    g = g < 4 ? 0 : g - 4;
    b = b < 4 ? 0 : b - 4;
  }
  const bmp::TDib mask = s.FireMask.Decode();
  TBitmap fire(w, h);
  TCanvas& c = fire.Canvas();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Runs from 0 on the bottom row to just under 1 on the top row, so the flame is hottest at
      // the bottom.
      const double up = double(h - 1 - y) / h;
      const double flicker = 0.5 + 0.5 * std::sin(x * 0.7 + y * 0.3) * std::cos(x * 0.23 - y * 0.5);
      // The bottom row gets 239 whatever the flicker. On the top row of a 60 pixel flame the first
      // term is about 27 and the flicker takes away up to 39, so the result can be negative and
      // needs the clamp before it indexes the palette.
      int heat = static_cast<int>(239 * (1 - up * 0.9) - 40 * flicker * up);
      heat = std::clamp(heat, 0, 239);
      bool lit = true;
      // Pixels beyond the mask, or all of them when the mask is empty, count as lit. Inside it the
      // low colour byte decides, so white is lit and black is not.
      if (!mask.Empty() && x < mask.Width && y < mask.Height) lit = (bmp::PixelRGB(mask, x, y) & 0xFF) > 127;
      c.SetPixel(x, y, lit ? palette[heat] : clBlack);
    }
  return fire;
}

// Each element is read as a complete icon file. Its picture is shown at 32 pixels with a 16 pixel
// copy below, and the next one starts 40 pixels to the right.
void DrawIcons(TCanvas& c, int x, int y, const std::vector<TSkinBytes>& icons) {
  for (const TSkinBytes& ico : icons) {
    // The directory entry says where the single image lies.
    const uint32_t size = ico[14] | ico[15] << 8 | ico[16] << 16 | uint32_t(ico[17]) << 24;
    // The file header takes 6 bytes and the directory entry 16. Within the entry the size is at
    // byte 8 and the offset at byte 12, hence 14 and 18 here, low byte first.
    const uint32_t offset = ico[18] | ico[19] << 8 | ico[20] << 16 | uint32_t(ico[21]) << 24;
    HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(ico.data() + offset), size, TRUE, 0x00030000, 16, 16,
                                          LR_DEFAULTCOLOR);
    // An icon that Windows can't create leaves a gap, because x still advances.
    if (icon) {
      DrawIconEx(c.Handle(), x, y, icon, 32, 32, 0, nullptr, DI_NORMAL);
      DrawIconEx(c.Handle(), x + 8, y + 36, icon, 16, 16, 0, nullptr, DI_NORMAL);
      // The handle belongs to this loop and has to be released once both copies are drawn.
      DestroyIcon(icon);
    }
    x += 40;
  }
}

// Each panel is built in a bitmap of its own, in its own coordinates, and then copied to the
// sheet. The background panel must come first, as it covers the whole sheet.
void RenderSheet(const TSkinFile& s, const std::string& outFile) {
  const TFrame frame1 = ToFrame(s.Border1), frame2 = ToFrame(s.Border2);
  const TBitmap tile = ToBitmap(s.Border2Tile);
  TBitmap sheet(kSheetWidth, kSheetHeight);
  TCanvas& c = sheet.Canvas();
  c.Draw(0, 0, Panel(kSheetWidth, kSheetHeight, frame2, &tile, clBlack));

  // Log panel with border 1, and the users list beside it joined by the junction pieces.
  const int logW = 560, logH = 340, top = 16, left = 16;
  TBitmap log = Panel(logW, logH, frame1, nullptr, s.BackgroundColor);
  // The thickness of the left and top edges is where the content starts, so DrawLog stays clear of
  // the frame.
  const int inL = frame1.Left.Width(), inT = frame1.Top.Height();
  DrawLog(log.Canvas(), Rect(inL, inT, logW - frame1.Right.Width(), logH - frame1.Bottom.Height()), s);
  c.Draw(left, top, log);

  // The list borrows the log's frame but replaces its left side: junction pieces for the two left
  // corners and the log's right edge piece between them.
  TFrame users = frame1;
  users.LeftTop = ToBitmap(s.UpperJunction);
  users.LeftBottom = ToBitmap(s.LowerJunction);
  users.Left = frame1.Right;
  const int usersW = 240;
  TBitmap list = Panel(usersW, logH, users, nullptr, s.EntryColor);
  TImageList faces(40, 40);
  faces.Add(ToBitmap(s.NoFace));
  const TBitmap rowEnd = ToBitmap(s.RowEnd), rowTile = ToBitmap(s.RowTile);
  const TBitmap selEnd = ToBitmap(s.RowSelectedEnd), selTile = ToBitmap(s.RowSelectedTile);
  const TFont rowFont = ToFont(s.RowFont);
  TFont chosen = rowFont;
  chosen.SetColor(s.RowPrivateColor);
  static const char* const kPeople[] = {"Аквамарин", "Снежок", "Фуксия (выбран)", "Лимон", "Лайм", "Рубин"};
  // The row height comes from the skin's row end picture, and the width is what the two side edges
  // leave free.
  const int rowH = rowEnd.Height(), rowW = usersW - users.Left.Width() - users.Right.Width();
  for (int i = 0; i < 6; ++i) {
    // Row 1 shows the selected pieces and row 2 the private colour, so the two looks can be judged
    // separately.
    const bool selected = i == 1;
    const TRect row = Bounds(users.Left.Width(), users.Top.Height() + i * rowH, rowW, rowH);
    // Stops before a row that would cross the bottom edge. With 6 pixel edges and 60 pixel rows,
    // row 4 ends at 306 and fits, while row 5 would end at 366, past 334.
    if (row.Bottom > logH - users.Bottom.Height()) break;
    DrawGameItem(&faces, 0, 0, rowW, rowH, row, s.EntryColor, s.RowFont.Color, clNone, list.Canvas(), nullptr,
                 selected ? selTile : rowTile, selected ? selEnd : rowEnd, kPeople[i], i == 2 ? chosen : rowFont,
                 selected, false, nullptr, -1, nullptr, -1, -1);
  }
  c.Draw(left + logW, top, list);

  // Entry panel (border 2) with the popup button, and the logo panel with a still flame.
  const int entryTop = top + logH + 10;
  TBitmap entry = Panel(560, 44, frame2, nullptr, s.EntryColor);
  TCanvas& e = entry.Canvas();
  e.Brush().SetColor(s.EntryColor);
  // Filling the inside again covers whatever the corner pieces painted beyond the thickness of the
  // edges.
  e.FillRect(Rect(frame2.Left.Width(), frame2.Top.Height(), 560 - frame2.Right.Width(), 44 - frame2.Bottom.Height()));
  Text(e, 16, 14, s.EntryFont, "Пишу сообщение в чат...");
  const TBitmap popHot = ToBitmap(s.PopListHot), popOff = ToBitmap(s.PopListInactive);
  // Both popup pictures are placed by the size of the hot one, so they line up when the two are
  // equally large. Their left sides are 22 pixels apart.
  e.Draw(560 - frame2.Right.Width() - popHot.Width() - 26, (44 - popHot.Height()) / 2, popOff);
  e.Draw(560 - frame2.Right.Width() - popHot.Width() - 4, (44 - popHot.Height()) / 2, popHot);
  c.Draw(left, entryTop, entry);

  const int fireW = 94, fireH = 60;
  // The edge thickness is added to the flame's size, so the flame exactly fills the inside of the
  // logo panel.
  const int logoW = fireW + frame2.Left.Width() + frame2.Right.Width();
  const int logoH = fireH + frame2.Top.Height() + frame2.Bottom.Height();
  TBitmap logo = Panel(logoW, logoH, frame2, nullptr, clBlack);
  logo.Canvas().Draw(frame2.Left.Width(), frame2.Top.Height(), StillFire(s, fireW, fireH));
  c.Draw(left + logW + 10, entryTop, logo);

  // Buttons: normal, hot, cancel hot, pressed; then the menu button with its picture.
  const TBitmap btnEnd = ToBitmap(s.ButtonEnd), btnTile = ToBitmap(s.ButtonTile);
  const TFont btnFont = ToFont(s.ButtonFont);
  const int by = entryTop + 56, bh = btnEnd.Height();
  const char* const kButtons[] = {"Войти", "Настройки", "Отмена", "Выход"};
  for (int i = 0; i < 4; ++i) {
    // A step of 112 leaves 8 pixels between buttons. The fourth ends at left + 440, just before
    // the menu buttons at left + 450.
    const TRect r = Bounds(left + i * 112, by, 104, bh);
    const TColor hot = i == 2 ? s.ButtonCancelHotColor : s.ButtonHotColor;
    DrawGameItem(nullptr, -1, i == 3 ? 2 : 0, 104, bh, r, s.EntryColor, hot, s.ButtonShadowColor, c, &tile, btnTile,
                 btnEnd, kButtons[i], btnFont, i == 1 || i == 2, i == 3, nullptr, -1, nullptr, -1, -1);
  }
  const TBitmap menuHot = ToBitmap(s.MenuHot), menuOff = ToBitmap(s.MenuInactive);
  for (int i = 0; i < 2; ++i) {
    // Room for the picture plus one end piece on each side; the picture is drawn afterwards, right
    // after the left end piece, on top of the finished button.
    const int w = menuHot.Width() + 2 * btnEnd.Width();
    const TRect r = Bounds(left + 450 + i * (w + 8), by, w, bh);
    DrawGameItem(nullptr, -1, 0, w, bh, r, s.EntryColor, s.ButtonHotColor, clNone, c, &tile, btnTile, btnEnd, "",
                 btnFont, false, false, nullptr, -1, nullptr, -1, -1);
    c.Draw(r.Left + btnEnd.Width(), r.Top + (bh - menuHot.Height()) / 2, i ? menuHot : menuOff);
  }

  // Drop-down list look, the no-face picture, the tray icons.
  const int my = by + bh + 14;
  c.Brush().SetColor(s.ComboColor);
  c.FillRect(Bounds(left, my, 200, 22));
  // The byte 0x97 is the long dash in Windows-1251. The space after it also ends the hex escape.
  Text(c, left + 6, my + 4, s.ComboFont, "Канал: Общий  \x97  список");
  c.Draw(left + 220, my - 6, ToBitmap(s.NoFace));
  DrawIcons(c, left + 280, my - 6, s.TrayIcons);
  sheet.SaveToFile(outFile);
}

}  // namespace

// Exit codes: 0 when the sheet was written, 1 when reading or drawing threw an exception, 2 for a
// wrong number of arguments.
int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skin_preview <skin file> <output .bmp>\n");
    return 2;
  }
  try {
    TSkinFile skin;
    ReadSkinFile(WideToCp1251(argv[1]), skin);
    RenderSheet(skin, WideToCp1251(argv[2]));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skin_preview: %s\n", e.what());
    return 1;
  }
}
