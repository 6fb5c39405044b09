// The chat session's spine: the network lists, the settings, the language at first start and the
// connection, against real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/ChatSettings.h"
#include "login/Channels.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "tests/EnterAtLogin.h"
#include "tests/ScriptedPeer.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"
#include "windows/ComboFrm.h"

using quillotest::PumpUntil;
using quillotest::RefusedPort;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;
using quillotest::TSilentListener;
using quillotest::TTempFolder;

namespace {

// Ini text from lines, as the program's files are written: CR LF.
std::string Lines(std::initializer_list<const char*> lines) {
  // Each line gets its CR LF, the last one too, so the text ends with a line break as a saved file
  // does.
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// ---------------------------------------------------------------------------------------------------------
// Lists

TEST(NetworkLists, ServersStopAtTheFirstGap) {
  TTempFolder dir;
  // There is no [Server1], so reading stops after [Server0], and [Server2] stays out of the list
  // although it is complete. The update server is a name under [general], read separately from the
  // numbered sections.
  dir.Write("Servers.ini", Lines({"[general]", "UpdateServer=Москва", "[Server0]", "Name=Москва", "Addr=127.0.0.1",
                                  "Port=7000", "[Server2]", "Name=Питер", "Addr=10.0.0.2", "Port=7001"}));
  TServerList servers;
  std::string update;
  LoadServers(dir.Dir(), servers, update);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].Name, "Москва");
  EXPECT_EQ(servers[0].Addr, "127.0.0.1");
  EXPECT_EQ(servers[0].Port, "7000");
  EXPECT_EQ(update, "Москва");
}

TEST(NetworkLists, ChannelsWithDefaultsAndTheChoicesOfThisInstallation) {
  TTempFolder dir;
  dir.Write("Channels.ini", Lines({"[general]", "updateno=7", "[Channel0]", "Name=Кафе", "URL=http://cafe",
                                   "MainServer=main", "[Channel1]", "Name=Сад", "Images=Winter", "Password=p"}));
  // The sections stand in reverse order on purpose: a choice belongs to the channel with the same
  // section number, not to the one at the same place in the file.
  dir.Write("ChSetup.ini", Lines({"[Channel1]", "ImageIdx=8", "Skin=C:\\skins\\winter.skn", "[Channel0]",
                                  "ImageIdx=junk"}));
  TChannelList channels;
  int32_t updateNo = 0;
  // The result is false when the channels came from the file and true when the default one had to
  // be made up, as the next test shows. The server list is empty here, and the channels load all
  // the same.
  EXPECT_FALSE(LoadChannels(dir.Dir(), {}, "Общий", channels, updateNo));
  EXPECT_EQ(updateNo, 7);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].Name, "Кафе");
  EXPECT_EQ(channels[0].Images, "Images");  // the default group
  EXPECT_EQ(channels[0].URL, "http://cafe");
  EXPECT_EQ(channels[0].ImageIdx, 0);  // not a number
  EXPECT_EQ(channels[0].Skin, "");
  EXPECT_EQ(channels[1].Images, "Winter");
  EXPECT_EQ(channels[1].Password, "p");
  EXPECT_EQ(channels[1].ImageIdx, 8);
  EXPECT_EQ(channels[1].Skin, "C:\\skins\\winter.skn");
}

TEST(NetworkLists, NoChannelGivesTheDefaultChannelOnTheFirstServer) {
  TTempFolder dir;
  // A section without a Name does not count as a channel, so this file is as good as empty, and
  // its URL does not reach the default channel either.
  dir.Write("Channels.ini", Lines({"[Channel0]", "URL=nothing but a URL"}));
  TServerList servers{{"Main", "127.0.0.1", "7000"}, {"Other", "127.0.0.1", "7001"}};
  TChannelList channels;
  // Starts at -1, so that the 0 expected below must have been written by the call.
  int32_t updateNo = -1;
  EXPECT_TRUE(LoadChannels(dir.Dir(), servers, "Общий", channels, updateNo));
  EXPECT_EQ(updateNo, 0);
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].Name, "Общий");
  EXPECT_EQ(channels[0].Images, "Images");
  EXPECT_EQ(channels[0].MainServer, "Main");
  EXPECT_EQ(channels[0].URL, "");
  // Without servers the default channel names none.
  EXPECT_TRUE(LoadChannels(dir.Dir(), {}, "Общий", channels, updateNo));
  // The same list went into both calls, so the empty name also shows that the second call replaced
  // the entry holding "Main" instead of keeping or adding to it.
  EXPECT_EQ(channels[0].MainServer, "");
}

