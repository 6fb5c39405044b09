// The update window: fetches new server and channel lists over HTTP, then the portraits of every picture
// group from the network's update server, reporting each step in a small log with a progress bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/TSGame.h"
#include "login/PicUpdate.h"
#include "logview/Vellum.h"
#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/HttpCli.h"
#include "platform/ImageList.h"
#include "platform/WSocket.h"

class TfrmChat;

class TfrmUpdating : public TForm, private IPicUpdateView {
public:
  explicit TfrmUpdating(TfrmChat& Main);
  ~TfrmUpdating() override;

  // Where the window reads the lists, the settings, the texts and the program folder.
  TfrmChat& Main;

  TGamePanel2 pan{this};
  TVellum vl{&pan};
  TProgressBar pb{&pan};
  // The pictures shown in the log.
  TImageList il{40, 40};
  THttpCli http;
  // The picture connection.
  TWSocket CliSocket;

  // True until the first activation has run the update.
  bool FirstActivation = true;
  // The state of the picture exchange.
  const TPicUpdate& Exchange() const { return *FExchange; }

  void FormActivate();
  void CliSocketSessionConnected(uint16_t ErrCode);
  void CliSocketDataAvailable(uint16_t ErrCode);
  void CliSocketSessionClosed(uint16_t ErrCode);

protected:
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;

private:
  enum class TDownload { Replaced, Failed, Gone };
  // Fetches UpdateURL + remoteName into the program folder's localName through update.tmp. Gone when the
  // window was freed meanwhile.
  TDownload DownloadList(const std::string& announcement, const std::string& remoteName,
                         const std::string& localName);
  // True when the window is to stop its work: it was freed, or the user closed it.
  bool Abandoned(const TAliveGuard& alive) const { return !alive.Alive() || FClosing; }
  void ConnectUpdateServer();
  void LayoutLog();

  // IPicUpdateView
  std::string GetText(const std::string& key) const override;
  std::string FormatText(const std::string& key, std::initializer_list<TVarRec> args) const override;
  void SendFrame(const std::string& frame) override;
  void CloseConnection() override;
  void LogRule() override;
  void LogText(const std::string& text, int style, TLogPlace place) override;
  void LogPicture(const bmp::TDib& picture, const std::string& name) override;
  void ShowProgress(const TPicProgress& bar) override;
  bool Warn(const std::string& text) override;
  bool LetMessagesRun() override;
  void CloseWindow() override;

  std::unique_ptr<TPicUpdate> FExchange;
  bool FClosing = false;  // the user closed the window: a download running is aborted, nothing follows
};
