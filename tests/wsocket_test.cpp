// The TCP client socket over real connections on 127.0.0.1, each peer a script on a thread of the test
// program. Events arrive from the message loop, which the tests pump until what they wait for happened.
#include "platform/WSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"

namespace {

using quillotest::PumpUntil;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;

// What the socket's events said, in order, and what its data handler read.
struct TEventLog {
  std::vector<std::string> Events;
  std::string Received;
  std::vector<TSocketState> StatesWhenClosed;

  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : Events) n += e == event;
    return n;
  }
  bool Closed() const { return !StatesWhenClosed.empty(); }
};

// Records every event of a socket; the data handler reads everything with ReceiveStr.
void Record(TWSocket& socket, TEventLog& log) {
  socket.OnSessionConnected = [&log](TObject*, uint16_t error) { log.Events.push_back("connected " + std::to_string(error)); };
  socket.OnDataAvailable = [&log, &socket](TObject*, uint16_t) {
    log.Events.push_back("data");
    log.Received += socket.ReceiveStr();
  };
  socket.OnSessionClosed = [&log, &socket](TObject*, uint16_t error) {
    log.Events.push_back("closed " + std::to_string(error));
    log.StatesWhenClosed.push_back(socket.State());
  };
}

void ConnectTo(TWSocket& socket, const std::string& port) {
  socket.SetAddr("127.0.0.1");
  socket.SetPort(port);
  socket.Connect();
}

void ExpectPeerOk(const TScriptedPeer& peer) {
  EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); })) << "the peer's script did not finish";
  for (const std::string& failure : peer.Failures()) ADD_FAILURE() << failure;
}

// Bytes that show where they stand: a shifted or dropped block shows as a mismatch.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return s;
}

class WSocketTest : public ::testing::Test {
protected:
  void TearDown() override { Application->ProcessMessages(); }
};

TEST_F(WSocketTest, ConnectsAndExchangesBytesBothWays) {
  TScriptedPeer peer([](TScriptedPeer&, TPeerConnection& c, int) {
    if (c.Read(7) != "hello\r\n") throw std::runtime_error("peer: wrong greeting");
    c.Send("\xCF\xF0\xE8\xE2\xE5\xF2");  // "Привет" in 1251: bytes above 0x7F pass unchanged
    if (!c.WaitClosed()) throw std::runtime_error("peer: the client did not close");
  });
  TWSocket socket;
  TEventLog log;
  Record(socket, log);
  ConnectTo(socket, peer.Port());
  EXPECT_EQ(socket.State(), TSocketState::wsConnecting);
  ASSERT_TRUE(PumpUntil([&] { return socket.State() == TSocketState::wsConnected; }));
  EXPECT_EQ(socket.SendStr("hello\r\n"), 7);
  ASSERT_TRUE(PumpUntil([&] { return log.Received.size() >= 6; }));
  EXPECT_EQ(log.Received, "\xCF\xF0\xE8\xE2\xE5\xF2");
  socket.Close();
  EXPECT_EQ(socket.State(), TSocketState::wsClosed);
  ExpectPeerOk(peer);
  ASSERT_GE(log.Events.size(), 3u);
  EXPECT_EQ(log.Events.front(), "connected 0");
  EXPECT_EQ(log.Events.back(), "closed 0");
  EXPECT_EQ(log.Count("closed 0"), 1);
  EXPECT_EQ(log.StatesWhenClosed, std::vector<TSocketState>{TSocketState::wsClosed});
  EXPECT_EQ(socket.SendStr("late"), -1) << "nothing is queued on a closed socket";
}

TEST_F(WSocketTest, RefusedConnectReportsTheErrorThenCloses) {
  const std::string port = quillotest::RefusedPort();
  TWSocket socket;
  TEventLog log;
  Record(socket, log);
  ConnectTo(socket, port);
  ASSERT_TRUE(PumpUntil([&] { return log.Closed(); }));
  EXPECT_EQ(log.Events, (std::vector<std::string>{"connected 10061", "closed 10061"}));
  EXPECT_EQ(log.StatesWhenClosed, std::vector<TSocketState>{TSocketState::wsClosed});
  EXPECT_EQ(socket.State(), TSocketState::wsClosed);
}