TEST(NetworkLists, SavingTheChoicesKeepsTheSkins) {
  TTempFolder dir;
  // Only channel 3 has a section beforehand. It shows what a save leaves alone, while channel 0
  // shows that a missing section is created.
  dir.Write("ChSetup.ini", Lines({"[Channel3]", "Skin=D:\\мой.skn", "ImageIdx=1", "Other=kept"}));
  TChannelList channels(4);
  channels[3].ImageIdx = 8;
  channels[3].Skin = "ignored: only the editor writes skins";
  SaveChannelSetup(dir.Dir(), channels);
  const TIniFile ini(dir.File("ChSetup.ini"));
  EXPECT_EQ(ini.ReadInteger("Channel3", "ImageIdx", -1), 8);
  EXPECT_EQ(ini.ReadString("Channel3", "Skin", ""), "D:\\мой.skn");
  EXPECT_EQ(ini.ReadString("Channel3", "Other", ""), "kept");
  // The fallback of -1 tells a written 0 from a key that is not there.
  EXPECT_EQ(ini.ReadInteger("Channel0", "ImageIdx", -1), 0);
}

TEST(NetworkLists, FindServerComparesNamesExactly) {
  // "Main" stands at 0 and again at 2: the first match wins. Case counts in Latin and Cyrillic
  // names alike, and -1 means that no server has the name.
  const TServerList servers{{"Main", "", ""}, {"Питер", "", ""}, {"Main", "", ""}};
  EXPECT_EQ(FindServer(servers, "Main"), 0);
  EXPECT_EQ(FindServer(servers, "main"), -1);
  EXPECT_EQ(FindServer(servers, "Питер"), 1);
  EXPECT_EQ(FindServer(servers, "питер"), -1);
  EXPECT_EQ(FindServer(servers, ""), -1);
}

TEST(NetworkLists, AssigningAChannelLeavesItsSkin) {
  // The values go in by position: name, password, image group, URL, main server, skin, image
  // index. Reordering the fields of the struct would break this line.
  TChannelInfo a{"Кафе", "pw", "Images", "http://x", "Main", "a.skn", 4};
  TChannelInfo b;
  b.Skin = "b.skn";
  b.Assign(a);
  EXPECT_EQ(b.Name, "Кафе");
  EXPECT_EQ(b.Password, "pw");
  EXPECT_EQ(b.MainServer, "Main");
  EXPECT_EQ(b.ImageIdx, 4);
  EXPECT_EQ(b.Skin, "b.skn");
}

TEST(NetworkLists, AChannelWhoseSkinWasDeletedFallsBackToDefault) {
  TTempFolder dir;
  dir.Write("Default.skn", "x");
  TChannelList channels(2);
  // This file is never created, so the existence check passed in below fails for it and the path
  // of Default.skn comes back.
  channels[0].Skin = dir.File("deleted.skn");
  EXPECT_EQ(SkinFileForChannel(channels, 0, dir.Dir(), FileExists), dir.File("Default.skn"));
}

// ---------------------------------------------------------------------------------------------------------
// Settings

