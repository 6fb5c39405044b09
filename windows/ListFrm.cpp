/*
 * Shows one server list in a dialog and turns its buttons into request payloads. The constructor
 * copies the main window's look, LoadList fills the rows, and the add, edit and delete handlers
 * hand a payload from listreq to SendRequest, which disables the window and sends it. The kind of
 * list is not stored here: IsBanList compares the main window's reference, so that must be set
 * before LoadList or a button handler runs.
 */
#include "windows/ListFrm.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "chat/ChatMain.h"
#include "chat/Internat.h"
#include "chat/Wire.h"
#include "chat/WireLists.h"
#include "platform/InputQuery.h"

namespace {

constexpr int kClientWidth = 380, kClientHeight = 280;
constexpr int kButtonWidth = 110, kGap = 6, kMinButtonHeight = 24;

// A five-character position field; larger values would shift every field after it.
std::string Field(int64_t n) {
  // The callers add in 64 bits, so an overlong password is caught here instead of wrapping; a
  // negative id is refused too.
  if (n < 0 || n > wire::MaxFieldValue) throw std::out_of_range("a list request does not fit its fields");
  return wire::FormatNumber5(static_cast<int32_t>(n));
}

}  // namespace

namespace listreq {

// Seven characters of tag and first position plus one five-character field make 12, so the
// password starts at position 13, counted from 1. The second field tells where the text starts:
// with a four-character password, 17.
std::string MessageAdd(const std::string& password, const std::string& text) {
  return "ia00013" + Field(13 + static_cast<int64_t>(password.size())) + password + text;
}

// The id takes one more field than in MessageAdd, which moves the password to position 18; four
// characters of password put the text at 22.
std::string MessageEdit(const std::string& password, int32_t id, const std::string& text) {
  return "ie00018" + Field(18 + static_cast<int64_t>(password.size())) + Field(id) + password + text;
}

std::string MessageDelete(const std::string& password, int32_t id) { return "id00013" + Field(id) + password; }

std::string BanForgive(int32_t position) { return "fd" + Field(position); }

}  // namespace listreq

TfrmList::TfrmList(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetKeyPreview(true);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);

  panBack.SetAlign(TAlign::alClient);
  panBack.SetColor(clBlack);
  panBack.AssignBorders(Main.GamePanel1);
  panBack.SetBitmapTile(Main.GamePanel1.BitmapTile());
  panList.SetColor(Main.txt.Color());
  panList.AssignBorders(Main.GamePanel1);
  panList.Redraw();

  lst.Font() = Main.txt.Font();
  lst.Font().SetColor(Main.InputTextColor);
  lst.SetColor(Main.txt.Color());
  lst.SetIntegralHeight(false);

  for (TGameButton* b : {&btnAdd, &btnEdit, &btnDel, &btnClose}) {
    b->AssignBitmaps(Main.gbtn);
    CopyButtonStyle(*b, Main.gbtn);
  }
  btnAdd.SetCaption("Добавить");
  btnEdit.SetCaption("Изменить");
  btnDel.SetCaption("Удалить");
  btnClose.SetCaption("Закрыть");

  lst.OnClick = [this](TObject*) { lstClick(); };
  btnAdd.OnClick = [this](TObject*) { btnAddClick(); };
  btnEdit.OnClick = [this](TObject*) { btnEditClick(); };
  btnDel.OnClick = [this](TObject*) { btnDelClick(); };
  btnClose.OnClick = [this](TObject*) { btnCloseClick(); };
  OnShow = [this](TObject*) { lstClick(); };
  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };
  OnDeactivate = [this](TObject*) { FormDeactivate(); };
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) { FormKeyDown(key); };

  // The borders and button bitmaps must be assigned by now, because the layout reads the frame
  // widths and button heights.
  ArrangeControls();
  lstClick();
}

void TfrmList::FormRetired() {
  if (Main.MessageListWindow == this) Main.MessageListWindow = nullptr;
  if (Main.BanListWindow == this) Main.BanListWindow = nullptr;
}

TfrmList::~TfrmList() {
  DoDestroy();
}

void TfrmList::ArrangeControls() {
  const int left = panBack.FrameLeft() + kGap, top = panBack.FrameTop() + kGap;
  const int right = kClientWidth - panBack.FrameRight() - kGap;
  const int bottom = kClientHeight - panBack.FrameBottom() - kGap;
  const int buttonLeft = right - kButtonWidth;
  int y = top;
  for (TGameButton* b : {&btnAdd, &btnEdit, &btnDel}) {
    b->SetBounds(buttonLeft, y, kButtonWidth, std::max(b->Height(), kMinButtonHeight));
    y += b->Height() + kGap;
  }
  const int closeHeight = std::max(btnClose.Height(), kMinButtonHeight);
  btnClose.SetBounds(buttonLeft, bottom - closeHeight, kButtonWidth, closeHeight);
  // With a frame 4 wide on each side, left is 10, right 370 and buttonLeft 260, which leaves the
  // list 260 - 6 - 10 = 244 wide.
  panList.SetBounds(left, top, buttonLeft - kGap - left, bottom - top);
  panList.FitControl(lst);
}

