/*
 * Runs the login window: it dresses the controls from the main window's templates, offers channel,
 * nickname, portrait and colour, and shows how many people are in each channel. The constructor
 * applies the skin before the layout, because the layout measures the frames the skin brings.
 * Choosing a channel loads its picture group behind the built-in portraits, so a portrait's row
 * number is also its index in the shared image list. Showing the window opens one short connection
 * per server; its reply is cut into frames, counted per channel and appended to the names. After
 * an update of the lists, names, portraits and counts are all built again from the main window's
 * data.
 */
#include "login/Select.h"

#include <windows.h>

#include <algorithm>

#include "chat/ChatMain.h"
#include "chat/WireLists.h"
#include "login/PicUpdate.h"
#include "login/Update.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "windows/DlgArt.h"

namespace {

constexpr int kTitleHeight = 41;
constexpr int kMargin = 10;
constexpr int kPickerWidth = 96;
constexpr int kPortraitRowHeight = 50;
constexpr int kPortraitRowsDropped = 5;
constexpr int kNicknameMax = 35;
// Portraits 0 to 5 stay in the image list whatever group is loaded. The pictures of a group follow
// them, so image0 of images.ini becomes portrait 6 and image3 becomes portrait 9.
constexpr int kBuiltInPortraits = 6;
// The pseudo-channel of the user count and the pseudo-user that asks for it.
constexpr int kCountChannel = 30004;
constexpr const char* kCountUser = "checking users";
// Most bytes taken from a probe per read, and the largest reply it may send (a channel number per
// person online: a big server's list is some kilobytes).
constexpr int kProbeReadChunk = 10000;
constexpr size_t kMaxProbeFrame = 1u << 20;

// The hourglass while the pictures load; the pointer's shape before it afterwards.
class TBusyCursor {
public:
  // SetCursor returns the pointer it replaces, so taking the old shape and showing the hourglass
  // is one step.
  TBusyCursor() : FOld(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~TBusyCursor() { SetCursor(FOld); }
  // A copy would put the old pointer back twice, the first time while the work is still going on.
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
  HCURSOR FOld;
};

}  // namespace

TfrmLogin::TfrmLogin(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsNone);
  SetPosition(TPosition::poScreenCenter);
  SetColor(clBlack);

  GamePanel21.SetColor(clBlack);
  LoadedGroup.clear();
  // The rows show only pictures: a screen reader reads their numbers.
  lst.OnAccessibleRowName = [this](int row) { return Main.FormatText("acc_portrait", {row + 1}); };
  lstCol.OnAccessibleRowName = [this](int row) { return Main.FormatText("acc_colour", {row + 1}); };
  FillChannelNames();

  CoolForm1.LoadMask(Main.ProgramDir() + "Mask.msk");
  ApplySkin();
  ArrangeControls();

  // The initial choices; the channel's own portrait then replaces the default one.
  FillPortraitRows();
  // A negative setting becomes portrait 0. One past the last row selects nothing (-1), since at
  // this point only the pictures already in the image list have rows.
  const int portrait = std::max(0, Main.Settings.DefaultPortrait);
  lst.SetItemIndex(portrait < lst.Count() ? portrait : -1);
  lstCol.SetItemIndex(Main.ColorIndex);
  txt.SetText(Main.Nickname);
  cmbChan.SetItemIndex(Main.ChosenChannel);
  // Called by hand because OnClick is not connected yet. It needs the channel selected one line
  // above and overrides the default portrait whenever that selection is valid.
  cmbChanClick();

  btnEnter.OnClick = [this](TObject*) { btnEnterClick(); };
  btnExit.OnClick = [this](TObject*) { btnExitClick(); };
  btnUpdate.OnClick = [this](TObject*) { btnUpdateClick(); };
  // Enter enters (in the nickname too), Esc leaves, as the two buttons would.
  SetDefaultButton(&btnEnter);
  SetCancelButton(&btnExit);
  cmbChan.OnClick = [this](TObject*) { cmbChanClick(); };
  OnShow = [this](TObject*) { FormShow(); };
}

TfrmLogin::~TfrmLogin() {
  // The probes end first: their handlers hold a pointer to this form and write into cmbChan, so
  // none may fire while the window is being taken down.
  FormDestroy();
  DoDestroy();
}

