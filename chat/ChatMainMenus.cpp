// The main window's pop-up menus: their items, captions from the language file, the state each shows when
// it opens, and the commands that act on the log.
#include "chat/ChatMain.h"

#include <algorithm>

#include "controls/GameMenu.h"
#include "platform/FileReplace.h"
#include "windows/SearchFrm.h"

namespace {

// Builds the log, tray, users and actions menus, wires them to the controls that open them, and
// carries out the log commands. BuildMenus() has to run before LocalizeMenus(), which finds items
// by name, and before the handlers that use the stored item pointers. Ticks and enabled states are
// mostly refreshed from flags, options and UsersMenu in each menu's OnPopup, so commands can
// change the state alone and the menu catches up when it next opens.
constexpr int kExportRuleWidth = 55;
constexpr int kStyleLink = 4;
constexpr int kStyleICQ = 5;
constexpr size_t kICQPrefixLength = 4;  // "ICQ:" or "UIN:"

// Adds an item running handler; a name starting with "-" makes a separator.
TMenuItem* AddItem(TPopupMenu& menu, const char* name, std::function<void()> handler = {}, int picture = -1,
                   TShortCut shortCut = scNone) {
  // The caption stays empty until LocalizeMenus() fills it in. The wrapper lets an item without a
  // handler, such as a separator, be clicked without calling an empty std::function, which would
  // throw.
  auto item = std::make_unique<TMenuItem>(name[0] == '-' ? "-" : "", [handler](TObject*) {
    if (handler) handler();
  }, shortCut);
  // LocalizeMenus() looks the item up by this name, so it has to match the name in the caption
  // table exactly.
  item->Name = name;
  item->SetImageIndex(picture);
  // The menu takes ownership; the returned pointer is a plain reference that callers keep to
  // change the item later.
  return menu.Items().Add(std::move(item));
}

}  // namespace

