/*
 * Puts the system's list box, combo box, multi-line edit and push button behind the program's
 * control classes. The list controls keep their texts, data values and selection in their own
 * fields, so they can be filled before a window exists; CreateWndDone then replays that state into
 * the new window. Later changes go to the fields first and, when FHandle is set, to the window as
 * messages. User actions come back the other way as reflected notifications, which HandleReflected
 * turns into SelectionChanged, Click or drawing calls.
 */
#include "platform/StdCtrls.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/Text.h"

namespace {

// The entries are positional: both tables must give the messages in the same order, because the
// shared base class sends, say, FMessages.DeleteString without knowing which kind of control it
// drives.
const TListMessages kListBoxMessages{LB_ADDSTRING,    LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                     LB_GETCURSEL,    LB_SETCURSEL,    LB_SETITEMHEIGHT};
const TListMessages kComboBoxMessages{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                      CB_GETCURSEL,    CB_SETCURSEL,    CB_SETITEMHEIGHT};

// The selection field's frame: the closed combo box is this much taller than its field.
constexpr int kComboFrame = 6;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TCustomListControl

TCustomListControl::TCustomListControl(TWinControl* parent, const TListMessages& messages, int itemHeight)
    : TWinControl(parent), FMessages(messages), FItemHeight(itemHeight) {
  SetColor(clWindow);
}

// The converted UTF-16 string is a temporary that lives until the end of the statement. That is
// long enough because SendMessageW returns only after the window has handled the message; a posted
// message would find a dangling pointer.
void TCustomListControl::SendText(UINT msg, WPARAM w, const std::string& text) {
  SendMessageW(FHandle, msg, w, reinterpret_cast<LPARAM>(Cp1251ToWide(text).c_str()));
}

// The order matters: the selection goes last because an index can only be selected once its row
// has been added. With FItemIndex at 2, selecting before the loop would address a row that is not
// there yet.
void TCustomListControl::CreateWndDone() {
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  if (OwnerDrawn()) ApplyItemHeight();
  for (const std::string& item : FItems) SendText(FMessages.AddString, 0, item);
  if (FItemIndex >= 0) SendMessageW(FHandle, FMessages.SetCurSel, FItemIndex, 0);
}

void TCustomListControl::FontChanged() {
  if (FHandle) {
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
    // A new font makes the system measure its rows again; owner-drawn rows keep the height they were given.
    if (OwnerDrawn()) ApplyItemHeight();
  }
  Invalidate();
}

// Accepts 0 to Count() - 1. Callers run it before they touch the vectors or the window, so a bad
// index throws and leaves both unchanged.
void TCustomListControl::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TCustomListControl::Item(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)];
}

// The system has no message to replace a row's text, so the row is deleted and inserted again at
// the same index. Deleting the selected row drops the selection, hence it is read beforehand and
// set again. The update bracket keeps the intermediate state off the screen. The row's data value
// stays as it was.
void TCustomListControl::SetItem(int index, const std::string& text) {
  CheckIndex(index);
  FItems[static_cast<size_t>(index)] = text;
  if (FHandle) {
    BeginUpdate();
    int sel = ItemIndex();
    SendMessageW(FHandle, FMessages.DeleteString, index, 0);
    SendText(FMessages.InsertString, index, text);
    if (sel == index) SendMessageW(FHandle, FMessages.SetCurSel, index, 0);
    EndUpdate();
  }
}

// FItems and FData grow and shrink together, so one index serves both. The control styles ask for
// no sorting, so the window appends the row too and its row numbers match the vectors. The data
// value is never sent to the window.
int TCustomListControl::AddItem(const std::string& text, uint32_t data) {
  FItems.push_back(text);
  FData.push_back(data);
  if (FHandle) SendText(FMessages.AddString, 0, text);
  return Count() - 1;
}

