/*
 * Builds the chat's main window, brings it through start-up and login, lays out its controls on
 * each resize and takes it apart at the end. The constructor places the controls and ties their
 * events, then FormCreate loads lists, settings, skin and language and runs the login window
 * modally. The session is not started there but in FormActivate, at the first activation after an
 * accepted login. LoginAccepted carries the outcome: while it is false, no session starts from
 * here and FormDestroy leaves the settings unsaved.
 */
#include "chat/ChatMain.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <mmsystem.h>

#include "chat/ChatPictures.h"
#include "platform/Clock.h"
#include "login/Select.h"
#include "windows/BriefFrm.h"
#include "windows/EditFrm.h"
#include "windows/PopListFrm.h"
#include "windows/SearchFrm.h"
#include "windows/VotingFrm.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"

// The window keeps a reference to the data module and hands the addresses of its lists and styles
// to the controls, so the data module must outlive the window. Events are tied before FormCreate
// runs, because the modal login inside it already lets messages through.
TfrmChat::TfrmChat(TdmChat& dataModule, const std::string& programDir)
    : dm(dataModule), FProgramDir(programDir.empty() ? ExecutableFolder() : programDir) {
  if (Application && !Application->MainForm()) Application->SetMainForm(this);

  SetBorderStyle(TBorderStyle::bsSingle);
  SetPosition(TPosition::poScreenCenter);
  SetKeyPreview(true);
  SetCaption("Переговорник подключается...");
  SetClientWidth(655);
  SetClientHeight(455);

  GamePanel1.SetAlign(TAlign::alClient);
  GamePanel1.SetColor(clBlack);

  panChat.SetBounds(8, 8, 470, 360);
  vl.SetOptions(vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloFormatInvalidate);
  vl.LeftMargin = 5;
  vl.RightMargin = 5;
  vl.Delimiters = " .;,:(){}\"";
  // Shared by address: the colour ApplyLoginChoices writes into the data module's styles is the
  // one the log uses.
  vl.SetStyle(&dm.VLStyle1);

  panText.SetBounds(8, 400, 600, 36);
  txt.SetBounds(4, 4, 560, 24);
  txt.SetMaxLength(300);
  txt.Font().SetName("Times New Roman Cyr");
  txt.Font().SetStyle(fsBold);
  txt.Font().SetSize(12);
  txt.Font().SetColor(clWhite);
  txt.Font().SetCharset(RUSSIAN_FONT_CHARSET);
  txt.SetColor(clBlack);
  btnPopList.SetBounds(564, 4, 24, 24);

  panLogo.SetBounds(540, 8, 104, 70);
  Fire2.SetBounds(5, 5, 94, 60);
  Fire2.SetColor(clBlack);

  panUsers.SetBounds(480, 90, 170, 210);
  lst.SetItemHeight(50);
  lst.SetIntegralHeight(true);
  lst.SetBounds(5, 5, 160, 200);
  lst.SetColor(clBlack);
  lst.Font().SetName("Times New Roman Cyr");
  lst.Font().SetStyle(fsBold);
  lst.Font().SetSize(10);
  lst.Font().SetColor(clSilver);
  // Copied once the list's font is complete, so the chosen row differs from the others in colour
  // alone.
  lst.ChosenFont() = lst.Font();
  lst.ChosenFont().SetColor(clYellow);
  lst.SetHlTextColor(clWhite);
  lst.SetShowHint(true);
  lst.ImageList = &dm.il;
  lst.OverlayImageList = &dm.ilOverlay;
  lst.AddInfoImageList = &dm.ilAddInfo;

  btnDropDown.SetBounds(512, 54, 24, 24);

  for (TWinControl* carrier : std::initializer_list<TWinControl*>{&gp1, &gp2, &gbtn, &Image1, &Image2})
    carrier->SetVisible(false);

  ApplyDesignLook();

  OnActivate = [this](TObject*) { FormActivate(); };
  OnShow = [this](TObject*) { FormShow(); };
  OnResize = [this](TObject*) { FormResize(); };
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
  OnCloseQuery = [this](TObject*, bool& canClose) { FormCloseQuery(canClose); };
  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };

  // The chat connection: closing drops unsent data at once.
  CliSocket.SetProto("tcp");
  // Messages are not lines: the received bytes are cut into frames by DispatchFrames.
  CliSocket.SetLineMode(false);
  CliSocket.SetLinger(true, 0);
  CliSocket.OnSessionConnected = [this](TObject*, uint16_t error) { CliSocketSessionConnected(error); };
  CliSocket.OnSessionClosed = [this](TObject*, uint16_t error) { CliSocketSessionClosed(error); };
  CliSocket.OnDataAvailable = [this](TObject*, uint16_t error) { CliSocketDataAvailable(error); };
  // A one-shot timer, off until reading pauses to give other messages a turn.
  FResumeReading.SetEnabled(false);
  FResumeReading.SetInterval(1);
  // Both reading clocks restart, so the next turn gets its full time budget. The state is checked
  // because the connection may have closed during the pause; error 0 makes the call look like an
  // ordinary arrival of data.
  FResumeReading.OnTimer = [this](TObject*) {
    FResumeReading.SetEnabled(false);
    FReadingSince = FLastRead = ReadClock();
    if (CliSocket.State() == TSocketState::wsConnected) CliSocketDataAvailable(0);
  };
  txt.OnKeyPress = [this](TObject*, char& key) { txtKeyPress(key); };
  txt.OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { txtKeyDown(key, shift); };
  btnPopList.OnClick = [this](TObject*) { btnPopListClick(); };
  // Moving the selection with the keys raises OnClick too. The flag, set by a key and cleared by a
  // mouse button, keeps such moves from running lstClick, which would take the focus away from the
  // list.
  lst.OnClick = [this](TObject*) {
    if (!UsersSelectingByKey) lstClick();
  };
  lst.OnKeyDown = [this](TObject*, uint16_t&, TShiftState) { UsersSelectingByKey = true; };
  lst.OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    UsersSelectingByKey = false;
    lstMouseDown(button, shift, x, y);
  };
  lst.OnAccessibleRowName = [this](int row) { return UserRowAccessibleName(row); };
  ti.SetOptions(toMinimizeToTray | toHideTaskbarButton);
  ti.OnAppMinimize = [this](TObject*) { tiAppMinimize(); };
  ti.OnDblClick = [this](TObject*) { mitOpenClick(); };
  ti.OnMouseEnter = [this](TObject*) { tiMouseEnter(); };
  ti.SetActive(true);

  BuildMenus();
  HandleNeeded();
  FormCreate();
  // Made even when FormCreate returned early. PopList is null until here, and so during the whole
  // login.
  PopList = std::make_unique<TfrmPopList>(*this);
}

