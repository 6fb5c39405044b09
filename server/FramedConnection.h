// One TCP connection carrying length-prefixed frames, on an Asio event loop (one thread). Used by
// the server for every client and by the residents and the load benchmarks as clients.
//
// Sending never blocks: frames wait in a queue, and a peer that lets the queue grow past its cap is
// dropped. The handler is never called from inside Send, Close, Abort or ReleaseInput (closing is
// reported through the event loop), so a handler may broadcast to many connections while some of
// them fail. A handler that throws costs its own connection only: it is aborted with the error as
// the reason.
//
// Input is taken only as fast as the handler may have it: while a hold is on or the sender is over
// its input budget, no frame is handed on and nothing more is read, so the peer is slowed by TCP
// itself and at most one read's worth of its bytes waits here.
#pragma once

#include "RateLimits.h"
#include "chat/Wire.h"

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

class TFramedConnection : public std::enable_shared_from_this<TFramedConnection> {
public:
  using TClock = std::chrono::steady_clock;

  struct TLimits {
    size_t MaxPayload = 64 * 1024;        // a longer incoming frame drops the connection
    size_t MaxQueue = 4 * 1024 * 1024;    // bytes waiting to be sent
    double CloseTimeout = 5;              // seconds a graceful close may take
    // Each of the following is off at 0 (as clients have them); the server sets them.
    double FrameTimeout = 0;   // seconds a begun frame may take to arrive whole
    double SendTimeout = 0;    // seconds queued output may wait without the peer taking any of it
    double InputRate = 0;      // bytes per second taken from the peer over time ...
    size_t InputBurst = 0;     // ... and at once; every frame costs at least MinFrameCost
    double KeepAlive = 0;      // seconds of silence before the system asks whether the peer is still there
  };
  // Empty frames and one-letter requests still cost the handler's work: they are charged as this many bytes.
  static constexpr size_t MinFrameCost = 256;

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
  // A frame already made, shared by every connection it goes to. A frame that cannot be queued
  // (no memory) aborts this connection only.
  void SendFrame(std::shared_ptr<const std::string> frame);
  // Stops taking input, sends what is queued, then closes; Abort after CloseTimeout.
  void CloseAfterSending(std::string reason);
  void Abort(std::string reason);
  // Unless cleared or set again, the connection is aborted with the reason after the time.
  void SetDeadline(double seconds, std::string reason);
  void ClearDeadline();
  // No frame is handed on until every hold is released: a request waiting for slow work keeps the
  // connection's later requests behind it, in order.
  void HoldInput();
  void ReleaseInput();
  // The handler is not called any more (the owner is going away).
  void Detach() { FHandler = nullptr; }

  // Why the peer has run out of time at `now`: a frame it began FrameTimeout ago is still not
  // whole, or output has waited SendTimeout without the peer taking any of it. Nothing otherwise,
  // and nothing for the time the connection itself held its input back.
  std::optional<std::string> Overdue(TClock::time_point now) const;

  bool IsOpen() const { return FState == TState::Open; }
  const std::string& PeerAddress() const { return FPeerAddress; }
  size_t QueuedBytes() const { return FQueuedBytes; }

private:
  enum class TState { Open, Closing, Closed };

  TFramedConnection(asio::ip::tcp::socket socket, const TLimits& limits, THandler* handler);
  void KeepAsking();
  bool InputWanted() const;
  void ReadMore();
  void OnRead(const asio::error_code& ec, size_t n);
  // Hands on the frames already here while input is wanted, then reads more if it still is.
  void TakeInput();
  bool Deliver();  // false when the handler threw and the connection is gone
  void Throttle(TClock::duration wait);
  void WriteMore();
  void OnWritten(const asio::error_code& ec, size_t frames);
  void FinishClosing();
  void Close(std::string reason);

  asio::ip::tcp::socket FSocket;
  asio::steady_timer FDeadline;
  asio::steady_timer FInputPause;
  unsigned FDeadlineGeneration = 0;
  TLimits FLimits;
  THandler* FHandler;
  TState FState = TState::Open;
  std::string FCloseReason;
  std::string FPeerAddress;

  wire::TFrameCutter FCutter;
  std::vector<char> FReadBuffer;
  std::string FPayload;
  bool FReading = false;
  unsigned FHolds = 0;
  bool FThrottled = false;
  TInputBudget FBudget;
  std::optional<TClock::time_point> FFrameWaitSince;  // waiting for the rest of a begun frame

  std::deque<std::shared_ptr<const std::string>> FQueue;
  std::vector<asio::const_buffer> FWriteBuffers;
  size_t FQueuedBytes = 0;
  bool FWriting = false;
  TClock::time_point FWriteStarted{};  // the write in flight: the peer has taken nothing since
  bool FSendShutDown = false;
};

}  // namespace chatserver
