// The main window's pop-up menus: their items, captions from the language file, and the state each
// shows when it opens.
#include "chat/ChatMain.h"

namespace {

// Adds an item running handler; a caption of "-" makes a separator.
TMenuItem* AddItem(TPopupMenu& menu, const char* name, std::function<void()> handler = {}, int picture = -1) {
  auto item = std::make_unique<TMenuItem>(name[0] == '-' ? "-" : "", [handler](TObject*) {
    if (handler) handler();
  });
  item->Name = name;
  item->SetImageIndex(picture);
  return menu.Items().Add(std::move(item));
}

}  // namespace

void TfrmChat::BuildMenus() {
  // The log menu: for now the moderator's commands.
  PopupMenu1.SetImages(&dm.ilButtons);
  mitMessage = AddItem(PopupMenu1, "mitMessage", [this] { mitMessageClick(); });
  mitChangeTopic = AddItem(PopupMenu1, "mitChangeTopic", [this] { mitChangeTopicClick(); });
  PopupMenu1.OnPopup = [this](TObject*) {
    mitMessage->SetVisible(IsModerator);
    mitChangeTopic->SetVisible(IsModerator);
  };

  // The tray menu.
  mitOpen = AddItem(PopupMenu2, "mitOpen", [this] { mitOpenClick(); });
  mitOpen->SetDefault(true);
  mitShowOnChange = AddItem(PopupMenu2, "mitShowOnChange", [this] { ShowOnChangeTicked = !ShowOnChangeTicked; });
  AddItem(PopupMenu2, "-N1");
  mitAway = AddItem(PopupMenu2, "mitAway", [this] { mitAwayClick(); });
  mitDND = AddItem(PopupMenu2, "mitDND", [this] { mitDNDClick(); });
  AddItem(PopupMenu2, "-N3");
  AddItem(PopupMenu2, "mitExit", [this] { Close(); });
  PopupMenu2.OnPopup = [this](TObject*) {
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
  mitN8 = AddItem(PopupMenu3, "-N8");
  mitExorcize = AddItem(PopupMenu3, "mitExorcize", [this] { mitExorcizeClick(); });
  mitKick = AddItem(PopupMenu3, "mitKick", [this] { mitKickClick(); });
  PopupMenu3.OnPopup = [this](TObject*) {
    PopupMenu3Popup();
    mitIgnore->SetEnabled(UsersMenu.IgnoreEnabled);
    mitIgnore->SetChecked(UsersMenu.IgnoreChecked);
    mitPrivMessage->SetEnabled(UsersMenu.PrivMessageEnabled);
    mitPrivMessage->SetChecked(UsersMenu.PrivMessageChecked);
    for (TMenuItem* item : {mitExorcize, mitKick, mitN8}) item->SetVisible(UsersMenu.ModeratorItemsVisible);
  };
  lst.OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == TMouseButton::mbRight) PopupMenu3.PopupFor(lst, x, y);
  };
  vl.OnVLRightClick = [this](TObject*, const std::string&, int, int x, int y) {
    if (IsModerator) PopupMenu1.PopupFor(vl, x, y);
  };

  // The actions menu under its button.
  pmActions.SetImages(&dm.ilButtons);
  AddItem(pmActions, "mitReconnect", [this] { mitReconnectClick(); }, 8);
  AddItem(pmActions, "mitVoteRes", [this] { mitVoteResClick(); });
  btnDropDown.OnClick = [this](TObject*) {
    const TPoint p = btnDropDown.ClientToScreen(TPoint{0, btnDropDown.Height()});
    pmActions.Popup(p.X, p.Y);
  };
}

void TfrmChat::LocalizeMenus() {
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"mitMessage", "m2_msg"},       {"mitChangeTopic", "m2_topic"},    {"mitOpen", "m4_showwnd"},
      {"mitShowOnChange", "m4_autopopup"}, {"mitAway", "m4_away"},     {"mitDND", "m4_dnd"},
      {"mitExit", "m4_exit"},         {"mitIgnore", "m3_ignore"},        {"mitPrivMessage", "m3_private"},
      {"mitExorcize", "m3_ban"},      {"mitKick", "m3_kick"},            {"mitReconnect", "m1_switchchan"},
      {"mitVoteRes", "m1_voteres"},
  };
  for (TPopupMenu* menu : {&PopupMenu1, &PopupMenu2, &PopupMenu3, &pmActions})
    for (int i = 0; i < menu->Items().Count(); ++i) {
      TMenuItem* item = menu->Items().Items(i);
      for (const auto& [name, key] : kCaptions)
        if (item->Name == name) item->SetCaption(GetText(key));
    }
}
