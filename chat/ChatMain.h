// The main window of the chat client: the hub that owns the connection, the lists, the log, the users list,
// the input box and all per-run state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <exception>
#include <functional>
#include <memory>

#include "chat/ChatDM.h"
#include "chat/Internat.h"
#include "chat/Sounds.h"
#include "controls/TSGame.h"
#include "controls/firewnd.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"
#include "platform/TrayIcon.h"

struct TSkinFile;

// The skin file of channel `index`: the channel's own skin, else Default.skn in the program folder, else
// the first existing skin of another channel in list order (else the last path tried).
std::string SkinFileFor(int index, const std::vector<std::string>& channelSkins, const std::string& programDir,
                        const std::function<bool(const std::string&)>& exists);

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
  TFire Fire2{&panLogo};
  TGamePanel2 panUsers{&GamePanel1};
  TGameListBox lst{&panUsers};
  TPicGameButton btnDropDown{&GamePanel1};
  // Skin carriers: never visible; secondary windows copy their look from them.
  TGamePanel2 gp1{&GamePanel1};
  TGamePanel2 gp2{&GamePanel1};
  TGameButton gbtn{&GamePanel1};
  TImage Image1{&GamePanel1};
  TImage Image2{&GamePanel1};
  TPGTrayIcon95 ti;
  TSounds Sounds;

  // The channels' skin paths, in list order (filled with the channel list).
  std::vector<std::string> ChannelSkins;
  int32_t ChosenChannel = 0;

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
  int UserCount() const { return lst.ImageIndices().Count(); }
  bool IsPlaceholderRow(int row) const { return row >= UserCount(); }
  // The localised text of a key (empty for a missing key).
  std::string GetText(const std::string& key) const;
  // The language table, once start-up has created it.
  std::unique_ptr<TInternatSettings> Internat;
  bool HasLocalisation() const { return Internat != nullptr; }
  // The folder of the program, with a trailing backslash.
  std::string ProgramDir() const;

  // Skins.
  std::string SkinFileForChannel(int index) const;
  // Reads and applies a skin; an error stops it where it happened and is shown in a message box.
  void LoadSkin(const std::string& fileName);

private:
  // Steps of start-up, connection and closing that belong to the program's other parts; each does what
  // exists of its part so far.
  void LoadLists();
  void LoadUserSettings();
  // The skin of the channel used last, at start; after the login window, that of the chosen channel
  // when it is another file.
  void LoadStartSkin();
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
  void ApplySkin(const TSkinFile& skin);
  std::string SkinErrorText(const std::exception& e, const std::string& fileName) const;
  std::string FStartSkin;  // upper case: a login choice with the same skin does not load it again
  void AddPlaceholderRow();
};