// FormDestroy runs in the destructor's body because it still needs the socket, the settings and
// the language table, which are members.
TfrmChat::~TfrmChat() {
  FormDestroy();
  DoDestroy();
}

std::string TfrmChat::GetText(const std::string& key) const {
  // Before the language table exists every key reads as a missing key, the empty text.
  return Internat ? Internat->GetText(key) : std::string();
}

std::string TfrmChat::FormatText(const std::string& key, std::initializer_list<TVarRec> args) const {
  return Internat ? Internat->FormatText(key, args) : std::string();
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

void TfrmChat::FormCreate() {
  VisibleRows = lst.Height() / lst.ItemHeight();
  PresenceMode = 0;
  AppActive = true;
  if (Application) {
    // The application outlives the window (a program with several, as the tests are, makes others):
    // once it is gone its handlers do nothing.
    const auto alive = std::make_shared<TAliveGuard>(this);
    Application->OnActivate = [this, alive](TObject*) {
      if (!alive->Alive()) return;
      AppActive = true;
      NotifyPresence();
    };
    Application->OnDeactivate = [this, alive](TObject*) {
      if (!alive->Alive()) return;
      AppActive = false;
      NotifyPresence();
    };
  }
  FirstLinePending = true;
  CurrentServer = -1;
  NotPrinting = true;
  LoginAccepted = false;
  MyId = -1;
  IgnoreListChanged = false;
  RememberedRecipients.clear();

  LoadLists();
  LoadUserSettings();
  LoadStartSkin();
  // Without a language file start-up ends here with LoginAccepted still false, so FormActivate
  // will not connect.
  if (!CreateLocalisation()) {
    if (Application) Application->Terminate();
    return;
  }
  LocalizeMenus();
  LocalizeAccessibleNames();
  ShowOnChangeTicked = Settings.ShowOnSay;
  PortraitsTicked = Settings.ShowPortraits;

  // Logo, log and users list take their places inside their frames.
  Fire2.SetBounds(Fire2.Left(), Fire2.Top(), 94, 60);
  panLogo.WrapControl(Fire2);
  panChat.FitControl(vl);
  lst.SetLeft(panUsers.FrameLeft());
  panUsers.SetWidth(panUsers.FrameLeft() + panUsers.FrameRight() + lst.Width());
  panUsers.WrapControl(lst);
  vl.ClearDocument();
  vl.LayoutAll();

  // Blocks until the login window closes. It comes after the skin and the language, which that
  // window uses.
  const TLoginChoices login = RunLogin();
  LoginAccepted = login.Accepted;
  ApplyChannelSkin();
  if (!LoginAccepted) {
    if (Application) Application->Terminate();
    return;
  }

  // Appended only after login, since the placeholder's place in this list is behind the channel's
  // own portraits.
  dm.il.AddImages(dm.ilUnknown);
  // ChosenChannel must be a valid index whenever the list is not empty; only the empty list is
  // checked for.
  if (!ChannelList.empty()) Fire2.SetHint(ChannelList[static_cast<size_t>(ChosenChannel)].URL);
  SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
  ApplyLoginChoices(login);
}

// Connects once. The layout and the repaint come first, so the user sees a finished window while
// ConnectSession tries the servers.
void TfrmChat::FormActivate() {
  if (LoginAccepted && FirstMainActivation) {
    // Cleared first: the window may be activated again while the connection attempts wait.
    FirstMainActivation = false;
    FormResize();
    Repaint();
    ConnectSession();
  }
}

void TfrmChat::FormShow() {
  AppActive = true;
  NotifyPresence();
}

// Adds a row but no entry in ImageIndices, whose count is what tells people from placeholders.
void TfrmChat::AddPlaceholderRow() { lst.AddItem(GetText("empty"), 0); }

// Works inwards from the window's edges: logo at the top right, input line at the bottom, log
// between them, then as many whole user rows as fit below the logo. Each step reads positions set
// by earlier ones, so the order matters.
void TfrmChat::FormResize() {
  // The window is back in sight: the lines that blinked the tray icon can be read now.
  if (ti.State() == TTrayState::tsAnimated) ti.SetState(TTrayState::tsEnabled);
  const int cw = ClientWidth(), ch = ClientHeight();
  const TGamePanel2& gp = GamePanel1;

  panLogo.SetLeft(cw - gp.FrameRight() - panLogo.Width() - 5);
  panLogo.SetTop(gp.FrameTop() + 5);
  panChat.SetTop(panLogo.Top());

  btnDropDown.SetLeft(panLogo.Left() - btnDropDown.Width());
  btnDropDown.SetTop(panLogo.Top() + panLogo.Height() - btnDropDown.Height());

  // The input takes the width left by the frames, the button and a margin of 10. With a client
  // width of 655, window frames of 5, panel frames of 4 and a button of 24, that is 603.
  txt.SetWidth(cw - gp.FrameRight() - gp.FrameLeft() - panText.FrameRight() - panText.FrameLeft() -
               btnPopList.Width() - 10);
  panText.WrapControl(txt);
  panText.SetWidth(panText.Width() + btnPopList.Width());

  // The lower of the two is centred on the taller. With a button of 24 and an input of 20, the
  // panel grows by 4 and the input moves 2 down.
  if (txt.Height() < btnPopList.Height()) {
    panText.SetHeight(panText.Height() + btnPopList.Height() - txt.Height());
    btnPopList.SetTop(txt.Top());
    txt.SetTop(btnPopList.Top() + (btnPopList.Height() - txt.Height()) / 2);
  } else {
    btnPopList.SetTop(txt.Top() + (txt.Height() - btnPopList.Height()) / 2);
  }
  btnPopList.SetLeft(txt.Left() + txt.Width());

  panChat.SetLeft(gp.FrameLeft() + 5);
  panText.SetLeft(gp.FrameLeft() + 5);
  panText.SetTop(ch - gp.FrameBottom() - panText.Height() - 10);
  panChat.SetHeight(panText.Top() - panChat.Top() - 10);

  // Rows of the users list: people's rows are never touched, placeholder rows fill the rest.
  const int itemHeight = lst.ItemHeight();
  // Whole rows between 10 pixels below the logo and the log's bottom edge. If these lie at 90 and
  // 370 and the frames take 10, 270 pixels hold 5 rows of 50.
  int n = (panChat.Top() + panChat.Height() - (panLogo.Top() + panLogo.Height() + 10) - panUsers.FrameTop() -
           panUsers.FrameBottom()) /
          itemHeight;
  lst.BeginUpdate();
  // The loop runs up from the end and stops at the first person. With 2 people, 4 rows before and
  // 6 now, 2 placeholders go and 4 are added.
  if (VisibleRows < n) {
    for (int row = lst.Count() - 1; row >= 0 && IsPlaceholderRow(row); --row) lst.DeleteItem(row);
    while (lst.Count() < n) AddPlaceholderRow();
  } else if (VisibleRows > n) {
    // Counts down so that a deletion does not shift the rows still to be visited. Going from 6
    // rows to 4 with 5 people removes row 5 only; row 4 is a person and stays.
    for (int row = VisibleRows - 1; row >= n; --row)
      if (row < lst.Count() && IsPlaceholderRow(row)) lst.DeleteItem(row);
  }
  lst.EndUpdate();

  // Integral height is off while the exact height is set. The spare half row keeps a border from
  // costing a whole row: 5 rows of 50 ask for 275, which rounds back to 5.
  lst.SetIntegralHeight(false);
  lst.SetHeight(itemHeight * n + itemHeight / 2);
  lst.SetIntegralHeight(true);
  // The next resize compares its row count with this one.
  VisibleRows = lst.Height() / itemHeight;

  panUsers.WrapControl(lst);
  panUsers.SetTop(panChat.Top() + panChat.Height() - panUsers.Height());
  panUsers.SetLeft(cw - gp.FrameRight() - panUsers.Width() - 10);

  // The log panel's right frame lies over the users panel's left edge, so the log itself ends
  // where that panel begins.
  panChat.SetWidth(panChat.FrameRight() + panUsers.Left() - panChat.Left());
  panChat.FitControl(vl);

  NotifyPresence();
}

// Key preview brings keys here before the focused control, and setting Key to 0 keeps them from
// it. Escape only clears ConnectGoOn and travels on, as does a menu key when no menu opened.
void TfrmChat::FormKeyDown(uint16_t& Key, TShiftState Shift) {
  // The log menu's shortcuts (save, find, print) work wherever the focus is in the window.
  if (PopupMenu1.IsShortCut(Key, Shift)) {
    Key = 0;
  } else if (Key == VK_RETURN && (Shift & ssCtrl)) {
    SendInputLine();
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    ConnectGoOn = false;
  } else if (IsContextMenuKey(Key, Shift) && OpenMenuFromKeyboard()) {
    Key = 0;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Closing

void TfrmChat::FormCloseQuery(bool& CanClose) {
  if (!NotPrinting) {
    Application->MessageBox(GetText("printdontinter"), "", MB_OK | MB_ICONERROR);
    CanClose = false;
    return;
  }
  CanClose = true;
}

// Sent while the socket is still open; the close in FormDestroy drops whatever is unsent.
void TfrmChat::FormClose(TCloseAction&) { SendFarewell(); }

// The order matters: the question first, then the windows that read this one, then the socket,
// then the files. The language table goes last, because the texts of the earlier steps come from
// it.
void TfrmChat::FormDestroy() {
  // A file that cannot be written must not keep the program from ending: the user hears of it.
  auto save = [](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      ReportException(e);
    }
  };
  // Asked while every window is still there, so the user answers in front of the chat as it was.
  if (IgnoreListChanged && Application &&
      Application->MessageBox(GetText("ignoresaveprmpt"), "", MB_YESNO | MB_ICONQUESTION) == IDYES)
    save([this] { SaveIgnoreList(); });
  // The talk windows read this window: they go while it is whole.
  CloseAllPrivateWindows();
  if (SearchWindow && Application) Application->FreeForm(SearchWindow);
  if (KeyholeWindow && Application) Application->FreeForm(KeyholeWindow);
  if (VotingWindow && Application) Application->FreeForm(VotingWindow);
  if (NewVotingWindow && Application) Application->FreeForm(NewVotingWindow);
  FreeListWindow(MessageListWindow);
  FreeListWindow(BanListWindow);
  PlaySoundW(nullptr, nullptr, 0);  // stop any sound still playing
  // Closing the socket here raises its closed event while the window is still whole; afterwards
  // nothing may reach a handler of a half-destroyed window.
  CliSocket.OnSessionClosed = nullptr;
  CliSocket.OnDataAvailable = nullptr;
  CliSocket.OnSessionConnected = nullptr;
  // The handlers were cleared first, so this close does not reach CliSocketSessionClosed.
  CliSocket.Close();
  // Two separate steps, so a failure in one does not skip the other. The channel set-up is saved
  // even after a cancelled login.
  save([this] { SaveChannelSetup(); });
  if (LoginAccepted) save([this] { SaveSettings(); });
  Internat.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Steps that grow with the program's other parts. Each is called at its place in the sequences above.

TfrmChat::TLoginChoices TfrmChat::RunLogin() {
  // A local window, so the choices are copied out before it goes at the return. They are filled in
  // for a cancelled login too; the caller checks Accepted.
  TfrmLogin login(*this);
  if (Internat) login.Localize(*Internat);
  TLoginChoices choices;
  choices.Accepted = login.ShowModal() == mrOk;
  choices.Nickname = login.txt.Text();
  choices.Portrait = login.lst.ItemIndex();
  choices.Colour = login.lstCol.ItemIndex();
  return choices;
}

void TfrmChat::ApplyLoginChoices(const TLoginChoices& choices) {
  Nickname = choices.Nickname;
  PortraitIndex = choices.Portrait;
  // Keeps the index within the six name colours: -1, no choice, becomes 0, and 9 would become 5.
  ColorIndex = std::clamp(choices.Colour, 0, 5);
  // Text styles 6 to 11 hold the name colours, so colour 2 gives style 12 the colour of style 8.
  // The clamp above keeps the index in that range.
  dm.VLStyle1.TextStyles()[12].Color = dm.VLStyle1.TextStyles()[ColorIndex + 6].Color;
  // -1 means that no portrait was picked.
  if (PortraitIndex == -1) PortraitIndex = Settings.DefaultPortrait;
  // The greeting is only put into the input box; the user may edit it before sending.
  txt.SetText(Settings.HelloText);
}
void TfrmChat::SendInputLine() { btnSayClick(); }
