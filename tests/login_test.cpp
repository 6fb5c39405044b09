// The login window: its choices, the channel's portraits, the counting of people per channel through
// probes (scripted peers and the real chat server), the update button's refill, its size and shape.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "login/Select.h"
#include "login/Update.h"
#include "platform/Bmp.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"

using quillotest::PumpUntil;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;

namespace {

// The language file's texts, which the tests compare with captions and box texts. %s takes the
// path of a picture and %d the number of failed ones, so three failures read "не прочитано: 3".
const char* const kLanguage =
    "ff_enter=Войти\r\nff_exit=Выход\r\nff_update=Обновить\r\n"
    "imgreaderror=нет картинки %s\r\nimgreaderrorcnt=не прочитано: %d\r\n";

// A 40 by 40 picture at 24 bits has rows of 120 bytes, which need no padding. All pixel bytes hold
// the shade, so two pictures of different shades can be told apart by their pixels.
std::string PictureBytes(uint8_t shade) {
  bmp::TDib dib = bmp::MakeDib(40, 40, 24);
  for (uint8_t& b : dib.Bits) b = shade;
  const std::vector<uint8_t> bytes = bmp::WriteBmp(dib);
  return std::string(bytes.begin(), bytes.end());
}

struct TBox {
  std::string Text;
  unsigned Flags;
};

// The members depend on each other from top to bottom: the main window uses dir and dm, the login
// window refers to *main. They are declared in that order so that destruction in reverse takes the
// dependent one first.
class LoginWindow : public ::testing::Test {
protected:
  LoginWindow() {
    // The hook captures this, so it must not outlive the fixture. It answers IDOK, which lets the
    // code under test go on as after a click, and the box is kept in order of appearance.
    Application->MessageBoxHook = [this](const std::string& text, const std::string&, unsigned flags) {
      Boxes.push_back({text, flags});
      return IDOK;
    };
  }
  ~LoginWindow() override {
    // The login window goes first because it holds a reference to the main window. The hook is put
    // back last, so a box raised while the windows close still lands in Boxes.
    login.reset();
    main.reset();
    Application->MessageBoxHook = quillotest::UnexpectedBox;
  }

  // The main window, entered at start as a user would; then a login window of the test's own.
  TfrmLogin& Open() {
    // The main window's constructor runs a login of its own, so picture loading and its boxes
    // happen once here and again for the window made below. A test that opens twice must reset
    // login and main first, as the probe test does.
    main = std::make_unique<TfrmChat>(dm, dir.Dir());
    login = std::make_unique<TfrmLogin>(*main);
    login->Localize(*main->Internat);
    return *login;
  }
  std::vector<std::string> ChannelTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < login->cmbChan.Count(); ++i) texts.push_back(login->cmbChan.Item(i));
    return texts;
  }

  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> main;
  std::unique_ptr<TfrmLogin> login;
  std::vector<TBox> Boxes;
};

TEST_F(LoginWindow, EnterNeedsANicknameAndHandsTheChoicesOver) {
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\n[Channel1]\r\nName=Сад\r\n");
  TfrmLogin& w = Open();
  w.cmbChan.SetItemIndex(1);
  w.lst.SetItemIndex(3);
  // An empty nickname stops the click before anything is handed over: the result stays mrNone and
  // channel 1 keeps portrait 0, although 3 is selected in the list.
  w.txt.SetText("");
  w.btnEnterClick();
  EXPECT_EQ(w.ModalResult(), mrNone);
  EXPECT_EQ(main->ChannelList[1].ImageIdx, 0);

  w.txt.SetText("  Маша ");
  w.btnEnterClick();
  EXPECT_EQ(w.ModalResult(), mrOk);
  EXPECT_EQ(main->ChosenChannel, 1);
  EXPECT_EQ(main->ChannelList[1].ImageIdx, 3);
  EXPECT_EQ(w.txt.Text(), "  Маша ");  // not trimmed

  // The exit button overrides the mrOk left by the click before it.
  w.btnExitClick();
  EXPECT_EQ(w.ModalResult(), mrCancel);
  EXPECT_EQ(w.btnEnter.Caption(), "Войти");
  EXPECT_EQ(w.btnUpdate.Caption(), "Обновить");
}

