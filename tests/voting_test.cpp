// Votings: the vote record's encodings and its two stores (a scratch registry key and a temporary INI
// file, never the real ones), and the voting window and new-voting editor of real client windows, through
// the real chat server in a channel of their own and through scripted servers where the exact bytes or a
// broken reply matter. The real server is started by the test run (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/VoteRecord.h"
#include "chat/Wire.h"
#include "platform/Files.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tests/EnterAtLogin.h"
#include "tests/FrameReader.h"
#include "tests/LogDescription.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"
#include "windows/EditFrm.h"
#include "windows/VotingFrm.h"

using quillotest::PumpUntil;
using quillotest::TFrameReader;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;
using TItems = std::vector<std::string>;

namespace {

// Texts that say which key the client used.
const char* const kLanguage =
    "btn_vote=btn_vote\r\nvt_wait=vt_wait\r\nselectoption=selectoption\r\nvt_stopped=vt_stopped\r\n"
    "vt_conlost=vt_conlost\r\nvt_mism=vt_mism\r\nvt_already=vt_already\r\nvt_first=vt_first\r\n"
    "interror2=interror2\r\neditvotehint=editvotehint\r\neditvotecaption=editvotecaption\r\n"
    "edit_lines=lines %d\r\nvoteaccepted=voteaccepted\r\nvt_newvote=vt_newvote\r\nsrvcantvote=srvcantvote\r\n"
    "cmderror=cmderror\r\nvoteres=voteres\r\nquestion=question \r\ncaption=%s|%s|%s\r\n";

// Also the name the vote record files votes under: the scripted server's address in Servers.ini is
// this string, and the tests look the record up by it, not by the server's display name.
constexpr const char* kLoopback = "127.0.0.1";

// ---------------------------------------------------------------------------------------------------------
// The vote record

// A record in a registry key and a folder of the test's own, both removed afterwards.
class TScratchRecord {
public:
  // The process id keeps apart test programs that run at the same time, and the number keeps apart
  // several records within one program. Record is built from Key and folder, so both must be
  // declared before it.
  TScratchRecord()
      : Key("Software\\QuilloTests\\Votes-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(NextNumber())),
        Record(Key, folder.File("quillochatvo.ini")) {}
  ~TScratchRecord() { TRegistryKey::DeleteCurrentUserTree(Key); }
  TScratchRecord(const TScratchRecord&) = delete;
  TScratchRecord& operator=(const TScratchRecord&) = delete;

  // The record keeps one subkey per server below Key, and in it one value per channel, such as
  // "Config5" for channel 5.
  TRegistryKey ServerKey(const std::string& server) const {
    return TRegistryKey::OpenCurrentUser(Key + "\\" + server, false);
  }
  TIniFile Ini() const { return TIniFile(Record.IniPath()); }
  // Windows refuses to delete a read-only file, so whoever turns this on turns it off again before
  // the temporary folder goes.
  void SetIniReadOnly(bool on) const {
    SetFileAttributesW(Cp1251ToWide(Record.IniPath()).c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
  }
  void DeleteIni() const { DeleteFileW(Cp1251ToWide(Record.IniPath()).c_str()); }
  // Changes the registry behind the record's back: fn gets the server's key, open for writing.
  void EditServerKey(const std::string& server, const std::function<void(HKEY)>& fn) const {
    // KEY_SET_VALUE is enough both to set and to delete values. If the key cannot be opened, the
    // assertion leaves this helper before fn runs, but the calling test goes on.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Cp1251ToWide(Key + "\\" + server).c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    fn(key);
    RegCloseKey(key);
  }

  // Declared first, hence destroyed last: Record takes its INI path from it.
  quillotest::TTempFolder folder;
  const std::string Key;
  TVoteRecord Record;

private:
  static unsigned NextNumber() {
    // Starting from the tick count rather than zero makes it unlikely that a process which happens
    // to get a used process id meets a key left behind by a run that never reached the destructor.
    static unsigned n = GetTickCount();
    return ++n;
  }
};

TEST(VoteCode, EveryIdRoundTripsThroughBothEncodingsWhichDiffer) {
  // Walks the whole range instead of samples. The checks are ASSERTs so that a broken encoding
  // stops at the first bad id and does not report a failure for one id after another.
  for (int32_t id = votecode::kMinId; id <= votecode::kMaxId; ++id) {
    const uint32_t registry = votecode::EncodeRegistry(id);
    const int32_t ini = votecode::EncodeIni(id);
    ASSERT_EQ(votecode::DecodeRegistry(registry), id);
    ASSERT_EQ(votecode::DecodeIni(ini), id);
    ASSERT_NE(registry, static_cast<uint32_t>(id));
    ASSERT_NE(ini, id);
    // Compared as unsigned so that an INI value that happens to be negative is compared by its
    // bits.
    ASSERT_NE(registry, static_cast<uint32_t>(ini)) << id;
  }
}

TEST(VoteCode, ValuesThatAreNoEncodingOfAnIdDecodeToNothing) {
  // A registry value is the id times kRegistryFactor, XORed with kRegistryMask. Flipping the
  // lowest bit of id 5's value leaves, once unmasked, a number one away from 5 * kRegistryFactor,
  // which is no multiple of the factor. The second value is a proper multiple, but its id 100000
  // needs six digits where ids have five.
  const struct {
    const char* Name;
    uint32_t Value;
  } registry[] = {
      {"one off", votecode::EncodeRegistry(5) ^ 1u},
      {"an id past the field", (100000u * votecode::kRegistryFactor) ^ votecode::kRegistryMask},
      {"the largest value", UINT32_MAX},
  };
  for (const auto& c : registry) EXPECT_EQ(votecode::DecodeRegistry(c.Value), std::nullopt) << c.Name;
  // An INI value is kIniOffset plus the id times kIniFactor. Zero has to decode to nothing because
  // it is what a missing key reads as with a default of 0. The ids -1 and 100000 give well-formed
  // products just outside the range, so the range check has to catch them and not the remainder.
  const struct {
    const char* Name;
    int32_t Value;
  } ini[] = {
      {"a missing key", 0},
      {"one off", votecode::EncodeIni(5) + 1},
      {"the id -1", votecode::kIniOffset - votecode::kIniFactor},
      {"the id 100000", votecode::kIniOffset + votecode::kIniFactor * 100000},
      {"the smallest value", INT32_MIN},
      {"the largest value", INT32_MAX},
  };
  for (const auto& c : ini) EXPECT_EQ(votecode::DecodeIni(c.Value), std::nullopt) << c.Name;
  // Encoding answers a bad id with an exception, while decoding answers a bad stored value with
  // nothing: a store can be missing or edited at any time, and that must not throw.
  for (int32_t id : {-1, 100000, INT32_MIN}) {
    EXPECT_THROW(votecode::EncodeRegistry(id), std::out_of_range) << id;
    EXPECT_THROW(votecode::EncodeIni(id), std::out_of_range) << id;
  }
}

TEST(VoteRecordStores, TheStandardPlacesAreTheUsersKeyAndTheWindowsFolder) {
  const TVoteRecord standard = TVoteRecord::Standard();
  EXPECT_EQ(standard.RegistryPath(), "Software\\QuilloChats\\QuilloChat");
  wchar_t windows[MAX_PATH + 1];
  // The result is the length without the terminating zero, which is why the path below is built
  // from exactly n characters.
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
  ASSERT_GT(n, 0u);
  // Windows paths do not distinguish case, so the comparison must not either.
  EXPECT_TRUE(AnsiSameText(standard.IniPath(), WideToCp1251(std::wstring(windows, n)) + "\\quillochatvo.ini"))
      << standard.IniPath();
}

TEST(VoteRecordStores, AWrittenIdIsReadBackFromBothStoresUnderTheServerAndChannel) {
  TScratchRecord s;
  EXPECT_EQ(s.Record.Read(kLoopback, 5), std::nullopt);  // nothing yet
  ASSERT_TRUE(s.Record.Write(kLoopback, 5, 42));
  EXPECT_EQ(s.Record.Read(kLoopback, 5), 42);
  // Looks at each store directly, past the record: a value "Config5" below the server's registry
  // key, and a key "5" in the server's INI section, each in its own encoding.
  EXPECT_EQ(s.ServerKey(kLoopback).ReadDWord("Config5"), votecode::EncodeRegistry(42));
  EXPECT_EQ(s.Ini().ReadInteger(kLoopback, "5", 0), votecode::EncodeIni(42));
  // Other channels and servers have records of their own.
  EXPECT_EQ(s.Record.Read(kLoopback, 4), std::nullopt);
  EXPECT_EQ(s.Record.Read("10.0.0.1", 5), std::nullopt);
  // A second write replaces the id: there is one per server and channel, that of the last voting.
  ASSERT_TRUE(s.Record.Write(kLoopback, 5, 43));
  EXPECT_EQ(s.Record.Read(kLoopback, 5), 43);
}

TEST(VoteRecordStores, AStoreMissingOrEditedMakesTheRecordInconsistent) {
  // Read gives an id only when both stores hold a valid encoding of the same one. Some cases
  // remove or garble one store. Others keep both readable and make them disagree: with 41 in the
  // INI file and 42 in the registry, each value decodes, and only the comparison can reject them.
  const struct {
    const char* Name;
    void (*Spoil)(TScratchRecord&);
  } cases[] = {
      {"registry value deleted",
       [](TScratchRecord& s) { s.EditServerKey(kLoopback, [](HKEY k) { RegDeleteValueW(k, L"Config5"); }); }},
      {"registry key deleted", [](TScratchRecord& s) { TRegistryKey::DeleteCurrentUserTree(s.Key); }},
      {"registry value edited", [](TScratchRecord& s) { s.ServerKey(kLoopback).WriteDWord("Config5", 12345); }},
      {"registry value of another type",
       [](TScratchRecord& s) {
         s.EditServerKey(kLoopback, [](HKEY k) {
           // Six bytes are the three two-byte characters of L"42": both digits and the terminating
           // zero.
           RegSetValueExW(k, L"Config5", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"42"), 6);
         });
       }},
      {"INI key deleted", [](TScratchRecord& s) { s.Ini().DeleteKey(kLoopback, "5"); }},
      {"INI file deleted", [](TScratchRecord& s) { s.DeleteIni(); }},
      {"INI value edited", [](TScratchRecord& s) { s.Ini().WriteInteger(kLoopback, "5", votecode::EncodeIni(41)); }},
      {"INI value not a number", [](TScratchRecord& s) { s.Ini().WriteString(kLoopback, "5", "сорок два"); }},
      {"both stores name other ids",
       [](TScratchRecord& s) {
         s.ServerKey(kLoopback).WriteDWord("Config5", votecode::EncodeRegistry(7));
         s.Ini().WriteInteger(kLoopback, "5", votecode::EncodeIni(8));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new record for each case, so that the damage of one cannot reach the next.
    TScratchRecord s;
    ASSERT_TRUE(s.Record.Write(kLoopback, 5, 42));
    // Shows that the record was whole before, so that the empty result after Spoil is due to Spoil
    // alone.
    ASSERT_EQ(s.Record.Read(kLoopback, 5), 42);
    c.Spoil(s);
    EXPECT_EQ(s.Record.Read(kLoopback, 5), std::nullopt);
    // Writing again makes it whole.
    EXPECT_TRUE(s.Record.Write(kLoopback, 5, 42));
    EXPECT_EQ(s.Record.Read(kLoopback, 5), 42);
  }
}

TEST(VoteRecordStores, AWriteFailsWhenTheINIFileCannotBeWritten) {
  TScratchRecord readOnly;
  ASSERT_TRUE(readOnly.Record.Write(kLoopback, 0, 10));
  readOnly.SetIniReadOnly(true);
  EXPECT_FALSE(readOnly.Record.Write(kLoopback, 0, 11));
  // ReadIni and not Read: the failed write may have left the new id 11 in the registry beside the
  // old 10 in the file, and Read gives nothing when the two disagree.
  EXPECT_EQ(readOnly.Record.ReadIni(kLoopback, 0), 10);  // still readable
  readOnly.SetIniReadOnly(false);

  quillotest::TTempFolder folder;
  // The subfolder "missing" is not created, so the INI file cannot be either, whatever happens to
  // the registry half.
  const TVoteRecord nowhere("Software\\QuilloTests\\Nowhere-" + std::to_string(GetCurrentProcessId()),
                            folder.File("missing\\quillochatvo.ini"));
  EXPECT_FALSE(nowhere.Write(kLoopback, 0, 10));
  // This record is not a TScratchRecord, so its registry key has to be removed here.
  EXPECT_TRUE(TRegistryKey::DeleteCurrentUserTree(nowhere.RegistryPath()));
}

// ---------------------------------------------------------------------------------------------------------
// Windows against scripted servers

// Message boxes shown while it lives, answered with OK.
class TBoxCatcher {
public:
  struct TBox {
    std::string Text, Caption;
    unsigned Icon;
  };
  // The hook holds this object's address, which is why the catcher can be neither copied nor
  // assigned.
  TBoxCatcher() {
    Application->MessageBoxHook = [this](const std::string& text, const std::string& caption, unsigned flags) {
      // Only the icon bits of the flags are kept, so tests can compare with MB_ICONERROR or
      // MB_ICONWARNING whatever buttons the box has.
      Boxes.push_back({text, caption, flags & MB_ICONMASK});
      return IDOK;
    };
  }
  // Puts back the tests' general hook and not the one found at construction. Catchers must
  // therefore not be nested: the end of the inner one would leave the outer one without boxes.
  ~TBoxCatcher() { Application->MessageBoxHook = quillotest::UnexpectedBox; }
  TBoxCatcher(const TBoxCatcher&) = delete;
  TBoxCatcher& operator=(const TBoxCatcher&) = delete;
  // The texts, for short comparisons.
  TItems Texts() const {
    TItems texts;
    for (const TBox& b : Boxes) texts.push_back(b.Text);
    return texts;
  }
  std::vector<TBox> Boxes;
};

// A main window connected to a scripted server that gives it an id, answers "vG" with a reply of the
// test's choice and keeps every payload the client sends but the status exchange.
class ScriptedVoting : public ::testing::Test {
protected:
  // The body runs after all members are built, so the peer already has the port that goes into
  // Servers.ini. The files must be in place before the main window is created on that folder.
  ScriptedVoting() {
    dir.CopyIn(ExecutableFolder() + "Mask2.msk", "Mask2.msk");
    dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + peer.Port() + "\r\n");
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Тест\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
    // Replaced before anything can vote, which keeps the user's own registry key and INI file out
    // of the tests.
    frm->VoteRecord = record.Record;
  }
  // The main window goes first, while the record, the folder and the peer it works with still
  // exist. The peer's failures are collected after that, so that those raised while the client
  // leaves are reported too.
  ~ScriptedVoting() override {
    frm.reset();
    for (const std::string& f : peer.Failures()) ADD_FAILURE() << f;
  }
  // The scripted server answers the first payload with "N00005", so id 5 means that the login went
  // through. A failed wait ends only this helper, not the test that called it.
  void Connect() {
    frm->ConnectSession();
    ASSERT_TRUE(PumpUntil([&] { return frm->MyId == 5; }));
  }
  // Returns a copy made under the lock, because the peer's handler can add payloads while the test
  // compares.
  TItems Received() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  // The payloads received after the login, once there are count of them.
  TItems AfterLogin(size_t count) const {
    // One more than count because the login is the first payload. The outcome of the wait is
    // ignored on purpose: if too few payloads arrive, the caller's comparison fails and shows
    // those that did.
    PumpUntil([&] { return Received().size() >= count + 1; });
    const TItems all = Received();
    return all.empty() ? all : TItems(all.begin() + 1, all.end());
  }
  // Opens the voting window and waits until the description has made it ready.
  TfrmVoting& OpenVoting() {
    frm->mitVotingClick();
    TfrmVoting* w = frm->VotingWindow;
    if (!w) throw std::runtime_error("no voting window");
    if (!PumpUntil([&] { return w->btnOk.Enabled(); })) throw std::runtime_error("the voting was not described");
    return *w;
  }
  // Only the log items of style 1, the style in which messages such as "cmderror" appear.
  TItems Notices() const {
    TItems notices;
    const TVLItems& items = frm->vl.Items();
    for (int i = 0; i < items.ItemCount(); ++i)
      if (items.GetItemStyle(i) == 1) notices.emplace_back(items.ItemText(i));
    return notices;
  }

  // What the server answers "vG" with from now on.
  void SetVgReply(const std::string& payload) {
    // Under the lock because the peer's handler reads vgReply. A request already answered keeps
    // its old reply, so tests set this before they open the window.
    std::lock_guard<std::mutex> lock(mutex);
    vgReply = wire::MakeFrame(payload);
  }

  // The mutex, the reply and the received payloads are declared before the peer because its
  // handler uses them: they have to exist before it starts and outlive it.
  mutable std::mutex mutex;
  // The five digits after "Vg" give the position, counted from 1, at which the tail starts. "Vg"
  // and the digits take positions 1 to 7, so 00008 points at the "7", the voting's id. The
  // question and the options follow, each ended by CR.
  std::string vgReply = wire::MakeFrame("Vg000087\rКуда едем?\rморе\rгоры\rдача\r");
  TItems received;
  // The first payload is answered with the client's id whatever it says. Each payload is stored
  // before its reply is sent, so a test that sees the effect of a reply also finds the request in
  // Received(). The replies are sent after the lock is released, so that a slow send cannot hold
  // up the test.
  TScriptedPeer peer{[this](TScriptedPeer&, TPeerConnection& c, int) {
    TFrameReader reader(c);
    bool first = true;
    while (const std::optional<std::string> payload = reader.Next()) {
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // The status exchange goes on beside the voting whenever windows are activated.
        if (payload->compare(0, 1, "Q") != 0) received.push_back(*payload);
        if (*payload == "vG") reply = vgReply;
      }
      if (first) c.Send(wire::MakeFrame("N00005"));
      if (!reply.empty()) c.Send(reply);
      first = false;
    }
  }};
  TScratchRecord record;
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

TEST_F(ScriptedVoting, OneWindowPerCommandAndNoneWhileDisconnected) {
  // Without a connection neither command opens a window.
  frm->mitVotingClick();
  frm->mitNewVotingClick();
  EXPECT_EQ(frm->VotingWindow, nullptr);
  EXPECT_EQ(frm->NewVotingWindow, nullptr);
  Connect();
  frm->mitVotingClick();
  TfrmVoting* voting = frm->VotingWindow;
  ASSERT_NE(voting, nullptr);
  // The application owns the form, yet the main window has to free it when it goes, which the end
  // of this test checks.
  EXPECT_TRUE(Application->OwnsForm(voting));
  EXPECT_TRUE(voting->Visible());
  EXPECT_FALSE(voting->Modal());
  frm->mitVotingClick();
  EXPECT_EQ(frm->VotingWindow, voting);
  frm->mitNewVotingClick();
  TfrmEdit* editor = frm->NewVotingWindow;
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->Visible());
  frm->mitNewVotingClick();
  EXPECT_EQ(frm->NewVotingWindow, editor);
  EXPECT_EQ(AfterLogin(1), TItems{"vG"});  // asked once

  // The main window takes both with it.
  frm.reset();
  // Both pointers are stale by now and serve only as addresses to look up.
  EXPECT_FALSE(Application->OwnsForm(voting));
  EXPECT_FALSE(Application->OwnsForm(editor));
}

TEST_F(ScriptedVoting, TheWindowWaitsForTheDescriptionThenOffersItsOptions) {
  Connect();
  // Offset 11 skips "xyz" at positions 8 to 10 and lands on the "7". The last piece has no CR
  // after it, so it does not become a fourth option.
  SetVgReply("Vg00011xyz7\rКуда едем?\rморе\rгоры\rдача\rбез CR");  // the tail starts at 11
  frm->mitVotingClick();
  TfrmVoting* w = frm->VotingWindow;
  ASSERT_NE(w, nullptr);
  // These checks come before messages are pumped: the server's reply cannot have been handled yet,
  // so they see the waiting state.
  EXPECT_EQ(w->VotingId, -1);
  EXPECT_TRUE(w->VotingValid);
  EXPECT_EQ(w->btnOk.Caption(), "btn_vote");
  EXPECT_EQ(w->lblSB.Caption(), "vt_wait");
  EXPECT_TRUE(w->lblSB.Visible());
  EXPECT_FALSE(w->btnOk.Enabled());
  EXPECT_FALSE(w->cmb.Enabled());

  ASSERT_TRUE(PumpUntil([&] { return w->btnOk.Enabled(); }));
  EXPECT_EQ(w->VotingId, 7);
  EXPECT_EQ(w->txtQ.Text(), "Куда едем?");
  TItems options;
  for (int i = 0; i < w->cmb.Count(); ++i) options.push_back(w->cmb.Item(i));
  EXPECT_EQ(options, (TItems{"море", "горы", "дача"}));
  EXPECT_TRUE(w->cmb.Enabled());
  EXPECT_EQ(w->lblSB.Caption(), "selectoption");
  EXPECT_TRUE(w->cmb.Focused());
}

TEST_F(ScriptedVoting, OptionTwoOfVotingSevenSendsItsExactBytesOnceTheRecordAllows) {
  Connect();
  // A vote is sent only if the record is consistent and names another voting than the open one.
  // With 6 stored and voting 7 open, both hold.
  ASSERT_TRUE(record.Record.Write(kLoopback, 0, 6));  // voted in the last voting
  TfrmVoting& w = OpenVoting();
  TBoxCatcher boxes;
  PressButton(w.btnOk);  // nothing chosen: nothing happens
  EXPECT_EQ(frm->VotingWindow, &w);
  w.cmb.SetItemIndex(2);
  PressButton(w.btnOk);
  // The literal is split by field: option index 2, counted from zero and so "дача", then voting id
  // 7, each padded to five digits. A payload sent by the earlier press with nothing chosen would
  // show up here as an extra item.
  EXPECT_EQ(AfterLogin(2), (TItems{"vG", "vD" "00002" "00007" "00000"}));
  EXPECT_TRUE(boxes.Boxes.empty());
  // The record now names voting 7, so another vote in it would be refused.
  EXPECT_EQ(record.Record.Read(kLoopback, 0), 7);
  // The window need not be gone when the click returns, so the test pumps messages until it is.
  EXPECT_TRUE(PumpUntil([&] { return frm->VotingWindow == nullptr; }));
}

TEST_F(ScriptedVoting, RefusedVotesTellWhyAndSendNothing) {
  Connect();
  // The cases follow the ways a vote can be stopped. A fresh record is written with id 7 although
  // no vote goes out, which is why the next try in the same voting meets "vt_already". A voting
  // marked invalid leaves the record empty.
  const struct {
    const char* Name;
    // Runs once the window is open, because some cases change the window itself, and before the
    // option is chosen.
    std::function<void(TScratchRecord&, TfrmVoting&)> Before;
    std::string Box;
    unsigned Icon;
    bool WindowStays;
    std::optional<int32_t> RecordAfter;
    const char* Why = "";  // what the box adds below its text, after the INI file's path
  } cases[] = {
      {"fresh record", nullptr, "vt_first", MB_ICONWARNING, false, 7},
      {"already voted", [](TScratchRecord& r, TfrmVoting&) { r.Record.Write(kLoopback, 0, 7); }, "vt_already",
       MB_ICONERROR, false, 7},
      {"voting invalid", [](TScratchRecord&, TfrmVoting& w) { w.VotingValid = false; }, "vt_mism", MB_ICONERROR,
       false, std::nullopt},
      // The registry got the new id, the INI file kept the old: the stores disagree now.
      {"INI file cannot be written",
       [](TScratchRecord& r, TfrmVoting&) {
         // A consistent record of an older voting has to exist first: an empty one would be
         // stopped as "vt_first" or fail in another way than the vote itself.
         r.Record.Write(kLoopback, 0, 6);
         r.SetIniReadOnly(true);
       },
       "interror2", MB_ICONERROR, true, std::nullopt, ": the file is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratchRecord fresh;
    frm->VoteRecord = fresh.Record;
    TfrmVoting& w = OpenVoting();
    if (c.Before) c.Before(fresh, w);
    // Taken after the window is described, so the login and the "vG" requests are counted already
    // and the test for equality below covers the vote alone.
    const size_t sent = Received().size();
    {
      TBoxCatcher boxes;
      w.cmb.SetItemIndex(1);
      PressButton(w.btnOk);
      ASSERT_EQ(boxes.Boxes.size(), 1u);
      const std::string why =
          *c.Why ? "\r\n\r\nCannot write [" + std::string(kLoopback) + "] 0 in " + fresh.Record.IniPath() + c.Why : "";
      EXPECT_EQ(boxes.Boxes[0].Text, c.Box + why);
      EXPECT_EQ(boxes.Boxes[0].Caption, "vt_stopped");
      EXPECT_EQ(boxes.Boxes[0].Icon, c.Icon);
    }
    EXPECT_EQ(fresh.Record.Read(kLoopback, 0), c.RecordAfter);
    if (c.WindowStays) {
      // Gives a release that is still pending the chance to happen, so that finding the window
      // afterwards means it really stays.
      Application->ProcessMessages();
      EXPECT_EQ(frm->VotingWindow, &w);
      PressButton(w.btnCancel);
    }
    EXPECT_TRUE(PumpUntil([&] { return frm->VotingWindow == nullptr; }));
    EXPECT_EQ(Received().size(), sent);
    fresh.SetIniReadOnly(false);
  }
}

TEST_F(ScriptedVoting, ARecordFileTheSystemRefusesIsNamedInTheBoxAndKeptAndNothingIsSent) {
  Connect();
  ASSERT_TRUE(record.Record.Write(kLoopback, 0, 6));
  // The raw text and not the decoded id, to show later that the stored value itself was left as it
  // was.
  const std::string before = record.Ini().ReadString(kLoopback, "0", "");
  TfrmVoting& w = OpenVoting();
  const size_t sent = Received().size();
  {
    // The refusal lasts for this block only, so the checks below read the file under ordinary
    // conditions.
    const TRefusedWrites refusal({record.Record.IniPath()});
    TBoxCatcher boxes;
    w.cmb.SetItemIndex(1);
    PressButton(w.btnOk);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // Unlike the read-only case, the reason here is the system's own text for the access error.
    EXPECT_EQ(boxes.Boxes[0].Text, "interror2\r\n\r\nCannot write the file " + record.Record.IniPath() + ": " +
                                       SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(boxes.Boxes[0].Caption, "vt_stopped");
    EXPECT_EQ(boxes.Boxes[0].Icon, static_cast<unsigned>(MB_ICONERROR));
  }
  EXPECT_EQ(record.Ini().ReadString(kLoopback, "0", ""), before);
  // Asks the INI store alone, since Read would also need the registry to agree.
  EXPECT_EQ(record.Record.ReadIni(kLoopback, 0), 6);
  Application->ProcessMessages();
  EXPECT_EQ(frm->VotingWindow, &w) << "the window stays for another try";
  EXPECT_EQ(Received().size(), sent);
  PressButton(w.btnCancel);
  EXPECT_TRUE(PumpUntil([&] { return frm->VotingWindow == nullptr; }));
}

TEST_F(ScriptedVoting, ALostConnectionEndsTheVoting) {
  Connect();
  TfrmVoting& w = OpenVoting();
  // Closed after the description arrived, so the window is ready and only the vote itself meets
  // the lost connection.
  frm->CliSocket.Close();
  TBoxCatcher boxes;
  w.cmb.SetItemIndex(0);
  PressButton(w.btnOk);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "vt_conlost");
  EXPECT_EQ(boxes.Boxes[0].Caption, "vt_stopped");
  EXPECT_EQ(boxes.Boxes[0].Icon, static_cast<unsigned>(MB_ICONERROR));
  EXPECT_TRUE(PumpUntil([&] { return frm->VotingWindow == nullptr; }));
  // The record is empty here, which would otherwise lead to "vt_first" and a written id. The box
  // and the record that stays empty show that the connection is checked before the record is
  // touched.
  EXPECT_EQ(record.Record.Read(kLoopback, 0), std::nullopt);
}

TEST_F(ScriptedVoting, AMalformedDescriptionFreesTheWindowAndEndsTheConnection) {
  // With offset 00008 the tail starts right behind the digits, so each case but "Vg12", which has
  // too few digits for the offset, spoils the id line: not a number, empty, negative, six digits
  // in a field of five, or without the CR that ends it.
  const struct {
    const char* Name;
    std::string Payload;
  } cases[] = {
      {"no offset", "Vg12"},
      {"first line no number", "Vg00008x7\rВопрос\rа\rб\r"},
      {"first line empty", "Vg00008\rВопрос\rа\rб\r"},
      {"negative id", "Vg00008-7\rВопрос\rа\rб\r"},
      {"id longer than its field", "Vg00008123456\rВопрос\rа\rб\r"},
      {"no line ended", "Vg000087"},
  };
  Connect();
  // Straight into the dispatcher: it frees the window and reports the payload as malformed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(frm->VotingWindow == nullptr);
    frm->mitVotingClick();
    ASSERT_NE(frm->VotingWindow, nullptr);
    const TItems before = Notices();
    // The return value is the whole report at this level. The notice is left to the caller, so the
    // log must not change.
    EXPECT_FALSE(frm->DispatchFrames(wire::MakeFrame(c.Payload)));
    EXPECT_EQ(frm->VotingWindow, nullptr);
    EXPECT_EQ(Notices(), before);
  }
  // Through the socket the dispatcher's failure logs "cmderror" and closes the connection.
  SetVgReply("Vg00008x7\rВопрос\r");
  frm->mitVotingClick();
  // Answers to the requests made in the loop above can arrive ahead of this one, and a valid one
  // among them would describe the window first. The wait is therefore for the closed connection
  // and not for a state of the window.
  ASSERT_TRUE(PumpUntil([&] { return frm->CliSocket.State() == TSocketState::wsClosed; }));
  EXPECT_EQ(frm->VotingWindow, nullptr);
  const TItems notices = Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), "cmderror");
}