void TfrmLogin::ApplySkin() {
  GamePanel21.AssignBorders(Main.gp2);
  GamePanel21.SetBitmapTile(Main.gp2.BitmapTile());
  panList.AssignBorders(Main.gp2);
  for (TGameButton* b : {&btnEnter, &btnExit, &btnUpdate}) {
    b->AssignBitmaps(Main.gbtn);
    CopyButtonStyle(*b, Main.gbtn);
  }
  btnExit.SetHotTextColor(Main.gbtn.Color());

  txt.SetMaxLength(kNicknameMax);
  txt.Font() = Main.txt.Font();
  txt.Font().SetColor(Main.InputTextColor);
  txt.SetColor(Main.txt.Color());
  cmbChan.Font() = Main.btnDropDown.Font();
  cmbChan.SetColor(Main.btnDropDown.Color());

  for (TGameComboBox* picker : {&lst, &lstCol}) {
    picker->SetBitmapLeft(Main.lst.BitmapLeft());
    picker->SetBitmapTile(Main.lst.BitmapTile());
    picker->SetBitmapLeftHl(Main.lst.BitmapLeftHl());
    picker->SetBitmapTileHl(Main.lst.BitmapTileHl());
    picker->SetItemHeight(kPortraitRowHeight);
    picker->SetDropDownCount(kPortraitRowsDropped);
    picker->SetWidth(kPickerWidth);
  }
  lst.ImageList = &Main.dm.il;
  lstCol.ImageList = &Main.dm.ilCol;
  // One empty row per colour picture, row n showing picture n, so the selected row is the colour
  // index itself. These rows are filled once, unlike the portrait rows, which change with the
  // group.
  for (int n = 0; n < Main.dm.ilCol.Count(); ++n) {
    lstCol.AddItem("");
    lstCol.ImageIndices().Add()->SetValue(n);
  }

  panButtons.AssignBorders(Main.gp1);
  // Copies the borders GamePanel21 received at the top of this method, so that assignment has to
  // come first. All borders must be in place before ArrangeControls reads the frame widths.
  for (TGamePanel2* p : {&panList, &panCol, &panText, &panChan}) p->AssignBorders(GamePanel21);
  for (TGamePanel2* p : {&panList, &panCol, &panText, &panChan, &panButtons}) p->SetColor(clBlack);
}

void TfrmLogin::ArrangeControls() {
  // The fields are as high as the system makes them for their fonts; the frames around them need that.
  txt.HandleNeeded();
  cmbChan.HandleNeeded();

  panList.WrapControl(lst);
  panCol.WrapControl(lstCol);
  panList.SetLeft(kMargin);
  panList.SetTop(kMargin);
  panCol.SetLeft(panList.Left() + panList.Width());
  panCol.SetTop(panList.Top());

  // Makes the nickname and channel panels as wide as the two pickers side by side. With frames 4
  // pixels wide, two picker panels of 104 give 208, and the field inside gets 200.
  const int fieldWidth = panList.Width() + panCol.Width() - panText.FrameLeft() - panText.FrameRight();
  txt.SetWidth(fieldWidth);
  cmbChan.SetWidth(fieldWidth);
  panText.WrapControl(txt);
  panChan.WrapControl(cmbChan);
  panText.SetLeft(panList.Left());
  panText.SetTop(panList.Top() + panList.Height());
  panChan.SetLeft(panList.Left());
  panChan.SetTop(panText.Top() + panText.Height());
  panButtons.SetLeft(panList.Left());
  panButtons.SetTop(panChan.Top() + panChan.Height());

  // The two buttons share the inner width equally, and an odd pixel is dropped: 201 gives two
  // buttons of 100. The update button and the panel are then sized from these widths, not from the
  // panels above.
  const int w = (panList.Width() + panCol.Width() - panButtons.FrameLeft() - panButtons.FrameRight()) / 2;
  btnEnter.SetBounds(panButtons.FrameLeft(), panButtons.FrameTop(), w, btnEnter.Height());
  btnExit.SetBounds(btnEnter.Left() + btnEnter.Width(), btnEnter.Top(), w, btnExit.Height());
  btnUpdate.SetBounds(btnEnter.Left(), btnEnter.Top() + btnEnter.Height(), 2 * w, btnUpdate.Height());
  panButtons.SetHeight(panButtons.FrameTop() + panButtons.FrameBottom() + btnEnter.Height() + btnUpdate.Height());
  panButtons.SetWidth(panButtons.FrameLeft() + panButtons.FrameRight() + btnEnter.Width() + btnExit.Width());

  const int clientWidth = panCol.Left() + panCol.Width() + kMargin;
  // The panels' positions count from the top of GamePanel21, which itself starts below the title
  // band, so the title height is added. The height of panButtons has to be final by now.
  const int clientHeight = kTitleHeight + panButtons.Top() + panButtons.Height() + kMargin;
  SetClientWidth(clientWidth);
  SetClientHeight(clientHeight);

  // The band is drawn at exactly the client width, so it can be made only after the layout has
  // settled that width. The drag handle is cut from the same picture to match what lies beneath
  // it.
  const TBitmap title = dlgart::TitleBand(clientWidth, kTitleHeight);
  Image1.SetAutoSize(true);
  Image1.SetPicture(title);
  Image1.SetBounds(0, 0, clientWidth, kTitleHeight);
  imgMove.SetAutoSize(true);
  imgMove.SetPicture(dlgart::DragHandleOver(title));
  imgMove.SetLeft(dlgart::kHandleLeft);
  imgMove.SetTop(dlgart::kHandleTop);
  GamePanel21.SetBounds(0, kTitleHeight, clientWidth, clientHeight - kTitleHeight);
  for (TGamePanel2* p : {&panList, &panCol, &panText, &panChan, &panButtons, &GamePanel21}) p->Redraw();
}

