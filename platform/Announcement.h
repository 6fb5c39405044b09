// Announcements: a text a screen reader reads out while the focus stays where it is (a line arriving in
// the log while the user types).
//
// The text is the name of an element of its own, reached under an object id of the window's own; each
// announcement raises a live-region change about that element, and readers that follow such changes read
// its name. An element apart keeps the window's own object (its name, its children) as it is.
#pragma once

#include <windows.h>

#include <string>

class TAnnouncementElement;

class TAnnouncement {
public:
  // Positive object ids are the application's to give.
  static constexpr LONG kObjectId = 1;

  TAnnouncement() = default;
  ~TAnnouncement();
  TAnnouncement(const TAnnouncement&) = delete;
  TAnnouncement& operator=(const TAnnouncement&) = delete;

  // Makes the text (1251) the element's name and raises the change about the window.
  void Announce(HWND window, const std::string& text);
  const std::string& Text() const { return FText; }
  // The window's messages go here first: WM_GETOBJECT asking for this element is answered (true, with the
  // result), and when the window goes, clients still holding the element are told it is gone.
  bool WindowMessage(HWND window, UINT msg, WPARAM w, LPARAM l, LRESULT& result);

private:
  void Detach();

  TAnnouncementElement* FElement = nullptr;
  std::string FText;
};
