// The users list: the people present are its rows, followed by placeholder rows; the ignore list and the
// marks for the next private line.
#include <algorithm>

#include "chat/ChatMain.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"

namespace {
// The overlay number sits above the 16 id bits and is stored plus one, so 0 there means no
// overlay. An ignored person with id 5 has the word 0x00010005.
constexpr uint32_t kIgnoredOverlay = 1u << 16;  // overlay picture 0 + 1
constexpr uint32_t kChosen = 1u << 24;
}  // namespace

// Only the first UserCount() rows are searched, so a placeholder row is never taken for a person.
// Callers must test for -1 before using the result as a row.
int TfrmChat::FindUserById(int id) const {
  for (int i = 0; i < UserCount(); ++i)
    if (static_cast<int>(lst.ItemData(i) & kRowIdMask) == id) return i;
  return -1;
}

// Both must match: an id now held by someone under another name counts as absent. The nickname is
// compared exactly, while IsIgnored disregards letter case.
bool TfrmChat::IsPresent(int id, const std::string& nickname) const {
  const int row = FindUserById(id);
  return row >= 0 && lst.Item(row) == nickname;
}

bool TfrmChat::IsIgnored(const std::string& name) const {
  return std::any_of(IgnoreList.begin(), IgnoreList.end(),
                     [&](const std::string& n) { return AnsiSameText(n, name); });
}

bool TfrmChat::AnyRecipientChosen() const {
  for (int i = 0; i < UserCount(); ++i)
    if (lst.ItemData(i) & kRowChosenMask) return true;
  return false;
}

// Must follow a change of the marks: the input text has the chosen rows' colour while at least one
// recipient is marked, and otherwise the skin's entry colour.
void TfrmChat::UpdateInputColor() {
  txt.Font().SetColor(AnyRecipientChosen() ? lst.ChosenFont().Color() : InputTextColor);
}

void TfrmChat::AddUser(const std::string& name, int portrait, int id) {
  // A row keeps 16 bits of the id: a larger one could never be found or removed again.
  if (id < 0 || id > static_cast<int>(kRowIdMask) || FindUserById(id) >= 0) return;
  const int fit = lst.Height() / lst.ItemHeight();
  // These three lists run parallel to the rows. They grow first, so UserCount() below already
  // includes the newcomer, whose row is u - 1.
  lst.ImageIndices().Add()->SetValue(portrait);
  lst.AddInfo1().Add()->SetValue(-1);
  lst.AddInfo2().Add()->SetValue(-1);
  const int u = UserCount();
  uint32_t word = static_cast<uint32_t>(id) & kRowIdMask;
  if (IsIgnored(name)) word |= kIgnoredOverlay;
  // Restores the mark saved by ClearUsers, so recipients survive a refill of the list. The range
  // check above makes the cast to 16 bits lossless.
  const bool remembered =
      std::find(RememberedRecipients.begin(), RememberedRecipients.end(), static_cast<uint16_t>(id)) !=
      RememberedRecipients.end();
  if (remembered) word = (word & (kRowIdMask | kRowOverlayMask)) | kChosen;
  // A placeholder row makes room; past the rows that fit the list grows.
  if (fit < u || u - 1 >= lst.Count())
    lst.AddItem(name, word);
  else {
    // With 10 rows fitting and 10 listed, the third person overwrites the placeholder in row 2,
    // while the eleventh is appended as row 10.
    lst.SetItem(u - 1, name);
    lst.SetItemData(u - 1, word);
  }
  if (remembered) txt.Font().SetColor(lst.ChosenFont().Color());
}

void TfrmChat::RemoveUser(int id) {
  const int i = FindUserById(id);
  if (i < 0) return;
  lst.BeginUpdate();
  // Each list must lose the same index, or the rows below would show another person's portrait and
  // marks.
  lst.ImageIndices().Delete(i);
  lst.AddInfo1().Delete(i);
  lst.AddInfo2().Delete(i);
  lst.DeleteItem(i);
  lst.EndUpdate();
  if (lst.Count() < lst.Height() / lst.ItemHeight()) AddPlaceholderRow();
  lst.Invalidate();
  // The person removed may have been the last marked recipient.
  UpdateInputColor();
}

void TfrmChat::ClearUsers() {
  // Has to run before the lists are emptied, because the marks are read from the rows themselves.
  for (int i = 0; i < UserCount(); ++i)
    if (lst.ItemData(i) & kRowChosenMask) RememberedRecipients.push_back(static_cast<uint16_t>(lst.ItemData(i) & kRowIdMask));
  lst.BeginUpdate();
  lst.ImageIndices().Clear();
  lst.AddInfo1().Clear();
  lst.AddInfo2().Clear();
  lst.Clear();
  for (int n = lst.Height() / lst.ItemHeight(); lst.Count() < n;) AddPlaceholderRow();
  lst.EndUpdate();
  txt.Font().SetColor(InputTextColor);
}

void TfrmChat::LoadIgnoreList() {
  IgnoreList.clear();
  const TIniFile ini(ProgramDir() + "ignore.ini");
  for (int n = 0;; ++n) {
    std::string name = ini.ReadString("list", "boor" + std::to_string(n), "");
    // A missing key and an empty value both read as "", and either one ends the list.
    if (name.empty()) break;
    IgnoreList.push_back(std::move(name));
  }
}