TEST_F(WSocketTest, WhatTheSystemRejectsAtOnceRaisesWithItsText) {
  struct TCase {
    const char* Name;
    std::string Addr, Port, Proto;
    bool LineMode;
    int SystemError;  // the error whose system text is the message; 0: a text of our own
  };
  const TCase cases[] = {
      {"unknown host", "no-such-host.invalid", "7000", "tcp", false, WSAHOST_NOT_FOUND},
      {"unknown service", "127.0.0.1", "no-such-service", "tcp", false, WSATYPE_NOT_FOUND},
      {"udp", "127.0.0.1", "7000", "udp", false, 0},
      {"line mode", "127.0.0.1", "7000", "tcp", true, 0},
      {"no address", "", "7000", "tcp", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWSocket socket;
    TEventLog log;
    Record(socket, log);
    socket.SetAddr(c.Addr);
    socket.SetPort(c.Port);
    socket.SetProto(c.Proto);
    socket.SetLineMode(c.LineMode);
    try {
      socket.Connect();
      ADD_FAILURE() << "Connect did not raise";
    } catch (const ESocketException& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      if (c.SystemError) {
        EXPECT_EQ(e.what(), SystemErrorText(c.SystemError));
      }
    }
    EXPECT_EQ(socket.State(), TSocketState::wsClosed);
    Application->ProcessMessages();
    EXPECT_TRUE(log.Events.empty());
  }
}

TEST_F(WSocketTest, ServiceNamesAndHostNamesResolve) {
  // "localhost" comes from the hosts file; no name server is asked.
  TScriptedPeer peer([](TScriptedPeer&, TPeerConnection& c, int) { c.Send("ok"); });
  TWSocket socket;
  TEventLog log;
  Record(socket, log);
  socket.SetAddr("localhost");
  socket.SetPort(peer.Port());
  socket.Connect();
  ASSERT_TRUE(PumpUntil([&] { return log.Closed(); }));
  EXPECT_EQ(log.Events.front(), "connected 0");
  EXPECT_EQ(log.Received, "ok");
  ExpectPeerOk(peer);
}

TEST_F(WSocketTest, DataTheSenderLeftBehindComesBeforeTheClose) {
  // The peer sends and closes at once; a handler that reads little at a time still gets it all before
  // the closed event.
  struct TCase {
    const char* Name;
    int ReadSize;  // 0: ReceiveStr
  };
  const TCase cases[] = {{"ReceiveStr", 0}, {"3 bytes per event", 3}};
  const std::string message = Pattern(5000, 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& conn, int) { conn.Send(message); });
    TWSocket socket;
    TEventLog log;
    Record(socket, log);
    std::string dataWhenClosed;
    socket.OnDataAvailable = [&](TObject*, uint16_t) {
      if (c.ReadSize == 0) {
        log.Received += socket.ReceiveStr();
        return;
      }
      char buffer[16];
      int n = socket.Receive(buffer, c.ReadSize);
      if (n > 0) log.Received.append(buffer, static_cast<size_t>(n));
    };
    socket.OnSessionClosed = [&](TObject*, uint16_t error) {
      log.Events.push_back("closed " + std::to_string(error));
      log.StatesWhenClosed.push_back(socket.State());
      dataWhenClosed = log.Received;
    };
    ConnectTo(socket, peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return log.Closed(); }));
    EXPECT_EQ(dataWhenClosed.size(), message.size());
    EXPECT_TRUE(dataWhenClosed == message);
    EXPECT_EQ(log.Count("closed 0"), 1);
    EXPECT_EQ(log.StatesWhenClosed, std::vector<TSocketState>{TSocketState::wsClosed});
    ExpectPeerOk(peer);
  }
}

