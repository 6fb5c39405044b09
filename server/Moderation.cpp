/*
 * Carries out the moderator commands that arrive from chat connections and answers them through
 * the hub. Register ties command codes to handlers, which read their fields from the payload and
 * drop a request that lacks one before they look at rights. Authenticate sets s.Moderator, which
 * later commands and the ban list rely on, while message list requests prove the password anew.
 * Both go through CheckPassword, which counts failures per address and per connection and
 * continues in a step passed by the caller. Changes of stored lists that fail to save are reported
 * to the moderator.
 */
#include "Desks.h"

#include "Cp1251.h"
#include "Notices.h"

#include <cmath>
#include <ctime>

namespace chatserver {

namespace {

// "до 15.12.2025 18:30" in the server's local time, or "бессрочно".
std::string BanTerm(const TBan& ban) {
  // Zero marks a ban without end and has to be caught before the conversion, or it would be
  // printed as a date in 1970.
  if (ban.Expires == 0) return notices::BanForever;
  const std::time_t t = static_cast<std::time_t>(ban.Expires);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The format gives 16 characters and a terminating NUL, so 32 bytes hold it.
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &tm);
  return std::string(notices::BanUntil) + text;
}

}  // namespace

TModeration::TModeration(THub& hub, const TServerConfig& config, TBanList& bans, TMessageList& messages)
    : FHub(hub),
      FConfig(config),
      FAddressFailures(static_cast<uint32_t>(config.MaxPasswordAttemptsPerAddress), config.PasswordAttemptWindow),
      FBans(bans),
      FMessages(messages) {
  // An empty setting leaves FPassword disabled. A malformed one makes the TPasswordCheck
  // constructor throw, so this object is not created at all.
  if (!config.PasswordHash.empty()) FPassword = TPasswordCheck(config.PasswordHash);
  // Topics keep the order of the configured channels, because SetTopic indexes them by s.Channel.
  for (const auto& c : config.Channels) FTopics.push_back(c.Topic);
}

// Gives, for the reason "spam" and a ban without end, "*Вход закрыт: spam (бессрочно)".
std::string TModeration::RefusalText(const TBan& ban) {
  return notices::Banned + ban.Reason + " (" + BanTerm(ban) + ")";
}

void TModeration::Register(TDispatchTable& table) {
  // Turns a member function into a table entry. The entries hold this object's address, so the
  // table must not call them once the object is gone.
  const auto add = [&](const char* code, void (TModeration::*handler)(TSession&, std::string_view)) {
    table.Add(code, [this, handler](TSession& s, std::string_view p) { (this->*handler)(s, p); });
  };
  add("a", &TModeration::Authenticate);
  add("M", &TModeration::Announce);
  add("k", &TModeration::Kick);
  add("e", &TModeration::Ban);
  add("mt", &TModeration::SetTopic);
  add("ig", &TModeration::MessageListOpen);
  add("ia", &TModeration::MessageAdd);
  add("ie", &TModeration::MessageEdit);
  add("id", &TModeration::MessageDelete);
  // Closing the message list needs nothing here: the list is only ever sent on request.
  table.Add("iq", [](TSession&, std::string_view) {});
  add("fg", &TModeration::BanListOpen);
  add("fd", &TModeration::BanForgive);
  add("fq", &TModeration::BanListClose);
}

// Runs one of two steps once the password is judged: right, or, by way of Failed, wrong. A right
// password resets neither of the two failure counts.
void TModeration::CheckPassword(TSession& s, std::string_view candidate, TStep right, TStep wrong) {
  const std::string address = s.Link->PeerAddress();
  if (FAddressFailures.Full(address, FHub.Now())) {
    // Refused unchecked, the right password too: otherwise guessing would go on from many connections.
    FHub.LogRefusal("moderator password from " + Who(s) + " not checked: too many wrong ones from that address");
    // This refusal counts against the connection but is not added to the address's bucket, which
    // therefore goes on draining.
    Failed(s, wrong);
    return;
  }
  // The check owns copies of the digest and the candidate, so it needs neither this object nor the
  // payload behind the view when it runs. The session comes back as an argument of the callback
  // instead of being captured.
  FHub.Verify(
      s, [check = FPassword, candidate = std::string(candidate)] { return check.Matches(candidate); },
      [this, address, right = std::move(right), wrong = std::move(wrong)](TSession& s, bool matches) {
        if (matches) {
          right(s);
          return;
        }
        FAddressFailures.Add(address, FHub.Now());
        FHub.Log().Warn("wrong moderator password from " + Who(s));
        Failed(s, wrong);
      });
}

