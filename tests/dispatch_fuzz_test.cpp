// The dispatcher of a real main window fed with frames mutated from valid ones of every kind a server
// sends: whatever arrives, nothing may crash or throw, what the client passes by leaves no trace, and the
// log stays laid out. The seed is printed; QUILLO_FUZZ_SEED=<seed> replays a run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/TestApplication.h"

namespace {

constexpr int kFrames = 100000;
constexpr int kBatch = 500;        // frames between checks of the layout and the users list
constexpr int kClearEvery = 5000;  // frames between emptying the log and the list, so memory stays flat
constexpr int kMaxFailures = 10;   // a broken build says so in a few lines, not in a hundred thousand

const char* const kLanguage =
    "empty=(empty)\r\nprivfailed=privfailed\r\npriv_multy=priv_multy\r\npriv_unknown=priv_unknown\r\n"
    "priv_msgfor=for %s\r\nenteredmsg=entered %s \r\nleavemsg= left %s\r\nvoteaccepted=voteaccepted\r\n"
    "vt_newvote=vt_newvote\r\nvoteres=voteres\r\nquestion=question \r\nsrvcnteditbanlist=srvcnteditbanlist\r\n"
    "srvcnteditmsglist=srvcnteditmsglist\r\nnewserver=newserver %s\r\ncaption=%s|%s|%s\r\n";

constexpr int kMyId = 41;

uint64_t ChooseSeed() {
  if (const char* s = std::getenv("QUILLO_FUZZ_SEED"); s && *s) return std::strtoull(s, nullptr, 0);
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  return (uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) ^ static_cast<uint64_t>(ticks.QuadPart) << 7 ^
         GetCurrentProcessId();
}

// A payload for a failure message: printable ASCII as it is, every other byte as \xNN.
std::string Escaped(std::string_view bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\')
      out << c;
    else
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned(c) << std::dec;
  }
  return out.str();
}

std::string Present(const std::string& name, int portrait, int colour, int arrival, int id) {
  return "W00027" + wire::FormatNumber5(portrait) + wire::FormatNumber5(colour) + wire::FormatNumber5(arrival) +
         wire::FormatNumber5(id) + name;
}

std::string Left(const std::string& name, int portrait, int colour, int id) {
  return "L00022" + wire::FormatNumber5(portrait) + wire::FormatNumber5(colour) + wire::FormatNumber5(id) + name;
}

// Valid payloads of every kind the client reads, and of kinds it does not, by the name the counts use.
struct TSeed {
  std::string Kind;
  std::string Payload;
};

std::vector<TSeed> Seeds() {
  const std::string privateLine = wire::BuildPrivateLine(3, 2, 7, kMyId, "Маша", "тсс www.example.ru");
  return {
      {"t", wire::BuildPublicLine(3, 2, 7, "Маша", "Человек, смотри www.example.ru | 123456789 и a@b.ru")},
      {"t", wire::BuildPublicLine(0, 5, 10, "Игнат", "меня не видно")},
      {"p", privateLine},
      {"p", wire::BuildPrivateLine(1, 0, 8, kMyId, "Боб", "BeEp")},
      {"p echo", wire::BuildPrivateEcho(3, 2, kMyId, 9, "Человек", "тебе|и ещё")},
      {"p echo", wire::BuildPrivateEcho(3, 2, kMyId, wire::SeveralRecipients, "Человек", "всем")},
      {"P", "P" + privateLine.substr(1)},
      {"W", Present("Гость", 1, 3, 1, 12)},
      {"W", Present("Маша", 0, 2, 0, 7)},
      {"L", Left("Боб", 1, 0, 8)},
      {"N", "N" + wire::FormatNumber5(kMyId)},
      {"Q asc", "QT0000700000idasc000172id"},
      {"Q asw", "QD0000800041idasw025004id"},
      {"Q ntf", "QT0000900000idntf4"},
      {"H", "H00007Питер"},
      {"M", "M00007*Важно: www.example.ru"},
      {"M", "M00007Человек, обычное сообщение"},
      {"mT", "mT00008Тема дня"},
      {"Z", "Z"},
      {"A", "A"},
      {"Ff", "Ff"},
      {"Fg", "Fg00008Боб\rгрубил (бессрочно)\r"},
      {"If", "If"},
      {"Ig", "Ig00008Привет всем\r1\r"},
      {"Vd", "Vd"},
      {"Vf", "Vf"},
      {"Vg", "Vg000081\rЧай или кофе?\rчай\rкофе\r"},
      {"Vn", "Vn"},
      {"Vr", "Vr00008Чай или кофе?\rчай\r3\rкофе\r0\r"},
      {"unknown", "U00007" "0\r0\r1\r"},
      {"unknown", "Gb00008BM"},
      {"unknown", "T" + wire::BuildPublicLine(3, 2, 7, "Маша", "x").substr(1)},
      {"unknown", "\xC6"},
      {"empty", ""},
  };
}