// Without a window the remembered selection has to be adjusted here. With row 3 selected, deleting
// row 1 makes it 2, deleting row 3 makes it -1, and deleting row 5 leaves it alone.
void TCustomListControl::DeleteItem(int index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
  FData.erase(FData.begin() + index);
  if (FHandle) {
    SendMessageW(FHandle, FMessages.DeleteString, index, 0);
    SyncItemIndex();
  } else if (index == FItemIndex) {
    FItemIndex = -1;
  } else if (index < FItemIndex) {
    --FItemIndex;  // the selected row moved up with the rest
  }
}

void TCustomListControl::Clear() {
  FItems.clear();
  FData.clear();
  FItemIndex = -1;
  if (FHandle) SendMessageW(FHandle, FMessages.ResetContent, 0, 0);
}

uint32_t TCustomListControl::ItemData(int index) const {
  CheckIndex(index);
  return FData[static_cast<size_t>(index)];
}

void TCustomListControl::SetItemData(int index, uint32_t data) {
  CheckIndex(index);
  FData[static_cast<size_t>(index)] = data;
  // The window knows nothing of the data value, but an owner-drawn row may be painted from it, so
  // the row is asked to repaint.
  if (FHandle) InvalidateItem(index);
}

// Zero, negative and unchanged heights are ignored. The new height is stored first because the two
// hooks called next work from it.
void TCustomListControl::SetItemHeight(int h) {
  if (h <= 0 || h == FItemHeight) return;
  FItemHeight = h;
  if (FHandle && OwnerDrawn()) ApplyItemHeight();
  ItemHeightChanged();
  Invalidate();
}

// Once the window exists its own selection is the one that counts; FItemIndex is only the answer
// before that. The system's negative error result, which also means that nothing is selected,
// becomes -1.
int TCustomListControl::ItemIndex() const {
  if (!FHandle) return FItemIndex;
  LRESULT r = SendMessageW(FHandle, FMessages.GetCurSel, 0, 0);
  return r < 0 ? -1 : static_cast<int>(r);
}

// An index outside the list clears the selection instead of throwing: with 3 items, 3 is stored as
// -1. The system sends no selection notification for a change made by message, so this does not
// lead to SelectionChanged.
void TCustomListControl::SetItemIndex(int index) {
  FItemIndex = (index >= 0 && index < Count()) ? index : -1;
  if (FHandle) SendMessageW(FHandle, FMessages.SetCurSel, static_cast<WPARAM>(FItemIndex), 0);
}

// Calls nest: only the outermost BeginUpdate turns drawing off and only its matching EndUpdate
// turns it on again.
void TCustomListControl::BeginUpdate() {
  if (FUpdating++ == 0 && FHandle) SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
}

void TCustomListControl::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the counter cannot go below zero. Turning
  // drawing on does not repaint what changed meanwhile, hence the Invalidate.
  if (FUpdating > 0 && --FUpdating == 0 && FHandle) {
    SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    Invalidate();
  }
}

bool TCustomListControl::HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    TRect rect = Rect(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom);
    TOwnerDrawState state;
    state.Selected = (dis->itemState & ODS_SELECTED) != 0;
    state.Focused = (dis->itemState & ODS_FOCUS) != 0;
    state.ComboBoxEdit = (dis->itemState & ODS_COMBOBOXEDIT) != 0;
    // The item number is -1 for an empty list that has the focus and for an empty selection field.
    const int index = static_cast<int>(dis->itemID);
    // The device context belongs to the system and is lent for this message only, so the canvas
    // gives it up on the normal path and when drawing throws.
    FCanvas.SetHandle(dis->hDC);
    try {
      if (index >= 0 && index < Count()) {
        DrawItem(index, rect, state);
      } else {
        FCanvas.Brush().SetStyle(TBrushStyle::bsSolid);
        FCanvas.Brush().SetColor(Color());
        FCanvas.FillRect(rect);
        if (state.Focused) DrawFocusRect(dis->hDC, &dis->rcItem);
      }
    } catch (...) {
      FCanvas.SetHandle(nullptr);
      throw;
    }
    FCanvas.SetHandle(nullptr);
    result = TRUE;
    return true;
  }
  // The system asks this of an owner-drawn control while it is being created, before CreateWndDone
  // has run, so the answer comes from the field and not from the window.
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = static_cast<UINT>(FItemHeight);
    result = TRUE;
    return true;
  }
  return false;
}