TEST_F(ScriptedVoting, ADescriptionWithMoreOptionsThanTheListTakesShowsTheFirstOnes) {
  Connect();
  // At the limit, one past it and far past it. The first must be shown in full, and the others
  // must be cut to the same length.
  for (const size_t count : {TfrmVoting::kMaxOptions, TfrmVoting::kMaxOptions + 1, TfrmVoting::kMaxOptions + 500}) {
    SCOPED_TRACE(count);
    std::string options;
    for (size_t i = 0; i < count; ++i) options += "o" + std::to_string(i) + "\r";
    frm->mitVotingClick();
    TfrmVoting* w = frm->VotingWindow;
    ASSERT_NE(w, nullptr);
    // Dispatched directly and without pumping messages in between, so that the server's own
    // three-option reply to the click cannot reach the window before the checks are done.
    ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame("Vg000087\rВопрос\r" + options)));
    ASSERT_EQ(frm->VotingWindow, w);
    EXPECT_EQ(w->VotingId, 7);
    ASSERT_EQ(w->cmb.Count(), static_cast<int>(TfrmVoting::kMaxOptions));
    EXPECT_EQ(w->cmb.Item(0), "o0");
    // Options count from 0, so the last one kept is kMaxOptions - 1: the surplus is dropped from
    // the end.
    EXPECT_EQ(w->cmb.Item(w->cmb.Count() - 1), "o" + std::to_string(TfrmVoting::kMaxOptions - 1));
    EXPECT_TRUE(w->btnOk.Enabled());
    // Too many options are not a malformed payload, so the connection stays up.
    EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
    Application->FreeForm(w);
    // Lets the release finish, so that the next click opens a new window and does not meet the old
    // one.
    Application->ProcessMessages();
    ASSERT_EQ(frm->VotingWindow, nullptr);
  }
}

