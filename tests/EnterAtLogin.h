// The main window shows the login window modally at start and when the channel changes. Tests that are
// about something else enter at once, with the choices the window starts with (the settings' nickname,
// colour and channel, the channel's saved portrait), as a user pressing its enter button would.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "login/Select.h"
#include "platform/Forms.h"
#include "tests/TestApplication.h"

namespace quillotest {

// Answers the login window by pressing its enter button; any other modal form goes to the hook before.
inline std::function<bool(TForm&)> EnterAtLoginHook(std::function<bool(TForm&)> previous = {}) {
  return [previous](TForm& form) {
    if (auto* login = dynamic_cast<TfrmLogin*>(&form)) {
      login->btnEnterClick();
      return true;
    }
    return previous ? previous(form) : false;
  };
}

class TEnterAtLoginEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Application->ShowModalHook = EnterAtLoginHook(); }
  void TearDown() override {
    if (Application) Application->ShowModalHook = nullptr;
  }
};

// Registered after the application's environment (this header includes its header first), so it is
// set up after the application exists.
inline ::testing::Environment* const kEnterAtLogin =
    ::testing::AddGlobalTestEnvironment(new TEnterAtLoginEnvironment);

}  // namespace quillotest
