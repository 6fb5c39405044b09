/*
 * Runs the chat server on one event loop: it takes connections, logs them in as chat users,
 * picture clients or user-count probes, and hands their requests to the desks that registered for
 * them. Listen has to come before Start, which begins accepting and sets the timers. FSessions
 * owns the sessions and is keyed by connection; FPerAddress and FRoster must change along with it.
 * Admit adds a session, OnPayload feeds it and OnClosed removes it. An exception while serving a
 * session costs that session its connection, and the loop goes on. Password checks run on a worker
 * thread and return to the loop through Verified.
 */
#include "ChatServer.h"

#include "Cp1251.h"
#include "Notices.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace chatserver {

namespace {

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Refused connections, unchecked passwords and connections that never logged in are logged at most
// this often: anybody can cause them as fast as the network allows.
constexpr size_t RefusalLines = 20;
constexpr std::chrono::seconds RefusalInterval(10);

// The state folder's file for one list, or no file when nothing is to be kept.
TRecordFile StateFile(const TServerConfig& c, const char* name, const char* kind) {
  if (c.StateFolder.empty()) return TRecordFile();
  std::error_code ec;
  // A folder that already exists is not an error. A real failure throws out of the server's
  // constructor, so the server does not start with lists it cannot keep.
  std::filesystem::create_directories(c.StateFolder, ec);
  if (ec) throw std::runtime_error(c.StateFolder + ": cannot create the state folder: " + ec.message());
  return TRecordFile(c.StateFolder + "/" + name, kind);
}

}  // namespace

// Wall-clock seconds. The connection time limits use the steady clock instead, so setting the
// system clock cannot trip them.
int64_t TChatServer::SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

// config is moved into FConfig, so the later initialisers read FConfig and never config. Members
// are built in the order the class declares them, so FConfig has to be declared before those that
// read it.
TChatServer::TChatServer(asio::io_context& io, TServerConfig config, TLog& log, TClock clock)
    : FIo(io),
      FConfig(std::move(config)),
      FLog(log),
      FClock(std::move(clock)),
      FAcceptor(io),
      FAcceptRetry(io),
      FMessageTimer(io),
      FShedTimer(io),
      FShedGrace(io),
      FSweepTimer(io),
      FRefusals(RefusalLines, RefusalInterval),
      FRoster(FConfig.Channels.size()),
      FReturns(FConfig.RecipientMemory),
      FBans(StateFile(FConfig, "bans.txt", "bans"), FConfig.BanByAddress),
      FMessages(StateFile(FConfig, "messages.txt", "messages"), FConfig.Messages),
      FVotings(StateFile(FConfig, "votings.txt", "votings"), FConfig.Channels.size()),
      FPictures(FConfig.PictureFolder, FConfig.MaxPictureSize),
      FRelay(*this),
      FModeration(*this, FConfig, FBans, FMessages),
      FVotingDesk(*this, FVotings, io.get_executor()),
      FPictureDesk(*this, FPictures),
      FWorker(io.get_executor()) {
  FLimits.MaxPayload = FConfig.MaxFrame;
  FLimits.MaxQueue = FConfig.MaxQueue;
  FLimits.FrameTimeout = FConfig.FrameTimeout;
  FLimits.SendTimeout = FConfig.SendTimeout;
  FLimits.InputRate = static_cast<double>(FConfig.InputRate);
  FLimits.InputBurst = FConfig.InputBurst;
  FLimits.KeepAlive = FConfig.KeepAlive;
  // Often enough that no time limit is overrun by more than a quarter of itself.
  double shortest = 0;
  // A limit of 0 is switched off and must not count as the shortest.
  for (const double limit : {FConfig.FrameTimeout, FConfig.SendTimeout, FConfig.PictureIdleTimeout})
    if (limit > 0 && (shortest == 0 || limit < shortest)) shortest = limit;
  // With limits of 20 and 2 seconds the shortest is 2 and the sweep runs every 0.5 seconds; with
  // 20 alone a quarter would be 5, cut to 1.
  if (shortest > 0) FSweepInterval = std::clamp(shortest / 4, 0.05, 1.0);
  // Users and picture clients have separate tables and Dispatch picks one by session kind, so
  // neither kind can reach the other's requests.
  FRelay.Register(FUserRequests);
  FModeration.Register(FUserRequests);
  FVotingDesk.Register(FUserRequests);
  FPictureDesk.Register(FPictureRequests);
  if (FConfig.StateFolder.empty()) FLog.Warn("no StateFolder: bans, server messages and votings are not kept");
}

