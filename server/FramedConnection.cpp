#include "FramedConnection.h"

#include <chrono>

namespace chatserver {

namespace {

constexpr size_t ReadChunk = 16 * 1024;
// One write hands the kernel at most this many queued frames or bytes, so a long queue of small
// chat lines goes out in few system calls.
constexpr size_t GatherFrames = 64;
constexpr size_t GatherBytes = 256 * 1024;

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

std::shared_ptr<TFramedConnection> TFramedConnection::Create(asio::ip::tcp::socket socket, const TLimits& limits,
                                                             THandler* handler) {
  return std::shared_ptr<TFramedConnection>(new TFramedConnection(std::move(socket), limits, handler));
}

TFramedConnection::TFramedConnection(asio::ip::tcp::socket socket, const TLimits& limits, THandler* handler)
    : FSocket(std::move(socket)),
      FDeadline(FSocket.get_executor()),
      FLimits(limits),
      FHandler(handler),
      FCutter(limits.MaxPayload),
      FReadBuffer(ReadChunk) {
  asio::error_code ec;
  FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
  const auto peer = FSocket.remote_endpoint(ec);
  FPeerAddress = ec ? std::string("?") : peer.address().to_string();
}

TFramedConnection::~TFramedConnection() {
  asio::error_code ec;
  FSocket.close(ec);
}

void TFramedConnection::Start() { ReadMore(); }

void TFramedConnection::ReadMore() {
  FSocket.async_read_some(asio::buffer(FReadBuffer),
                          [self = shared_from_this()](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); });
}

void TFramedConnection::OnRead(const asio::error_code& ec, size_t n) {
  if (FState == TState::Closed) return;
  if (ec) {
    if (FState == TState::Closing) Close(FCloseReason);
    else Close(ec == asio::error::eof ? "closed by the peer" : "read failed: " + ec.message());
    return;
  }
  // While closing, input is read only to see the peer's end; closing a socket with unread data
  // would reset the connection and could destroy what was sent last.
  if (FState == TState::Open) {
    FCutter.Append(FReadBuffer.data(), n);
    for (;;) {
      const auto status = FCutter.Next(FPayload);
      if (status == wire::TFrameCutter::TStatus::NeedMore) break;
      if (status == wire::TFrameCutter::TStatus::Error) {
        Abort("broken frame: " + FCutter.ErrorText());
        return;
      }
      if (FHandler) FHandler->OnPayload(*this, FPayload);
      if (FState != TState::Open) break;
    }
  }
  if (FState != TState::Closed) ReadMore();
}

void TFramedConnection::Send(std::string_view payload) {
  SendFrame(std::make_shared<const std::string>(wire::MakeFrame(payload)));
}

void TFramedConnection::SendFrame(std::shared_ptr<const std::string> frame) {
  if (FState != TState::Open) return;
  FQueuedBytes += frame->size();
  FQueue.push_back(std::move(frame));
  if (FQueuedBytes > FLimits.MaxQueue) {
    Abort("not reading: more than " + std::to_string(FLimits.MaxQueue) + " bytes waiting to be sent");
    return;
  }
  if (!FWriting) WriteMore();
}

void TFramedConnection::WriteMore() {
  FWriteBuffers.clear();
  size_t bytes = 0;
  for (const auto& f : FQueue) {
    if (FWriteBuffers.size() == GatherFrames || (bytes > 0 && bytes + f->size() > GatherBytes)) break;
    FWriteBuffers.emplace_back(f->data(), f->size());
    bytes += f->size();
  }
  FWriting = true;
  const size_t frames = FWriteBuffers.size();
  asio::async_write(FSocket, FWriteBuffers,
                    [self = shared_from_this(), frames](const asio::error_code& ec, size_t) {
                      self->OnWritten(ec, frames);
                    });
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
