// The chat's main window: start-up, layout, keys and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/TestApplication.h"
#include "windows/PrivateFrm.h"
#include "windows/SearchFrm.h"

namespace {

// Builds the main window over a temporary program folder and checks its designed state, the
// arithmetic of FormResize, the rows of the users list, keys, closing and GDI handles. The layout
// tests replace the skin's frame pieces with grey ones of known thickness, call FormResize and
// compare positions with sums of those thicknesses and fixed gaps. The row tests build on this:
// they set the client height for an exact gap, so the number of rows that fit is known beforehand.
TBitmap Piece(int w, int h) {
  TBitmap b(w, h);
  b.Canvas().Brush().SetColor(clGray);
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

// Gives a panel frame pieces of the given thicknesses (0: no piece).
void Frame(TGamePanel2& p, int left, int top, int right, int bottom) {
  // An empty bitmap takes away the piece that the skin put there, so a thickness of 0 really
  // counts as no frame.
  TBitmap none;
  // Side pieces give their width as the thickness, top and bottom pieces their height. The 4 is
  // only the length of the piece and does not enter the sums.
  p.SetBitmapLeft(left ? Piece(left, 4) : none);
  p.SetBitmapRight(right ? Piece(right, 4) : none);
  p.SetBitmapTop(top ? Piece(4, top) : none);
  p.SetBitmapBottom(bottom ? Piece(4, bottom) : none);
}

// A new window for each test, registered as the main form. It is built on dm and folder, which
// therefore come first and outlive it.
struct ChatWindow : ::testing::Test {
  quillotest::TProgramFolder folder;
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  void SetUp() override {
    frm = std::make_unique<TfrmChat>(dm, folder.Dir());
    Application->SetMainForm(frm.get());
  }
  void TearDown() override {
    frm.reset();
    Application->SetMainForm(nullptr);
  }
  // A person's row as the users list keeps it.
  void AddPerson(const std::string& name) {
    // People stand before the placeholders, so the count of people is also the index of the first
    // placeholder. With five placeholders and nobody present, the first person replaces row 0 and
    // the list stays at five. Only a list full of people grows.
    int row = frm->UserCount();
    frm->lst.ImageIndices().Add()->SetValue(0);
    frm->lst.AddInfo1().Add()->SetValue(-1);
    frm->lst.AddInfo2().Add()->SetValue(-1);
    if (row < frm->lst.Count())
      frm->lst.SetItem(row, name);
    else
      frm->lst.AddItem(name);
  }
};

TEST_F(ChatWindow, DataModuleCarriesTheProgramsPictures) {
  EXPECT_EQ(dm.ilCol.Count(), 6);
  EXPECT_EQ(dm.ilOverlay.Count(), 1);
  EXPECT_EQ(dm.ilUnknown.Count(), 1);
  EXPECT_EQ(dm.ilAddInfo.Count(), 12);
  EXPECT_EQ(dm.ilButtons.Count(), 9);
  EXPECT_EQ(dm.ilSigns.Count(), 1);
  // After the login the placeholder portrait is the last portrait.
  ASSERT_EQ(dm.il.Count(), 7);
  // Six portraits and one placeholder make seven, so the placeholder has index 6.
  EXPECT_EQ(dm.il.Pixels(6), dm.ilUnknown.Pixels(0));
  // Guards against a list filled with the same picture throughout.
  EXPECT_NE(dm.il.Pixels(0), dm.il.Pixels(1));
}

TEST_F(ChatWindow, DesignedWindow) {
  EXPECT_EQ(frm->ClientWidth(), 655);
  EXPECT_EQ(frm->ClientHeight(), 455);
  EXPECT_TRUE(frm->KeyPreview());
  EXPECT_EQ(frm->txt.MaxLength(), 300);
  EXPECT_EQ(frm->Caption(), "\xcf\xe5\xf0\xe5\xe3\xee\xe2\xee\xf0\xed\xe8\xea \xef\xee\xe4\xea\xeb\xfe\xf7\xe0\xe5\xf2\xf1\xff...");
  EXPECT_EQ(frm->Fire2.Width(), 94);
  EXPECT_EQ(frm->Fire2.Height(), 60);
  EXPECT_EQ(frm->MyId, -1);
  EXPECT_TRUE(frm->LoginAccepted);
  // These controls are never meant to be seen: gp1, gp2 and gbtn, for instance, hold skin pieces
  // that other controls show.
  for (TWinControl* carrier : {static_cast<TWinControl*>(&frm->gp1), static_cast<TWinControl*>(&frm->gp2),
                               static_cast<TWinControl*>(&frm->gbtn), static_cast<TWinControl*>(&frm->Image1),
                               static_cast<TWinControl*>(&frm->Image2)})
    EXPECT_FALSE(carrier->Visible());
}

// The frames of the outer panel and the text panel differ on each side, so a mix-up of left and
// right or top and bottom changes a result.
TEST_F(ChatWindow, FormResizePlacesEveryPanelFromTheFrames) {
  Frame(frm->GamePanel1, 8, 7, 6, 9);
  Frame(frm->panText, 3, 2, 5, 4);
  Frame(frm->panUsers, 4, 10, 6, 10);
  Frame(frm->panChat, 5, 5, 7, 5);
  frm->FormResize();
  const int cw = frm->ClientWidth(), ch = frm->ClientHeight();

  // In the designed width of 655 the logo's right edge lies at 655 - 6 - 5 = 644.
  EXPECT_EQ(frm->panLogo.Left(), cw - 6 - frm->panLogo.Width() - 5);
  EXPECT_EQ(frm->panLogo.Top(), 7 + 5);
  EXPECT_EQ(frm->panChat.Top(), frm->panLogo.Top());
  EXPECT_EQ(frm->btnDropDown.Left() + frm->btnDropDown.Width(), frm->panLogo.Left());
  EXPECT_EQ(frm->btnDropDown.Top() + frm->btnDropDown.Height(), frm->panLogo.Top() + frm->panLogo.Height());

  // At 655 the edit and its button share 655 - 32 = 623 pixels. With frames of 3 and 5 the text
  // panel is 631 wide, and starting at 13 it ends at 644, level with the logo.
  EXPECT_EQ(frm->txt.Width(), cw - 6 - 8 - 5 - 3 - frm->btnPopList.Width() - 10);
  EXPECT_EQ(frm->txt.Left(), 3);
  EXPECT_EQ(frm->panText.Width(), 3 + frm->txt.Width() + 5 + frm->btnPopList.Width());
  EXPECT_EQ(frm->btnPopList.Left(), frm->txt.Left() + frm->txt.Width());
  EXPECT_EQ(frm->panText.Left(), 8 + 5);
  // The gap below the text panel is 10, and the log ends another 10 above the panel.
  EXPECT_EQ(frm->panText.Top(), ch - 9 - frm->panText.Height() - 10);
  EXPECT_EQ(frm->panChat.Left(), 8 + 5);
  EXPECT_EQ(frm->panChat.Top() + frm->panChat.Height(), frm->panText.Top() - 10);

  // The users panel takes its height from the list and hangs from the log's bottom edge, so a
  // change in height moves its top.
  EXPECT_EQ(frm->panUsers.Top() + frm->panUsers.Height(), frm->panChat.Top() + frm->panChat.Height());
  EXPECT_EQ(frm->panUsers.Left(), cw - 6 - frm->panUsers.Width() - 10);
  EXPECT_EQ(frm->panUsers.Height(), 10 + frm->lst.Height() + 10);
  // The log reaches under the users panel by its own right frame, and the log view fills its inside.
  EXPECT_EQ(frm->panChat.Left() + frm->panChat.Width(), frm->panUsers.Left() + 7);
  EXPECT_EQ(frm->vl.Left(), 5);
  EXPECT_EQ(frm->vl.Width(), frm->panChat.Width() - 5 - 7);
  EXPECT_EQ(frm->vl.Height(), frm->panChat.Height() - 10);
}

TEST_F(ChatWindow, FormResizeCentresAShorterEditOnThePictureButton) {
  Frame(frm->panText, 2, 2, 2, 2);
  frm->txt.SetHeight(16);
  frm->btnPopList.SetHeight(24);
  frm->FormResize();
  // The text panel grows by the difference; the button takes the edit's old top; the edit is centred.
  EXPECT_EQ(frm->panText.Height(), 2 + 16 + 2 + 8);
  EXPECT_EQ(frm->btnPopList.Top(), 2);
  // 2 + 4 = 6, which leaves four pixels of the button's height above the edit and four below.
  EXPECT_EQ(frm->txt.Top(), 2 + (24 - 16) / 2);

  frm->txt.SetHeight(30);
  frm->FormResize();
  // Now the edit is the taller one, so the button is centred instead, 3 pixels below the edit's
  // top.
  EXPECT_EQ(frm->btnPopList.Top(), frm->txt.Top() + (30 - 24) / 2);
}

// Log bottom 300 pixels below the logo bottom, users frames 10 at top and bottom, rows 50 high:
// (300 - 10 - 10 - 10) div 50 = 5 rows.
struct UsersRows : ChatWindow {
  void SetUp() override {
    ChatWindow::SetUp();
    // With these frames at zero, only the users panel's own frames and the fixed gaps enter the
    // row count.
    for (TGamePanel2* p : {&frm->GamePanel1, &frm->panText, &frm->panChat, &frm->panLogo}) Frame(*p, 0, 0, 0, 0);
    Frame(frm->panUsers, 4, 10, 4, 10);
    frm->lst.SetItemHeight(50);  // whatever the skin's rows are
    frm->txt.SetHeight(24);
    // Equal heights keep FormResize from enlarging the text panel to fit the button.
    frm->btnPopList.SetHeight(24);
  }
  // Sets the client height so that the log's bottom lies `gap` pixels below the logo's bottom.
  void Gap(int gap) {
    frm->FormResize();  // settles the text panel's height
    // With no frames the log ends at client height - text panel - 20, and the logo ends at 5 + its
    // height. Their difference is the client height less this sum, so adding the gap gives exactly
    // that gap.
    int fixed = frm->panText.Height() + 20 + 5 + frm->panLogo.Height();
    frm->SetClientHeight(fixed + gap);
    frm->FormResize();
    // ASSERT_EQ returns from the function it stands in, which is why this helper has to stay void.
    ASSERT_EQ(frm->panChat.Top() + frm->panChat.Height() - (frm->panLogo.Top() + frm->panLogo.Height()), gap);
  }
};

// (300 - 30) / 50 is 5.4, cut to 5 rows, so the list is 250 high. With nobody present each row is
// a placeholder.
TEST_F(UsersRows, FiveRowsFillWithPlaceholders) {
  Gap(300);
  EXPECT_EQ(frm->VisibleRows, 5);
  EXPECT_EQ(frm->lst.Count(), 5);
  EXPECT_EQ(frm->lst.Height(), 250);  // the half row snaps away
  EXPECT_EQ(frm->UserCount(), 0);
}

TEST_F(UsersRows, GrowingReplacesPlaceholdersAndKeepsPeople) {
  Gap(300);
  AddPerson("Anna");
  AddPerson("Boris");
  ASSERT_EQ(frm->lst.Count(), 5);
  // (400 - 30) / 50 is 7.4. The two new rows are placeholders behind the people, whose order must
  // not change.
  Gap(400);  // 7 rows
  EXPECT_EQ(frm->VisibleRows, 7);
  ASSERT_EQ(frm->lst.Count(), 7);
  EXPECT_EQ(frm->lst.Item(0), "Anna");
  EXPECT_EQ(frm->lst.Item(1), "Boris");
  for (int row = 2; row < 7; ++row) EXPECT_TRUE(frm->IsPlaceholderRow(row));
}

// People are never dropped to fit the height. VisibleRows follows the space, while the list may
// hold more rows than that.
TEST_F(UsersRows, ShrinkingDeletesPlaceholdersOnly) {
  Gap(400);  // 7 rows
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) AddPerson(name);
  ASSERT_EQ(frm->lst.Count(), 7);
  Gap(200);  // (200 - 30) div 50 = 3 rows fit, but six people are present
  EXPECT_EQ(frm->VisibleRows, 3);
  ASSERT_EQ(frm->lst.Count(), 6);
  EXPECT_EQ(frm->lst.Item(5), "f");
  // The sixth person leaves no placeholder to delete, so shrinking further must not change the
  // count.
  Gap(100);  // 1 row
  EXPECT_EQ(frm->lst.Count(), 6);
}

TEST_F(ChatWindow, EscapeStopsConnectionAttemptsThroughKeyPreview) {
  frm->ConnectGoOn = true;
  // The key goes to the edit and not to the form, so the form's handler sees it only because
  // KeyPreview is on.
  PostMessageW(frm->txt.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(frm->ConnectGoOn);
}

TEST_F(ChatWindow, CtrlEnterIsSwallowedPlainEnterIsNot) {
  uint16_t key = VK_RETURN;
  // The key is passed by reference, and setting it to 0 is how the handler swallows it.
  frm->FormKeyDown(key, ssCtrl);
  EXPECT_EQ(key, 0);
  key = VK_RETURN;
  frm->FormKeyDown(key, 0);
  EXPECT_EQ(key, VK_RETURN);
}

TEST_F(ChatWindow, ClosingWhilePrintingIsRefusedWithAnErrorBox) {
  std::vector<unsigned> boxes;
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string&, const std::string& caption, unsigned flags) {
    EXPECT_EQ(caption, "");
    boxes.push_back(flags);
    return IDOK;
  };
  frm->NotPrinting = false;
  // Starts as true, so the refusal has to be written by the handler.
  bool canClose = true;
  frm->FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0] & MB_ICONERROR);

  frm->NotPrinting = true;
  // canClose is still false from the first call, so the handler must set it in both cases and not
  // only when refusing.
  frm->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(boxes.size(), 1u);
  // The hook refers to the local list, which ends with this test.
  Application->MessageBoxHook = previous;
}

