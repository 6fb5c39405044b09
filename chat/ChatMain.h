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
#include "chat/ChatSettings.h"
#include "chat/Internat.h"
#include "controls/Sounds.h"
#include "chat/VoteRecord.h"
#include "chat/Wire.h"
#include "controls/EditEx.h"
#include "controls/TSGame.h"
#include "controls/Wait.h"
#include "controls/firewnd.h"
#include "logview/PtblVL.h"
#include "logview/VLURL.h"
#include "logview/Vellum.h"
#include "login/Channels.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/Printers.h"
#include "platform/TrayIcon.h"
#include "platform/WSocket.h"

struct TSkinFile;
class TfrmBrief;
class TfrmEdit;
class TfrmList;
class TfrmPopList;
class TfrmPrivate;
class TfrmSearch;
class TfrmVoting;

class TfrmChat : public TForm {
public:
  // programDir: the folder of the program's files (lists, settings, language files, skins), with a
  // trailing backslash; empty means the executable's folder.
  explicit TfrmChat(TdmChat& dm, const std::string& programDir = std::string());
  ~TfrmChat() override;

  TdmChat& dm;

  // Controls, as designed (the skin re-dresses them at start).
  TGamePanel2 GamePanel1{this};
  TGamePanel2 panChat{&GamePanel1};
  TVellum vl{&panChat};
  TGamePanel2 panText{&GamePanel1};
  TEditEx txt{&panText};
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
  // The log, tray, users and actions menus; the items below are owned by their menus.
  TPopupMenu PopupMenu1, PopupMenu2, PopupMenu3, pmActions;
  TMenuItem *mitCopy = nullptr, *mitSave = nullptr, *mitFind = nullptr, *mitPrint = nullptr, *mitClear = nullptr,
            *mitPortrets = nullptr, *mitScrollToEnd = nullptr, *mitN9 = nullptr, *mitMessage = nullptr,
            *mitManageMessages = nullptr, *mitForgive = nullptr, *mitChangeTopic = nullptr, *mitNewVoting = nullptr;
  TMenuItem *mitOpen = nullptr, *mitShowOnChange = nullptr, *mitFrmBrief = nullptr, *mitAway = nullptr,
            *mitDND = nullptr, *mitExit = nullptr;
  TMenuItem *mitIgnore = nullptr, *mitPrivMessage = nullptr, *mitPrivateTalk = nullptr, *mitN8 = nullptr,
            *mitExorcize = nullptr, *mitKick = nullptr;
  TMenuItem *mitReconnect = nullptr, *mitVoteRes = nullptr, *mitVoting = nullptr;
  // The log's "save as" dialog.
  TSaveDialog sd;
  // Printing the log: the printer set-up dialog, the system printer it chooses, and the printer component
  // (20 mm margins) that lays the log out on it.
  TPrinterSetupDialog psd;
  TPrinter Printer;
  TVLPrint vlp{this, Printer};
  // The count-down bar of the design; the chat never starts it.
  TWait Wait1{&GamePanel1};
  // Links clicked in the log reach the shell through it (tests watch its hook).
  TLinkOpener LinkOpener;
  // The chat connection.
  TWSocket CliSocket;

  // The network as this installation knows it.
  TServerList ServerList;
  TChannelList ChannelList;
  std::string UpdateServerName;
  int32_t ChannelListUpdateNo = 0;
  int32_t ChosenChannel = 0;
  // Settings read at start (quillochat.ini); the menus' ticks start from them.
  TChatSettings Settings;
  // Ticks of the "show on change" and "portraits" commands, written back at exit.
  bool ShowOnChangeTicked = true;
  bool PortraitsTicked = true;

  // Per-run state.
  std::string Nickname;
  int32_t PortraitIndex = -1;
  int32_t ColorIndex = 0;
  int32_t MyId = -1;
  std::string ModeratorPassword;
  bool IsModerator = false;
  uint8_t PresenceMode = 0;
  std::string Topic;
  int32_t CurrentServer = -1;
  bool ConnectGoOn = false;
  bool LoginAccepted = false;
  bool IgnoreListChanged = false;
  // Names whose lines are dropped; compared without regard to letter case.
  std::vector<std::string> IgnoreList;
  std::vector<uint16_t> RememberedRecipients;
  int32_t VisibleRows = 0;
  bool AppActive = true;
  bool FirstLinePending = true;
  bool NotPrinting = true;
  bool FirstMainActivation = true;
  TColor InputTextColor = clWhite;
  TColor PrivateRuleColor = clNavy;
  TColor NoticeRuleColor = clSilver;

  // The pop-up list of recent lines, for the whole run, and the search window while it is open.
  std::unique_ptr<TfrmPopList> PopList;
  TfrmSearch* SearchWindow = nullptr;
  void btnPopListClick();
  void txtKeyDown(uint16_t& Key, TShiftState Shift);