TEST_F(LoginWindow, StartUpTakesTheChoicesOfTheWindow) {
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\n[Channel1]\r\nName=Сад\r\n");
  dir.Write("ChSetup.ini", "[Channel1]\r\nImageIdx=4\r\n");
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nchannelno=1\r\ndefname=Петя\r\ndefcoloridx=3\r\n");
  // No Open() here: the values checked are those the main window's constructor leaves after its
  // own login, so a second login window would add nothing.
  main = std::make_unique<TfrmChat>(dm, dir.Dir());
  EXPECT_TRUE(main->LoginAccepted);
  EXPECT_EQ(main->Nickname, "Петя");
  EXPECT_EQ(main->ColorIndex, 3);
  EXPECT_EQ(main->ChosenChannel, 1);
  EXPECT_EQ(main->PortraitIndex, 4);  // the channel's saved portrait replaced the default one
  // The placeholder portrait follows the built-in ones.
  EXPECT_EQ(dm.il.Count(), 7);
}

TEST_F(LoginWindow, LeavingWithTheExitButtonEndsStartUpWithoutTheSettings) {
  const auto previous = Application->ShowModalHook;
  // A login window is left through its exit button. For a form of another kind the cast gives null
  // and the hook returns false.
  Application->ShowModalHook = [](TForm& form) {
    auto* w = dynamic_cast<TfrmLogin*>(&form);
    if (w) w->btnExitClick();
    return w != nullptr;
  };
  const std::string settings = dir.Read("quillochat.ini");
  main = std::make_unique<TfrmChat>(dm, dir.Dir());
  Application->ShowModalHook = previous;
  EXPECT_FALSE(main->LoginAccepted);
  EXPECT_TRUE(Application->Terminated());
  // The settings are compared after the main window is destroyed, so that a save made during its
  // destruction would show up too.
  main.reset();
  EXPECT_EQ(dir.Read("quillochat.ini"), settings);
  // The rest of the program's tests run on.
  Application->ResetTerminated();
}

TEST_F(LoginWindow, UnreadablePicturesShowOneBoxAndTheirCount) {
  dir.MakeFolder("Images");
  dir.Write("Images\\good.bmp", PictureBytes(200));
  dir.Write("Images\\bad1.bmp", "not a picture");
  // Begins as a real picture but stops after 70 bytes, far short of its 4800 pixel bytes, so it
  // fails later in reading than bad1.bmp does.
  dir.Write("Images\\bad3.bmp", PictureBytes(10).substr(0, 70));
  // Four entries count: one good, three failing. The empty Image4 ends the list, so Image5 is not
  // reached and adds neither a portrait nor a failure.
  dir.Write("images.ini", "[Images]\r\nImage0=good.bmp\r\nImage1=bad1.bmp\r\nImage2=missing.bmp\r\nImage3=bad3.bmp\r\n"
                          "Image4=\r\nImage5=after-the-end.bmp\r\n");
  TfrmLogin& w = Open();
  // At start the main window's own login loaded the group once already: two boxes per pass.
  ASSERT_EQ(Boxes.size(), 4u);
  EXPECT_EQ(Boxes[2].Text, "нет картинки " + dir.File("Images\\bad1.bmp"));
  EXPECT_TRUE(Boxes[2].Flags & MB_ICONERROR);
  EXPECT_EQ(Boxes[3].Text, "не прочитано: 3");
  EXPECT_TRUE(Boxes[3].Flags & MB_ICONWARNING);
  // Six built-in portraits, then one per listed picture, the failed ones as the placeholder.
  ASSERT_EQ(dm.il.Count(), 10);
  EXPECT_EQ(w.lst.Count(), 10);
  // Image n lands at index 6 + n: the good picture at 6, bad1 at 7, the missing one at 8 and bad3
  // at 9. A failed picture keeps its place, so the later ones do not shift.
  EXPECT_EQ(dm.il.Pixels(7), dm.ilUnknown.Pixels(0));
  EXPECT_EQ(dm.il.Pixels(9), dm.ilUnknown.Pixels(0));
  EXPECT_NE(dm.il.Pixels(6), dm.ilUnknown.Pixels(0));
  EXPECT_EQ(w.LoadedGroup, "Images");
}