TEST_F(ScriptedVoting, RepliesForTheVotingWindowChangeNothingWithoutOne) {
  const TItems before = quillotest::DescribeLog(frm->vl, dm);
  for (const char* payload : {"Vg000087\rВопрос\rа\rб\r", "Vf", "Vg12"}) {
    SCOPED_TRACE(payload);
    // Even "Vg12", which is malformed when a window is open, is accepted here: without a window
    // the description is not judged at all.
    EXPECT_TRUE(frm->DispatchFrames(wire::MakeFrame(payload)));
    EXPECT_EQ(frm->VotingWindow, nullptr);
    EXPECT_EQ(quillotest::DescribeLog(frm->vl, dm), before);
  }
}

TEST_F(ScriptedVoting, TheServersRefusalFreesTheWindowWithANotice) {
  Connect();
  SetVgReply("Vf");
  frm->mitVotingClick();
  ASSERT_NE(frm->VotingWindow, nullptr);
  // Marks the end of the log, so that only what the refusal adds is compared.
  const int mark = frm->vl.Items().ItemCount();
  EXPECT_TRUE(PumpUntil([&] { return frm->VotingWindow == nullptr; }));
  EXPECT_EQ(quillotest::DescribeLog(frm->vl, dm, mark), (TItems{"¶centred buttons3", "+1:srvcantvote"}));
}

