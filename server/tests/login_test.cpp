// Logging in, the people-present list, leaving, refusals, the "Z" rule and the user-count probe.
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace testing_support;

namespace {

// Channel 1 of sample.ini has no topic, so nothing follows the list.
constexpr int32_t Quiet = 1;

// A payload that does not decode is reported with its text, but the test goes on with whatever
// fields came out.
wire::TPresent Present(const std::string& payload) {
  const auto w = wire::ReadPresent(payload);
  EXPECT_TRUE(w.Valid) << payload;
  return w;
}

}  // namespace

TEST(Login, NewcomerGetsIdThenEveryonePresentAndOthersSeeTheArrival) {
  TTestServer server;
  TTestClient anna(server.Port());
  const auto a = anna.Login(Quiet, "Аня", 7, 2);
  ASSERT_EQ(a.Present.size(), 1u);  // the newcomer is listed too, last
  EXPECT_TRUE(a.Forget);

  // Connects only once Anna's login is complete, which fixes the order of the list below: Anna
  // first, Boris last.
  TTestClient boris(server.Port());
  const auto b = boris.Login(Quiet, "Боря", 9, 4);
  EXPECT_NE(a.Id, b.Id);
  for (int32_t id : {a.Id, b.Id}) {
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 65535);
  }
  // An ASSERT, since the lines below index entries 0 and 1.
  ASSERT_EQ(b.Present.size(), 2u);
  const auto first = Present(b.Present[0]);
  EXPECT_EQ(first.Id, a.Id);
  EXPECT_EQ(first.Name, "Аня");
  EXPECT_EQ(first.Portrait, 7);
  EXPECT_EQ(first.Colour, 2);
  // List entries never count as just arrived, not even the newcomer's own. That mark is kept for
  // the notice sent to people who were there before.
  EXPECT_FALSE(first.JustArrived());
  EXPECT_FALSE(Present(b.Present[1]).JustArrived());

  const auto arrival = Present(anna.Receive());
  EXPECT_TRUE(arrival.JustArrived());
  EXPECT_EQ(arrival.Id, b.Id);
  EXPECT_EQ(arrival.Name, "Боря");
  EXPECT_EQ(arrival.Portrait, 9);
  EXPECT_EQ(arrival.Colour, 4);
  EXPECT_TRUE(boris.Quiet());
}

TEST(Login, PeopleInOtherChannelsAreNotListed) {
  TTestServer server;
  TTestClient anna(server.Port());
  anna.Login(Quiet, "Аня");
  TTestClient boris(server.Port());
  // The one entry is Boris himself; Anna sits in channel 1.
  EXPECT_EQ(boris.Login(2, "Боря").Present.size(), 1u);
  EXPECT_EQ(boris.Receive(), "mT00008Снег, лыжи и горячий чай");  // channel 2's topic
  EXPECT_TRUE(anna.Quiet());
}

TEST(Login, LeavingIsAnnouncedWithThePersonsDetails) {
  TTestServer server;
  TTestClient anna(server.Port());
  anna.Login(Quiet, "Аня");
  // Declared outside the block because the closing brace destroys the client, and that hang-up is
  // the departure under test.
  int32_t borisId;
  {
    TTestClient boris(server.Port());
    borisId = boris.Login(Quiet, "Боря", 3, 5).Id;
    // Has to be taken off first, or the Receive after the block would return the arrival in place
    // of the departure.
    anna.Receive();  // the arrival
  }
  const auto left = wire::ReadLeft(anna.Receive());
  ASSERT_TRUE(left.Valid);
  EXPECT_EQ(left.Id, borisId);
  EXPECT_EQ(left.Name, "Боря");
  EXPECT_EQ(left.Portrait, 3);
  EXPECT_EQ(left.Colour, 5);
  EXPECT_EQ(server.UserCount(), 1u);
}

TEST(Login, ColourIsKeptWithinTheSixNameColours) {
  TTestServer server;
  TTestClient anna(server.Port());
  // Colours run from 0 to 5, so the 9 asked for comes back as 5. The newcomer's own entry is the
  // last in the list.
  EXPECT_EQ(Present(anna.Login(Quiet, "Аня", 0, 9).Present.back()).Colour, 5);
}

TEST(Login, RefusalsExplainThemselvesAndClose) {
  TTestServer server([](chatserver::TServerConfig& c) { c.MaxNickLength = 10; });
  // Stays logged in throughout: the last case asks for this name with the case of each letter
  // swapped, so it is refused only if the comparison ignores case, in Cyrillic too. The too-long
  // name has 15 letters against a limit of 10.
  TTestClient holder(server.Port());
  holder.Login(Quiet, "Занято");
  const struct {
    int32_t channel;
    std::string nickname;
    const char* notice;
  } cases[] = {
      {3, "Гость", "M00007*На этом сервере нет канала"},
      {29999, "Гость", "M00007*На этом сервере нет канала"},
      {Quiet, "", "M00007*Введите имя"},
      {Quiet, "ОченьДлинноеИмя", "M00007*Слишком длинное имя"},
      {Quiet, "зАНЯТО", "M00007*Это имя уже занято"},
  };
  for (const auto& c : cases) {
    TTestClient guest(server.Port());
    guest.Send(wire::BuildLogin(0, 0, c.channel, c.nickname));
    const std::string notice = guest.Receive();
    // Compares only the beginning, so a notice may go on after the words given in the table.
    EXPECT_EQ(notice.compare(0, std::strlen(c.notice), c.notice), 0) << notice;
    EXPECT_TRUE(guest.WaitClosed()) << c.notice;
  }
  EXPECT_TRUE(holder.Quiet());  // refused guests are never announced
  EXPECT_EQ(server.UserCount(), 1u);
}