void TfrmLogin::CreateWndDone() {
  TForm::CreateWndDone();
  // The mask loaded in the constructor needs a window to act on, so it is applied only after the
  // base class has finished with the new one.
  CoolForm1.Apply();
}

void TfrmLogin::Localize(const TInternatSettings& table) {
  btnEnter.SetCaption(table.GetText("ff_enter"));
  btnExit.SetCaption(table.GetText("ff_exit"));
  btnUpdate.SetCaption(table.GetText("ff_update"));
  lst.SetHint(table.GetText("ff_porthint"));
  lstCol.SetHint(table.GetText("ff_colorhint"));
  cmbChan.SetHint(table.GetText("ff_chanhint"));
  // A borderless window and two lists of pictures: what a screen reader says for them.
  SetCaption(table.GetText("acc_login"));
  lst.SetAccessibleName(table.GetText("ff_porthint"));
  lstCol.SetAccessibleName(table.GetText("ff_colorhint"));
}

// Row n is channel n of Main.ChannelList, and the other methods use the selected row directly as
// an index into it. Filling anew also removes the counts that ShowChannelUsers appended.
void TfrmLogin::FillChannelNames() {
  cmbChan.Clear();
  for (const TChannelInfo& c : Main.ChannelList) cmbChan.AddItem(c.Name);
}

