// A log view in a form, filled the way the chat fills it, for the log view's window tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chat/ChatPictures.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"
#include "tests/TestApplication.h"
#include "tests/WindowCapture.h"

namespace quillotest {

struct LogView : ::testing::Test {
  TForm form;
  TVellum vl{&form};
  TVLStyle style;
  TImageList portraits{40, 40};

  void SetUp() override {
    SetupChatStyle(style);
    for (int i = 0; i < 6; ++i) {
      pictures::TPicture p = pictures::Portrait(i);
      portraits.AddPixels(p.Pixels.data(), p.Width, p.Height);
    }
    form.SetBorderStyle(TBorderStyle::bsNone);
    form.SetBounds(0, 0, 660, 420);
    vl.SetBounds(10, 10, 640, 400);
    vl.SetOptions(vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloFormatInvalidate);
    vl.SetStyle(&style);
    form.HandleNeeded();
  }

  // One chat line the way the chat builds it: portrait, nickname and ": " in a name style, the text with a
  // link piece; private lines framed by rules.
  void ChatLine(int n, bool isPrivate = false) {
    const char* names[] = {"Анна", "Борис", "Вера", "Глеб", "Дина", "Егор"};
    if (isPrivate) vl.AppendRuleTagged(1, 0, clNavy, 1);
    vl.AppendImageItem(n % 6, &portraits, true);
    vl.AppendText(std::string(names[n % 6]) + ": ", 6 + n % 6, -1);
    vl.AppendText("Привет всем, смотрите ", isPrivate ? 2 : 0, -1);
    vl.AppendText("http://www.example.com/", 4, -1);
    vl.AppendText(" — строка номер " + std::to_string(n), isPrivate ? 2 : 0, -1);
    if (isPrivate) vl.AppendRuleTagged(1, 0, clNavy, 1);
  }

  // Forty chat lines, every tenth a private one, appended one by one to the log on the screen.
  void ShowFullLog() {
    form.Show();
    Application->ProcessMessages();
    for (int i = 0; i < 40; ++i) {
      ChatLine(i, i % 10 == 9);
      vl.LayoutAppended();
      vl.Update();
    }
  }

  TBitmap Render() {
    TBitmap shot(vl.ClientWidth(), vl.ClientHeight(), TPixelFormat::pf32bit);
    vl.PaintTo(shot.Canvas().Handle());
    return shot;
  }

  // Saves a picture for people to look at, when the environment names a folder.
  static void Keep(const TBitmap& b, const std::string& name) {
    if (const char* dir = std::getenv("QUILLO_SCREENS")) b.SaveToFile(std::string(dir) + "\\" + name + ".bmp");
  }
};

}  // namespace quillotest