TEST_F(ScriptedVoting, TheEditorCountsItsLinesAndSendsThemAsANewVoting) {
  Connect();
  frm->mitNewVotingClick();
  TfrmEdit* e = frm->NewVotingWindow;
  ASSERT_NE(e, nullptr);
  // The language file maps each key to its own name, so a caption shows which key was used.
  EXPECT_EQ(e->Caption(), "editvotecaption");
  EXPECT_EQ(e->Panel1.Caption(), "editvotehint");
  EXPECT_EQ(e->StatusBar1.SimpleText(), "lines 0");  // when shown
  // Typing starts in the memo: the editor passes the focus on whenever it gets it.
  SetFocus(e->Handle());
  EXPECT_EQ(GetFocus(), e->txt.Handle());
  // A line break at the very end does not begin another line: "Куда едем?", "море" and a final
  // break count as 2, and only the text "горы" after it makes 3.
  const struct {
    const char* Text;
    const char* Status;
  } counts[] = {{"Куда едем?", "lines 1"}, {"Куда едем?\r\nморе\r\n", "lines 2"}, {"Куда едем?\r\nморе\r\nгоры", "lines 3"}};
  for (const auto& c : counts) {
    // As the user replaces the whole text: the system control reports only the user's changes.
    SendMessageW(e->txt.Handle(), EM_SETSEL, 0, -1);
    SendMessageW(e->txt.Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Cp1251ToWide(c.Text).c_str()));
    EXPECT_EQ(e->StatusBar1.SimpleText(), c.Status) << c.Text;
  }
  // The buttons keep to the right edge when the window grows.
  const int rightGap = e->ClientWidth() - (e->Button2.Left() + e->Button2.Width());
  // The form is widened by 100, and the gap measured before must come out the same.
  e->SetWidth(e->Width() + 100);
  EXPECT_EQ(e->ClientWidth() - (e->Button2.Left() + e->Button2.Width()), rightGap);
  EXPECT_EQ(e->txt.Width(), e->ClientWidth());

  e->btnOk.OnClick(&e->btnOk);
  // The tail begins right after "vn" and the five digits, at position 8, hence 00008. The memo's
  // line breaks become single CRs, and the last line gets one too although the memo has no break
  // after it.
  EXPECT_EQ(AfterLogin(1), TItems{"vn00008Куда едем?\rморе\rгоры\r"});
  EXPECT_TRUE(PumpUntil([&] { return frm->NewVotingWindow == nullptr; }));
}

