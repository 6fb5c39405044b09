// The main window's small secondary windows: the pop-up list of recent lines, the search prompt and the keyhole.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/Graphics.h"
#include "tests/WirePayloads.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"
#include "tests/WindowCapture.h"
#include "windows/BriefFrm.h"
#include "windows/PopListFrm.h"
#include "windows/SearchFrm.h"

namespace {

// Builds a real main window in a temporary program folder, drives its pop-up list, search prompt
// and keyhole through their handlers, and reads the results back from the controls. InputAndSearch
// creates the window and makes it the application's main form. Search adds four log lines and
// catches message boxes, while Keyhole adds a session with a scripted peer and feeds frames to the
// window directly. The derived constructors rely on the window the base has already made, and
// their destructors undo the hook or the connection before the base frees it. Tests pump the
// message queue where closing or replacing a window has to be finished before they look.
class InputAndSearch : public ::testing::Test {
protected:
  InputAndSearch() {
    dir.CopyIn(ExecutableFolder() + "Mask2.msk", "Mask2.msk");
    // The window is given the folder here, so the mask file is copied in first.
    main = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(main.get());
    // Cleared before Show, so the window is already past its first activation when it appears.
    main->FirstMainActivation = false;
    main->Show();
  }
  ~InputAndSearch() override {
    // Messages still queued are handled while the window they are meant for exists. Only then is
    // it freed, and the application's plain pointer to it is cleared last.
    Application->ProcessMessages();
    main.reset();
    Application->SetMainForm(nullptr);
  }
  std::vector<std::string> History() const {
    std::vector<std::string> lines;
    for (int i = 0; i < main->PopList->lst.Count(); ++i) lines.push_back(main->PopList->lst.Item(i));
    return lines;
  }
  // What the main window does with every line the user sends.
  void Say(const std::string& text) { main->PopList->AddToHistory(text); }

