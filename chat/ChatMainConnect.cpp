// The chat connection: choosing and opening it, the login, the received frames, the server's move
// notice and the texts of every state in the caption and the log.
#include "chat/ChatMain.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// The version text of the caption: "v1." and the version number.
std::string VersionText() { return "v1." + std::to_string(wire::ClientVersion); }

// Each line of a text (CR LF, CR or LF) on its own.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Receives on the chat connection are taken this many bytes at a time.
constexpr int kReadChunk = 10000;

}  // namespace

void TfrmChat::LogNotice(const std::string& text) {
  for (const std::string& line : SplitLines(text)) vl.AppendParagraph(line, 1);
  vl.LayoutAppended();
  vl.Invalidate();
}

void TfrmChat::UpdateCaption() {
  const std::string& channel = ChannelList.at(static_cast<size_t>(ChosenChannel)).Name;
  std::string caption = FormatText("caption", {VersionText(), channel, Nickname});
  if (!Topic.empty()) caption += " - " + Topic;
  SetCaption(caption);
}

void TfrmChat::ConnectSession() {
  const uint64_t session = ++FConnectionCount;
  ConnectGoOn = true;
  FInput.Clear();
  if (CliSocket.State() != TSocketState::wsClosed) CliSocket.Close();
  MyId = -1;
  const int main = ChannelList.empty() ? -1 : FindServer(ChannelList.at(static_cast<size_t>(ChosenChannel)).MainServer);
  if (main == -1) {
    LogNoticeKey("nodefsrv");
  } else if (TryServer(main)) {
    return;
  }
  // A session started (or a channel change) inside an attempt's wait owns the socket now: this one ends
  // without a word.
  if (session != FConnectionCount) return;
  for (int i = 0; i < static_cast<int>(ServerList.size()); ++i) {
    if (i == main) continue;
    if (!ConnectGoOn) break;
    if (TryServer(i)) {
      ConnectGoOn = false;
      return;
    }
    if (session != FConnectionCount) return;
  }
  LogNoticeKey(ConnectGoOn ? "badluck" : "conabort");
  ConnectGoOn = false;
}

bool TfrmChat::TryServer(int index) {
  const uint64_t session = FConnectionCount;
  const TServerInfo server = ServerList.at(static_cast<size_t>(index));  // the lists may be updated meanwhile
  SetCaptionKey("captconnecting");
  try {
    LogNotice(FormatText("connectingto", {server.Name}));
    CliSocket.SetAddr(server.Addr);
    CliSocket.SetProto("tcp");
    CliSocket.SetPort(server.Port);
    CliSocket.Connect();
    // The user interface stays alive while the attempt waits: the socket's events, Esc and every
    // other command are handled meanwhile. One message at a time, so the wait ends as soon as the
    // socket has connected or closed, or a channel change or a new session took it over.
    TApplication::TNestedLoop waiting;
    while (session == FConnectionCount && CliSocket.State() == TSocketState::wsConnecting) {
      if (!ConnectGoOn || Application->Terminated()) {
        CliSocket.Close();
        break;
      }
      Application->HandleMessage();
    }
  } catch (const std::exception& e) {
    if (session != FConnectionCount) return false;
    LogNotice(FormatText("connecterror", {std::string(e.what())}));
    CliSocket.Close();
  }
  // Whatever the socket is now belongs to the session that took it over.
  if (session != FConnectionCount) return false;
  if (CliSocket.State() == TSocketState::wsConnected) {
    LogNoticeKey("connectok");
    CurrentServer = index;
    return true;
  }
  LogNoticeKey("connectfailed2");
  return false;
}

void TfrmChat::CliSocketSessionConnected(uint16_t ErrCode) {
  if (ErrCode != 0) {
    SetCaptionKey("connectfailed");
    return;
  }
  PresenceMode = 0;
  SyncPresenceMenu();
  MyId = -1;
  Topic.clear();
  IsModerator = false;
  FInput.Clear();
  FUnknownKinds.Clear();
  Fire2.SetBurning(true);
  ti.SetState(TTrayState::tsEnabled);
  UpdateCaption();
  std::string frames = wire::MakeFrame(wire::BuildLogin(PortraitIndex, ColorIndex, ChosenChannel, Nickname));
  if (!ModeratorPassword.empty()) frames += wire::MakeFrame(wire::BuildModeratorPassword(ModeratorPassword));
  SendFrames(frames);
}

void TfrmChat::SendFrames(const std::string& frames) {
  if (CliSocket.State() == TSocketState::wsConnected) CliSocket.SendStr(frames);
}

