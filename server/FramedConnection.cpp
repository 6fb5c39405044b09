#include "FramedConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

namespace chatserver {

namespace {

constexpr size_t ReadChunk = 16 * 1024;
// One write hands the kernel at most this many queued frames or bytes, so a long queue of small
// chat lines goes out in few system calls.
constexpr size_t GatherFrames = 64;
constexpr size_t GatherBytes = 256 * 1024;
// Once the peer has been silent for KeepAlive seconds: this many unanswered probes, this far apart,
// and the system closes the connection.
constexpr int KeepAliveProbes = 4;
constexpr int KeepAliveInterval = 15;

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

std::string SecondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

}  // namespace

std::shared_ptr<TFramedConnection> TFramedConnection::Create(asio::ip::tcp::socket socket, const TLimits& limits,
                                                             THandler* handler) {
  return std::shared_ptr<TFramedConnection>(new TFramedConnection(std::move(socket), limits, handler));
}

TFramedConnection::TFramedConnection(asio::ip::tcp::socket socket, const TLimits& limits, THandler* handler)
    : FSocket(std::move(socket)),
      FDeadline(FSocket.get_executor()),
      FInputPause(FSocket.get_executor()),
      FLimits(limits),
      FHandler(handler),
      FCutter(limits.MaxPayload),
      FReadBuffer(ReadChunk),
      FBudget(limits.InputRate, limits.InputBurst) {
  asio::error_code ec;
  FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
  const auto peer = FSocket.remote_endpoint(ec);
  FPeerAddress = ec ? std::string("?") : peer.address().to_string();
  if (FLimits.KeepAlive > 0) KeepAsking();
}

TFramedConnection::~TFramedConnection() {
  asio::error_code ec;
  FSocket.close(ec);
}

void TFramedConnection::KeepAsking() {
  // A peer that vanished without a word (a pulled cable, a sleeping laptop) would otherwise hold
  // its place for as long as nothing is sent to it.
  const int fd = FSocket.native_handle();
  const int on = 1;
  const int idle = static_cast<int>(std::clamp(FLimits.KeepAlive, 1.0, 32767.0));  // the system's range
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveInterval, sizeof KeepAliveInterval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
}

void TFramedConnection::Start() { ReadMore(); }

bool TFramedConnection::InputWanted() const {
  // While closing, input is read only to see the peer's end; closing a socket with unread data
  // would reset the connection and could destroy what was sent last.
  if (FState == TState::Closing) return true;
  return FState == TState::Open && FHolds == 0 && !FThrottled;
}

void TFramedConnection::ReadMore() {
  if (FReading || FState == TState::Closed) return;
  FReading = true;
  FSocket.async_read_some(asio::buffer(FReadBuffer),
                          [self = shared_from_this()](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); });
}

void TFramedConnection::OnRead(const asio::error_code& ec, size_t n) {
  FReading = false;
  if (FState == TState::Closed) return;
  if (ec) {
    if (FState == TState::Closing) Close(FCloseReason);
    else Close(ec == asio::error::eof ? "closed by the peer" : "read failed: " + ec.message());
    return;
  }
  if (FState == TState::Closing) {
    ReadMore();
    return;
  }
  FCutter.Append(FReadBuffer.data(), n);
  TakeInput();
}

void TFramedConnection::TakeInput() {
  while (FState == TState::Open && FHolds == 0 && !FThrottled) {
    const auto status = FCutter.Next(FPayload);
    if (status == wire::TFrameCutter::TStatus::NeedMore) {
      // A frame's first bytes start its clock; more of them do not reset it.
      if (FCutter.Pending().empty()) FFrameWaitSince.reset();
      else if (!FFrameWaitSince) FFrameWaitSince = TClock::now();
      break;
    }
    if (status == wire::TFrameCutter::TStatus::Error) {
      Abort("broken frame: " + FCutter.ErrorText());
      return;
    }
    FFrameWaitSince.reset();
    const size_t cost = std::max(FPayload.size(), MinFrameCost);
    if (!Deliver()) return;
    if (FBudget.Limited()) {
      const auto wait = FBudget.Spend(cost, TClock::now());
      if (wait > TClock::duration::zero()) Throttle(wait);
    }
  }
  if (InputWanted()) ReadMore();
}

bool TFramedConnection::Deliver() {
  if (!FHandler) return true;
  try {
    FHandler->OnPayload(*this, FPayload);
    return true;
  } catch (const std::exception& e) {
    Abort(std::string("internal error: ") + e.what());
  } catch (...) {
    Abort("internal error: an exception of unknown type");
  }
  return false;
}

void TFramedConnection::Throttle(TClock::duration wait) {
  FThrottled = true;
  FFrameWaitSince.reset();  // the wait is ours, not the peer's
  FInputPause.expires_after(wait);
  FInputPause.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    if (ec || self->FState == TState::Closed) return;
    self->FThrottled = false;
    self->TakeInput();
  });
}