TEST_F(ScriptedVoting, TheEditorsMemoFillsTheWindowAndItsButtonsKeepToTheRightOfTheHint) {
  Connect();
  frm->mitNewVotingClick();
  TfrmEdit* e = frm->NewVotingWindow;
  ASSERT_NE(e, nullptr);
  // A hint far longer than the bar: it must stop before the buttons, not run on beneath them.
  std::string hint;
  for (int i = 0; i < 20; ++i) hint += "вопрос и ответы ";
  e->Panel1.SetCaption(hint);
  const TWinControl* bar = &e->Panel1;
  EXPECT_EQ(e->btnOk.Parent(), bar);
  EXPECT_EQ(e->Button2.Parent(), bar);
  // Measured before the first resize and expected to be the same after each one.
  const int rightGap = e->Panel1.ClientWidth() - (e->Button2.Left() + e->Button2.Width());
  EXPECT_GE(rightGap, 0);
  // The changes add up: the form is first set to its own size, then grows by 160 by 120, then
  // shrinks by 120 by 80, ending 40 larger each way than it began.
  for (const TSize grow : {TSize{0, 0}, TSize{160, 120}, TSize{-120, -80}}) {
    SCOPED_TRACE(std::to_string(grow.cx) + ", " + std::to_string(grow.cy));
    e->SetBounds(e->Left(), e->Top(), e->Width() + grow.cx, e->Height() + grow.cy);
    // The memo: all the width, from the hint bar down to the status bar.
    EXPECT_EQ(e->Panel1.Top(), 0);
    EXPECT_EQ(e->Panel1.Width(), e->ClientWidth());
    EXPECT_EQ(e->txt.Left(), 0);
    EXPECT_EQ(e->txt.Width(), e->ClientWidth());
    EXPECT_EQ(e->txt.Top(), e->Panel1.Height());
    EXPECT_EQ(e->txt.Top() + e->txt.Height(), e->StatusBar1.Top());
    EXPECT_EQ(e->StatusBar1.Top() + e->StatusBar1.Height(), e->ClientHeight());
    // OK, then Cancel at the bar's right end, within its height.
    EXPECT_EQ(e->Panel1.ClientWidth() - (e->Button2.Left() + e->Button2.Width()), rightGap);
    EXPECT_LT(e->btnOk.Left() + e->btnOk.Width(), e->Button2.Left());
    for (const TButton* b : {&e->btnOk, &e->Button2}) {
      EXPECT_GE(b->Top(), 0);
      EXPECT_LE(b->Top() + b->Height(), e->Panel1.Height());
    }
    // The hint is drawn from the left and ends before OK.
    TBitmap painted(e->Panel1.Width(), e->Panel1.Height());
    // Paints the bar into a bitmap so that the extent of the hint can be measured in pixels.
    e->Panel1.PaintTo(painted.Canvas().Handle());
    // The top right corner lies beyond both buttons, where no hint may reach, so its colour stands
    // for the empty bar.
    const TColor background = painted.Pixel(painted.Width() - 1, 0);
    int left = 0, underButtons = 0;
    // Each pixel that differs from the background is counted on one side of OK's left edge. The
    // first count shows that a hint is drawn at all, and the second has to stay zero across the
    // buttons' part of the bar.
    for (int y = 0; y < painted.Height(); ++y)
      for (int x = 0; x < painted.Width(); ++x)
        if (painted.Pixel(x, y) != background) ++(x < e->btnOk.Left() ? left : underButtons);
    EXPECT_GT(left, 0);
    EXPECT_EQ(underButtons, 0);
  }
}