void TModeration::Failed(TSession& s, const TStep& wrong) {
  // The failure is counted before the comparison: with a limit of 3 the third wrong password
  // disconnects, and the wrong step is then skipped.
  if (++s.FailedPasswords >= FConfig.MaxPasswordAttempts) {
    FHub.Disconnect(s, "too many wrong moderator passwords");
    return;
  }
  // Authenticate names no wrong step, hence the test before the call.
  if (wrong) wrong(s);
}

void TModeration::Authenticate(TSession& s, std::string_view payload) {
  const auto password = proto::Tail(payload, 2);
  // A connection that already has rights is ignored here, so a repeated password costs no check
  // and no failure.
  if (!password || s.Moderator) return;
  // Tested before CheckPassword, because a disabled check matches nothing and the attempt would be
  // counted as a wrong password.
  if (!FPassword.Enabled()) {
    FHub.Log().Info(Who(s) + " sent a moderator password, but none is configured");
    return;
  }
  CheckPassword(s, *password, [this](TSession& s) {
    s.Moderator = true;
    FHub.Send(s, "A");
    FHub.Log().Info("moderator rights for " + Who(s));
  });
}

void TModeration::Announce(TSession& s, std::string_view payload) {
  const auto text = proto::Tail(payload, 2);
  if (!text || text->empty() || !RequireModerator(FHub, s)) return;
  FHub.Broadcast(s.Channel, proto::WithTail('M', *text));
}

void TModeration::Kick(TSession& s, std::string_view payload) {
  const auto id = proto::Field(payload, 2);
  if (!id || !RequireModerator(FHub, s)) return;
  // The search is given the moderator's own channel, so an id is looked up there and not across
  // the server.
  TSession* target = FindInChannel(FHub, s.Channel, *id);
  if (!target) {
    FHub.Notice(s, notices::NoSuchUser);
    return;
  }
  FHub.Log().Info(Who(s) + " kicks " + Who(*target));
  FHub.Disconnect(*target, "kicked by " + Who(s));
}

void TModeration::Ban(TSession& s, std::string_view payload) {
  const auto id = proto::Field(payload, 7);
  const auto reason = proto::Tail(payload, 2);
  if (!id || !reason || !RequireModerator(FHub, s)) return;
  TSession* target = FindInChannel(FHub, s.Channel, *id);
  if (!target) {
    FHub.Notice(s, notices::NoSuchUser);
    return;
  }
  const int64_t now = FHub.Now();
  // Part of a second is rounded up, so 0.01 minutes, or 0.6 seconds, become a ban of 1 second
  // instead of one that ends as it starts. A setting of 0 or less stores 0, which BanTerm shows as
  // endless.
  const int64_t expires = FConfig.BanMinutes > 0 ? now + static_cast<int64_t>(std::ceil(FConfig.BanMinutes * 60)) : 0;
  FHub.Log().Info(Who(s) + " bans " + Who(*target) + ": " + Printable(*reason));
  // A failed save is caught here so that the target is still disconnected below; the moderator is
  // told that the ban will not outlast a restart.
  try {
    FBans.Add(target->Person.Nickname, target->Link->PeerAddress(), *reason, now, expires);
  } catch (const std::exception& e) {
    FHub.Log().Error(e.what());
    FHub.Notice(s, notices::BanNotSaved);
  }
  FHub.Disconnect(*target, "banned by " + Who(s));
}

void TModeration::SetTopic(TSession& s, std::string_view payload) {
  const auto topic = proto::Tail(payload, 3);
  // Empty text is let through, unlike in Announce, and clears the topic.
  if (!topic || !RequireModerator(FHub, s)) return;
  FTopics.at(s.Channel) = *topic;
  FHub.Log().Info(Who(s) + " sets the topic: " + Printable(*topic));
  FHub.Broadcast(s.Channel, proto::WithTail("mT", *topic));
}

// ---- message list: every request carries the password ----

