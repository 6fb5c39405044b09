#include "platform/WSocket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// The socket window's messages.
constexpr UINT CM_SOCKETEVENT = 0xB020;  // WSAAsyncSelect's: wParam the socket, lParam event and error
// Must stay directly above CM_SOCKETEVENT: DropPostedEvents removes the two as one message range.
constexpr UINT CM_SENDFAILED = 0xB021;   // wParam the socket, lParam the WinSock error

constexpr size_t kReceiveStrLimit = 64 * 1024;
constexpr size_t kSendChunk = 64 * 1024;
// A send queue grown larger than this is given back once it has gone out.
constexpr size_t kKeptQueueCapacity = 64 * 1024;

ESocketException SocketError(int code) { return ESocketException(SystemErrorText(static_cast<unsigned long>(code))); }

// The first IPv4 address of a host and service.
sockaddr_in Resolve(const std::string& host, const std::string& service) {
  // The rest of the class works with sockaddr_in, so the lookup asks for IPv4 stream addresses
  // alone.
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  // Its result codes are WinSock's own (WSAHOST_NOT_FOUND, WSATYPE_NOT_FOUND, ...).
  int error = GetAddrInfoW(Cp1251ToWide(host).c_str(), Cp1251ToWide(service).c_str(), &hints, &found);
  if (error != 0) throw SocketError(error);
  // Frees the result list on every way out, the throw at the end included.
  std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> owner(found, &FreeAddrInfoW);
  for (const ADDRINFOW* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in address;
      std::memcpy(&address, a->ai_addr, sizeof address);
      return address;
    }
  }
  throw SocketError(WSAHOST_NOT_FOUND);
}

}  // namespace

TWinSockLibrary::TWinSockLibrary() {
  WSADATA data;
  // When this fails the constructor throws and the destructor never runs, so WSACleanup is called
  // once for each successful start.
  int error = WSAStartup(MAKEWORD(2, 2), &data);
  if (error != 0) throw SocketError(error);
}

TWinSockLibrary::~TWinSockLibrary() { WSACleanup(); }

// Closes the socket held so far before taking the other one. Without the self test, assigning an
// object to itself would close the very socket it should keep.
TSocketHandle& TSocketHandle::operator=(TSocketHandle&& o) noexcept {
  if (this != &o) {
    Reset();
    FSocket = o.FSocket;
    o.FSocket = INVALID_SOCKET;
  }
  return *this;
}

// Marking the handle invalid makes a second call harmless; otherwise it could close an unrelated
// socket that was given the same number.
void TSocketHandle::Reset() {
  if (FSocket == INVALID_SOCKET) return;
  closesocket(FSocket);
  FSocket = INVALID_SOCKET;
}

// ---------------------------------------------------------------------------------------------------------
// TWSocket

TWSocket::TWSocket()
    : FWindow([this](UINT msg, WPARAM w, LPARAM l, LRESULT& result) { return HandleMessage(msg, w, l, result); }) {}

// Done in the body because FWindow, the last member, is destroyed first, and emptying the message
// queue needs its handle.
TWSocket::~TWSocket() { DropSocket(); }

// The settings are remembered for later connections and applied at once to an open one. The range
// is that of the 16-bit field: 65536 would be stored as 0, which drops unsent data on closing. A
// rejected call changes nothing.
void TWSocket::SetLinger(bool on, int timeoutSeconds) {
  if (timeoutSeconds < 0 || timeoutSeconds > 65535)
    throw ESocketException("SetLinger: the time-out must be 0 to 65535 seconds");
  FLingerOn = on;
  FLingerSeconds = static_cast<uint16_t>(timeoutSeconds);
  if (FSocket.Valid()) ApplyLinger(FSocket.Get());
}

void TWSocket::ApplyLinger(SOCKET s) const {
  linger value{};
  value.l_onoff = FLingerOn ? 1 : 0;
  value.l_linger = FLingerSeconds;
  if (setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof value) == SOCKET_ERROR)
    throw SocketError(WSAGetLastError());
}