// The file numbers its names without gaps: one it cannot hold must not cost the names after it.
TEST_F(ChatWindow, AnIgnoredNameTheFileCannotHoldIsLeftOutAndNamedAndTheRestIsKept) {
  frm->IgnoreList = {"Маша", "Б\rоб", "Кот\n", std::string("Ё\0ж", 3), "", "Лев"};
  std::string message;
  try {
    frm->SaveIgnoreList();
  } catch (const EIniFileException& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(folder.File("ignore.ini")), std::string::npos) << message;
  for (const char* shown : {"\"Б об\"", "\"Кот \"", "\"Ё ж\"", "\"\""})
    EXPECT_NE(message.find(shown), std::string::npos) << shown << " in " << message;
  EXPECT_EQ(message.find("Маша"), std::string::npos) << message;
  frm->LoadIgnoreList();
  EXPECT_EQ(frm->IgnoreList, (std::vector<std::string>{"Маша", "Лев"}));
}

// The question about the changed ignore list comes before anything of the window goes.
TEST_F(ChatWindow, TheIgnoreQuestionAtExitIsAskedWhileTheOtherWindowsAreStillOpen) {
  frm->mitFindClick();
  TfrmPrivate* talk = frm->OpenPrivateTalk(7, "Маша");
  ASSERT_TRUE(frm->SearchWindow && talk);
  frm->IgnoreList = {"Боб"};
  frm->IgnoreListChanged = true;
  int asked = 0;
  bool searchOpen = false, talkOpen = false;
  TfrmChat* closing = frm.get();  // reset() clears frm before the window is destroyed
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string&, const std::string&, unsigned flags) {
    ++asked;
    EXPECT_EQ(flags & MB_TYPEMASK, static_cast<unsigned>(MB_YESNO));
    searchOpen = closing->SearchWindow && closing->SearchWindow->Visible();
    talkOpen = closing->PrivateWindows.size() == 1 && closing->PrivateWindows.front()->Visible();
    return IDYES;
  };
  frm.reset();
  Application->MessageBoxHook = previous;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(searchOpen);
  EXPECT_TRUE(talkOpen);
  EXPECT_EQ(TIniFile(folder.File("ignore.ini")).ReadString("list", "boor0", ""), "Боб");
}