TEST_F(ScriptedVoting, TheEditorSendsNothingWhenCancelledOrDisconnected) {
  Connect();
  const struct {
    const char* Name;
    bool Disconnect;
    bool Ok;
  } cases[] = {{"cancel", false, false}, {"OK while disconnected", true, true}};
  // The case that disconnects has to come last: the connection is not made again, and without one
  // the command opens no editor.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    frm->mitNewVotingClick();
    TfrmEdit* e = frm->NewVotingWindow;
    ASSERT_NE(e, nullptr);
    // The text is a complete voting, so an empty editor cannot be the reason that nothing is sent.
    e->txt.SetText("Вопрос\r\nа\r\nб");
    if (c.Disconnect) frm->CliSocket.Close();
    TButton& button = c.Ok ? e->btnOk : e->Button2;
    button.OnClick(&button);
    EXPECT_TRUE(PumpUntil([&] { return frm->NewVotingWindow == nullptr; }));
  }
  EXPECT_EQ(Received().size(), 1u);  // the login only
}

// ---------------------------------------------------------------------------------------------------------
// Through the real chat server

struct TServerSpot {
  std::string Port;
  std::string Password;
};

// The folder named by the environment variable holds two small files, "port" and "password". A
// missing variable or file ends the test with a message that says what to do or which file failed.
TServerSpot FindServer() {
  const char* folder = std::getenv("QUILLO_E2E_SERVER");
  if (!folder || !*folder)
    throw std::runtime_error("QUILLO_E2E_SERVER is not set: run this program through ctest, whose fixture "
                             "starts the chat server");
  TServerSpot spot;
  // Pairs each file name with the field it fills. Whitespace around the contents, such as a final
  // line break, is trimmed because the values go into INI files as they are.
  for (auto [name, value] : {std::pair{"port", &spot.Port}, std::pair{"password", &spot.Password}}) {
    const std::string path = std::string(folder) + "/" + name;
    if (!ReadFileBytes(path, 4096, *value)) throw std::runtime_error("no chat server: cannot read " + path);
    *value = Trim(*value);
  }
  return spot;
}

