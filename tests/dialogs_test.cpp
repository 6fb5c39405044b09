// The skinned dialogs and what they stand on: region masks from outside files, the memo, the combo box's
// colours, the dialogs' layout against the skin, their keys, captions, focus and lifetime.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "platform/CoolForm.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Text.h"
#include "tests/EnterAtLogin.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"
#include "tests/WindowCapture.h"
#include "windows/ComboFrm.h"
#include "windows/DlgFrm.h"

// Failures show rectangles as bounds.
std::ostream& operator<<(std::ostream& os, const TRect& r) {
  return os << "(" << r.Left << ", " << r.Top << ", " << r.Width() << " x " << r.Height() << ")";
}

namespace {

using quillotest::Capture;
using quillotest::TTempFolder;

// The break is already CR LF, so the memo must hand this text back unchanged, and the two
// languages give exactly two lines.
const char* const kQuestion = "Select your language\r\nВыбери язык";

// A borderless form away from the middle of the screen, where Xvfb keeps the pointer.
class TTestForm : public TForm {
public:
  // Without a border the client area is the whole window, so the sizes given here can be compared
  // directly with region boxes and client sizes.
  explicit TTestForm(int width = 400, int height = 300) {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(20, 20, width, height);
  }
};

using quillotest::SameBitmap;

TRect BoundsOf(const TWinControl& c) { return Bounds(c.Left(), c.Top(), c.Width(), c.Height()); }

// The region a window is shaped by: its kind (ERROR when the window has none) and its box.
struct TShape {
  int Kind;
  RECT Box;
};

TShape ShapeOf(HWND window) {
  // GetWindowRgn copies into a region that must already exist, so an empty one is made first, and
  // its handle wrapper frees it on return. With ERROR nothing was copied, and Box stays all zero.
  TGdiHandle<HRGN> region(CreateRectRgn(0, 0, 0, 0));
  TShape s{GetWindowRgn(window, region.Get()), RECT{}};
  if (s.Kind != ERROR) GetRgnBox(region.Get(), &s.Box);
  return s;
}

// Whether window a lies above window b.
bool IsAbove(HWND a, HWND b) {
  // GW_HWNDNEXT steps down the Z order, starting with the window just below a. Reaching b on the
  // way means a is higher; a window is not above itself.
  for (HWND h = GetWindow(a, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == b) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Region masks

std::string ProgramFile(const std::string& name) { return ExecutableFolder() + name; }

std::string GoodMask() {
  std::string bytes;
  // ADD_FAILURE marks the test as failed without stopping it, so a caller may still get an empty
  // string back here.
  if (!ReadFileBytes(ProgramFile("Mask2.msk"), 1 << 20, bytes)) ADD_FAILURE() << "Mask2.msk is not beside the test";
  return bytes;
}

// Appends the low byte first, as Windows lays out its structures: 0x120 becomes 20 01 00 00.
void Put32(std::string& b, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) b += static_cast<char>(v >> shift);
}

// Overwrites four bytes in place without changing the length, so at + 4 must not exceed the size
// of the string.
void Set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Goes from the high byte down, so that byte at ends up lowest. The cast to uint8_t matters: a
  // plain char of 0xFF could widen to -1 and set all the bits above it.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// A mask file of these rectangles, with a correct count and header.
std::string MaskOf(const std::vector<RECT>& rects) {
  std::string block;
  // The four leading fields of a RGNDATAHEADER: its own size of 32, the type 1 for rectangles,
  // their number, and their size at 16 bytes each. Two rectangles give 32, 1, 2, 32.
  for (uint32_t v : {32u, 1u, static_cast<uint32_t>(rects.size()), static_cast<uint32_t>(rects.size() * 16)})
    Put32(block, v);
  for (int i = 0; i < 4; ++i) Put32(block, 0);  // bounds: the rectangles are what counts
  for (const RECT& r : rects)
    for (LONG v : {r.left, r.top, r.right, r.bottom}) Put32(block, static_cast<uint32_t>(v));
  std::string file;
  // The leading count covers the block and not itself: two rectangles make a block of 32 + 32 = 64
  // bytes and a file of 68.
  Put32(file, static_cast<uint32_t>(block.size()));
  return file + block;
}

// The shipped mask with one 32-bit field changed.
std::string GoodMaskWith(size_t at, const std::function<uint32_t(uint32_t)>& change) {
  // The change is given the field's present value, so a case can be relative, such as one more
  // than the true count, without knowing the shipped mask's numbers.
  std::string b = GoodMask();
  Set32(b, at, change(Get32(b, at)));
  return b;
}

// Once a region is set on a window the system owns it and deletes it with the window. One mask can
// therefore serve two forms only by giving each its own copy, which is what destroying the first
// form puts to the test.
TEST(RegionMask, TheDialogMaskShapesWindowsWithCopiesAndKeepsItsOwnRegion) {
  const TRegionMask mask = TRegionMask::LoadFromFile(ProgramFile("Mask2.msk"));
  ASSERT_FALSE(mask.Empty()) << mask.Error();
  EXPECT_EQ(mask.Error(), "");
  auto first = std::make_unique<TTestForm>();
  TTestForm second;
  ASSERT_TRUE(mask.ApplyTo(first->Handle(), 400, 300));
  ASSERT_TRUE(mask.ApplyTo(second.Handle(), 400, 300));
  for (TForm* form : {static_cast<TForm*>(first.get()), static_cast<TForm*>(&second)}) {
    const TShape s = ShapeOf(form->Handle());
    EXPECT_EQ(s.Kind, COMPLEXREGION);
    EXPECT_EQ(s.Box.left, 0);
    EXPECT_EQ(s.Box.top, 0);
    EXPECT_EQ(s.Box.right, 400);
    EXPECT_EQ(s.Box.bottom, 300);
  }
  // A window that goes takes its copy with it; the mask's region stays whole.
  first.reset();
  RECT box;
  EXPECT_EQ(GetRgnBox(mask.Handle(), &box), COMPLEXREGION);
  // The corner lies outside and the middle inside, so the region that is left is still the cut
  // shape and not just some region with the right box.
  EXPECT_FALSE(PtInRegion(mask.Handle(), 0, 0));
  EXPECT_TRUE(PtInRegion(mask.Handle(), 200, 150));
}

TEST(RegionMask, DamagedOrUnfittingMasksLeaveTheWindowRectangular) {
  // Byte offsets in the file, in the order MaskOf writes: the leading count, then the header's
  // size, type and number of rectangles.
  const uint32_t kCount = 0, kHeaderSize = 4, kType = 8, kRects = 12;
  struct TCase {
    const char* Name;
    std::optional<std::string> File;  // none: the file does not exist
  };
  // Each case breaks one rule while the rest stays plausible. With 0x10000001 rectangles the size
  // is 0x100000010 bytes, which cut to 32 bits is 16, the size of a single rectangle, so a 32-bit
  // product would let it through. The corner mask ends at (150, 100) and so misses the middle of a
  // 400 x 300 window at (200, 150).
  const TCase cases[] = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"three bytes", std::string("\x24\x00\x00", 3)},
      {"count larger than the rest", GoodMaskWith(kCount, [](uint32_t n) { return n + 16; })},
      {"count smaller than the rest", GoodMaskWith(kCount, [](uint32_t n) { return n - 16; })},
      {"count 0xFFFFFFFF", GoodMaskWith(kCount, [](uint32_t) { return 0xFFFFFFFFu; })},
      {"header size garbage", GoodMaskWith(kHeaderSize, [](uint32_t) { return 0x2F2F2F2Fu; })},
      {"not rectangles", GoodMaskWith(kType, [](uint32_t) { return 2u; })},
      {"more rectangles than bytes", GoodMaskWith(kRects, [](uint32_t n) { return n + 1; })},
      {"rectangle count overflowing 32 bits", GoodMaskWith(kRects, [](uint32_t) { return 0x10000001u; })},
      {"no rectangles", MaskOf({})},
      {"only empty rectangles", MaskOf({{50, 50, 50, 250}, {60, 70, 300, 70}})},
      {"far away from the window", MaskOf({{5000, 5000, 5400, 5300}})},
      {"a corner without the window's middle", MaskOf({{0, 0, 150, 100}})},
      {"outside any window's coordinates", MaskOf({{0, 0, 0x40000000, 300}})},
      {"turned inside out", MaskOf({{400, 0, 0, 300}})},
      {"over the size limit", [] {
         // The leading count agrees with the number of bytes that follow, so a mismatch there
         // cannot be what turns this file down.
         std::string b;
         Put32(b, TRegionMask::MaxBytes + 1);
         return b + std::string(TRegionMask::MaxBytes + 1, '\0');
       }()},
  };
  TTempFolder dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File("damaged.msk");
    // All cases share one path, so what the case before wrote has to go, or a missing file would
    // not be missing. On the first pass there is nothing to delete, and the result is ignored.
    DeleteFileW(Cp1251ToWide(path).c_str());
    if (c.File) dir.Write("damaged.msk", *c.File);

