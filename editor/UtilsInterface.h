// The skin editor's message boxes: errors, warnings and yes/no questions, in the application's boxes.
#pragma once

#include <string>

void ShowError(const std::string& text, const std::string& caption);
void ShowWarning(const std::string& text, const std::string& caption);
// IDYES, IDNO or (WithCancel) IDCANCEL: the button pressed.
int AskYesNo(const std::string& text, const std::string& caption, bool WithCancel);
