/*
 * Runs the update window: on its first activation it fetches the server list, then the channel
 * list, and then connects to the update server for the portraits. The portrait exchange itself is
 * in TPicUpdate; this window passes socket events to it and carries out what it asks through
 * IPicUpdateView. Downloads and message boxes run window messages, during which the window may be
 * freed. Code that goes on afterwards therefore checks a TAliveGuard, or a result based on one,
 * before it touches a member.
 */
#include "login/Update.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "chat/ChatMain.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 300;
constexpr int kMargin = 8;
constexpr int kBarHeight = 16;
constexpr int kPictureSide = 40;

// Translates the exchange's placement into the paragraph number the log takes: 0 and 1 start a
// plain or a centred paragraph, -1 continues the current one.
int ParagraphStyle(TLogPlace place) {
  switch (place) {
    case TLogPlace::lpCentred: return 1;
    case TLogPlace::lpContinued: return -1;
    case TLogPlace::lpParagraph: break;
  }
  return 0;
}

}  // namespace

TfrmUpdating::TfrmUpdating(TfrmChat& main)
    : Main(main),
      FExchange(std::make_unique<TPicUpdate>(main.ProgramDir(), main.Settings.QuickImageUpdate,
                                             static_cast<IPicUpdateView&>(*this))) {
  SetBorderStyle(TBorderStyle::bsToolWindow);
  SetPosition(TPosition::poScreenCenter);
  SetCaption(Main.GetText("upd_caption"));
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  SetColor(clBlack);

  pan.SetAlign(TAlign::alClient);
  pan.SetColor(clBlack);
  // The caller fits both into the skinned panel's frame; until then they fill the window.
  vl.SetBounds(kMargin, kMargin, kClientWidth - 2 * kMargin, kClientHeight - 2 * kMargin - kBarHeight);
  vl.SetOptions(vloAllowSelection | vloScrollToEnd | vloAutoCopyText);
  vl.LeftMargin = 5;
  vl.RightMargin = 5;
  vl.SetStyle(&Main.dm.VLStyle1);
  pb.SetBounds(vl.Left(), vl.Top() + vl.Height(), vl.Width(), kBarHeight);
  pb.SetSmooth(true);
  pb.SetStep(1);
  pb.SetVisible(false);

  CliSocket.SetProto("tcp");
  // The exchange cuts its own frames out of the bytes, so the socket must hand them over as they
  // come, not line by line.
  CliSocket.SetLineMode(false);
  CliSocket.OnSessionConnected = [this](TObject*, uint16_t error) { CliSocketSessionConnected(error); };
  CliSocket.OnDataAvailable = [this](TObject*, uint16_t error) { CliSocketDataAvailable(error); };
  CliSocket.OnSessionClosed = [this](TObject*, uint16_t error) { CliSocketSessionClosed(error); };
  OnActivate = [this](TObject*) { FormActivate(); };
  // Esc is the close box, with the log focused or not.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    // Clearing the key keeps it from being handled further. WM_CLOSE then takes the same way
    // through WndProc as the close box, including the abort of a running download.
    key = 0;
    SendMessageW(Handle(), WM_CLOSE, 0, 0);
  };
}

// The window is taken down here, while the members its messages may still use exist.
TfrmUpdating::~TfrmUpdating() { DoDestroy(); }

LRESULT TfrmUpdating::WndProc(UINT msg, WPARAM w, LPARAM l) {
  // A modal window only notes the close request and ends its loop later; a download would keep the
  // handler that runs it, and so the loop, waiting until it is done.
  if (msg == WM_CLOSE) {
    // FormActivate looks at this flag after each list, so closing during one download starts
    // neither the next one nor the picture connection.
    FClosing = true;
    http.Abort();
  }
  return TForm::WndProc(msg, w, l);
}

// ---------------------------------------------------------------------------------------------------------
// The lists

