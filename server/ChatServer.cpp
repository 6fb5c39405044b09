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

// The state folder's file for one list, or no file when nothing is to be kept.
TRecordFile StateFile(const TServerConfig& c, const char* name, const char* kind) {
  if (c.StateFolder.empty()) return TRecordFile();
  std::error_code ec;
  std::filesystem::create_directories(c.StateFolder, ec);
  if (ec) throw std::runtime_error(c.StateFolder + ": cannot create the state folder: " + ec.message());
  return TRecordFile(c.StateFolder + "/" + name, kind);
}

}  // namespace

int64_t TChatServer::SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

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
      FRoster(FConfig.Channels.size()),
      FReturns(FConfig.RecipientMemory),
      FBans(StateFile(FConfig, "bans.txt", "bans"), FConfig.BanByAddress),
      FMessages(StateFile(FConfig, "messages.txt", "messages"), FConfig.Messages),
      FVotings(StateFile(FConfig, "votings.txt", "votings"), FConfig.Channels.size()),
      FPictures(FConfig.PictureFolder, FConfig.MaxPictureSize),
      FRelay(*this),
      FModeration(*this, FConfig, FBans, FMessages),
      FVotingDesk(*this, FVotings),
      FPictureDesk(*this, FPictures) {
  FLimits.MaxPayload = FConfig.MaxFrame;
  FLimits.MaxQueue = FConfig.MaxQueue;
  FRelay.Register(FUserRequests);
  FModeration.Register(FUserRequests);
  FVotingDesk.Register(FUserRequests);
  FPictureDesk.Register(FPictureRequests);
  if (FConfig.StateFolder.empty()) FLog.Warn("no StateFolder: bans, server messages and votings are not kept");
}

TChatServer::~TChatServer() { Shutdown(); }

uint16_t TChatServer::Listen() {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(FConfig.Address), FConfig.Port);
  FAcceptor.open(endpoint.protocol());
  FAcceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  FAcceptor.bind(endpoint);
  FAcceptor.listen();
  return FAcceptor.local_endpoint().port();
}

void TChatServer::Start() {
  Accept();
  ScheduleMessage();
  ScheduleShed();
}

void TChatServer::Accept() {
  FAcceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (FStopped || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Usually out of file descriptors: wait a little instead of spinning on the error.
      FLog.Error("accept failed: " + ec.message());
      FAcceptRetry.expires_after(std::chrono::milliseconds(200));
      FAcceptRetry.async_wait([this](const asio::error_code& e) {
        if (!e && !FStopped) Accept();
      });
      return;
    }
    if (FSessions.size() >= FConfig.MaxConnections) {
      FLog.Warn("connection refused: MaxConnections reached");
    } else {
      auto link = TFramedConnection::Create(std::move(socket), FLimits, this);
      auto session = std::make_unique<TSession>();
      session->Link = link;
      FSessions.emplace(link.get(), std::move(session));
      if (FConfig.LoginTimeout > 0) link->SetDeadline(FConfig.LoginTimeout, "no login in time");
      link->Start();
    }
    Accept();
  });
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

void TChatServer::Disconnect(TSession& s, const std::string& reason) {
  Leave(s);
  s.Link->CloseAfterSending(reason);
}

// ---- connections ----

void TChatServer::OnPayload(TFramedConnection& link, std::string& payload) {
  const auto it = FSessions.find(&link);
  if (it == FSessions.end() || payload.empty()) return;  // "0." carries no code
  TSession& s = *it->second;
  try {
    switch (s.Kind) {
      case TSession::TKind::Pending:
        if (payload[0] == 'w') Login(s, payload);  // nothing else counts before the login
        break;
      case TSession::TKind::User:
        if (const TRequestHandler* h = FUserRequests.Find(payload)) (*h)(s, payload);
        break;
      case TSession::TKind::Pictures:
        if (const TRequestHandler* h = FPictureRequests.Find(payload)) (*h)(s, payload);
        break;
      case TSession::TKind::Probe:
        break;
    }
  } catch (const std::exception& e) {
    // A fault in one request must not take the server down; the connection goes, the rest stays.
    FLog.Error("while handling \"" + Printable(payload.substr(0, 2)) + "\" from " + Who(s) + ": " + e.what());
    Disconnect(s, "internal error");
  }
}

void TChatServer::OnClosed(TFramedConnection& link, const std::string& reason) {
  const auto it = FSessions.find(&link);
  if (it == FSessions.end()) return;
  TSession& s = *it->second;
  if (s.IsUser()) FLog.Info(Who(s) + " disconnected: " + reason);
  else if (s.Kind == TSession::TKind::Pending && reason != "closed by the peer")
    FLog.Info(Who(s) + " not logged in: " + reason);
  Leave(s);
  FSessions.erase(it);
}

