// Peers for tests of the client's connections over real sockets on 127.0.0.1: a scripted server that
// runs a script per accepted connection on a thread of its own, a port where nothing listens, and a
// listener that never answers a connection attempt.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Forms.h"

namespace quillotest {

class TWinSockUser {
public:
  TWinSockUser() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
  ~TWinSockUser() { WSACleanup(); }
  TWinSockUser(const TWinSockUser&) = delete;
  TWinSockUser& operator=(const TWinSockUser&) = delete;
};

class TSocketOwner {
public:
  explicit TSocketOwner(SOCKET s = INVALID_SOCKET) : FSocket(s) {}
  ~TSocketOwner() { Reset(); }
  TSocketOwner(TSocketOwner&& o) noexcept : FSocket(o.FSocket) { o.FSocket = INVALID_SOCKET; }
  TSocketOwner& operator=(TSocketOwner&& o) noexcept {
    if (this != &o) {
      Reset();
      FSocket = o.FSocket;
      o.FSocket = INVALID_SOCKET;
    }
    return *this;
  }
  TSocketOwner(const TSocketOwner&) = delete;
  TSocketOwner& operator=(const TSocketOwner&) = delete;
  SOCKET Get() const { return FSocket; }
  SOCKET Release() {
    const SOCKET s = FSocket;
    FSocket = INVALID_SOCKET;
    return s;
  }
  void Reset() {
    if (FSocket != INVALID_SOCKET) closesocket(FSocket);
    FSocket = INVALID_SOCKET;
  }

private:
  SOCKET FSocket;
};

inline sockaddr_in Loopback(unsigned short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A listening socket on 127.0.0.1 at a port the system picks.
inline TSocketOwner Listen(int backlog, unsigned short& port) {
  TSocketOwner s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in a = Loopback(0);
  if (s.Get() == INVALID_SOCKET || bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(s.Get(), backlog) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  int len = sizeof a;
  getsockname(s.Get(), reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

// One accepted connection as a script sees it (blocking, with time-outs so a script never hangs).
class TPeerConnection {
public:
  explicit TPeerConnection(TSocketOwner s) : FSocket(std::move(s)) {
    const DWORD timeout = 10000;
    setsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  }
  // Exactly n bytes; throws when the client closes or stays silent first.
  std::string Read(size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      char buffer[4096];
      const int want = static_cast<int>(std::min<size_t>(sizeof buffer, n - bytes.size()));
      const int got = recv(FSocket.Get(), buffer, want, 0);
      if (got <= 0) throw std::runtime_error("peer: the client closed or sent nothing (" + bytes + ")");
      bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
  }
  // Whatever one receive gets (waits for at least a byte); "" when the client closed.
  std::string ReadSome() {
    char buffer[4096];
    const int got = recv(FSocket.Get(), buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
  }
  // True when the client closes the connection within the time-out.
  bool WaitClosed() {
    for (;;) {
      char buffer[4096];
      const int got = recv(FSocket.Get(), buffer, sizeof buffer, 0);
      if (got == 0) return true;
      if (got < 0) return WSAGetLastError() == WSAECONNRESET;
    }
  }
  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const int n = send(FSocket.Get(), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n <= 0) throw std::runtime_error("peer: send failed");
      done += static_cast<size_t>(n);
    }
  }
  void Close() { FSocket.Reset(); }

private:
  TSocketOwner FSocket;
};

// Accepts connections one after another and runs the script on each, on its own thread. What a
// script throws is kept as a failure for the test to report.
class TScriptedPeer {
public:
  using TScript = std::function<void(TScriptedPeer& peer, TPeerConnection&, int connectionNo)>;
  explicit TScriptedPeer(TScript script, int connections = 1) : FScript(std::move(script)) {
    FListener = Listen(SOMAXCONN, FPort).Release();
    FThread = std::thread([this, connections] {
      for (int n = 0; n < connections; ++n) {
        TSocketOwner accepted(accept(FListener.load(), nullptr, nullptr));
        if (accepted.Get() == INVALID_SOCKET) break;
        TPeerConnection connection(std::move(accepted));
        try {
          FScript(*this, connection, n);
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> lock(FMutex);
          FFailures.push_back(e.what());
        }
        ++FServed;
      }
      StopListening();
      FFinished = true;
    });
  }
  ~TScriptedPeer() {
    StopListening();  // ends a waiting accept
    if (FThread.joinable()) FThread.join();
  }
  // From now on connection attempts are refused (a script may call it).
  void StopListening() {
    const SOCKET s = FListener.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
  }
  TScriptedPeer(const TScriptedPeer&) = delete;
  TScriptedPeer& operator=(const TScriptedPeer&) = delete;

  std::string Port() const { return std::to_string(FPort); }
  int Served() const { return FServed; }
  bool Finished() const { return FFinished; }
  std::vector<std::string> Failures() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FFailures;
  }

private:
  TWinSockUser FWinSock;
  TScript FScript;
  std::atomic<SOCKET> FListener{INVALID_SOCKET};
  unsigned short FPort = 0;
  std::thread FThread;
  std::atomic<int> FServed{0};
  std::atomic<bool> FFinished{false};
  mutable std::mutex FMutex;
  std::vector<std::string> FFailures;
};

// A port of 127.0.0.1 where nothing listens: a connection attempt is refused at once.
inline std::string RefusedPort() {
  TWinSockUser winsock;
  unsigned short port = 0;
  TSocketOwner s = Listen(1, port);
  return std::to_string(port);  // closed again here
}

// A listener whose queue is full: a connection attempt to it waits without an answer.
class TSilentListener {
public:
  TSilentListener() {
    FListener = Listen(0, FPort);
    for (int i = 0; i < 3; ++i) {
      TSocketOwner filler(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
      u_long nonBlocking = 1;
      ioctlsocket(filler.Get(), FIONBIO, &nonBlocking);
      sockaddr_in a = Loopback(FPort);
      connect(filler.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
      FFillers.push_back(std::move(filler));
    }
  }
  std::string Port() const { return std::to_string(FPort); }

private:
  TWinSockUser FWinSock;
  TSocketOwner FListener;
  unsigned short FPort = 0;
  std::vector<TSocketOwner> FFillers;
};

// Handles window messages until cond holds or the time is up; the result is cond's.
inline bool PumpUntil(const std::function<bool()>& cond, DWORD timeoutMs = 10000) {
  const DWORD start = GetTickCount();
  while (!cond()) {
    if (GetTickCount() - start > timeoutMs) return cond();
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// Waits for a condition without handling any message: the socket events that come meanwhile stay queued.
inline bool WaitWithoutPumping(const std::function<bool()>& cond, DWORD timeoutMs = 10000) {
  const DWORD start = GetTickCount();
  while (!cond()) {
    if (GetTickCount() - start > timeoutMs) return cond();
    Sleep(1);
  }
  return true;
}

}  // namespace quillotest