  // The keyhole window while it exists, and what the dispatcher shows in it.
  TfrmBrief* KeyholeWindow = nullptr;
  void KeyholeShowLine(const std::string& nickname, int nameStyle, const std::string& text, int textStyle,
                       int portrait);
  void KeyholeShowPresence(const std::string& note, int nameStyle, int portrait);
  // The keyhole's caption: the people present.
  void KeyholeShowNames();
  // A new keyhole in place of the old one, showing the same, when the program goes to the tray.
  void ReplaceKeyhole();

  // The moderator's message-list and ban-list windows while they are open; each clears its reference
  // when it is destroyed.
  TfrmList* MessageListWindow = nullptr;
  TfrmList* BanListWindow = nullptr;

  // Handlers of the window.
  void FormCreate();
  void FormActivate();
  void FormShow();
  void FormResize();
  void FormKeyDown(uint16_t& Key, TShiftState Shift);
  // The Menu key or Shift+F10 with the focus on the log or the users list: opens that one's menu, below
  // the chosen person's row or at the log's top-left corner. False when the focus is elsewhere.
  bool OpenMenuFromKeyboard();
  void FormCloseQuery(bool& CanClose);
  void FormClose(TCloseAction& Action);
  void FormDestroy();

  // Users list: rows below the number of people are people, the rest placeholders.
  int UserCount() const { return lst.ImageIndices().Count(); }
  bool IsPlaceholderRow(int row) const { return row >= UserCount(); }
  // The localised text of a key (empty for a missing key).
  std::string GetText(const std::string& key) const;
  // The localised pattern of a key formatted with the arguments; EConvertError when an edited language
  // file's pattern does not fit them.
  std::string FormatText(const std::string& key, std::initializer_list<TVarRec> args) const;
  // The language table from the file named in quillochat.ini; asks for one at first start, and again
  // when the named file is gone or a chosen one cannot be read (offering only the others). False when
  // there is no readable language file at all: start-up ends. A name that cannot be remembered in the
  // settings is reported and start-up goes on.
  bool CreateLocalisation();
  // The prompt over the *.lan files of the program folder other than `except`; "" when there are none.
  std::string AskLanguage(const std::vector<std::string>& except = {});
  // The language table, once start-up has created it.
  std::unique_ptr<TInternatSettings> Internat;
  bool HasLocalisation() const { return Internat != nullptr; }
  // The folder of the program, with a trailing backslash.
  const std::string& ProgramDir() const { return FProgramDir; }

  // Lists and settings.
  void LoadServers();
  void LoadChannels();
  void SaveChannelSetup();
  int FindServer(const std::string& name) const { return ::FindServer(ServerList, name); }
  void LoadModeratorPassword();
  void LoadSettings();
  void SaveSettings();

  // Connection.
  void ConnectSession();
  // Changes with every session started and every channel change: a handler that waited in a nested loop
  // compares it to drop what it was doing for a connection that is no longer the one.
  uint64_t ConnectionEpoch() const { return FConnectionCount; }
  bool TryServer(int index);
  void CliSocketSessionConnected(uint16_t ErrCode);
  void CliSocketSessionClosed(uint16_t ErrCode);
  void CliSocketDataAvailable(uint16_t ErrCode);
  bool AcceptServerChange(const std::string& name) const;
  void mitReconnectClick();

  // The log menu and the log's commands.
  void PopupMenu1Popup();
  void mitCopyClick();
  void btnSaveClick();
  // The writing half of btnSaveClick: the whole log as plain text with 55-character rules. A file that
  // cannot be written is reported, naming it and the reason; false then, and the old file stays.
  bool SaveLogText(const std::string& fileName);
  void mitFindClick();
  void mitPrintClick();
  void mitClearClick();
  void mitPortretsClick();
  void mitScrollToEndClick();
  void mitManageMessagesClick();
  void mitForgiveClick();
  void mitNewVotingClick();
  void mitVotingClick();
  // The voting window and the new-voting editor while they are open; each clears its reference when it
  // is destroyed.
  TfrmVoting* VotingWindow = nullptr;
  TfrmEdit* NewVotingWindow = nullptr;
  // Where the votes cast from this computer are recorded (tests point it elsewhere).
  TVoteRecord VoteRecord = TVoteRecord::Standard();
  void mitFrmBriefClick();
  void vlJump(int id);
  void vlSelect();
  void Fire2Click();
  void btnDropDownClick();
  void mitExitClick();
  void mitMeasureItem(TMenuItem& Item, TCanvas& ACanvas, int& Width, int& Height);
  void mitDrawItem(TMenuItem& Item, TCanvas& ACanvas, const TRect& ARect, bool Selected);
  void UpdateCaption();
  // Cuts the bytes received so far into frames and handles each; false on a protocol error. An
  // unfinished frame stays for the next read.
  bool DispatchFrames(std::string_view received);
  // The received bytes of the frame not yet complete.
  std::string_view InputBuffer() const { return FInput.Pending(); }
  // Sends frames in one write when connected.
  void SendFrames(const std::string& frames);
  // Reading pauses after kReadBudget ms without a pause of kReadPause ms, for a timer's turn; the time
  // comes from ReadClock (tests drive it).
  static constexpr double kReadBudget = 40, kReadPause = 50;
  std::function<double()> ReadClock = MonotonicMs;
  // Notes for a developer, such as the kinds of message passed by: the debugger's output unless a test
  // catches them.
  static void TraceToDebugger(const std::string& note);
  std::function<void(const std::string& note)> DebugTrace = TraceToDebugger;

