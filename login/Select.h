// The login window: channel, nickname, portrait and name colour, with the number of people in each
// channel counted over short connections of its own, and the update of lists and pictures.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chat/Wire.h"
#include "controls/TSGame.h"
#include "platform/CoolForm.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/WSocket.h"

class TfrmChat;
class TInternatSettings;

class TfrmLogin : public TForm {
public:
  // Dresses itself from the main window's templates and takes its lists, settings and pictures.
  explicit TfrmLogin(TfrmChat& Main);
  ~TfrmLogin() override;

  TfrmChat& Main;

  TCoolForm CoolForm1{*this};
  TImage Image1{this};
  TDragImage imgMove{this};
  TGamePanel2 GamePanel21{this};
  TGamePanel2 panList{&GamePanel21};
  TGameComboBox lst{&panList};
  TGamePanel2 panCol{&GamePanel21};
  TGameComboBox lstCol{&panCol};
  TGamePanel2 panText{&GamePanel21};
  TEdit txt{&panText};
  TGamePanel2 panChan{&GamePanel21};
  TComboBox cmbChan{&panChan};
  TGamePanel2 panButtons{&GamePanel21};
  TGameButton btnEnter{&panButtons};
  TGameButton btnExit{&panButtons};
  TGameButton btnUpdate{&panButtons};

  // The picture group whose pictures are in the portrait list now.
  std::string LoadedGroup;
  // One probe per server while counting runs, and what each has received that is not yet a frame.
  std::vector<std::unique_ptr<TWSocket>> ProbeSockets;
  std::vector<wire::TFrameCutter> ProbeBuffers;

  void Localize(const TInternatSettings& table);

  void btnEnterClick();
  void btnExitClick();
  void btnUpdateClick();
  void cmbChanClick();
  void FormShow();
  void FormDestroy();

  // Loads the group of the channel selected in cmbChan into the portrait list, unless it is there
  // already, and selects the channel's portrait.
  void LoadChannelPictures();
  void StartUserCount();
  void StopUserCount();
  // Adds " (n)" to the name of every channel of server s: n people of list (channel numbers, each
  // ended by CR) are in it.
  void ShowChannelUsers(int s, std::string_view list);

  // The login of the pseudo-user that asks a server how many people are in its channels.
  static std::string ProbeLogin();

protected:
  void CreateWndDone() override;

private:
  void ApplySkin();
  void ArrangeControls();
  // One row per picture of the portrait list, row p showing picture p.
  void FillPortraitRows();
  void FillChannelNames();
  void ProbeConnected(size_t probe, uint16_t error);
  void ProbeDataAvailable(size_t probe);
};