TChatServer::~TChatServer() { Shutdown(); }

// Throws when the address is malformed or cannot be bound. Returns the port really in use, which
// matters when Port is 0 and the system picks one.
uint16_t TChatServer::Listen() {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(FConfig.Address), FConfig.Port);
  FAcceptor.open(endpoint.protocol());
  // Must be set before bind to have an effect; it lets a restarted server bind while connections
  // of the previous run are still winding down.
  FAcceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  FAcceptor.bind(endpoint);
  FAcceptor.listen();
  return FAcceptor.local_endpoint().port();
}

void TChatServer::Start() {
  Accept();
  ScheduleMessage();
  ScheduleShed();
  ScheduleSweep();
}

// One accept is pending at a time, and its handler starts the next. A path that returned without
// doing so would end the taking of connections for good, which is meant only when stopping.
void TChatServer::Accept() {
  FAcceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (FStopped || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Usually out of file descriptors: wait a little instead of spinning on the error.
      Report("accept failed: " + ec.message());
      FAcceptRetry.expires_after(std::chrono::milliseconds(200));
      FAcceptRetry.async_wait([this](const asio::error_code& e) {
        if (!e && !FStopped) Accept();
      });
      return;
    }
    try {
      Admit(std::move(socket));
    } catch (...) {
      Report("while taking a new connection", std::current_exception());
    }
    Accept();
  });
}

void TChatServer::Admit(asio::ip::tcp::socket socket) {
  // A refused socket is closed as it goes out of scope: nothing is read from it, nothing sent.
  asio::error_code ec;
  // The peer may be gone already; the form with an error code then yields "?" instead of throwing.
  const auto peer = socket.remote_endpoint(ec);
  const std::string address = ec ? std::string("?") : peer.address().to_string();
  // Tested with >= before the newcomer is added: with a limit of 3, the fourth connection is
  // refused.
  if (FSessions.size() >= FConfig.MaxConnections) {
    LogRefusal("connection from " + address + " refused: MaxConnections (" + std::to_string(FConfig.MaxConnections) +
               ") reached");
    return;
  }
  const auto known = FPerAddress.find(address);
  if (known != FPerAddress.end() && known->second >= FConfig.MaxConnectionsPerAddress) {
    LogRefusal("connection from " + address + " refused: MaxConnectionsPerAddress (" +
               std::to_string(FConfig.MaxConnectionsPerAddress) + ") reached");
    return;
  }
  auto link = TFramedConnection::Create(std::move(socket), FLimits, this);
  auto session = std::make_unique<TSession>();
  session->Link = link;
  // The key is a plain pointer; it stays valid because the session in the same entry holds the
  // connection.
  FSessions.emplace(link.get(), std::move(session));
  // A new address starts from 0. OnClosed takes this count back through ReleaseAddress.
  ++FPerAddress[link->PeerAddress()];
  if (FConfig.LoginTimeout > 0) link->SetDeadline(FConfig.LoginTimeout, "no login in time");
  // Started last, so the session is already in the table when the first payload looks for it.
  link->Start();
}

void TChatServer::ReleaseAddress(const std::string& address) {
  const auto it = FPerAddress.find(address);
  // An entry is erased when its count reaches 0, so the table does not grow with every address
  // ever seen.
  if (it != FPerAddress.end() && --it->second == 0) FPerAddress.erase(it);
}

// ---- faults ----