TEST(Settings, DefaultsLimitsAndTheExactYes) {
  TTempFolder dir;
  // The settings file does not exist yet, so each value read here is a default. The 3 is the
  // number of channels, which limits the channel number.
  const TChatSettings none = ReadChatSettings(TIniFile(dir.File("quillochat.ini")), 3);
  EXPECT_EQ(none.DefaultPortrait, 0);
  EXPECT_EQ(none.DefaultColor, 0);
  EXPECT_EQ(none.Nickname, "Человек");
  EXPECT_EQ(none.ChannelNo, 0);
  EXPECT_EQ(none.UpdateURL, TChatSettings::kDefaultUpdateURL);
  EXPECT_TRUE(none.ShowOnSay && none.QuickCopy && none.QuickImageUpdate && none.ShowPortraits);
  EXPECT_EQ(none.HelloText, "Привет");
  EXPECT_EQ(none.ByeText, "");
  EXPECT_EQ(none.MaxLineBreaks, 100);

  // The pointer to member lets one table check different settings: each row names the ini line,
  // the channel count, the field to look at and the value it must have.
  struct TCase {
    const char* Lines;
    int Channels;
    int32_t TChatSettings::*Field;
    int32_t Want;
  };
  // Limits differ by setting. A colour is pulled to the nearest end of 0 to 5, so 9 gives 5 and -3
  // gives 0. A portrait has only the lower limit, so 500 stays. A channel number outside the list
  // falls back to 0: with 4 channels 3 is the last good one and 4 becomes 0. MaxLineBreaks=0 is a
  // real value and is not replaced by the default of 100.
  const TCase cases[] = {
      {"defcoloridx=9", 3, &TChatSettings::DefaultColor, 5},   {"defcoloridx=-3", 3, &TChatSettings::DefaultColor, 0},
      {"defcoloridx=4", 3, &TChatSettings::DefaultColor, 4},   {"defimageidx=-2", 3, &TChatSettings::DefaultPortrait, 0},
      {"defimageidx=500", 3, &TChatSettings::DefaultPortrait, 500}, {"channelno=4", 4, &TChatSettings::ChannelNo, 0},
      {"channelno=3", 4, &TChatSettings::ChannelNo, 3},        {"channelno=-1", 4, &TChatSettings::ChannelNo, 0},
      {"channelno=zwei", 4, &TChatSettings::ChannelNo, 0},     {"MaxLineBreaks=0", 1, &TChatSettings::MaxLineBreaks, 0},
  };
  for (const TCase& c : cases) {
    // The file is written anew for each row, so a key from an earlier row cannot influence a later
    // one.
    dir.Write("quillochat.ini", "[chat]\r\n" + std::string(c.Lines) + "\r\n");
    const TChatSettings s = ReadChatSettings(TIniFile(dir.File("quillochat.ini")), c.Channels);
    EXPECT_EQ(s.*c.Field, c.Want) << c.Lines;
  }

  struct TYesCase {
    const char* Value;
    bool Want;
  };
  // An empty value counts as no, while a missing key counts as yes, as the defaults above show.
  for (const TYesCase& c : {TYesCase{"yes", true}, TYesCase{"Yes", false}, TYesCase{"YES", false},
                            TYesCase{"no", false}, TYesCase{"1", false}, TYesCase{"", false}}) {
    dir.Write("quillochat.ini", "[chat]\r\nshowonsay=" + std::string(c.Value) + "\r\nquickcopy=" + c.Value + "\r\n");
    const TChatSettings s = ReadChatSettings(TIniFile(dir.File("quillochat.ini")), 1);
    EXPECT_EQ(s.ShowOnSay, c.Want) << c.Value;
    EXPECT_EQ(s.QuickCopy, c.Want) << c.Value;
  }
}

TEST(Settings, WritingTouchesOnlyTheClientsKeysInOrder) {
  TTempFolder dir;
  dir.Write("quillochat.ini", Lines({"[chat]", "bye=Пока!", "langfile=russian.lan", "showonsay=Yes", "[other]",
                                     "x=1"}));
  TIniFile ini(dir.File("quillochat.ini"));
  TChatSettingsOut out;
  out.ChannelNo = 2;
  out.ColorIndex = 3;
  out.Nickname = "Ёжик";
  out.HelloText = "Всем привет";
  out.ShowPortraits = false;
  out.ShowOnSay = false;
  WriteChatSettings(ini, out);
  // A second reader takes the values from the disk, so the checks below see what was really saved
  // and not what the writing object still holds in memory.
  const TIniFile back(dir.File("quillochat.ini"));
  EXPECT_EQ(back.ReadString("chat", "bye", ""), "Пока!");
  EXPECT_EQ(back.ReadString("chat", "langfile", ""), "russian.lan");
  // The file held "Yes" before, so this key is overwritten where it stands; the others checked for
  // order below are new.
  EXPECT_EQ(back.ReadString("chat", "showonsay", ""), "no");
  EXPECT_EQ(back.ReadString("chat", "portraits", ""), "no");
  EXPECT_EQ(back.ReadInteger("chat", "channelno", -1), 2);
  EXPECT_EQ(back.ReadInteger("chat", "defcoloridx", -1), 3);
  EXPECT_EQ(back.ReadString("chat", "defname", ""), "Ёжик");
  EXPECT_EQ(back.ReadString("chat", "hello", ""), "Всем привет");
  EXPECT_EQ(back.ReadString("other", "x", ""), "1");
  // New keys follow in the client's order.
  const std::string text = dir.Read("quillochat.ini");
  // Each of these keys was read back above, so one that is missing, for which find gives npos,
  // would not go unnoticed.
  const char* order[] = {"channelno=", "defcoloridx=", "defname=", "hello=", "portraits="};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_LT(text.find(order[i]), text.find(order[i + 1])) << order[i];
}

