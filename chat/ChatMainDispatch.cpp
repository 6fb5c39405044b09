// What the server sends on the chat connection: the conversation (lines, arrivals, departures), the
// user's id and the other clients' status, and the server's notices and replies.
#include <windows.h>

#include <algorithm>

#include "chat/ChatMain.h"
#include "chat/WireLists.h"
#include "logview/VLURL.h"
#include "platform/Text.h"
#include "windows/BriefFrm.h"
#include "windows/PrivateFrm.h"
#include "windows/VotingFrm.h"

namespace {

// Text styles of the log.
constexpr int kStylePublic = 0;
constexpr int kStyleNotice = 1;
// Private lines and failed private messages share this style; only the notice added beside them
// differs.
constexpr int kStylePrivate = 2;
constexpr int kStyleLink = 4;
constexpr int kStyleICQ = 5;
// Also used for the headings and vote counts in the voting results.
constexpr int kStyleOwnName = 12;
// For server messages whose text begins with '*'.
constexpr int kStyleItalicNotice = 13;
constexpr int kParaCentred = 1;

// The tag of the rules around a private line: opening a private talk looks for it.
constexpr intptr_t kPrivateRuleTag = 1;
// The voting mark among the menu pictures.
constexpr int kVotingPicture = 3;

// The time of day in the user's long time format.
std::string LongTimeText() {
  wchar_t buffer[64];
  // The count returned includes the closing null, hence n - 1: "14:05:09" returns 9 and yields 8
  // characters. A failure returns 0 and gives an empty string.
  const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, 64);
  return n > 1 ? WideToCp1251(std::wstring(buffer, static_cast<size_t>(n - 1))) : std::string();
}

}  // namespace

// A number outside the picture list becomes the last picture: with 10 pictures, both -1 and 12
// give 9. An empty list gives 0, so the result is never negative.
int TfrmChat::ClampPortrait(int portrait) const {
  const int count = dm.il.Count();
  return portrait < 0 || portrait >= count ? std::max(count - 1, 0) : portrait;
}

// Colours 0 to 5 map to styles 6 to 11, so 9 gives 11 and -2 gives 6. The result therefore never
// reaches 12, the style of the user's own name.
int TfrmChat::NameStyle(int colour) {
  // Six name colours; whatever else a server sends shows in the nearest one.
  return std::clamp(colour, 0, 5) + 6;
}

// Continues the paragraph the caller has begun, splitting links and ICQ numbers into pieces with
// styles of their own. An empty name is passed when the user's nickname is not to be picked out,
// as in server messages.
void TfrmChat::AppendLinkedText(const std::string& text, int style, bool highlightOwnName) {
  AppendLinkedPieces(text, vl, false, highlightOwnName ? std::string_view(Nickname) : std::string_view(), style,
                     kStyleLink, kStyleICQ, kStyleOwnName, Settings.MaxLineBreaks);
}

void TfrmChat::AppendNoticeRule() { vl.AppendRule(1, 0, NoticeRuleColor); }

// The picture opens a centred paragraph and the text is appended to it, so both stand on one line.
// The key is looked up in the language file.
void TfrmChat::AppendVotingNotice(const char* key) {
  vl.Items().AppendImageTagged({}, kVotingPicture, &dm.ilButtons, kParaCentred, 0);
  vl.AppendToParagraph(GetText(key), kStyleNotice);
  LayoutLog();
}

void TfrmChat::LayoutLog() {
  // Frames of one read are laid out together when the read is done: the log looks the same, and a
  // flood costs one layout per read instead of one per line.
  if (FDispatching) {
    FLayoutPending = true;
    return;
  }
  vl.LayoutAppended();
  vl.Invalidate();
}

void TfrmChat::AnnounceNewLines(int firstItem) {
  // A flood is not read out line by line: the newest lines of the read, together.
  constexpr int kAnnouncedLines = 5;
  const bool keyhole = KeyholeWindow && KeyholeWindow->Visible();
  if (!Active() && !keyhole) return;
  const std::string text = vl.NewLinesText(firstItem, kAnnouncedLines);
  if (text.empty()) return;
  if (Active())
    vl.Announce(text);
  else
    KeyholeWindow->Announce(text);
}

void TfrmChat::PlaySlot(size_t slot) {
  // Away mutes everything; do not disturb only the beep.
  if (PresenceMode == 1 || (PresenceMode == 2 && slot == sndBeep)) return;
  // A silent slot plays nothing, so it must not take the place of a sound pending from earlier.
  if (slot >= Sounds.Count() || Sounds.Slot(slot).empty()) return;
  // A sound started cuts the one playing: of a read's sounds only the last would be heard, so only
  // the last is started, when the read is done.
  if (FDispatching) {
    FPendingSound = static_cast<int>(slot);
    return;
  }
  Sounds.Play(slot);
}

