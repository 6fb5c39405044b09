// The conversation as the main window shows it: what each received message appends to the log, the users
// list with its placeholders, marks and recipients, the status exchange, and what the user's commands send.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/InputQuery.h"
#include "tests/WirePayloads.h"
#include "tests/EnterAtLogin.h"
#include "tests/LogDescription.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"

using quillotest::PumpUntil;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;
using TItems = std::vector<std::string>;

namespace {

// Most values repeat their key, so an expected log item shows which entry produced it. The spaces
// at the ends matter: " left %s" starts with one because the departure text follows the name on
// the same line, and "question " keeps its trailing one in the vote result.
const char* const kLanguage =
    "empty=(empty)\r\nprivfailed=privfailed\r\npriv_multy=priv_multy\r\npriv_unknown=priv_unknown\r\n"
    "priv_msgfor=for %s\r\nenteredmsg=entered %s \r\nleavemsg= left %s\r\nvoteaccepted=voteaccepted\r\n"
    "vt_newvote=vt_newvote\r\nvoteres=voteres\r\nquestion=question \r\nsrvcnteditbanlist=srvcnteditbanlist\r\n"
    "srvcnteditmsglist=srvcnteditmsglist\r\ninterror1=interror1\r\ntrayhintdisconnected=offline\r\n"
    "caption=%s|%s|%s\r\nkickmsg=%s kicked by %s\r\ndefbanreason=%s is rude\r\nbannoreason=no reason\r\n"
    "banmsg=%s banned: %s (%s)\r\ncmderror=cmderror\r\n";

std::string Frame(const std::string& payload) { return wire::MakeFrame(payload); }

// Drives the real window without a connection. Payloads are framed and handed to DispatchFrames,
// then the tests compare the log, the users list and the recorded sounds. The fixed id 41 and the
// nickname are what the expected strings below are built on, so changing either breaks them.
class Conversation : public ::testing::Test {
protected:
  void SetUp() override {
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;
    frm->MyId = 41;
    frm->Nickname = "Человек";
    frm->Sounds.Clear();
    // Each clip is a single byte equal to its slot number, so the values collected in played read
    // directly as slots.
    for (uint8_t slot = 0; slot < 4; ++slot) frm->Sounds.Add({slot});
    // Replaces real playback. at(0) throws on an empty clip, so a silent slot that reached the
    // player would fail the test instead of passing unnoticed.
    frm->Sounds.Player = [this](const std::vector<uint8_t>& wav) { played.push_back(wav.at(0)); };
    frm->FormResize();  // the placeholder rows, as at the first activation
    // Tests compare the whole log, so it has to start empty whatever the setup above put there.
    frm->vl.ClearDocument();
  }
  void TearDown() override {
    // The form has to go here and not with the members: played is declared after frm and would be
    // destroyed first, while the form still held a player that writes to it.
    frm.reset();
    Application->SetMainForm(nullptr);
  }

  // For payloads that must be accepted; tests of malformed ones call DispatchFrames themselves and
  // expect false. A failed ASSERT leaves only this helper, so the calling test carries on.
  void Receive(const std::string& payload) { ASSERT_TRUE(frm->DispatchFrames(Frame(payload))) << payload; }

  // The log item by item (see DescribeLog).
  TItems Log() const { return quillotest::DescribeLog(frm->vl, dm); }

  // A private line is built for recipient 41, the window's own id, and its first letter is then
  // replaced by the code. That way 'p' and the undelivered 'P' share one layout.
  std::string Line(char code, const std::string& nick, const std::string& text, int portrait = 3, int colour = 2,
                   int speaker = 7) {
    return code == 't' ? wire::BuildPublicLine(portrait, colour, speaker, nick, text)
                       : std::string(1, code) + wire::BuildPrivateLine(portrait, colour, speaker, 41, nick, text).substr(1);
  }
  // With arrived false the person is listed silently, as someone already there; with true the log
  // announces them and the arrival sound may play.
  static std::string Present(const std::string& name, int id, bool arrived, int portrait = 2, int colour = 1) {
    return quillotest::PresentPayload(name, id, portrait, colour, arrived);
  }
  static std::string Left(const std::string& name, int id, int colour = 1) {
    return quillotest::LeftPayload(name, id, 2, colour);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < frm->lst.Count(); ++i) rows.push_back(frm->lst.Item(i));
    return rows;
  }

  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  std::vector<int> played;
};

// ---------------------------------------------------------------------------------------------------------
// Lines

TEST_F(Conversation, APublicLineWithPortraitNameLinkAndALineBreak) {
  Receive(Line('t', "Маша", "смотри WWW.example.ru|второе"));
  // Name styles run from 6 upwards by colour, so colour 2 gives 8. The "|" in the text ends the
  // line, which makes the last part a new paragraph item instead of a "+" continuation.
  EXPECT_EQ(Log(), (TItems{"¶il3", "+8:Маша: ", "+0:смотри ", "+4:WWW.example.ru", "¶0:второе"}));
  EXPECT_TRUE(played.empty());
}