TEST_F(WSocketTest, AReaderThatPausedIsOfferedEverythingWhenTheCloseComesWithDataWaiting) {
  const std::string message = Pattern(5000, 2);
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& conn, int) {
    conn.Send(message);
    conn.WaitClosed();
  });
  TWSocket socket;
  TEventLog log;
  Record(socket, log);
  // Reads only when told that the peer has closed: a reader whose budget is spent.
  std::vector<bool> closing;
  std::string dataWhenClosed;
  socket.OnDataAvailable = [&](TObject*, uint16_t) {
    closing.push_back(socket.PeerClosing());
    if (!socket.PeerClosing()) return;
    char buffer[700];
    const int n = socket.Receive(buffer, sizeof buffer);
    if (n > 0) log.Received.append(buffer, static_cast<size_t>(n));
  };
  socket.OnSessionClosed = [&](TObject*, uint16_t error) {
    log.Events.push_back("closed " + std::to_string(error));
    EXPECT_FALSE(socket.PeerClosing());
    dataWhenClosed = log.Received;
  };
  ConnectTo(socket, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return !closing.empty(); }));
  ASSERT_TRUE(quillotest::WaitWithoutPumping([&] { return socket.RcvdCount() == message.size(); }));
  EXPECT_EQ(closing, std::vector<bool>(closing.size(), false)) << "an ordinary read event";
  const size_t ordinary = closing.size();

  socket.HandlePeerCloseNow();
  EXPECT_TRUE(dataWhenClosed == message) << dataWhenClosed.size() << " of " << message.size() << " bytes";
  EXPECT_EQ(closing.size() - ordinary, (message.size() + 699) / 700);
  EXPECT_EQ(std::vector<bool>(closing.begin() + static_cast<std::ptrdiff_t>(ordinary), closing.end()),
            std::vector<bool>(closing.size() - ordinary, true));
  EXPECT_EQ(socket.State(), TSocketState::wsClosed);
  Application->ProcessMessages();
  EXPECT_EQ(log.Count("closed 0"), 1);
  ExpectPeerOk(peer);
}

TEST_F(WSocketTest, CloseRaisesTheClosedEventOnce) {
  struct TCase {
    const char* Name;
    bool WhileConnecting;
  };
  const TCase cases[] = {{"while connecting", true}, {"while connected", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    quillotest::TSilentListener silent;  // a connection attempt to it waits without an answer
    TScriptedPeer peer([](TScriptedPeer&, TPeerConnection& conn, int) {
      if (!conn.WaitClosed()) throw std::runtime_error("peer: the client did not close");
    });
    TWSocket socket;
    TEventLog log;
    Record(socket, log);
    ConnectTo(socket, c.WhileConnecting ? silent.Port() : peer.Port());
    if (!c.WhileConnecting) {
      ASSERT_TRUE(PumpUntil([&] { return socket.State() == TSocketState::wsConnected; }));
    }
    EXPECT_EQ(socket.State(), c.WhileConnecting ? TSocketState::wsConnecting : TSocketState::wsConnected);
    socket.Close();
    EXPECT_EQ(log.Count("closed 0"), 1) << "raised before Close returns";
    socket.Close();  // closed already: nothing
    if (c.WhileConnecting) peer.StopListening();
    else ExpectPeerOk(peer);

    // Whatever the old connection left queued stays unheard: a new one on the same object starts clean.
    TScriptedPeer next([](TScriptedPeer&, TPeerConnection& conn, int) { conn.Send("fresh"); });
    ConnectTo(socket, next.Port());
    ASSERT_TRUE(PumpUntil([&] { return log.Count("closed 0") == 2; }));
    ExpectPeerOk(next);
    const std::vector<std::string> expected = c.WhileConnecting
        ? std::vector<std::string>{"closed 0", "connected 0", "data", "closed 0"}
        : std::vector<std::string>{"connected 0", "closed 0", "connected 0", "data", "closed 0"};
    EXPECT_EQ(log.Events, expected);
    EXPECT_EQ(log.Received, "fresh");
  }
}

TEST_F(WSocketTest, ReadEventsQueuedBeforeACloseAreIgnored) {
  std::atomic<bool> clientClosed{false};
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& c, int) {
    c.Send(Pattern(2000, 3));
    c.WaitClosed();
    clientClosed = true;
  });
  TWSocket socket;
  TEventLog log;
  Record(socket, log);
  // Reading one byte of many makes WinSock post the next read event at once; the close right after
  // leaves it waiting in the queue.
  socket.OnDataAvailable = [&](TObject*, uint16_t) {
    log.Events.push_back("data");
    char byte;
    socket.Receive(&byte, 1);
    socket.Close();
  };
  ConnectTo(socket, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return log.Closed(); }));
  ASSERT_TRUE(PumpUntil([&] { return clientClosed.load(); }));
  Application->ProcessMessages();
  EXPECT_EQ(log.Events, (std::vector<std::string>{"connected 0", "data", "closed 0"}));
  ExpectPeerOk(peer);
}

