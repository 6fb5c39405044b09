// The comparison log for the log view benchmark: the same chat lines appended to a RichEdit 2.0 control the
// good-practice way (no undo, append at the end with one character format per piece, scroll to the end).
#pragma once

#include <windows.h>
#include <richedit.h>

#include <string>

#include "platform/Text.h"

struct TBenchPiece {
  std::string Text;
  COLORREF Colour;
  bool Bold, Italic, Underline;
  int Size;
  const wchar_t* Face;
};

class TRichEditLog {
public:
  // Loading riched20.dll registers the window class that RICHEDIT_CLASSW names, so it must come
  // before CreateWindowExW. If either step fails, FHandle stays null and Valid() returns false.
  TRichEditLog(HWND parent, int width, int height) {
    FLibrary = LoadLibraryW(L"riched20.dll");
    FHandle = CreateWindowExW(0, RICHEDIT_CLASSW, L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                              0, width, height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(FHandle, EM_SETUNDOLIMIT, 0, 0);
    SendMessageW(FHandle, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, RGB(0, 0, 0));
  }
  TRichEditLog(const TRichEditLog&) = delete;
  TRichEditLog& operator=(const TRichEditLog&) = delete;
  // The window goes before its library, because the control's window procedure lives in the DLL
  // and must still be mapped while DestroyWindow runs.
  ~TRichEditLog() {
    if (FHandle) DestroyWindow(FHandle);
    if (FLibrary) FreeLibrary(FLibrary);
  }
  bool Valid() const { return FHandle != nullptr; }

  // Formatting and insertion both act on the current selection, so the caret goes to the end
  // first; the format set there applies to the text inserted next.
  void Append(const TBenchPiece& p) {
    SendMessageW(FHandle, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof(cf);
    // Bold, italic and underline are in the mask even when switched off, so a plain piece clears
    // them instead of inheriting the previous piece's style.
    cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_FACE | CFM_CHARSET;
    cf.dwEffects = (p.Bold ? CFE_BOLD : 0) | (p.Italic ? CFE_ITALIC : 0) | (p.Underline ? CFE_UNDERLINE : 0);
    cf.crTextColor = p.Colour;
    // yHeight is in twips, a twentieth of a point: size 12 becomes 240.
    cf.yHeight = p.Size * 20;
    cf.bCharSet = RUSSIAN_CHARSET;
    lstrcpynW(cf.szFaceName, p.Face, LF_FACESIZE);
    SendMessageW(FHandle, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    std::wstring w = Cp1251ToWide(p.Text);
    SendMessageW(FHandle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(w.c_str()));
  }

  void ScrollToEndAndPaint() {
    SendMessageW(FHandle, WM_VSCROLL, SB_BOTTOM, 0);
    UpdateWindow(FHandle);
  }

private:
  HMODULE FLibrary = nullptr;
  HWND FHandle = nullptr;
};