    TTestForm form;
    // The form first gets a good shape. Only then does the failed load show that the old region is
    // taken off, rather than left in place by a load that gave up early.
    form.HandleNeeded();
    TCoolForm cool(form);
    ASSERT_TRUE(cool.LoadMask(ProgramFile("Mask2.msk"))) << cool.Error();
    ASSERT_EQ(ShapeOf(form.Handle()).Kind, COMPLEXREGION);

    EXPECT_FALSE(cool.LoadMask(path));
    EXPECT_EQ(ShapeOf(form.Handle()).Kind, ERROR);  // no region: the whole rectangle shows
    EXPECT_NE(cool.Error().find("damaged.msk"), std::string::npos) << cool.Error();
    // The same judgement before there is a window, and once it is created.
    TTestForm later;
    // No window exists yet while the mask is loaded and applied. It is created by the Handle()
    // call in the last check, which must not bring a shape with it.
    TCoolForm lateCool(later);
    EXPECT_FALSE(lateCool.LoadMask(path));
    EXPECT_FALSE(lateCool.Apply());
    EXPECT_EQ(ShapeOf(later.Handle()).Kind, ERROR);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Memo and combo box

TEST(Memo, KeepsEveryLineBreakAsCrLfWithAndWithoutItsWindow) {
  struct TCase {
    const char* Given;
    const char* Text;
    std::vector<std::string> Lines;
  };
  // A lone CR or LF becomes CR LF, and a pair stays one break: in "a\n\r\nb" the LF and the pair
  // make two breaks with an empty line between. A break at the end closes its line without opening
  // another, so "\r\r" is two empty lines, and an empty text has none.
  const TCase cases[] = {
      {"a\nb", "a\r\nb", {"a", "b"}},
      {"a\rb\r\n", "a\r\nb\r\n", {"a", "b"}},
      {"a\n\r\nb", "a\r\n\r\nb", {"a", "", "b"}},
      {"\r\r", "\r\n\r\n", {"", ""}},
      {kQuestion, kQuestion, {"Select your language", "Выбери язык"}},
      {"", "", {}},
  };
  // The rules must hold alike before the system control exists and when the text has gone through
  // it.
  for (bool window : {false, true}) {
    TTestForm form;
    TMemo memo(&form);
    if (window) memo.HandleNeeded();
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(window ? "window: " : "no window: ") + c.Given);
      memo.SetText(c.Given);
      EXPECT_EQ(memo.Text(), c.Text);
      EXPECT_EQ(memo.Lines(), c.Lines);
    }
    // SetLines puts breaks between the lines and none after the last, unlike a text that was given
    // with one at its end.
    memo.SetLines({"один", "", "two"});
    EXPECT_EQ(memo.Text(), "один\r\n\r\ntwo");
  }
}

