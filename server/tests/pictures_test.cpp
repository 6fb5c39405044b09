// The picture service on its own connection (pseudo-channel 30000), with hostile requests.
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

// Written out byte by byte: "w" and five numbers of five digits fill 26 bytes, so the first
// number, 27, points at the name.
const std::string PictureLogin = "w00027000000000030000" "00017" "PictureBot";

// Code and number take seven bytes, so the path starts at 8. Group and picture name are separated
// by a backslash.
std::string Request(const char* code, const std::string& path) { return std::string(code) + "00008" + path; }

class PictureServiceTest : public ::testing::Test {
protected:
  // The files must exist before the server is started on the folder. Two of them must never be
  // sent: one above the picture folder, and one inside it but not in any group.
  void SetUp() override {
    std::filesystem::create_directories(FRoot.File("pics/Images"));
    WriteFile(FRoot.File("pics/Images/cat.bmp"), "BMcat");
    WriteFile(FRoot.File("pics/Images/empty.bmp"), "");
    WriteFile(FRoot.File("secret.bmp"), "SECRET");
    WriteFile(FRoot.File("pics/secret.bmp"), "SECRET");
    server = std::make_unique<TTestServer>([this](chatserver::TServerConfig& c) { c.PictureFolder = FRoot.File("pics"); });
    bot = std::make_unique<TTestClient>(server->Port());
    bot->Send(PictureLogin);
  }
  TTempDir FRoot;
  std::unique_ptr<TTestServer> server;
  // Declared last so that it is destroyed first, then the server, and the folder only when nothing
  // uses it.
  std::unique_ptr<TTestClient> bot;
};

}  // namespace

TEST_F(PictureServiceTest, ListsNamesAndSendsPictures) {
  EXPECT_TRUE(bot->Quiet());  // no id, no list: the bot is nobody
  bot->Send("ggImages");
  EXPECT_EQ(bot->Receive(), "Ggcat.bmp\rempty.bmp\r");
  bot->Send("ggNoSuchGroup");
  EXPECT_EQ(bot->Receive(), "Gg");
  // Pictures are asked for by zero-based number. With two pictures, number 2 is past the end and
  // gives an empty name, not silence.
  for (int n = 0; n < 3; ++n) {
    bot->Send("gn00013" + wire::FormatNumber5(n) + "Images");
    EXPECT_EQ(bot->Receive(), std::string("Gn00008") + (n == 0 ? "cat.bmp" : n == 1 ? "empty.bmp" : "")) << n;
  }
  bot->Send(Request("gb", "Images\\cat.bmp"));
  EXPECT_EQ(bot->Receive(), "Gb00008BMcat");
  // An empty picture gets the same bare header as a refused one, so a client cannot tell them
  // apart.
  bot->Send(Request("gb", "Images\\empty.bmp"));
  EXPECT_EQ(bot->Receive(), "Gb00008");
}

TEST_F(PictureServiceTest, HostileNamesGetNothingAndTheServiceGoesOn) {
  // Parent steps with either slash, absolute paths, a drive letter, missing parts and nested
  // folders. Each must get exactly one empty answer, so that requests and answers stay in step.
  for (const std::string& path :
       {std::string("Images\\..\\..\\secret.bmp"), std::string("Images\\../../secret.bmp"), std::string("Images\\../secret.bmp"),
        "Images\\" + FRoot.File("secret.bmp"), std::string("Images\\/etc/passwd"), std::string("Images\\sub/cat.bmp"),
        std::string("Images\\sub\\cat.bmp"), std::string("Images\\"), std::string("Images\\.."), std::string("Images\\."),
        std::string("Images\\c:cat.bmp"), std::string("..\\secret.bmp"), std::string("\\secret.bmp"),
        std::string("Images"), std::string(""), std::string("Images/..\\secret.bmp")}) {
    bot->Send(Request("gb", path));
    EXPECT_EQ(bot->Receive(), "Gb00008") << path;
  }
  for (const char* group : {"..", "../pics/Images", "/", ""}) {
    bot->Send(std::string("gg") + group);
    EXPECT_EQ(bot->Receive(), "Gg") << group;
    bot->Send("gn00013" + wire::FormatNumber5(0) + group);
    EXPECT_EQ(bot->Receive(), "Gn00008") << group;
  }
  // A proper request on the same connection shows that none of the refusals ended or confused it.
  bot->Send(Request("gb", "Images\\cat.bmp"));
  EXPECT_EQ(bot->Receive(), "Gb00008BMcat");
}

// The kind of connection is fixed by its login. A chat line from the bot reaches nobody, and a
// picture request from a chat user gets no answer, not even the empty "Gg".
TEST_F(PictureServiceTest, PictureConnectionsCannotChatAndChatConnectionsGetNoPictures) {
  TTestClient user(server->Port());
  user.Login(1, "Человек");
  bot->Send(wire::BuildPublicLine(0, 0, 1, "PictureBot", "привет"));
  EXPECT_TRUE(user.Quiet());
  user.Send("ggImages");
  EXPECT_TRUE(user.Quiet());
}

TEST(PictureService, TheSamplePortraitsAreServed) {
  TTestServer server;
  TTestClient bot(server.Port());
  bot.Send(PictureLogin);
  bot.Send("ggImages");
  // Cuts off "Gg"; the names follow directly, without a position.
  const auto names = chatserver::proto::SplitCrLines(bot.Receive().substr(2));
  ASSERT_GE(names.size(), 3u);
  bot.Send(Request("gb", "Images\\" + names[0]));
  const std::string picture = bot.Receive();
  // Seven bytes of header and the first two of the picture. The next check compares the whole
  // picture with the file on disk.
  EXPECT_EQ(picture.substr(0, 9), "Gb00008BM");  // a Windows bitmap file
  EXPECT_EQ(picture.substr(7), ReadFile(std::string(QUILLO_PICTURES) + "/Images/" + names[0]));
}
