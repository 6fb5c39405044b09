/*
 * Thin wrappers that pass text and caption to the application's message box, each fixing the icon
 * and buttons.
 */
#include "editor/UtilsInterface.h"

#include <windows.h>

#include "platform/Forms.h"

void ShowError(const std::string& text, const std::string& caption) {
  Application->MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

void ShowWarning(const std::string& text, const std::string& caption) {
  Application->MessageBox(text, caption, MB_OK | MB_ICONWARNING);
}

// The parentheses are needed because the conditional operator binds more weakly than the bitwise
// or.
int AskYesNo(const std::string& text, const std::string& caption, bool WithCancel) {
  return Application->MessageBox(text, caption, (WithCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
}