TEST_F(ChatWindow, NoGdiHandlesLeakAcrossAWindowsLife) {
  auto life = [&] {
    auto w = std::make_unique<TfrmChat>(dm, folder.Dir());
    w->FormResize();
    w->Show();
    w->Repaint();
    Application->ProcessMessages();
  };
  // The fixture's window goes first, so its handles are not in the count taken below. The data
  // module stays and weighs the same in both counts.
  frm.reset();
  life();  // the system creates some objects once per process (fonts, the edit's caret and so on)
  unsigned before = GdiObjectCount();
  // Three more lives: even one handle lost per window would leave the count three too high.
  for (int i = 0; i < 3; ++i) life();
  EXPECT_EQ(GdiObjectCount(), before);
}

TEST_F(ChatWindow, TheApplicationsActivationReachesNoMainWindowThatIsGone) {
  frm.reset();
  Application->SetMainForm(nullptr);
  // The window lives in memory of the test's own, which keeps a pattern once the window is gone: a
  // handler that still reached it would change a byte (or crash on what it read).
  std::vector<unsigned char> memory(sizeof(TfrmChat) + alignof(TfrmChat));
  void* place = memory.data();
  size_t room = memory.size();
  ASSERT_TRUE(std::align(alignof(TfrmChat), sizeof(TfrmChat), place, room));
  auto* gone = new (place) TfrmChat(dm, folder.Dir());
  gone->~TfrmChat();
  std::fill(memory.begin(), memory.end(), 0xDD);
  const bool wasActive = Application->Active();
  Application->SetActive(!wasActive);
  Application->SetActive(wasActive);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](unsigned char b) { return b == 0xDD; }))
      << "the application's activation reached a main window that is gone";
}

}  // namespace
