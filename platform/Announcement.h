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
  // The answer to WM_GETOBJECT when it asks for this element: true with the result.
  bool Answer(HWND window, WPARAM w, LPARAM l, LRESULT& result);
  // The window is going: clients still holding the element are told it is gone.
  void Detach();

private:
  TAnnouncementElement* FElement = nullptr;
  std::string FText;
};
