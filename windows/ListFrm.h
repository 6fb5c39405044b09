// A moderator's view of one of the server's lists: the server messages (add, edit, delete) or the ban
// list (forgive). Each change goes to the server, and the window waits, disabled, until the server sends
// the list again. The main window opens and feeds it; the application owns it.
#pragma once

#include <cstdint>
#include <string>

#include "controls/TSGame.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChat;
class TInternatSettings;

class TfrmList : public TForm {
public:
  // The window is one of the main window's two list windows once the main window names it so.
  explicit TfrmList(TfrmChat& Main);
  ~TfrmList() override;

protected:
  // Nobody finds the window through the main window once it is freed.
  void FormRetired() override;

public:
  // Where the window reads the look, the password and the socket; the main window outlives it.
  TfrmChat& Main;

  TGamePanel2 panBack{this};
  TGamePanel2 panList{&panBack};
  // Message list: each row's value is the server's id of the message.
  TListBox lst{&panList};
  TGameButton btnAdd{&panBack};
  TGameButton btnEdit{&panBack};
  TGameButton btnDel{&panBack};
  TGameButton btnClose{&panBack};

  // Which list the window shows, by which of the main window's references it is.
  bool IsBanList() const;

  void Localize(const TInternatSettings& table);
  // The ban list offers only forgiving: no adding or editing, and the delete button forgives.
  void SetBanListMode();

  // Fills the list from the server's reply: pairs of CR-ended lines, text and id for the message list,
  // name and reason for the ban list; a last line without its CR is dropped. False when an id is not a
  // number a request could send back (the reply is malformed); the list is then left empty.
  bool LoadList(const std::string& list);

  void lstClick();
  void btnAddClick();
  void btnEditClick();
  void btnDelClick();
  void btnCloseClick();
  void FormClose(TCloseAction& Action);
  void FormDeactivate();
  void FormKeyDown(uint16_t& Key);

  // Rows a list holds at most; a longer reply shows its beginning.
  static constexpr int kMaxEntries = 5000;

protected:
  TWinControl* FocusControl() override { return &lst; }

private:
  void ArrangeControls();
  bool Connected() const;
  // Disables the window with the waiting caption and sends the request, while connected.
  void SendRequest(const std::string& payload);
  // Asks for a message text; false when cancelled, left empty, or the window went meanwhile.
  bool AskText(const char* captionKey, std::string& text);
};

// The requests of the lists, as payloads. Positions are five-character fields; the password stands in
// every message-list request.
namespace listreq {
std::string MessageAdd(const std::string& password, const std::string& text);
std::string MessageEdit(const std::string& password, int32_t id, const std::string& text);
std::string MessageDelete(const std::string& password, int32_t id);
std::string BanForgive(int32_t position);
}  // namespace listreq