TEST(Settings, ModeratorPassword) {
  TTempFolder dir;
  // A missing file gives an empty password, not an error.
  EXPECT_EQ(ReadModeratorPassword(TIniFile(dir.File("moderat.ini"))), "");
  dir.Write("moderat.ini", Lines({"[general]", "password=тайна 42"}));
  EXPECT_EQ(ReadModeratorPassword(TIniFile(dir.File("moderat.ini"))), "тайна 42");
}

// ---------------------------------------------------------------------------------------------------------
// The language at first start

// Answers the language prompt while the main window's creation waits in it: notes what the prompt
// offers, picks an entry and presses OK the way a user does, with the keyboard.
class TPromptAnswerer {
public:
  // A timer without a window is served by whatever message loop runs on this thread, also the
  // prompt's own. That is why the object must exist before the call that opens the prompt: that
  // call does not return until somebody answers.
  explicit TPromptAnswerer(int pick) : FPick(pick) {
    Current() = this;
    FTimer = SetTimer(nullptr, 0, 50, &TPromptAnswerer::Tick);
  }
  ~TPromptAnswerer() {
    // The timer goes first, so that no tick finds the pointer already cleared.
    KillTimer(nullptr, FTimer);
    Current() = nullptr;
  }
  int Prompts = 0;
  std::vector<std::string> Offered;              // by the last prompt
  std::vector<std::vector<std::string>> Offers;  // by each prompt, in order
  int Selected = -1;
  bool CancelVisible = true;
  std::string Question;

private:
  // A timer callback gets no pointer of ours, so the current object is kept here. There is room
  // for one: a second answerer must not be created while the first is alive.
  static TPromptAnswerer*& Current() {
    static TPromptAnswerer* current = nullptr;
    return current;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TPromptAnswerer* self = Current();
    auto* prompt = dynamic_cast<TfrmCombo*>(TWinControl::FromHandle(GetActiveWindow()));
    // Ticks go on every 50 ms, also before the prompt is up and while it is closing. The tag keeps
    // the same prompt from being counted and answered twice.
    if (!self || !prompt || !prompt->Visible() || prompt->Tag == 1) return;
    prompt->Tag = 1;  // answered once
    ++self->Prompts;
    self->Offered.clear();
    for (int i = 0; i < prompt->cmb.Count(); ++i) self->Offered.push_back(prompt->cmb.Item(i));
    self->Offers.push_back(self->Offered);
    self->Selected = prompt->cmb.ItemIndex();
    self->CancelVisible = prompt->btnCancel.Visible();
    self->Question = prompt->txtQ.Text();
    // A negative pick leaves the entry that the prompt itself preselected.
    if (self->FPick >= 0) prompt->cmb.SetItemIndex(self->FPick);
    // Posted, not sent: the tick returns first, and the prompt handles the key and closes from its
    // own message loop.
    PostMessageW(prompt->cmb.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  }
  int FPick;
  UINT_PTR FTimer = 0;
};

class FirstStart : public ::testing::Test {
protected:
  // No quillochat.ini is written, so each test begins as a first start unless it writes one
  // itself. The two files name the default channel differently, which later tells which of them
  // was loaded.
  void SetUp() override {
    dir.CopyIn(ExecutableFolder() + "Default.skn", "Default.skn");
    dir.Write("russian.lan", "defchannel=Общий\r\ncaptdisconnected=Нет связи\r\n");
    dir.Write("english.lan", "defchannel=Lobby\r\ncaptdisconnected=Offline\r\n");
  }
  void TearDown() override {
    // The window is destroyed here, while the data module and the folder it was created with are
    // still alive.
    frm.reset();
    Application->SetMainForm(nullptr);
  }
  void Create() {
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;
  }
  // Reads the file anew at each call, so it sees what the program has saved up to that moment; a
  // missing key gives an empty string.
  std::string LangFile() const { return TIniFile(dir.File("quillochat.ini")).ReadString("chat", "langfile", ""); }

