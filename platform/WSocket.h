// Asynchronous TCP client socket on the user-interface thread: WinSock's WSAAsyncSelect turns the
// socket's events into window messages for a hidden window of the socket's own, so connecting, reading
// and closing run as events from the ordinary message loop.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/Controls.h"
#include "platform/Types.h"

enum class TSocketState { wsClosed, wsConnecting, wsConnected };

class ESocketException : public std::runtime_error {
public:
  using runtime_error::runtime_error;
};

using TSessionEvent = std::function<void(TObject* Sender, uint16_t ErrCode)>;

// WinSock started for as long as the object lives. WinSock counts the starts itself, so every socket
// holds one and the library ends with the last.
class TWinSockLibrary {
public:
  TWinSockLibrary();
  TWinSockLibrary(const TWinSockLibrary&) = delete;
  TWinSockLibrary& operator=(const TWinSockLibrary&) = delete;
  ~TWinSockLibrary();
};

// One socket handle, owned: closed when the owner goes.
class TSocketHandle {
public:
  TSocketHandle() = default;
  explicit TSocketHandle(SOCKET s) : FSocket(s) {}
  TSocketHandle(TSocketHandle&& o) noexcept : FSocket(o.FSocket) { o.FSocket = INVALID_SOCKET; }
  TSocketHandle& operator=(TSocketHandle&& o) noexcept;
  TSocketHandle(const TSocketHandle&) = delete;
  TSocketHandle& operator=(const TSocketHandle&) = delete;
  ~TSocketHandle() { Reset(); }
  SOCKET Get() const { return FSocket; }
  bool Valid() const { return FSocket != INVALID_SOCKET; }
  void Reset();

private:
  SOCKET FSocket = INVALID_SOCKET;
};

class TWSocket : public TObject, public TGuarded {
public:
  TWSocket();
  // Closes without raising events.
  ~TWSocket() override;

  // Host name or dotted address.
  const std::string& Addr() const { return FAddr; }
  void SetAddr(const std::string& v) { FAddr = v; }
  // Port number or service name ("7000", "http").
  const std::string& Port() const { return FPort; }
  void SetPort(const std::string& v) { FPort = v; }
  // Only "tcp" is supported; Connect raises ESocketException for anything else.
  const std::string& Proto() const { return FProto; }
  void SetProto(const std::string& v) { FProto = v; }
  // Line mode is not supported: Connect raises ESocketException when it is set.
  bool LineMode() const { return FLineMode; }
  void SetLineMode(bool v) { FLineMode = v; }
  // SO_LINGER of the connection. Off (the system's graceful close) until set; on with 0 seconds makes
  // Close drop unsent data at once. The time-out is 0 to 65535 seconds.
  void SetLinger(bool on, int timeoutSeconds);

  TSocketState State() const { return FState; }
  // True when nothing SendStr queued is still waiting for the system.
  bool AllSent() const { return FSendOffset == FSendBuffer.size(); }
  // The connected peer's IPv4 address in dotted form; empty when there is no connection.
  std::string PeerAddr() const;
  // Bytes received and not read yet.
  unsigned long RcvdCount() const;
  // True while the data handler is offered what the peer sent before it closed: the closed event follows
  // as soon as the handler stops reading, so a handler that paces its reading should take it all now.
  bool PeerClosing() const { return FState == TSocketState::wsConnected && FClosingSession == FSession; }

  // Resolves Addr and Port and starts connecting (state wsConnecting); OnSessionConnected tells how it
  // ended. What the system rejects at once (unknown host or service, no socket) raises ESocketException
  // with the system's text and leaves the socket closed.
  void Connect();
  // When not closed: closes at once (unsent data goes as the linger setting says) and raises
  // OnSessionClosed(0) before returning. When closed: nothing.
  void Close();
  // Bytes read now (>0); 0 when none are waiting or the peer has closed; -1 on an error or when not
  // connected. Never blocks.
  int Receive(void* buffer, int length);
  // Everything readable now, at most 64 KiB a call (more raises OnDataAvailable again).
  std::string ReceiveStr();
  // Queues all of the data: what the system does not take now goes out as it takes more. Returns the
  // number of bytes queued, or -1 when not connected.
  int SendStr(const std::string& data);

  // Test seam: handles the peer's close now, as when WinSock reports it while received data still waits
  // (Windows may; Wine reports it only once everything was read). Nothing when not connected.
  void HandlePeerCloseNow() {
    if (FState == TSocketState::wsConnected) PeerClosed(0);
  }

  // ErrCode 0: connected. Otherwise the WinSock error (10061: refused), after which the socket closes
  // itself and raises OnSessionClosed(ErrCode).
  TSessionEvent OnSessionConnected;
  // Bytes are waiting; the handler reads them with Receive or ReceiveStr.
  TSessionEvent OnDataAvailable;
  // The connection ended (by the peer, an error, or Close); State() is wsClosed by then.
  TSessionEvent OnSessionClosed;

private:
  bool HandleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result);
  void SocketEvent(WORD event, uint16_t error);
  void ConnectDone(uint16_t error);
  void PeerClosed(uint16_t error);
  // Gives the system as much of the queue as it takes now.
  void SendQueued();
  void ApplyLinger(SOCKET s) const;
  // Drops the handle, the queue and the events already posted for it, raising nothing.
  void DropSocket();
  void DropPostedEvents();
  // DropSocket, then wsClosed and OnSessionClosed(error).
  void SessionClosed(uint16_t error);

  TWinSockLibrary FLibrary;  // first in, last out: the handle closes while WinSock still runs
  std::string FAddr;
  std::string FPort;
  std::string FProto = "tcp";
  bool FLineMode = false;
  bool FLingerOn = false;
  uint16_t FLingerSeconds = 0;
  TSocketState FState = TSocketState::wsClosed;
  unsigned FSession = 0;  // counts connections: a handler may close and connect anew inside an event
  unsigned FClosingSession = 0;  // the connection whose peer's close is being handled
  TSocketHandle FSocket;
  std::string FSendBuffer;  // bytes queued by SendStr; those before FSendOffset are sent
  size_t FSendOffset = 0;
  uint64_t FReceived = 0;  // bytes read so far: shows whether a handler took any
  TMessageWindow FWindow;
};