void TfrmChat::SaveIgnoreList() {
  TIniFile ini(ProgramDir() + "ignore.ini");
  // Without this, a list cut from five names to three would leave boor3 and boor4 behind, and
  // LoadIgnoreList would read them again.
  ini.EraseSection("list");
  // The names are numbered without gaps and reading stops at the first missing one, so a name the file
  // cannot hold is left out rather than ending the list there.
  std::string skipped;
  size_t count = 0, kept = 0;
  for (const std::string& name : IgnoreList) {
    // Numbered by the names kept, not by position: Ann, an empty name and Bob give boor0=Ann and
    // boor1=Bob.
    const std::string key = "boor" + std::to_string(kept);
    if (name.empty() || TIniDocument::Unstorable("list", key, name)) {
      std::string shown = name;
      std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
      skipped += (count++ ? ", \"" : "\"") + shown + "\"";
      continue;
    }
    ini.WriteString("list", key, name);
    ++kept;
  }
  // Raised only after the loop, so one unusable name does not keep the later ones from being
  // written.
  if (count)
    throw EIniFileException("Not saved in " + ini.FileName() + ": " + std::to_string(count) +
                            " ignored name(s) with a line break, a NUL character or nothing at all, which the "
                            "file cannot hold (the others were saved): " + skipped);
}

void TfrmChat::PopupMenu3Popup() {
  const int row = lst.ItemIndex();
  // Starts blank, so nothing is left over from the row of an earlier popup. The click handlers
  // read these flags as the state before the click.
  UsersMenu = TUsersMenuState{};
  UsersMenu.IgnoreEnabled = row >= 0 && row < UserCount();
  UsersMenu.PrivMessageEnabled = UsersMenu.IgnoreEnabled;
  UsersMenu.ModeratorItemsVisible = IsModerator && UsersMenu.IgnoreEnabled;
  if (row >= 0 && row < UserCount()) {
    UsersMenu.IgnoreChecked = (lst.ItemData(row) & kRowOverlayMask) != 0;
    UsersMenu.PrivMessageChecked = (lst.ItemData(row) & kRowChosenMask) != 0;
  }
}

void TfrmChat::mitIgnoreClick() {
  const int row = lst.ItemIndex();
  if (row < 0) return;
  const std::string name = lst.Item(row);
  const auto found = std::find_if(IgnoreList.begin(), IgnoreList.end(),
                                  [&](const std::string& n) { return AnsiSameText(n, name); });
  // The direction comes from the mark seen when the menu opened, not from whether the name is in
  // the list.
  const bool stop = UsersMenu.IgnoreChecked;
  const uint32_t overlay = stop ? 0 : kIgnoredOverlay;
  for (int i = 0; i < UserCount(); ++i)
    if (lst.Item(i) == name) {
      lst.SetItemData(i, (lst.ItemData(i) & ~kRowOverlayMask) | overlay);
      // Accessible children are numbered from 1, as 0 denotes the control itself, so row i is
      // child i + 1.
      lst.NotifyAccessible(EVENT_OBJECT_NAMECHANGE, i + 1);
    }
  // The marks follow the click either way; a list out of step with them is only reported.
  const bool inList = found != IgnoreList.end();
  if (stop && inList)
    IgnoreList.erase(found);
  else if (!stop && !inList)
    IgnoreList.push_back(name);
  else
    Application->MessageBox(GetText("interror1"), "", MB_OK);
  lst.Invalidate();
  IgnoreListChanged = true;
}

void TfrmChat::mitPrivMessageClick() {
  const int row = lst.ItemIndex();
  if (row < 0 || row >= UserCount()) return;
  UsersMenu.PrivMessageChecked = !UsersMenu.PrivMessageChecked;
  // Only this row's chosen bit changes, so several recipients can be marked at once. The id and
  // ignore mark are carried over: 0x00010005 becomes 0x01010005.
  const uint32_t keep = lst.ItemData(row) & (kRowIdMask | kRowOverlayMask);
  lst.SetItemData(row, keep | (UsersMenu.PrivMessageChecked ? kChosen : 0));
  lst.NotifyAccessible(EVENT_OBJECT_NAMECHANGE, row + 1);
  lst.Invalidate();
  UpdateInputColor();
}

void TfrmChat::lstClick() {
  const int row = lst.ItemIndex();
  if (row < 0 || row >= UserCount()) return;
  const std::string text = txt.Text();
  // The insertion point is the end of the selection, limited to the text, so selected text stays.
  // With "Hi" and the caret at 2, clicking Ann gives "HiAnn: " and the caret at 7.
  const size_t p = std::min(static_cast<size_t>(std::max(txt.SelStart() + txt.SelLength(), 0)), text.size());
  const std::string inserted = lst.Item(row) + ": ";
  txt.SetText(text.substr(0, p) + inserted + text.substr(p));
  txt.SetFocus();
  txt.SetSelStart(static_cast<int>(p + inserted.size()));
  txt.SetSelLength(0);
}

std::string TfrmChat::UserRowAccessibleName(int row) const {
  if (row < 0 || row >= lst.Count()) return {};
  std::string name = lst.Item(row);
  if (IsPlaceholderRow(row)) return name;
  const int status = lst.AddInfo1().ValueOr(row, -1);
  const uint32_t word = lst.ItemData(row);
  const std::pair<bool, const char*> states[] = {
      {status == kStatusAway, "acc_away"},
      {status == kStatusDoNotDisturb, "acc_dnd"},
      {(word & kRowOverlayMask) != 0, "acc_ignored"},
      {(word & kRowChosenMask) != 0, "acc_recipient"},
  };
  for (const auto& [shown, key] : states)
    if (shown) {
      // A state whose text is missing from the language file is left out, so no bare comma is
      // added.
      const std::string state = GetText(key);
      if (!state.empty()) name += ", " + state;
    }
  return name;
}

void TfrmChat::lstMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != TMouseButton::mbRight) return;
  // The menu's handlers work on ItemIndex, so a right click first has to select the row under the
  // pointer.
  lst.SetItemIndex(lst.ItemAtPos(TPoint{X, Y}));
}