TEST_F(LoginWindow, ChannelsOfOneGroupShareTheirPicturesAndKeepTheirOwnPortrait) {
  dir.MakeFolder("Images");
  dir.MakeFolder("Winter");
  dir.Write("Images\\a.bmp", PictureBytes(1));
  dir.Write("Images\\b.bmp", PictureBytes(2));
  dir.Write("Winter\\w.bmp", PictureBytes(3));
  dir.Write("images.ini", "[Images]\r\nImage0=a.bmp\r\nImage1=b.bmp\r\n[Winter]\r\nImage0=w.bmp\r\n");
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\n[Channel1]\r\nName=Флуд\r\n"
                            "[Channel2]\r\nName=Сад\r\nImages=Winter\r\n");
  // "Images" gives 6 + 2 = 8 portraits, so 7 is its last index and 12 is out of range. "Winter"
  // gives 6 + 1 = 7, so 6 is its last.
  dir.Write("ChSetup.ini", "[Channel0]\r\nImageIdx=7\r\n[Channel1]\r\nImageIdx=12\r\n[Channel2]\r\nImageIdx=6\r\n");
  TfrmLogin& w = Open();
  EXPECT_EQ(w.lst.ItemIndex(), 7);
  // Same group: nothing is read again (the files are gone and no box comes), the channel's portrait is
  // beyond the list and becomes the first.
  DeleteFileW(Cp1251ToWide(dir.File("Images\\a.bmp")).c_str());
  w.cmbChan.SetItemIndex(1);
  // The test calls the click handler itself after moving the selection. This call compares the
  // channel's group with the loaded one and picks the portrait.
  w.cmbChanClick();
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(w.lst.ItemIndex(), 0);
  EXPECT_EQ(dm.il.Count(), 8);
  // Another group replaces the pictures after the built-in six.
  w.cmbChan.SetItemIndex(2);
  w.cmbChanClick();
  EXPECT_EQ(w.LoadedGroup, "Winter");
  EXPECT_EQ(dm.il.Count(), 7);
  EXPECT_EQ(w.lst.ItemIndex(), 6);
}

// ---------------------------------------------------------------------------------------------------------
// Counting

TEST(LoginCount, ProbeLoginIsThePseudoUserOfTheCountChannel) {
  // Fixes the framed login byte for byte. The scripted peer below reads exactly this many bytes
  // before it answers.
  EXPECT_EQ(TfrmLogin::ProbeLogin(), wire::MakeFrame(std::string("w00027000000000030004") + "00017" + "checking users"));
}

TEST_F(LoginWindow, ShowChannelUsersCountsWholeEntriesOfItsServer) {
  dir.Write("Servers.ini", "[Server0]\r\nName=А\r\nAddr=127.0.0.1\r\nPort=1\r\n"
                           "[Server1]\r\nName=Б\r\nAddr=127.0.0.1\r\nPort=2\r\n");
  // Channels 0 and 2 belong to server 0 and channel 1 to server 1. Channel 3 names a server that
  // is not in the list, and the checks below show it counted with server 0.
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=А\r\n[Channel1]\r\nName=Флуд\r\nMainServer=Б\r\n"
                            "[Channel2]\r\nName=Сад\r\nMainServer=А\r\n[Channel3]\r\nName=Лес\r\nMainServer=нет\r\n");
  TfrmLogin& w = Open();
  w.cmbChan.SetItemIndex(1);
  // The entries are 0, 2, 0, x and an empty one, then a 2 without its closing \r. That last one is
  // not whole and is left out, so channel 0 gets 2 people and channel 2 gets 1.
  w.ShowChannelUsers(0, "0\r2\r0\rx\r\r2");
  EXPECT_EQ(ChannelTexts(), (std::vector<std::string>{"Кафе (2)", "Флуд", "Сад (1)", "Лес (0)"}));
  // The item texts were rewritten with the counts; the selection must survive that.
  EXPECT_EQ(w.cmbChan.ItemIndex(), 1);
  w.ShowChannelUsers(1, "1\r1\r3\r");
  EXPECT_EQ(w.cmbChan.Item(1), "Флуд (2)");
  EXPECT_EQ(w.cmbChan.Item(3), "Лес (0)");  // counted from server 0 only
}

// What each scripted server answers the probe, and what the window shows for its channel.
struct TProbeCase {
  const char* Name;
  std::string Answer;
  const char* Shown;
  // True when the probe closes its connection by itself after the answer, false when it stays open
  // until the login window is destroyed.
  bool ClientCloses;
};