// Works on a local handle and changes the members only after the last step that can fail, so an
// exception leaves the object closed and ready for another try.
void TWSocket::Connect() {
  if (FState != TSocketState::wsClosed) throw ESocketException("Connect: the socket is still open");
  if (!AnsiSameText(FProto, "tcp")) throw ESocketException("Connect: protocol \"" + FProto + "\" is not supported");
  if (FLineMode) throw ESocketException("Connect: line mode is not supported");
  if (FAddr.empty()) throw ESocketException("Connect: no address given");
  if (FPort.empty()) throw ESocketException("Connect: no port given");
  sockaddr_in target = Resolve(FAddr, FPort);
  TSocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s.Valid()) throw SocketError(WSAGetLastError());
  try {
    ApplyLinger(s.Get());
    // This also makes the socket non-blocking.
    if (WSAAsyncSelect(s.Get(), FWindow.Handle(), CM_SOCKETEVENT, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) ==
        SOCKET_ERROR)
      throw SocketError(WSAGetLastError());
    // WSAEWOULDBLOCK is the normal answer of a non-blocking socket: connecting has begun and
    // FD_CONNECT will bring the outcome.
    if (connect(s.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) throw SocketError(error);
    }
  } catch (...) {
    // The handle is closed before the queue is emptied; in the other order WinSock could still
    // post an event after the emptying.
    s.Reset();
    DropPostedEvents();
    throw;
  }
  FSocket = std::move(s);
  ++FSession;
  FState = TSocketState::wsConnecting;
}

void TWSocket::Close() {
  if (FState != TSocketState::wsClosed) SessionClosed(0);
}

std::string TWSocket::PeerAddr() const {
  if (FState != TSocketState::wsConnected) return std::string();
  sockaddr_in peer{};
  int length = sizeof peer;
  if (getpeername(FSocket.Get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
    return std::string();
  // Formatted here: inet_ntoa's buffer is shared by the whole process.
  const auto* b = reinterpret_cast<const unsigned char*>(&peer.sin_addr);
  // The address is in network byte order, so the bytes are already in reading order: 7F 00 00 01
  // gives 127.0.0.1.
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

int TWSocket::Receive(void* buffer, int length) {
  if (FState != TSocketState::wsConnected) return -1;
  if (length <= 0) return 0;
  int n = recv(FSocket.Get(), static_cast<char*>(buffer), length, 0);
  if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  // PeerClosed compares this total before and after a handler runs to see whether it read
  // anything.
  FReceived += static_cast<uint64_t>(n);
  return n;
}

std::string TWSocket::ReceiveStr() {
  std::string data;
  char chunk[8192];
  while (data.size() < kReceiveStrLimit) {
    // The last read is cut to fit the limit: with 60000 bytes collected, at most 5536 more are
    // asked for.
    int n = Receive(chunk, static_cast<int>(std::min(sizeof chunk, kReceiveStrLimit - data.size())));
    if (n <= 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  return data;
}

int TWSocket::SendStr(const std::string& data) {
  if (FState != TSocketState::wsConnected) return -1;
  if (static_cast<uint64_t>(data.size()) > static_cast<uint64_t>(INT_MAX))
    throw ESocketException("SendStr: more than 2 GiB at once");
  // Drops what has already gone out, so a queue that never quite empties does not keep growing: of
  // 100 bytes with 60 sent, 40 stay.
  if (FSendOffset > 0) {
    FSendBuffer.erase(0, FSendOffset);
    FSendOffset = 0;
  }
  FSendBuffer += data;
  SendQueued();
  return static_cast<int>(data.size());
}

void TWSocket::SendQueued() {
  // Must go on until the queue is empty or the system refuses, because WinSock posts the next
  // FD_WRITE only after a refused send.
  while (FSendOffset < FSendBuffer.size()) {
    size_t chunk = std::min(FSendBuffer.size() - FSendOffset, kSendChunk);
    int sent = send(FSocket.Get(), FSendBuffer.data() + FSendOffset, static_cast<int>(chunk), 0);
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) return;  // FD_WRITE comes when the system takes more
      // The connection ends after the current message, not inside the caller's SendStr.
      FSendBuffer.clear();
      FSendOffset = 0;
      PostMessageW(FWindow.Handle(), CM_SENDFAILED, static_cast<WPARAM>(FSocket.Get()), error);
      return;
    }
    FSendOffset += static_cast<size_t>(sent);
  }
  // clear() keeps the memory, so a large buffer is swapped with an empty string to release it.
  if (FSendBuffer.capacity() > kKeptQueueCapacity) std::string().swap(FSendBuffer);
  FSendBuffer.clear();
  FSendOffset = 0;
}

unsigned long TWSocket::RcvdCount() const {
  if (!FSocket.Valid()) return 0;
  u_long n = 0;
  if (ioctlsocket(FSocket.Get(), FIONREAD, &n) == SOCKET_ERROR) return 0;
  return n;
}

bool TWSocket::HandleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg != CM_SOCKETEVENT && msg != CM_SENDFAILED) return false;
  result = 0;
  // Messages of an earlier socket are swallowed here. A new socket may get an old one's number,
  // which this test cannot tell apart, so DropPostedEvents is needed as well.
  if (FState == TSocketState::wsClosed || static_cast<SOCKET>(w) != FSocket.Get()) return true;
  if (msg == CM_SENDFAILED) SessionClosed(static_cast<uint16_t>(l));
  else SocketEvent(WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l));
  return true;
}