  TTempFolder dir;
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

TEST_F(FirstStart, AsksOnceOffersEveryLanguageFileAndRemembersTheChoice) {
  // The order of the found files is not assumed anywhere: the expectations go by index into this
  // list.
  const std::vector<std::string> files = FindFiles(dir.Dir(), "*.lan");
  ASSERT_EQ(files.size(), 2u);
  {
    TPromptAnswerer answer(1);  // the second entry
    Create();
    EXPECT_EQ(answer.Prompts, 1);
    EXPECT_EQ(answer.Offered, files);
    EXPECT_EQ(answer.Selected, 0);
    EXPECT_FALSE(answer.CancelVisible);
    EXPECT_EQ(answer.Question, "Select your language\r\nВыбери язык");
  }
  EXPECT_EQ(LangFile(), files[1]);
  // The texts come from the chosen file; the default channel is named in that language.
  const std::string expected = files[1] == "russian.lan" ? "Общий" : "Lobby";
  EXPECT_EQ(frm->ChannelList.at(0).Name, expected);
  EXPECT_TRUE(frm->LoginAccepted);

  // The next start does not ask.
  frm.reset();
  // Would answer a prompt if one came up after all, so that a mistake shows as a wrong count and
  // the test does not hang.
  TPromptAnswerer never(0);
  Create();
  EXPECT_EQ(never.Prompts, 0);
  EXPECT_EQ(frm->ChannelList.at(0).Name, expected);
}

TEST_F(FirstStart, ALanguageFileThatIsGoneIsAskedForAgain) {
  // The name is set but no such file exists, which must lead to the prompt just as a missing name
  // does.
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=gone.lan\r\n");
  TPromptAnswerer answer(-1);  // whatever the prompt preselects
  Create();
  EXPECT_EQ(answer.Prompts, 1);
  EXPECT_EQ(LangFile(), FindFiles(dir.Dir(), "*.lan").front());
  EXPECT_TRUE(frm->LoginAccepted);
}

TEST_F(FirstStart, WithoutAnyLanguageFileOneClearMessageEndsTheStart) {
  // With a language already set the start does not ask, which matters here because no answerer is
  // there to close a prompt.
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=russian.lan\r\n");
  Create();  // a normal start first, then the files go
  DeleteFileW(Cp1251ToWide(dir.File("russian.lan")).c_str());
  DeleteFileW(Cp1251ToWide(dir.File("english.lan")).c_str());
  std::vector<std::string> boxes;
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  const bool created = frm->CreateLocalisation();
  // Put back before the checks, since a failed ASSERT leaves the function at once and the hook
  // refers to local variables.
  Application->MessageBoxHook = previous;
  EXPECT_FALSE(created);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(dir.Dir()), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("*.lan"), std::string::npos) << boxes[0];
}

// Message boxes of a start-up, answered with OK. One box too many means the start-up goes round for ever:
// it is ended by an exception through the caller.
class TBoxRecorder {
public:
  explicit TBoxRecorder(size_t most) : FPrevious(Application->MessageBoxHook) {
    Application->MessageBoxHook = [this, most](const std::string& text, const std::string&, unsigned) {
      Boxes.push_back(text);
      // The box is noted before the count is compared: with a limit of 1 the first is answered and
      // the second throws.
      if (Boxes.size() > most) throw std::runtime_error("more boxes than the start-up should show");
      return IDOK;
    };
  }
  ~TBoxRecorder() { Application->MessageBoxHook = FPrevious; }
  std::vector<std::string> Boxes;

private:
  std::function<int(const std::string&, const std::string&, unsigned)> FPrevious;
};

// Larger than any language file: the table refuses to read it.
const std::string kUnreadableLanguage(4u * 1024 * 1024 + 1, 'x');

TEST_F(FirstStart, AChosenLanguageFileThatCannotBeReadIsNamedAndOnlyTheOthersAreOffered) {
  const std::vector<std::string> files = FindFiles(dir.Dir(), "*.lan");
  ASSERT_EQ(files.size(), 2u);
  dir.Write(files[0], kUnreadableLanguage);
  TBoxRecorder boxes(1);
  // The first prompt offers both files and gets files[0], which fails. The second offers files[1]
  // alone, so the same pick of 0 now takes the readable one.
  TPromptAnswerer answer(0);  // the first entry each time
  Create();
  EXPECT_EQ(answer.Offers, (std::vector<std::vector<std::string>>{files, {files[1]}}));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_NE(boxes.Boxes[0].find(dir.File(files[0])), std::string::npos) << boxes.Boxes[0];
  // The choice that failed must not stay in the settings, or the next start would run into it
  // again.
  EXPECT_EQ(LangFile(), files[1]);
  EXPECT_TRUE(frm->LoginAccepted);
}

TEST_F(FirstStart, WhenEveryLanguageFileFailsTheStartEndsAfterNamingEach) {
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=russian.lan\r\n");
  Create();  // a normal start first, then both files become unreadable and the choice is forgotten
  const std::vector<std::string> files = FindFiles(dir.Dir(), "*.lan");
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) dir.Write(f, kUnreadableLanguage);
  // Written after the start, which had the language set. Without the name, the call below has to
  // ask.
  dir.Write("quillochat.ini", "[chat]\r\n");
  TBoxRecorder boxes(2);
  TPromptAnswerer answer(0);
  // Starts as true, so that the false expected below can come only from the call.
  bool created = true;
  // A third box would make the recorder throw, and this check turns that into a failure instead of
  // an endless round.
  EXPECT_NO_THROW(created = frm->CreateLocalisation());
  EXPECT_FALSE(created);
  EXPECT_EQ(answer.Offers, (std::vector<std::vector<std::string>>{files, {files[1]}}));
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  for (size_t n = 0; n < 2; ++n)
    EXPECT_NE(boxes.Boxes[n].find(dir.File(files[n])), std::string::npos) << boxes.Boxes[n];
  // Only the last box says that nothing is left.
  EXPECT_EQ(boxes.Boxes[0].find("No other language file"), std::string::npos) << boxes.Boxes[0];
  EXPECT_NE(boxes.Boxes[1].find("No other language file"), std::string::npos) << boxes.Boxes[1];
  EXPECT_EQ(LangFile(), "");
}

