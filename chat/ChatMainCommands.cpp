// What the user sends from the main window: lines from the input box, the farewell, and the moderator
// commands.
#include "chat/ChatMain.h"

#include "platform/InputQuery.h"
#include "windows/PopListFrm.h"

// Turns user actions into wire payloads. They go through SendPayload, which frames them, to
// SendFrames, which drops them unless the socket is connected. The commands that open a prompt
// first note FConnectionCount and compare it afterwards, so an answer typed for one connection is
// not sent on another.
void TfrmChat::SendPayload(const std::string& payload) { SendFrames(wire::MakeFrame(payload)); }

void TfrmChat::txtKeyPress(char& Key) {
  if (Key == '\r') {
    btnSayClick();
    Key = 0;
  }
}

void TfrmChat::btnSayClick() {
  // ConnectSession returns once connected, but MyId stays -1 until HandleYourId reads the server's
  // reply. Until then the check below leaves the text in the box.
  if (CliSocket.State() == TSocketState::wsClosed) ConnectSession();
  const std::string text = txt.Text();
  if (text.empty() || MyId == -1 || CliSocket.State() != TSocketState::wsConnected) return;
  int32_t recipient = -1;
  for (int i = 0; i < UserCount(); ++i) {
    const uint32_t word = lst.ItemData(i);
    if (!(word & kRowChosenMask)) continue;
    const int32_t id = static_cast<int32_t>(word & kRowIdMask);
    SendPayload(wire::BuildPrivateLine(PortraitIndex, ColorIndex, MyId, id, Nickname, text));
    // Unmarking the row makes the next line public unless somebody is chosen again.
    lst.SetItemData(i, word & ~kRowChosenMask);
    // With users 7 and 9 chosen, recipient goes from -1 to 7, then to SeveralRecipients.
    recipient = recipient == -1 ? id : wire::SeveralRecipients;
  }
  if (recipient != -1) {
    SendPayload(wire::BuildPrivateEcho(PortraitIndex, ColorIndex, MyId, recipient, Nickname, text));
    lst.Invalidate();
    txt.Font().SetColor(InputTextColor);
  } else {
    // Only a public line ends the away mode; private lines leave it as it is.
    if (PresenceMode == 1) {
      PresenceMode = 0;
      NotifyPresence();
    }
    SendPayload(wire::BuildPublicLine(PortraitIndex, ColorIndex, MyId, Nickname, text));
    // The first public line becomes the stored greeting; private lines leave the flag pending.
    if (FirstLinePending) {
      Settings.HelloText = text;
      FirstLinePending = false;
    }
  }
  if (PopList) PopList->AddToHistory(text);
  txt.SetText("");
}

void TfrmChat::txtKeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_DOWN && (Shift & ssAlt)) {
    Key = 0;
    btnPopListClick();
  }
}

void TfrmChat::btnPopListClick() {
  if (!PopList) return;
  PopList->PopUp();
  PopList->Show();
}

void TfrmChat::SendFarewell() {
  if (CliSocket.State() == TSocketState::wsConnected && MyId != -1 && !Settings.ByeText.empty())
    SendPayload(wire::BuildPublicLine(PortraitIndex, ColorIndex, MyId, Nickname, Settings.ByeText));
}

void TfrmChat::mitMessageClick() {
  if (CliSocket.State() != TSocketState::wsConnected) return;
  const uint64_t session = FConnectionCount;
  std::string text;
  if (InputQuery(GetText("msgcaption"), GetText("msgprmpt"), text) && !text.empty() && session == FConnectionCount)
    SendPayload(wire::BuildServerMessage(text));  // sends only while still connected
}

void TfrmChat::mitKickClick() {
  const int row = lst.ItemIndex();
  if (row < 0 || row >= UserCount()) return;
  const std::string name = lst.Item(row);
  // The row's data also carries flags such as the chosen mark, so the id must be masked out.
  const int32_t id = static_cast<int32_t>(lst.ItemData(row) & kRowIdMask);
  // The announcement goes out ahead of the kick itself.
  SendPayload(wire::BuildServerMessage(FormatText("kickmsg", {name, Nickname})));
  SendPayload(wire::BuildKick(id));
}

void TfrmChat::mitExorcizeClick() {
  const int row = lst.ItemIndex();
  if (row < 0 || row >= UserCount()) return;
  const std::string name = lst.Item(row);
  const int32_t id = static_cast<int32_t>(lst.ItemData(row) & kRowIdMask);
  const uint64_t session = FConnectionCount;
  std::string reason = FormatText("defbanreason", {name});
  if (!InputQuery(GetText("banqcaption"), GetText("banqprmpt"), reason)) return;
  // While the reason was asked, the server may have moved us or the id may have passed to somebody
  // else: the ban is only for the person the moderator chose.
  if (session != FConnectionCount || CliSocket.State() != TSocketState::wsConnected || !IsPresent(id, name)) return;
  // A reason cleared by the moderator gets a stock text, used in both the announcement and the
  // ban.
  if (reason.empty()) reason = GetText("bannoreason");
  SendPayload(wire::BuildServerMessage(FormatText("banmsg", {name, reason, Nickname})));
  SendPayload(wire::BuildBan(id, reason));
}

void TfrmChat::mitChangeTopicClick() {
  if (CliSocket.State() != TSocketState::wsConnected) return;
  const uint64_t session = FConnectionCount;
  std::string topic = Topic;
  // An empty topic is sent too, unlike an empty message. Topic itself changes only when
  // HandleTopic receives the server's notice.
  if (InputQuery(GetText("top_caption"), GetText("top_prmpt"), topic) && session == FConnectionCount)
    SendPayload(wire::BuildTopic(topic));
}

void TfrmChat::mitVoteResClick() {
  // The results arrive later as a "Vr" reply, which AppendVoteResults writes to the log.
  if (CliSocket.State() == TSocketState::wsConnected) SendPayload(std::string(wire::VotingResults));
}