void TModeration::SendMessageList(TSession& s) { FHub.Send(s, proto::WithTail("Ig", FMessages.ListText())); }

// Wraps CheckPassword for the message list: a wrong password is answered with "If". With no
// password configured nothing matches, so the list stays closed.
void TModeration::WithListPassword(TSession& s, std::string_view password, TStep then) {
  CheckPassword(s, password, std::move(then), [this](TSession& s) { FHub.Send(s, "If"); });
}

void TModeration::MessageListOpen(TSession& s, std::string_view payload) {
  const auto password = proto::Tail(payload, 3);
  if (!password) return;
  WithListPassword(s, *password, [this](TSession& s) { SendMessageList(s); });
}

namespace {

// Runs a change of a persisted list; a failed write is told to the moderator.
template <typename F>
void Change(THub& hub, TSession& s, F change) {
  try {
    change();
  } catch (const std::exception& e) {
    hub.Log().Error(e.what());
    hub.Notice(s, notices::NotSaved);
  }
}

}  // namespace

void TModeration::MessageAdd(TSession& s, std::string_view payload) {
  const auto parts = proto::TwoTails(payload, 3, 8);
  if (!parts) return;
  WithListPassword(s, parts->first, [this, text = parts->second](TSession& s) {
    Change(FHub, s, [&] { FMessages.Add(text); });
    // Sent after a failed save as well, so the moderator sees what the list holds now.
    SendMessageList(s);
  });
}

void TModeration::MessageEdit(TSession& s, std::string_view payload) {
  const auto parts = proto::TwoTails(payload, 3, 8);
  const auto id = proto::Field(payload, 13);
  if (!parts || !id) return;
  WithListPassword(s, parts->first, [this, id = *id, text = parts->second](TSession& s) {
    Change(FHub, s, [&] { FMessages.Edit(id, text); });
    SendMessageList(s);
  });
}

void TModeration::MessageDelete(TSession& s, std::string_view payload) {
  const auto password = proto::Tail(payload, 3);
  const auto id = proto::Field(payload, 8);
  if (!password || !id) return;
  WithListPassword(s, *password, [this, id = *id](TSession& s) {
    Change(FHub, s, [&] { FMessages.Remove(id); });
    SendMessageList(s);
  });
}

// ---- ban list: for connections with moderator rights ----

void TModeration::SendBanList(TSession& s) {
  // The snapshot is rebuilt together with the text, in the same order: position 2 means
  // BanSnapshot[2] and the line pair 4 and 5. Changing one without the other would make BanForgive
  // lift the wrong ban.
  s.BanSnapshot.clear();
  std::vector<std::string> lines;
  for (const TBan* b : FBans.Active(FHub.Now())) {
    s.BanSnapshot.push_back(b->Id);
    lines.push_back(b->Nickname);
    lines.push_back(b->Reason + " (" + BanTerm(*b) + ")");
  }
  FHub.Send(s, proto::WithTail("Fg", proto::CrLines(lines)));
}

void TModeration::BanListOpen(TSession& s, std::string_view) {
  if (!s.Moderator) {
    FHub.Send(s, "Ff");
    return;
  }
  SendBanList(s);
}

void TModeration::BanForgive(TSession& s, std::string_view payload) {
  const auto position = proto::Field(payload, 3);
  if (!position) return;
  if (!s.Moderator) {
    FHub.Send(s, "Ff");
    return;
  }
  // Positions refer to the list this moderator was shown, which may be older than the list now.
  if (static_cast<size_t>(*position) < s.BanSnapshot.size()) {
    // With ids 4, 7 and 9 in the snapshot, position 1 lifts ban 7, even if ban 4 has expired since
    // and 7 now comes first.
    const uint64_t id = s.BanSnapshot[static_cast<size_t>(*position)];
    Change(FHub, s, [&] {
      if (FBans.Forgive(id)) FHub.Log().Info(Who(s) + " lifts ban " + std::to_string(id));
    });
  }
  // Sent whatever happened above; it also renews the snapshot, so the next position counts in the
  // list just shown.
  SendBanList(s);
}

// With the snapshot empty, a later position matches no ban until the list has been sent again.
void TModeration::BanListClose(TSession& s, std::string_view) { s.BanSnapshot.clear(); }

}  // namespace chatserver
