// The keyhole window from the main window's side: opening it, what the dispatcher shows in it, and its
// replacement when the program goes to the tray.
#include "chat/ChatMain.h"

#include "windows/BriefFrm.h"

// Opens the keyhole window on demand, writes a chat line or a presence note into it, and rebuilds
// it with the same content. KeyholeWindow is the shared state: the display methods return at once
// while it is null. This method never assigns it, so creating a TfrmBrief has to set it before
// Show() is reached.
void TfrmChat::mitFrmBriefClick() {
  if (!KeyholeWindow) {
    TfrmBrief* w = Application->CreateForm<TfrmBrief>(*this);
    dm.VLStyle1.TextStyles()[6].AssignTo(w->Label1.Font());
    dm.VLStyle1.TextStyles()[0].AssignTo(w->Label2.Font());
    w->Label1.SetCaption("");
    w->Label2.SetCaption("");
    w->ArrangeControls();
    w->SetCaption(UserNamesText());
  }
  KeyholeWindow->Show();
  // Sent after the window exists, because StatusDigit() answers '3' instead of '0' for a hidden
  // main window once KeyholeWindow is set.
  NotifyPresence();
}

void TfrmChat::KeyholeShowLine(const std::string& nickname, int nameStyle, const std::string& text, int textStyle,
                               int portrait) {
  TfrmBrief* w = KeyholeWindow;
  if (!w) return;
  // The name takes just the colour of its style and keeps its own face and size, while the text
  // below takes over the whole style.
  w->Label1.Font().SetColor(dm.VLStyle1.TextStyles()[nameStyle].Color);
  w->Label1.SetCaption(nickname);
  dm.VLStyle1.TextStyles()[textStyle].AssignTo(w->Label2.Font());
  w->Label2.SetCaption(text);
  w->SetPortrait(portrait);
}

void TfrmChat::KeyholeShowPresence(const std::string& note, int nameStyle, int portrait) {
  TfrmBrief* w = KeyholeWindow;
  if (!w) return;
  w->Label1.Font().SetColor(dm.VLStyle1.TextStyles()[nameStyle].Color);
  w->Label1.SetCaption(note);
  w->Label2.SetCaption("");
  w->SetPortrait(portrait);
}

void TfrmChat::KeyholeShowNames() {
  if (KeyholeWindow) KeyholeWindow->SetCaption(UserNamesText());
}

void TfrmChat::ReplaceKeyhole() {
  TfrmBrief* old = KeyholeWindow;
  if (!old) return;
  // What the old window shows, before it goes.
  const TFont font1 = old->Label1.Font(), font2 = old->Label2.Font();
  const std::string text1 = old->Label1.Caption(), text2 = old->Label2.Caption();
  const int portrait = old->Portrait();
  const int left = old->Left(), top = old->Top(), width = old->Width(), height = old->Height();
  // From here on old must not be touched; the new window is filled from the copies above.
  Application->FreeForm(old);

  TfrmBrief* w = Application->CreateForm<TfrmBrief>(*this);
  w->Label1.Font() = font1;
  w->Label2.Font() = font2;
  w->Label1.SetCaption(text1);
  w->Label2.SetCaption(text2);
  w->SetBounds(left, top, width, height);
  // A negative number means there is no portrait to carry over.
  if (portrait >= 0) w->SetPortrait(portrait);
  w->SetCaption(UserNamesText());
  w->SetColor(clBlack);
  w->Label1.SetColor(clBlack);
  w->Label2.SetColor(clBlack);
  w->ArrangeControls();
  w->Show();
}