TEST_F(LoginWindow, ProbesTakeTheFirstUserListAndSurviveGarbage) {
  // In the first case two frames are passed over, then the first U frame lists channel 0 twice,
  // which gives "(2)". The second U frame would add three more and must not count.
  const std::vector<TProbeCase> cases = {
      {"list after other frames", wire::MakeFrame("N00001") + wire::MakeFrame("") +
                                      wire::MakeFrame("U00007" + std::string("0\r0\r1\r")) +
                                      wire::MakeFrame("U000070\r0\r0\r0\r"),
       "Кафе (2)", true},
      {"offset not digits", wire::MakeFrame("U0000x0\r"), "Кафе", false},
      {"length field starting with its dot", ".5abcde", "Кафе", true},
      {"length field with a letter", "1x.U", "Кафе", false},
      {"nothing at all", "", "Кафе", false},
  };
  for (const TProbeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The peer's handler sets these flags while the test polls them. It fills received before it
    // sets loginRead, so the test may read the string once loginRead is true.
    std::atomic<bool> loginRead{false}, closed{false};
    std::string received;
    TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& conn, int) {
      received = conn.Read(TfrmLogin::ProbeLogin().size());
      loginRead = true;
      if (!c.Answer.empty()) conn.Send(c.Answer);
      closed = conn.WaitClosed();
    });
    // The peer must exist before this file is written, because its port is known only then.
    dir.Write("Servers.ini", "[Server0]\r\nName=А\r\nAddr=127.0.0.1\r\nPort=" + peer.Port() + "\r\n");
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=А\r\n");
    TfrmLogin& w = Open();
    w.FormShow();
    ASSERT_TRUE(PumpUntil([&] { return loginRead.load(); }));
    EXPECT_EQ(received, TfrmLogin::ProbeLogin());
    if (c.ClientCloses) {
      EXPECT_TRUE(PumpUntil([&] { return closed.load(); }));
    } else {
      // Nothing comes of it: the probe stays until the window goes.
      PumpUntil([] { return false; }, 300);
      // The wait above has a condition that is never true, so it runs its full time and gives a
      // wrong close the chance to happen.
      EXPECT_FALSE(closed.load());
    }
    EXPECT_EQ(w.cmbChan.Item(0), c.Shown);
    login.reset();  // stops the count: the peer sees its connection close
    // closed is the last thing the handler sets, so it is read after the peer has finished.
    ASSERT_TRUE(PumpUntil([&] { return peer.Finished(); }));
    EXPECT_TRUE(closed.load());
    main.reset();
  }
}

TEST_F(LoginWindow, ServersThatCannotBeReachedShowNoCount) {
  quillotest::TSilentListener silent;
  dir.Write("Servers.ini", "[Server0]\r\nName=А\r\nAddr=127.0.0.1\r\nPort=" + quillotest::RefusedPort() + "\r\n"
                           "[Server1]\r\nName=Б\r\nAddr=no.such.host.invalid\r\nPort=7000\r\n"
                           "[Server2]\r\nName=В\r\nAddr=127.0.0.1\r\nPort=" + silent.Port() + "\r\n");
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=А\r\n[Channel1]\r\nName=Сад\r\nMainServer=В\r\n");
  TfrmLogin& w = Open();
  w.FormShow();
  // One probe per listed server, including server 1, which no channel here uses.
  EXPECT_EQ(w.ProbeSockets.size(), 3u);
  PumpUntil([] { return false; }, 300);
  // A plain name means that no list came; a server that answered with nobody in the channel would
  // give "(0)".
  EXPECT_EQ(ChannelTexts(), (std::vector<std::string>{"Кафе", "Сад"}));
  w.StopUserCount();
  EXPECT_TRUE(w.ProbeSockets.empty());
}

// The real chat server counts its users: two people in channel 1, the probe itself counts for nobody.
TEST_F(LoginWindow, TheChatServerCountsItsUsersPerChannel) {
  const char* folder = std::getenv("QUILLO_E2E_SERVER");
  ASSERT_TRUE(folder && *folder) << "run through ctest: its fixture starts the chat server";
  std::string port;
  ASSERT_TRUE(ReadFileBytes(std::string(folder) + "/port", 64, port));
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();

  // Declared before the sockets so that it is destroyed after them.
  quillotest::TWinSockUser winsock;
  std::vector<quillotest::TSocketOwner> people;
  for (const char* nick : {"Считалка-1", "Считалка-2"}) {
    quillotest::TSocketOwner s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a = quillotest::Loopback(static_cast<unsigned short>(std::atoi(port.c_str())));
    ASSERT_EQ(connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string frame = wire::MakeFrame(wire::BuildLogin(0, 0, 1, nick));
    ASSERT_EQ(send(s.Get(), frame.data(), static_cast<int>(frame.size()), 0), static_cast<int>(frame.size()));
    // Keeping the owner in the vector keeps the connection open; otherwise it would end with this
    // pass of the loop and the person would be gone before the count.
    people.push_back(std::move(s));
  }
  dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + port + "\r\n");
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Тест\r\n[Channel1]\r\nName=Флуд\r\nMainServer=Тест\r\n"
                            "[Channel2]\r\nName=Сад\r\nMainServer=Тест\r\n");
  // Other tests of the run may sit in channel 0; channels 1 and 2 are this test's own.
  TfrmLogin& w = Open();
  PumpUntil([] { return false; }, 300);  // the server takes the two logins
  w.FormShow();
  // Channel 2 has no people, yet its text changes to "(0)" when the list arrives, so it shows that
  // counting is done.
  ASSERT_TRUE(PumpUntil([&] { return w.cmbChan.Item(2) != "Сад"; }));
  EXPECT_EQ(w.cmbChan.Item(1), "Флуд (2)");
  EXPECT_EQ(w.cmbChan.Item(2), "Сад (0)");
}