  // The language texts the tests compare with. %s takes the person's name, so an arrival of "Ваня"
  // reads "Ваня заходит".
  quillotest::TProgramFolder dir{"keyholeenteredmsg=%s заходит\r\nkeyholeleavemsg=%s уходит\r\nfnd_prompt=Что ищем?\r\nbtn_find=Найти\r\nbtn_close=Закрыть\r\nfnd_notfound=нет\r\n"};
  TdmChat dm;
  // Declared after dir and dm, which it is built from, so that they outlive it.
  std::unique_ptr<TfrmChat> main;
};

TEST_F(InputAndSearch, TheHistoryKeepsTheNewest21NewestFirstAndSwapsARepeatedLine) {
  ASSERT_TRUE(main->PopList);
  // Four more than the list holds: of 25 lines the first four drop out, which leaves 25 down to 5,
  // 21 entries.
  for (int n = 1; n <= 25; ++n) Say("строка " + std::to_string(n));
  std::vector<std::string> expected;
  for (int n = 25; n >= 5; --n) expected.push_back("строка " + std::to_string(n));
  EXPECT_EQ(History(), expected);

  Say("строка 25");  // already first: nothing changes
  EXPECT_EQ(History(), expected);
  Say("строка 10");  // swaps with the first entry
  std::swap(expected[0], expected[15]);
  EXPECT_EQ(History(), expected);
}

TEST_F(InputAndSearch, ThePopListSitsUnderTheInputPanelOrAboveItNearTheScreensBottom) {
  TfrmPopList& pop = *main->PopList;
  pop.PopUp();
  // Empty: one row and a half asked for, and the list keeps whole rows.
  EXPECT_EQ(pop.lst.Height(), TfrmPopList::kRowHeight);
  EXPECT_EQ(pop.ClientHeight(), pop.lst.Height());
  EXPECT_EQ(pop.lst.ItemIndex(), -1);
  for (int n = 1; n <= 25; ++n) pop.AddToHistory("строка " + std::to_string(n));

  main->SetBounds(20, 20, main->Width(), main->Height());
  pop.PopUp();
  // Ten rows is the limit of the height, although the list now holds 21 entries.
  EXPECT_EQ(pop.lst.Height(), 10 * TfrmPopList::kRowHeight);
  EXPECT_EQ(pop.lst.Width(), main->panText.Width());
  EXPECT_EQ(pop.lst.ItemIndex(), 0);
  // Left and Top are relative to the panel's parent, so the parent converts them to the screen
  // coordinates in which the pop-up is placed.
  const TPoint panel = main->panText.Parent()->ClientToScreen(TPoint{main->panText.Left(), main->panText.Top()});
  EXPECT_EQ(pop.Left(), panel.X);
  EXPECT_EQ(pop.Top(), panel.Y + main->panText.Height());

  // With the input panel at the screen's bottom the list opens upwards.
  main->SetBounds(20, Screen->Height() - main->Height(), main->Width(), main->Height());
  // Measured again, because the main window has moved since the first reading.
  const TPoint low = main->panText.Parent()->ClientToScreen(TPoint{main->panText.Left(), main->panText.Top()});
  pop.PopUp();
  // The list's lower edge meets the panel's upper edge. Where the space above is too small, the
  // top stays at 0 instead of going off the screen.
  EXPECT_EQ(pop.Top(), std::max(0, low.Y - pop.Height()));
}

TEST_F(InputAndSearch, AltDownOpensTheListAndEnterPutsTheEntryBack) {
  Say("первая");
  Say("вторая");
  uint16_t key = VK_DOWN;
  main->txtKeyDown(key, ssAlt);
  TfrmPopList& pop = *main->PopList;
  ASSERT_TRUE(pop.Visible());
  // The newest line is at index 0, so index 1 is "первая", the older of the two.
  pop.lst.SetItemIndex(1);
  key = VK_RETURN;
  // The handler is called directly with no modifier keys, so the test does not depend on keyboard
  // focus.
  CallEvent(pop.OnKeyDown, &pop, key, TShiftState{0});
  EXPECT_EQ(main->txt.Text(), "первая");
  EXPECT_FALSE(pop.Visible());

  // The button is the second way to open the list. Escape then has to close it and leave the input
  // as Enter filled it above.
  main->btnPopListClick();
  ASSERT_TRUE(pop.Visible());
  key = VK_ESCAPE;
  CallEvent(pop.OnKeyDown, &pop, key, TShiftState{0});
  EXPECT_FALSE(pop.Visible());
  EXPECT_EQ(main->txt.Text(), "первая");
}

// ---------------------------------------------------------------------------------------------------------
// Search

class Search : public InputAndSearch {
protected:
  Search() {
    for (const char* line : {"Маша: привет", "Петя: где тут кофе?", "Ваня: кофе на кухне", "Оля: спасибо"})
      main->vl.AppendParagraph(line, 0);
    main->vl.LayoutAll();
    // Records the text and answers OK at once, so a message box cannot stop the test. A box
    // without the error icon counts as a failure.
    Application->MessageBoxHook = [this](const std::string& text, const std::string&, unsigned flags) {
      Boxes.push_back(text);
      EXPECT_TRUE(flags & MB_ICONERROR);
      return IDOK;
    };
  }
  // The hook refers to this object, so it is replaced before Boxes is destroyed and before the
  // base destructor pumps messages.
  ~Search() override { Application->MessageBoxHook = quillotest::UnexpectedBox; }
  TfrmSearch& Open() {
    EXPECT_EQ(main->SearchWindow, nullptr);
    // The form enters itself in the main window's SearchWindow while it is created. The checks
    // around this call show that the pointer was empty before and names the new form after.
    auto* w = Application->CreateForm<TfrmSearch>(*main);
    EXPECT_EQ(main->SearchWindow, w);
    return *w;
  }
  std::vector<std::string> Boxes;
};

TEST_F(Search, StartsWithAQuestionMarkAndTheLanguagesTexts) {
  TfrmSearch& w = Open();
  EXPECT_EQ(w.txt.Text(), "?");
  EXPECT_EQ(w.txtPrompt.Text(), "Что ищем?");
  EXPECT_EQ(w.btnOk.Caption(), "Найти");
  EXPECT_TRUE(w.btnOk.Enabled());
  EXPECT_EQ(w.txt.MaxLength(), 300);
  // Stacked above the buttons: the field, and over it the prompt.
  EXPECT_EQ(w.panTxt.Top() + w.panTxt.Height(), w.panButtons.Top());
  EXPECT_EQ(w.panPrompt.Top() + w.panPrompt.Height(), w.panTxt.Top());
  EXPECT_EQ(w.panPrompt.Width(), w.panButtons.Width());
}

TEST_F(Search, FindsOnwardsWrapsOnceAndSaysWhenNothingIsThere) {
  TfrmSearch& w = Open();
  // The query is in capitals and the log in small letters: case is ignored, and the selected text
  // keeps the log's spelling.
  w.txt.SetText("КОФЕ");
  w.btnOkClick();
  ASSERT_TRUE(main->vl.HasSelection());
  EXPECT_EQ(main->vl.GetSelectionText(), "кофе");
  EXPECT_EQ(main->vl.SelectionAnchor().Line, 1);
  w.btnOkClick();
  EXPECT_EQ(main->vl.SelectionAnchor().Line, 2);
  // Past the last one the search starts again from the top, once.
  w.btnOkClick();
  EXPECT_EQ(main->vl.SelectionAnchor().Line, 1);
  EXPECT_TRUE(Boxes.empty());

  // A text above the selection only is found by the wrapped search.
  w.txt.SetText("маша");
  w.btnOkClick();
  EXPECT_EQ(main->vl.SelectionAnchor().Line, 0);
  EXPECT_TRUE(Boxes.empty());

  w.txt.SetText("чай");
  w.btnOkClick();
  // One box only, after the wrapped search has failed as well. The earlier searches added none,
  // even those that had to wrap.
  EXPECT_EQ(Boxes, std::vector<std::string>{"нет"});
}

TEST_F(Search, WithoutASelectionALogScrolledToItsEndIsSearchedFromTheTopToo) {
  for (int n = 0; n < 80; ++n) main->vl.AppendParagraph("строка " + std::to_string(n), 0);
  main->vl.LayoutAll();
  // Without a selection there is nothing to continue from, so the starting point has to come from
  // elsewhere.
  main->vl.DropSelection();
  // 1 << 20 is far more than 84 short lines need, so the view stops at the end of the log.
  main->vl.SetVScrollPos(1 << 20);
  ASSERT_GT(main->vl.VPos(), 0);  // the view is at the end, the first lines above it
  TfrmSearch& w = Open();
  w.txt.SetText("петя");
  w.btnOkClick();
  EXPECT_TRUE(Boxes.empty());
  ASSERT_TRUE(main->vl.HasSelection());
  EXPECT_EQ(main->vl.SelectionAnchor().Line, 1);
}

TEST_F(Search, ClosingFreesTheWindowAndTheMainWindowForgetsIt) {
  // One whole life of the window. It is painted before it closes so that its drawing objects
  // really get made, and the queue is pumped after the click before the pointer is checked.
  auto life = [&] {
    TfrmSearch& w = Open();
    w.Show();
    w.Repaint();
    Application->ProcessMessages();
    w.btnCancelClick();
    Application->ProcessMessages();
    ASSERT_EQ(main->SearchWindow, nullptr);
  };
  life();  // what the system makes once per process
  const unsigned before = GdiObjectCount();
  for (int i = 0; i < 10; ++i) life();
  // A single object left behind by each window would make this count ten higher.
  EXPECT_EQ(GdiObjectCount(), before);
  // One still open when the main window goes is freed with it.
  Open();
  // The fixture's destructor finds main empty and resets it again without effect. The
  // application's pointer is cleared here because that destructor pumps messages before it clears
  // it.
  main.reset();
  Application->SetMainForm(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The keyhole

namespace {

std::string Frame(const std::string& payload) { return wire::MakeFrame(payload); }
using quillotest::LeftPayload;
using quillotest::PresentPayload;

class Keyhole : public InputAndSearch {
protected:
  // The caption lists the people present only while connected: a peer that takes the login and waits.
  Keyhole()
      : peer([](quillotest::TScriptedPeer&, quillotest::TPeerConnection& c, int) { c.WaitClosed(); }) {
    TServerInfo server;
    server.Name = "Тест";
    server.Addr = "127.0.0.1";
    // The port comes from the running peer, so the peer has to be constructed before this body
    // runs.
    server.Port = peer.Port();
    main->ServerList.push_back(server);
    main->ConnectSession();
    EXPECT_EQ(main->CliSocket.State(), TSocketState::wsConnected);
    Receive("N00042");
  }
  // The peer's handler waits until the connection closes. Closing it here lets the handler return
  // before the peer member is destroyed, while the main window still exists.
  ~Keyhole() override { main->CliSocket.Close(); }
  quillotest::TScriptedPeer peer;
  // The frame goes straight to the dispatcher and not through the socket, so its effect can be
  // checked as soon as the call returns. A failed assertion leaves only this helper, not the test.
  void Receive(const std::string& payload) { ASSERT_TRUE(main->DispatchFrames(Frame(payload))) << payload; }
  // Uses the menu handler for the first opening and for later ones, then returns whatever window
  // the main window holds.
  TfrmBrief& Open() {
    main->mitFrmBriefClick();
    EXPECT_NE(main->KeyholeWindow, nullptr);
    return *main->KeyholeWindow;
  }
  // Draws the portrait from the same image list on black and reads it row by row. Shown reads the
  // window's bitmap in the same order, so a wrong size, background or picture makes the two
  // vectors differ.
  std::vector<uint32_t> PictureOf(int portrait) {
    TBitmap expected(dm.il.Width(), dm.il.Height());
    expected.Canvas().Brush().SetColor(clBlack);
    expected.Canvas().FillRect(TRect{0, 0, dm.il.Width(), dm.il.Height()});
    dm.il.Draw(expected.Canvas(), 0, 0, portrait);
    std::vector<uint32_t> px;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x) px.push_back(ColorToRGB(expected.Pixel(x, y)));
    return px;
  }
  std::vector<uint32_t> Shown(TfrmBrief& w) {
    std::vector<uint32_t> px;
    TBitmap& p = w.Image1.Picture();
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) px.push_back(ColorToRGB(p.Pixel(x, y)));
    return px;
  }
};

TEST_F(Keyhole, OpensOnceAndShowsTheLatestLineArrivalAndDeparture) {
  TfrmBrief& w = Open();
  EXPECT_EQ(&Open(), &w);  // the second time shows the same window
  EXPECT_TRUE(w.Visible());
  EXPECT_TRUE(w.StayOnTop());
  EXPECT_EQ(w.Label1.Caption(), "");
  EXPECT_EQ(w.Caption(), main->UserNamesText());

  Receive(wire::BuildPublicLine(3, 2, 7, "Маша", "всем привет"));
  EXPECT_EQ(w.Label1.Caption(), "Маша");
  EXPECT_EQ(w.Label2.Caption(), "всем привет");
  EXPECT_EQ(w.Label1.Font().Color(), dm.VLStyle1.TextStyles()[2 + 6].Color);
  EXPECT_EQ(w.Label2.Font().Color(), dm.VLStyle1.TextStyles()[0].Color);
  EXPECT_EQ(w.Portrait(), 3);
  EXPECT_EQ(Shown(w), PictureOf(3));

  // A private line in the private text's font; a portrait beyond the list shows the last picture.
  Receive("p" + wire::BuildPrivateLine(999, 1, 8, main->MyId, "Петя", "секрет").substr(1));
  EXPECT_EQ(w.Label2.Caption(), "секрет");
  EXPECT_EQ(w.Label2.Font().Color(), dm.VLStyle1.TextStyles()[2].Color);
  EXPECT_EQ(w.Portrait(), dm.il.Count() - 1);

  Receive(PresentPayload("Ваня", 9, 1, 4));
  EXPECT_EQ(w.Label1.Caption(), "Ваня заходит");
  EXPECT_NE(w.Caption().find("Ваня"), std::string::npos);
  EXPECT_EQ(w.Label2.Caption(), "");
  EXPECT_EQ(w.Label1.Font().Color(), dm.VLStyle1.TextStyles()[4 + 6].Color);
  Receive(LeftPayload("Ваня", 9, 1, 4));
  EXPECT_EQ(w.Label1.Caption(), "Ваня уходит");
  EXPECT_EQ(w.Caption().find("Ваня"), std::string::npos);
}

TEST_F(Keyhole, PeoplePresentAtTheLoginJoinTheCaptionWithoutANote) {
  TfrmBrief& w = Open();
  Receive(wire::BuildPublicLine(3, 2, 7, "Маша", "всем привет"));
  Receive(PresentPayload("Ваня", 9, 1, 4, false));
  Receive(PresentPayload("Оля", 10, 2, 1, false));
  EXPECT_EQ(w.Caption(), main->UserNamesText());
  EXPECT_NE(w.Caption().find("Ваня"), std::string::npos);
  EXPECT_NE(w.Caption().find("Оля"), std::string::npos);
  // No arrival shows: the latest event is still the line.
  EXPECT_EQ(w.Label1.Caption(), "Маша");
  EXPECT_EQ(w.Label2.Caption(), "всем привет");
  EXPECT_EQ(w.Portrait(), 3);
}

TEST_F(Keyhole, ThePictureHidesItTheNextLineStillReachesItAndTheTrayStaysStill) {
  TfrmBrief& w = Open();
  main->Hide();
  // A click on the picture hides the keyhole but does not free it, so the main window's pointer
  // stays valid.
  w.Image1Click();
  EXPECT_FALSE(w.Visible());
  EXPECT_EQ(main->KeyholeWindow, &w);
  EXPECT_EQ(main->StatusDigit(), '3');
  Receive(wire::BuildPublicLine(2, 0, 7, "Оля", "ау"));
  EXPECT_EQ(w.Label2.Caption(), "ау");
  EXPECT_FALSE(main->Visible());
  EXPECT_NE(main->ti.State(), TTrayState::tsAnimated);
}

TEST_F(Keyhole, GoingToTheTrayPutsANewKeyholeInThePlaceOfTheOld) {
  TfrmBrief& old = Open();
  Receive(wire::BuildPublicLine(4, 1, 7, "Петя", "последняя строка"));
  old.SetBounds(33, 44, 300, 90);
  // Copied now, because the old window is replaced below and its reference must not be used after
  // that.
  const std::string font2 = old.Label2.Font().Name();
  main->tiAppMinimize();
  Application->ProcessMessages();
  ASSERT_NE(main->KeyholeWindow, nullptr);
  // Fetched again from the main window: texts, font, portrait, bounds and visibility are all
  // checked on the replacement.
  TfrmBrief& w = *main->KeyholeWindow;
  EXPECT_EQ(w.Label1.Caption(), "Петя");
  EXPECT_EQ(w.Label2.Caption(), "последняя строка");
  EXPECT_EQ(w.Label2.Font().Name(), font2);
  EXPECT_EQ(w.Portrait(), 4);
  EXPECT_EQ(w.Left(), 33);
  EXPECT_EQ(w.Top(), 44);
  EXPECT_EQ(w.Width(), 300);
  EXPECT_EQ(w.Height(), 90);
  EXPECT_TRUE(w.Visible());
  EXPECT_FALSE(main->Visible());
  EXPECT_EQ(main->StatusDigit(), '3');
}

std::string Place(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}
std::string Place(const TWinControl& c) { return Place(c.BoundsRect()); }

// Whether the control shows on screen what it paints now: nothing stale from an earlier size.
::testing::AssertionResult ShowsItsPainting(TCustomControl& c) {
  TBitmap painted(c.ClientWidth(), c.ClientHeight(), TPixelFormat::pf32bit);
  c.PaintTo(painted.Canvas().Handle());
  if (quillotest::SameBitmap(quillotest::Capture(c), painted)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from the control's painting";
}

TEST_F(Keyhole, IsASizeableToolWindowWhoseContentsFollowItsSize) {
  TfrmBrief& w = Open();
  const HWND h = w.Handle();
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE), ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "the system menu is its only button";
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  // The pointer at the lower right corner of the border sizes the window.
  RECT outer{};
  GetWindowRect(h, &outer);
  EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(outer.right - 1, outer.bottom - 1)), HTBOTTOMRIGHT);
  EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(outer.left, (outer.top + outer.bottom) / 2)), HTLEFT);

  Receive(wire::BuildPublicLine(3, 2, 7, "Маша", "раз два три четыре пять шесть семь восемь девять десять "
                                                 "одиннадцать двенадцать тринадцать четырнадцать пятнадцать шестнадцать "
                                                 "семнадцать восемнадцать девятнадцать двадцать"));
  // Sized as the user's drag sizes it: the picture keeps the left edge at full height, the name one line
  // at the top, the text all the rest.
  for (const TSize size : {TSize{520, 160}, TSize{180, 60}, TSize{400, 120}}) {
    SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
    SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(w.Width(), size.cx);
    const int cw = w.ClientWidth(), ch = w.ClientHeight();
    const int line = w.Label1.Height();
    EXPECT_GT(line, 0);
    const int text = TfrmBrief::kPictureWidth + 4;
    EXPECT_EQ(Place(w.Image1), Place(TRect{0, 0, TfrmBrief::kPictureWidth, ch}));
    EXPECT_EQ(Place(w.Label1), Place(TRect{text, 0, cw, line}));
    EXPECT_EQ(Place(w.Label2), Place(TRect{text, line, cw, ch}));
    // What is on screen is drawn for the new size: the words wrapped anew, the picture centred anew,
    // also where a smaller window leaves the system nothing to repaint.
    Application->ProcessMessages();
    EXPECT_TRUE(ShowsItsPainting(w.Label2));
    EXPECT_TRUE(ShowsItsPainting(w.Image1));
  }
}