// A hidden window either opens at once or has its tray icon animated, as the user ticked in the
// tray menu. The animation lasts until mitOpenClick sets the icon back to tsEnabled.
void TfrmChat::AttractAttention() {
  if (Visible()) return;
  if (ShowOnChangeTicked)
    mitOpenClick();
  else if (ti.State() != TTrayState::tsAnimated)
    ti.SetState(TTrayState::tsAnimated);
}

void TfrmChat::TraceToDebugger(const std::string& note) {
  OutputDebugStringW(Cp1251ToWide("QuilloChat: " + note + "\n").c_str());
}

bool TfrmChat::PassByUnknown(const std::string& payload) {
  // A newer server may send kinds this client does not read; the user can do nothing about them, so
  // they go to a developer's trace, not to the log.
  const std::string note = FUnknownKinds.Note(payload);
  if (!note.empty()) DebugTrace(note);
  return true;
}

bool TfrmChat::DispatchMessage(const std::string& payload) {
  if (payload.empty()) return true;  // no code to go by
  switch (payload[0]) {
    case 'A': IsModerator = true; return true;
    case 'F': case 'I': return HandleListReply(payload);
    case 'H': return HandleServerChange(payload);
    case 'L': return HandleLeft(payload);
    case 'M': return HandleServerMessage(payload);
    case 'N': return HandleYourId(payload);
    case 'P': case 'p': case 't': return HandleChatLine(payload);
    case 'Q': return HandleClientInfo(payload);
    case 'V': return HandleVotingReply(payload);
    case 'W': return HandlePresent(payload);
    case 'Z': RememberedRecipients.clear(); return true;
    case 'm': return HandleTopic(payload);
    default: return PassByUnknown(payload);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The conversation

bool TfrmChat::HandleChatLine(const std::string& payload) {
  const wire::TChatLine line = wire::ReadChatLine(payload);
  if (!line.Valid) return false;
  // Checked before anything is added, so an ignored person causes no log line, sound, keyhole
  // change or private window delivery. The payload itself was well formed, hence true.
  if (IsIgnored(line.Nickname)) return true;
  const int portrait = ClampPortrait(line.Portrait);
  const int nameStyle = NameStyle(line.Colour);
  // Only 't' is public; 'p' is a private line and 'P' one that could not be delivered.
  const bool isPrivate = line.Code != 't';
  // An echo is the user's own private line sent back by the server. Only this layout, with the
  // nickname at offset 37, has its recipient used below, so an unreadable recipient rejects the
  // payload only here, before the log is touched.
  const bool echo = line.Code == 'p' && line.Speaker == MyId && line.NicknameOffset == 37;
  if (echo && !line.RecipientValid) return false;
  // The portrait and name of a private line carry the speaker's id, which ties them to a person;
  // public lines carry 0.
  const intptr_t tag = isPrivate ? line.Speaker : 0;

  if (isPrivate) vl.AppendRuleTagged(1, 0, PrivateRuleColor, kPrivateRuleTag);
  // The first item must open the paragraph. With portraits on, that is the picture, and the name
  // follows with paragraph -1, which continues the line; without them the name itself opens it
  // with paragraph 0.
  if (PortraitsTicked) {
    vl.Items().AppendImageTagged({}, portrait, &dm.il, 0, tag);
    vl.AppendTextTagged(line.Nickname + ": ", nameStyle, -1, tag);
  } else {
    vl.AppendTextTagged(line.Nickname + ": ", nameStyle, 0, tag);
  }

  if (line.Code == 'P') {
    // The notice goes on a line of its own and the undelivered text follows it, so the user can
    // still see what was not sent.
    vl.AppendParagraph(GetText("privfailed"), kStyleNotice);
    AppendLinkedText(line.Text, kStylePrivate, true);
  } else if (line.Code == 'p' && line.Speaker != MyId && AnsiUpperCase(line.Text) == "BEEP") {
    // The text "BEEP" in any letter case, from someone else, is a signal: a sign is shown in place
    // of the words and nothing goes to a private window. The user's own BEEP takes the next branch
    // and is logged as text.
    vl.AppendImageItem(0, &dm.ilSigns, false);
    if (PresenceMode == 0) PlaySlot(sndBeep);
  } else if (line.Code == 'p') {
    // Do not disturb lets this sound through, since PlaySlot mutes only the beep in that mode.
    PlaySlot(sndPrivate);
    AppendLinkedText(line.Text, kStylePrivate, true);
    if (echo) {
      // The echo says whom the line went to: several people, someone no longer in the user list,
      // or one person by name. In the last case the note carries the recipient's id as its tag,
      // while the name before it carries the user's own.
      const int r = line.Recipient;
      if (r == wire::SeveralRecipients) {
        vl.AppendToParagraph(GetText("priv_multy"), kStyleNotice);
      } else if (const int row = FindUserById(r); row < 0) {
        vl.AppendToParagraph(GetText("priv_unknown"), kStyleNotice);
      } else {
        vl.AppendTextTagged(FormatText("priv_msgfor", {lst.Item(row)}), kStyleNotice, -1, r);
      }
    }
    // Both halves of a talk must reach the same window, the one of the other person. If user 7
    // writes to 12, the echo has speaker 7 and recipient 12 and goes to window 12; the answer has
    // speaker 12 and goes there too.
    DeliverToPrivateWindow(echo ? line.Recipient : line.Speaker, line, portrait, nameStyle);
  } else {
    AppendLinkedText(line.Text, kStylePublic, true);
  }

  if (isPrivate) vl.AppendRuleTagged(1, 0, PrivateRuleColor, kPrivateRuleTag);
  // The keyhole shows the line; without it a hidden window pops up or blinks.
  if (KeyholeWindow && line.Code != 'P')
    KeyholeShowLine(line.Nickname, nameStyle, line.Text, isPrivate ? kStylePrivate : kStylePublic, portrait);
  else
    AttractAttention();
  // Comes after the closing rule, so the whole line, rules included, is laid out in one go.
  LayoutLog();
  return true;
}

bool TfrmChat::HandlePresent(const std::string& payload) {
  const wire::TPresent p = wire::ReadPresent(payload);
  if (!p.Valid) return false;
  const int portrait = ClampPortrait(p.Portrait);
  AddUser(p.Name, portrait, p.Id);
  if (TfrmPrivate* w = FindPrivateWindow(p.Id)) w->SetInputEnabled(true);
  if (p.JustArrived()) {
    vl.AppendParagraph(FormatText("enteredmsg", {LongTimeText()}), kStyleNotice);
    vl.AppendToParagraph(p.Name, NameStyle(p.Colour));
    LayoutLog();
    PlaySlot(sndArrive);
    KeyholeShowPresence(FormatText("keyholeenteredmsg", {p.Name}), NameStyle(p.Colour), portrait);
  }
  // Whoever was present already is listed too.
  KeyholeShowNames();
  return true;
}

bool TfrmChat::HandleLeft(const std::string& payload) {
  const wire::TLeft l = wire::ReadLeft(payload);
  if (!l.Valid) return false;
  RemoveUser(l.Id);
  if (TfrmPrivate* w = FindPrivateWindow(l.Id)) w->SetInputEnabled(false);
  PlaySlot(sndLeave);
  vl.AppendParagraph(l.Name, NameStyle(l.Colour));
  vl.AppendToParagraph(FormatText("leavemsg", {LongTimeText()}), kStyleNotice);
  LayoutLog();
  KeyholeShowPresence(FormatText("keyholeleavemsg", {l.Name}), NameStyle(l.Colour), ClampPortrait(l.Portrait));
  KeyholeShowNames();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The user's id and the other clients' status

bool TfrmChat::HandleYourId(const std::string& payload) {
  int32_t id = 0;
  // The id is a number read from offset 2. If it cannot be read, MyId keeps its former value and
  // nothing is sent.
  if (!wire::ParseNumber5(payload, 2, id)) return false;
  MyId = id;
  // One message does two jobs: it tells everybody this user's status and asks for theirs. The
  // replies come back through HandleClientInfo and fill the marks in the user list. MyId has to be
  // set first, as the message names its sender.
  SendPayload(wire::BuildStatus('T', MyId, wire::Everybody, wire::StatusAsk, StatusDigit()));
  return true;
}

bool TfrmChat::HandleClientInfo(const std::string& payload) {
  const wire::TClientInfo info = wire::ReadClientInfo(payload);
  if (!info.Valid) return false;
  // Scope 'D' is meant for one client, so a message for another id is passed by.
  if (info.Scope == 'D' && info.Target != MyId) return true;
  // A sender who is not in the list has no row to mark. This is tested before BodyValid, so a
  // malformed body counts as an error only when it comes from a listed person.
  const int row = FindUserById(info.Sender);
  if (row < 0 || !info.HasBody) return true;
  if (!info.BodyValid) return false;
  switch (info.Kind) {
    case wire::TStatusMessage::TKind::Ask:
    case wire::TStatusMessage::TKind::Answer:
      SetRowMark(row, true, info.Status);
      SetRowMark(row, false, VersionIcon(info.Version));
      // Only a question is answered, and only to the one who asked. Answering an answer as well
      // would keep two clients replying to each other without end.
      if (info.Kind == wire::TStatusMessage::TKind::Ask)
        SendPayload(wire::BuildStatus('D', MyId, info.Sender, wire::StatusAnswer, StatusDigit()));
      break;
    // A notice changes only the status mark; the version mark from an earlier question or answer
    // stays.
    case wire::TStatusMessage::TKind::Notify: SetRowMark(row, true, info.Status); break;
    case wire::TStatusMessage::TKind::Unknown: break;
  }
  return true;
}

void TfrmChat::SetRowMark(int row, bool status, int picture) {
  TGameIntegers& marks = status ? lst.AddInfo1() : lst.AddInfo2();
  if (row < marks.Count()) marks.Items(row).SetValue(picture);
  lst.Invalidate();
  if (status) lst.NotifyAccessible(EVENT_OBJECT_NAMECHANGE, row + 1);
}

// ---------------------------------------------------------------------------------------------------------
// Notices and replies

bool TfrmChat::HandleServerMessage(const std::string& payload) {
  const wire::TTail tail = wire::ReadTail(payload, 2);
  if (!tail.Valid) return false;
  AppendNoticeRule();
  // An empty message leaves just the two rules in the log.
  if (!tail.Text.empty()) {
    const int style = tail.Text[0] == '*' ? kStyleItalicNotice : kStyleNotice;
    // AppendLinkedText only continues a paragraph, so this single space opens one. Without it the
    // text would have no line of its own below the rule.
    vl.AppendParagraph(" ", style);
    AppendLinkedText(tail.Text, style, false);
  }
  AppendNoticeRule();
  LayoutLog();
  return true;
}

bool TfrmChat::HandleTopic(const std::string& payload) {
  if (payload.size() < 2 || payload[1] != 'T') return PassByUnknown(payload);
  const wire::TTail tail = wire::ReadTail(payload, 3);
  if (!tail.Valid) return false;
  Topic = tail.Text;
  UpdateCaption();
  return true;
}

bool TfrmChat::HandleListReply(const std::string& payload) {
  // A code letter without its second letter is no kind the client knows, as any other second letter.
  if (payload.size() < 2) return PassByUnknown(payload);
  const bool banList = payload[0] == 'F';
  switch (payload[1]) {
    case 'f':
      FreeListWindow(banList ? BanListWindow : MessageListWindow);
      vl.AppendParagraph(GetText(banList ? "srvcnteditbanlist" : "srvcnteditmsglist"), kStyleNotice);
      LayoutLog();
      return true;
    case 'g':
      return banList ? FeedListWindow(BanListWindow, payload, "banned")
                     : FeedListWindow(MessageListWindow, payload, "msgs");
    default: return PassByUnknown(payload);
  }
}

bool TfrmChat::HandleVotingReply(const std::string& payload) {
  if (payload.size() < 2) return PassByUnknown(payload);
  switch (payload[1]) {
    case 'd': AppendVotingNotice("voteaccepted"); return true;
    case 'n': AppendVotingNotice("vt_newvote"); return true;
    case 'r': {
      const wire::TTail tail = wire::ReadTail(payload, 3);
      if (!tail.Valid) return false;
      AppendVoteResults(tail.Text);
      return true;
    }
    // "Vf" and "Vg" concern the voting window only; without one open they are passed by.
    case 'f':
      if (!VotingWindow) return true;
      Application->FreeForm(VotingWindow);
      AppendVotingNotice("srvcantvote");
      return true;
    case 'g': {
      if (!VotingWindow) return true;
      const wire::TTail tail = wire::ReadTail(payload, 3);
      if (!tail.Valid || !VotingWindow->ReadDescription(tail.Text)) {
        Application->FreeForm(VotingWindow);
        return false;
      }
      VotingWindow->EnableVoting();
      return true;
    }
    default: return PassByUnknown(payload);
  }
}

void TfrmChat::AppendVoteResults(std::string results) {
  AppendNoticeRule();
  // With no results only the two rules are drawn, without headings.
  if (!results.empty()) {
    const wire::TVoteResults read = wire::ReadVoteResults(results);
    vl.AppendText(GetText("voteres"), kStyleOwnName, kParaCentred);
    vl.AppendText(GetText("question"), kStyleOwnName, kParaCentred);
    // Continues the paragraph of the "question" heading, so heading and question share a line.
    vl.AppendToParagraph(read.Question, kStyleNotice);
    for (const wire::TVoteResult& row : read.Rows) {
      // The picture opens a new paragraph for each option; the option and its votes, appended as
      // received, complete that line.
      vl.Items().AppendImageTagged({}, kVotingPicture, &dm.ilButtons, 0, 0);
      vl.AppendToParagraph(row.Option + ": ", kStyleNotice);
      vl.AppendToParagraph(row.Votes, kStyleOwnName);
    }
  }
  AppendNoticeRule();
  LayoutLog();
}
