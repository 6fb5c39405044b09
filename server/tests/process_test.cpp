// The chatserver program itself: command line, the first line on stdout, signals, and the network
// features that send users to another server.
#include "Cp1251.h"
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// chatserver as a child process with its standard output and error in pipes.
class TChild {
public:
  // Both pipes are opened close-on-exec, so the program inherits only the copies dup2 makes as
  // descriptors 1 and 2. The parent then closes its write ends; otherwise it would never see the
  // end of the output.
  explicit TChild(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // execv wants an array of plain char pointers ending in a null pointer. The casts only
      // satisfy its signature, and the strings in args stay alive until the call.
      std::vector<char*> argv{const_cast<char*>(CHATSERVER_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(CHATSERVER_EXE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    FOut = out[0];
    FErr = err[0];
  }
  ~TChild() {
    // FPid is -1 once the child has been waited for. The test matters: kill with -1 would go to
    // every process the user may signal.
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      // SIGKILL cannot be caught, so this returns soon and leaves no zombie.
      Wait();
    }
    ::close(FOut);
    ::close(FErr);
  }
  // The first line of standard output, or "" when none comes in time.
  std::string FirstLine(int timeoutMs = 10000) {
    // Reads one byte at a time so that nothing after the newline is taken from the pipe. The time
    // limit applies to each byte, not to the whole line.
    std::string line;
    char c;
    pollfd p{FOut, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) > 0 && ::read(FOut, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Reads to the end of the pipe, which comes only when the child has exited, so call it for a
  // child that is finished or about to be.
  std::string Errors() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(FErr, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  // Only for a child not yet waited for, because Wait sets FPid to -1.
  void Signal(int sig) { ::kill(FPid, sig); }
  // Gives the exit code, or 128 plus the signal number as shells do: a child killed by SIGTERM
  // (15) gives 143.
  int Wait() {
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
};

// sample.ini with overrides appended: later keys win.
std::string SampleWith(const TTempDir& dir, const std::string& overrides) {
  // The state goes to the test's own folder, so runs do not influence each other. The overrides
  // come last and must begin with their own section header, or they would land in [pictures].
  return ReadFile(QUILLO_SERVER_SOURCE "/sample.ini") + "\n[server]\nStateFolder = " + dir.File("state") +
         "\n[pictures]\nFolder = " QUILLO_PICTURES "\n" + overrides;
}

}  // namespace

TEST(Process, AnnouncesItsPortMovesUsersOnSigusr1AndStopsOnSigterm) {
  TTempDir dir;
  // The configuration is UTF-8; clients get the name in Windows-1251.
  WriteFile(dir.File("server.ini"), SampleWith(dir, "[network]\nMoveTo = \xD0\x9F\xD0\xB8\xD1\x82\xD0\xB5\xD1\x80\nShedGrace = 0.2\n"));
  // Port 0 lets the system pick a free one, which only the first output line reveals. Waiting for
  // that line also means the server is ready for connections.
  TChild child({"--config", dir.File("server.ini"), "--port", "0"});
  const std::string line = child.FirstLine();
  ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line << child.Errors();
  const int port = std::stoi(line.substr(23));
  ASSERT_GT(port, 0);

  TTestClient user(static_cast<uint16_t>(port));
  user.Login(1, "Путник");
  child.Signal(SIGUSR1);
  // A notice in words comes first, then the "H" message with the name of the server to go to.
  EXPECT_EQ(user.ReceiveStarting("M").substr(0, 7), "M00007*");
  EXPECT_EQ(user.Receive(), "H00007Питер");
  EXPECT_TRUE(user.WaitClosed());  // still here after the grace time

  child.Signal(SIGTERM);
  // 0 and not 143: the signal is handled and the program ends by itself.
  EXPECT_EQ(child.Wait(), 0);
}

TEST(Process, ABadConfigurationStopsWithItsPlace) {
  TTempDir dir;
  // The faulty key is on the fourth line, the number the message must give. Exit code 1 stands for
  // a bad configuration, 2 for a wrong command line.
  WriteFile(dir.File("bad.ini"), "[channel0]\nName = A\n[server]\nPort = many\n");
  TChild child({"--config", dir.File("bad.ini")});
  // Waiting before reading works because the short message fits in the pipe; a long one would
  // block the child.
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(child.Errors().find("bad.ini:4: [server] Port must be a whole number"), std::string::npos);

  TChild usage({"--port", "1"});
  EXPECT_EQ(usage.Wait(), 2);
  EXPECT_NE(usage.Errors().find("usage: chatserver --config FILE"), std::string::npos);
}

TEST(Network, ShedAfterSendsUsersToTheOtherServerAndGraceEndsTheStayers) {
  TTestServer server([](chatserver::TServerConfig& c) {
    c.MoveTo = "Питер";
    c.ShedAfter = 0.5;
    c.ShedGrace = 0.2;
  });
  TTestClient stayer(server.Port()), mover(server.Port());
  stayer.Login(1, "Остаюсь");
  mover.Login(1, "Ухожу");
  // The notice of the second arrival shows that both are in the channel before the move.
  stayer.ReceiveStarting("W");
  EXPECT_EQ(mover.ReceiveStarting("H", 10000), "H00007Питер");
  EXPECT_EQ(stayer.ReceiveStarting("H", 10000), "H00007Питер");
  // The test clients do not act on "H", so after the grace time the server has to close both
  // connections.
  EXPECT_TRUE(stayer.WaitClosed());
  EXPECT_TRUE(mover.WaitClosed());
  EXPECT_EQ(server.UserCount(), 0u);
  // Newcomers after the shed are welcome.
  TTestClient late(server.Port());
  EXPECT_GT(late.Login(1, "Поздний").Id, 0);
}

TEST(Network, WithoutAServerToMoveToNobodyIsSentAway) {
  TTestServer server;
  TTestClient user(server.Port());
  user.Login(1, "Путник");
  // Calls Shed directly, as no timer is set up here. Without a target it must leave the users
  // alone and only log a warning.
  server.Call([](chatserver::TChatServer& s) { s.Shed(); });
  EXPECT_TRUE(user.Quiet());
  bool warned = false;
  for (const auto& l : server.LogLines()) warned |= l.find("MoveTo names no server") != std::string::npos;
  EXPECT_TRUE(warned);
}