void TfrmUpdating::FormActivate() {
  if (!FirstActivation) return;
  // Cleared before any work, because the downloads below run messages and the window may be
  // activated again meanwhile.
  FirstActivation = false;
  LogRule();
  LogText(GetText("upd_fromurl"), TPicUpdate::kStyleNotice, TLogPlace::lpCentred);
  LogText(Main.Settings.UpdateURL, TPicUpdate::kStyleName, TLogPlace::lpContinued);

  // The servers come first and are reloaded at once, since ConnectUpdateServer looks up its server
  // in that list. A failed download is no reason to stop: the exchange then works with the old
  // list.
  const TDownload servers = DownloadList(GetText("upd_serverlist"), "servers.ini", "Servers.ini");
  if (servers == TDownload::Gone) return;
  if (servers == TDownload::Replaced) Main.LoadServers();
  if (FClosing) return;
  const TDownload channels = DownloadList(GetText("upd_channellist"), "channels.ini", "Channels.ini");
  if (channels == TDownload::Gone) return;
  if (channels == TDownload::Replaced) Main.LoadChannels();
  if (FClosing) return;
  ConnectUpdateServer();
}

TfrmUpdating::TDownload TfrmUpdating::DownloadList(const std::string& announcement, const std::string& remoteName,
                                                   const std::string& localName) {
  LogRule();
  LogText(announcement, TPicUpdate::kStyleNotice, TLogPlace::lpCentred);
  // Copies: the window may be gone when the download returns.
  const std::string temp = Main.ProgramDir() + "update.tmp";
  const std::string target = Main.ProgramDir() + localName;
  // Must exist before the download starts, as it reports whether the window outlived it.
  TAliveGuard alive(this);
  std::string error;
  bool fetched = false;
  try {
    // The writer belongs to this block, so the file is closed before it is moved or deleted below.
    TFileWriter file(temp);
    http.URL = Main.Settings.UpdateURL + remoteName;
    http.Get([&file](const char* data, size_t size) { file.Write(std::string_view(data, size)); });
    // Reached only when Get returns without an exception; a download that breaks off leaves it
    // false, and the partial file never replaces the list.
    fetched = true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The old list stays unless the new one arrived whole; a list replaced behind a freed window would
  // differ from the one the program holds.
  // Moved rather than copied into place: a copy that fails halfway (a full disk) would cut the old list.
  bool replaced = false;
  if (fetched && alive.Alive()) {
    try {
      MoveFileOver(temp, target);
      replaced = true;
    } catch (const EFileError& e) {
      error = e.what();
    }
  }
  // Removes what a failed download or move left behind, also when the window is gone. That is why
  // the path was copied: members may no longer be used here.
  if (!replaced) DeleteFileW(Cp1251ToWide(temp).c_str());
  if (!alive.Alive()) return TDownload::Gone;
  if (!error.empty()) LogText(error, TPicUpdate::kStyleError, TLogPlace::lpParagraph);
  return replaced ? TDownload::Replaced : TDownload::Failed;
}

// ---------------------------------------------------------------------------------------------------------
// The picture connection

void TfrmUpdating::ConnectUpdateServer() {
  const int server = Main.FindServer(Main.UpdateServerName);
  if (server < 0) {
    // The guard tells whether the window survived the message box; only then may it close itself.
    TAliveGuard alive(this);  // the message box runs the message loop
    Application->MessageBox(GetText("upd_noserver"), "", MB_OK | MB_ICONERROR);
    if (alive.Alive()) Close();
    return;
  }
  const TServerInfo info = Main.ServerList.at(static_cast<size_t>(server));
  CliSocket.SetAddr(info.Addr);
  CliSocket.SetPort(info.Port);
  LogRule();
  LogText(GetText("upd_connecting"), TPicUpdate::kStyleNotice, TLogPlace::lpCentred);
  LogText(info.Name, TPicUpdate::kStyleName, TLogPlace::lpContinued);
  try {
    CliSocket.Connect();
  } catch (const std::exception& e) {
    CliSocket.Close();
    // The window stays open after a failed attempt so that the error can be read in the log.
    LogText(e.what(), TPicUpdate::kStyleError, TLogPlace::lpParagraph);
  }
}

void TfrmUpdating::CliSocketSessionConnected(uint16_t ErrCode) {
  if (ErrCode != 0) {
    FExchange->ConnectFailed();
    return;
  }
  std::vector<std::string> groups;
  groups.reserve(Main.ChannelList.size());
  // One entry per channel, repeated groups included, because the exchange takes the position as
  // the channel number. Leaving one out would shift all that follow.
  for (const TChannelInfo& channel : Main.ChannelList) groups.push_back(channel.Images);
  FExchange->Connected(std::move(groups));
}

void TfrmUpdating::CliSocketDataAvailable(uint16_t) {
  char buffer[TPicUpdate::kReadChunk];
  const int got = CliSocket.Receive(buffer, static_cast<int>(sizeof buffer));
  // Nothing may follow this call: handling the data can show a warning or run messages, and the
  // window may be freed before it returns.
  if (got > 0) FExchange->DataReceived(buffer, static_cast<size_t>(got));
}

void TfrmUpdating::CliSocketSessionClosed(uint16_t) { FExchange->ConnectionClosed(); }

// ---------------------------------------------------------------------------------------------------------
// What the exchange asks of the window

std::string TfrmUpdating::GetText(const std::string& key) const { return Main.GetText(key); }

std::string TfrmUpdating::FormatText(const std::string& key, std::initializer_list<TVarRec> args) const {
  return Main.FormatText(key, args);
}

void TfrmUpdating::SendFrame(const std::string& frame) {
  // A frame for a connection that is no longer up is dropped without an error; the exchange learns
  // of the end through ConnectionClosed.
  if (CliSocket.State() == TSocketState::wsConnected) CliSocket.SendStr(frame);
}

void TfrmUpdating::CloseConnection() {
  // Either way the exchange hears of the end. A socket already closed raises no further event, so
  // it is told directly.
  if (CliSocket.State() != TSocketState::wsClosed)
    CliSocket.Close();  // raises the close event, which ends the exchange
  else
    FExchange->ConnectionClosed();
}

void TfrmUpdating::LayoutLog() {
  vl.LayoutAppended();
  vl.Invalidate();
}

void TfrmUpdating::LogRule() {
  vl.AppendRule(1, 0, Main.NoticeRuleColor);
  LayoutLog();
}

void TfrmUpdating::LogText(const std::string& text, int style, TLogPlace place) {
  vl.AppendText(text, style, ParagraphStyle(place));
  LayoutLog();
}

void TfrmUpdating::LogPicture(const bmp::TDib& picture, const std::string& name) {
  // The log shows every picture at 40 x 40, whatever its real size. The pixels are copied into the
  // window's own image list, and the item refers to them by index.
  const std::vector<uint32_t> pixels = picupdate::PortraitPixels(picture, kPictureSide);
  const int index = il.AddPixels(pixels.data(), kPictureSide, kPictureSide);
  vl.AppendImageItem(index, &il, true);
  vl.AppendToParagraph(" " + name, TPicUpdate::kStyleText);
  LayoutLog();
}

void TfrmUpdating::ShowProgress(const TPicProgress& bar) {
  // The maximum goes first, since a progress bar limits the position to its range: going from a
  // maximum of 100 to 300, a position of 150 set first would end up at 100.
  pb.SetMax(bar.Max);
  pb.SetPosition(bar.Position);
  pb.SetVisible(bar.Visible);
}

bool TfrmUpdating::Warn(const std::string& text) {
  TAliveGuard alive(this);
  Application->MessageBox(text, "", MB_OK | MB_ICONWARNING);
  // False tells the exchange that it was freed together with the window, so it must return without
  // using its own members.
  return alive.Alive();
}

bool TfrmUpdating::LetMessagesRun() {
  TAliveGuard alive(this);
  Application->ProcessMessages();
  return alive.Alive();
}

void TfrmUpdating::CloseWindow() { Close(); }
