// The main window's side of private talks: opening the talk windows, copying earlier private lines from
// the log into them, handing them new lines, and freeing them.
#include <windows.h>

#include <algorithm>

#include "chat/ChatMain.h"
#include "logview/VLURL.h"
#include "windows/PrivateFrm.h"

namespace {

constexpr int kStylePrivate = 2;
constexpr int kStyleLink = 4;
constexpr int kStyleICQ = 5;
constexpr int kStyleOwnName = 12;
// The tag of the rules the dispatcher puts around a private line.
constexpr intptr_t kPrivateRuleTag = 1;

// Paragraphs that link pieces and bars start inside one line of text.
bool ContinuesLine(const TVLItems& items, int itemNo) {
  const int style = items.GetItemStyle(itemNo);
  return style == kStylePrivate || style == kStyleLink || style == kStyleICQ;
}

bool IsPrivateRule(const TVLItems& items, int itemNo) {
  return items.GetItemStyle(itemNo) == vlsRule && items.ItemTagOf(itemNo) == kPrivateRuleTag;
}

// The first paragraph start after itemNo that is not a piece of the same line; ItemCount() when none.
int LineEnd(const TVLItems& items, int itemNo) {
  const int count = items.ItemCount();
  for (int i = itemNo + 1; i < count; ++i)
    if (items.IsParagraphStart(i) && !ContinuesLine(items, i)) return i;
  return count;
}

}  // namespace

TfrmPrivate* TfrmChat::FindPrivateWindow(int id) const {
  for (TfrmPrivate* w : PrivateWindows)
    if (w->PartnerId == id) return w;
  return nullptr;
}

TfrmPrivate* TfrmChat::FindLeftPrivateWindow(const std::string& nickname) const {
  for (TfrmPrivate* w : PrivateWindows)
    if (w->Caption() == nickname && !w->InputEnabled()) return w;
  return nullptr;
}

TfrmPrivate* TfrmChat::OpenPrivateTalk(int id, std::string nickname) {
  if (TfrmPrivate* open = FindPrivateWindow(id)) {
    open->BringToFront();
    return open;
  }
  TfrmPrivate* w = FindLeftPrivateWindow(nickname);
  if (w) {
    const uint64_t session = FConnectionCount;
    const bool reuse = Application->MessageBox(FormatText("priv_changeuser", {nickname}), GetText("priv_changeusercap"),
                                               MB_YESNO | MB_ICONQUESTION) == IDYES;
    // Everything ran while the question was open: the connection may be another one, the partner gone
    // or renamed, a window for the partner opened, the left window closed. The answer holds only for
    // what is still there.
    if (session != FConnectionCount || !IsPresent(id, nickname)) return nullptr;
    if (TfrmPrivate* open = FindPrivateWindow(id)) {
      open->BringToFront();
      return open;
    }
    w = reuse ? FindLeftPrivateWindow(nickname) : nullptr;
  }
  if (!w) {
    w = Application->CreateForm<TfrmPrivate>(*this);
    w->SetCaption(nickname);
    w->ApplyLook();
    PrivateWindows.push_back(w);
  }
  w->SetInputEnabled(true);
  w->PartnerId = id;
  const TVLItems& items = vl.Items();
  for (int i = 1; i < items.ItemCount(); ++i)
    if (items.IsParagraphStart(i) && IsPrivateBlockOf(i, id)) CopyPrivateBlock(i, w->vl);
  w->vl.LayoutAppended();
  w->Show();
  w->BringToFront();
  return w;
}

bool TfrmChat::IsPrivateBlockOf(int itemNo, int id) const {
  const TVLItems& items = vl.Items();
  // The opening rule: the nearest paragraph start before it; item 0 is never taken for one.
  int opening = itemNo - 1;
  while (opening >= 1 && !items.IsParagraphStart(opening)) --opening;
  if (opening < 1 || !IsPrivateRule(items, opening)) return false;
  const int closing = LineEnd(items, itemNo);
  if (closing >= items.ItemCount() || !IsPrivateRule(items, closing)) return false;
  // The speaker's items carry the speaker's id; the note on the own echo the recipient's.
  return items.ItemTagOf(itemNo) == id || items.ItemTagOf(closing - 1) == id;
}

void TfrmChat::CopyPrivateBlock(int itemNo, TVellum& target) const {
  const TVLItems& items = vl.Items();
  const int end = LineEnd(items, itemNo);
  for (int i = itemNo; i < end; ++i) {
    const int paragraph = items.IsParagraphStart(i) ? 0 : -1;
    const int style = items.GetItemStyle(i);
    if (style == vlsImage) {
      std::string name;
      int index = 0;
      TImageList* list = nullptr;
      intptr_t tag = 0;
      items.GetImageInfo(i, name, index, list, tag);
      target.Items().AppendImageTagged(name, index, list, paragraph, tag);
    } else if (style >= 0) {
      std::string text;
      intptr_t tag = 0;
      items.GetTextInfo(i, text, tag);
      target.AppendTextTagged(text, style, paragraph, tag);
    }
  }
}

void TfrmChat::DeliverToPrivateWindow(int partner, const wire::TChatLine& line, int portrait, int nameStyle) {
  TfrmPrivate* w = FindPrivateWindow(partner);
  if (!w) return;
  if (PortraitsTicked) {
    w->vl.Items().AppendImageTagged({}, portrait, &dm.il, 0, 0);
    w->vl.AppendTextTagged(line.Nickname + ": ", nameStyle, -1, 0);
  } else {
    w->vl.AppendTextTagged(line.Nickname + ": ", nameStyle, 0, 0);
  }
  AppendLinkedPieces(line.Text, w->vl, false, Nickname, kStylePrivate, kStyleLink, kStyleICQ, kStyleOwnName,
                     Settings.MaxLineBreaks);
  w->vl.LayoutAppended();
}

void TfrmChat::DisablePrivateInput() {
  for (TfrmPrivate* w : PrivateWindows) w->SetInputEnabled(false);
}

void TfrmChat::CloseAllPrivateWindows() {
  while (!PrivateWindows.empty()) {
    TfrmPrivate* w = PrivateWindows.back();
    PrivateWindows.pop_back();
    if (Application && Application->OwnsForm(w)) Application->FreeForm(w);
  }
}

void TfrmChat::mitPrivateTalkClick() {
  const int row = lst.ItemIndex();
  if (row < 0 || row >= UserCount()) return;
  OpenPrivateTalk(static_cast<int>(lst.ItemData(row) & kRowIdMask), lst.Item(row));
}