void TWSocket::SocketEvent(WORD event, uint16_t error) {
  switch (event) {
    case FD_CONNECT:
      if (FState == TSocketState::wsConnecting) ConnectDone(error);
      break;
    case FD_READ:
      if (FState == TSocketState::wsConnected) CallEvent(OnDataAvailable, this, error);
      break;
    case FD_WRITE:
      if (FState == TSocketState::wsConnected) SendQueued();
      break;
    case FD_CLOSE:
      PeerClosed(error);
      break;
  }
}

void TWSocket::ConnectDone(uint16_t error) {
  if (error == 0) {
    // Set before the event so that the handler can send at once. Nothing may touch the object
    // afterwards, as the handler may have freed it.
    FState = TSocketState::wsConnected;
    CallEvent(OnSessionConnected, this, error);
    return;
  }
  TAliveGuard alive(this);
  const unsigned session = FSession;
  CallEvent(OnSessionConnected, this, error);
  // The handler may have closed the socket (its closed event ran then), connected anew, or freed it.
  if (alive.Alive() && FSession == session && FState != TSocketState::wsClosed) SessionClosed(error);
}

void TWSocket::PeerClosed(uint16_t error) {
  TAliveGuard alive(this);
  const unsigned session = FSession;
  // What the peer sent before it closed is still readable: offer it while the handler takes some.
  FClosingSession = session;
  while (FState == TSocketState::wsConnected && RcvdCount() > 0) {
    uint64_t before = FReceived;
    CallEvent(OnDataAvailable, this, uint16_t{0});
    if (!alive.Alive() || FSession != session || FState == TSocketState::wsClosed) return;
    if (FReceived == before) break;
  }
  SessionClosed(error);
}

void TWSocket::SessionClosed(uint16_t error) {
  DropSocket();
  // The state is closed before the event, so the handler may call Connect again; that is also why
  // the event comes last.
  FState = TSocketState::wsClosed;
  CallEvent(OnSessionClosed, this, error);
}

void TWSocket::DropSocket() {
  FSocket.Reset();
  std::string().swap(FSendBuffer);
  FSendOffset = 0;
  DropPostedEvents();
}

void TWSocket::DropPostedEvents() {
  // WinSock posts nothing for a closed handle, but what it posted before is still queued.
  MSG msg;
  while (PeekMessageW(&msg, FWindow.Handle(), CM_SOCKETEVENT, CM_SENDFAILED, PM_REMOVE)) {
  }
}
