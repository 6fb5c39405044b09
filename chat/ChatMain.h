// The main window of the chat client: the hub that owns the connection, the lists, the log, the users list,
// the input box and all per-run state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "controls/TSGame.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"

class TfrmChat : public TForm {
public:
  explicit TfrmChat(TdmChat& dm);
  ~TfrmChat() override;

  TdmChat& dm;

  // Controls, as designed (the skin re-dresses them at start).
  TGamePanel2 GamePanel1{this};
  TGamePanel2 panChat{&GamePanel1};
  TVellum vl{&panChat};
  TGamePanel2 panText{&GamePanel1};
  TEdit txt{&panText};
  TPicGameButton btnPopList{&panText};
  TGamePanel2 panLogo{&GamePanel1};
  TPanel Fire2{&panLogo};  // the logo animation's place
  TGamePanel2 panUsers{&GamePanel1};
  TGameListBox lst{&panUsers};
  TPicGameButton btnDropDown{&GamePanel1};
  // Skin carriers: never visible; secondary windows copy their look from them.
  TGamePanel2 gp1{&GamePanel1};
  TGamePanel2 gp2{&GamePanel1};
  TGameButton gbtn{&GamePanel1};
  TImage Image1{&GamePanel1};
  TImage Image2{&GamePanel1};

  // Per-run state.
  std::string Nickname;
  int32_t PortraitIndex = -1;
  int32_t ColorIndex = 0;
  int32_t MyId = -1;
  std::string ModeratorPassword;
  bool IsModerator = false;
  uint8_t PresenceMode = 0;
  std::string Topic;
  std::string InputBuffer;
  int32_t CurrentServer = -1;
  bool ConnectGoOn = false;
  bool LoginAccepted = false;
  bool IgnoreListChanged = false;
  std::vector<uint16_t> RememberedRecipients;
  int32_t VisibleRows = 0;
  bool AppActive = true;
  bool FirstLinePending = true;
  bool NotPrinting = true;
  bool FirstMainActivation = true;
  TColor InputTextColor = clWhite;
  TColor PrivateRuleColor = clNavy;
  TColor NoticeRuleColor = clSilver;

  // Handlers of the window.
  void FormCreate();
  void FormActivate();
  void FormShow();
  void FormResize();
  void FormKeyDown(uint16_t& Key, TShiftState Shift);
  void FormCloseQuery(bool& CanClose);
  void FormClose(TCloseAction& Action);
  void FormDestroy();

  // Users list: rows below the number of people are people, the rest placeholders.
  int UserCount() const { return static_cast<int>(lst.ImageIndices.size()); }
  bool IsPlaceholderRow(int row) const { return row >= UserCount(); }
  // The localised text of a key (empty for a missing key).
  std::string GetText(const std::string& key) const;

private:
  // Steps of start-up, connection and closing that belong to the program's other parts; each does what
  // exists of its part so far.
  void LoadLists();
  void LoadUserSettings();
  void ApplyChannelSkin();
  void CreateLocalisation();
  void LocalizeMenus();
  bool RunLogin();
  void ApplyLoginChoices();
  void ConnectSession();
  void NotifyPresence();
  void SendInputLine();
  void SendFarewell();
  void SaveUserSettings();
  void ApplyDesignLook();
  void AddPlaceholderRow();
};
