// The standard single-line input dialog.
#pragma once

#include <functional>
#include <string>

// Longest value the dialog takes or returns.
constexpr int kInputQueryMaxLength = 255;

// A modal dialog in the middle of the screen: the caption, the prompt, an edit box holding the value with
// its text selected, OK and Cancel (Enter and Esc; closing the window is Cancel). True when OK ended it;
// then value is the edited text, otherwise value is left as it was. 1251 texts.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// While one exists, InputQuery asks it instead of showing the dialog (tests of code that asks the user).
// The answer gets a copy of the value to edit and says whether OK was pressed; InputQuery then applies
// the dialog's rules to it (the value changes only on OK, cut to the dialog's length). Hooks nest on
// the one user-interface thread: the newest answers and must go first.
//
// The current hook is the one piece of program-wide state here; nothing else can reach the callers
// deep inside the handlers that ask.
class TInputQueryHook {
public:
  using TAnswer = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
  explicit TInputQueryHook(TAnswer answer);
  ~TInputQueryHook();
  TInputQueryHook(const TInputQueryHook&) = delete;
  TInputQueryHook& operator=(const TInputQueryHook&) = delete;

  // The hook that answers now, or nullptr.
  static TInputQueryHook* Current();
  bool Answer(const std::string& caption, const std::string& prompt, std::string& value) const;

private:
  TAnswer FAnswer;
  TInputQueryHook* FPrevious;
};