bool TfrmList::IsBanList() const { return Main.BanListWindow == this; }

void TfrmList::Localize(const TInternatSettings& table) {
  btnAdd.SetCaption(table.GetText("btn_add"));
  btnEdit.SetCaption(table.GetText("btn_edit"));
  btnDel.SetCaption(table.GetText("btn_del"));
  btnClose.SetCaption(table.GetText("btn_close"));
}

void TfrmList::SetBanListMode() {
  btnAdd.SetVisible(false);
  btnEdit.SetVisible(false);
  btnDel.SetCaption(Main.GetText("btn_forgive"));
}

bool TfrmList::LoadList(const std::string& list) {
  const wire::TModerationList read = wire::ReadModerationList(list, IsBanList(), kMaxEntries);
  lst.BeginUpdate();
  lst.Clear();
  for (const wire::TListEntry& entry : read.Entries) lst.AddItem(entry.Text, static_cast<uint32_t>(entry.Id));
  lst.EndUpdate();
  // Refilling drops the selection, so edit and delete stay disabled until a row is picked again.
  lstClick();
  return read.Valid;
}

void TfrmList::lstClick() {
  const bool selected = lst.ItemIndex() >= 0;
  btnDel.SetEnabled(selected);
  btnEdit.SetEnabled(selected);
}

bool TfrmList::Connected() const { return Main.CliSocket.State() == TSocketState::wsConnected; }

void TfrmList::SendRequest(const std::string& payload) {
  if (!Connected()) return;
  // While disabled, the window cannot send a second request against rows the first may have
  // shifted, which matters for bans, as they are named by position. LoadList restores neither the
  // enabled state nor the caption.
  SetEnabled(false);
  SetCaption(Main.GetText("dlg_wait"));
  Main.SendFrames(wire::MakeFrame(payload));
}

bool TfrmList::AskText(const char* captionKey, std::string& text) {
  // The dialog runs messages: the server may refuse the list meanwhile, and the main window frees us; or
  // the connection ends and another one begins, whose server knows nothing of this list.
  TAliveGuard alive(this);
  const uint64_t session = Main.ConnectionEpoch();
  const bool ok = InputQuery(Main.GetText(captionKey), Main.GetText("dlg_msgprmpt"), text);
  // Alive() has to stand first: the object may be gone after the dialog, and the tests behind it
  // read its members.
  return alive.Alive() && !Retired() && session == Main.ConnectionEpoch() && ok && !text.empty();
}

void TfrmList::btnAddClick() {
  if (IsBanList() || !Connected()) return;
  std::string text;
  if (AskText("dlg_addmsgpcaption", text)) SendRequest(listreq::MessageAdd(Main.ModeratorPassword, text));
}

void TfrmList::btnEditClick() {
  const int row = lst.ItemIndex();
  if (IsBanList() || row < 0 || !Connected()) return;
  // Id and text are copied before the dialog opens, since a reload meanwhile could move or remove
  // the row.
  const auto id = static_cast<int32_t>(lst.ItemData(row));
  std::string text = lst.Item(row);
  if (AskText("dlg_editmsgpcaption", text)) SendRequest(listreq::MessageEdit(Main.ModeratorPassword, id, text));
}

void TfrmList::btnDelClick() {
  const int row = lst.ItemIndex();
  if (row < 0) return;
  // A ban is named by its zero-based row, the third one as 2; a message goes by the server's id
  // kept with the row.
  SendRequest(IsBanList() ? listreq::BanForgive(row)
                          : listreq::MessageDelete(Main.ModeratorPassword, static_cast<int32_t>(lst.ItemData(row))));
}

void TfrmList::btnCloseClick() { Close(); }

void TfrmList::FormClose(TCloseAction& Action) {
  if (Connected()) Main.SendFrames(wire::MakeFrame(IsBanList() ? "fq" : "iq"));
  Action = TCloseAction::caFree;
}

void TfrmList::FormDeactivate() { BringToFrontLater(); }

void TfrmList::FormKeyDown(uint16_t& Key) {
  // The close button is the default and the cancel button.
  if (Key != VK_RETURN && Key != VK_ESCAPE) return;
  // A zeroed key counts as handled, so the focused control does not act on it as well.
  Key = 0;
  btnCloseClick();
}

