// The update window: the picture exchange driven frame by frame, then the real window against the real
// chat server's picture service and a real HTTP server (both started by the test run, see
// tests/CMakeLists.txt, and found through QUILLO_E2E_SERVER).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Internat.h"
#include "chat/Wire.h"
#include "login/PicUpdate.h"
#include "login/Update.h"
#include "platform/Bmp.h"
#include "platform/ComCtrls.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"
#include "tests/EnterAtLogin.h"
#include "tests/LogDescription.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"

// The largest single allocation while watched: decoding a hostile header must not be sized by it.
namespace {
// Recording is switched on for a single call in the picture cap test, so the allocations of gtest
// and of the test's own preparation stay out of the maximum. Both variables are atomic because
// operator new may run on any thread.
std::atomic<bool> gWatchAllocations{false};
std::atomic<size_t> gLargestAllocation{0};
}  // namespace

// Replaces the allocator of the whole program. The standard array and nothrow forms forward to
// this one, so containers such as std::vector and std::string are seen too. Memory comes straight
// from the process heap, and the deletes below must therefore give it back with HeapFree. Nothing
// in here may itself use new, or it would call itself.
void* operator new(size_t size) {
  if (gWatchAllocations.load(std::memory_order_relaxed)) {
    size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    // A failed exchange loads the current maximum into seen, so the loop ends either when this
    // size has been stored or when another thread has stored one at least as large.
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  // A request for zero bytes takes one byte, since operator new must return a pointer that is not
  // null.
  if (void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}
// The compiler may call the sized form instead of the plain one. Without this line, such a call
// would depend on the library's default rather than visibly ending in HeapFree.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using TEvents = std::vector<std::string>;

// Texts that say which key was used and with what.
const char* const kLanguage =
    "upd_caption=upd_caption\r\nupd_images=upd_images\r\nupd_quickupdate=upd_quickupdate\r\n"
    "upd_abort=upd_abort\r\nupd_checkingnew=upd_checkingnew\r\nupd_checkingold=upd_checkingold\r\n"
    "upd_namechanged=upd_namechanged %s %s\r\nupd_exists=upd_exists %s\r\nupd_badimage=upd_badimage\r\n"
    "upd_fromurl=upd_fromurl\r\nupd_serverlist=upd_serverlist\r\nupd_channellist=upd_channellist\r\n"
    "upd_connecting=upd_connecting\r\nupd_noserver=upd_noserver\r\nqupd_nonew=qupd_nonew\r\n"
    "upd_success=upd_success %d %d\r\nqupd_new=qupd_new %d\r\nupd_imggrp=upd_imggrp %s\r\n";

// Ini text from lines, as the program's files are written: CR LF.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// A plain picture of one colour, as the server's files are.
std::string PictureBytes(int width, int height, uint8_t shade = 0x80) {
  bmp::TDib dib = bmp::MakeDib(width, height, 24);
  // The bytes run shade, shade+1, shade+2 and start over, so two shades give different files that
  // a test can tell apart. At width 40 a row is 120 bytes and all rows are equal. At width 30 a
  // row is padded from 90 to 92 bytes, so the pattern shifts from row to row and a wrong row order
  // would show.
  for (size_t i = 0; i < dib.Bits.size(); ++i) dib.Bits[i] = static_cast<uint8_t>(shade + i % 3);
  const std::vector<uint8_t> bytes = bmp::WriteBmp(dib);
  return std::string(bytes.begin(), bytes.end());
}

// An RLE8 picture of a few bytes whose header claims 32767 x 32767 pixels.
std::string HostileRleBytes() {
  std::vector<uint8_t> b;
  auto put16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // The pixel data starts after the 14-byte file header, the 40-byte info header and one 4-byte
  // palette entry, at 58. With two bytes of RLE data the file is 60 bytes long, while one byte per
  // claimed pixel would need about 1 GiB.
  const uint32_t offBits = 14 + 40 + 4, rle = 2;
  b.insert(b.end(), {'B', 'M'});
  put32(offBits + rle);
  put32(0);
  put32(offBits);
  put32(40);
  put32(32767);
  put32(32767);
  put16(1);
  put16(8);
  put32(1);  // RLE8
  put32(rle);
  put32(0);
  put32(0);
  put32(1);  // one palette entry
  put32(0);
  put32(0x00FFFFFF);
  b.insert(b.end(), {0, 1});  // end of bitmap
  return std::string(b.begin(), b.end());
}

// Each name is closed by a carriage return, the last one included. An empty list gives the bare
// payload "Gg", with which the server says that the group has no pictures.
std::string Gg(const std::vector<std::string>& names) {
  std::string payload = "Gg";
  for (const std::string& n : names) payload += n + "\r";
  return wire::MakeFrame(payload);
}
// The answer to one "gn" request: a position field, then the name. An empty name means that the
// group's list has ended.
std::string Gn(const std::string& name) { return wire::MakeFrame("Gn00008" + name); }
// The same position field, then the bytes of the picture file. The data may be empty, which the
// exchange treats as a case of its own.
std::string Gb(const std::string& data) { return wire::MakeFrame("Gb00008" + data); }

// The login of the picture service's client, as the server expects it.
const std::string kLogin = "w00027000000000030000" "00017" "PictureBot";

// Every file below a folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder, const std::string& prefix = "") {
  std::set<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Cp1251ToWide(folder + "\\*").c_str(), &fd);
  // A folder that does not exist or cannot be listed gives an empty set, not an error.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = WideToCp1251(fd.cFileName);
    if (name == "." || name == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Folders add only the files inside them. An empty folder leaves no trace in the result, so
      // comparing two sets does not reveal that one was created.
      for (const std::string& inner : FilesBelow(folder + "\\" + name, prefix + name + "\\")) names.insert(inner);
    } else {
      names.insert(prefix + name);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

// A program folder with the picture groups' folders and images.ini.
class TUpdateFolder : public quillotest::TProgramFolder {
public:
  TUpdateFolder() : TProgramFolder(kLanguage) {}
  // The result is ignored on purpose of reuse: a folder that is already there is as good as a new
  // one.
  void MakeFolder(const std::string& name) const { CreateDirectoryW(Cp1251ToWide(File(name)).c_str(), nullptr); }
  // images.ini's entries of a group, and the files they name.
  void Pictures(const std::string& group, const std::vector<std::string>& names) const {
    // The folder is made even when names is empty, which gives a group with a folder but no
    // entries.
    MakeFolder(group);
    TIniFile ini(File("images.ini"));
    for (size_t n = 0; n < names.size(); ++n) {
      // The entries are numbered from 0 in the order of names, and that number is the position at
      // which the exchange compares them with the server's pictures.
      ini.WriteString(group, "Image" + std::to_string(n), names[n]);
      Write(group + "\\" + names[n], PictureBytes(40, 40));
    }
  }
  std::string Entry(const std::string& group, int n) const {
    // The default "<missing>" tells an absent key from one that is present but empty. The latter
    // matters because an empty entry marks the end of a group's list.
    return TIniFile(File("images.ini")).ReadString(group, "Image" + std::to_string(n), "<missing>");
  }
  std::vector<std::string> Entries(const std::string& group) const {
    std::vector<std::string> names;
    // Reading stops at the first absent or empty entry, so whatever lies behind a gap is not
    // returned. With Image0 missing and Image1 set, the result is empty. Tests of such gaps use
    // Entry instead.
    for (int n = 0;; ++n) {
      const std::string name = TIniFile(File("images.ini")).ReadString(group, "Image" + std::to_string(n), "");
      if (name.empty()) return names;
      names.push_back(name);
    }
  }
};

// ---------------------------------------------------------------------------------------------------------
// The exchange alone, with a view that records what it is told

// Events: "send <payload>", "rule", "<place><style>:<text>" with the place "¶" (paragraph), "c" (centred)
// or "+" (continued), "picture <name>", "bar <position>/<max>" (with " hidden" when not visible),
// "box <text>", "close", "close window".
class TRecordingView : public IPicUpdateView {
public:
  // The texts are those of kLanguage, where each value repeats its own key. An event thus shows
  // which text was asked for and with which arguments.
  TRecordingView() { FTexts.LoadFromText(kLanguage); }

  // Not owned. It has to be set before the exchange can close its connection, because
  // CloseConnection calls back through it.
  TPicUpdate* Exchange = nullptr;
  TEvents Events;
  std::vector<bmp::TDib> Pictures;
  // Runs while the exchange lets window messages run, as a socket event would.
  std::function<void()> DuringMessages;

  std::string GetText(const std::string& key) const override { return FTexts.GetText(key); }
  std::string FormatText(const std::string& key, std::initializer_list<TVarRec> args) const override {
    return FTexts.FormatText(key, args);
  }
  void SendFrame(const std::string& frame) override {
    wire::TFrameCutter cutter;
    cutter.Append(frame.data(), frame.size());
    std::string payload;
    // The exchange must hand over exactly one frame per call: the cutter has to find a whole one
    // and have no bytes left behind it. The event then holds the payload alone, without the length
    // in front.
    if (cutter.Next(payload) != wire::TFrameCutter::TStatus::Frame || !cutter.Pending().empty())
      ADD_FAILURE() << "not one whole frame: " << frame;
    Events.push_back("send " + payload);
  }
  void CloseConnection() override {
    Events.push_back("close");
    // This runs inside the exchange's own call, so the exchange meets its close event while it is
    // still busy closing. The "close" event is recorded first and stands before whatever the
    // exchange logs in answer.
    Exchange->ConnectionClosed();  // as the socket's close event does
  }
  void LogRule() override { Events.push_back("rule"); }
  void LogText(const std::string& text, int style, TLogPlace place) override {
    const char* mark = place == TLogPlace::lpCentred ? "c" : place == TLogPlace::lpContinued ? "+" : "¶";
    Events.push_back(mark + std::to_string(style) + ":" + text);
  }
  void LogPicture(const bmp::TDib& picture, const std::string& name) override {
    Pictures.push_back(picture);
    Events.push_back("picture " + name);
  }
  void ShowProgress(const TPicProgress& bar) override {
    Events.push_back("bar " + std::to_string(bar.Position) + "/" + std::to_string(bar.Max) +
                     (bar.Visible ? "" : " hidden"));
  }
  bool Warn(const std::string& text) override {
    Events.push_back("box " + text);
    return true;
  }
  bool LetMessagesRun() override {
    // The hook is taken out before it runs. It may feed bytes to the exchange, which can let
    // messages run again, and that nested call must not start the same hook a second time.
    if (DuringMessages) std::exchange(DuringMessages, nullptr)();
    return true;
  }
  void CloseWindow() override { Events.push_back("close window"); }

  // The payloads sent, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const std::string& e : Events)
      if (e.compare(0, 5, "send ") == 0) sent.push_back(e.substr(5));
    return sent;
  }
  // The whole event has to match, including its mark and style. "upd_abort" alone would not find
  // "c14:upd_abort".
  bool Saw(const std::string& event) const { return std::count(Events.begin(), Events.end(), event) > 0; }
  long Count(const std::string& event) const { return std::count(Events.begin(), Events.end(), event); }

private:
  TInternatSettings FTexts;
};

// Drives a TPicUpdate without window or socket: Start plays the connection, Feed plays the
// server's bytes and the view records the answers. The view is declared before the exchange, which
// is given a reference to it, so the exchange is destroyed first.
class PicExchange : public ::testing::Test {
protected:
  TUpdateFolder& dir() { return *FFolder; }
  // A new program folder and a new record, for the next case of a table.
  void Fresh() {
    // The old exchange goes before the folder it was working in. Until the next Start,
    // view.Exchange still points to the old one and must not be used.
    exchange.reset();
    view.Events.clear();
    view.Pictures.clear();
    FFolder = std::make_unique<TUpdateFolder>();
  }
  void Start(bool quick, std::vector<std::string> groups = {"Images"}) {
    exchange = std::make_unique<TPicUpdate>(dir().Dir(), quick, view);
    // The pointer is set before Connected, because an exchange without a usable group comes to its
    // end inside that very call.
    view.Exchange = exchange.get();
    exchange->Connected(std::move(groups));
  }
  // The bytes need not be whole frames: several frames, a part of one or nothing at all may be
  // passed, as a socket read would deliver them.
  void Feed(const std::string& bytes) { exchange->DataReceived(bytes.data(), bytes.size()); }
  // Events from `from` on.
  TEvents EventsFrom(size_t from) const { return TEvents(view.Events.begin() + static_cast<long>(from), view.Events.end()); }
  // Gives an empty string when nothing was sent, so the comparisons in the tests fail cleanly
  // instead of reading past an empty list.
  std::string LastSent() const {
    const std::vector<std::string> sent = view.Sent();
    return sent.empty() ? std::string() : sent.back();
  }

  TRecordingView view;
  std::unique_ptr<TPicUpdate> exchange;

private:
  std::unique_ptr<TUpdateFolder> FFolder = std::make_unique<TUpdateFolder>();
};

// Full mode asks for one name at a time by its position. The three local entries are compared
// first, with the bar counting them, and the positions after them are treated as new pictures
// until the server answers with an empty name.
TEST_F(PicExchange, FullModeComparesTheOldPicturesThenFetchesTheNewOnes) {
  dir().Pictures("Images", {"a.bmp", "b.bmp", "c.bmp"});
  Start(false);
  EXPECT_EQ(view.Events, (TEvents{"rule", "c1:upd_images", "¶1:upd_imggrp Images", "¶1:upd_checkingold", "bar 0/3",
                                  "send " + kLogin, "send gn0001300000Images"}));
  // The mark limits the next comparison to the events that the following frames cause.
  size_t mark = view.Events.size();
  // Two frames in one read are answered one after the other, each with its own step of the bar and
  // its own request.
  Feed(Gn("a.bmp") + Gn("b.bmp"));
  Feed(Gn("c.bmp"));
  EXPECT_EQ(EventsFrom(mark), (TEvents{"bar 1/3", "send gn0001300001Images", "bar 2/3", "send gn0001300002Images",
                                       "bar 3/3", "¶1:upd_checkingnew", "send gn0001300003Images"}));
  mark = view.Events.size();
  // Position 3 has no local entry, so the picture itself is fetched, and position 4 is asked for
  // only after its data has come.
  Feed(Gn("d.bmp"));
  Feed(Gb(PictureBytes(40, 40, 10)));
  Feed(Gn("e.bmp"));
  Feed(Gb(PictureBytes(40, 40, 20)));
  EXPECT_EQ(EventsFrom(mark), (TEvents{"send gb00008Images\\d.bmp", "picture d.bmp", "send gn0001300004Images",
                                       "send gb00008Images\\e.bmp", "picture e.bmp", "send gn0001300005Images"}));
  EXPECT_EQ(exchange->Compared(), 5);
  mark = view.Events.size();
  // The text counts five pictures compared and two fetched. Because something was fetched, no
  // "close window" event follows.
  Feed(Gn(""));
  // Two pictures came: the window stays open.
  EXPECT_EQ(EventsFrom(mark), (TEvents{"close", "rule", "c1:upd_success 5 2"}));
  EXPECT_TRUE(exchange->Finished());
  EXPECT_EQ(exchange->Downloaded(), 2);
  EXPECT_EQ(dir().Entries("Images"), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}));
  EXPECT_EQ(dir().Entry("Images", 5), "") << "the empty name ends the group's list";
  // Entry gives "" here and ValueExists confirms the key, so the end mark was really written and
  // is not just a default.
  EXPECT_TRUE(TIniFile(dir().File("images.ini")).ValueExists("Images", "Image5"));
  EXPECT_TRUE(dir().Read("Images\\d.bmp") == PictureBytes(40, 40, 10)) << "the picture's file";
  EXPECT_EQ(view.Count("¶1:upd_checkingnew"), 1);
}