void TfrmChat::BuildMenus() {
  // The log menu.
  PopupMenu1.SetImages(&dm.ilButtons);
  mitCopy = AddItem(PopupMenu1, "mitCopy", [this] { mitCopyClick(); }, 0);
  mitSave = AddItem(PopupMenu1, "mitSave", [this] { btnSaveClick(); }, 5, scCtrl | 'S');
  mitFind = AddItem(PopupMenu1, "mitFind", [this] { mitFindClick(); }, 2, scCtrl | 'F');
  mitPrint = AddItem(PopupMenu1, "mitPrint", [this] { mitPrintClick(); }, 7, scCtrl | 'P');
  AddItem(PopupMenu1, "-N4");
  mitClear = AddItem(PopupMenu1, "mitClear", [this] { mitClearClick(); }, 1);
  AddItem(PopupMenu1, "-N6");
  mitPortrets = AddItem(PopupMenu1, "mitPortrets", [this] { mitPortretsClick(); });
  mitScrollToEnd = AddItem(PopupMenu1, "mitScrollToEnd", [this] { mitScrollToEndClick(); });
  // Only a starting value: PopupMenu1Popup() sets the tick again from the log's options at each
  // opening.
  mitScrollToEnd->SetChecked(true);
  // This separator is kept in a member, unlike the others of this menu, because it is hidden
  // together with the moderator items below it.
  mitN9 = AddItem(PopupMenu1, "-N9");
  mitMessage = AddItem(PopupMenu1, "mitMessage", [this] { mitMessageClick(); });
  mitManageMessages = AddItem(PopupMenu1, "mitManageMessages", [this] { mitManageMessagesClick(); });
  mitForgive = AddItem(PopupMenu1, "mitForgive", [this] { mitForgiveClick(); });
  mitChangeTopic = AddItem(PopupMenu1, "mitChangeTopic", [this] { mitChangeTopicClick(); });
  mitNewVoting = AddItem(PopupMenu1, "mitNewVoting", [this] { mitNewVotingClick(); });
  PopupMenu1.OnPopup = [this](TObject*) { PopupMenu1Popup(); };
  // The log's menu is its context menu: a right click anywhere in it, at the pointer.
  vl.OnVLMouseUp = [this](TObject*, TMouseButton button, TShiftState, int, int x, int y) {
    if (button == TMouseButton::mbRight) PopupMenu1.PopupFor(vl, x, y);
  };
  vl.OnSelect = [this](TObject*) { vlSelect(); };
  vl.OnJump = [this](TObject*, int id) { vlJump(id); };

  // The tray menu, drawn by the system.
  mitOpen = AddItem(PopupMenu2, "mitOpen", [this] { mitOpenClick(); });
  mitOpen->SetDefault(true);
  // The handler flips the flag alone; the tick follows in OnPopup below. SaveSettings() writes the
  // same flag.
  mitShowOnChange = AddItem(PopupMenu2, "mitShowOnChange", [this] { ShowOnChangeTicked = !ShowOnChangeTicked; });
  mitFrmBrief = AddItem(PopupMenu2, "mitFrmBrief", [this] { mitFrmBriefClick(); });
  AddItem(PopupMenu2, "-N1");
  mitAway = AddItem(PopupMenu2, "mitAway", [this] { mitAwayClick(); });
  mitDND = AddItem(PopupMenu2, "mitDND", [this] { mitDNDClick(); });
  AddItem(PopupMenu2, "-N3");
  mitExit = AddItem(PopupMenu2, "mitExit", [this] { mitExitClick(); });
  PopupMenu2.OnPopup = [this](TObject*) {
    // Opening makes sense only while the main window is hidden.
    mitOpen->SetEnabled(!Visible());
    mitShowOnChange->SetChecked(ShowOnChangeTicked);
    mitAway->SetChecked(AwayTicked);
    mitDND->SetChecked(DNDTicked);
  };
  ti.OnRightClick = [this](TObject*, int x, int y) { PopupMenu2.Popup(x, y); };

  // The users menu.
  PopupMenu3.SetImages(&dm.ilButtons);
  mitIgnore = AddItem(PopupMenu3, "mitIgnore", [this] { mitIgnoreClick(); }, 4);
  AddItem(PopupMenu3, "-N7");
  mitPrivMessage = AddItem(PopupMenu3, "mitPrivMessage", [this] { mitPrivMessageClick(); });
  // Opens the private talk window with the selected person once that window exists.
  mitPrivateTalk = AddItem(PopupMenu3, "mitPrivateTalk", [this] { mitPrivateTalkClick(); });
  mitN8 = AddItem(PopupMenu3, "-N8");
  mitExorcize = AddItem(PopupMenu3, "mitExorcize", [this] { mitExorcizeClick(); });
  mitKick = AddItem(PopupMenu3, "mitKick", [this] { mitKickClick(); });
  PopupMenu3.OnPopup = [this](TObject*) {
    // Must come first: it brings UsersMenu up to date, and the lines below copy that into the
    // items.
    PopupMenu3Popup();
    mitIgnore->SetEnabled(UsersMenu.IgnoreEnabled);
    mitIgnore->SetChecked(UsersMenu.IgnoreChecked);
    mitPrivMessage->SetEnabled(UsersMenu.PrivMessageEnabled);
    mitPrivMessage->SetChecked(UsersMenu.PrivMessageChecked);
    // The separator goes with the two moderator commands, so no stray rule is left at the end of
    // the menu for other users.
    for (TMenuItem* item : {mitExorcize, mitKick, mitN8}) item->SetVisible(UsersMenu.ModeratorItemsVisible);
  };
  lst.OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == TMouseButton::mbRight) PopupMenu3.PopupFor(lst, x, y);
  };

  // The actions menu under its button.
  pmActions.SetImages(&dm.ilButtons);
  mitReconnect = AddItem(pmActions, "mitReconnect", [this] { mitReconnectClick(); }, 8);
  mitVoteRes = AddItem(pmActions, "mitVoteRes", [this] { mitVoteResClick(); });
  mitVoting = AddItem(pmActions, "mitVoting", [this] { mitVotingClick(); }, 3);
  btnDropDown.OnClick = [this](TObject*) { btnDropDownClick(); };

  // Three menus take the skin's look from the log's frame.
  for (TPopupMenu* menu : {&PopupMenu1, &PopupMenu3, &pmActions}) {
    menu->SetOwnerDraw(true);
    // The sender of both drawing events is taken to be the menu item itself; the static_cast does
    // not check it.
    menu->OnMeasureItem = [this](TObject* sender, TCanvas& c, int& w, int& h) {
      mitMeasureItem(*static_cast<TMenuItem*>(sender), c, w, h);
    };
    menu->OnDrawItem = [this](TObject* sender, TCanvas& c, const TRect& r, bool selected) {
      mitDrawItem(*static_cast<TMenuItem*>(sender), c, r, selected);
    };
  }

  Fire2.OnClick = [this](TObject*) { Fire2Click(); };
  LinkOpener.SetProgramDir(FProgramDir);
  Wait1.SetVisible(false);
  Wait1.SetInterval(1000);
  Wait1.SetCaption("60");
  sd.SetDefaultExt("txt");
  sd.SetFilter("Текстовые файлы|*.txt|Все файлы|*.*");
  sd.SetTitle("Сохранение разговора");
  vlp.SetLeftMarginMM(20);
  vlp.SetTopMarginMM(20);
  vlp.SetRightMarginMM(20);
  vlp.SetBottomMarginMM(20);
  vlp.PreviewCorrection = true;
}

