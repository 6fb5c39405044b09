// The moderator's list windows: the server's messages and the ban list, opened from the log menu and fed
// by the server's replies.
#include "chat/ChatMain.h"
#include "windows/ListFrm.h"

namespace {

// The message list is asked for with the moderator password; the ban list needs the rights alone.
std::string MessageListOpen(const std::string& password) { return "ig00008" + password; }

}  // namespace

TfrmList* TfrmChat::OpenListWindow(const std::string& request, TfrmList*& reference) {
  SendPayload(request);
  reference = Application->CreateForm<TfrmList>(*this);
  if (Internat) reference->Localize(*Internat);
  return reference;
}

void TfrmChat::ShowListWindow(TfrmList& window, const char* captionKey) {
  window.SetCaption(GetText(captionKey));
  // Until the list arrives.
  window.SetEnabled(false);
  window.Show();
}

void TfrmChat::mitManageMessagesClick() {
  if (CliSocket.State() != TSocketState::wsConnected || MessageListWindow) return;
  ShowListWindow(*OpenListWindow(MessageListOpen(ModeratorPassword), MessageListWindow), "msgwait");
}

void TfrmChat::mitForgiveClick() {
  if (CliSocket.State() != TSocketState::wsConnected || BanListWindow) return;
  TfrmList* window = OpenListWindow(std::string(wire::BanListOpen), BanListWindow);
  window->SetBanListMode();
  ShowListWindow(*window, "banlistwait");
}

void TfrmChat::FreeListWindow(TfrmList* window) {
  // Its destructor clears the reference.
  if (window && Application) Application->FreeForm(window);
}

bool TfrmChat::FeedListWindow(TfrmList* window, const std::string& payload, const char* captionKey) {
  const wire::TTail tail = wire::ReadTail(payload, 3);
  if (!tail.Valid) {
    FreeListWindow(window);
    return false;
  }
  if (!window) return true;  // closed meanwhile
  window->SetCaption(GetText(captionKey));
  window->SetEnabled(true);
  if (window->LoadList(tail.Text)) return true;
  FreeListWindow(window);
  return false;
}