// A settings file the program may not write: the start goes on; a choice it cannot remember is reported
// once, naming the file, and a name it already holds is not written at all.
TEST_F(FirstStart, ASettingsFileThatCannotBeWrittenDoesNotStopTheStart) {
  // The first file names no language, so the user's choice cannot be saved and one box reports it.
  // The second already names english.lan, so there is nothing to write and no box.
  struct Case {
    const char* Settings;
    size_t Boxes;
  } cases[] = {{"[chat]\r\n", 1}, {"[chat]\r\nlangfile=english.lan\r\n", 0}};
  const std::wstring ini = Cp1251ToWide(dir.File("quillochat.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Settings);
    dir.Write("quillochat.ini", c.Settings);
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY));
    // Takes the read-only mark off at the end of each round, also when an ASSERT leaves early;
    // otherwise the next round could not write its settings file.
    struct TWritable {
      const std::wstring& File;
      ~TWritable() { SetFileAttributesW(File.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } writableAgain{ini};
    TBoxRecorder boxes(SIZE_MAX);  // the settings written at exit fail too: not what this is about
    TPromptAnswerer answer(-1);
    EXPECT_NO_THROW(Create());
    ASSERT_TRUE(frm);
    EXPECT_TRUE(frm->HasLocalisation());
    EXPECT_TRUE(frm->LoginAccepted);
    // Counted before the window is destroyed, because its own attempt to save adds further boxes.
    ASSERT_EQ(boxes.Boxes.size(), c.Boxes);
    if (c.Boxes) {
      EXPECT_NE(boxes.Boxes[0].find(dir.File("quillochat.ini")), std::string::npos) << boxes.Boxes[0];
    }
    EXPECT_EQ(dir.Read("quillochat.ini"), c.Settings);
    // Destroyed inside the round, while the recorder still answers the boxes about the failed
    // save.
    frm.reset();
  }
}

}  // namespace