void TfrmChat::LocalizeMenus() {
  // Pairs an item's name with its key in the language file. A new menu item needs a row here, or
  // its caption stays empty.
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"mitCopy", "m2_copy"},           {"mitSave", "m2_savelog"},
      {"mitFind", "m2_find"},           {"mitPrint", "m2_print"},
      {"mitClear", "m2_clear"},         {"mitPortrets", "m2_port"},
      {"mitScrollToEnd", "m2_autoscroll"}, {"mitMessage", "m2_msg"},
      {"mitManageMessages", "m2_msglist"}, {"mitForgive", "m2_forgive"},
      {"mitChangeTopic", "m2_topic"},   {"mitNewVoting", "m2_startnewvoting"},
      {"mitOpen", "m4_showwnd"},        {"mitShowOnChange", "m4_autopopup"},
      {"mitFrmBrief", "m4_keyhole"},    {"mitAway", "m4_away"},
      {"mitDND", "m4_dnd"},             {"mitExit", "m4_exit"},
      {"mitIgnore", "m3_ignore"},       {"mitPrivMessage", "m3_private"},
      {"mitPrivateTalk", "m3_privatetalk"}, {"mitExorcize", "m3_ban"},
      {"mitKick", "m3_kick"},           {"mitReconnect", "m1_switchchan"},
      {"mitVoteRes", "m1_voteres"},     {"mitVoting", "m1_vote"},
  };
  for (TPopupMenu* menu : {&PopupMenu1, &PopupMenu2, &PopupMenu3, &pmActions})
    for (int i = 0; i < menu->Items().Count(); ++i) {
      TMenuItem* item = menu->Items().Items(i);
      // Items whose name is not in the table keep their caption, which is how separators keep
      // their "-".
      for (const auto& [name, key] : kCaptions)
        if (item->Name == name) item->SetCaption(GetText(key));
    }
}

void TfrmChat::LocalizeAccessibleNames() {
  btnPopList.SetAccessibleName(GetText("acc_poplist"));
  btnDropDown.SetAccessibleName(GetText("acc_actions"));
  lst.SetAccessibleName(GetText("acc_users"));
  // What a screen reader calls the log and its rules.
  vl.SetAccessibleName(GetText("acc_log"));
  vl.SetSeparatorName(GetText("acc_separator"));
}

// ---------------------------------------------------------------------------------------------------------
// The log menu

bool TfrmChat::OpenMenuFromKeyboard() {
  // Returns true when a menu was opened for the focused control, the log or the user list, and
  // false when neither has the focus, so the caller can tell whether the key was used.
  if (vl.Focused()) {
    // Below the focused line where it shows, else at the log's corner.
    TRect r;
    TPoint at{0, 0};
    // LineClientRect() fills r, so r is read only when both calls succeed. The clamp keeps the
    // menu inside the log: with a client height of 600, a line ending at 620 opens it at 600.
    if (vl.LineShown(vl.FocusedLine()) && vl.LineClientRect(vl.FocusedLine(), r))
      at = TPoint{std::clamp(r.Left, 0, vl.ClientWidth()), std::clamp(r.Bottom, 0, vl.ClientHeight())};
    PopupMenu1.PopupFor(vl, at.X, at.Y);
    return true;
  }
  if (!lst.Focused()) return false;
  TPoint at{0, 0};
  // Without a selected row the menu opens at the list's top left corner.
  if (const int row = lst.ItemIndex(); row >= 0) {
    // A row scrolled out of sight: the menu stays at the list's edge.
    const TRect r = lst.ItemRect(row);
    // A row scrolled above the list with its bottom at -15 gives 0, and one below the list gives
    // the client height.
    at = TPoint{std::max(r.Left, 0), std::clamp(r.Bottom, 0, lst.ClientHeight())};
  }
  PopupMenu3.PopupFor(lst, at.X, at.Y);
  return true;
}

void TfrmChat::PopupMenu1Popup() {
  mitCopy->SetEnabled(vl.HasSelection());
  // Quick copy puts a selection on the clipboard as soon as it is made: nothing is left to copy.
  mitCopy->SetVisible(!Settings.QuickCopy);
  mitPortrets->SetChecked(PortraitsTicked);
  // Read from the log itself, so the tick is right even if the option was changed by something
  // other than the menu command.
  mitScrollToEnd->SetChecked((vl.Options() & vloScrollToEnd) != 0);
  for (TMenuItem* item : {mitN9, mitMessage, mitManageMessages, mitForgive, mitChangeTopic, mitNewVoting})
    item->SetVisible(IsModerator);
}

