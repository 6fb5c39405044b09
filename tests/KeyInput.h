// Keys as a user presses them: posted to the window with the focus and run through the application's
// message loop, which is where keys for the window as a whole (Tab, Enter, Esc) are taken.
#pragma once

#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "platform/Forms.h"

namespace quillotest {

// The thread's key state says these keys are held down until the guard goes, as it does for keys the
// user holds while another one arrives.
class THeldKeys {
public:
  explicit THeldKeys(std::initializer_list<BYTE> keys) {
    GetKeyboardState(FSaved);
    BYTE state[256];
    std::memcpy(state, FSaved, sizeof(state));
    for (BYTE k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  THeldKeys(const THeldKeys&) = delete;
  THeldKeys& operator=(const THeldKeys&) = delete;
  ~THeldKeys() { SetKeyboardState(FSaved); }

private:
  BYTE FSaved[256];
};

// A key message (down or up) for a window, through the message loop.
inline void PostKey(HWND to, UINT message, WPARAM key, std::initializer_list<BYTE> held = {}) {
  THeldKeys keys(held);
  const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
  PostMessageW(to, message, key, up ? static_cast<LPARAM>(0xC0000001u) : 1);
  Application->ProcessMessages();
}

// The same for the window that has the focus now.
inline void SendKey(UINT message, WPARAM key, std::initializer_list<BYTE> held = {}) {
  PostKey(GetFocus(), message, key, held);
}

// A key pressed while the focus is on a control.
inline void PressKey(HWND focus, WPARAM key, std::initializer_list<BYTE> held = {}) {
  SetFocus(focus);
  PostKey(focus, WM_KEYDOWN, key, held);
}

}  // namespace quillotest