// Rows and image indices are cleared together to keep them paired. The selection is not kept here:
// both callers choose a row afterwards.
void TfrmLogin::FillPortraitRows() {
  lst.BeginUpdate();
  lst.Clear();
  lst.ImageIndices().Clear();
  for (int p = 0; p < Main.dm.il.Count(); ++p) {
    lst.AddItem("");
    lst.ImageIndices().Add()->SetValue(p);
  }
  lst.EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Choices

void TfrmLogin::btnEnterClick() {
  // Without a nickname the window simply stays open.
  if (txt.Text().empty()) return;
  const int channel = cmbChan.ItemIndex();
  if (channel >= 0 && channel < static_cast<int>(Main.ChannelList.size())) {
    Main.ChosenChannel = channel;
    // The portrait is remembered per channel, so LoadChannelPictures selects it again when the
    // channel is chosen the next time.
    Main.ChannelList[static_cast<size_t>(channel)].ImageIdx = lst.ItemIndex();
  }
  SetModalResult(mrOk);
}

void TfrmLogin::btnExitClick() { SetModalResult(mrCancel); }

void TfrmLogin::cmbChanClick() { LoadChannelPictures(); }

void TfrmLogin::LoadChannelPictures() {
  const int c = cmbChan.ItemIndex();
  if (c < 0 || c >= static_cast<int>(Main.ChannelList.size())) return;
  const TChannelInfo& channel = Main.ChannelList[static_cast<size_t>(c)];
  TImageList& il = Main.dm.il;
  int failures = 0;
  if (channel.Images != LoadedGroup) {
    // Lives until the end of this block, so the old pointer is back before the message with the
    // number of failures appears.
    TBusyCursor busy;
    // Noted before loading, so a group with unreadable pictures also counts as loaded and its
    // errors are not repeated at every selection. btnUpdateClick clears the name to force a new
    // load.
    LoadedGroup = channel.Images;
    while (il.Count() > kBuiltInPortraits) il.Delete(il.Count() - 1);
    const TIniFile images(Main.ProgramDir() + "images.ini");
    for (int n = 0;; ++n) {
      const std::string name = images.ReadString(LoadedGroup, "image" + std::to_string(n), "");
      // The first missing or empty entry ends the list: with image0, image1 and image3 present,
      // only the first two are loaded.
      if (name.empty()) break;
      const std::string path = Main.ProgramDir() + LoadedGroup + "\\" + name;
      // Exactly one portrait per file (scaled when it has another size), so the numbering stays; the
      // files come from the picture service and get the same limits as its downloads.
      std::string bytes;
      try {
        // A file that cannot be read returns false and one that cannot be decoded throws; both end
        // at the placeholder below, while a good picture skips it with continue.
        if (ReadFileBytes(path, TPicUpdate::kMaxPictureBytes, bytes)) {
          const std::vector<uint32_t> pixels = picupdate::PortraitPixels(picupdate::DecodePicture(bytes), il.Width());
          il.AddPixels(pixels.data(), il.Width(), il.Height());
          continue;
        }
      } catch (const std::exception&) {
        // Reported below; the placeholder keeps the numbering.
      }
      // Only the first failure is shown at once, with its path. Later ones are just counted, and
      // the total, first one included, is shown after loading.
      if (++failures == 1)
        Application->MessageBox(Main.FormatText("imgreaderror", {path}), "", MB_OK | MB_ICONERROR);
      il.AddImages(Main.dm.ilUnknown);
    }
    FillPortraitRows();
  }
  const int portrait = channel.ImageIdx;
  // A stored portrait outside the list, for example 9 when the group now ends at 7, falls back to
  // row 0.
  lst.SetItemIndex(portrait >= 0 && portrait < lst.Count() ? portrait : 0);
  if (failures > 1)
    Application->MessageBox(Main.FormatText("imgreaderrorcnt", {failures}), "", MB_OK | MB_ICONWARNING);
}

// ---------------------------------------------------------------------------------------------------------
// Counting the people in the channels

std::string TfrmLogin::ProbeLogin() {
  return wire::MakeFrame(wire::BuildLogin(0, 0, kCountChannel, kCountUser));
}

void TfrmLogin::FormShow() { StartUserCount(); }

void TfrmLogin::FormDestroy() { StopUserCount(); }

void TfrmLogin::StartUserCount() {
  for (const TServerInfo& server : Main.ServerList) {
    // The probe's index is also the server's index in Main.ServerList and is passed to
    // ShowChannelUsers as such. Hence every server gets an entry even if its connection fails, and
    // a new run needs StopUserCount first: with three servers, a second run would otherwise number
    // its probes 3 to 5.
    const size_t probe = ProbeSockets.size();
    ProbeSockets.push_back(std::make_unique<TWSocket>());
    ProbeBuffers.emplace_back(kMaxProbeFrame);
    TWSocket& socket = *ProbeSockets.back();
    socket.SetAddr(server.Addr);
    socket.SetProto("tcp");
    socket.SetPort(server.Port);
    // The handlers capture the index, not a reference to the buffer, because the vector of buffers
    // may move its elements as it grows. The sockets themselves stay in place behind their
    // pointers.
    socket.OnSessionConnected = [this, probe](TObject*, uint16_t error) { ProbeConnected(probe, error); };
    socket.OnDataAvailable = [this, probe](TObject*, uint16_t) { ProbeDataAvailable(probe); };
    try {
      socket.Connect();
    } catch (const std::exception&) {
      // A server that cannot be reached simply shows no count.
      socket.Close();
    }
  }
}

void TfrmLogin::StopUserCount() {
  // Sockets go before buffers, since a socket's data handler looks up the buffer of the same
  // index.
  ProbeSockets.clear();
  ProbeBuffers.clear();
}

void TfrmLogin::ProbeConnected(size_t probe, uint16_t error) {
  if (error == 0) ProbeSockets.at(probe)->SendStr(ProbeLogin());
}

void TfrmLogin::ProbeDataAvailable(size_t probe) {
  TWSocket& socket = *ProbeSockets.at(probe);
  wire::TFrameCutter& buffer = ProbeBuffers.at(probe);
  char data[kProbeReadChunk];
  const int got = socket.Receive(data, kProbeReadChunk);
  if (got <= 0) return;
  buffer.Append(data, static_cast<size_t>(got));
  std::string payload;
  // One read may hold several frames or only part of one. Whole frames are handled in turn, and an
  // unfinished rest stays in the buffer for the next read.
  for (;;) {
    const wire::TFrameCutter::TStatus status = buffer.Next(payload);
    if (status == wire::TFrameCutter::TStatus::NeedMore) return;
    if (status == wire::TFrameCutter::TStatus::Error) {
      // A length field that starts with its dot ends the probe; any other broken field only this read.
      if (!buffer.Pending().empty() && buffer.Pending().front() == '.') socket.Close();
      return;
    }
    // Other kinds of frame are passed over until the user list comes. The test for an empty
    // payload must precede the look at its first byte.
    if (payload.empty() || payload[0] != 'U') continue;
    const wire::TTail list = wire::ReadTail(payload, 2);
    if (!list.Valid) return;
    ShowChannelUsers(static_cast<int>(probe), list.Text);
    // One list is all a probe is for. A second one would append another count to the same names.
    socket.Close();
    return;
  }
}

void TfrmLogin::ShowChannelUsers(int s, std::string_view list) {
  const std::vector<int32_t> channels = wire::ReadChannelUsers(list);
  const int selected = cmbChan.ItemIndex();
  // Both sizes limit the loop, because an update can reload ChannelList while the combo box still
  // shows the old rows.
  for (size_t c = 0; c < Main.ChannelList.size() && static_cast<int>(c) < cmbChan.Count(); ++c) {
    const int server = Main.FindServer(Main.ChannelList[c].MainServer);
    // Each server counts only its own channels; those whose server is not found (-1) are counted
    // by server 0.
    if (server != s && !(server == -1 && s == 0)) continue;
    // The list holds one channel number per person, so the repeats are the count: 2, 5, 2 gives
    // channel 2 \" (2)\", channel 5 \" (1)\" and an empty channel \" (0)\".
    const auto count = std::count(channels.begin(), channels.end(), static_cast<int32_t>(c));
    const int row = static_cast<int>(c);
    cmbChan.SetItem(row, cmbChan.Item(row) + " (" + std::to_string(count) + ")");
  }
  // Puts back the selection noted before the rows were rewritten.
  cmbChan.SetItemIndex(selected);
}

// ---------------------------------------------------------------------------------------------------------
// The update of lists and pictures

void TfrmLogin::btnUpdateClick() {
  {
    TfrmUpdating updating(Main);
    updating.pan.AssignBorders(GamePanel21);
    updating.pan.SetBitmapTile(GamePanel21.BitmapTile());
    updating.pan.FitControl(updating.vl);
    updating.pb.SetWidth(updating.vl.Width());
    // The log is first fitted to the whole panel and then gives up the bar's height at its lower
    // edge: 280 pixels with a bar of 16 leave 264, and the bar starts right below.
    updating.vl.SetHeight(updating.vl.Height() - updating.pb.Height());
    updating.pb.SetLeft(updating.vl.Left());
    updating.pb.SetTop(updating.vl.Top() + updating.vl.Height());
    updating.ShowModal();
  }
  Repaint();
  // The pictures may have changed under the same group name, so the group must be loaded again
  // even if the channel stays the same.
  LoadedGroup.clear();
  FillChannelNames();
  const int channels = static_cast<int>(Main.ChannelList.size());
  // The new channel list may be shorter than the old one; a choice beyond its end becomes channel
  // 0.
  if (Main.ChosenChannel < 0 || Main.ChosenChannel >= channels) Main.ChosenChannel = 0;
  cmbChan.SetItemIndex(Main.ChosenChannel);
  cmbChanClick();
  // Probes are numbered by server, and the server list may have been replaced, so the counting
  // starts over on the freshly filled names.
  StopUserCount();
  StartUserCount();
}