TEST_F(PicExchange, QuickModeWithNothingNewClosesTheWindow) {
  dir().Pictures("Images", {"a.bmp", "b.bmp"});
  dir().Pictures("Winter", {"w.bmp"});
  // The third channel shares the first one's group.
  Start(true, {"Images", "Winter", "Images"});
  // Quick mode asks for a group's whole list with a single "gg" request. It does not count the
  // local pictures beforehand, so the bar starts at 0/0 although two are there.
  EXPECT_EQ(view.Events, (TEvents{"rule", "c1:upd_images", "¶1:upd_imggrp Images", "bar 0/0", "send " + kLogin,
                                  "¶1:upd_quickupdate", "send ggImages"}));
  size_t mark = view.Events.size();
  Feed(Gg({"a.bmp", "b.bmp"}));
  // The answer carries no group name. It belongs to Winter because that is the group asked for
  // last.
  Feed(Gg({"w.bmp"}));
  // The final count of 3 is two pictures of Images and one of Winter; the repeated Images is
  // neither asked for nor counted again. With nothing fetched and no entry changed, the window
  // closes by itself.
  EXPECT_EQ(EventsFrom(mark),
            (TEvents{"¶1:qupd_nonew", "¶1:upd_imggrp Winter", "bar 0/0", "send ggWinter", "¶1:qupd_nonew", "close",
                     "rule", "c1:upd_success 3 0", "close window"}));
  EXPECT_EQ(dir().Entries("Images"), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(dir().Entries("Winter"), (std::vector<std::string>{"w.bmp"}));
}

// A group name becomes a folder and a section of images.ini, so it must be a plain name. Windows
// takes "con" and "NUL.x" for devices in any folder and whatever the extension, which is why they
// are refused along with paths and drives.
TEST_F(PicExchange, GroupsThatAreNoPlainFolderNamesArePassedOver) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Groups;
    std::vector<std::string> Asked;
  };
  const TCase cases[] = {
      {"plain and repeated", {"Images", "Winter", "Images", "Winter"}, {"ggImages", "ggWinter"}},
      {"a path up", {"..", "Images"}, {"ggImages"}},
      {"the folder itself", {".", "Images"}, {"ggImages"}},
      {"separators and drives", {"a\\b", "c/d", "e:f", "Winter"}, {"ggWinter"}},
      {"empty", {"", "Images"}, {"ggImages"}},
      {"a device", {"con", "NUL.x", "Winter"}, {"ggWinter"}},
      {"not a section of images.ini", {"[x]", "Images"}, {"ggImages"}},
      {"a bad first group then nothing", {"..\\.."}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Start(true, c.Groups);
    // An empty list ends each group at once and brings the request for the next. The check for
    // Ended keeps the loop from feeding an exchange that is already over, should it ask for fewer
    // groups than expected.
    for (size_t n = 0; n < c.Asked.size() && !exchange->Ended(); ++n) Feed(Gg({}));
    std::vector<std::string> asked;
    for (const std::string& s : view.Sent())
      if (s.compare(0, 2, "gg") == 0) asked.push_back(s);
    EXPECT_EQ(asked, c.Asked);
    // Passing over a group is no failure. Even when no group is left, as with "..\\.." alone, the
    // exchange finishes and closes its window.
    EXPECT_TRUE(exchange->Finished());
    EXPECT_TRUE(view.Saw("close window"));
    const TIniFile images(dir().File("images.ini"));
    for (const std::string& group : c.Groups)
      if (!group.empty() && !picupdate::IsPlainFolderName(group)) {
        EXPECT_FALSE(images.SectionExists(group)) << "passed-over group " << group << " got entries";
      }
  }
}