TEST(Memo, WrapsAtWordsOnlyWhenAskedAndCentresItsLines) {
  const std::string sentence = "many short words that cannot all fit on one line of a narrow memo";
  for (bool wrap : {true, false}) {
    SCOPED_TRACE(wrap ? "wrapping" : "not wrapping");
    TTestForm form;
    TMemo memo(&form);
    memo.SetBounds(0, 0, 120, 100);
    memo.SetWordWrap(wrap);
    memo.SetText(sentence);
    // The system control counts lines as displayed. The sentence holds no break, so a count above
    // 1 can only come from wrapping.
    const LRESULT lines = SendMessageW(memo.Handle(), EM_GETLINECOUNT, 0, 0);
    if (wrap)
      EXPECT_GT(lines, 3);
    else
      EXPECT_EQ(lines, 1);
  }
  // Where the system control puts the first character of a short line.
  auto firstX = [](TAlignment alignment) {
    TTestForm form;
    TMemo memo(&form);
    memo.SetBounds(0, 0, 200, 60);
    memo.SetAlignment(alignment);
    memo.SetText("ab");
    // The position comes back packed, x in the low word and y in the high one. The cast to short
    // keeps the sign of an x left of the control's edge.
    return static_cast<int>(static_cast<short>(LOWORD(SendMessageW(memo.Handle(), EM_POSFROMCHAR, 0, 0))));
  };
  const int left = firstX(TAlignment::taLeftJustify), centred = firstX(TAlignment::taCenter);
  EXPECT_LT(left, 10);
  EXPECT_GT(centred, 80);
  EXPECT_LT(centred, 100);
}

TEST(Memo, ReadOnlyRefusesTypingAndTheBorderComesAndGoes) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    TTestForm form;
    TMemo memo(&form);
    memo.SetReadOnly(readOnly);
    memo.SetText("ab");
    // The character is sent straight to the control's window procedure, so neither the focus nor a
    // keyboard layout has a part in the result.
    SendMessageW(memo.Handle(), WM_CHAR, L'\x0416', 1);  // "Ж"
    EXPECT_EQ(memo.Text().find("Ж") != std::string::npos, !readOnly) << memo.Text();
  }
  TTestForm form;
  TMemo memo(&form);
  memo.SetBounds(0, 0, 150, 80);
  // The window is made before the border changes, so the changes have to reach a live control and
  // not just the styles it is created with.
  memo.HandleNeeded();
  EXPECT_LT(memo.ClientWidth(), 150);
  memo.SetBorder(false);
  // Without a border the client area equals the bounds exactly; with one it has to be narrower.
  EXPECT_EQ(memo.ClientWidth(), 150);
  EXPECT_EQ(memo.ClientHeight(), 80);
  memo.SetBorder(true);
  EXPECT_LT(memo.ClientWidth(), 150);
}