void TChatServer::Refuse(TSession& s, std::string_view notice, const std::string& why) {
  Notice(s, notice);
  s.Link->CloseAfterSending("login refused: " + why);
}

void TChatServer::Login(TSession& s, std::string_view payload) {
  const auto login = proto::ReadLogin(payload);
  if (!login) {
    s.Link->CloseAfterSending("malformed login");
    return;
  }
  s.Link->ClearDeadline();
  if (login->Channel == proto::ProbeChannel) {
    s.Kind = TSession::TKind::Probe;
    Send(s, proto::WithTail('U', FRoster.ChannelNumbers()));
    s.Link->CloseAfterSending("user count sent");
    return;
  }
  if (login->Channel == proto::PictureChannel) {
    s.Kind = TSession::TKind::Pictures;
    return;
  }
  s.Person.Nickname = login->Nickname;
  const std::string& nick = login->Nickname;
  if (static_cast<size_t>(login->Channel) >= FConfig.Channels.size())
    return Refuse(s, notices::NoChannel, "no channel " + std::to_string(login->Channel));
  const size_t channel = static_cast<size_t>(login->Channel);
  if (nick.empty()) return Refuse(s, notices::EmptyNickname, "empty nickname");
  if (nick.size() > FConfig.MaxNickLength) return Refuse(s, notices::LongNickname, "nickname too long");
  if (const TBan* ban = FBans.Find(nick, s.Link->PeerAddress(), Now()))
    return Refuse(s, TModeration::RefusalText(*ban), "banned");
  if (FConfig.UniqueNicknames && FRoster.NicknameInUse(channel, nick))
    return Refuse(s, notices::NicknameTaken, "nickname in use");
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
  FRoster.Join(s);
  for (TSession* m : FRoster.Members(channel)) Send(s, proto::Present(m->Person, false));
  Broadcast(channel, proto::Present(s.Person, true), &s);
  if (!FModeration.Topic(channel).empty()) Send(s, proto::WithTail("mT", FModeration.Topic(channel)));
  FLog.Info(Who(s) + " joins channel " + std::to_string(channel) + " as id " + std::to_string(id));
}

void TChatServer::Leave(TSession& s) {
  if (!s.IsUser() || !FRoster.Contains(s)) return;
  FRoster.Leave(s);
  FReturns.Remember(s.Channel, s.Link->PeerAddress(), s.Person.Nickname, Now());
  Broadcast(s.Channel, proto::Left(s.Person));
}

// ---- timers ----

void TChatServer::ScheduleMessage() {
  if (FConfig.MessageInterval <= 0) return;
  FMessageTimer.expires_after(Seconds(FConfig.MessageInterval));
  FMessageTimer.async_wait([this](const asio::error_code& ec) {
    if (ec || FStopped) return;
    if (const TServerMessage* m = FMessages.NextInTurn())
      for (size_t c = 0; c < FRoster.ChannelCount(); ++c) Broadcast(c, proto::WithTail('M', m->Text));
    ScheduleMessage();
  });
}

void TChatServer::ScheduleShed() {
  if (FConfig.ShedAfter <= 0) return;
  FShedTimer.expires_after(Seconds(FConfig.ShedAfter));
  FShedTimer.async_wait([this](const asio::error_code& ec) {
    if (!ec && !FStopped) Shed();
  });
}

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
    told.push_back(s->Link);
  }
  FLog.Info("sent " + std::to_string(told.size()) + " users to \"" + Printable(FConfig.MoveTo) + "\"");
  if (FConfig.ShedGrace <= 0) return;
  FShedGrace.expires_after(Seconds(FConfig.ShedGrace));
  FShedGrace.async_wait([this, told = std::move(told)](const asio::error_code& ec) {
    if (ec || FStopped) return;
    for (const auto& weak : told) {
      const auto link = weak.lock();
      const auto it = link ? FSessions.find(link.get()) : FSessions.end();
      if (it != FSessions.end()) Disconnect(*it->second, "moved to another server");
    }
  });
}

void TChatServer::Shutdown() {
  if (FStopped) return;
  FStopped = true;
  asio::error_code ec;
  FAcceptor.close(ec);
  FAcceptRetry.cancel();
  FMessageTimer.cancel();
  FShedTimer.cancel();
  FShedGrace.cancel();
  for (auto& [link, s] : FSessions) {
    s->Link->Detach();
    s->Link->Abort("server stopping");
  }
  FSessions.clear();
  FRoster = TRoster(FConfig.Channels.size());
}

}  // namespace chatserver
