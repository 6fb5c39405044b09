// The chat server: accepts connections, logs users into channels, and routes their requests to
// the relay, moderation, voting and picture handlers. Everything runs on one Asio event loop; the
// object must be used only from that loop's thread once it has started. Password hashing runs on a
// worker thread of its own.
//
// A fault while serving one connection (a handler that throws, memory that runs out) closes that
// connection only; the others are served on.
#pragma once

#include "BackgroundWorker.h"
#include "Config.h"
#include "Desks.h"
#include "FramedConnection.h"
#include "Hub.h"
#include "Log.h"
#include "PictureLibrary.h"
#include "RateLimits.h"
#include "Session.h"
#include "StateLists.h"

#include <asio.hpp>

#include <cstdint>
#include <exception>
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
  size_t ConnectionCount() const { return FSessions.size(); }

private:
  // THub
  void Send(TSession& to, std::string_view payload) override;
  void Broadcast(size_t channel, std::string_view payload, const TSession* except = nullptr) override;
  void Notice(TSession& to, std::string_view text) override;
  void Disconnect(TSession& s, const std::string& reason) override;
  void Verify(TSession& s, std::function<bool()> check, std::function<void(TSession&, bool)> done) override;
  TRoster& Roster() override { return FRoster; }
  int64_t Now() const override { return FClock(); }
  const TLog& Log() const override { return FLog; }
  void LogRefusal(const std::string& text) override;

  // TFramedConnection::THandler
  void OnPayload(TFramedConnection& link, std::string& payload) override;
  void OnClosed(TFramedConnection& link, const std::string& reason) override;

  void Accept();
  void Admit(asio::ip::tcp::socket socket);
  void ReleaseAddress(const std::string& address);
  void Dispatch(TSession& s, std::string_view payload);
  void Login(TSession& s, std::string_view payload);
  void Refuse(TSession& s, std::string_view notice, const std::string& why);
  void Leave(TSession& s);
  void Verified(const std::weak_ptr<TFramedConnection>& weak, bool right, std::exception_ptr error,
                const std::function<void(TSession&, bool)>& done);
  // Runs work for one session; whatever it throws closes that session's connection only.
  template <typename F>
  void Guarded(TSession& s, std::string_view what, F&& work);
  void Fault(TSession& s, std::string_view what, std::exception_ptr error);
  // The error goes to the log; a log that fails too is past helping.
  void Report(const std::string& where, std::exception_ptr error) noexcept;
  void Report(const std::string& text) noexcept;
  void ScheduleMessage();
  void ScheduleShed();
  void ScheduleSweep();
  void Sweep();

  asio::io_context& FIo;
  TServerConfig FConfig;
  TLog& FLog;
  TClock FClock;
  asio::ip::tcp::acceptor FAcceptor;
  asio::steady_timer FAcceptRetry, FMessageTimer, FShedTimer, FShedGrace, FSweepTimer;
  TFramedConnection::TLimits FLimits;
  double FSweepInterval = 0;  // seconds; 0: no time limits to watch
  bool FStopped = false;
  TLogBudget FRefusals;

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
  std::unordered_map<std::string, size_t> FPerAddress;  // open connections by peer address
  TBackgroundWorker FWorker;  // last: its thread goes first when the server is destroyed
};

}  // namespace chatserver