void TfrmChat::CliSocketSessionClosed(uint16_t) {
  CurrentServer = -1;
  SetCaptionKey("captdisconnected");
  Fire2.SetBurning(false);
  // The message list is asked for per connection; the ban list's requests wait for the next one.
  FreeListWindow(MessageListWindow);
  ti.SetState(TTrayState::tsDisabled);
  ClearUsers();
  PresenceMode = 0;
  SyncPresenceMenu();
  // Talk windows keep their text but can no longer send.
  DisablePrivateInput();
}

void TfrmChat::CliSocketDataAvailable(uint16_t) {
  // While data keeps coming, the socket's next read message is always waiting, and the system makes
  // paint and timer messages only when none is: after kReadBudget of reading without a pause the
  // reading waits for a timer, so the window paints and answers the user before it goes on.
  // A pause is counted from the end of the last read: a long read is no pause. Once the server has
  // closed, what it sent before is read at once: the closed event comes as soon as the reading stops.
  const double now = ReadClock();
  if (now - FLastRead > kReadPause) FReadingSince = now;
  if (now - FReadingSince > kReadBudget && !CliSocket.PeerClosing()) {
    FResumeReading.SetEnabled(true);
    return;
  }
  char buffer[kReadChunk];
  const int got = CliSocket.Receive(buffer, kReadChunk);
  const uint64_t connection = FConnectionCount;
  const bool ok = DispatchFrames(std::string_view(buffer, got > 0 ? static_cast<size_t>(got) : 0));
  FLastRead = ReadClock();
  if (ok) return;
  // Frames of an old connection handled after a move to another server do not close the new one.
  if (connection != FConnectionCount) return;
  LogNoticeKey("cmderror");
  vl.Update();
  CliSocket.Close();
}

bool TfrmChat::DispatchFrames(std::string_view received) {
  FInput.Append(received.data(), received.size());
  // Whole frames first: a handler may start a new connection, which empties the buffer of the old
  // one; what was already whole is still handled, a part of a frame of the old stream is not.
  std::vector<std::string> payloads;
  std::string payload;
  wire::TFrameCutter::TStatus status;
  while ((status = FInput.Next(payload)) == wire::TFrameCutter::TStatus::Frame) payloads.push_back(std::move(payload));
  bool ok = status != wire::TFrameCutter::TStatus::Error;
  {
    FDispatching = true;
    struct TDone {
      TfrmChat& Self;
      int FirstNewItem;
      ~TDone() {
        Self.FDispatching = false;
        if (Self.FLayoutPending) {
          Self.FLayoutPending = false;
          Self.LayoutLog();
        }
        Self.AnnounceNewLines(FirstNewItem);
        if (Self.FPendingSound >= 0) {
          const size_t slot = static_cast<size_t>(Self.FPendingSound);
          Self.FPendingSound = -1;
          Self.Sounds.Play(slot);
        }
      }
    } done{*this, vl.ItemCount()};
    for (const std::string& p : payloads)
      if (!DispatchMessage(p)) {
        ok = false;
        break;
      }
  }
  return ok;
}

bool TfrmChat::HandleServerChange(const std::string& payload) {
  const wire::TTail tail = wire::ReadTail(payload, 2);
  if (!tail.Valid) return false;
  LogNotice(FormatText("newserver", {tail.Text}));
  if (AcceptServerChange(tail.Text)) {
    LogNoticeKey("changingsrv");
    ConnectSession();
  }
  return true;
}

bool TfrmChat::AcceptServerChange(const std::string& name) const {
  const int s = FindServer(name);
  if (s == -1 || s == CurrentServer) return false;
  const int main = ChannelList.empty() ? -1 : FindServer(ChannelList.at(static_cast<size_t>(ChosenChannel)).MainServer);
  return s == main || s < CurrentServer;
}

void TfrmChat::mitReconnectClick() {
  // The session of the channel that is left ends here: an attempt waiting meanwhile gives up.
  ++FConnectionCount;
  // Talks belong to the channel that is left.
  CloseAllPrivateWindows();
  if (CliSocket.State() != TSocketState::wsClosed) CliSocket.Close();
  vl.ClearDocument();
  vl.LayoutAll();
  const TLoginChoices login = RunLogin();
  if (!login.Accepted) return;
  LoadSkin(SkinFileForChannel(ChosenChannel));
  dm.il.AddImages(dm.ilUnknown);
  Fire2.SetHint(ChannelList.at(static_cast<size_t>(ChosenChannel)).URL);
  ApplyLoginChoices(login);
  ConnectSession();
}