TEST(ComboBoxColours, TheFieldShowsTheControlsColourAndFontColour) {
  TTestForm form(300, 120);
  TComboBox combo(&form);
  combo.SetBounds(10, 10, 200, 0);
  combo.SetColor(static_cast<TColor>(0x203040));
  combo.Font().SetColor(static_cast<TColor>(0xE0F0FF));
  combo.AddItem("WWWWWW");
  combo.SetItemIndex(0);
  form.Show();
  combo.Repaint();
  const TBitmap shot = Capture(combo);
  // Colours hold red in the lowest byte, so the three tests of c are red, green and blue in turn.
  // The background must match exactly, while ink counts from 0xA0 up in all three channels, which
  // takes in smoothed glyph edges too.
  int back = 0, text = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width() / 2; ++x) {  // the field's text part, left of the button
      const TColor c = ColorToRGB(shot.Pixel(x, y));
      back += c == 0x203040;
      text += (c & 0xFF) >= 0xA0 && (c >> 8 & 0xFF) >= 0xA0 && (c >> 16 & 0xFF) >= 0xA0;
    }
  // Only half the width is scanned, so a fifth of the whole area means that two fifths of the
  // scanned part must be plain background.
  EXPECT_GT(back, shot.Height() * shot.Width() / 5);
  EXPECT_GT(text, 10);  // light ink: the default black text would have none
}

// ---------------------------------------------------------------------------------------------------------
// The dialogs

// A dialog that counts when it is gone.
template <class T>
class TWatched : public T {
public:
  // The counter is held by reference and must outlive the dialog. The fixture sees to that by
  // destroying the main window, and with it the open dialogs, in TearDown, while its own members
  // still exist.
  TWatched(TfrmChat& main, int& freed) : T(main), FFreed(freed) {}
  ~TWatched() override { ++FFreed; }

private:
  int& FFreed;
};

// The main window in a program folder of its own, with the shipped skin and dialog mask and a language
// file named in its settings.
class Dialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // The files must be in place before the main window is constructed on this folder. The
    // assertion at the end stops the test at once if the language table did not load, since the
    // caption checks depend on it.
    dir.CopyIn(ProgramFile("Default.skn"), "Default.skn");
    dir.CopyIn(ProgramFile("Mask2.msk"), "Mask2.msk");
    dir.Write("test.lan", "btn_ok=Да\r\nbtn_close=Нет\r\n");
    dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\n");
    main = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(main.get());
    main->FirstMainActivation = false;
    ASSERT_TRUE(main->HasLocalisation());
  }
  void TearDown() override {
    // Dialogs that were closed but still wait for the message loop are freed first, while the main
    // window they were built on is alive.
    Application->ProcessMessages();
    main.reset();  // frees the dialogs still open
    Application->SetMainForm(nullptr);
  }

  template <class T>
  T& Open() {
    // The caller does not own the dialog. It goes when it is closed and messages are processed,
    // through FreeForm, or with the main window, and the reference must not be used after that.
    return *Application->CreateForm<TWatched<T>>(*main, Freed);
  }
  // The combo dialog as the first start's language prompt sets it up, with the second entry selected.
  TfrmCombo& OpenLanguagePrompt() {
    // The list and OK start disabled, so both are enabled here. The two buttons are equally wide
    // and side by side, so doubling OK lets it fill the place of the hidden Cancel.
    TfrmCombo& dlg = Open<TfrmCombo>();
    dlg.txtQ.SetText(kQuestion);
    dlg.cmb.AddItem("russian.lan");
    dlg.cmb.AddItem("english.lan");
    dlg.btnCancel.SetVisible(false);
    dlg.btnOk.SetEnabled(true);
    dlg.btnOk.SetWidth(dlg.btnOk.Width() * 2);
    dlg.cmb.SetEnabled(true);
    dlg.cmb.SetItemIndex(1);
    return dlg;
  }
  // Runs the dialog modally; a loop that never ends fails the test instead of hanging the run.
  static TModalResult ShowModalGuarded(TForm& dlg) {
    constexpr TModalResult kStuck = -1;
    // The timer fires from the message loop that ShowModal itself runs, so after ten seconds it
    // can end that loop from inside with a result no real answer uses.
    TTimer watchdog;
    watchdog.SetInterval(10000);
    watchdog.OnTimer = [&dlg](TObject*) { dlg.SetModalResult(kStuck); };
    const TModalResult result = dlg.ShowModal();
    EXPECT_NE(result, kStuck) << "the dialog did not answer";
    return result;
  }

  TTempFolder dir;
  TdmChat dm;
  std::unique_ptr<TfrmChat> main;
  int Freed = 0;
};