// Whether the dispatcher passes the payload by without a trace in the log: nothing to go by, a kind it
// does not read (a reply's code without its second letter too), or a reply for a window that is not open.
bool Skipped(std::string_view p) {
  if (p.empty() || std::string_view("AFHILMNPQVWZmpt").find(p[0]) == std::string_view::npos) return true;
  if (p.size() < 2) return std::string_view("FIVm").find(p[0]) != std::string_view::npos;
  switch (p[0]) {
    case 'V': return p[1] != 'd' && p[1] != 'n' && p[1] != 'r';
    case 'F':
    case 'I': return p[1] != 'f' && p[1] != 'g';
    case 'm': return p[1] != 'T';
    default: return false;
  }
}

// Whether the payload cannot add to the log whatever it holds: ids, status, rights, the topic, and
// lists for windows that are not open.
bool LeavesLogAlone(std::string_view p) {
  if (Skipped(p)) return true;
  if (std::string_view("ANQZm").find(p[0]) != std::string_view::npos) return true;
  return (p[0] == 'F' || p[0] == 'I') && p.size() >= 2 && p[1] == 'g';
}

// Takes valid payloads apart the ways a broken or hostile server might.
class TMutator {
public:
  explicit TMutator(uint64_t seed) : FRandom(seed) {}

  int Below(int n) { return static_cast<int>(FRandom() % static_cast<uint64_t>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }

  std::string Mutate(std::string p) {
    if (OneIn(10)) return p;
    for (int n = 1 + Below(3); n > 0; --n) MutateOnce(p);
    return p;
  }

private:
  // 1-based starts of the number fields of all kinds.
  static constexpr int kFieldStarts[] = {2, 3, 7, 8, 12, 13, 17, 18, 22, 27, 32};

  char AnyByte() { return static_cast<char>(Below(256)); }

  std::string Number(size_t size) {
    const std::string odd[] = {"00000", "00001", "99999", "0x0-1", "  12 ", "000-1", "-0001", "+0001", "1e5  ",
                               "\xFF\xFF\xFF\xFF\xFF", "2147483648", "4294967296", "12345678901234567890", "0000"};
    switch (Below(4)) {
      case 0: return odd[Below(static_cast<int>(std::size(odd)))];
      case 1: return wire::FormatNumber5(static_cast<int32_t>(size) + Below(4) - 1);  // around the end
      case 2: return wire::FormatNumber5(Below(static_cast<int>(size) + 6));
      default: return wire::FormatNumber5(Below(100000));
    }
  }

  void MutateOnce(std::string& p) {
    const size_t size = p.size();
    switch (Below(9)) {
      case 0:  // cut short
        p.resize(size ? static_cast<size_t>(Below(static_cast<int>(size) + 1)) : 0);
        break;
      case 1:  // some bytes overwritten
        for (int n = 1 + Below(4); n > 0 && !p.empty(); --n) p[static_cast<size_t>(Below(static_cast<int>(p.size())))] = AnyByte();
        break;
      case 2:  // some bytes put in
        p.insert(static_cast<size_t>(Below(static_cast<int>(size) + 1)), std::string(1 + Below(6), AnyByte()));
        break;
      case 3:
      case 4: {  // a number field replaced: offsets past the end or before the fields, garbage, huge values
        const int pos = kFieldStarts[Below(static_cast<int>(std::size(kFieldStarts)))];
        if (static_cast<size_t>(pos) > size) break;
        p.replace(static_cast<size_t>(pos - 1), 5, Number(size));
        break;
      }
      case 5:  // both offsets alike: empty names, or the second before the first
        if (size >= 11) p.replace(Below(2) ? 1 : 6, 5, p.substr(Below(2) ? 1 : 6, 5));
        break;
      case 6: {  // texts with every byte value, line breaks and link-like words
        const char* const words[] = {"www.", "http://", "@", "|", "\r", "12345", " ", "Человек"};
        for (int n = 1 + Below(8); n > 0; --n) p += OneIn(3) ? std::string(words[Below(8)]) : std::string(1, AnyByte());
        break;
      }
      case 7:  // another code
        if (!p.empty()) p[static_cast<size_t>(Below(std::min<int>(2, static_cast<int>(size))))] = AnyByte();
        break;
      default:  // the tail doubled or dropped
        if (OneIn(2))
          p += p.substr(static_cast<size_t>(Below(static_cast<int>(size) + 1)));
        else
          p.erase(static_cast<size_t>(Below(static_cast<int>(size) + 1)));
        break;
    }
  }

  std::mt19937_64 FRandom;
};

struct TCounts {
  int Frames = 0, ProtocolErrors = 0, Skipped = 0;
};

class DispatchFuzz : public ::testing::Test {
protected:
  void SetUp() override {
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
    frm->ServerList.clear();  // a move notice must never start a connection
    frm->ShowOnChangeTicked = false;
    frm->Nickname = "Человек";
    frm->IgnoreList = {"игнат"};
    frm->Sounds.Clear();
    for (uint8_t slot = 0; slot < 4; ++slot) frm->Sounds.Add({slot});
    frm->Sounds.Player = [](const std::vector<uint8_t>&) {};
    frm->FormResize();
    Restart();
  }
  void TearDown() override {
    frm.reset();
    Application->SetMainForm(nullptr);
  }

