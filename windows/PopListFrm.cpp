/*
 * Keeps the lines the user sent and offers them for reuse. AddToHistory maintains the rows, PopUp
 * sizes and places the form, and a click or Enter lets TakeSelected write the selected row to the
 * main window's input box. Esc or losing activation hides the form without taking anything. The
 * history lives only in the list box, so it lasts as long as the form.
 */
#include "windows/PopListFrm.h"

#include <windows.h>

#include <algorithm>

#include "chat/ChatMain.h"

TfrmPopList::TfrmPopList(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsNone);
  SetCaption(Main.GetText("acc_history"));
  SetKeyPreview(true);
  lst.SetItemHeight(kRowHeight);
  lst.Font() = Main.txt.Font();
  lst.Font().SetColor(Main.InputTextColor);
  lst.SetColor(Main.txt.Color());
  lst.SetBounds(0, 0, 200, kRowHeight);
  lst.OnMouseMove = [this](TObject*, TShiftState, int x, int y) { lstMouseMove(x, y); };
  lst.OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) { lstMouseDown(button, x, y); };
  lst.OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    // A click on the selected entry takes it (the pointer selects what it rests on).
    const bool take = FClickOnSelected && button == TMouseButton::mbLeft && lst.ItemAtPos(TPoint{x, y}) == lst.ItemIndex();
    FClickOnSelected = false;
    if (take) TakeSelected();
  };
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) { FormKeyDown(key); };
  OnDeactivate = [this](TObject*) { Hide(); };
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caHide; };
}

TfrmPopList::~TfrmPopList() { DoDestroy(); }

void TfrmPopList::AddToHistory(const std::string& text) {
  const int count = lst.Count();
  for (int i = 0; i < count; ++i) {
    if (lst.Item(i) != text) continue;
    if (i > 0) {
      // The first entry is copied down before it is overwritten. With A, B, C, sending C again
      // gives C, B, A.
      lst.SetItem(i, lst.Item(0));
      lst.SetItem(0, text);
    }
    return;
  }
  // At 21 entries the last one goes, so the new line brings the count back to 21.
  if (count >= kMaxEntries) lst.DeleteItem(count - 1);
  lst.BeginUpdate();
  std::vector<std::string> entries{text};
  for (int i = 0; i < lst.Count(); ++i) entries.push_back(lst.Item(i));
  lst.Clear();
  for (const std::string& e : entries) lst.AddItem(e);
  lst.EndUpdate();
}

void TfrmPopList::PopUp() {
  const int rows = std::max(1, std::min(lst.Count(), kRowsShown));
  // Three entries give 3 * 19 + 9 = 66 pixels, half a row being 9 in integer division; an empty
  // list still gets one row, 28.
  lst.SetBounds(0, 0, Main.panText.Width(), rows * kRowHeight + kRowHeight / 2);
  SetClientWidth(lst.Width());
  SetClientHeight(lst.Height());
  const TPoint panel = Main.panText.Parent()->ClientToScreen(TPoint{Main.panText.Left(), Main.panText.Top()});
  int top = panel.Y + Main.panText.Height();
  // On a screen 1080 high, a panel at 1000 that is 30 high gives 1030; a form of 66 would end at
  // 1096, so it goes above, to 934.
  if (top + Height() > Screen->Height()) top = std::max(0, panel.Y - Height());
  SetBounds(panel.X, top, Width(), Height());
  lst.SetItemIndex(lst.Count() > 0 ? 0 : -1);
}

void TfrmPopList::TakeSelected() {
  const int i = lst.ItemIndex();
  if (i >= 0) Main.txt.SetText(lst.Item(i));
  Hide();
}

void TfrmPopList::FormKeyDown(uint16_t& Key) {
  if (Key == VK_RETURN) {
    Key = 0;
    TakeSelected();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    Hide();
  }
}

void TfrmPopList::lstMouseMove(int x, int y) {
  const int row = lst.ItemAtPos(TPoint{x, y});
  if (row >= 0 && row != lst.ItemIndex()) lst.SetItemIndex(row);
}

void TfrmPopList::lstMouseDown(TMouseButton button, int x, int y) {
  const int row = lst.ItemAtPos(TPoint{x, y});
  // The row is normally selected already, because lstMouseMove follows the pointer; the release
  // handler reads this flag once and clears it.
  FClickOnSelected = button == TMouseButton::mbLeft && row >= 0 && row == lst.ItemIndex();
}
