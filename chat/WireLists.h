// Readers of the replies that carry CR-ended lines: the moderator's lists ("Fg", "Ig"), a voting and
// its results ("Vg", "Vr") and the user count of the login window ("U"). They take the text the reply's
// offset field points at (ReadTail), read it in one pass however long it is, and keep no more rows than
// the window that shows them. Pure C++ on Windows-1251 byte strings; no Win32 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// One row of a moderator's list: the ban list shows "name : reason" and keeps no id; the message list
// shows the message and keeps its id for edits and deletes.
struct TListEntry {
  std::string Text;
  int32_t Id = 0;
};

struct TModerationList {
  bool Valid = false;
  std::vector<TListEntry> Entries;
};

// Pairs of CR-ended lines, at most maxEntries of them; a pair not ended by a CR ends the list. In the
// message list the second line of a pair is the message's id, one to five digits: any other id makes the
// whole list malformed (Valid false, no entries).
TModerationList ReadModerationList(std::string_view text, bool banList, size_t maxEntries);

struct TVotingDescription {
  bool Valid = false;
  int32_t Id = 0;
  std::string Question;
  std::vector<std::string> Options;
};

// CR-ended lines: the voting's id (one to five digits), the question, then the options, of which the
// first maxOptions are kept; what follows the last CR is dropped. Malformed without an id line.
TVotingDescription ReadVotingDescription(std::string_view text, size_t maxOptions);

struct TVoteResult {
  std::string Option;
  std::string Votes;  // shown as it is sent
};

struct TVoteResults {
  std::string Question;
  std::vector<TVoteResult> Rows;
};

// The question, then an option and its votes per two lines. Lines end with CR; the last one may end
// without, and a row cut off after its option has no votes text.
TVoteResults ReadVoteResults(std::string_view text);

// The channel number of every person online, one CR-ended entry each (the tail of "U"). Entries that
// are not one to nine decimal digits count for nobody; what follows the last CR is unfinished.
std::vector<int32_t> ReadChannelUsers(std::string_view list);

}  // namespace wire
