// A hint popup that shows a text near a screen rectangle once the pointer has rested in it.
//
// The popup is a top-most tool window that is never activated and lets the mouse through, so showing it
// takes neither the focus nor the clicks from the window under it. It shows after the hint delay if the
// pointer is still inside the rectangle, and hides when the pointer has left it (polled on a timer, since
// the pointer leaves through a window the hint does not own).
#pragma once

#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/Graphics.h"

class TRAHintWindow;

class TRAHint {
public:
  TRAHint();
  ~TRAHint();
  TRAHint(const TRAHint&) = delete;
  TRAHint& operator=(const TRAHint&) = delete;

  // Asks for Text to be shown for a rectangle in screen coordinates. Asking again for the same rectangle
  // and text changes nothing (the wait goes on, or the hint stays); another rectangle starts a new wait,
  // or moves a hint that is showing at once. An empty text or rectangle hides the hint.
  void ActivateHint(const TRect& screenRect, const std::string& text);
  // Hides the hint and drops a pending one.
  void Hide();
  // Hides the hint and destroys its window (made again when next needed).
  void ReleaseHandle();

  bool Showing() const { return FState == TState::hsShowing; }
  // A hint is asked for and the delay is running.
  bool Waiting() const { return FState == TState::hsWaiting; }
  const std::string& Text() const { return FText; }
  // The rectangle the hint belongs to, in screen coordinates.
  const TRect& ActiveRect() const { return FRect; }
  // Where the popup is (or was last shown), in screen coordinates.
  TRect HintBounds() const;
  // The popup window, or nullptr while it has none.
  HWND Handle() const;

  // Milliseconds the pointer must rest before the hint shows.
  unsigned HintPause() const { return FHintPause; }
  void SetHintPause(unsigned ms);
  // Milliseconds between checks that the pointer is still inside.
  static constexpr unsigned kPollInterval = 100;

  // The system's tooltip font and colours unless changed.
  TFont& Font() { return FFont; }
  TColor Color() const { return FColor; }
  void SetColor(TColor c) { FColor = c; }

private:
  enum class TState { hsIdle, hsWaiting, hsShowing };

  void Tick();
  void StartTimer(unsigned ms);
  bool PointerInside() const;
  void ShowNow();
  TRAHintWindow& Window();

  TState FState = TState::hsIdle;
  TRect FRect;
  std::string FText;
  unsigned FHintPause = 500;
  TFont FFont;
  TColor FColor = clInfoBk;
  std::unique_ptr<TTimer> FTimer;
  std::unique_ptr<TRAHintWindow> FWindow;
};