void TFramedConnection::HoldInput() {
  ++FHolds;
  FFrameWaitSince.reset();
}

void TFramedConnection::ReleaseInput() {
  if (FHolds == 0 || --FHolds > 0) return;
  asio::post(FSocket.get_executor(), [self = shared_from_this()] {
    if (self->FState != TState::Closed) self->TakeInput();
  });
}

std::optional<std::string> TFramedConnection::Overdue(TClock::time_point now) const {
  // A closing connection has its own deadline.
  if (FState != TState::Open) return std::nullopt;
  if (FLimits.FrameTimeout > 0 && FFrameWaitSince && now - *FFrameWaitSince > Seconds(FLimits.FrameTimeout))
    return "a frame begun " + SecondsText(FLimits.FrameTimeout) + " ago is still not whole";
  if (FLimits.SendTimeout > 0 && FWriting && now - FWriteStarted > Seconds(FLimits.SendTimeout))
    return "not reading: nothing taken for " + SecondsText(FLimits.SendTimeout);
  return std::nullopt;
}

void TFramedConnection::Send(std::string_view payload) {
  SendFrame(std::make_shared<const std::string>(wire::MakeFrame(payload)));
}

void TFramedConnection::SendFrame(std::shared_ptr<const std::string> frame) {
  if (FState != TState::Open) return;
  try {
    const size_t size = frame->size();
    FQueue.push_back(std::move(frame));
    FQueuedBytes += size;
    if (FQueuedBytes > FLimits.MaxQueue) {
      Abort("not reading: more than " + std::to_string(FLimits.MaxQueue) + " bytes waiting to be sent");
      return;
    }
    if (!FWriting) WriteMore();
  } catch (const std::exception& e) {
    Abort(std::string("cannot queue output: ") + e.what());
  }
}

void TFramedConnection::WriteMore() {
  FWriteBuffers.clear();
  size_t bytes = 0;
  for (const auto& f : FQueue) {
    if (FWriteBuffers.size() == GatherFrames || (bytes > 0 && bytes + f->size() > GatherBytes)) break;
    FWriteBuffers.emplace_back(f->data(), f->size());
    bytes += f->size();
  }
  const size_t frames = FWriteBuffers.size();
  asio::async_write(FSocket, FWriteBuffers,
                    [self = shared_from_this(), frames](const asio::error_code& ec, size_t) {
                      self->OnWritten(ec, frames);
                    });
  FWriting = true;
  FWriteStarted = TClock::now();
}

void TFramedConnection::OnWritten(const asio::error_code& ec, size_t frames) {
  FWriting = false;
  if (FState == TState::Closed) {
    FQueue.clear();
    return;
  }
  if (ec) {
    Close("write failed: " + ec.message());
    return;
  }
  for (size_t i = 0; i < frames; ++i) {
    FQueuedBytes -= FQueue.front()->size();
    FQueue.pop_front();
  }
  if (!FQueue.empty()) WriteMore();
  else if (FState == TState::Closing) FinishClosing();
}

void TFramedConnection::CloseAfterSending(std::string reason) {
  if (FState != TState::Open) return;
  FState = TState::Closing;
  FCloseReason = std::move(reason);
  SetDeadline(FLimits.CloseTimeout, FCloseReason);
  if (!FWriting) FinishClosing();
  // Input held back is no longer wanted, but the peer's end still has to be seen.
  ReadMore();
}

void TFramedConnection::FinishClosing() {
  // Everything is sent: say so to the peer and wait for its end (or the deadline).
  if (FSendShutDown) return;
  FSendShutDown = true;
  asio::error_code ec;
  FSocket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec) Close(FCloseReason);
}

void TFramedConnection::Abort(std::string reason) { Close(std::move(reason)); }

void TFramedConnection::Close(std::string reason) {
  if (FState == TState::Closed) return;
  FState = TState::Closed;
  asio::error_code ec;
  FSocket.close(ec);
  FDeadline.cancel();
  FInputPause.cancel();
  // A write in flight still points into the queue's frames; it ends (cancelled) before they go.
  if (!FWriting) FQueue.clear();
  FQueuedBytes = 0;
  asio::post(FSocket.get_executor(), [self = shared_from_this(), reason = std::move(reason)] {
    if (self->FHandler) self->FHandler->OnClosed(*self, reason);
  });
}

void TFramedConnection::SetDeadline(double seconds, std::string reason) {
  if (FState == TState::Closed) return;
  const unsigned generation = ++FDeadlineGeneration;
  FDeadline.expires_after(Seconds(seconds));
  FDeadline.async_wait([self = shared_from_this(), generation, reason = std::move(reason)](const asio::error_code& ec) {
    if (!ec && generation == self->FDeadlineGeneration) self->Close(reason);
  });
}

void TFramedConnection::ClearDeadline() {
  ++FDeadlineGeneration;
  FDeadline.cancel();
}

}  // namespace chatserver