template <typename F>
void TChatServer::Guarded(TSession& s, std::string_view what, F&& work) {
  try {
    work();
  } catch (...) {
    Fault(s, what, std::current_exception());
  }
}

void TChatServer::Fault(TSession& s, std::string_view what, std::exception_ptr error) {
  Report("while handling " + std::string(what) + " from " + Who(s), error);
  // The connection goes, the rest stays. Should even leaving fail (no memory for the notice to
  // the others), the connection is cut and closing finishes the leaving.
  try {
    Disconnect(s, "internal error");
  } catch (...) {
    s.Link->Abort("internal error");
  }
}

void TChatServer::Report(const std::string& where, std::exception_ptr error) noexcept {
  try {
    std::string what = "an exception of unknown type";
    try {
      // Rethrowing is the way to get at the text of a stored exception. One not derived from
      // std::exception keeps the general wording set above.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    Report(where + ": " + what);
  } catch (...) {
    Report("out of memory while reporting an error");
  }
}

void TChatServer::Report(const std::string& text) noexcept {
  try {
    FLog.Error(text);
  } catch (...) {
    // The log failed as well: there is nobody left to tell, and the caller recovers regardless.
  }
}

// ---- THub ----

void TChatServer::Send(TSession& to, std::string_view payload) { to.Link->Send(payload); }

void TChatServer::Broadcast(size_t channel, std::string_view payload, const TSession* except) {
  // One frame, shared by every recipient's queue.
  const auto frame = std::make_shared<const std::string>(wire::MakeFrame(payload));
  for (TSession* m : FRoster.Members(channel))
    if (m != except) m->Link->SendFrame(frame);
}

void TChatServer::Notice(TSession& to, std::string_view text) { Send(to, proto::WithTail('M', text)); }

// The others hear of the departure at once, not when the last bytes are out. When the connection
// closes later, OnClosed calls Leave again, which then finds nothing to do.
void TChatServer::Disconnect(TSession& s, const std::string& reason) {
  Leave(s);
  s.Link->CloseAfterSending(reason);
}

void TChatServer::LogRefusal(const std::string& text) {
  const std::string line = FRefusals.Pass(text, std::chrono::steady_clock::now());
  // An empty line means that the limiter is holding this message back.
  if (!line.empty()) FLog.Warn(line);
}

// Holds the session's input, runs check on the worker and brings the answer to done on the loop.
// The connection is kept only weakly, so one that closes meanwhile is not kept alive by its check.
void TChatServer::Verify(TSession& s, std::function<bool()> check, std::function<void(TSession&, bool)> done) {
  s.Link->HoldInput();
  std::weak_ptr<TFramedConnection> weak = s.Link;
  FWorker.Post([this, weak = std::move(weak), check = std::move(check), done = std::move(done)]() mutable {
    // On the worker's thread: nothing here touches the server until the step below runs on the loop.
    bool right = false;
    std::exception_ptr error;
    try {
      right = check();
    } catch (...) {
      // Carried along as a value: thrown out of the job it would surface on the loop with no
      // session attached, while Verified can charge it to the right one.
      error = std::current_exception();
    }
    return std::function<void()>([this, weak = std::move(weak), right, error, done = std::move(done)] {
      Verified(weak, right, error, done);
    });
  });
}

void TChatServer::Verified(const std::weak_ptr<TFramedConnection>& weak, bool right, std::exception_ptr error,
                           const std::function<void(TSession&, bool)>& done) {
  const auto link = weak.lock();
  // The answer is dropped when the connection has gone, its session has been removed or the server
  // has stopped.
  const auto it = link && !FStopped ? FSessions.find(link.get()) : FSessions.end();
  if (it == FSessions.end()) return;
  TSession& s = *it->second;
  // The requests that came after this one are handed on only after done has run.
  link->ReleaseInput();
  if (!link->IsOpen()) return;
  Guarded(s, "a password check", [&] {
    if (error) std::rethrow_exception(error);
    done(s, right);
  });
}

// ---- connections ----

void TChatServer::OnPayload(TFramedConnection& link, std::string& payload) {
  const auto it = FSessions.find(&link);
  if (it == FSessions.end() || payload.empty()) return;  // "0." carries no code
  TSession& s = *it->second;
  try {
    Dispatch(s, payload);
  } catch (...) {
    // At most the first two bytes are quoted, made printable, because the payload is whatever the
    // client sent.
    Fault(s, "\"" + Printable(payload.substr(0, 2)) + "\"", std::current_exception());
  }
}

void TChatServer::Dispatch(TSession& s, std::string_view payload) {
  // A request with a code that is not registered is ignored without an answer. payload[0] relies
  // on OnPayload having turned away empty payloads.
  switch (s.Kind) {
    case TSession::TKind::Pending:
      if (payload[0] == 'w') Login(s, payload);  // nothing else counts before the login
      break;
    case TSession::TKind::User:
      if (const TRequestHandler* h = FUserRequests.Find(payload)) (*h)(s, payload);
      break;
    case TSession::TKind::Pictures:
      if (const TRequestHandler* h = FPictureRequests.Find(payload)) {
        // Stamped for recognised requests only, so unknown ones do not extend a picture
        // connection's idle time.
        s.LastRequest = std::chrono::steady_clock::now();
        (*h)(s, payload);
      }
      break;
    case TSession::TKind::Probe:
      break;
  }
}

void TChatServer::OnClosed(TFramedConnection& link, const std::string& reason) {
  const auto it = FSessions.find(&link);
  if (it == FSessions.end()) return;
  // Forgotten first, so that nothing failing below can leave a closed connection listed.
  const std::unique_ptr<TSession> s = std::move(it->second);
  FSessions.erase(it);
  ReleaseAddress(link.PeerAddress());
  try {
    // Somebody who hangs up before logging in leaves no line in the log; other failed logins go
    // through the limited refusal log.
    if (s->IsUser()) FLog.Info(Who(*s) + " disconnected: " + reason);
    else if (s->Kind == TSession::TKind::Pending && reason != "closed by the peer")
      LogRefusal(Who(*s) + " not logged in: " + reason);
  } catch (...) {
    Report("while logging a closed connection", std::current_exception());
  }
  try {
    // Does nothing when Disconnect has already taken the user off the roster.
    Leave(*s);
  } catch (...) {
    Report("while announcing that " + Who(*s) + " left", std::current_exception());
  }
}

// The notice is queued before the close so that it still goes out. The session stays Pending and
// never enters the roster.
void TChatServer::Refuse(TSession& s, std::string_view notice, const std::string& why) {
  Notice(s, notice);
  s.Link->CloseAfterSending("login refused: " + why);
}

// Each check comes before the session becomes a user or joins the roster, so a refusal has nothing
// to undo beyond closing the connection.
void TChatServer::Login(TSession& s, std::string_view payload) {
  const auto login = proto::ReadLogin(payload);
  if (!login) {
    s.Link->CloseAfterSending("malformed login");
    return;
  }
  s.Link->ClearDeadline();
  // Probes and picture clients return here, before the channel, nickname and ban checks, and are
  // not counted as users.
  if (login->Channel == proto::ProbeChannel) {
    s.Kind = TSession::TKind::Probe;
    Send(s, proto::WithTail('U', FRoster.ChannelNumbers()));
    s.Link->CloseAfterSending("user count sent");
    return;
  }
  if (login->Channel == proto::PictureChannel) {
    s.Kind = TSession::TKind::Pictures;
    s.LastRequest = std::chrono::steady_clock::now();
    return;
  }
  s.Person.Nickname = login->Nickname;
  const std::string& nick = login->Nickname;
  // The cast turns a negative number into a huge one, so a single comparison refuses both ends:
  // with 3 channels, 0 to 2 pass while -1 and 3 do not.
  if (static_cast<size_t>(login->Channel) >= FConfig.Channels.size())
    return Refuse(s, notices::NoChannel, "no channel " + std::to_string(login->Channel));
  const size_t channel = static_cast<size_t>(login->Channel);
  if (nick.empty()) return Refuse(s, notices::EmptyNickname, "empty nickname");
  if (nick.size() > FConfig.MaxNickLength) return Refuse(s, notices::LongNickname, "nickname too long");
  if (const TBan* ban = FBans.Find(nick, s.Link->PeerAddress(), Now()))
    return Refuse(s, TModeration::RefusalText(*ban), "banned");
  if (FConfig.UniqueNicknames && FRoster.NicknameInUse(channel, nick))
    return Refuse(s, notices::NicknameTaken, "nickname in use");
  // 0 is never given to a user: it stands for a full server, whether MaxUsers is reached or no id
  // is free.
  const int32_t id = FRoster.Count() < FConfig.MaxUsers ? FRoster.FreeId() : 0;
  if (id == 0) return Refuse(s, notices::ServerFull, "server full");

  s.Kind = TSession::TKind::User;
  s.Channel = channel;
  s.Person.Id = id;
  s.Person.Portrait = login->Portrait;
  // Clients have name styles for colours 0 to 5 only.
  s.Person.Colour = std::min(login->Colour, 5);
  const bool returning = FReturns.Recall(channel, s.Link->PeerAddress(), nick, Now());

  Send(s, proto::YourId(id));
  if (!returning) Send(s, "Z");  // before the list, which is where remembered recipients are marked again
  // Joining before the list is sent puts newcomers in their own list; the broadcast after it skips
  // them, so they are not told twice.
  FRoster.Join(s);
  for (TSession* m : FRoster.Members(channel)) Send(s, proto::Present(m->Person, false));
  Broadcast(channel, proto::Present(s.Person, true), &s);
  if (!FModeration.Topic(channel).empty()) Send(s, proto::WithTail("mT", FModeration.Topic(channel)));
  FLog.Info(Who(s) + " joins channel " + std::to_string(channel) + " as id " + std::to_string(id));
}

void TChatServer::Leave(TSession& s) {
  // Makes repeated calls harmless, which Disconnect and OnClosed rely on.
  if (!s.IsUser() || !FRoster.Contains(s)) return;
  const std::string left = proto::Left(s.Person);  // made first: failing here changes nothing
  // Off the roster before the broadcast, so the notice does not go to the one leaving.
  FRoster.Leave(s);
  try {
    // Noted before anybody hears of the departure: whoever comes back after hearing it is recognised.
    FReturns.Remember(s.Channel, s.Link->PeerAddress(), s.Person.Nickname, Now());
  } catch (...) {
    // Forgetting costs the person only the recipients marked before a quick return.
    Report("while noting that " + Who(s) + " left", std::current_exception());
  }
  Broadcast(s.Channel, left);  // a recipient that cannot take it is dropped, the others get it
}

// ---- timers ----

void TChatServer::ScheduleMessage() {
  if (FConfig.MessageInterval <= 0) return;
  FMessageTimer.expires_after(Seconds(FConfig.MessageInterval));
  FMessageTimer.async_wait([this](const asio::error_code& ec) {
    if (ec || FStopped) return;
    try {
      // Without a message there is nothing to announce this round, but the timer is still set
      // again below.
      if (const TServerMessage* m = FMessages.NextInTurn())
        for (size_t c = 0; c < FRoster.ChannelCount(); ++c) Broadcast(c, proto::WithTail('M', m->Text));
    } catch (...) {
      Report("while announcing the server message", std::current_exception());
    }
    // Outside the try, so one failed announcement does not end the series.
    ScheduleMessage();
  });
}

// Fires once and is not set again, unlike the message and sweep timers.
void TChatServer::ScheduleShed() {
  if (FConfig.ShedAfter <= 0) return;
  FShedTimer.expires_after(Seconds(FConfig.ShedAfter));
  FShedTimer.async_wait([this](const asio::error_code& ec) {
    if (ec || FStopped) return;
    try {
      Shed();
    } catch (...) {
      Report("while sending the users away", std::current_exception());
    }
  });
}

// Tells every user where to go, then disconnects those still here when the grace time is over.
// Picture clients and connections not logged in are left alone, and so is anybody who connects
// after the notice.
void TChatServer::Shed() {
  if (FStopped) return;
  if (FConfig.MoveTo.empty()) {
    FLog.Warn("asked to shed users, but [network] MoveTo names no server");
    return;
  }
  std::vector<std::weak_ptr<TFramedConnection>> told;
  const std::string notice = notices::Moving + FConfig.MoveTo + ".";
  for (auto& [link, s] : FSessions) {
    if (!s->IsUser()) continue;
    Notice(*s, notice);
    Send(*s, proto::WithTail('H', FConfig.MoveTo));
    // Kept weakly, so waiting out the grace time does not hold on to connections that have closed.
    told.push_back(s->Link);
  }
  FLog.Info("sent " + std::to_string(told.size()) + " users to \"" + Printable(FConfig.MoveTo) + "\"");
  // Without a grace time users are told to move but not disconnected.
  if (FConfig.ShedGrace <= 0) return;
  // Shedding again during the grace time cancels the wait still pending and starts a full one with
  // the new list.
  FShedGrace.expires_after(Seconds(FConfig.ShedGrace));
  FShedGrace.async_wait([this, told = std::move(told)](const asio::error_code& ec) {
    if (ec || FStopped) return;
    for (const auto& weak : told) {
      const auto link = weak.lock();
      const auto it = link ? FSessions.find(link.get()) : FSessions.end();
      if (it != FSessions.end()) Guarded(*it->second, "the end of the grace time", [&] {
          Disconnect(*it->second, "moved to another server");
        });
    }
  });
}

// ---- time limits ----

void TChatServer::ScheduleSweep() {
  if (FSweepInterval <= 0) return;
  FSweepTimer.expires_after(Seconds(FSweepInterval));
  FSweepTimer.async_wait([this](const asio::error_code& ec) {
    if (ec || FStopped) return;
    Sweep();
    ScheduleSweep();
  });
}

void TChatServer::Sweep() {
  // Closing only posts the news of it, so the table stays as it is while it is walked.
  const auto now = std::chrono::steady_clock::now();
  for (auto& [link, s] : FSessions) {
    // Guarded one by one, so a failure with one session does not keep the limits from the rest.
    Guarded(*s, "the time limits", [&] {
      if (const auto why = s->Link->Overdue(now)) {
        // Cut at once, without waiting for queued data, and the idle rule below is then skipped.
        s->Link->Abort(*why);
        return;
      }
      // Idle time counts from the picture login or the last recognised request. A connection
      // already closing is passed over, and a limit of 0 switches the rule off.
      if (s->Kind == TSession::TKind::Pictures && s->Link->IsOpen() && FConfig.PictureIdleTimeout > 0 &&
          now - s->LastRequest > Seconds(FConfig.PictureIdleTimeout))
        Disconnect(*s, "no picture request in time");
    });
  }
}

void TChatServer::Shutdown() {
  if (FStopped) return;
  // Set before anything is cancelled, because the handlers read it to decide whether to go on or
  // start again.
  FStopped = true;
  asio::error_code ec;
  FAcceptor.close(ec);
  FAcceptRetry.cancel();
  FMessageTimer.cancel();
  FShedTimer.cancel();
  FShedGrace.cancel();
  FSweepTimer.cancel();
  FVotingDesk.Stop();
  // Blocks until the check in progress has ended; checks still waiting are dropped and no answer
  // reaches a session afterwards.
  FWorker.Stop();
  for (auto& [link, s] : FSessions) {
    s->Link->Detach();
    s->Link->Abort("server stopping");
  }
  // Sessions are cleared as a whole without going through Leave, so no departures are announced
  // while stopping.
  FSessions.clear();
  FPerAddress.clear();
  // The roster holds plain pointers to the sessions just destroyed, so it is replaced by an empty
  // one with the same number of channels.
  FRoster = TRoster(FConfig.Channels.size());
}

}  // namespace chatserver
