// The chat server: accepts connections, logs users into channels, and routes their requests to
// the relay, moderation, voting and picture handlers. Everything runs on one Asio event loop; the
// object must be used only from that loop's thread once it has started.
#pragma once

#include "Config.h"
#include "Desks.h"
#include "FramedConnection.h"
#include "Hub.h"
#include "Log.h"
#include "PictureLibrary.h"
#include "Session.h"
#include "StateLists.h"

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace chatserver {

class TChatServer final : private THub, private TFramedConnection::THandler {
public:
  using TClock = std::function<int64_t()>;  // Unix seconds
  static int64_t SystemClock();

  // Loads the state files; throws std::runtime_error when one is damaged or the state folder
  // cannot be made.
  TChatServer(asio::io_context& io, TServerConfig config, TLog& log, TClock clock = SystemClock);
  ~TChatServer();
  TChatServer(const TChatServer&) = delete;
  TChatServer& operator=(const TChatServer&) = delete;

  // Binds the configured address and port; returns the port (the chosen one when it was 0).
  // Throws std::system_error.
  uint16_t Listen();
  void Start();     // accepts connections and starts the timers
  // Tells every user to move to the configured other server ("H"); those still here after the
  // grace time are disconnected.
  void Shed();
  void Shutdown();  // closes everything; the event loop then runs out of work

  size_t UserCount() const { return FRoster.Count(); }

private:
  // THub
  void Send(TSession& to, std::string_view payload) override;
  void Broadcast(size_t channel, std::string_view payload, const TSession* except = nullptr) override;
  void Notice(TSession& to, std::string_view text) override;
  void Disconnect(TSession& s, const std::string& reason) override;
  TRoster& Roster() override { return FRoster; }
  int64_t Now() const override { return FClock(); }
  const TLog& Log() const override { return FLog; }

  // TFramedConnection::THandler
  void OnPayload(TFramedConnection& link, std::string& payload) override;
  void OnClosed(TFramedConnection& link, const std::string& reason) override;

  void Accept();
  void Login(TSession& s, std::string_view payload);
  void Refuse(TSession& s, std::string_view notice, const std::string& why);
  void Leave(TSession& s);
  void ScheduleMessage();
  void ScheduleShed();

  asio::io_context& FIo;
  TServerConfig FConfig;
  TLog& FLog;
  TClock FClock;
  asio::ip::tcp::acceptor FAcceptor;
  asio::steady_timer FAcceptRetry, FMessageTimer, FShedTimer, FShedGrace;
  TFramedConnection::TLimits FLimits;
  bool FStopped = false;

  TRoster FRoster;
  TReturnMemory FReturns;
  TBanList FBans;
  TMessageList FMessages;
  TVotings FVotings;
  TPictureLibrary FPictures;

  TRelay FRelay;
  TModeration FModeration;
  TVotingDesk FVotingDesk;
  TPictureDesk FPictureDesk;
  TDispatchTable FUserRequests, FPictureRequests;

  std::unordered_map<const TFramedConnection*, std::unique_ptr<TSession>> FSessions;
};

}  // namespace chatserver