  // Users list: the rows are the model. Rows below UserCount() are people, in order of arrival; their
  // item value is the RowWord (bits 0-15 id, 16-23 overlay + 1, 24-31 chosen as private recipient).
  static constexpr uint32_t kRowIdMask = 0xFFFF;
  static constexpr uint32_t kRowOverlayMask = 0xFF0000;
  static constexpr uint32_t kRowChosenMask = 0xFF000000;
  int FindUserById(int id) const;
  // The row of that id is there and still names that person (ids pass on after a departure).
  bool IsPresent(int id, const std::string& nickname) const;
  void AddUser(const std::string& name, int portrait, int id);
  void RemoveUser(int id);
  void ClearUsers();
  bool AnyRecipientChosen() const;
  bool IsIgnored(const std::string& name) const;
  void LoadIgnoreList();
  // Writes every name the file can hold; after that, EIniFileException names those it could not.
  void SaveIgnoreList();
  // What the users menu offers for the selected row, worked out when it opens.
  struct TUsersMenuState {
    bool IgnoreEnabled = false, IgnoreChecked = false;
    bool PrivMessageEnabled = false, PrivMessageChecked = false;
    bool ModeratorItemsVisible = false;
  };
  TUsersMenuState UsersMenu;
  void PopupMenu3Popup();
  void mitIgnoreClick();
  void mitPrivMessageClick();
  void lstClick();
  void lstMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  // What a screen reader reads for a row: a person's nickname with the states the row's marks show
  // (away, do not disturb, ignored, chosen as private recipient); a placeholder's text.
  std::string UserRowAccessibleName(int row) const;

  // Presence and the status exchange. The status digits of away and do not disturb, which other clients'
  // rows show as their status marks too.
  static constexpr int kStatusAway = 4;
  static constexpr int kStatusDoNotDisturb = 6;
  char StatusDigit() const;
  void SyncPresenceMenu();
  void NotifyPresence();
  static int VersionIcon(int version);
  std::string UserNamesText() const;
  // Ticks of the away and do-not-disturb commands.
  bool AwayTicked = false;
  bool DNDTicked = false;
  void mitAwayClick();
  void mitDNDClick();
  void mitOpenClick();
  void tiMouseEnter();
  void tiAppMinimize();

  // Sending.
  void btnSayClick();
  void txtKeyPress(char& Key);
  void mitMessageClick();
  void mitKickClick();
  void mitExorcizeClick();
  void mitChangeTopicClick();
  void mitVoteResClick();

  // Private talks: one window per partner, in opening order. The application owns the windows; each
  // takes itself out of this list when it is destroyed.
  std::vector<TfrmPrivate*> PrivateWindows;
  // Raises the partner's window, or takes over a left partner's window of that name (when the user
  // agrees), or opens a new one; then copies the earlier private lines with the partner from the log.
  // nullptr when the partner left, or the connection changed, while the question was open.
  TfrmPrivate* OpenPrivateTalk(int id, std::string nickname);
  TfrmPrivate* FindPrivateWindow(int id) const;
  // The first window of that exact caption whose input is disabled.
  TfrmPrivate* FindLeftPrivateWindow(const std::string& nickname) const;
  // Whether the paragraph starting at item itemNo of the log is a private line with the user of that id.
  bool IsPrivateBlockOf(int itemNo, int id) const;
  // Copies the private line starting at item itemNo of the log into another log.
  void CopyPrivateBlock(int itemNo, TVellum& target) const;
  // Frees every talk window, the last opened first.
  void CloseAllPrivateWindows();
  void mitPrivateTalkClick();