TEST_F(Keyhole, ClosingFreesItWithoutLeavingGdiObjects) {
  auto life = [&] {
    TfrmBrief& w = Open();
    // The portrait and both labels are filled so that painting uses the picture and the fonts.
    w.SetPortrait(2);
    w.Label1.SetCaption("Маша");
    w.Label2.SetCaption("раз два три");
    w.Repaint();
    Application->ProcessMessages();
    w.Close();
    Application->ProcessMessages();
    ASSERT_EQ(main->KeyholeWindow, nullptr);
  };
  // The first round is left out of the count, since objects made once and then kept would look
  // like a leak.
  life();
  const unsigned before = GdiObjectCount();
  for (int i = 0; i < 10; ++i) life();
  EXPECT_EQ(GdiObjectCount(), before);
}

// ---------------------------------------------------------------------------------------------------------
// The tray icon of the main window

// A connected main window whose tray icon talks to a recorder instead of the shell; the recorder learns
// the message the shell would send back for the pointer over the icon.
class MainTray : public Keyhole {
protected:
  MainTray() {
    auto added = std::make_shared<NOTIFYICONDATAW>();
    main->ti.ShellNotifyHook = [added](DWORD message, const NOTIFYICONDATAW& data) {
      if (message == NIM_ADD) *added = data;
      return true;
    };
    main->ti.SetActive(false);
    main->ti.SetActive(true);
    Callback = added->uCallbackMessage;
    Id = added->uID;
  }
  // The pointer moves over the icon.
  void Hover() { SendMessageW(main->ti.Handle(), Callback, Id, WM_MOUSEMOVE); }
  UINT Callback = 0, Id = 0;
};