void TCustomListControl::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  FCanvas.Brush().SetStyle(TBrushStyle::bsSolid);
  FCanvas.Brush().SetColor(state.Selected ? clHighlight : Color());
  FCanvas.FillRect(rect);
  // The control's font is assigned anew for each row, so the highlight colour set for a selected
  // row does not carry over to the next one.
  FCanvas.Font() = Font();
  if (state.Selected) FCanvas.Font().SetColor(clHighlightText);
  // With a clear brush the text is drawn over the fill just made, without a background box of its
  // own.
  FCanvas.Brush().SetStyle(TBrushStyle::bsClear);
  FCanvas.TextOut(rect.Left + 2, rect.Top, Item(index));
}

// ---------------------------------------------------------------------------------------------------------
// TListBox

TListBox::TListBox(TWinControl* parent) : TCustomListControl(parent, kListBoxMessages, 13) {
  FWidth = 121;
  FHeight = 97;
}

void TListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.StandardClass = L"LISTBOX";
  // The system's own integral height depends on borders and metrics; the control snaps its height itself.
  params.Style |= WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  if (FStyle == TListBoxStyle::lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
}

void TListBox::ApplyItemHeight() { SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, ItemHeight()); }

void TListBox::ItemHeightChanged() {
  if (FIntegralHeight) SetBounds(FLeft, FTop, FWidth, FHeight);
}

// Repaints without erasing first, which avoids flicker. A row the system does not know has no
// rectangle and nothing is invalidated.
void TListBox::InvalidateItem(int index) {
  RECT r;
  if (SendMessageW(FHandle, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(FHandle, &r, FALSE);
}

// Switching it on snaps the current height at once; switching it off keeps the height as it is.
void TListBox::SetIntegralHeight(bool v) {
  if (v == FIntegralHeight) return;
  FIntegralHeight = v;
  if (v) SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TListBox::SetBounds(int left, int top, int width, int height) {
  // Integer division rounds down to whole rows: 97 pixels with 13-pixel rows become 7 * 13 = 91. A
  // height below one row becomes 0.
  if (FIntegralHeight && ItemHeight() > 0) height = height / ItemHeight() * ItemHeight();
  TWinControl::SetBounds(left, top, width, height);
}

int TListBox::TopIndex() const {
  return FHandle ? static_cast<int>(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0)) : 0;
}

int TListBox::ItemAtPos(TPoint p) const {
  if (!FHandle) return -1;
  // The message packs the point in 16-bit words; a point outside them is outside every row.
  if (p.X < 0 || p.Y < 0 || p.X > 0xFFFF || p.Y > 0xFFFF) return -1;
  // The system answers with the nearest row even for a point outside the client area and marks
  // that case in the high word, so the high word is tested before the row number is used.
  LRESULT r = SendMessageW(FHandle, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.X, p.Y));
  if (HIWORD(r)) return -1;  // outside every row
  int index = LOWORD(r);
  return index < Count() ? index : -1;
}

// A bad index throws, while a valid index without a window gives an empty rectangle.
TRect TListBox::ItemRect(int index) const {
  CheckIndex(index);
  RECT r{};
  if (!FHandle || SendMessageW(FHandle, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) == LB_ERR)
    return TRect{};
  return Rect(r.left, r.top, r.right, r.bottom);
}

bool TListBox::HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_CTLCOLORLISTBOX) {
    // A standard list's rows, and the area below the last row, are the system's to paint: in the list's
    // own colours.
    SetTextColor(reinterpret_cast<HDC>(w), ColorToRGB(Font().Color()));
    SetBkColor(reinterpret_cast<HDC>(w), ColorToRGB(Color()));
    // The system paints with the brush after this message has returned, so FBrush keeps it rather
    // than a local object.
    result = reinterpret_cast<LRESULT>(FBrush.Get(Color()));
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(w) == LBN_SELCHANGE) {
    // The stored index is brought up to date before SelectionChanged, so code reacting to the
    // change finds the new selection.
    SyncItemIndex();
    SelectionChanged();
    result = 0;
    return true;
  }
  return TCustomListControl::HandleReflected(msg, w, l, result);
}

