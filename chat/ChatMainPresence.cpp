// How present the user is, told to the other clients and shown as marks beside their names; the tray
// icon's states.
#include "chat/ChatMain.h"

// Turns the user's presence into one digit for the server, toggles away and do-not-disturb, and
// keeps the tray hint and menu flags in step. PresenceMode is the source: 1 is away, 2 do not
// disturb, and both outrank window visibility. Commands change it, then call NotifyPresence().
char TfrmChat::StatusDigit() const {
  switch (PresenceMode) {
    case 1: return static_cast<char>('0' + kStatusAway);
    case 2: return static_cast<char>('0' + kStatusDoNotDisturb);
    default:
      if (!Visible()) return KeyholeWindow ? '3' : '0';
      return AppActive ? '2' : '1';
  }
}

void TfrmChat::SyncPresenceMenu() {
  AwayTicked = PresenceMode == 1;
  DNDTicked = PresenceMode == 2;
}

void TfrmChat::NotifyPresence() {
  SyncPresenceMenu();
  // The menu flags are updated even offline; sending also needs an id, and -1 means none.
  if (CliSocket.State() == TSocketState::wsConnected && MyId != -1)
    SendPayload(wire::BuildStatus('T', MyId, wire::Everybody, wire::StatusNotify, StatusDigit()));
}

int TfrmChat::VersionIcon(int version) {
  // Upper bounds are exclusive: 2999 gives 11, 3000 gives 10, and 4000 or more gives -1.
  if (version < 1000) return 8;
  if (version < 2000) return 9;
  if (version < 3000) return 11;
  if (version < 4000) return 10;
  return -1;
}

std::string TfrmChat::UserNamesText() const {
  if (CliSocket.State() != TSocketState::wsConnected) return GetText("trayhintdisconnected");
  std::string names;
  for (int i = 0; i < UserCount(); ++i) {
    if (i > 0) names += ", ";
    names += lst.Item(i);
  }
  return names;
}

void TfrmChat::mitAwayClick() {
  // Choosing away during do not disturb replaces it, so the two never hold together.
  PresenceMode = PresenceMode == 1 ? 0 : 1;
  NotifyPresence();
}

void TfrmChat::mitDNDClick() {
  PresenceMode = PresenceMode == 2 ? 0 : 2;
  NotifyPresence();
}

void TfrmChat::mitOpenClick() {
  ti.Restore();
  if (ti.State() == TTrayState::tsAnimated) ti.SetState(TTrayState::tsEnabled);
}

void TfrmChat::tiMouseEnter() { ti.SetHint(UserNamesText()); }

void TfrmChat::tiAppMinimize() {
  ReplaceKeyhole();
  Hide();
}