TEST_F(Conversation, AReadsLinesAreLaidOutTogetherOnceItIsHandled) {
  std::string frames;
  for (int i = 0; i < 50; ++i) frames += Frame(Line('t', "Маша", "строка " + std::to_string(i)));
  // Goes to DispatchFrames directly because Receive would wrap all fifty frames into a single one.
  ASSERT_TRUE(frm->DispatchFrames(frames));
  // Layout reaches the last item by the time the call returns. The check compares indexes, so one
  // item left unformatted at the end is enough to fail it.
  EXPECT_EQ(frm->vl.Formatter().LastItemFormatted, frm->vl.ItemCount() - 1);
  // Also when a bad frame ends the read: what came before it shows.
  ASSERT_FALSE(frm->DispatchFrames(Frame(Line('t', "Маша", "ещё")) + Frame("t1")));
  EXPECT_EQ(frm->vl.Formatter().LastItemFormatted, frm->vl.ItemCount() - 1);
}

TEST_F(Conversation, OwnNameIsHighlightedInLinesButNotInServerMessages) {
  Receive(Line('t', "Маша", "Человек, привет"));
  Receive("M00007Человек, привет");
  const TItems log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "+12:Человек"), log.end()) << ::testing::PrintToString(log);
  // Exactly one highlighted item: the name also occurs in the server message, and a second "+12:"
  // would mean it was marked there too.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("+12:", 0) == 0; }), 1);
}

TEST_F(Conversation, PortraitsAndColoursOutsideTheirRangesShowDefined) {
  Receive(Line('t', "Маша", "a", 500, 9));
  Receive(Line('t', "Маша", "b", 0, 0));
  // Portrait 500 falls back to the last image of the list. Colour 9 is held to the highest one,
  // style 11, while 0 is a valid value for both and gives image 0 and style 6.
  const std::string placeholder = "¶il" + std::to_string(dm.il.Count() - 1);
  EXPECT_EQ(Log(), (TItems{placeholder, "+11:Маша: ", "+0:a", "¶il0", "+6:Маша: ", "+0:b"}));
  frm->PortraitsTicked = false;
  frm->vl.ClearDocument();
  Receive(Line('t', "Маша", "c"));
  // With portraits off the name itself opens the paragraph, so its item changes from "+8" to "¶8".
  EXPECT_EQ(Log(), (TItems{"¶8:Маша: ", "+0:c"}));
}

TEST_F(Conversation, APrivateLineSitsBetweenTaggedRulesAndPlaysItsSound) {
  Receive(Line('p', "Маша", "тсс"));
  // The portrait and the name carry the speaker's id 7 as their tag, while the two rules around a
  // private line carry 1. The text itself has no tag.
  EXPECT_EQ(Log(), (TItems{"rule#1", "¶il3#7", "+8:Маша: #7", "+2:тсс", "rule#1"}));
  EXPECT_EQ(played, std::vector<int>{2});
}

TEST_F(Conversation, ABeepFromAnotherShowsTheSignAndRingsOnlyWhilePresent) {
  struct TCase {
    uint8_t Mode;
    std::vector<int> Sounds;
  };
  // Only mode 0 rings slot 3. The sign replaces the text in all three modes, and the mixed case of
  // "bEeP" shows that letter case does not matter.
  for (const TCase& c : {TCase{0, {3}}, TCase{1, {}}, TCase{2, {}}}) {
    frm->vl.ClearDocument();
    played.clear();
    frm->PresenceMode = c.Mode;
    Receive(Line('p', "Маша", "bEeP"));
    EXPECT_EQ(Log(), (TItems{"rule#1", "¶il3#7", "+8:Маша: #7", "+signs0", "rule#1"})) << int(c.Mode);
    EXPECT_EQ(played, c.Sounds) << int(c.Mode);
  }
  // Away mutes a private line's sound; do not disturb does not.
  played.clear();
  frm->PresenceMode = 2;
  Receive(Line('p', "Маша", "hi"));
  frm->PresenceMode = 1;
  Receive(Line('p', "Маша", "hi"));
  // played gathers both lines, so a single 2 means one of the two was muted.
  EXPECT_EQ(played, std::vector<int>{2});
}

TEST_F(Conversation, TheEchoOfOwnPrivateLinesNamesTheRecipient) {
  frm->AddUser("Боб", 0, 9);
  struct TCase {
    int Recipient;
    std::string Note;
  };
  // The note depends on the recipient field: the special value for several people, an id that is
  // not in the list (12), or a listed id (9), whose name is shown and tagged with that id.
  for (const TCase& c : {TCase{wire::SeveralRecipients, "+1:priv_multy"}, TCase{12, "+1:priv_unknown"},
                         TCase{9, "+1:for Боб#9"}}) {
    frm->vl.ClearDocument();
    Receive(wire::BuildPrivateEcho(3, 2, 41, c.Recipient, "Человек", "BEEP"));
    // Own beeps show as text.
    EXPECT_EQ(Log(), (TItems{"rule#1", "¶il3#41", "+8:Человек: #41", "+2:BEEP", c.Note, "rule#1"})) << c.Note;
  }
  // An echo whose recipient field is damaged is a protocol error.
  std::string broken = wire::BuildPrivateEcho(3, 2, 41, 9, "Человек", "x");
  // The recipient's five digits start at offset 31, so offset 33 is the middle one and "00009"
  // becomes "00x09".
  broken[33] = 'x';
  EXPECT_FALSE(frm->DispatchFrames(Frame(broken)));
}

