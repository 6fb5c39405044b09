// The program's one application object, for a whole test program, as in the real program. A message box
// nobody expected fails the test that caused it; a test that expects one sets Application->MessageBoxHook
// and puts the previous hook back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Forms.h"

namespace quillotest {

inline int UnexpectedBox(const std::string& text, const std::string& caption, unsigned) {
  ADD_FAILURE() << "unexpected message box \"" << caption << "\": " << text;
  return IDOK;
}

class TApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    FApplication = std::make_unique<TApplication>();
    Application->SetTitle("Quillo tests");
    Application->MessageBoxHook = UnexpectedBox;
  }
  void TearDown() override { FApplication.reset(); }

private:
  std::unique_ptr<TApplication> FApplication;
};

// One per test program, however many of its files include this.
inline ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

}  // namespace quillotest