void TfrmChat::mitCopyClick() { vl.CopySelection(); }

void TfrmChat::vlSelect() {
  // Without quick copy the selection stays until the user copies it with mitCopyClick().
  if (!Settings.QuickCopy || !vl.HasSelection()) return;
  // The copy has to come before DropSelection(), which would leave nothing to copy.
  vl.CopySelection();
  vl.DropSelection();
  vl.Invalidate();
}

void TfrmChat::btnSaveClick() {
  if (sd.Execute()) SaveLogText(sd.FileName());
}

// Returns false after showing the error if the file could not be written. Only EFileError is
// handled here; other exceptions reach the caller.
bool TfrmChat::SaveLogText(const std::string& fileName) {
  try {
    vl.WriteText(fileName, kExportRuleWidth);
    return true;
  } catch (const EFileError& e) {
    // The file and the system's reason; whatever was there before stays.
    Application->ShowException(e);
    return false;
  }
}

void TfrmChat::mitFindClick() {
  // One search window at a time: an open one is brought forward instead of creating a second.
  if (SearchWindow) {
    SearchWindow->BringToFront();
    return;
  }
  Application->CreateForm<TfrmSearch>(*this)->Show();
}

void TfrmChat::mitClearClick() {
  // The layout is computed again for the emptied document before the repaint is requested.
  vl.ClearDocument();
  vl.LayoutAll();
  vl.Invalidate();
}

void TfrmChat::mitPortretsClick() {
  // Lines already in the log are not touched; DeliverToPrivateWindow() reads the flag for each new
  // line, and SaveSettings() stores it.
  PortraitsTicked = !PortraitsTicked;
  mitPortrets->SetChecked(PortraitsTicked);
}

void TfrmChat::mitScrollToEndClick() {
  mitScrollToEnd->SetChecked(!mitScrollToEnd->Checked());
  // The mask clears the scroll bit alone, so the log's other options survive the change.
  const TVLOptions others = vl.Options() & static_cast<TVLOptions>(~vloScrollToEnd);
  vl.SetOptions(mitScrollToEnd->Checked() ? others | vloScrollToEnd : others);
}

void TfrmChat::vlJump(int id) {
  // The jump id is not an item index; it has to be translated first, and a negative result means
  // there is no such item.
  const int item = vl.ItemOfJump(id);
  if (item < 0) return;
  const int style = vl.Items().GetItemStyle(item);
  // Jumps on items of other styles are ignored, since their text is neither an address nor a
  // number to open.
  if (style != kStyleLink && style != kStyleICQ) return;
  std::string text;
  intptr_t tag = 0;
  // A link is passed on whole, while an ICQ item loses its prefix: "ICQ:12345" is opened as
  // "12345". A text of four characters or fewer has nothing after the prefix and opens nothing.
  vl.Items().GetTextInfo(item, text, tag);
  if (style == kStyleLink)
    LinkOpener.OpenURL(text);
  else if (text.size() > kICQPrefixLength)
    LinkOpener.OpenICQUser(text.substr(kICQPrefixLength));
}

// The address to open is kept in the control's hint, so changing the hint changes the target.
void TfrmChat::Fire2Click() { LinkOpener.OpenURL(Fire2.Hint()); }

void TfrmChat::btnDropDownClick() {
  // The button's lower left corner, converted from the panel's coordinates to the screen's, which
  // Popup() takes. A button with Top 10 and Height 20 gives y = 30 in the panel.
  const TPoint at = GamePanel1.ClientToScreen(TPoint{btnDropDown.Left(), btnDropDown.Top() + btnDropDown.Height()});
  pmActions.Popup(at.X, at.Y);
}

void TfrmChat::mitExitClick() { Close(); }

void TfrmChat::mitMeasureItem(TMenuItem& Item, TCanvas& ACanvas, int& Width, int& Height) {
  // Measuring and drawing have to use the same panel, or the items would not fit the frame drawn
  // around them.
  MeasureMenuItem(Item, ACanvas, Width, Height, panChat);
}

void TfrmChat::mitDrawItem(TMenuItem& Item, TCanvas& ACanvas, const TRect& ARect, bool Selected) {
  DrawMenuItem(Item, ACanvas, ARect, panChat, Selected);
}
