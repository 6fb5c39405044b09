// One TCP connection carrying length-prefixed frames, on an Asio event loop (one thread). Used by
// the server for every client and by the residents and the load benchmark as clients.
//
// Sending never blocks: frames wait in a queue, and a peer that lets the queue grow past its cap is
// dropped. The handler is never called from inside Send, Close or Abort (closing is reported
// through the event loop), so a handler may broadcast to many connections while some of them fail.
#pragma once

#include "chat/Wire.h"

#include <asio.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

class TFramedConnection : public std::enable_shared_from_this<TFramedConnection> {
public:
  struct TLimits {
    size_t MaxPayload = 64 * 1024;        // a longer incoming frame drops the connection
    size_t MaxQueue = 4 * 1024 * 1024;    // bytes waiting to be sent
    double CloseTimeout = 5;              // seconds a graceful close may take
  };

  class THandler {
  public:
    virtual void OnPayload(TFramedConnection& link, std::string& payload) = 0;
    // Once per connection, from the event loop, after it has closed.
    virtual void OnClosed(TFramedConnection& link, const std::string& reason) = 0;

  protected:
    ~THandler() = default;
  };

  static std::shared_ptr<TFramedConnection> Create(asio::ip::tcp::socket socket, const TLimits& limits,
                                                   THandler* handler);
  ~TFramedConnection();
  TFramedConnection(const TFramedConnection&) = delete;
  TFramedConnection& operator=(const TFramedConnection&) = delete;

  void Start();  // begins reading
  void Send(std::string_view payload);
  // A frame already made, shared by every connection it goes to.
  void SendFrame(std::shared_ptr<const std::string> frame);
  // Stops taking input, sends what is queued, then closes; Abort after CloseTimeout.
  void CloseAfterSending(std::string reason);
  void Abort(std::string reason);
  // Unless cleared or set again, the connection is aborted with the reason after the time.
  void SetDeadline(double seconds, std::string reason);
  void ClearDeadline();
  // The handler is not called any more (the owner is going away).
  void Detach() { FHandler = nullptr; }

  bool IsOpen() const { return FState == TState::Open; }
  const std::string& PeerAddress() const { return FPeerAddress; }
  size_t QueuedBytes() const { return FQueuedBytes; }

private:
  enum class TState { Open, Closing, Closed };

  TFramedConnection(asio::ip::tcp::socket socket, const TLimits& limits, THandler* handler);
  void ReadMore();
  void OnRead(const asio::error_code& ec, size_t n);
  void WriteMore();
  void OnWritten(const asio::error_code& ec, size_t frames);
  void FinishClosing();
  void Close(std::string reason);

  asio::ip::tcp::socket FSocket;
  asio::steady_timer FDeadline;
  unsigned FDeadlineGeneration = 0;
  TLimits FLimits;
  THandler* FHandler;
  TState FState = TState::Open;
  std::string FCloseReason;
  std::string FPeerAddress;

  wire::TFrameCutter FCutter;
  std::vector<char> FReadBuffer;
  std::string FPayload;

  std::deque<std::shared_ptr<const std::string>> FQueue;
  std::vector<asio::const_buffer> FWriteBuffers;
  size_t FQueuedBytes = 0;
  bool FWriting = false;
  bool FSendShutDown = false;
};

}  // namespace chatserver