// ---------------------------------------------------------------------------------------------------------
// The update button, size and shape

TEST_F(LoginWindow, AfterAnUpdateTheShrunkChannelListIsShownAgain) {
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\n[Channel1]\r\nName=Флуд\r\n[Channel2]\r\nName=Сад\r\n");
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nchannelno=2\r\n");
  TfrmLogin& w = Open();
  ASSERT_EQ(main->ChosenChannel, 2);
  int shown = 0;
  const auto previous = Application->ShowModalHook;
  // The update window, as the server's lists replace the local ones: one channel is left.
  Application->ShowModalHook = [&](TForm& form) {
    auto* updating = dynamic_cast<TfrmUpdating*>(&form);
    // Forms other than the update window still go to the hook that was there before.
    if (!updating) return previous(form);
    ++shown;
    EXPECT_EQ(updating->pb.Top(), updating->vl.Top() + updating->vl.Height());
    EXPECT_EQ(updating->pb.Width(), updating->vl.Width());
    dir.Write("Channels.ini", "[Channel0]\r\nName=Единственный\r\n");
    // The chosen channel 2 no longer exists in the list of one, so the choice must fall back to 0.
    main->LoadChannels();
    return true;
  };
  w.btnUpdateClick();
  // The hook refers to locals of this test, so it is taken out before they go.
  Application->ShowModalHook = previous;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ChannelTexts(), std::vector<std::string>{"Единственный"});
  EXPECT_EQ(main->ChosenChannel, 0);
  EXPECT_EQ(w.cmbChan.ItemIndex(), 0);
}

TEST_F(LoginWindow, LayoutFollowsThePanelsAndTheShippedMaskShapesIt) {
  dir.CopyIn(ExecutableFolder() + "Mask.msk", "Mask.msk");
  TfrmLogin& w = Open();
  EXPECT_EQ(w.panCol.Left(), w.panList.Left() + w.panList.Width());
  EXPECT_EQ(w.panText.Top(), w.panList.Top() + w.panList.Height());
  EXPECT_EQ(w.panButtons.Top(), w.panChan.Top() + w.panChan.Height());
  EXPECT_EQ(w.btnUpdate.Width(), 2 * w.btnEnter.Width());
  EXPECT_EQ(w.ClientWidth(), w.panCol.Left() + w.panCol.Width() + 10);
  EXPECT_EQ(w.ClientHeight(), w.Image1.Height() + w.panButtons.Top() + w.panButtons.Height() + 10);
  w.Show();
  EXPECT_TRUE(w.CoolForm1.Error().empty()) << w.CoolForm1.Error();
  // The shipped mask was drawn for this very size: its outline is the window's.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into a region that must already exist, and it returns ERROR when the
  // window has none. The copy belongs to the test, which deletes it below.
  ASSERT_NE(GetWindowRgn(w.Handle(), region), ERROR);
  RECT box{};
  GetRgnBox(region, &box);
  DeleteObject(region);
  EXPECT_EQ(box.right - box.left, w.Width());
  EXPECT_EQ(box.bottom - box.top, w.Height());
  // With QUILLO_SCREENS set, the window is also saved as a picture. Pending messages and a repaint
  // come first, since BitBlt copies what has been drawn by then.
  if (const char* folder = std::getenv("QUILLO_SCREENS")) {
    Application->ProcessMessages();
    w.Repaint();
    TBitmap shot(w.ClientWidth(), w.ClientHeight(), TPixelFormat::pf32bit);
    HDC dc = GetDC(w.Handle());
    BitBlt(shot.Canvas().Handle(), 0, 0, w.ClientWidth(), w.ClientHeight(), dc, 0, 0, SRCCOPY);
    ReleaseDC(w.Handle(), dc);
    shot.SaveToFile(std::string(folder) + "\\login-window.bmp");
  }
}

}  // namespace
