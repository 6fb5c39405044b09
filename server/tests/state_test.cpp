// What the server keeps on disk (state files, message list, bans, votings) and the picture
// folder's listing.
#include "PictureLibrary.h"
#include "RecordFile.h"
#include "StateLists.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace chatserver;
using namespace testing_support;

namespace {

// A state file that can be read (it is missing) but not written: the place of its temporary copy
// is taken by a folder. (Permissions would not stop a test run as root.)
std::string Unwritable(const TTempDir& dir) {
  // A test can make the file writable again by removing this folder.
  std::filesystem::create_directories(dir.File("state.txt.tmp"));
  return dir.File("state.txt");
}

}  // namespace

// Saving writes a temporary file first and then puts it in place of the real one. If a link
// already has the temporary name, the save must still succeed, without writing to the file the
// link names.
TEST(RecordFile, NeverWritesThroughALinkWhereItsTemporaryFileGoes) {
  const std::vector<TRecord> records{{"Хулиган", "спам"}};
  // A link to a file elsewhere, and a dangling one naming a file that must not come to be.
  for (const bool dangling : {false, true}) {
    TTempDir dir, elsewhere;
    const std::string target = elsewhere.File("victim");
    if (!dangling) WriteFile(target, "precious");
    std::filesystem::create_symlink(target, dir.File("bans.txt.tmp"));
    const TRecordFile file(dir.File("bans.txt"), "bans");
    file.Save(records);
    EXPECT_EQ(file.Load(), records) << dangling;
    if (dangling) {
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      EXPECT_EQ(ReadFile(target), "precious");
    }
    // symlink_status looks at the link itself. Plain exists would follow a dangling link and
    // report nothing there even if it had been left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("bans.txt.tmp")))) << dangling;
  }
}

TEST(RecordFile, ALinkInPlaceOfTheFileIsRefusedAndReplacedNeverFollowed) {
  TTempDir dir, elsewhere;
  // What the link points to would even read as a state file.
  const std::string target = elsewhere.File("victim");
  // Header and record are well formed, so only the check for a link can make Load fail.
  WriteFile(target, "# chatserver bans 1\nchosen\tby\tsomebody\telse\n");
  std::filesystem::create_symlink(target, dir.File("bans.txt"));
  const TRecordFile file(dir.File("bans.txt"), "bans");
  try {
    file.Load();
    // Reached only if Load did not throw.
    ADD_FAILURE() << "read through the link";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("bans.txt: is a symbolic link"), std::string::npos) << e.what();
  }
  // Saving is allowed where loading is not: it replaces the link by a regular file and leaves the
  // target as it was.
  file.Save({{"a"}});
  EXPECT_EQ(ReadFile(target), "# chatserver bans 1\nchosen\tby\tsomebody\telse\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File("bans.txt"))));
  EXPECT_EQ(file.Load(), (std::vector<TRecord>{{"a"}}));
}

// Fields may hold bytes that also structure the file, such as tab, line feed and backslash, so
// these must be escaped on writing and restored on reading.
TEST(RecordFile, KeepsEveryByteOfEveryField) {
  TTempDir dir;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Includes a backslash followed by a letter t, which must not come back as a tab, empty fields,
  // and a record that is nothing but one empty field.
  const std::vector<TRecord> records{{all, "", "\\t"}, {"\t\n\r\\", "Ёжик"}, {""}};
  const TRecordFile file(dir.File("x.txt"), "test");
  // A missing file is not an error: Load returns no value, which is different from a list without
  // records.
  EXPECT_FALSE(file.Load());
  file.Save(records);
  EXPECT_EQ(file.Load(), records);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.txt.tmp")));
}

