// Flood benchmark: the real main window, connected to the reference chat server, while a flooder on a
// thread of its own pushes 20,000 lines through the same server as fast as it relays them: public lines
// with links, private lines to the client, arrivals and departures, server messages. Beside it the log
// view alone gets the very items the client's log got, line by line. Prints ratios measured side by side
// in this run.
//   chat_flood_bench FIXTURE [LINES]
// FIXTURE is the folder scripts/test-chatserver.sh started the server in (its files "port" and
// "password"), as a Windows path; LINES sets another count (for a quick run).
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "login/Select.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"

namespace {

constexpr int kDefaultLines = 20000;
constexpr unsigned kTickMs = 50;
// The flood must be over by then, or something is broken rather than slow.
constexpr double kFloodBudgetSeconds = 600;
// Logins and the moderator's acceptance take milliseconds; this long means the server is not answering.
constexpr double kAnswerSeconds = 30;
// The flooder stays at most this many lines ahead of what the client has shown: about 1.2 MB waiting
// for the client, well under the server's 4 MiB queue, so the server never drops it.
constexpr int kMaxAhead = 10000;
// Lines of one connection go out together up to this size, as the server reads them in 16 KiB chunks.
constexpr size_t kBatchBytes = 8 * 1024;
// Any larger frame from the server is a broken stream.
constexpr size_t kMaxPayload = 64 * 1024;

using bench::Now;
using bench::PrivateBytes;

// Handles window messages for a while: what the last steps left (paints, status replies) is done.
void PumpFor(double seconds) {
  const double end = Now() + seconds;
  while (Now() < end) {
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

std::string Trimmed(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  return s;
}

std::string ReadSmallFile(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, 1 << 20, bytes)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// The flood's lines

enum class TLineKind { Public, Private, ServerMessage, Arrival, Departure };

// One cycle of twenty lines: 13 public, 3 private, 2 server messages, an arrival and, ten lines later, its
// departure.
TLineKind KindOf(int n) {
  static constexpr char kCycle[] = "tatpttmtpttdtpttmttt";
  switch (kCycle[n % 20]) {
    case 'a': return TLineKind::Arrival;
    case 'd': return TLineKind::Departure;
    case 'p': return TLineKind::Private;
    case 'm': return TLineKind::ServerMessage;
    default: return TLineKind::Public;
  }
}

std::string PublicText(int n) {
  return "Строка " + std::to_string(n) + ": новости на www.example.ru/news/" + std::to_string(n % 100) +
         " и пишите в ICQ:" + std::to_string(100000000 + n) + " всем привет";
}

std::string PrivateText(int n) {
  return "Лично тебе, строка " + std::to_string(n) + ": загляни на www.example.ru/" + std::to_string(n % 50);
}

std::string ServerText(int n) {
  // Every other one in italics, as a starred server message shows.
  return std::string(n % 40 < 20 ? "*" : "") + "Объявление " + std::to_string(n) + ": правила на www.example.ru/rules";
}

// ---------------------------------------------------------------------------------------------------------
// The flooder's connections: plain blocking WinSock; reads happen only when select says bytes wait.

using TPayloadHandler = std::function<void(const std::string& payload)>;

class TFloodLink {
public:
  TFloodLink(unsigned short port, std::string nick, TPayloadHandler onPayload)
      : FNick(std::move(nick)), FOnPayload(std::move(onPayload)) {
    FSocket = quillotest::TSocketOwner(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (FSocket.Get() == INVALID_SOCKET) Fail("no socket");
    sockaddr_in a = quillotest::Loopback(port);
    if (connect(FSocket.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("cannot connect");
    // Logins and single lines go out at once, as a chat client's do.
    const BOOL noDelay = TRUE;
    setsockopt(FSocket.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  }
  TFloodLink(const TFloodLink&) = delete;
  TFloodLink& operator=(const TFloodLink&) = delete;

  const std::string& Nick() const { return FNick; }
  SOCKET Socket() const { return FSocket.Get(); }
  // Set when the flooder's speaker has seen this connection's arrival.
  bool Present = false;

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const int n = send(FSocket.Get(), bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)), 0);
      if (n <= 0) Fail("send failed");
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // One receive; the caller knows that bytes are waiting. Each whole payload goes to the handler.
  void ReceiveWaiting() {
    char buffer[16 * 1024];
    const int got = recv(FSocket.Get(), buffer, sizeof buffer, 0);
    if (got == 0) throw std::runtime_error("flooder: the server closed the connection of " + FNick);
    if (got < 0) Fail("receive failed");
    FCutter.Append(buffer, static_cast<size_t>(got));
    std::string payload;
    wire::TFrameCutter::TStatus status;
    while ((status = FCutter.Next(payload)) == wire::TFrameCutter::TStatus::Frame)
      if (FOnPayload) FOnPayload(payload);
    if (status == wire::TFrameCutter::TStatus::Error)
      throw std::runtime_error("flooder: broken stream to " + FNick + ": " + FCutter.ErrorText());
  }

private:
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error("flooder: " + std::string(what) + " on the connection of " + FNick + " (WinSock error " +
                             std::to_string(WSAGetLastError()) + ")");
  }

  std::string FNick;
  TPayloadHandler FOnPayload;
  quillotest::TSocketOwner FSocket;
  wire::TFrameCutter FCutter{kMaxPayload};
};

// The connections among links with bytes waiting, after waiting up to timeoutMs for any.
std::vector<TFloodLink*> Readable(const std::vector<TFloodLink*>& links, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  for (TFloodLink* l : links) FD_SET(l->Socket(), &set);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (select(0, &set, nullptr, nullptr, &tv) == SOCKET_ERROR)
    throw std::runtime_error("flooder: select failed (WinSock error " + std::to_string(WSAGetLastError()) + ")");
  std::vector<TFloodLink*> ready;
  for (TFloodLink* l : links)
    if (FD_ISSET(l->Socket(), &set)) ready.push_back(l);
  return ready;
}

struct TFloodSetup {
  unsigned short Port = 0;
  std::string ModeratorPassword;
  std::string ClientNick;  // how the client is recognised in the server's arrival notices
  int Lines = kDefaultLines;
};

// The flooder: a speaker (public and private lines), a moderator (server messages) and short-lived guests
// (arrivals and departures), run by a thread of its own. It learns the client's id from the arrival
// notice the speaker gets, floods on Go, and keeps reading every connection until Stop, so the server
// never holds a queue for it.
class TFlooder {
public:
  explicit TFlooder(TFloodSetup setup) : FSetup(std::move(setup)) {
    FThread = std::thread([this] { Run(); });
  }
  ~TFlooder() { Stop(); }
  TFlooder(const TFlooder&) = delete;
  TFlooder& operator=(const TFlooder&) = delete;

  // Logged in (speaker and accepted moderator): the client may come.
  bool Ready() const { return FReady; }
  // The client's id once its arrival was seen, else -1.
  int ClientId() const { return FClientId; }
  void Go() { FGo = true; }
  // What the client has shown so far: the flood keeps within kMaxAhead of it.
  void SetShown(int lines) { FShown = lines; }
  bool Failed() const { return FFailed; }
  std::string Failure() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FFailure;
  }
  // Seconds from the first line sent to the last; times the flood waited for the client.
  double SendSeconds() const { return FSendSeconds; }
  int Waits() const { return FWaits; }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

private:
  void Run() {
    try {
      quillotest::TWinSockUser winsock;
      FSpeaker = std::make_unique<TFloodLink>(FSetup.Port, "Флудер",
                                              [this](const std::string& p) { SpeakerPayload(p); });
      FModerator = std::make_unique<TFloodLink>(FSetup.Port, "Модератор", [this](const std::string& p) {
        if (p == "A") FModeratorAccepted = true;
      });
      FSpeaker->Send(wire::MakeFrame(wire::BuildLogin(1, 2, 0, FSpeaker->Nick())));
      FModerator->Send(wire::MakeFrame(wire::BuildLogin(2, 4, 0, FModerator->Nick())) +
                       wire::MakeFrame(wire::BuildModeratorPassword(FSetup.ModeratorPassword)));
      WaitFor([this] { return FSpeakerId >= 0 && FModeratorAccepted; }, "the speaker's id and the moderator's rights");
      FReady = true;
      WaitFor([this] { return FClientId >= 0; }, "the client's arrival");
      while (!FGo && !FStop) Pump(kTickMs);
      if (!FStop) Flood();
      while (!FStop) Pump(kTickMs);
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(FMutex);
      FFailure = e.what();
      FFailed = true;
    }
    FGuests.clear();
    FModerator.reset();
    FSpeaker.reset();
  }

  void SpeakerPayload(const std::string& p) {
    if (p.empty()) return;
    if (p[0] == 'N') {
      int32_t id = 0;
      if (wire::ParseNumber5(p, 2, id)) FSpeakerId = id;
    } else if (p[0] == 'W') {
      const wire::TPresent w = wire::ReadPresent(p);
      if (!w.Valid) return;
      if (w.Name == FSetup.ClientNick) FClientId = w.Id;
      for (auto& g : FGuests)
        if (g->Nick() == w.Name) g->Present = true;
    }
  }

  std::vector<TFloodLink*> Links() const {
    std::vector<TFloodLink*> links{FSpeaker.get(), FModerator.get()};
    for (const auto& g : FGuests) links.push_back(g.get());
    return links;
  }

  void Pump(int timeoutMs) {
    for (TFloodLink* l : Readable(Links(), timeoutMs)) l->ReceiveWaiting();
  }

  void WaitFor(const std::function<bool()>& done, const char* what) {
    const double end = Now() + kAnswerSeconds;
    while (!done()) {
      if (FStop) throw std::runtime_error(std::string("flooder: stopped while waiting for ") + what);
      if (Now() > end) throw std::runtime_error(std::string("flooder: the server did not send ") + what);
      Pump(10);
    }
  }

  void Flood() {
    std::string batch;
    batch.reserve(kBatchBytes + 1024);
    const auto flush = [&] {
      FSpeaker->Send(batch);
      batch.clear();
    };
    int guestNo = 0;
    const double start = Now();
    for (int n = 0; n < FSetup.Lines && !FStop; ++n) {
      if (n - FShown > kMaxAhead) {
        flush();
        ++FWaits;
        while (n - FShown > kMaxAhead && !FStop) Pump(10);
      }
      switch (KindOf(n)) {
        case TLineKind::Public:
          batch += wire::MakeFrame(wire::BuildPublicLine(1, 2, FSpeakerId, FSpeaker->Nick(), PublicText(n)));
          break;
        case TLineKind::Private:
          batch += wire::MakeFrame(
              wire::BuildPrivateLine(1, 2, FSpeakerId, FClientId, FSpeaker->Nick(), PrivateText(n)));
          break;
        case TLineKind::ServerMessage:
          flush();
          FModerator->Send(wire::MakeFrame(wire::BuildServerMessage(ServerText(n))));
          break;
        case TLineKind::Arrival: {
          flush();
          auto guest = std::make_unique<TFloodLink>(FSetup.Port, "Гость" + std::to_string(++guestNo), nullptr);
          guest->Send(wire::MakeFrame(wire::BuildLogin(guestNo % 6, guestNo % 6, 0, guest->Nick())));
          FGuests.push_back(std::move(guest));
          break;
        }
        case TLineKind::Departure:
          flush();
          Depart();
          break;
      }
      if (batch.size() >= kBatchBytes) flush();
      // Reading now and then keeps the server's queues for the flooder short.
      if (n % 16 == 15) Pump(0);
    }
    flush();
    FSendSeconds = Now() - start;
  }

  // The oldest guest leaves, once its arrival has gone round, so the client gets its arrival first.
  void Depart() {
    if (FGuests.empty()) return;
    TFloodLink& guest = *FGuests.front();
    WaitFor([&guest] { return guest.Present; }, "a guest's arrival");
    // What waits for it is read first: closing with unread bytes would reset rather than close.
    while (!Readable({&guest}, 0).empty()) guest.ReceiveWaiting();
    FGuests.erase(FGuests.begin());
  }

  TFloodSetup FSetup;
  std::unique_ptr<TFloodLink> FSpeaker, FModerator;
  std::vector<std::unique_ptr<TFloodLink>> FGuests;
  int32_t FSpeakerId = -1;
  bool FModeratorAccepted = false;
  std::atomic<bool> FReady{false}, FGo{false}, FStop{false}, FFailed{false};
  std::atomic<int> FClientId{-1}, FShown{0}, FWaits{0};
  std::atomic<double> FSendSeconds{0};
  mutable std::mutex FMutex;
  std::string FFailure;
  std::thread FThread;  // last: starts once everything it uses exists
};

// ---------------------------------------------------------------------------------------------------------
// Watching the client

// Cuts the log's items into the messages that made them: a message starts with a paragraph or opens a pair
// of rules (a private line, a server message), and everything up to the next such start belongs to it.
class TLogLines {
public:
  // The list is made long enough at once: growing it during the flood would count as the client's memory.
  TLogLines(int firstItem, int expectedLines) : FNext(firstItem) {
    FStarts.reserve(static_cast<size_t>(expectedLines) + 64);
  }
  // Reads the items appended since the last call.
  void Scan(const TVLItems& items) {
    for (const int count = items.ItemCount(); FNext < count; ++FNext) {
      const TVLItemInfo info = items.ItemInfo(FNext);
      if (info.StyleNo == vlsRule) {
        if (!FInsideRules) FStarts.push_back(FNext);
        FInsideRules = !FInsideRules;
      } else if (!FInsideRules && !info.ContinuesParagraph) {
        FStarts.push_back(FNext);
      }
    }
  }
  int Count() const { return static_cast<int>(FStarts.size()); }
  // The first item of line n.
  int Start(int n) const { return FStarts.at(static_cast<size_t>(n)); }

private:
  int FNext;
  bool FInsideRules = false;
  std::vector<int> FStarts;
};

// The longest time between ticks of a timer on the user-interface thread: how long the window went without
// handling its messages.
class TTickWatch {
public:
  explicit TTickWatch(unsigned intervalMs) {
    FTimer.SetEnabled(false);
    FTimer.SetInterval(intervalMs);
    FTimer.OnTimer = [this](TObject*) { Tick(); };
  }
  void Start() {
    FLast = Now();
    FTimer.SetEnabled(true);
  }
  // The time since the last tick counts as a gap too: the next tick could only come later.
  void Stop() {
    FLongest = std::max(FLongest, Now() - FLast);
    FTimer.SetEnabled(false);
  }
  double LongestGap() const { return FLongest; }
  int Ticks() const { return FTicks; }

private:
  void Tick() {
    const double t = Now();
    FLongest = std::max(FLongest, t - FLast);
    FLast = t;
    ++FTicks;
  }
  TTimer FTimer;
  double FLast = 0, FLongest = 0;
  int FTicks = 0;
};

// Where the client's user-interface thread spends the flood: its reads (the socket's data event) and the
// sounds it starts. Wraps the window's own handlers, hands everything on unchanged, and puts them back.
class TClientProbe {
public:
  explicit TClientProbe(TfrmChat& frm)
      : FForm(frm), FOnData(frm.CliSocket.OnDataAvailable), FPlayer(frm.Sounds.Player) {
    frm.CliSocket.OnDataAvailable = [this](TObject* sender, uint16_t error) {
      const double s = Now();
      FOnData(sender, error);
      LongestRead = std::max(LongestRead, Now() - s);
      ReadSeconds += Now() - s;
      ++Reads;
    };
    frm.Sounds.Player = [this](const std::vector<uint8_t>& wav) {
      const double s = Now();
      FPlayer(wav);
      SoundSeconds += Now() - s;
      ++Sounds;
    };
  }
  ~TClientProbe() {
    FForm.CliSocket.OnDataAvailable = FOnData;
    FForm.Sounds.Player = FPlayer;
  }
  TClientProbe(const TClientProbe&) = delete;
  TClientProbe& operator=(const TClientProbe&) = delete;

  int Reads = 0, Sounds = 0;
  double ReadSeconds = 0, SoundSeconds = 0, LongestRead = 0;

private:
  TfrmChat& FForm;
  TSessionEvent FOnData;
  TSounds::TPlayer FPlayer;
};

struct TFloodRun {
  double First = 0, Last = 0;  // the first line in the log; every line in it and painted
  int LinesAtFirst = 0;        // lines already in the log when the first was seen
  int EndItem = 0;             // the item after the last line's
};

// Runs the client's messages until all lines are in its log and painted.
TFloodRun WatchFlood(TfrmChat& frm, TLogLines& lines, TFlooder& flooder, int total) {
  TFloodRun run;
  const double deadline = Now() + kFloodBudgetSeconds;
  for (;;) {
    Application->HandleMessage();
    lines.Scan(frm.vl.Items());
    flooder.SetShown(lines.Count());
    if (run.LinesAtFirst == 0 && lines.Count() > 0) {
      run.First = Now();
      run.LinesAtFirst = lines.Count();
    }
    if (lines.Count() >= total && !GetUpdateRect(frm.vl.Handle(), nullptr, FALSE)) {
      run.Last = Now();
      run.EndItem = lines.Count() > total ? lines.Start(total) : frm.vl.ItemCount();
      return run;
    }
    const std::string progress = std::to_string(lines.Count()) + " of " + std::to_string(total) + " lines shown";
    if (frm.CliSocket.State() != TSocketState::wsConnected)
      throw std::runtime_error("the client lost its connection after " + progress + " (see the server's log)");
    if (flooder.Failed()) throw std::runtime_error(flooder.Failure() + " (" + progress + ")");
    if (Now() > deadline) throw std::runtime_error("the flood did not end in time: " + progress);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The log view alone

// One item of a log, copied out so that it can be appended to another.
struct TCopiedItem {
  TVLItemInfo Info;
  std::string Text;  // text, or the picture's name
  TImageList* Pictures = nullptr;
  int Picture = 0;
  uint8_t RuleWidth = 0, RuleStyle = 0;
  TColor RuleColour = clBlack;
  intptr_t Tag = 0;
};

TCopiedItem CopyItem(const TVLItems& items, int i) {
  TCopiedItem c;
  c.Info = items.ItemInfo(i);
  if (c.Info.StyleNo == vlsRule)
    items.GetRuleInfo(i, c.RuleWidth, c.RuleStyle, c.RuleColour, c.Tag);
  else if (c.Info.StyleNo == vlsImage)
    items.GetImageInfo(i, c.Text, c.Picture, c.Pictures, c.Tag);
  else
    items.GetTextInfo(i, c.Text, c.Tag);
  return c;
}

void AppendCopy(TVLItems& items, const TCopiedItem& c) {
  const int para = c.Info.ContinuesParagraph ? -1 : c.Info.ParaStyleNo;
  if (c.Info.StyleNo == vlsRule)
    items.AppendRuleTagged(c.RuleWidth, c.RuleStyle, c.RuleColour, c.Tag);
  else if (c.Info.StyleNo == vlsImage)
    items.AppendImageTagged(c.Text, c.Picture, c.Pictures, para, c.Tag);
  else
    items.AppendTextTagged(c.Text, c.Info.StyleNo, para, c.Tag);
}

// The flood's lines as the client's log got them: the items and where each line starts.
struct TCopiedLines {
  std::vector<TCopiedItem> Items;
  std::vector<size_t> Starts;  // one per line, then the end
};

TCopiedLines CopyLines(const TVLItems& items, const TLogLines& lines, int count, int endItem) {
  TCopiedLines copy;
  const int first = lines.Start(0);
  copy.Items.reserve(static_cast<size_t>(endItem - first));
  for (int n = 0; n < count; ++n) copy.Starts.push_back(static_cast<size_t>(lines.Start(n) - first));
  copy.Starts.push_back(static_cast<size_t>(endItem - first));
  for (int i = first; i < endItem; ++i) copy.Items.push_back(CopyItem(items, i));
  return copy;
}

// A borderless window holding a log view like the model: same size, sheet, options and colours. The skin's
// background picture is left out, as in the log view's own benchmark: a stretched picture cannot scroll, so
// painting every line would repaint and stretch all of it, and the figure would be the picture's.
struct TAloneView {
  TForm Form;
  TVellum View{&Form};
  explicit TAloneView(const TVellum& model) {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(0, 0, model.Width(), model.Height());
    View.SetBounds(0, 0, model.Width(), model.Height());
    View.SetOptions(model.Options());
    View.LeftMargin = model.LeftMargin;
    View.RightMargin = model.RightMargin;
    View.MinTextWidth = model.MinTextWidth;
    View.MaxTextWidth = model.MaxTextWidth;
    View.Delimiters = model.Delimiters;
    View.SetBorderStyle(model.BorderStyle());
    View.SetCtl3D(model.Ctl3D());
    View.SetColor(model.Color());
    View.SetStyle(model.Style());
    Form.Show();
    Application->ProcessMessages();
  }
};

struct TAloneRun {
  double Seconds = 0;        // appending, laying out and painting, summed over the lines
  double LayoutSeconds = 0;  // the appending and laying out of it
  double Bytes = 0;          // private memory the lines took
};

// Appends line by line, lays out the appended lines, paints and handles what the paint left, as the log
// view's own benchmark does.
TAloneRun RunAlone(const TVellum& model, const TCopiedLines& lines) {
  TAloneView alone(model);
  TAloneRun run;
  const size_t before = PrivateBytes();
  for (size_t n = 0; n + 1 < lines.Starts.size(); ++n) {
    const double s = Now();
    for (size_t i = lines.Starts[n]; i < lines.Starts[n + 1]; ++i) AppendCopy(alone.View.Items(), lines.Items[i]);
    alone.View.LayoutAppended();
    run.LayoutSeconds += Now() - s;
    alone.View.Update();
    Application->ProcessMessages();
    GdiFlush();
    run.Seconds += Now() - s;
  }
  run.Bytes = static_cast<double>(PrivateBytes()) - static_cast<double>(before);
  return run;
}

// ---------------------------------------------------------------------------------------------------------

struct TFixture {
  unsigned short Port = 0;
  std::string Password;
};

TFixture ReadFixture(const std::string& folder) {
  TFixture f;
  const std::string port = Trimmed(ReadSmallFile(folder + "\\port"));
  const int p = std::atoi(port.c_str());
  if (p <= 0 || p > 65535) throw std::runtime_error("no port in " + folder + "\\port: \"" + port + "\"");
  f.Port = static_cast<unsigned short>(p);
  f.Password = Trimmed(ReadSmallFile(folder + "\\password"));
  return f;
}

// The real main window in a program folder of its own: the shipped Russian texts, the default skin, and
// lists naming the local server.
class TClientWindow {
public:
  explicit TClientWindow(unsigned short port)
      : FDir(ReadSmallFile(ExecutableFolder() + "russian.lan")) {
    FDir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\n");
    FDir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Тест\r\n");
    FForm = std::make_unique<TfrmChat>(FDm, FDir.Dir());
    // Shown as at start; the first activation's steps come from the bench, which chooses when to connect.
    FForm->FirstMainActivation = false;
    FForm->Show();
    FForm->FormResize();
    FForm->Repaint();
  }
  ~TClientWindow() {
    FForm.reset();
    Application->SetMainForm(nullptr);
  }
  TClientWindow(const TClientWindow&) = delete;
  TClientWindow& operator=(const TClientWindow&) = delete;

  TfrmChat& Form() { return *FForm; }

private:
  quillotest::TProgramFolder FDir;
  TdmChat FDm;
  std::unique_ptr<TfrmChat> FForm;
};

template <class F>
void PumpOrThrow(F done, const char* what) {
  if (!quillotest::PumpUntil(done, static_cast<DWORD>(kAnswerSeconds * 1000)))
    throw std::runtime_error(std::string("timed out waiting for ") + what);
}

int Run(const std::string& fixtureFolder, int total) {
  const TFixture fixture = ReadFixture(fixtureFolder);
  // The pointer rests outside the windows: what lies under it (hover, its repaints) is nobody's cost.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

  TClientWindow client(fixture.Port);
  TfrmChat* const frm = &client.Form();
  TFlooder flooder({fixture.Port, fixture.Password, frm->Nickname, total});
  PumpOrThrow([&] { return flooder.Ready() || flooder.Failed(); }, "the flooder's logins");
  if (flooder.Failed()) throw std::runtime_error(flooder.Failure());
  frm->ConnectSession();
  if (frm->CliSocket.State() != TSocketState::wsConnected) throw std::runtime_error("the client did not connect");
  PumpOrThrow([&] { return (frm->MyId >= 0 && flooder.ClientId() == frm->MyId) || flooder.Failed(); },
            "the client's id");
  if (flooder.Failed()) throw std::runtime_error(flooder.Failure());
  PumpFor(0.5);
  // The first sound loads the system's audio driver, once per process (under Wine about 10 MB): that is
  // no line's memory, so it happens before the measuring starts, as a client that has been running a while
  // has heard a sound.
  const size_t memBeforeSound = PrivateBytes();
  frm->Sounds.Play(sndArrive);
  PumpFor(0.5);
  std::printf("the first sound took %.0f KB once\n",
              (static_cast<double>(PrivateBytes()) - static_cast<double>(memBeforeSound)) / 1024);

  TLogLines lines(frm->vl.ItemCount(), total);
  TClientProbe probe(*frm);
  TTickWatch ticks(kTickMs);
  std::printf("flooding %d lines...\n", total);
  const size_t memBefore = PrivateBytes();
  ticks.Start();
  flooder.Go();
  const TFloodRun flood = WatchFlood(*frm, lines, flooder, total);
  ticks.Stop();
  const size_t memAfter = PrivateBytes();

  const double clientSeconds = flood.Last - flood.First;
  const double clientRate = (total - flood.LinesAtFirst) / clientSeconds;
  const double clientBytesPerLine = (static_cast<double>(memAfter) - static_cast<double>(memBefore)) / total;
  std::printf("client: %d lines shown in %.2f s (%.0f lines/s), %d timer ticks meanwhile; flood sent in %.2f s%s\n",
              total, clientSeconds, clientRate, ticks.Ticks(), flooder.SendSeconds(),
              flooder.Waits() ? " (it waited for the client)" : "");
  const int reads = std::max(probe.Reads, 1), sounds = std::max(probe.Sounds, 1);
  std::printf("client: %d reads of %.0f lines, %.1f ms each (longest %.1f ms); %d sounds started, %.2f ms each\n",
              probe.Reads, static_cast<double>(total) / reads, 1000 * probe.ReadSeconds / reads,
              1000 * probe.LongestRead, probe.Sounds,
              1000 * probe.SoundSeconds / sounds);

  // The client's part is over: nothing more may reach its log while the log view runs alone.
  flooder.Stop();
  if (flooder.Failed()) throw std::runtime_error(flooder.Failure());
  frm->CliSocket.Close();
  PumpFor(0.3);

  const TCopiedLines copy = CopyLines(frm->vl.Items(), lines, total, flood.EndItem);
  std::printf("per line: %.2f items\n", static_cast<double>(copy.Items.size()) / total);
  const TAloneRun alone = RunAlone(frm->vl, copy);
  const double aloneRate = total / alone.Seconds;
  const double aloneBytesPerLine = alone.Bytes / total;
  std::printf("log view alone: %.2f s (%.0f lines/s; per line %.3f ms appending and laying out, %.3f ms painting)\n",
              alone.Seconds, aloneRate, 1000 * alone.LayoutSeconds / total,
              1000 * (alone.Seconds - alone.LayoutSeconds) / total);
  std::printf("memory: client %.0f bytes per line, log view alone %.0f\n", clientBytesPerLine, aloneBytesPerLine);

  const double throughput = clientRate / aloneRate;
  const double gapMs = 1000 * ticks.LongestGap();
  const double memory = aloneBytesPerLine > 0 ? clientBytesPerLine / aloneBytesPerLine : 0;
  std::printf("client throughput / log view's own (lines per second): %.2f (target >= 0.7)\n", throughput);
  std::printf("longest gap between %u ms timer ticks during the flood: %.0f ms (target <= 250)\n", kTickMs, gapMs);
  std::printf("memory per line, client / log view's own: %.2f (target <= 1.2)\n", memory);
  const int met = (throughput >= 0.7) + (gapMs <= 250) + (memory > 0 && memory <= 1.2);
  std::printf("summary: %d of 3 targets met\n", met);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: chat_flood_bench FIXTURE-FOLDER [LINES]\n");
    return 2;
  }
  const int total = argc > 2 ? std::max(100, std::atoi(argv[2])) : kDefaultLines;
  TApplication app;
  // A message box would wait for a user who is not there: its text goes to the output instead.
  Application->MessageBoxHook = [](const std::string& text, const std::string& caption, unsigned) {
    std::fprintf(stderr, "message box \"%s\": %s\n", caption.c_str(), text.c_str());
    return IDOK;
  };
  // The login window is entered at once with the choices it starts with, as a user pressing its button.
  Application->ShowModalHook = [](TForm& form) {
    auto* login = dynamic_cast<TfrmLogin*>(&form);
    if (login) login->btnEnterClick();
    return login != nullptr;
  };
  try {
    return Run(argv[1], total);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chat_flood_bench: %s\n", e.what());
    return 1;
  }
}