TEST_F(WSocketTest, TwoConnectionsKeepTheirDataApart) {
  auto echoPeer = [](TScriptedPeer&, TPeerConnection& c, int) {
    // Echoes what comes, in whatever pieces it comes, until the client closes.
    for (std::string piece = c.ReadSome(); !piece.empty(); piece = c.ReadSome()) c.Send(piece);
  };
  TScriptedPeer peerA(echoPeer), peerB(echoPeer);
  TWSocket a, b;
  TEventLog logA, logB;
  Record(a, logA);
  Record(b, logB);
  ConnectTo(a, peerA.Port());
  ConnectTo(b, peerB.Port());
  ASSERT_TRUE(PumpUntil([&] {
    return a.State() == TSocketState::wsConnected && b.State() == TSocketState::wsConnected;
  }));
  const std::string toA = Pattern(30000, 11), toB = Pattern(20000, 97);
  // Interleaved writes: both connections carry data at the same time.
  for (size_t at = 0; at < toA.size(); at += 1000) {
    a.SendStr(toA.substr(at, 1000));
    if (at < toB.size()) b.SendStr(toB.substr(at, 1000));
  }
  ASSERT_TRUE(PumpUntil([&] { return logA.Received.size() >= toA.size() && logB.Received.size() >= toB.size(); }));
  EXPECT_TRUE(logA.Received == toA);
  EXPECT_TRUE(logB.Received == toB);
  a.Close();
  b.Close();
  ExpectPeerOk(peerA);
  ExpectPeerOk(peerB);
}

TEST_F(WSocketTest, LargeSendToASlowReaderArrivesWholeAndInOrder) {
  // On loopback the system's buffers take about 4 MiB at once; twice that makes the socket keep the rest
  // and send it as the reader makes room.
  const std::string data = Pattern(8 << 20, 5);
  std::atomic<bool> startReading{false};
  std::string arrived;
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& c, int) {
    // Reads nothing until the client has queued everything, so the system's buffers fill up.
    while (!startReading) Sleep(1);
    arrived = c.Read(data.size());
  });
  TWSocket socket;
  TEventLog log;
  Record(socket, log);
  ConnectTo(socket, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return socket.State() == TSocketState::wsConnected; }));
  EXPECT_EQ(socket.SendStr(data), static_cast<int>(data.size()));
  EXPECT_FALSE(socket.AllSent()) << "the system took everything at once: the queue was not exercised";
  startReading = true;
  ASSERT_TRUE(PumpUntil([&] { return peer.Finished(); }, 30000));
  EXPECT_TRUE(socket.AllSent());
  ASSERT_EQ(arrived.size(), data.size());
  EXPECT_TRUE(arrived == data) << "bytes lost, doubled or out of order";
  ExpectPeerOk(peer);
}

