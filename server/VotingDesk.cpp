/*
 * Answers four voting requests, each for the channel the sender is in, and sees to it that counted
 * votes get written. Starting a voting saves it at once and then announces it to the channel. A
 * vote is counted in memory and arms a timer, whose save covers the votes that came in meanwhile;
 * a failed save arms it again. Stop ends the timer and makes a last attempt.
 */
#include "Desks.h"

#include "Cp1251.h"
#include "Notices.h"

namespace chatserver {

// The handlers keep a pointer to this desk, so it must exist for as long as the table may call
// them.
void TVotingDesk::Register(TDispatchTable& table) {
  table.Add("vn", [this](TSession& s, std::string_view p) { Start(s, p); });
  table.Add("vG", [this](TSession& s, std::string_view p) { Describe(s, p); });
  table.Add("vD", [this](TSession& s, std::string_view p) { Vote(s, p); });
  table.Add("vR", [this](TSession& s, std::string_view p) { Results(s, p); });
}

void TVotingDesk::Start(TSession& s, std::string_view payload) {
  const auto text = proto::Tail(payload, 3);
  if (!text || !RequireModerator(FHub, s)) return;
  std::vector<std::string> lines = proto::SplitCrLines(*text);
  std::vector<std::string> options;
  for (size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].empty()) options.push_back(lines[i]);  // a stray blank line is no option
  // The first line is the question: "Tea?", "Yes", "", "No" makes a voting with two options.
  // Emptiness is tested first because lines[0] needs a line to exist.
  if (lines.empty() || lines[0].empty() || options.size() < 2) {
    FHub.Notice(s, notices::BadVoting);
    return;
  }
  // Start would throw for this as well, but the catch below would then tell the sender that saving
  // had failed.
  if (options.size() > TVotings::MaxOptions) {
    FHub.Notice(s, notices::TooManyOptions);
    return;
  }
  try {
    const TVoting& v = FVotings.Start(s.Channel, lines[0], std::move(options));
    FHub.Log().Info(Who(s) + " starts voting " + std::to_string(v.Id) + ": " + Printable(v.Question));
  } catch (const std::exception& e) {
    FHub.Log().Error(e.what());
    FHub.Notice(s, notices::NotSaved);
    return;
  }
  // Sent after the save has worked, so nobody hears of a voting that was undone.
  FHub.Broadcast(s.Channel, "Vn");
}

void TVotingDesk::Describe(TSession& s, std::string_view) {
  const TVoting* v = FVotings.Current(s.Channel);
  if (!v) {
    FHub.Send(s, "Vf");
    return;
  }
  std::vector<std::string> lines{std::to_string(v->Id), v->Question};
  lines.insert(lines.end(), v->Options.begin(), v->Options.end());
  FHub.Send(s, proto::WithTail("Vg", proto::CrLines(lines)));
}

void TVotingDesk::Vote(TSession& s, std::string_view payload) {
  const auto option = proto::Field(payload, 3), id = proto::Field(payload, 8);
  if (!option || !id) return;
  // The voter's identity comes from the connection and the session, not from the payload.
  const TVoteResult result = FVotings.Vote(s.Channel, *id, *option, TVoter(s.Link->PeerAddress(), s.Person.Nickname));
  switch (result) {
    case TVoteResult::Counted:
      FHub.Send(s, "Vd");
      ScheduleSave();
      break;
    case TVoteResult::NoSuchVoting: FHub.Notice(s, notices::VotingOver); break;
    case TVoteResult::AlreadyVoted: FHub.Notice(s, notices::AlreadyVoted); break;
    case TVoteResult::NoSuchOption: FHub.Notice(s, notices::NoSuchOption); break;
    case TVoteResult::TooManyVoters:
      FHub.Log().Warn("voting " + std::to_string(*id) + " is full; the vote of " + Who(s) + " is refused");
      FHub.Notice(s, notices::TooManyVoters);
      break;
  }
}

void TVotingDesk::ScheduleSave() {
  // One timer at a time, and a new vote does not push it back: a steady stream of votes could
  // otherwise put off the save without end.
  if (FSaveScheduled || FStopped) return;
  FSaveScheduled = true;
  FSaveTimer.expires_after(SaveDelay);
  FSaveTimer.async_wait([this](const asio::error_code& ec) {
    if (ec) return;  // cancelled: Stop saves
    // Lowered before saving, or the retry in the next line would be turned away by the guard.
    FSaveScheduled = false;
    if (!SaveVotes()) ScheduleSave();  // the votes stay counted; the next try may find the disk back
  });
}

// Turns the exception into a result, so a failed write does not escape into the event loop from
// the timer's handler.
bool TVotingDesk::SaveVotes() {
  try {
    FVotings.SaveVotes();
    return true;
  } catch (const std::exception& e) {
    FHub.Log().Error(std::string("votes not saved yet: ") + e.what());
    return false;
  }
}

void TVotingDesk::Stop() {
  // Set before the cancel: a handler already due may still run without an error, and this keeps it
  // from arming the timer again.
  FStopped = true;
  FSaveTimer.cancel();
  FSaveScheduled = false;
  SaveVotes();
}

void TVotingDesk::Results(TSession& s, std::string_view) {
  const TVoting* v = FVotings.Current(s.Channel);
  if (!v) {
    FHub.Notice(s, notices::NoVoting);
    return;
  }
  std::vector<std::string> lines{v->Question};
  for (size_t i = 0; i < v->Options.size(); ++i) {
    lines.push_back(v->Options[i]);
    // Votes runs parallel to Options, giving lines such as "Tea?", "Yes", "3", "No", "1".
    lines.push_back(std::to_string(v->Votes[i]));
  }
  FHub.Send(s, proto::WithTail("Vr", proto::CrLines(lines)));
}

}  // namespace chatserver