// Channel 5 of the test server is this program's own: other test programs run beside it.
constexpr int kChannel = 5;

// One user in channel 5 with a program folder and a vote record of their own.
class TVoter {
public:
  // The configuration files are written before the main window is created, and the scratch record
  // is set before the session starts. The constructor returns only when the server has let the
  // user in, and throws otherwise, so tests begin with users who are present.
  TVoter(const TServerSpot& server, const std::string& nickname, bool moderator) : Nickname(nickname) {
    dir.CopyIn(ExecutableFolder() + "Mask2.msk", "Mask2.msk");
    dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + server.Port + "\r\n");
    std::string channels;
    // Writes the sections Channel0 to Channel5, because "channelno" below picks a channel by
    // number and the numbers up to it must exist.
    for (int i = 0; i <= kChannel; ++i)
      channels += "[Channel" + std::to_string(i) + "]\r\nName=К" + std::to_string(i) + "\r\nMainServer=Тест\r\n";
    dir.Write("Channels.ini", channels);
    dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nshowonsay=no\r\nchannelno=" + std::to_string(kChannel) +
                                    "\r\ndefname=" + nickname + "\r\n");
    // The password in this file is what sets the moderator apart from the voter, and the wait for
    // IsModerator below depends on it.
    if (moderator) dir.Write("moderat.ini", "[general]\r\npassword=" + server.Password + "\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
    frm->Sounds.Clear();
    frm->VoteRecord = record.Record;
    frm->ConnectSession();
    // Both are needed: the server's id for this client, and the client's own entry in the user
    // list.
    if (!PumpUntil([&] { return frm->MyId != -1 && frm->FindUserById(frm->MyId) >= 0; }))
      throw std::runtime_error("the chat server did not take " + Nickname + " in");
    if (moderator && !PumpUntil([&] { return frm->IsModerator; }))
      throw std::runtime_error("the server did not make " + Nickname + " a moderator");
  }
  TItems Log(int from = 0) const { return quillotest::DescribeLog(frm->vl, dm, from); }
  int LogSize() const { return frm->vl.Items().ItemCount(); }
  // Whether the log has the item after from, waiting for it.
  bool Logs(const std::string& item, int from) const {
    // The log is described anew at each try, since items arrive while messages are pumped. An
    // equal item before from does not count.
    return PumpUntil([&] {
      const TItems log = Log(from);
      return std::find(log.begin(), log.end(), item) != log.end();
    });
  }

  const std::string Nickname;
  TScratchRecord record;
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