TEST_F(WSocketTest, HandlerMayDestroyTheSocket) {
  // The object goes inside its own event; nothing may touch it afterwards, and nothing more is heard.
  enum class TWhen { Connected, Data, Closed, RefusedConnect };
  struct TCase {
    const char* Name;
    TWhen When;
  };
  const TCase cases[] = {{"OnSessionConnected", TWhen::Connected},
                         {"OnDataAvailable", TWhen::Data},
                         {"OnSessionClosed", TWhen::Closed},
                         {"OnSessionConnected with an error", TWhen::RefusedConnect}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedPeer peer([](TScriptedPeer&, TPeerConnection& conn, int) {
      try {
        conn.Send(Pattern(3000, 9));
        conn.Send(Pattern(3000, 10));
      } catch (const std::exception&) {
        // The client may be gone before the second piece: a reset connection is what it leaves.
      }
    });
    auto socket = std::make_unique<TWSocket>();
    std::vector<std::string> events;
    auto destroyIn = [&](TWhen when, const char* name) {
      events.push_back(name);
      if (c.When == when) socket.reset();
    };
    socket->OnSessionConnected = [&](TObject*, uint16_t error) {
      destroyIn(error ? TWhen::RefusedConnect : TWhen::Connected, "connected");
    };
    socket->OnDataAvailable = [&](TObject*, uint16_t) {
      socket->ReceiveStr();  // the close is told only once everything is read
      destroyIn(TWhen::Data, "data");
    };
    socket->OnSessionClosed = [&](TObject*, uint16_t) { destroyIn(TWhen::Closed, "closed"); };
    ConnectTo(*socket, c.When == TWhen::RefusedConnect ? quillotest::RefusedPort() : peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return !socket; }));
    const size_t heard = events.size();
    // The peer's remaining data and its close find no socket.
    if (c.When != TWhen::RefusedConnect) ExpectPeerOk(peer);
    else peer.StopListening();
    Application->ProcessMessages();
    EXPECT_EQ(events.size(), heard) << "an event after the socket was destroyed";
    EXPECT_EQ(events.back(), c.When == TWhen::Data ? "data" : c.When == TWhen::Closed ? "closed" : "connected");
  }
}

TEST_F(WSocketTest, HandlerMayCloseInsideEveryEvent) {
  struct TCase {
    const char* Name;
    bool InConnected, InData;
  };
  const TCase cases[] = {{"OnSessionConnected", true, false}, {"OnDataAvailable", false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedPeer peer([](TScriptedPeer&, TPeerConnection& conn, int) {
      conn.Send("data");
      conn.WaitClosed();
    });
    TWSocket socket;
    TEventLog log;
    Record(socket, log);
    socket.OnSessionConnected = [&](TObject*, uint16_t error) {
      log.Events.push_back("connected " + std::to_string(error));
      if (c.InConnected) socket.Close();
    };
    socket.OnDataAvailable = [&](TObject*, uint16_t) {
      log.Events.push_back("data");
      if (c.InData) socket.Close();
    };
    ConnectTo(socket, peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return log.Closed(); }));
    ExpectPeerOk(peer);
    Application->ProcessMessages();
    EXPECT_EQ(log.Count("closed 0"), 1);
    EXPECT_EQ(log.Count("data"), c.InData ? 1 : 0);
    EXPECT_EQ(log.Events.back(), "closed 0");
  }
}

TEST_F(WSocketTest, LingerTimeOutOutsideItsRangeIsRefused) {
  TWSocket socket;
  EXPECT_THROW(socket.SetLinger(true, -1), ESocketException);
  EXPECT_THROW(socket.SetLinger(true, 65536), ESocketException);
  EXPECT_NO_THROW(socket.SetLinger(true, 0));
}

}  // namespace
