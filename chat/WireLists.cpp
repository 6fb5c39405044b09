#include "chat/WireLists.h"

#include "chat/Wire.h"

namespace wire {

namespace {

// Walks CR-ended lines by position: a reply of megabytes is read once, never shifted line by line.
class TLineCursor {
public:
  explicit TLineCursor(std::string_view text) : FText(text) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  // The next line if a CR ends it; false, with nothing consumed, when no CR is left.
  bool NextEnded(std::string_view& line) {
    const size_t cr = FText.find('\r', FPos);
    if (cr == std::string_view::npos) return false;
    line = FText.substr(FPos, cr - FPos);
    FPos = cr + 1;
    return true;
  }

  // As PopLine: up to the next CR, or all that is left when there is none ("" at the end).
  std::string_view Next() {
    std::string_view line;
    if (NextEnded(line)) return line;
    line = FText.substr(FPos);
    FPos = FText.size();
    return line;
  }

private:
  std::string_view FText;
  size_t FPos = 0;
};

// A channel number of the user list: decimal digits only.
bool ReadChannelNumber(std::string_view entry, int32_t& value) {
  if (entry.empty() || entry.size() > 9) return false;
  int32_t v = 0;
  for (char c : entry) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

}  // namespace

TModerationList ReadModerationList(std::string_view text, bool banList, size_t maxEntries) {
  TModerationList list;
  TLineCursor lines(text);
  std::string_view first, second;
  while (list.Entries.size() < maxEntries && lines.NextEnded(first) && lines.NextEnded(second)) {
    if (banList) {
      list.Entries.push_back({std::string(first) + " : " + std::string(second), 0});
      continue;
    }
    int32_t id = 0;
    if (!ParseId(second, id)) {
      list.Entries.clear();
      return list;
    }
    list.Entries.push_back({std::string(first), id});
  }
  list.Valid = true;
  return list;
}

TVotingDescription ReadVotingDescription(std::string_view text, size_t maxOptions) {
  TVotingDescription d;
  TLineCursor lines(text);
  std::string_view line;
  if (!lines.NextEnded(line) || !ParseId(line, d.Id)) return d;
  if (lines.NextEnded(line)) d.Question = std::string(line);
  while (d.Options.size() < maxOptions && lines.NextEnded(line)) d.Options.emplace_back(line);
  d.Valid = true;
  return d;
}

TVoteResults ReadVoteResults(std::string_view text) {
  TVoteResults r;
  TLineCursor lines(text);
  r.Question = std::string(lines.Next());
  while (!lines.AtEnd()) {
    TVoteResult row;
    row.Option = std::string(lines.Next());
    row.Votes = std::string(lines.Next());
    r.Rows.push_back(std::move(row));
  }
  return r;
}

std::vector<int32_t> ReadChannelUsers(std::string_view list) {
  std::vector<int32_t> channels;
  TLineCursor lines(list);
  std::string_view entry;
  while (lines.NextEnded(entry)) {
    int32_t channel = 0;
    if (ReadChannelNumber(entry, channel)) channels.push_back(channel);
  }
  return channels;
}

}  // namespace wire
