#include "platform/StdCtrls.h"

#include <windowsx.h>

#include "platform/Text.h"

TListBox::TListBox(TWinControl* parent) : TWinControl(parent) {
  FWidth = 121;
  FHeight = 97;
  SetColor(clWindow);
}

void TListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.StandardClass = L"LISTBOX";
  // The system's own integral height depends on borders and metrics; the control snaps its height itself.
  params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  if (FStyle == TListBoxStyle::lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
}

void TListBox::CreateWndDone() {
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  if (FStyle == TListBoxStyle::lbOwnerDrawFixed) SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
  for (size_t i = 0; i < FItems.size(); ++i) {
    SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp1251ToWide(FItems[i]).c_str()));
  }
  if (FItemIndex >= 0) SendMessageW(FHandle, LB_SETCURSEL, FItemIndex, 0);
}

void TListBox::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TListBox::Item(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)];
}

void TListBox::SetItem(int index, const std::string& text) {
  CheckIndex(index);
  FItems[static_cast<size_t>(index)] = text;
  if (FHandle) {
    BeginUpdate();
    int sel = ItemIndex();
    SendMessageW(FHandle, LB_DELETESTRING, index, 0);
    SendMessageW(FHandle, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(Cp1251ToWide(text).c_str()));
    if (sel == index) SendMessageW(FHandle, LB_SETCURSEL, index, 0);
    EndUpdate();
  }
}

int TListBox::AddItem(const std::string& text, uint32_t data) {
  FItems.push_back(text);
  FData.push_back(data);
  if (FHandle) SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp1251ToWide(text).c_str()));
  return Count() - 1;
}

void TListBox::DeleteItem(int index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
  FData.erase(FData.begin() + index);
  if (FHandle) SendMessageW(FHandle, LB_DELETESTRING, index, 0);
  if (FItemIndex >= Count()) FItemIndex = -1;
}

void TListBox::Clear() {
  FItems.clear();
  FData.clear();
  FItemIndex = -1;
  if (FHandle) SendMessageW(FHandle, LB_RESETCONTENT, 0, 0);
}

uint32_t TListBox::ItemData(int index) const {
  CheckIndex(index);
  return FData[static_cast<size_t>(index)];
}

void TListBox::SetItemData(int index, uint32_t data) {
  CheckIndex(index);
  FData[static_cast<size_t>(index)] = data;
  if (FHandle) {
    RECT r;
    if (SendMessageW(FHandle, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR)
      InvalidateRect(FHandle, &r, FALSE);
  }
}

void TListBox::SetItemHeight(int h) {
  if (h <= 0 || h == FItemHeight) return;
  FItemHeight = h;
  if (FHandle && FStyle == TListBoxStyle::lbOwnerDrawFixed) SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, h);
  if (FIntegralHeight) SetBounds(FLeft, FTop, FWidth, FHeight);
  Invalidate();
}

void TListBox::SetIntegralHeight(bool v) {
  if (v == FIntegralHeight) return;
  FIntegralHeight = v;
  if (v) SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TListBox::SetBounds(int left, int top, int width, int height) {
  if (FIntegralHeight && FItemHeight > 0) height = height / FItemHeight * FItemHeight;
  TWinControl::SetBounds(left, top, width, height);
}

int TListBox::ItemIndex() const {
  if (!FHandle) return FItemIndex;
  LRESULT r = SendMessageW(FHandle, LB_GETCURSEL, 0, 0);
  return r == LB_ERR ? -1 : static_cast<int>(r);
}

void TListBox::SetItemIndex(int index) {
  FItemIndex = (index >= 0 && index < Count()) ? index : -1;
  if (FHandle) SendMessageW(FHandle, LB_SETCURSEL, FItemIndex, 0);
}

int TListBox::TopIndex() const {
  return FHandle ? static_cast<int>(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0)) : 0;
}

int TListBox::ItemAtPos(TPoint p) const {
  if (!FHandle) return -1;
  LRESULT r = SendMessageW(FHandle, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.X, p.Y));
  if (HIWORD(r)) return -1;  // outside every row
  int index = LOWORD(r);
  return index < Count() ? index : -1;
}

void TListBox::BeginUpdate() {
  if (FUpdating++ == 0 && FHandle) SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
}

void TListBox::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0 && FHandle) {
    SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    Invalidate();
  }
}

bool TListBox::HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    if (static_cast<int>(dis->itemID) < 0 || static_cast<int>(dis->itemID) >= Count()) return false;
    TOwnerDrawState state;
    state.Selected = (dis->itemState & ODS_SELECTED) != 0;
    state.Focused = (dis->itemState & ODS_FOCUS) != 0;
    FCanvas.SetHandle(dis->hDC);
    try {
      DrawItem(static_cast<int>(dis->itemID),
               Rect(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom), state);
    } catch (...) {
      FCanvas.SetHandle(nullptr);
      throw;
    }
    FCanvas.SetHandle(nullptr);
    result = TRUE;
    return true;
  }
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = static_cast<UINT>(FItemHeight);
    result = TRUE;
    return true;
  }
  if (msg == WM_CTLCOLORLISTBOX) {
    // The area below the last row is the system's to paint: in the list's own colour.
    SetBkColor(reinterpret_cast<HDC>(w), ColorToRGB(Color()));
    result = reinterpret_cast<LRESULT>(FBrush.Get(Color()));
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(w) == LBN_SELCHANGE) {
    FItemIndex = ItemIndex();
    Click();
    result = 0;
    return true;
  }
  return false;
}

void TListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  FCanvas.Brush().SetStyle(TBrushStyle::bsSolid);
  FCanvas.Brush().SetColor(state.Selected ? clHighlight : Color());
  FCanvas.FillRect(rect);
  FCanvas.Font() = Font();
  if (state.Selected) FCanvas.Font().SetColor(clHighlightText);
  FCanvas.Brush().SetStyle(TBrushStyle::bsClear);
  FCanvas.TextOut(rect.Left + 2, rect.Top, Item(index));
}