// ---------------------------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TWinControl* parent) : TCustomListControl(parent, kComboBoxMessages, 16) {
  FWidth = 145;
  FHeight = FieldHeight();
}

void TComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.StandardClass = L"COMBOBOX";
  params.Style |= WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
  if (FStyle == TComboBoxStyle::csOwnerDrawFixed) params.Style |= CBS_OWNERDRAWFIXED;
}

void TComboBox::CreateWndDone() {
  TCustomListControl::CreateWndDone();
  // The window is created at the field's height, which leaves the system no room for a list; this also
  // brings the field height the system chose back into Height().
  SetWindowPos(FHandle, nullptr, 0, 0, FWidth, WindowHeightFor(FDropDownCount),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Before the window exists this is an estimate, 16 + 6 = 22 with the default row height;
// afterwards it is the measured height of the closed box.
int TComboBox::FieldHeight() const {
  if (FHandle) {
    RECT r;
    GetWindowRect(FHandle, &r);
    return r.bottom - r.top;
  }
  return ItemHeight() + kComboFrame;
}

// Rows drawn by the system follow the font, so the system is asked for their height. Owner-drawn
// rows, and a failed query, use the height set on the control.
int TComboBox::ListRowHeight() const {
  if (FHandle && !OwnerDrawn()) {
    LRESULT h = SendMessageW(FHandle, CB_GETITEMHEIGHT, 0, 0);
    if (h > 0) return static_cast<int>(h);
  }
  return ItemHeight();
}

// For a 22-pixel field and 16-pixel rows, 8 rows give 22 + 16 * 8 + 2 = 152.
int TComboBox::WindowHeightFor(int rows) const { return FieldHeight() + ListRowHeight() * rows + 2; }

void TComboBox::SetBounds(int left, int top, int width, int height) {
  // The system takes a combo box's window height as the closed field plus its dropped list, and keeps
  // the field as tall as its font or row height makes it.
  TWinControl::SetBounds(left, top, width, FHandle ? WindowHeightFor(FDropDownCount) : FieldHeight());
}

void TComboBox::ApplyItemHeight() {
  // Index -1 addresses the selection field and index 0 the rows of the list; the system keeps the
  // two heights apart, so both are set.
  SendMessageW(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), ItemHeight());
  SendMessageW(FHandle, CB_SETITEMHEIGHT, 0, ItemHeight());
}

void TComboBox::ItemHeightChanged() { SetBounds(FLeft, FTop, FWidth, FHeight); }

// The item may show in the closed field and in the dropped list. The list is a window of its own
// that Invalidate does not reach, so it is looked up and repainted separately.
void TComboBox::InvalidateItem(int) {
  Invalidate();
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (DroppedDown() && GetComboBoxInfo(FHandle, &info)) InvalidateRect(info.hwndList, nullptr, FALSE);
}

bool TComboBox::DroppedDown() const {
  return FHandle && SendMessageW(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TComboBox::SetDroppedDown(bool v) { SendMessageW(Handle(), CB_SHOWDROPDOWN, v, 0); }

void TComboBox::AdjustDropDown() {
  // Fits the list to its items: with FDropDownCount at 8, 3 items give 3 rows, 20 give 8, and an
  // empty list still gets 1. FDropDownCount must be at least 1, as std::clamp needs ordered
  // bounds.
  int rows = std::clamp(Count(), 1, FDropDownCount);
  SetWindowPos(FHandle, nullptr, 0, 0, FWidth, WindowHeightFor(rows),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TComboBox::SelectionChanged() {
  TCustomListControl::SelectionChanged();
  if (OnChange) OnChange(this);
}

LRESULT TComboBox::WndProc(UINT msg, WPARAM w, LPARAM l) {
  // The dropped list's parent for this message is the combo box itself, so it arrives here and not
  // in HandleReflected like the field's colour requests.
  if (msg == WM_CTLCOLORLISTBOX) return ControlColours(reinterpret_cast<HDC>(w));  // from the dropped list
  return TCustomListControl::WndProc(msg, w, l);
}

LRESULT TComboBox::ControlColours(HDC dc) {
  SetTextColor(dc, ColorToRGB(Font().Color()));
  SetBkColor(dc, ColorToRGB(Color()));
  return reinterpret_cast<LRESULT>(FBrush.Get(Color()));
}

bool TComboBox::HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    // The selection field asks its parent (the second while disabled).
    result = ControlColours(reinterpret_cast<HDC>(w));
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(w) == CBN_SELCHANGE) {
    SyncItemIndex();
    SelectionChanged();
    result = 0;
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(w) == CBN_DROPDOWN) {
    // Sent before the system places the list, which it sizes from the window height.
    AdjustDropDown();
    result = 0;
    return true;
  }
  return TCustomListControl::HandleReflected(msg, w, l, result);
}

// ---------------------------------------------------------------------------------------------------------
// TMemo

namespace {

// Every lone CR or LF becomes CR LF; CR LF stays.
std::string WithCrLf(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Skips the LF of a CR LF pair so that it is not counted twice. LF followed by CR is no pair
      // and becomes two breaks.
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TMemo::TMemo(TWinControl* parent) : TEdit(parent) {
  FWidth = 185;
  FHeight = 89;
}

void TMemo::CreateParams(TCreateParams& params) {
  TEdit::CreateParams(params);
  // The single-line edit's styles must already be in place, since wrapping works by taking the
  // horizontal scroll style away again.
  params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  // Without a horizontal scroll the system control wraps at words.
  if (FWordWrap) params.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
  switch (FAlignment) {
    case TAlignment::taLeftJustify: params.Style |= ES_LEFT; break;
    case TAlignment::taCenter: params.Style |= ES_CENTER; break;
    case TAlignment::taRightJustify: params.Style |= ES_RIGHT; break;
  }
  if (FBorder) params.ExStyle |= WS_EX_CLIENTEDGE;
}

// The system's multi-line edit breaks lines only at CR LF, and Lines splits at that pair too.
void TMemo::SetText(const std::string& v) { TEdit::SetText(WithCrLf(v)); }

// Two breaks in a row give an empty line between them: "a", break, break, "b", break yields "a",
// "" and "b". An empty text yields no lines at all.
std::vector<std::string> TMemo::Lines() {
  const std::string text = Text();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  // A final break ends the last line rather than starting an empty one.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Breaks go between the lines, not after the last. A final empty string therefore leaves just a
// closing break, which Lines does not return as a line. A break inside a string splits it in two.
void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  SetText(text);
}

void TMemo::SetBorder(bool v) {
  if (v == FBorder) return;
  FBorder = v;
  // Without a window the stored flag is enough, because CreateParams reads it when the window is
  // made.
  if (!FHandle) return;
  LONG_PTR ex = GetWindowLongPtrW(FHandle, GWL_EXSTYLE);
  ex = v ? (ex | WS_EX_CLIENTEDGE) : (ex & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
  SetWindowLongPtrW(FHandle, GWL_EXSTYLE, ex);
  // The frame is measured again only when the window is told so.
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---------------------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TWinControl* parent) : TWinControl(parent) {
  FWidth = 75;
  FHeight = 25;
}

void TButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.StandardClass = L"BUTTON";
  params.Style |= WS_TABSTOP | (FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::CreateWndDone() { SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE); }

void TButton::FontChanged() {
  // Without a window there is nothing to tell: CreateWndDone sends the font that is current then.
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
}

bool TButton::HandleReflected(UINT msg, WPARAM w, LPARAM, LRESULT& result) {
  // Mouse and keyboard presses both arrive as BN_CLICKED. Everything else is reported as not
  // handled.
  if (msg != WM_COMMAND || HIWORD(w) != BN_CLICKED) return false;
  Click();
  result = 0;
  return true;
}