TEST_F(MainTray, EveryVisitOfThePointerShowsWhoIsThereNow) {
  ASSERT_NE(Callback, 0u);
  Hover();
  EXPECT_EQ(main->ti.Hint(), main->UserNamesText());
  Receive(PresentPayload("Ваня", 9, 1, 4));
  Receive(PresentPayload("Оля", 10, 2, 1));
  Hover();
  EXPECT_EQ(main->ti.Hint(), "Ваня, Оля");
  Receive(LeftPayload("Ваня", 9, 1, 4));
  Hover();
  EXPECT_EQ(main->ti.Hint(), "Оля");
}

TEST_F(MainTray, ResizingTheWindowStopsTheBlinkingOnly) {
  const struct {
    TTrayState Before, After;
  } cases[] = {{TTrayState::tsAnimated, TTrayState::tsEnabled},
               {TTrayState::tsEnabled, TTrayState::tsEnabled},
               {TTrayState::tsDisabled, TTrayState::tsDisabled}};
  int grow = 0;
  for (const auto& c : cases) {
    main->ti.SetState(c.Before);
    grow += 10;
    main->SetBounds(main->Left(), main->Top(), main->Width() + grow, main->Height());
    EXPECT_EQ(main->ti.State(), c.After) << "from state " << static_cast<int>(c.Before);
  }
}

}  // namespace