  // An empty log and the same few people listed.
  void Restart() {
    frm->vl.ClearDocument();
    frm->vl.LayoutAll();
    frm->ClearUsers();
    frm->RememberedRecipients.clear();
    frm->AddUser("Маша", 0, 7);
    frm->AddUser("Боб", 1, 8);
    frm->AddUser("Вера", 2, 9);
    frm->AddUser("Игнат", 0, 10);
  }

  // Every item laid out in reading order and the scroll range covering the document.
  ::testing::AssertionResult LaidOut() const {
    const TVLFormatter& f = frm->vl.Formatter();
    const int items = frm->vl.ItemCount();
    if (f.LastItemFormatted != items - 1)
      return ::testing::AssertionFailure() << "laid out up to item " << f.LastItemFormatted << " of " << items;
    int item = 0, rowTop = 0;
    for (size_t i = 0; i < f.DrawLines.size(); ++i) {
      const TVLDrawLineInfo& d = f.DrawLines[i];
      if (d.ItemNo < item || d.ItemNo >= items)
        return ::testing::AssertionFailure() << "draw line " << i << " shows item " << d.ItemNo << " after item "
                                             << item << " (" << items << " items)";
      if (d.FromNewLine && d.Top < rowTop)
        return ::testing::AssertionFailure() << "draw line " << i << " starts a row above the one before";
      if (d.Top + d.Height > f.DocumentHeight)
        return ::testing::AssertionFailure() << "draw line " << i << " reaches below the document's "
                                             << f.DocumentHeight << " pixels";
      item = d.ItemNo;
      if (d.FromNewLine) rowTop = d.Top;
    }
    if (frm->vl.Range() != f.DocumentHeight / frm->vl.ScrollStep() + 1)
      return ::testing::AssertionFailure() << "scroll range " << frm->vl.Range() << " for " << f.DocumentHeight
                                           << " pixels in steps of " << frm->vl.ScrollStep();
    return ::testing::AssertionSuccess();
  }

