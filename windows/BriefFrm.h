// The keyhole: a small window on top of all others with the channel's latest event (who spoke and what,
// or who came or left), so the user can follow the channel while the main window sits in the tray.
#pragma once

#include <string>

#include "platform/Announcement.h"
#include "platform/Forms.h"

class TfrmChat;

class TfrmBrief : public TForm {
public:
  // Registers itself as the main window's keyhole until it is destroyed.
  explicit TfrmBrief(TfrmChat& Main);
  ~TfrmBrief() override;

protected:
  // Nobody finds the window through the main window once it is freed.
  void FormRetired() override;

public:
  TfrmChat& Main;
  TImage Image1{this};
  TLabel Label1{this};
  TLabel Label2{this};

  // The portrait shown, a picture of the main window's portrait list (-1: none yet).
  int Portrait() const { return FPortrait; }
  void SetPortrait(int portrait);
  // Clicking the picture hides the keyhole; the command shows it again.
  void Image1Click();
  // The picture along the left edge, the first label one line high at the top, the second below it.
  void ArrangeControls();

  static constexpr int kPictureWidth = 40;

  // Has a screen reader read the text out while the keyhole shows.
  void Announce(const std::string& text);

protected:
  // A tool window with a sizing border and only the system menu.
  void CreateParams(TCreateParams& params) override;
  void Resize() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;

private:
  int FPortrait = -1;
  TAnnouncement FAnnouncement;
};