TEST(Login, TheSameNameMayBeUsedInAnotherChannelOrWhenAllowed) {
  TTestServer server([](chatserver::TServerConfig& c) { c.UniqueNicknames = false; });
  TTestClient a(server.Port()), b(server.Port());
  a.Login(Quiet, "Близнец");
  // Both twins are in one channel, so it is the switched-off UniqueNicknames that lets the second
  // in.
  EXPECT_GT(b.Login(Quiet, "Близнец").Id, 0);
}

TEST(Login, AFullServerRefuses) {
  TTestServer server([](chatserver::TServerConfig& c) { c.MaxUsers = 2; });
  // All three connect before anyone logs in: MaxUsers counts people, so the third is turned away
  // at its login, not at the door.
  TTestClient a(server.Port()), b(server.Port()), c(server.Port());
  a.Login(Quiet, "Один");
  b.Login(Quiet, "Два");
  c.Send(wire::BuildLogin(0, 0, Quiet, "Три"));
  // Position 6 is right behind the "M00007" header, where the notice has to begin.
  EXPECT_EQ(c.ReceiveStarting("M").find("*Сервер переполнен"), 6u);
  EXPECT_TRUE(c.WaitClosed());
}

TEST(Login, NothingCountsBeforeTheLoginAndSilenceEndsTheConnection) {
  TTestServer server([](chatserver::TServerConfig& c) { c.LoginTimeout = 0.3; });
  TTestClient watcher(server.Port());
  // Logged in, so the login timeout no longer concerns it, and present to hear the early line
  // should that be passed on.
  watcher.Login(Quiet, "Наблюдатель");
  TTestClient early(server.Port());
  early.Send(wire::BuildPublicLine(0, 0, 1, "Ранний", "слышно?"));
  early.Send("a00007quillo-moderator");
  EXPECT_TRUE(watcher.Quiet());
  EXPECT_TRUE(early.WaitClosed());  // no login in time
}

TEST(Login, ForgetIsSentUnlessTheSamePersonReturnsSoonToTheSameChannel) {
  TTestServer server;
  // Watchers see each departure, so the next login comes after the server has noted it.
  TTestClient quiet(server.Port()), winter(server.Port());
  quiet.Login(Quiet, "Наблюдатель");
  winter.Login(2, "Наблюдатель");
  winter.ReceiveStarting("mT");
  // The client is destroyed on return, so each visit is a login followed at once by a departure.
  // The watcher in that channel must see the "L" before the next visit starts, or the server might
  // not yet know that Аня left.
  const auto visit = [&](int32_t channel) {
    TTestClient a(server.Port());
    const bool forget = a.Login(channel, "Аня").Forget;
    return forget;
  };
  EXPECT_TRUE(visit(Quiet));  // nobody left lately
  quiet.ReceiveStarting("L");
  EXPECT_FALSE(visit(Quiet));  // back at once: the ids it remembers still name the same people
  quiet.ReceiveStarting("L");
  EXPECT_TRUE(visit(2));  // another channel: its ids mean other people
  winter.ReceiveStarting("L");
  // The visit before was to channel 2 as well, so only the 301 seconds passed can turn the answer
  // to true.
  server.AdvanceClock(301);
  EXPECT_TRUE(visit(2));  // back too late
}

TEST(Probe, CountsEveryUserByChannelAndCloses) {
  TTestServer server;
  TTestClient a(server.Port()), b(server.Port()), c(server.Port());
  a.Login(0, "А");
  b.Login(2, "Б");
  c.Login(0, "В");
  TTestClient probe(server.Port());
  probe.Send("w00027000000000030004" "00017" "checking users");
  const std::string reply = probe.Receive();
  ASSERT_EQ(reply.substr(0, 6), "U00007");
  // A multiset, because channel 0 must appear twice and the order of the users is left open.
  std::multiset<std::string> channels;
  for (const auto& line : chatserver::proto::SplitCrLines(reply.substr(6))) channels.insert(line);
  EXPECT_EQ(channels, (std::multiset<std::string>{"0", "0", "2"}));
  // Even the last line ends in a carriage return; it is a terminator, not a separator.
  EXPECT_EQ(reply.back(), '\r');
  EXPECT_TRUE(probe.WaitClosed());
  EXPECT_EQ(server.UserCount(), 3u);  // the probe is nobody
}

TEST(Probe, AnEmptyServerAnswersAnEmptyList) {
  TTestServer server;
  TTestClient probe(server.Port());
  probe.Send("w00027000000000030004" "00017" "checking users");
  // With nobody to list, the reply is the bare header, without a carriage return.
  EXPECT_EQ(probe.Receive(), "U00007");
  EXPECT_TRUE(probe.WaitClosed());
}