class VotingThroughServer : public ::testing::Test {
protected:
  // Both users are made for each test. An exception from the search for the server or from a login
  // fails the test before its body runs.
  void SetUp() override {
    const TServerSpot server = FindServer();
    // Names the server has not seen voting: it remembers its voters.
    const std::string run = std::to_string(GetTickCount() % 100000);
    moderator = std::make_unique<TVoter>(server, "Модератор" + run, true);
    voter = std::make_unique<TVoter>(server, "Избиратель" + run, false);
  }
  void TearDown() override {
    voter.reset();
    moderator.reset();
  }
  // The moderator starts a voting through the editor; the voter hears of it.
  void StartVoting(const std::string& lines) {
    // Taken before the editor sends anything, so the announcement cannot slip in ahead of the
    // mark, and that of an earlier voting cannot be mistaken for it.
    const int markM = moderator->LogSize(), markV = voter->LogSize();
    moderator->frm->mitNewVotingClick();
    TfrmEdit* e = moderator->frm->NewVotingWindow;
    ASSERT_NE(e, nullptr);
    e->txt.SetText(lines);
    e->btnOk.OnClick(&e->btnOk);
    ASSERT_TRUE(moderator->Logs("+1:vt_newvote", markM));
    ASSERT_TRUE(voter->Logs("+1:vt_newvote", markV));
    EXPECT_EQ(moderator->frm->NewVotingWindow, nullptr);
  }
  // The voter opens the voting window, picks the option and votes; the boxes shown on the way.
  TItems Vote(int option, int32_t* votingId = nullptr) {
    // Returns the texts of the refusal boxes, so an empty list means that the vote was sent
    // without objection.
    voter->frm->mitVotingClick();
    TfrmVoting* w = voter->frm->VotingWindow;
    if (!w) throw std::runtime_error("no voting window");
    if (!PumpUntil([&] { return w->btnOk.Enabled(); })) throw std::runtime_error("the voting was not described");
    if (votingId) *votingId = w->VotingId;
    // The question and options are copied out before the button is pressed, because the window is
    // freed afterwards and w must not be used then.
    lastQuestion = w->txtQ.Text();
    lastOptions.clear();
    for (int i = 0; i < w->cmb.Count(); ++i) lastOptions.push_back(w->cmb.Item(i));
    TBoxCatcher boxes;
    w->cmb.SetItemIndex(option);
    PressButton(w->btnOk);
    if (!PumpUntil([&] { return voter->frm->VotingWindow == nullptr; })) throw std::runtime_error("the window stays");
    for (const auto& b : boxes.Boxes) {
      EXPECT_EQ(b.Caption, "vt_stopped");
      // A first vote is only a warning; the other refusals are errors.
      EXPECT_EQ(b.Icon, static_cast<unsigned>(b.Text == "vt_first" ? MB_ICONWARNING : MB_ICONERROR)) << b.Text;
    }
    return boxes.Texts();
  }
  // The vote counts the server reports, "option=count".
  TItems Results() {
    const int mark = voter->LogSize();
    voter->frm->mitVoteResClick();
    // The report arrives piece by piece, and the "rule" that closes it shows that it is complete.
    EXPECT_TRUE(PumpUntil([&] {
      const TItems log = voter->Log(mark);
      return log.size() > 1 && log.back() == "rule";
    }));
    TItems counts;
    const TItems log = voter->Log(mark);
    // A result is three items in a row: "¶buttons3", the option and its count. From the option
    // three characters are cut in front and two at the end, so an item of eight characters leaves
    // three; from the count four are cut in front. Adding 2 to i, not subtracting it from the
    // size, keeps a short log from wrapping below zero.
    for (size_t i = 0; i + 2 < log.size(); ++i)
      if (log[i] == "¶buttons3")
        counts.push_back(log[i + 1].substr(3, log[i + 1].size() - 5) + "=" + log[i + 2].substr(4));
    return counts;
  }

  std::unique_ptr<TVoter> moderator, voter;
  std::string lastQuestion;
  TItems lastOptions;
};

TEST_F(VotingThroughServer, TheFirstVoteIsRecordedNotSentThenRefusedThenANewVotingCounts) {
  StartVoting("Чай или кофе?\r\nчай\r\nкофе");
  int32_t first = -1;
  EXPECT_EQ(Vote(1, &first), TItems{"vt_first"});
  EXPECT_EQ(lastQuestion, "Чай или кофе?");
  EXPECT_EQ(lastOptions, (TItems{"чай", "кофе"}));
  // Both stores are asked one by one: the refused first vote still has to leave the voting's id in
  // each.
  EXPECT_EQ(voter->record.Record.ReadRegistry(kLoopback, kChannel), first);
  EXPECT_EQ(voter->record.Record.ReadIni(kLoopback, kChannel), first);
  EXPECT_EQ(Results(), (TItems{"чай=0", "кофе=0"}));  // nothing was sent

  // The record now names this very voting, so the second try is refused for another reason than
  // the first, and again nothing reaches the server.
  EXPECT_EQ(Vote(0), TItems{"vt_already"});
  EXPECT_EQ(Results(), (TItems{"чай=0", "кофе=0"}));

  StartVoting("Куда едем?\r\nморе\r\nгоры\r\nдача");
  const int mark = voter->LogSize();
  int32_t second = -1;
  EXPECT_EQ(Vote(2, &second), TItems{});
  // The new voting needs an id of its own: with the old one the record would have refused this
  // vote as a repeated one.
  EXPECT_NE(second, first);
  EXPECT_TRUE(voter->Logs("+1:voteaccepted", mark));
  EXPECT_EQ(voter->record.Record.Read(kLoopback, kChannel), second);
  EXPECT_EQ(Results(), (TItems{"море=0", "горы=0", "дача=1"}));
}

TEST_F(VotingThroughServer, DeletingTheINIFileMakesTheNextTryAFirstOne) {
  StartVoting("Снег будет?\r\nда\r\nнет");
  EXPECT_EQ(Vote(0), TItems{"vt_first"});
  EXPECT_EQ(Vote(0), TItems{"vt_already"});
  // The registry still names this voting, but one store alone is no record. The next try is
  // therefore treated as a first one, which writes both stores again and makes the try after it a
  // repeated one.
  voter->record.DeleteIni();
  EXPECT_EQ(Vote(0), TItems{"vt_first"});
  EXPECT_EQ(Vote(0), TItems{"vt_already"});
  // None of the four tries sent a vote, so deleting the file gains no vote in the same voting.
  EXPECT_EQ(Results(), (TItems{"да=0", "нет=0"}));
}

}  // namespace