TEST(RecordFile, RefusesForeignOrDamagedFiles) {
  TTempDir dir;
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"# chatserver other 1\n", "not a chatserver test file"},
      {"", "empty file"},
      {"# chatserver test 1\nok\nbad \\q escape\n", ":3: damaged escape"},
      {"# chatserver test 1\nends with \\", ":2: damaged escape"},
  };
  for (const auto& c : cases) {
    WriteFile(dir.File("x.txt"), c.text);
    try {
      TRecordFile(dir.File("x.txt"), "test").Load();
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // A failed save is reported by an exception and not passed over.
  EXPECT_THROW(TRecordFile(Unwritable(dir), "test").Save({{"a"}}), std::runtime_error);
}

TEST(MessageList, EditsArePersistedAndIdsStayInFiveDigits) {
  TTempDir dir;
  const TRecordFile file(dir.File("messages.txt"), "messages");
  {
    // The empty text is skipped and takes no id, so the others get 1 and 2.
    TMessageList list(file, {"Первое", "", "Второе"});
    EXPECT_EQ(list.ListText(), "Первое\r1\rВторое\r2\r");
    EXPECT_TRUE(list.Remove(1));
    EXPECT_TRUE(list.Add("Третье\rс переводом"));  // the smallest free id, CR made a blank
    EXPECT_TRUE(list.Edit(2, "Второе!"));
    EXPECT_FALSE(list.Edit(7, "нет такого"));
    EXPECT_FALSE(list.Add(""));
    // The new message has the freed id 1 but stands at the end: the order is that of adding, not
    // of the ids.
    EXPECT_EQ(list.ListText(), "Второе!\r2\rТретье с переводом\r1\r");
  }
  TMessageList reloaded(file, {"Первое"});  // the file wins over the configured list
  EXPECT_EQ(reloaded.ListText(), "Второе!\r2\rТретье с переводом\r1\r");
  // The turn follows the list order, 2 then 1, and starts over after the last.
  EXPECT_EQ(reloaded.NextInTurn()->Id, 2);
  EXPECT_EQ(reloaded.NextInTurn()->Id, 1);
  EXPECT_EQ(reloaded.NextInTurn()->Id, 2);
}

// A saved list with no messages must differ from a missing file. Only the missing file brings in
// the configured messages; otherwise deleted ones would return at each start.
TEST(MessageList, AnEmptiedListStaysEmptyAfterARestart) {
  TTempDir dir;
  const TRecordFile file(dir.File("messages.txt"), "messages");
  {
    TMessageList list(file, {"Одно"});
    EXPECT_TRUE(list.Remove(1));
  }
  EXPECT_EQ(TMessageList(file, {"Одно"}).ListText(), "");
}

// A change must be on disk before it counts. When the write fails the exception reaches the caller
// and the list in memory stays as it was.
TEST(MessageList, AFailedWriteChangesNothing) {
  TTempDir dir;
  // Creating the list works even though its file cannot be written. The file is missing, so the
  // configured message is used.
  TMessageList list(TRecordFile(Unwritable(dir), "messages"), {"Одно"});
  EXPECT_THROW(list.Add("Два"), std::runtime_error);
  EXPECT_THROW(list.Remove(1), std::runtime_error);
  EXPECT_EQ(list.ListText(), "Одно\r1\r");
}

TEST(MessageList, StopsAtItsCapacity) {
  // A record file without a path: changes succeed with nothing kept on disk.
  TMessageList list(TRecordFile(), {});
  for (size_t i = 0; i < TMessageList::MaxMessages; ++i) ASSERT_TRUE(list.Add("m"));
  EXPECT_FALSE(list.Add("one too many"));
  // Nothing was removed, so the ids run from 1 without gaps and the last equals the capacity.
  EXPECT_EQ(list.Items().back().Id, static_cast<int32_t>(TMessageList::MaxMessages));
}

TEST(BanList, MatchesNamesWithoutCaseUntilTheBanEnds) {
  TTempDir dir;
  const TRecordFile file(dir.File("bans.txt"), "bans");
  {
    // The second argument decides whether addresses count as well as names; here only names do.
    TBanList bans(file, false);
    // The last two numbers are the start and the end in seconds. The ban holds at 1599 and is over
    // at 1600.
    bans.Add("Хулиган", "10.0.0.1", "спам", 1000, 1600);
    // An end of 0 means the ban never runs out.
    bans.Add("Вечный", "10.0.0.2", "навсегда", 1000, 0);
    EXPECT_TRUE(bans.Find("хУЛИГАН", "127.0.0.1", 1599));
    EXPECT_FALSE(bans.Find("Хулиган", "127.0.0.1", 1600));  // ended
    EXPECT_FALSE(bans.Find("Другой", "10.0.0.1", 1100));     // not by address
    EXPECT_TRUE(bans.Find("вечный", "x", 99999999));
    EXPECT_EQ(bans.Active(1100).size(), 2u);
  }
  // The same file opened with addresses counted. The address was saved even though the first list
  // did not use it, so the switch also affects older bans.
  TBanList reloaded(file, true);
  EXPECT_TRUE(reloaded.Find("Другой", "10.0.0.1", 1100));  // by address now
  const auto active = reloaded.Active(1100);
  ASSERT_EQ(active.size(), 2u);
  // Bans are listed in the order they were added.
  EXPECT_EQ(active[0]->Reason, "спам");
  EXPECT_TRUE(reloaded.Forgive(active[0]->Id));
  EXPECT_FALSE(reloaded.Find("Хулиган", "", 1100));
  // Reads the file afresh to show that forgiving was saved too and took only the one ban.
  EXPECT_EQ(TBanList(file, false).Active(1100).size(), 1u);
}

// The opposite of the message list: the failed write is reported, but the ban stays in force in
// memory, so a full disk does not let the banned person back in.
TEST(BanList, ABanHoldsEvenWhenItCannotBeWritten) {
  TTempDir dir;
  TBanList bans(TRecordFile(Unwritable(dir), "bans"), false);
  EXPECT_THROW(bans.Add("Хулиган", "a", "r", 0, 0), std::runtime_error);
  EXPECT_TRUE(bans.Find("Хулиган", "a", 1));
}

TEST(Votings, IdsKeepGrowingAcrossRestarts) {
  TTempDir dir;
  const TRecordFile file(dir.File("votings.txt"), "votings");
  int32_t first;
  {
    // The 2 is the number of channels; each has its own current voting or none.
    TVotings votings(file, 2);
    EXPECT_EQ(votings.Current(0), nullptr);
    first = votings.Start(0, "Чай?", {"Да", "Нет"}).Id;
    const TVoter voter("10.0.0.1", "Аня");
    // Options count from 0, so with two options 2 is the first invalid one. The refused attempts
    // here do not use up the voter's vote, as the same voter is counted afterwards.
    EXPECT_EQ(votings.Vote(0, first, 2, voter), TVoteResult::NoSuchOption);
    EXPECT_EQ(votings.Vote(0, first + 1, 0, voter), TVoteResult::NoSuchVoting);  // not the current voting
    EXPECT_EQ(votings.Vote(1, first, 0, voter), TVoteResult::NoSuchVoting);      // another channel
    EXPECT_EQ(votings.Vote(0, first, 1, voter), TVoteResult::Counted);
    // Counting a vote only changes memory. SaveVotes writes it, and until then the list reports
    // unsaved votes.
    EXPECT_TRUE(votings.HasUnsavedVotes());
    votings.SaveVotes();
    EXPECT_FALSE(votings.HasUnsavedVotes());
  }
  TVotings reloaded(file, 2);
  ASSERT_NE(reloaded.Current(0), nullptr);
  EXPECT_EQ(reloaded.Current(0)->Votes, (std::vector<uint32_t>{0, 1}));
  // The id must go on from the saved one, so a late vote for the old voting cannot be counted for
  // the new one.
  EXPECT_GT(reloaded.Start(0, "Кофе?", {"Да", "Нет"}).Id, first);
  EXPECT_EQ(reloaded.Current(0)->Votes, (std::vector<uint32_t>{0, 0}));
  EXPECT_TRUE(reloaded.Current(0)->Voters.empty());
}

TEST(Votings, IdsWrapWithinFiveDigits) {
  TTempDir dir;
  // A voting with id 99999, the largest five digits can show. The next would be 100000, so
  // numbering starts again at 1, not 0.
  WriteFile(dir.File("votings.txt"), "# chatserver votings 1\n0\t99999\tQ\t2\ta\tb\t0\t0\n");
  TVotings votings(TRecordFile(dir.File("votings.txt"), "votings"), 1);
  EXPECT_EQ(votings.Start(0, "Q2", {"a", "b"}).Id, 1);
}

TEST(Votings, OneVotePerNicknameInAnyCaseAndAddressKeptAcrossRestarts) {
  TTempDir dir;
  const TRecordFile file(dir.File("votings.txt"), "votings");
  // A file from before voters were kept: its voting goes on with nobody counted as a voter.
  WriteFile(file.Path(), "# chatserver votings 1\n0\t7\tЧай?\t2\tДа\tНет\t3\t4\n");
  // A voter is the pair of address and nickname, with case ignored for Cyrillic as well as Latin
  // letters. Four of the six votes count and two repeat an earlier voter.
  const struct {
    const char* nickname;
    const char* address;
    TVoteResult expected;
  } votes[] = {
      {"Ёжик", "10.0.0.1", TVoteResult::Counted},
      {"ёЖИК", "10.0.0.1", TVoteResult::AlreadyVoted},
      {"Ёжик", "10.0.0.2", TVoteResult::Counted},  // another computer, another voter
      {"Ёжики", "10.0.0.1", TVoteResult::Counted},
      {"Yozh", "10.0.0.1", TVoteResult::Counted},
      {"yOZH", "10.0.0.1", TVoteResult::AlreadyVoted},
  };
  // Each pass loads the file, votes once and saves, so a repeated voter is recognised only if the
  // voters themselves were stored.
  for (const auto& v : votes) {
    // A new list for each vote: the server may have restarted in between.
    TVotings votings(file, 1);
    EXPECT_EQ(votings.Vote(0, 7, 0, TVoter(v.address, v.nickname)), v.expected) << v.nickname << "@" << v.address;
    votings.SaveVotes();
  }
  TVotings reloaded(file, 1);
  ASSERT_NE(reloaded.Current(0), nullptr);
  // The old counts are kept: 3 + 4 counted votes for the first option make 7, and the second stays
  // at 4.
  EXPECT_EQ(reloaded.Current(0)->Votes, (std::vector<uint32_t>{7, 4}));
  // The seven votes from the old file have no known voters, so voters can be fewer than votes.
  EXPECT_EQ(reloaded.Current(0)->Voters.size(), 4u);
  for (const auto& v : votes)
    EXPECT_EQ(reloaded.Vote(0, 7, 1, TVoter(v.address, v.nickname)), TVoteResult::AlreadyVoted) << v.nickname;
  // The new form: the voters follow the counts, nicknames folded.
  EXPECT_EQ(ReadFile(file.Path()), "# chatserver votings 1\n0\t7\tЧай?\t2\tДа\tНет\t7\t4\t"
                                  "4\t10.0.0.1\tyozh\t10.0.0.1\tёжик\t10.0.0.1\tёжики\t10.0.0.2\tёжик\n");
  // Voters belong to one voting. A new one starts with none, and the same person may vote again,
  // once.
  const int32_t next = reloaded.Start(0, "Кофе?", {"Да", "Нет"}).Id;
  EXPECT_EQ(reloaded.Vote(0, next, 0, TVoter("10.0.0.1", "Ёжик")), TVoteResult::Counted);
  EXPECT_EQ(reloaded.Vote(0, next, 1, TVoter("10.0.0.1", "ЁЖИК")), TVoteResult::AlreadyVoted);
  EXPECT_EQ(reloaded.Current(0)->Votes, (std::vector<uint32_t>{1, 0}));
}

TEST(Votings, VotesThatCannotBeSavedYetStayCountedUntilTheFileCanBeWritten) {
  TTempDir dir;
  const std::string path = Unwritable(dir);
  // Written directly, which works because only the temporary name is blocked. The last 0 is the
  // number of voters.
  WriteFile(path, "# chatserver votings 1\n0\t7\tЧай?\t2\tДа\tНет\t0\t0\t0\n");
  TVotings votings(TRecordFile(path, "votings"), 1);
  const TVoter voter("10.0.0.1", "Аня");
  EXPECT_EQ(votings.Vote(0, 7, 0, voter), TVoteResult::Counted);
  // The failed save keeps the vote and the unsaved mark, so a later call can try again.
  EXPECT_THROW(votings.SaveVotes(), std::runtime_error);
  EXPECT_TRUE(votings.HasUnsavedVotes());
  // A new voting that cannot be saved leaves the old one with its unsaved vote.
  EXPECT_THROW(votings.Start(0, "Кофе?", {"Да", "Нет"}), std::runtime_error);
  // The replacement was given up as a whole: id, counts and voters are still those of the old
  // voting.
  EXPECT_EQ(votings.Current(0)->Id, 7);
  EXPECT_EQ(votings.Current(0)->Votes, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(votings.Vote(0, 7, 1, voter), TVoteResult::AlreadyVoted);
  // Removes the folder that blocked the temporary file. The next save must then write the waiting
  // vote without a new one being cast.
  std::filesystem::remove(path + ".tmp");
  votings.SaveVotes();
  EXPECT_FALSE(votings.HasUnsavedVotes());
  EXPECT_EQ(TVotings(TRecordFile(path, "votings"), 1).Current(0)->Votes, (std::vector<uint32_t>{1, 0}));
}

TEST(Votings, StopTakingVotersAtTheirCapacity) {
  // The third argument limits the voters of one voting, here to two.
  TVotings votings(TRecordFile(), 1, 2);
  const int32_t id = votings.Start(0, "Чай?", {"Да", "Нет"}).Id;
  EXPECT_EQ(votings.Vote(0, id, 0, TVoter("a", "Первый")), TVoteResult::Counted);
  EXPECT_EQ(votings.Vote(0, id, 1, TVoter("a", "Второй")), TVoteResult::Counted);
  EXPECT_EQ(votings.Vote(0, id, 1, TVoter("a", "Третий")), TVoteResult::TooManyVoters);
  // Having voted is checked before the limit, so an earlier voter gets the fitting answer even
  // when the voting is full.
  EXPECT_EQ(votings.Vote(0, id, 1, TVoter("a", "первый")), TVoteResult::AlreadyVoted);
  EXPECT_EQ(votings.Current(0)->Votes, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(votings.Current(0)->Voters.size(), 2u);
}

TEST(Votings, DamagedVotersAreDamagedFiles) {
  TTempDir dir;
  // Eight fields: channel, id, question, number of options, the two options and their two counts.
  // The number of voters comes ninth, and each voter adds an address and a nickname, so one voter
  // makes 9 + 2 = 11.
  const std::string head = "# chatserver votings 1\n0\t7\tQ\t2\ta\tb\t1\t0\t";
  // Besides wrong field counts, a voter with an empty address or nickname is refused, and so are
  // two who differ only in case, since they would be one voter counted twice.
  const struct {
    std::string voters;
    const char* expected;
  } cases[] = {
      {"x\n", "damaged number \"x\""},
      {"1\n", "has 9 fields, expected 11"},
      {"1\t10.0.0.1\n", "has 10 fields, expected 11"},
      {"1\t10.0.0.1\tАня\tлишнее\n", "has 12 fields, expected 11"},
      {"1\t10.0.0.1\tА\\ня\n", ":2: damaged escape"},
      {"1\t\tАня\n", "damaged voter"},
      {"1\t10.0.0.1\t\n", "damaged voter"},
      {"2\t10.0.0.1\tАня\t10.0.0.1\tаНЯ\n", "damaged voter"},
      {"3\ta\t1\tb\t2\tc\t3\n", "number 3 out of range"},  // more voters than a voting may hold
  };
  for (const auto& c : cases) {
    WriteFile(dir.File("votings.txt"), head + c.voters);
    try {
      // The limit of 2 matters for the last case: a voter number of 3 is rejected although the
      // fields for all three are there.
      TVotings(TRecordFile(dir.File("votings.txt"), "votings"), 1, 2);
      ADD_FAILURE() << c.voters;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.voters << ": " << e.what();
    }
  }
}

// ---- pictures ----

class PictureLibraryTest : public ::testing::Test {
protected:
  // Builds one example of each thing that must not be listed: another file type, a hidden file,
  // one that is too big, a folder with a picture's name and links out of the folder. The small
  // files contain their own names, which makes reads easy to check.
  void SetUp() override {
    std::filesystem::create_directories(FRoot.File("pics/Images"));
    std::filesystem::create_directories(FRoot.File("pics/Empty"));
    for (const char* name : {"b.bmp", "a.BMP", "notes.txt", ".hidden.bmp"}) WriteFile(FRoot.File("pics/Images/") + name, name);
    // 200 bytes, twice the limit of 100 the tests give the library.
    WriteFile(FRoot.File("pics/Images/big.bmp"), std::string(200, 'x'));
    WriteFile(FRoot.File("secret.bmp"), "SECRET");
    std::filesystem::create_directories(FRoot.File("pics/Images/folder.bmp"));
    std::filesystem::create_symlink(FRoot.File("secret.bmp"), FRoot.File("pics/Images/link.bmp"));
    // A whole group as a link to the folder that holds secret.bmp.
    std::filesystem::create_directory_symlink(FRoot.Path(), FRoot.File("pics/Outside"));
  }
  TTempDir FRoot;
};

TEST_F(PictureLibraryTest, ListsOnlyPlainBitmapFilesInOrder) {
  TPictureLibrary library(FRoot.File("pics"), 100);
  // The ending is accepted in either case and the names are sorted. The other five entries of the
  // folder are left out.
  EXPECT_EQ(library.Names("Images"), (std::vector<std::string>{"a.BMP", "b.bmp"}));
  // An empty group, a missing one and a linked one all give an empty list, not an error.
  EXPECT_TRUE(library.Names("Empty").empty());
  EXPECT_TRUE(library.Names("Missing").empty());
  EXPECT_TRUE(library.Names("Outside").empty());  // a linked group could lead anywhere
  EXPECT_EQ(library.Read("Images", "b.bmp"), "b.bmp");
  // A file added later shows up.
  WriteFile(FRoot.File("pics/Images/c.bmp"), "c");
  // Moves the folder's time on by a second, so that the change shows in it even where the file
  // system keeps only coarse times.
  std::filesystem::last_write_time(FRoot.File("pics/Images"),
                                   std::filesystem::last_write_time(FRoot.File("pics/Images")) + std::chrono::seconds(1));
  EXPECT_EQ(library.Names("Images").size(), 3u);
}

TEST_F(PictureLibraryTest, NeverReadsOutsideTheFolder) {
  TPictureLibrary library(FRoot.File("pics"), 100);
  // Some names try to leave the group, others are in it but would not be listed. Reading must
  // refuse both, so that leaving a picture out of the list also keeps it from being sent.
  const struct {
    std::string group, name;
  } hostile[] = {
      {"Images", "../../secret.bmp"}, {"Images", "../secret.bmp"}, {"Images", FRoot.File("secret.bmp")},
      {"Images", "x/../../secret.bmp"}, {"Images", "..\\..\\secret.bmp"}, {"Images", ""}, {"Images", "."},
      {"Images", ".."}, {"Images", "c:secret.bmp"}, {"Images", "link.bmp"}, {"Images", "big.bmp"},
      {"Images", "notes.txt"}, {"Images", "folder.bmp"}, {"Images", "a.bmp\r"}, {"..", "secret.bmp"},
      {"Outside", "secret.bmp"}, {"", "secret.bmp"}, {"Images/..", "secret.bmp"}, {"/", "secret.bmp"},
  };
  for (const auto& h : hostile) EXPECT_FALSE(library.Read(h.group, h.name)) << h.group << " / " << h.name;
  // Both slashes, the colon and line breaks are refused on every platform, as are empty and
  // dot-only names.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "a\rb", "a\nb"}) EXPECT_FALSE(IsPlainName(bad)) << bad;
  // Blanks, Cyrillic letters and a dot inside the name are fine.
  EXPECT_TRUE(IsPlainName("Кот 2.bmp"));
}