// Both modes compare alike: what the server calls the first picture against the local Image0.
class PicComparison : public PicExchange, public ::testing::WithParamInterface<bool> {
protected:
  // Offers the server's first picture and returns what was asked next.
  std::string Offer(const std::string& name) {
    // The parameter is true for quick mode. The same name is then offered as a list of one, and in
    // full mode as the answer for position 0.
    Start(GetParam());
    if (GetParam())
      Feed(Gg({name}));
    else
      Feed(Gn(name));
    return LastSent();
  }
};

// An equal name needs nothing. A different one is fetched if its file is not here, and otherwise
// just entered in images.ini. A difference in letter case alone means fetching, although Windows
// would find the local file under either spelling.
TEST_P(PicComparison, NameRules) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Local;   // images.ini and files
    std::vector<std::string> Extra;   // files of the group not in images.ini
    std::string Server;
    bool Fetched;
    std::string Entry;                // Image0 afterwards, before any picture came
    std::vector<std::string> Logged;  // in this order, among the events
  };
  const TCase cases[] = {
      {"same name", {"a.bmp"}, {}, "a.bmp", false, "a.bmp", {}},
      {"only letter case differs", {"Cat.bmp"}, {}, "cat.bmp", true, "Cat.bmp", {"¶0:upd_namechanged Cat.bmp cat.bmp"}},
      {"renamed to a file that is here", {"old.bmp"}, {"new.bmp"}, "new.bmp", false, "new.bmp",
       {"¶0:upd_namechanged old.bmp new.bmp", "¶0:upd_exists new.bmp"}},
      {"new and already here", {}, {"here.bmp"}, "here.bmp", false, "here.bmp", {"¶0:upd_exists here.bmp"}},
      {"renamed to a file not here", {"old.bmp"}, {}, "other.bmp", true, "old.bmp",
       {"¶0:upd_namechanged old.bmp other.bmp"}},
      {"a path to a file that exists", {}, {}, "..\\Default.skn", true, "<missing>", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    // With an empty Local the folder exists but images.ini gets no entries, so Image0 reads
    // "<missing>" until something is written.
    dir().Pictures("Images", c.Local);
    for (const std::string& f : c.Extra) dir().Write("Images\\" + f, PictureBytes(40, 40));
    const std::string asked = Offer(c.Server);
    // When nothing is fetched, the last request is still "ggImages" in quick mode and the next
    // "gn" in full mode; neither begins with "gb".
    EXPECT_EQ(asked.compare(0, 2, "gb") == 0, c.Fetched) << asked;
    if (c.Fetched) {
      EXPECT_EQ(asked, "gb00008Images\\" + c.Server);
    }
    // An entry is not changed before the new picture has arrived. For old.bmp renamed to other.bmp
    // it still reads old.bmp here, so an exchange broken off now leaves an entry whose file
    // exists.
    EXPECT_EQ(dir().Entry("Images", 0), c.Entry);
    std::vector<std::string> logged;
    for (const std::string& e : view.Events)
      if (e.rfind("¶0:", 0) == 0) logged.push_back(e);
    EXPECT_EQ(logged, c.Logged);
    // A fetch still under way counts as no change. Without one, the entry has changed when the
    // server's name differs from the local one: "here.bmp" against no entry is a change, "a.bmp"
    // against "a.bmp" is not.
    EXPECT_EQ(exchange->EntryChanged(), !c.Fetched && c.Server != (c.Local.empty() ? "" : c.Local[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PicComparison, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Quick" : "Full"; });

// Nothing is downloaded, yet images.ini has been altered. That alone is enough to keep the quick
// update's window open, so a download count of 0 does not by itself close it.
TEST_F(PicExchange, ARenamedPictureWhoseNewNameIsHereKeepsTheWindowOpen) {
  dir().Pictures("Images", {"old.bmp"});
  dir().Write("Images\\new.bmp", PictureBytes(40, 40));
  Start(true);
  Feed(Gg({"new.bmp"}));
  EXPECT_TRUE(exchange->Finished());
  EXPECT_EQ(exchange->Downloaded(), 0);
  EXPECT_TRUE(exchange->EntryChanged());
  EXPECT_TRUE(view.Saw("c1:upd_success 1 0"));
  EXPECT_FALSE(view.Saw("close window"));
  EXPECT_EQ(dir().Entries("Images"), std::vector<std::string>{"new.bmp"});
}

TEST_F(PicExchange, NamesThatAreNoPlainFileNamesAreNeitherSavedNorEntered) {
  // Besides paths and drives the names cover a device with an extension, a wildcard, a control
  // character and a trailing dot, which Windows would silently drop from the file name.
  const std::vector<std::string> names = {"a\\b.bmp", "..",      ".",         "x:y.bmp",  "../up.bmp",
                                         "..\\up.bmp", "nul.bmp", "a*b.bmp", "tail.bmp.", "c\x01.bmp"};
  for (const std::string& bad : names) {
    SCOPED_TRACE(bad);
    Fresh();
    dir().MakeFolder("Images");
    // Taken after the folder is made and before the exchange starts, so the later difference is
    // exactly what the exchange wrote.
    const std::set<std::string> before = FilesBelow(dir().Path());
    Start(true);
    Feed(Gg({bad, "ok.bmp"}));
    // The server's name is asked for as it stands: only what comes back is kept from the disk.
    ASSERT_EQ(LastSent(), "gb00008Images\\" + bad);
    // The data is a good picture, so its name is the only reason for which it can be refused.
    Feed(Gb(PictureBytes(40, 40)));
    EXPECT_EQ(LastSent(), "gb00008Images\\ok.bmp") << "the next picture is handled as usual";
    Feed(Gb(PictureBytes(40, 40)));
    std::set<std::string> after = FilesBelow(dir().Path());
    std::set<std::string> expected = before;
    // Only the second picture's file and images.ini may be new, and the search covers the whole
    // program folder. A file that slipped into another subfolder would show up too.
    expected.insert({"Images\\ok.bmp", "images.ini"});
    EXPECT_EQ(after, expected);
    // A refused picture keeps its position: Image0 stays unwritten and ok.bmp goes to Image1, as
    // on the server. Closing the gap would shift each later comparison by one.
    EXPECT_EQ(dir().Entry("Images", 0), "<missing>");
    EXPECT_EQ(dir().Entry("Images", 1), "ok.bmp");
    EXPECT_EQ(exchange->Downloaded(), 1);
    EXPECT_FALSE(view.Saw("picture " + bad));
  }
}

// Two kinds of trouble are covered: bytes that cannot be cut into frames, and proper frames that
// do not fit the mode or the state. Both close the connection and leave the exchange ended but not
// finished.
TEST_F(PicExchange, MalformedOrUnexpectedFramesEndTheExchange) {
  struct TCase {
    const char* Name;
    bool Quick;
    std::string Before;  // brings the exchange to the state the case needs
    std::string Bad;
  };
  const TCase cases[] = {
      {"a letter in the length", true, "", "1x.Gg"},
      {"the dot first", true, "", ".Gg"},
      {"a frame longer than any picture", true, "", "99999999.Gg"},
      {"\"Gn\" in quick mode", true, "", Gn("a.bmp")},
      {"\"Gg\" in full mode", false, "", Gg({"a.bmp"})},
      {"\"Gn\" without a position", false, "", wire::MakeFrame("Gn12")},
      {"\"Gn\" with a blank in its position", false, "", wire::MakeFrame("Gn 0008a.bmp")},
      {"\"Gb\" without a position", true, Gg({"new.bmp"}), wire::MakeFrame("Gb000x8")},
      {"\"Gb\" in quick mode with nothing queued", true, "", Gb(PictureBytes(40, 40))},
      {"\"Gb\" in full mode when no picture was asked for", false, "", Gb(PictureBytes(40, 40))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Start(c.Quick);
    // Empty for most cases, which feeds no bytes. The malformed "Gb" needs a queued picture first,
    // as it would otherwise be refused for coming unasked and its position would not be tested.
    Feed(c.Before);
    ASSERT_FALSE(view.Saw("close"));
    Feed(c.Bad);
    EXPECT_TRUE(view.Saw("close"));
    EXPECT_FALSE(exchange->Finished());
    // The abort line comes last, after the "close" event, so the nested close event has not added
    // a second report or a success line.
    EXPECT_EQ(view.Events.back(), "c14:upd_abort");
    EXPECT_FALSE(view.Saw("close window"));
  }
}

TEST_F(PicExchange, FramesOfOtherKindsArePassedBy) {
  // The kind is told by the first two letters, and their case counts: "gn" is a request, not an
  // answer. The payloads of one letter and of none check that a kind is not read beyond the end.
  const std::vector<std::string> others = {wire::MakeFrame("Hello"), wire::MakeFrame("Gz00008x"), wire::MakeFrame("G"),
                                          wire::MakeFrame(""), wire::MakeFrame("gn00013")};
  for (const std::string& other : others) {
    SCOPED_TRACE(other);
    Fresh();
    Start(true);
    // The foreign frame and the expected answer arrive in one read, so skipping the first must not
    // lose the bytes behind it.
    Feed(other + Gg({}));
    EXPECT_FALSE(view.Saw("c14:upd_abort"));
    EXPECT_TRUE(exchange->Finished());
  }
}

TEST_F(PicExchange, AFrameSplitOverReadsWaitsInPending) {
  Start(true);
  const std::string frame = Gg({"a.bmp"});
  Feed(frame.substr(0, 1));
  Feed(frame.substr(1, 5));
  // Both parts, one byte and five, are kept in order, and no answer is sent before the frame is
  // complete.
  EXPECT_EQ(exchange->Pending(), frame.substr(0, 6));
  EXPECT_EQ(LastSent(), "ggImages");
  // The start of the next frame comes with the end of this one. It must stay in Pending unchanged,
  // while the whole frame before it is handled.
  const std::string partOfNext = Gb(PictureBytes(40, 40)).substr(0, 9);
  Feed(frame.substr(6) + partOfNext);
  EXPECT_EQ(LastSent(), "gb00008Images\\a.bmp");
  EXPECT_EQ(exchange->Pending(), partOfNext);
  // A picture stays at the front of the queue while it is being fetched and is taken out only when
  // its data has come. That is how the incoming "Gb" finds its name and position.
  ASSERT_EQ(exchange->Queue().size(), 1u);
  EXPECT_EQ(exchange->Queue().front().Name, "a.bmp");
  EXPECT_EQ(exchange->Queue().front().No, 0);
}

TEST_F(PicExchange, PicturesOverTheCapAreBadImagesWithoutABigAllocation) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"larger than a portrait", PictureBytes(TPicUpdate::kMaxPictureSide + 1, 10)},
      {"a header claiming 32767 x 32767", HostileRleBytes()},
      {"not a picture", "BMnonsense"},
      {"cut short", PictureBytes(40, 40).substr(0, 200)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Start(true);
    Feed(Gg({"bad.bmp", "good.bmp"}));
    // The frame is built before the watch begins, so its own allocations do not count.
    const std::string frame = Gb(c.Bytes);
    // The maximum is cleared for each case before recording starts; otherwise an earlier case's
    // value would be carried over.
    gLargestAllocation = 0;
    gWatchAllocations = true;
    Feed(frame);
    gWatchAllocations = false;
    // Memory may grow with the bytes received plus 64 KiB for the rest, but not with the size
    // claimed in the header. A pixel buffer for 32767 x 32767 would exceed this limit by far.
    EXPECT_LT(gLargestAllocation.load(), frame.size() + 64 * 1024);
    EXPECT_TRUE(view.Saw("box upd_badimage"));
    EXPECT_FALSE(dir().Exists("Images\\bad.bmp"));
    EXPECT_EQ(dir().Entry("Images", 0), "<missing>");
    EXPECT_EQ(LastSent(), "gb00008Images\\good.bmp") << "the exchange goes on";
  }
  // Exactly the cap is still a portrait.
  EXPECT_EQ(picupdate::DecodePicture(PictureBytes(TPicUpdate::kMaxPictureSide, TPicUpdate::kMaxPictureSide)).Width,
            TPicUpdate::kMaxPictureSide);
}

// An empty "Gb" is not a bad image: no box appears and the name is entered. As no file was written
// and nothing shown, it does not count as downloaded.
TEST_F(PicExchange, AnEmptyPictureWritesTheEntryWithoutAFile) {
  Start(true);
  Feed(Gg({"x.bmp"}));
  Feed(Gb(""));
  EXPECT_EQ(dir().Entry("Images", 0), "x.bmp");
  EXPECT_FALSE(dir().Exists("Images\\x.bmp"));
  EXPECT_EQ(exchange->Downloaded(), 0);
  EXPECT_FALSE(view.Saw("picture x.bmp"));
  EXPECT_TRUE(exchange->Finished());
}

TEST_F(PicExchange, APictureIsSavedAsDecodedAndShownAtItsSize) {
  // Top-down rows: the file on disk is written anew, bottom-up, with the same pixels.
  std::string topDown = PictureBytes(30, 20, 50);
  bmp::TDib original = bmp::ReadBmp(reinterpret_cast<const uint8_t*>(topDown.data()), topDown.size());
  // In a BMP header a negative height means that the rows are stored from the top down.
  const int32_t height = -20;
  // The height lies at byte 22: after the 14-byte file header, the header's own size and the
  // width, four bytes each.
  std::memcpy(&topDown[22], &height, 4);
  const size_t stride = original.Stride();
  // The pixels begin at byte 54, after both headers. File row 0 takes the original's stored row
  // 19, row 1 takes row 18 and so on, so both files show the same picture.
  for (int32_t row = 0; row < 20; ++row)
    std::memcpy(&topDown[54 + static_cast<size_t>(row) * stride], &original.Bits[static_cast<size_t>(19 - row) * stride],
                stride);
  Start(true);
  Feed(Gg({"p.bmp"}));
  Feed(Gb(topDown));
  const std::string saved = dir().Read("Images\\p.bmp");
  const std::vector<uint8_t> expected = bmp::WriteBmp(original);
  EXPECT_TRUE(saved == std::string(expected.begin(), expected.end())) << "the picture written anew";
  ASSERT_EQ(view.Pictures.size(), 1u);
  EXPECT_EQ(view.Pictures[0].Width, 30);
  EXPECT_EQ(view.Pictures[0].Height, 20);
  // Checks the picture that was shown, apart from the file. A decoder that ignored the negative
  // height would give it upside down, and the corner pixel would differ because the rows are not
  // alike.
  EXPECT_EQ(bmp::PixelRGB(view.Pictures[0], 0, 0), bmp::PixelRGB(original, 0, 0));
}

TEST_F(PicExchange, BytesArrivingWhileMessagesRunWaitForTheirTurn) {
  Start(true);
  Feed(Gg({"one.bmp", "two.bmp"}));
  // The second picture arrives while the first one's handling lets messages run.
  view.DuringMessages = [this] { Feed(Gb(PictureBytes(40, 40, 2))); };
  // The hook feeds the second "Gb" while this call is still handling the first. Those bytes must
  // wait until one.bmp is finished; handled at once, they could be taken for one.bmp or break the
  // state halfway.
  Feed(Gb(PictureBytes(40, 40, 1)));
  // Each picture is asked for once and in order, although the second one's data was there early.
  EXPECT_EQ(view.Sent(), (std::vector<std::string>{kLogin, "ggImages", "gb00008Images\\one.bmp",
                                                   "gb00008Images\\two.bmp"}));
  EXPECT_EQ(dir().Entries("Images"), (std::vector<std::string>{"one.bmp", "two.bmp"}));
  EXPECT_TRUE(dir().Read("Images\\two.bmp") == PictureBytes(40, 40, 2)) << "the second picture's file";
  EXPECT_TRUE(exchange->Finished());
  EXPECT_FALSE(view.Saw("c14:upd_abort"));
}

TEST_F(PicExchange, AFailedConnectionIsReportedOnce) {
  // Built by hand and without Connected, since here the connection never comes about and no login
  // may be sent.
  exchange = std::make_unique<TPicUpdate>(dir().Dir(), true, view);
  view.Exchange = exchange.get();
  exchange->ConnectFailed();
  // A close event may still follow a failed connection. It must not add a second abort line.
  exchange->ConnectionClosed();
  EXPECT_EQ(view.Events, TEvents{"c14:upd_abort"});
  EXPECT_TRUE(view.Sent().empty());
}

TEST_F(PicExchange, AGroupOfMorePicturesThanAnyPortraitChooserEndsTheExchange) {
  // Both sides of the limit are tried: exactly the limit is accepted, one more ends the exchange.
  for (const int count : {TPicUpdate::kMaxPicturesPerGroup, TPicUpdate::kMaxPicturesPerGroup + 1}) {
    SCOPED_TRACE(count);
    Fresh();
    Start(true);
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) names.push_back("p" + std::to_string(n) + ".bmp");
    Feed(Gg(names));
    const bool tooMany = count > TPicUpdate::kMaxPicturesPerGroup;
    EXPECT_EQ(view.Saw("close"), tooMany);
    // The new folder holds no pictures, so an accepted list is queued in full, with the one being
    // fetched still included. A list that is too long leaves nothing queued, not even its first
    // part.
    EXPECT_EQ(exchange->Queue().size(), tooMany ? 0u : static_cast<size_t>(count));
    if (tooMany) {
      EXPECT_EQ(view.Events.back(), "c14:upd_abort");
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// The progress bar

TEST(ProgressBar, KeepsItsPositionInTheRangeAndStartsOverPastTheEnd) {
  // The bar needs a parent, because its window can only be made as a child of another.
  TForm form;
  TProgressBar pb(&form);
  pb.SetSmooth(true);
  pb.SetRange(0, 3);
  pb.SetStep(1);
  // A position set directly is held within the range: 7 becomes 3, and -2 becomes 0. Stepping
  // behaves differently, as shown further down.
  pb.SetPosition(7);
  EXPECT_EQ(pb.Position(), 3);
  pb.SetPosition(-2);
  EXPECT_EQ(pb.Position(), 0);
  pb.StepIt();
  pb.StepIt();
  EXPECT_EQ(pb.Position(), 2);
  // The window made now takes the values set before it existed.
  EXPECT_EQ(SendMessageW(pb.Handle(), PBM_GETPOS, 0, 0), 2);
  // With FALSE the message returns the upper limit, so the control must have received the range as
  // well as the position.
  EXPECT_EQ(SendMessageW(pb.Handle(), PBM_GETRANGE, FALSE, 0), 3);
  EXPECT_NE(GetWindowLongW(pb.Handle(), GWL_STYLE) & PBS_SMOOTH, 0);
  // From 2 the first step reaches 3, the end of the range, and the second goes past it and starts
  // over at 0. A full bar is therefore still shown before it begins again.
  pb.StepIt();
  pb.StepIt();
  EXPECT_EQ(pb.Position(), 0);
  EXPECT_EQ(SendMessageW(pb.Handle(), PBM_GETPOS, 0, 0), 0);
  pb.SetMax(1);
  pb.SetPosition(1);
  // Lowering the maximum below the position pulls the position down with it, in the object and in
  // the control alike.
  pb.SetMax(0);
  EXPECT_EQ(pb.Position(), 0);
  EXPECT_EQ(SendMessageW(pb.Handle(), PBM_GETPOS, 0, 0), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The window against the real chat server and a real HTTP server

// The test run's servers: the chat server's port, the HTTP server's port and the folder it serves.
struct TNetwork {
  std::string ChatPort;
  std::string HttpPort;
  std::string WebFolder;
};

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  // A text of blanks alone gives an empty string, which FindNetwork treats like a file that cannot
  // be read.
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

TNetwork FindNetwork() {
  // A missing variable throws instead of skipping, so a run without servers shows up as failed and
  // not as passed.
  const char* folder = std::getenv("QUILLO_E2E_SERVER");
  if (!folder || !*folder)
    throw std::runtime_error("QUILLO_E2E_SERVER is not set: run this program through ctest, whose fixture "
                             "starts the chat server and the HTTP server");
  TNetwork net;
  // Each file name is paired with a pointer to the field it fills. The field holds the raw bytes
  // first and is then replaced by its trimmed text, since a line end would spoil the addresses
  // built from the port.
  for (auto [name, value] : {std::pair{"port", &net.ChatPort}, std::pair{"http-port", &net.HttpPort}}) {
    const std::string path = std::string(folder) + "/" + name;
    if (!ReadFileBytes(path, 4096, *value) || Trimmed(*value).empty())
      throw std::runtime_error("no test servers: cannot read " + path + " (did the fixture's start fail?)");
    *value = Trimmed(*value);
  }
  net.WebFolder = std::string(folder) + "\\www";
  return net;
}

// A folder of the HTTP server's own for one test, removed afterwards.
class TWebFolder {
public:
  // The path and the address name the same folder, as seen by the test and by the HTTP server. The
  // address ends in a slash, so a list's file name can be put right behind it.
  TWebFolder(const TNetwork& net, const std::string& name)
      : FPath(net.WebFolder + "\\" + name), FUrl("http://127.0.0.1:" + net.HttpPort + "/" + name + "/") {
    CreateDirectoryW(Cp1251ToWide(FPath).c_str(), nullptr);
  }
  ~TWebFolder() { quillotest::TTempFolder::RemoveTree(Cp1251ToWide(FPath)); }
  TWebFolder(const TWebFolder&) = delete;
  TWebFolder& operator=(const TWebFolder&) = delete;
  void Write(const std::string& name, const std::string& bytes) const {
    TFileWriter(FPath + "\\" + name).Write(bytes);
  }
  const std::string& Url() const { return FUrl; }

private:
  std::string FPath;
  std::string FUrl;
};

// What a window run ended with.
constexpr TModalResult kEndedByTest = 1000;
constexpr TModalResult kWatchdog = 1001;

// Runs the real window with its lists, download and picture exchange. A test first fills its web
// folder, then calls Install, makes a TfrmUpdating on frm and calls Run. The servers are looked up
// in the constructor, so each test fails at once when they are absent. frm is declared last and is
// therefore destroyed before dm and the folder it works with.
class UpdateWindow : public ::testing::Test {
protected:
  UpdateWindow() : net(FindNetwork()) {}

  // The lists a successful update brings.
  std::string NewServers() const {
    return TestServers("Тест") + Lines({"[Server1]", "Name=Запасной", "Addr=127.0.0.2", "Port=1"});
  }
  static std::string NewChannels() { return Lines({"[Channel0]", "Name=Зима", "Images=Winter", "MainServer=Тест"}); }

  // The program folder's lists and settings, then the main window that reads them.
  void Install(const std::string& servers, const std::string& channels, const std::string& url) {
    dir.Write("Servers.ini", servers);
    dir.Write("Channels.ini", channels);
    dir.Write("quillochat.ini", Lines({"[chat]", "langfile=test.lan", "updateurl=" + url, "quickimageupdate=yes"}));
    // The main window is made only after the three files are written, because it takes its lists
    // from them. Files changed later have no effect on it until the update reloads them.
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
  }
  std::string TestServers(const std::string& updateServer) const {
    // The list has a single server, named "Тест", which is the chat server of the test run.
    // Another name in updateServer points to no entry and so gives a program without an update
    // server.
    return Lines({"[general]", "UpdateServer=" + updateServer, "[Server0]", "Name=Тест", "Addr=127.0.0.1",
                  "Port=" + net.ChatPort});
  }

  // Shows the window modally as the login window does. stop, checked on every timer tick, ends a window
  // that stays open; the watchdog ends one that hangs.
  TModalResult Run(TfrmUpdating& upd, std::function<bool()> stop = {}) {
    TTimer ticks, watchdog;
    ticks.SetInterval(20);
    ticks.OnTimer = [&](TObject*) {
      // A result that is already set is left alone. Otherwise a tick just after the window closed
      // itself would turn mrCancel into kEndedByTest.
      if (stop && stop() && upd.ModalResult() == mrNone) upd.SetModalResult(kEndedByTest);
    };
    watchdog.SetInterval(60000);
    watchdog.OnTimer = [&](TObject*) { upd.SetModalResult(kWatchdog); };
    // The modal loop delivers the timers' messages, so both callbacks run inside this call. The
    // timers are local and end with it, before the variables their callbacks refer to.
    return upd.ShowModal();
  }
  // Ends the window once its picture exchange is over.
  static std::function<bool()> WhenExchangeEnded(TfrmUpdating& upd) {
    return [&upd] { return upd.Exchange().Ended(); };
  }
  TEvents Log(const TfrmUpdating& upd) const { return quillotest::DescribeLog(upd.vl, dm); }
  static long Count(const TEvents& log, const std::string& item) { return std::count(log.begin(), log.end(), item); }

  TNetwork net;
  TUpdateFolder dir;
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

TEST_F(UpdateWindow, QuickUpdateFetchesWhatIsMissingThenFindsNothingNew) {
  // The process id keeps runs that share the HTTP server out of each other's folders.
  TWebFolder web(net, "quick-" + std::to_string(GetCurrentProcessId()));
  const std::string servers = TestServers("Тест");
  const std::string channels = Lines({"[Channel0]", "Name=Кафе", "MainServer=Тест", "[Channel1]", "Name=Зима",
                                      "Images=Winter", "MainServer=Тест", "[Channel2]", "Name=Сад",
                                      "MainServer=Тест"});
  // The served lists equal the installed ones, so the list download changes nothing and the
  // pictures are what this test is about.
  web.Write("servers.ini", servers);
  web.Write("channels.ini", channels);
  Install(servers, channels, web.Url());
  {
    TfrmUpdating upd(*frm);
    EXPECT_EQ(upd.Caption(), "upd_caption");
    EXPECT_EQ(Run(upd, WhenExchangeEnded(upd)), kEndedByTest) << "pictures came: the window stays open";
    EXPECT_TRUE(upd.Exchange().Finished());
    // Six pictures of Images and two of Winter. Each also went into the window's image list, from
    // which the log shows them.
    EXPECT_EQ(upd.Exchange().Downloaded(), 8);
    EXPECT_EQ(upd.il.Count(), 8);
    const TEvents log = Log(upd);
    EXPECT_EQ(Count(log, "¶centred 1:upd_success 8 8"), 1);
    EXPECT_EQ(Count(log, "¶1:upd_imggrp Images"), 1) << "two channels share the group";
    // The count in this text is for one group, not for the whole update: Images has six new
    // pictures, while the closing line speaks of all eight.
    EXPECT_EQ(Count(log, "¶1:qupd_new 6"), 1);
    EXPECT_EQ(Count(log, "+0: bear.bmp"), 1);
    EXPECT_FALSE(dir.Exists("update.tmp"));
  }
  EXPECT_EQ(dir.Entries("Images"),
            (std::vector<std::string>{"bear.bmp", "cat.bmp", "fox.bmp", "frog.bmp", "owl.bmp", "rabbit.bmp"}));
  EXPECT_EQ(dir.Entries("Winter"), (std::vector<std::string>{"penguin.bmp", "snowman.bmp"}));
  for (const std::string& name : dir.Entries("Images")) {
    std::string bytes = dir.Read("Images\\" + name);
    // Each saved file is read back with the decoder, so a truncated or damaged file would fail
    // even though its name is entered.
    const bmp::TDib picture = bmp::ReadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(picture.Width, 40) << name;
  }

  // Everything is here now: the second run changes nothing and closes by itself.
  TfrmUpdating again(*frm);
  // No stop condition is passed, so the window has to close on its own; if it did not, the
  // watchdog's result would come back instead.
  EXPECT_EQ(Run(again), mrCancel);
  const TEvents log = Log(again);
  // One line for each of the two groups. Again all eight pictures are compared, but none is
  // fetched or put into the image list.
  EXPECT_EQ(Count(log, "¶1:qupd_nonew"), 2);
  EXPECT_EQ(Count(log, "¶centred 1:upd_success 8 0"), 1);
  EXPECT_EQ(again.il.Count(), 0);
}

TEST_F(UpdateWindow, AFailedListDownloadKeepsTheOldListsAndNoUpdateServerClosesTheWindow) {
  TWebFolder web(net, "missing-" + std::to_string(GetCurrentProcessId()));  // serves nothing: 404
  // This name is in no server entry. Since the new lists cannot be downloaded, the update is left
  // without a server to ask.
  const std::string servers = TestServers("Нигде");
  const std::string channels = Lines({"[Channel0]", "Name=Кафе", "MainServer=Тест"});
  Install(servers, channels, web.Url());
  std::vector<std::string> boxes;
  const auto previous = Application->MessageBoxHook;
  // The hook answers in place of a real message box, which would wait for a user and block the
  // run. It notes the text, the caption and the icon bits.
  Application->MessageBoxHook = [&](const std::string& text, const std::string& caption, unsigned flags) {
    boxes.push_back(text + "|" + caption + "|" + std::to_string(flags & MB_ICONMASK));
    return IDOK;
  };
  TfrmUpdating upd(*frm);
  const TModalResult result = Run(upd);
  // The hook refers to local variables and has to be taken out before they go. This is done ahead
  // of the checks, so a failing check cannot leave it in place.
  Application->MessageBoxHook = previous;
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(boxes, std::vector<std::string>{"upd_noserver||" + std::to_string(MB_ICONERROR)});
  EXPECT_EQ(dir.Read("Servers.ini"), servers);
  EXPECT_EQ(dir.Read("Channels.ini"), channels);
  EXPECT_FALSE(dir.Exists("update.tmp"));
  const TEvents log = Log(upd);
  // Lines in style 14 are the errors. Both lists are tried, so the failure of the first does not
  // prevent the second from being asked for.
  const long errors = std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("¶14:", 0) == 0; });
  EXPECT_EQ(errors, 2) << "one error line per list";
  EXPECT_EQ(Count(log, "¶centred 1:upd_connecting"), 0);
  EXPECT_EQ(frm->UpdateServerName, "Нигде");
}

TEST_F(UpdateWindow, AListThatCannotBeReplacedIsReportedAndKeptAndTheOtherListStillComes) {
  TWebFolder web(net, "refused-" + std::to_string(GetCurrentProcessId()));
  const std::string newServers = NewServers(), newChannels = NewChannels();
  web.Write("servers.ini", newServers);
  web.Write("channels.ini", newChannels);
  const std::string servers = TestServers("Тест");
  Install(servers, Lines({"[Channel0]", "Name=Кафе", "MainServer=Тест"}), web.Url());
  TfrmUpdating upd(*frm);
  {
    // Writing to Servers.ini is refused only while the window runs. The refusal ends with this
    // block, before the files are compared.
    const TRefusedWrites refusal({dir.File("Servers.ini")});
    EXPECT_EQ(Run(upd, WhenExchangeEnded(upd)), kEndedByTest);
  }
  EXPECT_EQ(dir.Read("Servers.ini"), servers);
  EXPECT_EQ(dir.Read("Channels.ini"), newChannels);
  EXPECT_FALSE(dir.Exists("update.tmp"));
  // The downloaded list has two servers, so a count of 1 shows that the program did not take over
  // a list it could not save.
  EXPECT_EQ(frm->ServerList.size(), 1u) << "the old list is the one the program holds";
  const TEvents log = Log(upd);
  EXPECT_EQ(Count(log, "¶14:Cannot write the file " + dir.File("Servers.ini") + ": " +
                           SystemErrorText(ERROR_ACCESS_DENIED)), 1);
  // The new channel list was accepted, and its one group, Winter, has two pictures. They come from
  // the server of the old list, which is the same test server.
  EXPECT_EQ(upd.Exchange().Downloaded(), 2) << "the update goes on";
}

TEST_F(UpdateWindow, ASuccessfulListDownloadReplacesTheListsAndReloadsThem) {
  TWebFolder web(net, "lists-" + std::to_string(GetCurrentProcessId()));
  const std::string newServers = NewServers(), newChannels = NewChannels();
  web.Write("servers.ini", newServers);
  web.Write("channels.ini", newChannels);
  // The old lists name other servers and channels than the new ones, and port 1 is not the chat
  // server's. The pictures can thus only come if the reloaded lists are used.
  Install(Lines({"[general]", "UpdateServer=Старый", "[Server0]", "Name=Старый", "Addr=127.0.0.1", "Port=1"}),
          Lines({"[Channel0]", "Name=Кафе", "MainServer=Старый"}), web.Url());
  TfrmUpdating upd(*frm);
  EXPECT_EQ(Run(upd, WhenExchangeEnded(upd)), kEndedByTest);
  EXPECT_EQ(dir.Read("Servers.ini"), newServers);
  EXPECT_EQ(dir.Read("Channels.ini"), newChannels);
  EXPECT_FALSE(dir.Exists("update.tmp"));
  ASSERT_EQ(frm->ServerList.size(), 2u);
  EXPECT_EQ(frm->ServerList[1].Name, "Запасной");
  EXPECT_EQ(frm->UpdateServerName, "Тест");
  ASSERT_EQ(frm->ChannelList.size(), 1u);
  EXPECT_EQ(frm->ChannelList[0].Name, "Зима");
  // The pictures came from the update server of the new list, for the new list's one group.
  EXPECT_EQ(upd.Exchange().Downloaded(), 2);
  EXPECT_EQ(dir.Entries("Winter"), (std::vector<std::string>{"penguin.bmp", "snowman.bmp"}));
  // The old channel without an Images entry would have used the group Images. That no such folder
  // exists shows that the old channel list played no part in the exchange.
  EXPECT_FALSE(dir.Exists("Images"));
}

// A download that never gets an answer: the listener's queue is full.
TEST_F(UpdateWindow, ClosingTheWindowDuringADownloadAbortsIt) {
  quillotest::TSilentListener silent;
  const std::string servers = TestServers("Тест");
  Install(servers, Lines({"[Channel0]", "Name=Кафе", "MainServer=Тест"}),
          "http://127.0.0.1:" + silent.Port() + "/");
  TfrmUpdating upd(*frm);
  bool posted = false;
  const TModalResult result = Run(upd, [&] {
    // The close message is posted once, and only while the download is under way. Posting lets the
    // timer tick return first, so the window handles the message from its own message loop.
    if (!posted && upd.http.Busy()) posted = PostMessageW(upd.Handle(), WM_CLOSE, 0, 0) != FALSE;
    // The stop condition never ends the window itself, so mrCancel can only come from the close
    // message.
    return false;
  });
  // The download gets no answer, so this result also shows that closing does not wait for it.
  EXPECT_EQ(result, mrCancel);
  EXPECT_TRUE(posted);
  const TEvents log = Log(upd);
  EXPECT_EQ(Count(log, "¶centred 1:upd_channellist"), 0) << "nothing runs after the aborted download";
  EXPECT_EQ(Count(log, "¶centred 1:upd_connecting"), 0);
  EXPECT_EQ(dir.Read("Servers.ini"), servers);
  EXPECT_FALSE(dir.Exists("update.tmp"));
}

TEST_F(UpdateWindow, EscDuringADownloadClosesTheWindowAsTheCloseBoxDoes) {
  // The key is sent to the window and to its log in turn, because a child with the focus receives
  // the key in place of the window.
  for (bool toLog : {false, true}) {
    SCOPED_TRACE(toLog ? "Esc in the log" : "Esc to the window");
    quillotest::TSilentListener silent;
    const std::string servers = TestServers("Тест");
    // Each round installs anew with its own listener, whose port is part of the update address.
    // The update window of the round before is already gone when its main window is replaced.
    Install(servers, Lines({"[Channel0]", "Name=Кафе", "MainServer=Тест"}),
            "http://127.0.0.1:" + silent.Port() + "/");
    TfrmUpdating upd(*frm);
    bool posted = false;
    const TModalResult result = Run(upd, [&] {
      if (!posted && upd.http.Busy())
        posted = PostMessageW(toLog ? upd.vl.Handle() : upd.Handle(), WM_KEYDOWN, VK_ESCAPE, 1) != FALSE;
      return false;
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(posted);
    EXPECT_EQ(Count(Log(upd), "¶centred 1:upd_channellist"), 0) << "nothing runs after the aborted download";
    EXPECT_EQ(dir.Read("Servers.ini"), servers);
  }
}

TEST_F(UpdateWindow, FreeingTheWindowDuringADownloadLeavesNothingBehind) {
  quillotest::TSilentListener silent;
  const std::string servers = TestServers("Тест");
  Install(servers, Lines({"[Channel0]", "Name=Кафе", "MainServer=Тест"}),
          "http://127.0.0.1:" + silent.Port() + "/");
  auto upd = std::make_unique<TfrmUpdating>(*frm);
  TTimer ticks, watchdog;
  bool watchdogFired = false;
  ticks.SetInterval(20);
  ticks.OnTimer = [&](TObject*) {
    // The window is destroyed from a timer tick, inside its own modal loop and with the download
    // still running. The pointer is tested first because ticks may come after it has been freed.
    if (upd && upd->http.Busy()) upd.reset();
  };
  watchdog.SetInterval(60000);
  watchdog.OnTimer = [&](TObject*) {
    watchdogFired = true;
    if (upd) upd->SetModalResult(kWatchdog);
  };
  // The call was made on an object that is gone by the time it returns. The modal loop must
  // therefore end with mrCancel without touching the freed window.
  EXPECT_EQ(upd->ShowModal(), mrCancel);
  EXPECT_FALSE(watchdogFired);
  // Shows that the window was really freed during the run and did not just close.
  EXPECT_EQ(upd, nullptr);
  EXPECT_EQ(dir.Read("Servers.ini"), servers);
  EXPECT_FALSE(dir.Exists("update.tmp"));
}

}  // namespace
