// What the request handlers (relay, moderation, voting, pictures) need from the server, and the
// table that routes a request to its handler by its one- or two-letter code.
#pragma once

#include "Log.h"
#include "Session.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace chatserver {

class THub {
public:
  virtual void Send(TSession& to, std::string_view payload) = 0;
  virtual void Broadcast(size_t channel, std::string_view payload, const TSession* except = nullptr) = 0;
  // A server message ("M") to one user only.
  virtual void Notice(TSession& to, std::string_view text) = 0;
  // Takes a user out of the roster (the others see "L") and closes the connection once what is
  // queued for it has gone.
  virtual void Disconnect(TSession& s, const std::string& reason) = 0;
  // Runs the check away from the event loop (it must touch nothing but what it holds); the session's
  // later requests wait until done has had the outcome. done is not called when the connection has
  // gone or is closing meanwhile.
  virtual void Verify(TSession& s, std::function<bool()> check, std::function<void(TSession&, bool)> done) = 0;
  virtual TRoster& Roster() = 0;
  virtual int64_t Now() const = 0;  // Unix seconds
  virtual const TLog& Log() const = 0;
  // Lines anybody can cause at will (refused connections and passwords): written at a bounded rate.
  virtual void LogRefusal(const std::string& text) = 0;

protected:
  ~THub() = default;
};

// A user of the channel by id, or nullptr: moderators act on their own channel only.
TSession* FindInChannel(THub& hub, size_t channel, int32_t id);
// True for a moderator; anybody else is told that the command is for moderators.
bool RequireModerator(THub& hub, TSession& s);
// "nick@address" for the log.
std::string Who(const TSession& s);

using TRequestHandler = std::function<void(TSession& from, std::string_view payload)>;

class TDispatchTable {
public:
  void Add(std::string code, TRequestHandler handler);
  // Two-letter codes are matched before one-letter ones ("mt" before "m").
  const TRequestHandler* Find(std::string_view payload) const;

private:
  std::map<std::string, TRequestHandler, std::less<>> FHandlers;
};

}  // namespace chatserver