  // People's rows first, placeholders after them up to the rows that fit, and a mark pair and a
  // portrait of the portrait list per person.
  ::testing::AssertionResult ListConsistent() const {
    const TGameListBox& lst = frm->lst;
    const int people = frm->UserCount(), fit = lst.Height() / lst.ItemHeight();
    if (lst.AddInfo1().Count() != people || lst.AddInfo2().Count() != people)
      return ::testing::AssertionFailure() << people << " people but " << lst.AddInfo1().Count() << " and "
                                           << lst.AddInfo2().Count() << " marks";
    if (lst.Count() != std::max(people, fit))
      return ::testing::AssertionFailure() << lst.Count() << " rows for " << people << " people, " << fit << " fit";
    for (int i = 0; i < people; ++i) {
      const int portrait = lst.ImageIndices().Items(i).Value();
      if (portrait < 0 || portrait >= dm.il.Count())
        return ::testing::AssertionFailure() << "row " << i << " shows portrait " << portrait << " of "
                                             << dm.il.Count();
    }
    return ::testing::AssertionSuccess();
  }

  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

TEST_F(DispatchFuzz, MutatedFramesNeitherCrashNorThrowAndSkippedOnesLeaveNoTrace) {
  const uint64_t seed = ChooseSeed();
  std::cout << "QUILLO_FUZZ_SEED=" << seed << std::endl;
  // Kinds passed by are noted for a developer: only those, and only so many however the codes vary.
  size_t notes = 0;
  bool noted = false;
  frm->DebugTrace = [&](const std::string&) {
    ++notes;
    noted = true;
  };
  const std::vector<TSeed> seeds = Seeds();
  TMutator mutator(seed);
  std::map<std::string, TCounts> counts;
  int failures = 0;
  auto failed = [&](int frame) {
    ++failures;
    std::ostringstream where;
    where << "QUILLO_FUZZ_SEED=" << seed << ", frame " << frame << ": ";
    return where.str();
  };

  for (int frame = 0; frame < kFrames && failures < kMaxFailures; ++frame) {
    if (frame % kClearEvery == 0) Restart();
    const TSeed& from = seeds[static_cast<size_t>(mutator.Below(static_cast<int>(seeds.size())))];
    const std::string payload = mutator.Mutate(from.Payload);
    const std::string bytes = wire::MakeFrame(payload);
    // Now and then the frame comes in two reads.
    const size_t split = mutator.OneIn(8) ? static_cast<size_t>(mutator.Below(static_cast<int>(bytes.size()))) : 0;
    const int itemsBefore = frm->vl.ItemCount();
    TCounts& count = counts[from.Kind];
    ++count.Frames;
    frm->MyId = kMyId;
    noted = false;
    bool ok = false;
    try {
      if (split > 0 && !frm->DispatchFrames(std::string_view(bytes).substr(0, split))) {
        ADD_FAILURE() << failed(frame) << "the first part of a frame was taken for a protocol error: "
                      << Escaped(payload);
        continue;
      }
      ok = frm->DispatchFrames(std::string_view(bytes).substr(split));
    } catch (const std::exception& e) {
      ADD_FAILURE() << failed(frame) << "DispatchFrames threw \"" << e.what() << "\" for " << Escaped(payload);
      continue;
    } catch (...) {
      ADD_FAILURE() << failed(frame) << "DispatchFrames threw for " << Escaped(payload);
      continue;
    }
    if (!ok) ++count.ProtocolErrors;
    if (!frm->InputBuffer().empty())
      ADD_FAILURE() << failed(frame) << "a whole frame left " << frm->InputBuffer().size() << " bytes waiting: "
                    << Escaped(payload);
    if (Skipped(payload)) {
      ++count.Skipped;
      if (!ok) ADD_FAILURE() << failed(frame) << "a frame to pass by was a protocol error: " << Escaped(payload);
    } else if (noted) {
      ADD_FAILURE() << failed(frame) << "a kind the client reads was noted as unknown: " << Escaped(payload);
    }
    if (LeavesLogAlone(payload) && frm->vl.ItemCount() != itemsBefore)
      ADD_FAILURE() << failed(frame) << "the log grew from " << itemsBefore << " to " << frm->vl.ItemCount()
                    << " items for " << Escaped(payload);

    if ((frame + 1) % kBatch == 0) {
      try {
        frm->vl.LayoutAppended();
      } catch (const std::exception& e) {
        ADD_FAILURE() << failed(frame) << "laying out the log threw \"" << e.what() << "\"";
      }
      const ::testing::AssertionResult laidOut = LaidOut(), listed = ListConsistent();
      if (!laidOut) ADD_FAILURE() << failed(frame) << laidOut.message();
      if (!listed) ADD_FAILURE() << failed(frame) << listed.message();
    }
  }

  std::cout << std::left << std::setw(10) << "kind" << std::right << std::setw(8) << "frames" << std::setw(16)
            << "protocol errors" << std::setw(9) << "skipped" << "\n";
  int total = 0;
  for (const auto& [kind, c] : counts) {
    std::cout << std::left << std::setw(10) << kind << std::right << std::setw(8) << c.Frames << std::setw(16)
              << c.ProtocolErrors << std::setw(9) << c.Skipped << "\n";
    total += c.Frames;
  }
  std::cout << "QUILLO_FUZZ_SEED=" << seed << ": " << total << " frames, " << notes << " notes" << std::endl;
  EXPECT_LE(notes, wire::TUnknownKinds::kMaxNoted + 1);
}

}  // namespace