  // Skins.
  std::string SkinFileForChannel(int index) const;
  // Reads and applies a skin; an error stops it where it happened and is shown in a message box.
  void LoadSkin(const std::string& fileName);

private:
  // Steps of start-up, connection and closing that belong to the program's other parts; each does what
  // exists of its part so far.
  void LoadLists();
  void LoadUserSettings();
  // The *.lan files of the program folder, less those named in `except` (letter case aside).
  std::vector<std::string> LanguageFiles(const std::vector<std::string>& except) const;
  // Tells, in both languages, that the language file cannot be read, and whether another is left.
  void ReportUnreadableLanguage(const std::string& name, bool othersLeft);
  // A notice of the client in the log: each line of the text its own paragraph in the system style.
  void LogNotice(const std::string& text);
  void LogNoticeKey(const char* key) { LogNotice(GetText(key)); }
  void SetCaptionKey(const char* key) { SetCaption(GetText(key)); }
  // One received message by its code; false when it is malformed.
  bool DispatchMessage(const std::string& payload);
  // "H": the server sends this user to another server.
  bool HandleServerChange(const std::string& payload);
  // The handlers of the other codes; each false when its payload is malformed.
  bool HandleChatLine(const std::string& payload);
  bool HandlePresent(const std::string& payload);
  bool HandleLeft(const std::string& payload);
  bool HandleYourId(const std::string& payload);
  bool HandleClientInfo(const std::string& payload);
  bool HandleServerMessage(const std::string& payload);
  bool HandleTopic(const std::string& payload);
  bool HandleListReply(const std::string& payload);
  bool HandleVotingReply(const std::string& payload);
  // A message of a kind the client does not read: passed by, and noted the first time of its kind.
  bool PassByUnknown(const std::string& payload);
  void AppendVoteResults(std::string results);
  // The list windows: sends the request and creates the window into its reference, localised; then
  // shows it disabled under its waiting caption. A reply fills it, or frees it when malformed.
  TfrmList* OpenListWindow(const std::string& request, TfrmList*& reference);
  void ShowListWindow(TfrmList& window, const char* captionKey);
  void FreeListWindow(TfrmList* window);
  bool FeedListWindow(TfrmList* window, const std::string& payload, const char* captionKey);
  // A private line also goes to the window of its partner, when one is open.
  void DeliverToPrivateWindow(int partner, const wire::TChatLine& line, int portrait, int nameStyle);
  // Every talk window's input, when the connection closes.
  void DisablePrivateInput();
  // Pieces the handlers share.
  int ClampPortrait(int portrait) const;
  static int NameStyle(int colour);
  void AppendLinkedText(const std::string& text, int style, bool highlightOwnName);
  void AppendNoticeRule();
  void AppendVotingNotice(const char* key);
  void LayoutLog();
  // Has a screen reader read out the lines a read added to the log (from item firstItem on), the last
  // few together: through the log while the main window is active, else through the keyhole shown.
  void AnnounceNewLines(int firstItem);
  void PlaySlot(size_t slot);
  // A chat line came while the window is hidden: pop up or blink.
  void AttractAttention();
  void SetRowMark(int row, bool status, int picture);
  // The input box's colour says whether the next line is private.
  void UpdateInputColor();
  // Sends one frame of a payload when connected.
  void SendPayload(const std::string& payload);
  // The skin of the channel used last, at start; after the login window, that of the chosen channel
  // when it is another file.
  void LoadStartSkin();
  void ApplyChannelSkin();
  void BuildMenus();
  void LocalizeMenus();
  // The names screen readers read for the controls that show only a picture.
  void LocalizeAccessibleNames();
  // The users list's selection was moved with the keys, not the mouse: it only moves (a click puts the
  // name into the input box and the focus there).
  bool UsersSelectingByKey = false;
  // What the login window returned: whether the user entered, and the choices made there.
  struct TLoginChoices {
    bool Accepted = false;
    std::string Nickname;
    int32_t Portrait = -1;
    int32_t Colour = 0;
  };
  // Creates the login window, shows it modally and frees it.
  TLoginChoices RunLogin();
  void ApplyLoginChoices(const TLoginChoices& choices);
  void SendInputLine();
  void SendFarewell();
  void SaveUserSettings();
  void ApplyDesignLook();
  void ApplySkin(const TSkinFile& skin);
  std::string SkinErrorText(const std::exception& e, const std::string& fileName) const;
  std::string FStartSkin;  // upper case: a login choice with the same skin does not load it again
  void AddPlaceholderRow();
  std::string FProgramDir;
  bool FDefaultChannel = false;  // the channel list is the one default channel
  uint64_t FConnectionCount = 0;  // sessions started so far (ConnectSession, channel changes)
  bool FDispatching = false;      // inside DispatchFrames: layout waits for the end of the read
  bool FLayoutPending = false;
  int FPendingSound = -1;         // the sound slot to start when the read is done
  double FReadingSince = 0, FLastRead = 0;  // ReadClock()
  TTimer FResumeReading;
  // Frames of the chat connection; a frame no chat message comes near is a hostile server's.
  wire::TFrameCutter FInput{kMaxChatFrame};
  wire::TUnknownKinds FUnknownKinds;  // of the current connection
  static constexpr size_t kMaxChatFrame = 4u * 1024 * 1024;
};