TEST_F(Conversation, AnUndeliveredPrivateLine) {
  Receive(Line('P', "Человек", "ау"));
  // The failure note opens a paragraph of its own between the name and the text, so the user sees
  // which line did not arrive.
  EXPECT_EQ(Log(), (TItems{"rule#1", "¶il3#7", "+8:Человек: #7", "¶1:privfailed", "+2:ау", "rule#1"}));
}

TEST_F(Conversation, LinesOfIgnoredPeopleAreDroppedWhateverTheirLetterCase) {
  frm->IgnoreList = {"маша"};
  Receive(Line('t', "МАША", "a"));
  // Ignoring also covers private lines, and it suppresses the sound along with the text.
  Receive(Line('p', "Маша", "b"));
  EXPECT_EQ(Log(), TItems{});
  EXPECT_TRUE(played.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Arrivals, departures and the users list

TEST_F(Conversation, PlaceholdersGiveWayToPeopleAndComeBack) {
  // The number of rows that fit is the least the list shows: people replace "(empty)" rows up to
  // that number and add rows beyond it. With ten rows, twelve people give twelve rows; after two
  // leave there are ten, and the third departure leaves nine people and one placeholder.
  const int fit = frm->lst.Height() / frm->lst.ItemHeight();
  // At least two rows are needed so that fit + 2 people include id 4, which has to be in row 0
  // once ids 1 to 3 have left.
  ASSERT_GE(fit, 2);
  ASSERT_EQ(frm->lst.Count(), fit);
  for (int id = 1; id <= fit + 2; ++id) Receive(Present("p" + std::to_string(id), id, false));
  EXPECT_EQ(frm->lst.Count(), fit + 2);
  EXPECT_EQ(frm->UserCount(), fit + 2);
  EXPECT_EQ(Log(), TItems{});  // already present: silently
  Receive(Present("again", 1, true));  // a second "W" for a listed id changes nothing
  EXPECT_EQ(frm->lst.Item(0), "p1");
  EXPECT_EQ(frm->UserCount(), fit + 2);
  // Leaving while more people than rows are listed adds no placeholder; below the fit it does.
  Receive(Left("p1", 1));
  Receive(Left("p2", 2));
  EXPECT_EQ(frm->lst.Count(), fit);
  Receive(Left("p3", 3));
  EXPECT_EQ(frm->lst.Count(), fit);
  EXPECT_EQ(frm->lst.Item(fit - 1), "(empty)");
  EXPECT_EQ(frm->FindUserById(4), 0);
  EXPECT_EQ(frm->FindUserById(3), -1);
  Receive(Left("nobody", 99));  // not listed: ignored
  EXPECT_EQ(frm->UserCount(), fit - 1);
  // An id beyond the 16 bits a row keeps is not listed: such a row could never be found or removed.
  Receive(Present("X", 67890, false));
  Receive(Present("X", 67890, false));
  EXPECT_EQ(frm->UserCount(), fit - 1);
}

TEST_F(Conversation, ArrivalsAndDeparturesInTheLogWithTheirSounds) {
  Receive(Present("Маша", 7, true, 2, 4));
  const TItems log = Log();
  ASSERT_EQ(log.size(), 2u);
  // Only the start is compared, as the rest is the current time. On arrival the notice comes
  // before the name, on departure after it, which is why the name opens the paragraph in the
  // second pair.
  EXPECT_EQ(log[0].rfind("¶1:entered ", 0), 0u) << log[0];
  EXPECT_GT(log[0].size(), std::string("¶1:entered ").size() + 1);  // the time of day
  EXPECT_EQ(log[1], "+10:Маша");
  Receive(Left("Маша", 7, 4));
  const TItems after = Log();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[2], "¶10:Маша");
  EXPECT_EQ(after[3].rfind("+1: left ", 0), 0u) << after[3];
  EXPECT_EQ(played, (std::vector<int>{0, 1}));
  // Away: silent.
  played.clear();
  // Mode 1 is away. The same two events that gave slots 0 and 1 above must now give nothing.
  frm->PresenceMode = 1;
  Receive(Present("Маша", 7, true));
  Receive(Left("Маша", 7));
  EXPECT_TRUE(played.empty());
}

TEST_F(Conversation, OfAReadsSoundsTheLastAudibleOnePlays) {
  const std::string privateLine = Frame(Line('p', "Маша", "привет"));
  const std::string arrival = Frame(Present("Боб", 9, true));
  const std::string departure = Frame(Left("Маша", 7));
  struct TCase {
    const char* What;
    size_t Clips;  // slots stored from 0 on, each audible unless silenced
    int Silenced;  // a slot made empty, or -1
    std::string Read;
    std::vector<int> Played;
  };
  // An arrival uses slot 0, a departure slot 1 and a private line slot 2. One read plays at most
  // one clip: the last event whose slot has something to play wins, and an earlier one takes over
  // when the later slot is empty or absent.
  const TCase cases[] = {
      {"both audible: the later", 4, -1, privateLine + arrival, {0}},
      {"the later slot empty", 4, sndArrive, privateLine + arrival, {2}},
      {"the later slot beyond the stored clips", 2, -1, departure + privateLine, {1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    frm->Sounds.Clear();
    for (uint8_t slot = 0; slot < c.Clips; ++slot) frm->Sounds.Add({slot});
    // Replacing the clip with an empty one keeps the other slots at their numbers; removing it
    // would shift them.
    if (c.Silenced >= 0) frm->Sounds.Replace(static_cast<size_t>(c.Silenced), {});
    played.clear();
    ASSERT_TRUE(frm->DispatchFrames(c.Read));
    EXPECT_EQ(played, c.Played);
  }
}

TEST_F(Conversation, RecipientsAreRememberedAcrossAReconnectionUntilForgotten) {
  frm->AddUser("Маша", 0, 7);
  frm->AddUser("Боб", 0, 9);
  frm->lst.SetItemIndex(1);
  frm->PopupMenu3Popup();
  frm->mitPrivMessageClick();
  EXPECT_TRUE(frm->AnyRecipientChosen());
  // The input text takes the colour of chosen recipients as a warning that the next line is
  // private, so it has to change together with the choice.
  EXPECT_EQ(frm->txt.Font().Color(), frm->lst.ChosenFont().Color());
  frm->ClearUsers();
  EXPECT_EQ(frm->UserCount(), 0);
  EXPECT_EQ(frm->txt.Font().Color(), frm->InputTextColor);
  // The list was emptied, but the choice was kept apart from the rows, so Боб is chosen again as
  // soon as he is listed with the same name and id.
  Receive(Present("Боб", 9, false));
  EXPECT_TRUE(frm->AnyRecipientChosen());
  EXPECT_EQ(frm->txt.Font().Color(), frm->lst.ChosenFont().Color());
  frm->ClearUsers();
  // "Z" drops the remembered recipients. It arrives while the list is empty, so there is no row
  // mark left to clear, only the memory behind it.
  Receive("Z");
  Receive(Present("Боб", 9, false));
  EXPECT_FALSE(frm->AnyRecipientChosen());
}

TEST_F(Conversation, IgnoringMarksOnlyTheExactNameAndReportsAListOutOfStep) {
  std::vector<std::string> boxes;
  // The hook belongs to the global Application and the lambda refers to the local boxes, so the
  // previous one has to be put back before this test returns.
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  frm->AddUser("Маша", 0, 7);
  frm->AddUser("МАША", 0, 8);
  frm->lst.SetItemIndex(0);
  frm->PopupMenu3Popup();
  EXPECT_TRUE(frm->UsersMenu.IgnoreEnabled);
  EXPECT_FALSE(frm->UsersMenu.IgnoreChecked);
  frm->mitIgnoreClick();
  // The low 16 bits of a row's data hold the id and the mark sits just above them, hence bit 16.
  // Only the row with the exact spelling is marked, although IsIgnored below matches in any letter
  // case.
  EXPECT_EQ(frm->lst.ItemData(0) & TfrmChat::kRowOverlayMask, 1u << 16);
  EXPECT_EQ(frm->lst.ItemData(1) & TfrmChat::kRowOverlayMask, 0u);
  EXPECT_EQ(frm->IgnoreList, std::vector<std::string>{"Маша"});
  EXPECT_TRUE(frm->IsIgnored("МАША"));
  EXPECT_TRUE(frm->IgnoreListChanged);
  EXPECT_TRUE(boxes.empty());
  // The other spelling is in the list already: its row is marked, the user is told.
  frm->lst.SetItemIndex(1);
  frm->PopupMenu3Popup();
  frm->mitIgnoreClick();
  EXPECT_EQ(frm->lst.ItemData(1) & TfrmChat::kRowOverlayMask, 1u << 16);
  // The name matched an entry already in the list, so the click that should have added it found
  // nothing to add.
  EXPECT_EQ(boxes, std::vector<std::string>{"interror1"});
  // Placeholder rows offer nothing; the moderator items follow the rights.
  frm->lst.SetItemIndex(frm->lst.Count() - 1);
  frm->PopupMenu3Popup();
  EXPECT_FALSE(frm->UsersMenu.IgnoreEnabled);
  EXPECT_FALSE(frm->UsersMenu.PrivMessageEnabled);
  Receive("A");
  frm->lst.SetItemIndex(0);
  frm->PopupMenu3Popup();
  EXPECT_TRUE(frm->UsersMenu.ModeratorItemsVisible);
  EXPECT_TRUE(frm->UsersMenu.IgnoreChecked);
  frm->IgnoreListChanged = false;  // no question at the end of the test
  Application->MessageBoxHook = previous;
}

TEST_F(Conversation, TheUsersAndTrayMenusShowTheStateOfTheMomentTheyOpen) {
  frm->AddUser("Маша", 0, 7);
  frm->lst.SetItemIndex(0);
  // Sets the mark by hand and leaves the ignore list empty, so the tick seen below must come from
  // the row's data and not from a lookup of the name.
  frm->lst.SetItemData(0, frm->lst.ItemData(0) | (1u << 16));
  // Goes through the menu's own event and reads the real items, so it also covers the wiring that
  // the tests calling PopupMenu3Popup skip.
  frm->PopupMenu3.OnPopup(nullptr);
  EXPECT_TRUE(frm->mitIgnore->Enabled());
  EXPECT_TRUE(frm->mitIgnore->Checked());
  EXPECT_FALSE(frm->mitKick->Visible());
  frm->IsModerator = true;
  frm->PopupMenu3.OnPopup(nullptr);
  EXPECT_TRUE(frm->mitKick->Visible());
  EXPECT_TRUE(frm->mitExorcize->Visible());
  frm->lst.SetItemIndex(frm->lst.Count() - 1);  // a placeholder row
  frm->PopupMenu3.OnPopup(nullptr);
  EXPECT_FALSE(frm->mitIgnore->Enabled());
  EXPECT_FALSE(frm->mitPrivMessage->Enabled());
  // Moderator rights alone are not enough: the row must hold a person, so the item disappears
  // again on a placeholder.
  EXPECT_FALSE(frm->mitKick->Visible());

  frm->mitDNDClick();
  frm->PopupMenu2.OnPopup(nullptr);
  EXPECT_TRUE(frm->mitDND->Checked());
  EXPECT_FALSE(frm->mitAway->Checked());
  // Clicking the item runs the command.
  frm->mitAway->Click();
  EXPECT_EQ(frm->PresenceMode, 1);
}

TEST_F(Conversation, TheIgnoreFileStopsAtTheFirstGapAndIsWrittenBackInOrder) {
  // Reading goes on from boor0 until a number is missing. boor1 is absent, so boor2 is not reached
  // and Боб is not loaded.
  dir.Write("ignore.ini", "[list]\r\nboor0=Маша\r\nboor2=Боб\r\n");
  frm->LoadIgnoreList();
  EXPECT_EQ(frm->IgnoreList, std::vector<std::string>{"Маша"});
  frm->IgnoreList = {"Ёж", "Кот"};
  frm->SaveIgnoreList();
  // The whole text is compared, so the stale boor2 must be gone and the entries numbered from 0
  // again.
  EXPECT_EQ(dir.Read("ignore.ini"), "[list]\r\nboor0=Ёж\r\nboor1=Кот\r\n");
}

TEST_F(Conversation, ClickingANameInsertsItAtTheCaret) {
  frm->AddUser("Маша", 0, 7);
  frm->txt.SetText("AB");
  frm->txt.SetSelStart(1);
  frm->lst.SetItemIndex(0);
  frm->lstClick();
  EXPECT_EQ(frm->txt.Text(), "AМаша: B");
  // The caret moves past what was inserted: 1 plus the six characters of "Маша: " is 7.
  EXPECT_EQ(frm->txt.SelStart(), 7);
  // A placeholder row does nothing.
  frm->lst.SetItemIndex(frm->lst.Count() - 1);
  frm->lstClick();
  EXPECT_EQ(frm->txt.Text(), "AМаша: B");
}

// ---------------------------------------------------------------------------------------------------------
// Status exchange

TEST_F(Conversation, StatusMarksAndVersionsOfOthers) {
  frm->AddUser("Маша", 0, 7);
  struct TCase {
    std::string Payload;
    int Status, Version;
  };
  // After "asw" come five digits of version and one of status: "025004" is version 2500, mark 11,
  // with status 4. An unknown status, 9 or a letter, shows no mark and is still accepted, whereas
  // a damaged version is a protocol error, as the last list here shows.
  const TCase cases[] = {
      {"QD0000700041idasw000172id", 2, 8},  {"QT0000700000idasw025004id", 4, 11},
      {"QT0000700000idasw035009id", -1, 10}, {"QT0000700000idasw04000xid", -1, -1},
      {"QT0000700000idntf6", 6, -1},
  };
  for (const TCase& c : cases) {
    Receive(c.Payload);
    EXPECT_EQ(frm->lst.AddInfo1().Items(0).Value(), c.Status) << c.Payload;
    // A "ntf" notice carries a status but no version, so there is nothing to compare for it.
    if (c.Payload.find("asw") != std::string::npos) {
      EXPECT_EQ(frm->lst.AddInfo2().Items(0).Value(), c.Version) << c.Payload;
    }
  }
  // Skipped: addressed to someone else, from someone not listed, without "id", a sub-code of a newer client.
  for (const char* skipped : {"QD0000700042idasw000173id", "QT0000800000idasw000173id", "QT0000700000xxasw000173id",
                              "QT0000700000idnew1"}) {
    Receive(skipped);
    // 6 is what the last case above left in the row; most of the skipped payloads carry status 3,
    // which would show if one were applied.
    EXPECT_EQ(frm->lst.AddInfo1().Items(0).Value(), 6) << skipped;
  }
  // Malformed: too short, a wrong scope, damaged fields, answers cut short.
  for (const char* malformed : {"QT00007000001", "QX0000700000idntf1", "QT00x0700000idntf1", "QT0000700000idasw0001",
                                "QT0000700000idasw0x0172id", "QT0000700000idntf", "QT0000700000idnew"})
    EXPECT_FALSE(frm->DispatchFrames(Frame(malformed))) << malformed;
}

TEST_F(Conversation, StatusDigitsAndVersionMarks) {
  frm->Hide();
  EXPECT_EQ(frm->StatusDigit(), '0');
  frm->Show();
  frm->AppActive = true;
  EXPECT_EQ(frm->StatusDigit(), '2');
  frm->AppActive = false;
  EXPECT_EQ(frm->StatusDigit(), '1');
  frm->mitAwayClick();
  EXPECT_EQ(frm->StatusDigit(), '4');
  EXPECT_TRUE(frm->AwayTicked);
  // The two modes exclude each other: choosing one clears the other's tick, and choosing the
  // active one again returns to mode 0.
  frm->mitDNDClick();  // from away straight to do not disturb
  EXPECT_EQ(frm->StatusDigit(), '6');
  EXPECT_FALSE(frm->AwayTicked);
  EXPECT_TRUE(frm->DNDTicked);
  frm->mitDNDClick();
  EXPECT_EQ(frm->PresenceMode, 0);
  // Versions map to marks by range, not by exact value: 17 and 999 share mark 8, 1000 starts mark
  // 9, and 4000 has none. The marks do not rise with the version, since 2500 gives 11 and 3500
  // gives 10.
  for (auto [v, mark] : std::vector<std::pair<int, int>>{{17, 8}, {999, 8}, {1000, 9}, {2500, 11}, {3500, 10}, {4000, -1}})
    EXPECT_EQ(TfrmChat::VersionIcon(v), mark) << v;
  frm->Hide();
}

// ---------------------------------------------------------------------------------------------------------
// Notices and replies

TEST_F(Conversation, ServerMessagesBetweenNoticeRules) {
  Receive("M00007*Важно");
  Receive("M00007Обычно");
  Receive("M00007");
  // A leading "*" selects style 13 and stays in the text. An empty message still draws its two
  // rules, which accounts for the last pair.
  EXPECT_EQ(Log(), (TItems{"rule", "¶13: ", "+13:*Важно", "rule", "rule", "¶1: ", "+1:Обычно", "rule", "rule", "rule"}));
  EXPECT_FALSE(frm->DispatchFrames(Frame("M0x007a")));
}

TEST_F(Conversation, TheTopicFollowsTheCaption) {
  frm->UpdateCaption();
  const std::string plain = frm->Caption();
  Receive("mT00008новости");
  EXPECT_EQ(frm->Caption(), plain + " - новости");
  Receive("mT00008");
  EXPECT_EQ(frm->Caption(), plain);
  Receive("mx00008skipped");
  EXPECT_EQ(frm->Caption(), plain);
  EXPECT_FALSE(frm->DispatchFrames(Frame("mTabc")));
}

TEST_F(Conversation, VoteResultsAndVotingNotices) {
  // The body is the question followed by pairs of answer and count, separated by "\r". An answer
  // with 0 votes is listed like the others.
  Receive("Vr00008Q\ra\r3\rb\r0\r");
  EXPECT_EQ(Log(), (TItems{"rule", "¶centred 12:voteres", "¶centred 12:question ", "+1:Q", "¶buttons3", "+1:a: ",
                           "+12:3", "¶buttons3", "+1:b: ", "+12:0", "rule"}));
  frm->vl.ClearDocument();
  Receive("Vr00008");
  Receive("Vr00008Q\ra");  // a missing count
  // An empty body gives just the two rules. A missing count shows as an empty item after the
  // answer, and the message is not rejected.
  EXPECT_EQ(Log(), (TItems{"rule", "rule", "rule", "¶centred 12:voteres", "¶centred 12:question ", "+1:Q",
                           "¶buttons3", "+1:a: ", "+12:", "rule"}));
  frm->vl.ClearDocument();
  Receive("Vd");
  Receive("Vf");  // no voting window: nothing
  Receive("Vn");
  Receive("Vg00008skipped");
  EXPECT_EQ(Log(), (TItems{"¶centred buttons3", "+1:voteaccepted", "¶centred buttons3", "+1:vt_newvote"}));
  EXPECT_FALSE(frm->DispatchFrames(Frame("Vr0000x")));
}

TEST_F(Conversation, ListRefusalsAreLoggedAndModeratorRightsNoted) {
  Receive("Ff");
  Receive("If");
  // A list that arrives while no window waits for it is dropped silently, so only the two refusals
  // are in the log.
  Receive("Fg00008list");
  EXPECT_EQ(Log(), (TItems{"¶1:srvcnteditbanlist", "¶1:srvcnteditmsglist"}));
  EXPECT_FALSE(frm->IsModerator);
  Receive("Axyz");
  EXPECT_TRUE(frm->IsModerator);
  for (const char* malformed : {"Fg0000x", "Igxx"}) EXPECT_FALSE(frm->DispatchFrames(Frame(malformed))) << malformed;
}

TEST_F(Conversation, KindsTheClientDoesNotKnowArePassedByAndNotedOnceEach) {
  std::vector<std::string> notes;
  frm->DebugTrace = [&](const std::string& note) { notes.push_back(note); };
  frm->UpdateCaption();
  const std::string caption = frm->Caption();
  // The replies that carry a second letter, without one or with one they do not have, and other codes.
  const std::pair<std::string, std::string> unknown[] = {
      {"F", "\"F\""},   {"I", "\"I\""},   {"V", "\"V\""},           {"m", "\"m\""},
      {"Fx", "\"Fx\""}, {"Vz", "\"Vz\""}, {"mx00008", "\"mx\""}, {"U00007" "0\r1\r", "\"U\""},
      {"\xC6", "\"\\xC6\""},
  };
  for (const auto& [payload, kind] : unknown) {
    SCOPED_TRACE(payload);
    notes.clear();
    // The same payload comes twice in one read and must leave one note. "F" and "Fx" are each
    // noted, so a kind includes its second letter where there is one.
    EXPECT_TRUE(frm->DispatchFrames(Frame(payload) + Frame(payload)));
    ASSERT_EQ(notes.size(), 1u) << "noted once";
    // The expected kind includes its quotation marks, so a note about "Fx" cannot pass for one
    // about "F".
    EXPECT_NE(notes[0].find(kind), std::string::npos) << notes[0];
  }
  EXPECT_EQ(Log(), TItems{});
  EXPECT_EQ(frm->Caption(), caption);
  EXPECT_TRUE(frm->VotingWindow == nullptr && frm->BanListWindow == nullptr);
  // What the client reads, or passes by because no window waits for it, is not noted.
  notes.clear();
  Receive("Vd");
  Receive("Vf");
  Receive("Vg00008skipped");
  Receive("Axyz");
  Receive("");
  EXPECT_EQ(notes, std::vector<std::string>{});
}

TEST_F(Conversation, MalformedLinesArrivalsAndIdsAreProtocolErrors) {
  for (const std::string& bad : {std::string("t00027"), std::string("p00027000300000300002000x7"),
                                 std::string("W00027x"), std::string("L0002200002"), std::string("N12"),
                                 std::string("N0004x")})
    EXPECT_FALSE(frm->DispatchFrames(Frame(bad))) << bad;
  // Frames before a bad one keep their effects.
  EXPECT_FALSE(frm->DispatchFrames(Frame(Line('t', "Маша", "first")) + Frame("t1")));
  const TItems log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "+0:first");
}

// ---------------------------------------------------------------------------------------------------------
// What the user sends

class Sending : public Conversation {
protected:
  // Connects the window to a peer that collects what arrives until the window closes the connection.
  void Connect() {
    // An empty read means the window closed the connection, which ends the collecting. The peer's
    // callback and the test share received, hence the lock.
    peer = std::make_unique<TScriptedPeer>([this](TScriptedPeer&, TPeerConnection& c, int) {
      for (std::string got = c.ReadSome(); !got.empty(); got = c.ReadSome()) {
        std::lock_guard<std::mutex> lock(mutex);
        received += got;
      }
    });
    // The peer has to exist first, because its port goes into the file. LoadServers then reads
    // that file, and the channel refers to the server by its name "A".
    dir.Write("Servers.ini", "[Server0]\r\nName=A\r\nAddr=127.0.0.1\r\nPort=" + peer->Port() + "\r\n");
    frm->LoadServers();
    frm->ChannelList[0].MainServer = "A";
    frm->ConnectSession();
    ASSERT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
    // Set after connecting, so the expected payloads can rely on id 41, portrait 3 and colour 2.
    frm->MyId = 41;
    frm->PortraitIndex = 3;
    frm->ColorIndex = 2;
  }
  // Every frame the peer got after the login, once the window has closed the connection.
  std::vector<std::string> Sent() {
    // Closing is what lets the peer finish, and received is complete only after that. A test
    // therefore calls Sent once, after its last command.
    frm->CliSocket.Close();
    EXPECT_TRUE(PumpUntil([&] { return peer->Finished(); }));
    wire::TFrameCutter cutter;
    cutter.Append(received.data(), received.size());
    std::vector<std::string> payloads;
    std::string p;
    while (cutter.Next(p) == wire::TFrameCutter::TStatus::Frame) payloads.push_back(p);
    payloads.erase(payloads.begin());  // the login
    return payloads;
  }
  std::unique_ptr<TScriptedPeer> peer;
  std::mutex mutex;
  std::string received;
};

TEST_F(Sending, APublicLineIsOneFrameAndTheFirstBecomesTheGreeting) {
  Connect();
  frm->txt.SetText("Привет");
  frm->btnSayClick();
  EXPECT_EQ(frm->txt.Text(), "");
  frm->txt.SetText("второе");
  char enter = '\r';
  frm->txtKeyPress(enter);
  // The key is passed by reference and set to 0, so Enter sends the line without also being typed
  // into the box.
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(frm->Settings.HelloText, "Привет");
  EXPECT_FALSE(frm->FirstLinePending);
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "t0002700034000030000200041ЧеловекПривет");
  // 26 bytes of header, 7 of name and 6 of text, one byte per letter. The header's 00027 and 00034
  // match where the name and the text begin, counted from 1.
  EXPECT_EQ(sent[0].size(), 39u);
  EXPECT_EQ(Frame(sent[0]).substr(0, 3), "39.");
}

TEST_F(Sending, PrivateLinesToEachChosenRowAndOneEcho) {
  Connect();
  frm->AddUser("Семь", 0, 7);
  frm->AddUser("Восемь", 0, 8);
  frm->AddUser("Девять", 0, 9);
  // Rows 0 and 2 are ids 7 and 9. The row between them stays unmarked, to show that only chosen
  // people get the line.
  for (int row : {0, 2}) {
    frm->lst.SetItemIndex(row);
    frm->PopupMenu3Popup();
    frm->mitPrivMessageClick();
  }
  frm->txt.SetText("тайна");
  frm->btnSayClick();
  EXPECT_FALSE(frm->AnyRecipientChosen());
  EXPECT_EQ(frm->txt.Font().Color(), frm->InputTextColor);
  frm->lst.SetItemIndex(1);
  frm->PopupMenu3Popup();
  frm->mitPrivMessageClick();
  frm->txt.SetText("одному");
  frm->btnSayClick();
  const std::vector<std::string> sent = Sent();
  // Two lines and one shared echo, then one line and its echo. With several recipients the echo
  // holds 99999, with one it holds that person's id.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], wire::BuildPrivateLine(3, 2, 41, 7, "Человек", "тайна"));
  EXPECT_EQ(sent[1], wire::BuildPrivateLine(3, 2, 41, 9, "Человек", "тайна"));
  EXPECT_EQ(sent[2].substr(31, 5), "99999");
  EXPECT_EQ(sent[2], wire::BuildPrivateEcho(3, 2, 41, 99999, "Человек", "тайна"));
  EXPECT_EQ(sent[3], wire::BuildPrivateLine(3, 2, 41, 8, "Человек", "одному"));
  EXPECT_EQ(sent[4].substr(31, 5), "00008");
  EXPECT_TRUE(frm->FirstLinePending);  // private lines are no greeting
}

TEST_F(Sending, SayingSomethingWhileAwayComesBackFirst) {
  Connect();
  frm->mitAwayClick();
  frm->txt.SetText("я тут");
  frm->btnSayClick();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  // Going away is announced with 4. The return is announced before the line itself, so others see
  // the status change first.
  EXPECT_EQ(sent[0], "QT0004100000idntf4");
  EXPECT_EQ(sent[1], "QT0004100000idntf" + std::string(1, frm->StatusDigit()));
  EXPECT_EQ(sent[2].substr(0, 1), "t");
  EXPECT_EQ(frm->PresenceMode, 0);
}

TEST_F(Sending, YourIdIsAnsweredWithAQuestionToEverybodyAndQuestionsAreAnswered) {
  Connect();
  frm->AddUser("Маша", 0, 7);
  Receive("N00042");
  EXPECT_EQ(frm->MyId, 42);
  Receive("QT0000700000idasc000172id");
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The digit depends on whether the window is shown and active, so it is taken from the form and
  // not written out.
  const std::string digit(1, frm->StatusDigit());
  // Recipient 00000 addresses everybody and "asc" asks. The reply below goes to 00007 alone, with
  // "D" and "asw", and both already carry the new id 42.
  EXPECT_EQ(sent[0], "QT0004200000idasc00017" + digit + "id");
  EXPECT_EQ(sent[1], "QD0004200007idasw00017" + digit + "id");
}

TEST_F(Sending, ModeratorCommands) {
  Connect();
  frm->AddUser("Маша", 0, 7);
  frm->lst.SetItemIndex(0);
  frm->mitKickClick();
  std::vector<std::string> asked;
  {
    // Records what each dialog offers before changing it: the default ban reason, then the current
    // topic, then an empty message. The emptied reason is replaced by the "no reason" text, and
    // the cancelled third dialog sends nothing.
    TInputQueryHook answer([&](const std::string& caption, const std::string& prompt, std::string& value) {
      asked.push_back(value);
      if (asked.size() == 1) value = "";  // an empty ban reason
      if (asked.size() == 2) value = "Новая тема";
      return asked.size() != 3;  // the third is cancelled
    });
    frm->mitExorcizeClick();
    frm->Topic = "старая";
    frm->mitChangeTopicClick();
    frm->mitMessageClick();
  }
  frm->mitVoteResClick();
  const std::vector<std::string> sent = Sent();
  EXPECT_EQ(asked, (std::vector<std::string>{"Маша is rude", "старая", ""}));
  // For a kick and a ban the public notice goes out before the command, so the order of the list
  // matters. In the ban, 00012 matches where the reason begins after 11 bytes of header.
  EXPECT_EQ(sent, (std::vector<std::string>{"M00007Маша kicked by Человек", "k00007",
                                             "M00007Маша banned: no reason (Человек)", "e0001200007no reason",
                                             "mt00008Новая тема", "vR"}));
}

TEST_F(Sending, NothingIsSentWithoutAnIdOrText) {
  Connect();
  // -1 stands for no id yet. The line is not sent and stays in the box, so the user can send it
  // once an id has arrived.
  frm->MyId = -1;
  frm->txt.SetText("рано");
  frm->btnSayClick();
  EXPECT_EQ(frm->txt.Text(), "рано");  // kept for later
  frm->MyId = 41;
  frm->txt.SetText("");
  frm->btnSayClick();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

// A 32-bit Windows process has 10,000 GDI handles: a long conversation must not use up more of them.
TEST_F(Conversation, AVisibleLogFollowingItsEndKeepsItsGdiObjects) {
  frm->Show();
  Application->ProcessMessages();
  auto receiveLines = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // The remainder runs through portraits and colours 0 to 5, so the first batch already uses
      // each variant that the second one repeats.
      Receive(Line('t', "Маша", "строка " + std::to_string(i), i % 6, i % 6));
      if (i % 3 == 0) Receive(Line('p', "Маша", "шёпотом"));
      // Lets the window paint between lines; otherwise the drawing whose objects are being counted
      // might not take place.
      Application->ProcessMessages();
    }
  };
  receiveLines(40);
  ASSERT_GT(frm->vl.VPos(), 0);  // the log is full and follows its end
  const int scrolled = frm->vl.VPos();
  // Taken after forty lines, so objects created once and then kept are already counted and any
  // difference later is growth per line.
  const unsigned before = GdiObjectCount();
  receiveLines(60);
  // Confirms that the second batch really scrolled the log, without which an unchanged count would
  // prove little.
  EXPECT_GT(frm->vl.VPos(), scrolled);
  EXPECT_EQ(GdiObjectCount(), before);
}