// The layout depends on the size of these pieces and not on what they show, so a plain fill will
// do.
TBitmap Piece(int w, int h) {
  TBitmap b(w, h);
  b.Canvas().Brush().SetColor(clGray);
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

struct TFrame {
  int Left, Top, Right, Bottom;
};

// A side piece sets the frame by its width, a top or bottom piece by its height; the 4 is the
// other dimension.
void Dress(TGamePanel2& p, const TFrame& f) {
  p.SetBitmapLeft(Piece(f.Left, 4));
  p.SetBitmapTop(Piece(4, f.Top));
  p.SetBitmapRight(Piece(f.Right, 4));
  p.SetBitmapBottom(Piece(4, f.Bottom));
}

TEST_F(Dialogs, LayoutFollowsTheMainWindowsFrameAndButtons) {
  struct TCase {
    const char* Name;
    std::optional<TFrame> Frame;  // none: the shipped skin's
  };
  // Dress changes the main window for good, so the shipped skin has to come first. The four sides
  // of the uneven frame all differ, so a formula that takes the wrong side gives a wrong number.
  const TCase cases[] = {{"shipped skin", std::nullopt}, {"uneven frame", TFrame{3, 7, 5, 11}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Frame) Dress(main->GamePanel1, *c.Frame);
    const TGamePanel2& gp = main->GamePanel1;
    const int L = gp.FrameLeft(), T = gp.FrameTop(), R = gp.FrameRight(), B = gp.FrameBottom();
    // A side of zero width would drop out of the sums below and hide a mistake in them.
    ASSERT_GT(L * T * R * B, 0);
    const int buttonHeight = main->gbtn.BitmapTile().Height();
    ASSERT_GT(buttonHeight, 0);

    TfrmCombo& dlg = Open<TfrmCombo>();
    EXPECT_EQ(dlg.ClientWidth(), 400);
    EXPECT_EQ(dlg.ClientHeight(), 300);
    EXPECT_EQ(dlg.Width(), 400);  // borderless
    EXPECT_EQ(dlg.Image1.Left(), 0);
    EXPECT_EQ(dlg.Image1.Top(), 0);
    EXPECT_EQ(dlg.Image2.Left(), 0);
    EXPECT_EQ(dlg.Image2.Top(), 277);
    EXPECT_EQ(dlg.imgMove.Left(), 10);
    EXPECT_EQ(dlg.imgMove.Top(), 10);
    EXPECT_EQ(dlg.lblSB.Left(), 30);
    EXPECT_EQ(dlg.lblSB.Top(), 281);
    const int top = dlg.Image1.Height();
    EXPECT_EQ(BoundsOf(dlg.panBack), Bounds(0, top, 400, 277 - top));

    // For the frame 3, 7, 5, 11 the bar is 400 - 8 = 392 wide and half is (392 - 8) / 2 = 192. OK
    // covers 3 to 195 and Cancel 195 to 387, which leaves exactly the right side of 5.
    const int bar = 400 - L - R, half = (bar - L - R) / 2, barHeight = T + buttonHeight + B;
    EXPECT_EQ(BoundsOf(dlg.panButtons), Bounds(L, dlg.panBack.Height() - B - barHeight, bar, barHeight));
    EXPECT_EQ(BoundsOf(dlg.btnOk), Bounds(L, T, half, buttonHeight));
    EXPECT_EQ(BoundsOf(dlg.btnCancel), Bounds(L + half, T, half, buttonHeight));

    // The combo box chooses its own height, so it is read back, and the list panel is built round
    // it to end where the button panel begins.
    const int field = dlg.cmb.Height();
    EXPECT_EQ(BoundsOf(dlg.cmb), Bounds(L, T, 2 * half, field));
    EXPECT_EQ(BoundsOf(dlg.panLst), Bounds(L, dlg.panButtons.Top() - (T + field + B), L + 2 * half + R, T + field + B));
    const int question = T + 5;
    EXPECT_EQ(BoundsOf(dlg.panQ), Bounds(L, question, bar, dlg.panLst.Top() - question));
    const int inner = dlg.panQ.Height() - T - B;
    // With the uneven frame the memo starts at 3 + 32 + 5 = 40 and is 392 - 8 - 37 = 347 wide, so
    // it ends at 387, just before the frame's right side.
    EXPECT_EQ(BoundsOf(dlg.txtQ), Bounds(L + 32 + 5, T, bar - L - R - 32 - 5, inner));
    EXPECT_EQ(BoundsOf(dlg.imgQ), Bounds(L + 2, (dlg.panQ.Height() - 32) / 2, 32, 32));
    Application->FreeForm(&dlg);
  }
}

TEST_F(Dialogs, TheSkinIsCopiedFromTheMainWindowsTemplates) {
  const TGameButton& gbtn = main->gbtn;
  ASSERT_NE(gbtn.Color(), gbtn.HotTextColor());  // else the two hot colours below could not be told apart
  TfrmCombo& dlg = Open<TfrmCombo>();
  for (const TGameButton* b : {&dlg.btnOk, &dlg.btnCancel}) {
    EXPECT_TRUE(SameBitmap(b->BitmapTile(), gbtn.BitmapTile()));
    EXPECT_TRUE(SameBitmap(b->BitmapLeft(), gbtn.BitmapLeft()));
    EXPECT_TRUE(SameBitmap(b->BitmapBack(), gbtn.BitmapBack()));
    EXPECT_TRUE(b->Font().SameLook(gbtn.Font()));
    EXPECT_EQ(b->TextShadowColor(), gbtn.TextShadowColor());
  }
  // The hot text colour is where the buttons part: OK takes the template's hot colour, Cancel the
  // template's Color().
  EXPECT_EQ(dlg.btnOk.HotTextColor(), gbtn.HotTextColor());
  EXPECT_EQ(dlg.btnCancel.HotTextColor(), gbtn.Color());

  const TGamePanel2& gp = main->GamePanel1;
  for (const TGamePanel2* p : {&dlg.panBack, &dlg.panButtons, &dlg.panQ, &dlg.panLst}) {
    EXPECT_TRUE(SameBitmap(p->BitmapLeftTop(), gp.BitmapLeftTop()));
    EXPECT_TRUE(SameBitmap(p->BitmapRightBottom(), gp.BitmapRightBottom()));
    EXPECT_TRUE(SameBitmap(p->BitmapTop(), gp.BitmapTop()));
    EXPECT_TRUE(SameBitmap(p->BitmapRight(), gp.BitmapRight()));
  }
  EXPECT_TRUE(SameBitmap(dlg.panBack.BitmapTile(), gp.BitmapTile()));
  // The frame pieces go to all four panels, but the button panel gets no tile, unlike the back
  // panel.
  EXPECT_TRUE(dlg.panButtons.BitmapTile().Empty());

  EXPECT_TRUE(dlg.cmb.Font().SameLook(main->btnDropDown.Font()));
  EXPECT_EQ(dlg.cmb.Color(), main->btnDropDown.Color());
  TFont normal;
  dm.VLStyle1.TextStyles()[0].AssignTo(normal);
  EXPECT_TRUE(dlg.txtQ.Font().SameLook(normal));
  EXPECT_EQ(dlg.txtQ.Color(), dm.VLStyle1.Color());
}

TEST_F(Dialogs, ControlsStartAsDesigned) {
  // OK starts disabled in both dialogs, so whoever opens one has to enable it. The combo dialog
  // also hides lblSB, which the plain one shows.
  TfrmDlg& plain = Open<TfrmDlg>();
  EXPECT_FALSE(plain.btnOk.Enabled());
  EXPECT_TRUE(plain.btnCancel.Enabled());
  EXPECT_TRUE(plain.lblSB.Visible());
  TfrmCombo& combo = Open<TfrmCombo>();
  EXPECT_FALSE(combo.btnOk.Enabled());
  EXPECT_FALSE(combo.cmb.Enabled());
  EXPECT_FALSE(combo.lblSB.Visible());
  EXPECT_TRUE(combo.txtQ.ReadOnly());
  EXPECT_EQ(combo.txtQ.Alignment(), TAlignment::taCenter);
  EXPECT_FALSE(combo.txtQ.Border());
  EXPECT_EQ(combo.imgQ.Picture().Width(), 32);
  EXPECT_EQ(combo.imgQ.Picture().Height(), 32);
}

TEST_F(Dialogs, CaptionsComeFromTheLanguageTableOrStayAsDesigned) {
  struct TCase {
    const char* Name;
    bool Table, Combo;
    const char* Ok;
    const char* Cancel;
  };
  // The table holds both captions, yet the plain dialog takes only the Cancel one from it and
  // keeps "OK"; the combo dialog takes both.
  const TCase cases[] = {
      {"dialog with a table", true, false, "OK", "Нет"},
      {"combo with a table", true, true, "Да", "Нет"},
      {"dialog before the table exists", false, false, "OK", "Закрыть"},
      {"combo before the table exists", false, true, "OK", "Закрыть"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TInternatSettings> table;
    // Moving the table out leaves the main window with a null Internat while the dialog is
    // constructed. It is put back only if it was taken, so that the other cases do not lose
    // theirs.
    if (!c.Table) table = std::move(main->Internat);
    TfrmDlg& dlg = c.Combo ? static_cast<TfrmDlg&>(Open<TfrmCombo>()) : Open<TfrmDlg>();
    EXPECT_EQ(dlg.btnOk.Caption(), c.Ok);
    EXPECT_EQ(dlg.btnCancel.Caption(), c.Cancel);
    if (table) main->Internat = std::move(table);
    Application->FreeForm(&dlg);
  }
}

TEST_F(Dialogs, TheMaskShapesTheCentredDialogAndAMissingOneLeavesItRectangular) {
  TfrmDlg& shaped = Open<TfrmDlg>();
  // Creating the window is enough to shape it; it need not be shown.
  shaped.HandleNeeded();
  const TShape s = ShapeOf(shaped.Handle());
  EXPECT_EQ(s.Kind, COMPLEXREGION) << shaped.CoolForm1.Error();
  EXPECT_EQ(s.Box.right - s.Box.left, 400);
  EXPECT_EQ(s.Box.bottom - s.Box.top, 300);
  EXPECT_EQ(shaped.Left(), (GetSystemMetrics(SM_CXSCREEN) - 400) / 2);
  EXPECT_EQ(shaped.Top(), (GetSystemMetrics(SM_CYSCREEN) - 300) / 2);

  // The first dialog already has its region, so deleting the file affects only the next dialog,
  // which must still open and name the file in its error.
  ASSERT_TRUE(DeleteFileW(Cp1251ToWide(dir.File("Mask2.msk")).c_str()));
  TfrmDlg& plain = Open<TfrmDlg>();
  plain.Show();
  EXPECT_EQ(ShapeOf(plain.Handle()).Kind, ERROR);
  EXPECT_TRUE(IsWindowVisible(plain.Handle()));
  EXPECT_NE(plain.CoolForm1.Error().find("Mask2.msk"), std::string::npos) << plain.CoolForm1.Error();
}

TEST_F(Dialogs, AModalPromptIsAnsweredByKeys) {
  struct TCase {
    const char* Name;
    bool ToList;  // the key goes to the list (which has the focus), else to the dialog itself
    bool OkEnabled, CancelVisible;
    std::vector<WPARAM> Keys;
    TModalResult Result;
    bool CancelPressed;
  };
  // In the last case Enter must pass without effect, and the Esc behind it ends the loop. The
  // result mrCancel shows that Enter did not answer first.
  const TCase cases[] = {
      {"Enter in the list", true, true, false, {VK_RETURN}, mrOk, false},
      {"Enter to the dialog", false, true, false, {VK_RETURN}, mrOk, false},
      {"Esc without a Cancel button", true, true, false, {VK_ESCAPE}, mrCancel, false},
      {"Esc presses a visible Cancel", false, true, true, {VK_ESCAPE}, mrCancel, true},
      {"Enter does nothing while OK is disabled", true, false, false, {VK_RETURN, VK_ESCAPE}, mrCancel, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmCombo& dlg = OpenLanguagePrompt();
    dlg.btnOk.SetEnabled(c.OkEnabled);
    dlg.btnCancel.SetVisible(c.CancelVisible);
    bool cancelPressed = false;
    // Replacing the handler records the press, and the call inside still gives the dialog's own
    // answer, without which the loop would run on.
    dlg.btnCancel.OnClick = [&](TObject*) {
      cancelPressed = true;
      dlg.btnCancelClick();
    };
    const HWND target = c.ToList ? dlg.cmb.Handle() : dlg.Handle();
    // The keys are posted, not sent: ShowModal does not return until there is an answer, so they
    // must already be waiting in the queue when its loop starts.
    for (WPARAM key : c.Keys) PostMessageW(target, WM_KEYDOWN, key, 1);

    // The count is taken before the dialog runs. The later check against it is an ASSERT, because
    // if the dialog were already gone, reading its list would touch freed memory.
    const int freed = Freed;
    EXPECT_EQ(ShowModalGuarded(dlg), c.Result);
    EXPECT_EQ(cancelPressed, c.CancelPressed);
    // Still there to be read; freed once the message loop comes round.
    ASSERT_EQ(Freed, freed);
    ASSERT_EQ(dlg.cmb.ItemIndex(), 1);
    EXPECT_EQ(dlg.cmb.Item(1), "english.lan");
    Application->ProcessMessages();
    EXPECT_EQ(Freed, freed + 1);
  }
}

TEST_F(Dialogs, ClosingFreesTheDialogOnceItsMessageIsDone) {
  struct TCase {
    const char* Name;
    std::function<void(TfrmCombo&)> Close;
  };
  // Each way of closing runs inside a handler of the dialog or its button. Freeing it there would
  // destroy the object under its own running code, so the count may rise only after
  // ProcessMessages.
  const TCase cases[] = {
      {"Cancel button", [](TfrmCombo& d) { PressButton(d.btnCancel); }},
      {"OK button", [](TfrmCombo& d) {
         // OK starts disabled, so it has to be enabled before it can be pressed.
         d.btnOk.SetEnabled(true);
         PressButton(d.btnOk);
       }},
      {"Esc", [](TfrmCombo& d) { SendMessageW(d.Handle(), WM_KEYDOWN, VK_ESCAPE, 1); }},
      {"the system's close", [](TfrmCombo& d) { SendMessageW(d.Handle(), WM_CLOSE, 0, 0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmCombo& dlg = Open<TfrmCombo>();
    dlg.Show();
    const int freed = Freed;
    c.Close(dlg);
    EXPECT_EQ(Freed, freed);
    Application->ProcessMessages();
    EXPECT_EQ(Freed, freed + 1);
  }
}

TEST_F(Dialogs, TheListTakesTheFocusWhenItIsEnabled) {
  TfrmCombo& enabled = OpenLanguagePrompt();
  enabled.Show();
  Application->ProcessMessages();
  // GetFocus reports the focus of the calling thread, so windows of other programs do not disturb
  // this check.
  EXPECT_EQ(GetFocus(), enabled.cmb.Handle());
  Application->FreeForm(&enabled);

  TfrmCombo& disabled = Open<TfrmCombo>();
  disabled.Show();
  Application->ProcessMessages();
  // A disabled list cannot take the keys, so the dialog's own window keeps the focus and can still
  // answer them.
  EXPECT_EQ(GetFocus(), disabled.Handle());
}

TEST_F(Dialogs, ADialogThatLosesTheFocusComesBackToTheFront) {
  TfrmDlg& dlg = Open<TfrmDlg>();
  dlg.Show();
  Application->ProcessMessages();
  TTestForm other;
  other.Show();
  // Straight after Show the other form is active and on top. The dialog comes forward only when
  // the waiting messages are handled, so this state must be checked before ProcessMessages.
  ASSERT_EQ(GetActiveWindow(), other.Handle());
  ASSERT_TRUE(IsAbove(other.Handle(), dlg.Handle()));
  Application->ProcessMessages();
  EXPECT_TRUE(IsAbove(dlg.Handle(), other.Handle()));
  EXPECT_EQ(GetActiveWindow(), other.Handle());  // in front, without taking the focus back
}

TEST_F(Dialogs, DraggingTheHandleMovesTheDialog) {
  TfrmDlg& dlg = Open<TfrmDlg>();
  dlg.HandleNeeded();  // hidden: without a window manager Wine takes seconds to hide a window moved on screen
  const int left = dlg.Left(), top = dlg.Top();
  const HWND handle = dlg.imgMove.Handle();
  // The points are relative to the handle: from (4, 4) to (34, 14) is 30 across and 10 down.
  // Letting go at the same point must add nothing more.
  SendMessageW(handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  SendMessageW(handle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(34, 14));
  SendMessageW(handle, WM_LBUTTONUP, 0, MAKELPARAM(34, 14));
  EXPECT_EQ(dlg.Left(), left + 30);
  EXPECT_EQ(dlg.Top(), top + 10);
}

TEST_F(Dialogs, NoGdiHandlesLeakAcrossADialogsLife) {
  // One whole life, from opening to release. The last ProcessMessages is needed, since the closed
  // dialog still holds its handles until then.
  auto life = [&] {
    TfrmCombo& dlg = OpenLanguagePrompt();
    dlg.Show();
    dlg.Repaint();
    Application->ProcessMessages();
    PressButton(dlg.btnOk);
    Application->ProcessMessages();
  };
  life();  // what the system makes once per process
  const unsigned before = GdiObjectCount();
  // Three more lives must leave the count exactly as it was, so even one handle lost per dialog
  // shows.
  for (int i = 0; i < 3; ++i) life();
  EXPECT_EQ(GdiObjectCount(), before);
}

// The first start's language prompt, for people to look at (when QUILLO_SCREENS names a folder) and
// checked where the picture tells.
TEST_F(Dialogs, PictureOfTheLanguagePrompt) {
  main->Internat.reset();  // the prompt comes before any language is known
  TfrmCombo& dlg = OpenLanguagePrompt();
  dlg.cmb.SetItemIndex(0);
  dlg.Show();
  Application->ProcessMessages();
  dlg.Repaint();
  Application->ProcessMessages();
  const TBitmap shot = Capture(dlg);
  // The picture is written only when the variable is set; the checks below run either way.
  if (const char* folder = std::getenv("QUILLO_SCREENS"))
    shot.SaveToFile(std::string(folder) + "\\dialog-language.bmp");

  // The question picture, where imgQ is.
  const TPoint q = dlg.ScreenToClient(dlg.imgQ.ClientToScreen(TPoint{0, 0}));
  int differences = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      differences += ColorToRGB(shot.Pixel(q.X + x, q.Y + y)) != ColorToRGB(dlg.imgQ.Picture().Pixel(x, y));
  EXPECT_EQ(differences, 0);

  // The question's text is written centred in the memo.
  const TPoint m = dlg.ScreenToClient(dlg.txtQ.ClientToScreen(TPoint{0, 0}));
  const TColor paper = ColorToRGB(dlg.txtQ.Color());
  // The bounds start reversed, so the first ink pixel sets both of them, and a memo without ink
  // would keep -1 on the right.
  int inkLeft = dlg.txtQ.ClientWidth(), inkRight = -1, ink = 0;
  for (int y = 0; y < dlg.txtQ.ClientHeight(); ++y)
    for (int x = 0; x < dlg.txtQ.ClientWidth(); ++x)
      if (ColorToRGB(shot.Pixel(m.X + x, m.Y + y)) != paper) {
        ++ink;
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  EXPECT_GT(ink, 100);
  // Compares the empty margins on both sides: in a memo 300 wide, ink from 80 to 219 leaves 80 on
  // the left and 300 - 1 - 219 = 80 on the right. Four pixels of difference are allowed.
  EXPECT_NEAR(inkLeft, dlg.txtQ.ClientWidth() - 1 - inkRight, 4);

  // The title picture at the top, the bottom strip at the bottom.
  EXPECT_EQ(ColorToRGB(shot.Pixel(200, 5)), ColorToRGB(dlg.Image1.Picture().Pixel(200, 5)));
  // The bottom strip begins at 277, so row 290 of the dialog is row 13 of its picture.
  EXPECT_EQ(ColorToRGB(shot.Pixel(200, 290)), ColorToRGB(dlg.Image2.Picture().Pixel(200, 13)));
}

}  // namespace
