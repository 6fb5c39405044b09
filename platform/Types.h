// Basic value types of the class library: colours, points, rectangles, mouse and key state, events.
#pragma once

#include <cstdint>
#include <functional>

// 32-bit colour values as the program stores them: 0x00BBGGRR for plain colours, 0x80000000 + n for
// system colour n, clNone for "nothing" (inherit or draw nothing). Skin files keep them unchanged.
using TColor = uint32_t;

// The low byte is red and the third byte is blue, the reverse of the usual RRGGBB notation:
// clMaroon is 0x000080, red at half strength, and clNavy is 0x800000. Swap the outer bytes when
// copying a colour from a web page or a picture editor.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// This and clDefault have a non-zero top byte, so neither can equal a plain colour. IsSystemColor
// is false for both, so drawing code has to test for them separately.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The number added is the Windows system colour index as GetSysColor takes it: clBtnFace is
// 0x8000000F, index 15.
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clScrollBar = clSystemColor + 0;
constexpr TColor clBackground = clSystemColor + 1;
constexpr TColor clWindow = clSystemColor + 5;
constexpr TColor clWindowFrame = clSystemColor + 6;
constexpr TColor clMenu = clSystemColor + 4;
constexpr TColor clWindowText = clSystemColor + 8;
constexpr TColor clMenuText = clSystemColor + 7;
constexpr TColor clHighlight = clSystemColor + 13;
constexpr TColor clHighlightText = clSystemColor + 14;
constexpr TColor clBtnFace = clSystemColor + 15;
constexpr TColor clBtnShadow = clSystemColor + 16;
constexpr TColor clGrayText = clSystemColor + 17;
constexpr TColor clBtnText = clSystemColor + 18;
constexpr TColor clBtnHighlight = clSystemColor + 20;
constexpr TColor clInfoText = clSystemColor + 23;
constexpr TColor clInfoBk = clSystemColor + 24;

// Compares the top byte alone: 0x8000000F gives 0x80000000 and passes, while clNone gives
// 0x1F000000 and fails.
inline bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == clSystemColor; }

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

struct TSize {
  int cx = 0;
  int cy = 0;
};

// Right and Bottom lie just outside the rectangle. With Left 10 and Right 20 the width is 10 and
// the columns are 10 to 19. Edges are not sorted, so reversed ones give a negative width and
// contain no point.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // Leaving out the right and bottom edges means that two rectangles sharing an edge never both
  // claim a point.
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  friend bool operator==(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
  }
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
// The smallest rectangle holding both; an empty one (no width or no height) adds nothing.
inline TRect UnionOf(const TRect& a, const TRect& b) {
  if (a.Right <= a.Left || a.Bottom <= a.Top) return b;
  if (b.Right <= b.Left || b.Bottom <= b.Top) return a;
  return TRect{a.Left < b.Left ? a.Left : b.Left, a.Top < b.Top ? a.Top : b.Top,
               a.Right > b.Right ? a.Right : b.Right, a.Bottom > b.Bottom ? a.Bottom : b.Bottom};
}
inline TRect Bounds(int left, int top, int width, int height) {
  return TRect{left, top, left + width, top + height};
}

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Shift state as a bit set.
using TShiftState = unsigned;
// Each value is a bit of its own, so states combine with | and are tested with &: ssShift | ssCtrl
// is 5.
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// The virtual destructor lets an object be deleted through a TObject pointer, and makes
// dynamic_cast on an event's Sender possible.
class TObject {
public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// Modal results of forms.
using TModalResult = int;
// Zero stands for no result yet; 1 to 7 equal the Windows button codes IDOK to IDNO.
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
