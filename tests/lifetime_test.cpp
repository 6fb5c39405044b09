// Forms and controls freed from inside their own messages and handlers, forms the application owns,
// and exceptions at the window procedures (reported once, never from inside a paint).
//
// A freed form must never be touched again. Crashes are not relied on to show that: the forms here keep
// their memory after delete, filled with a pattern, so a write by the platform to a freed form shows as
// a changed byte, and a destructor counter shows it was freed exactly once.
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/TrayIcon.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/TestApplication.h"

namespace {

// Answers message boxes for the duration of a test and keeps their texts.
class TReportRecorder {
public:
  TReportRecorder() : FPrevious(Application->MessageBoxHook) {
    Application->MessageBoxHook = [this](const std::string& text, const std::string&, unsigned) {
      Texts.push_back(text);
      return IDOK;
    };
  }
  TReportRecorder(const TReportRecorder&) = delete;
  TReportRecorder& operator=(const TReportRecorder&) = delete;
  ~TReportRecorder() { Application->MessageBoxHook = FPrevious; }
  std::vector<std::string> Texts;

private:
  decltype(Application->MessageBoxHook) FPrevious;
};

// Handles at most `limit` waiting messages. Bounded, so a window that never becomes valid (an EndPaint
// that did not run brings WM_PAINT forever) fails its test instead of hanging the run.
void PumpWaiting(int limit = 10000) {
  MSG msg;
  for (int i = 0; i < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); ++i) Application->HandleMessage();
}

constexpr unsigned char kPoison = 0xDD;

// The memory of a freed sentinel is never given back: it is filled with kPoison and stays so, unless
// something writes to the freed object. Tests read it back through the address they kept.
template <class TBase>
class TQuarantined : public TBase {
public:
  using TBase::TBase;
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* p, std::size_t size) { std::memset(p, kPoison, size); }
};

struct TFreedBlock {
  const unsigned char* Address;
  std::size_t Size;
  // True when every byte still holds the pattern the deallocation left.
  bool Untouched() const {
    for (std::size_t i = 0; i < Size; ++i)
      if (Address[i] != kPoison) return false;
    return true;
  }
};

template <class T>
TFreedBlock BlockOf(const T* object) {
  return TFreedBlock{reinterpret_cast<const unsigned char*>(object), sizeof(T)};
}

constexpr unsigned kAliveMark = 0xA11FE;
constexpr unsigned kDeadMark = 0xDEAD;

// A button-like control. Its handlers check the mark its destructor overwrites: an event dispatched to
// a destroyed button fails the test that caused it.
class TTestButton : public TCustomControl {
public:
  explicit TTestButton(TWinControl* parent) : TCustomControl(parent) {
    SetControlStyle(csClickEvents | csCaptureMouse | csOpaque);
    SetBounds(10, 10, 80, 24);
  }
  ~TTestButton() override { FMark = kDeadMark; }

protected:
  void Click() override {
    EXPECT_EQ(FMark, kAliveMark) << "click on a destroyed button";
    TCustomControl::Click();
  }
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override {
    EXPECT_EQ(FMark, kAliveMark) << "mouse up on a destroyed button";
    TCustomControl::MouseUp(button, shift, x, y);
  }
  void Paint() override {
    Canvas().Brush().SetColor(clSilver);
    Canvas().FillRect(ClientRect());
  }

private:
  unsigned FMark = kAliveMark;
};

// A form on screen. Borderless: without a window manager, Wine waits two seconds for every framed
// window it hides.
class TPlainForm : public TForm {
public:
  TPlainForm() {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(20, 20, 200, 120);
  }
};

// A form with one button that counts its destructor runs.
class TCountedForm : public TPlainForm {
public:
  explicit TCountedForm(int* destroyed) : FDestroyed(destroyed) {}
  ~TCountedForm() override {
    DoDestroy();
    ++*FDestroyed;
  }
  TTestButton Button{this};

private:
  int* FDestroyed;
};

using TSentinelForm = TQuarantined<TCountedForm>;

void SendClick(TWinControl& c) {
  HWND h = c.Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

class LifetimeTest : public ::testing::Test {
protected:
  void TearDown() override { PumpWaiting(); }
};

// ---------------------------------------------------------------------------------------------------------
// Freed from its own handlers

TEST_F(LifetimeTest, HandlerOfAControlMayFreeItsForm) {
  // Each case frees the form from one event of its button, then the rest of the messages of a click
  // and a key press go to the (by then destroyed) windows.
  struct TCase {
    const char* Name;
    std::function<void(TTestButton&, const std::function<void()>&)> Install;
  };
  const TCase cases[] = {
      {"OnMouseDown", [](TTestButton& b, const std::function<void()>& free) {
         b.OnMouseDown = [free](TObject*, TMouseButton, TShiftState, int, int) { free(); };
       }},
      {"OnMouseUp", [](TTestButton& b, const std::function<void()>& free) {
         b.OnMouseUp = [free](TObject*, TMouseButton, TShiftState, int, int) { free(); };
       }},
      {"OnClick", [](TTestButton& b, const std::function<void()>& free) { b.OnClick = [free](TObject*) { free(); }; }},
      {"OnKeyDown", [](TTestButton& b, const std::function<void()>& free) {
         b.OnKeyDown = [free](TObject*, uint16_t&, TShiftState) { free(); };
       }},
      {"OnKeyPress", [](TTestButton& b, const std::function<void()>& free) {
         b.OnKeyPress = [free](TObject*, char&) { free(); };
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int destroyed = 0;
    auto* form = Application->CreateForm<TSentinelForm>(&destroyed);
    int handlerRuns = 0;
    c.Install(form->Button, [&] {
      ++handlerRuns;
      Application->FreeForm(form);
    });
    form->Show();
    HWND formWindow = form->Handle(), button = form->Button.Handle();
    const TFreedBlock block = BlockOf(form);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageW(button, WM_KEYDOWN, 'A', 0);
    SendMessageW(button, WM_CHAR, 'a', 0);
    PumpWaiting();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(formWindow));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_TRUE(block.Untouched()) << "the platform wrote to the freed form";
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(LifetimeTest, FormMayFreeItselfWhileClosing) {
  struct TCase {
    const char* Name;
    bool InCloseQuery;  // else in OnClose
  };
  const TCase cases[] = {{"OnCloseQuery", true}, {"OnClose", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int destroyed = 0;
    auto* form = Application->CreateForm<TSentinelForm>(&destroyed);
    if (c.InCloseQuery)
      form->OnCloseQuery = [form](TObject*, bool&) { Application->FreeForm(form); };
    else
      form->OnClose = [form](TObject*, TCloseAction&) { Application->FreeForm(form); };
    form->Show();
    HWND h = form->Handle();
    const TFreedBlock block = BlockOf(form);
    SendMessageW(h, WM_CLOSE, 0, 0);
    PumpWaiting();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(block.Untouched()) << "the platform wrote to the freed form";
  }
}

TEST_F(LifetimeTest, CaFreeReleasesTheFormAfterTheMessage) {
  int destroyed = 0;
  auto* form = Application->CreateForm<TSentinelForm>(&destroyed);
  form->OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  form->Show();
  HWND h = form->Handle();
  const TFreedBlock block = BlockOf(form);
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_EQ(destroyed, 0) << "freed inside its own WM_CLOSE";
  EXPECT_TRUE(Application->OwnsForm(form));
  PumpWaiting();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(Application->OwnsForm(form));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(block.Untouched());
}

TEST_F(LifetimeTest, ReleaseFreesOnceAndLateReleasesDoNothing) {
  struct TCase {
    const char* Name;
    std::function<void(TForm*)> AfterRelease;
  };
  const TCase cases[] = {
      {"released twice", [](TForm* f) { f->Release(); }},
      {"freed before the release arrives", [](TForm* f) { Application->FreeForm(f); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int destroyed = 0;
    auto* form = Application->CreateForm<TSentinelForm>(&destroyed);
    const TFreedBlock block = BlockOf(form);
    form->Release();
    c.AfterRelease(form);
    // A form created meanwhile may get the freed one's address; a late release must not take it.
    int laterDestroyed = 0;
    auto* later = Application->CreateForm<TCountedForm>(&laterDestroyed);
    PumpWaiting();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(block.Untouched());
    EXPECT_EQ(laterDestroyed, 0);
    EXPECT_TRUE(Application->OwnsForm(later));
    Application->FreeForm(later);
    EXPECT_EQ(laterDestroyed, 1);
  }
}

TEST_F(LifetimeTest, OnlyOwnedFormsCanBeReleasedOrFreed) {
  int destroyed = 0;
  {
    TCountedForm own(&destroyed);
    EXPECT_FALSE(Application->OwnsForm(&own));
    try {
      own.Release();
      ADD_FAILURE() << "Release of a form the application does not own";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("CreateForm"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Application->FreeForm(&own), std::logic_error);
    PumpWaiting();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Modal forms

// Ends a modal loop that the test expected to end by itself, so a broken loop fails instead of hanging.
class TModalWatchdog {
public:
  explicit TModalWatchdog(TForm* form) : FAlive(form) {
    FTimer.SetInterval(10000);
    FTimer.OnTimer = [this, form](TObject*) {
      Fired = true;
      if (FAlive.Alive()) form->SetModalResult(mrAbort);
    };
  }
  bool Fired = false;

private:
  TAliveGuard FAlive;
  TTimer FTimer;
};

TEST_F(LifetimeTest, ModalFormFreedInsideItsLoopEndsItWithCancel) {
  TPlainForm other;  // an ordinary window, disabled while the modal form runs
  other.Show();
  int destroyed = 0;
  auto* dialog = Application->CreateForm<TSentinelForm>(&destroyed);
  dialog->Button.OnClick = [dialog](TObject*) { Application->FreeForm(dialog); };
  const TFreedBlock block = BlockOf(dialog);
  HWND button = dialog->Button.Handle();
  // Posted: the modal loop itself delivers the click.
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  TModalWatchdog watchdog(dialog);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(watchdog.Fired);
  // Destroyed by the loop, not under the caller of ShowModal, which may still read it.
  PumpWaiting();
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(block.Untouched()) << "ShowModal wrote to the freed form";
  EXPECT_TRUE(IsWindowEnabled(other.Handle())) << "the other windows are enabled again";
}

TEST_F(LifetimeTest, ModalFormClosedWithCaFreeIsReleasedAfterShowModal) {
  struct TCase {
    const char* Name;
    bool CallerFreesAtOnce;
  };
  const TCase cases[] = {{"released by the message loop", false}, {"freed by the caller at once", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int destroyed = 0;
    auto* dialog = Application->CreateForm<TSentinelForm>(&destroyed);
    dialog->Button.SetCaption("Ok");
    dialog->Button.OnClick = [dialog](TObject*) { dialog->SetModalResult(mrOk); };
    dialog->OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
    const TFreedBlock block = BlockOf(dialog);
    HWND button = dialog->Button.Handle();
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    TModalWatchdog watchdog(dialog);
    ASSERT_EQ(dialog->ShowModal(), mrOk);
    // Still there: the caller reads what the user left in the form.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(dialog->Button.Caption(), "Ok");
    if (c.CallerFreesAtOnce) {
      Application->FreeForm(dialog);
      EXPECT_EQ(destroyed, 1);
    }
    PumpWaiting();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(block.Untouched());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Exceptions at the window procedures

// Paints by a function that may throw, counting its paints.
class TPaintProbe : public TCustomControl {
public:
  explicit TPaintProbe(TWinControl* parent) : TCustomControl(parent) { SetBounds(0, 0, 60, 40); }
  bool Fail = true;
  int Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    if (Fail) throw std::runtime_error("broken picture");
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect(ClientRect());
  }
};

// Invalidates the control and has the system paint it now, n times.
void RepaintNow(TWinControl& c, int n) {
  for (int i = 0; i < n; ++i) {
    c.Invalidate();
    UpdateWindow(c.Handle());
  }
}

TEST_F(LifetimeTest, PaintFailureIsReportedOnceAfterThePaint) {
  TReportRecorder reports;
  TPlainForm form;
  TPaintProbe probe(&form);
  form.Show();
  RepaintNow(probe, 5);
  EXPECT_GE(probe.Paints, 5);
  EXPECT_TRUE(reports.Texts.empty()) << "the report must not be shown from inside WM_PAINT";
  PumpWaiting();
  RepaintNow(probe, 3);
  PumpWaiting();
  EXPECT_GE(probe.Paints, 8);
  EXPECT_EQ(reports.Texts, std::vector<std::string>{"broken picture"});
  RECT pending;
  EXPECT_FALSE(GetUpdateRect(probe.Handle(), &pending, FALSE)) << "EndPaint validates the window";

  // Once a paint succeeds, the next failure is news again.
  probe.Fail = false;
  RepaintNow(probe, 1);
  probe.Fail = true;
  RepaintNow(probe, 2);
  PumpWaiting();
  EXPECT_EQ(reports.Texts.size(), 2u);
}

struct TNotAStdException {};

TEST_F(LifetimeTest, AnythingThrownFromAClickIsReportedAndTheProgramGoesOn) {
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
    std::string Report;
  };
  const TCase cases[] = {
      {"int", [] { throw 42; }, "Unknown error"},
      {"a type of its own", [] { throw TNotAStdException{}; }, "Unknown error"},
      {"std::exception", [] { throw std::logic_error("bad state"); }, "bad state"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReportRecorder reports;
    TPlainForm form;
    TTestButton button(&form);
    int clicks = 0;
    button.OnClick = [&](TObject*) {
      if (++clicks == 1) c.Throw();
    };
    form.Show();
    SendClick(button);
    SendClick(button);  // the program goes on: the next click works
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(reports.Texts, std::vector<std::string>{c.Report});
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(LifetimeTest, AnythingThrownFromATimerIsReported) {
  TReportRecorder reports;
  TTimer timer;
  timer.SetInterval(10);
  timer.OnTimer = [&](TObject*) {
    timer.SetEnabled(false);
    throw 7;
  };
  MSG msg;
  for (int i = 0; i < 1000 && reports.Texts.empty(); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) Application->HandleMessage();
  }
  EXPECT_EQ(reports.Texts, std::vector<std::string>{"Unknown error"});
}

TEST_F(LifetimeTest, GuardsLearnOfTheDestructionWhateverTheirOrder) {
  auto control = std::make_unique<TTestButton>(nullptr);
  auto first = std::make_unique<TAliveGuard>(control.get());
  auto middle = std::make_unique<TAliveGuard>(control.get());
  auto last = std::make_unique<TAliveGuard>(control.get());
  middle.reset();  // leaves from the middle of the object's list while the object lives
  EXPECT_TRUE(first->Alive());
  EXPECT_TRUE(last->Alive());
  control.reset();
  EXPECT_FALSE(first->Alive());
  EXPECT_FALSE(last->Alive());
  EXPECT_FALSE(TAliveGuard(nullptr).Alive());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Forms freed while a handler waits in a nested loop

namespace {

// Runs fn inside a message box, a common dialog, a modal form or a plain nested loop, as a handler that
// asks the user something would; the freeing comes while it waits.
struct TNestedWait {
  const char* Name;
  std::function<void(const std::function<void()>& during)> Run;
};

std::vector<TNestedWait> NestedWaits() {
  return {
      {"message box",
       [](const std::function<void()>& during) {
         auto previous = Application->MessageBoxHook;
         Application->MessageBoxHook = [&](const std::string&, const std::string&, unsigned) {
           during();
           return IDOK;
         };
         Application->MessageBox("question", "", MB_OK);
         Application->MessageBoxHook = previous;
       }},
      {"modal form",
       [](const std::function<void()>& during) {
         TPlainForm dialog;
         auto previous = Application->ShowModalHook;
         Application->ShowModalHook = [&](TForm&) {
           during();
           return true;
         };
         dialog.ShowModal();
         Application->ShowModalHook = previous;
       }},
      {"nested loop",
       [](const std::function<void()>& during) {
         TApplication::TNestedLoop loop;
         during();
       }},
  };
}

// A form whose button handler waits in a nested loop; meanwhile something else frees the form.
class TAskingForm : public TSentinelForm {
public:
  using TSentinelForm::TSentinelForm;
  int Retirements = 0;

protected:
  void FormRetired() override { ++Retirements; }
};

}  // namespace

TEST_F(LifetimeTest, AFormFreedWhileItsHandlerWaitsLivesUntilTheHandlerReturns) {
  for (const TNestedWait& wait : NestedWaits()) {
    for (bool byRelease : {false, true}) {
      SCOPED_TRACE(std::string(wait.Name) + (byRelease ? ", released" : ", freed"));
      int destroyed = 0;
      auto* form = Application->CreateForm<TAskingForm>(&destroyed);
      form->Show();
      const HWND h = form->Handle();
      const TFreedBlock block = BlockOf(form);
      bool aliveAfterWait = false, closedQuietly = false;
      form->Button.OnClick = [&](TObject*) {
        wait.Run([&] {
          // What a server frame or another window does while the question is open.
          if (byRelease) form->Release();
          else Application->FreeForm(form);
          PumpWaiting();
        });
        // The handler goes on with its form: retired, whole, and no longer anybody's.
        aliveAfterWait = destroyed == 0 && form->Retired() && !Application->OwnsForm(form);
        form->Close();
        form->Show();
        closedQuietly = !IsWindowVisible(h) && !IsWindowEnabled(h);
      };
      SendClick(form->Button);
      EXPECT_TRUE(aliveAfterWait) << "the form went while its handler waited";
      EXPECT_TRUE(closedQuietly) << "a retired form is hidden and disabled and stays so";
      EXPECT_EQ(form->Retirements, 1);
      PumpWaiting();
      EXPECT_EQ(destroyed, 1);
      EXPECT_FALSE(IsWindow(h));
      EXPECT_TRUE(block.Untouched()) << "the platform wrote to the freed form";
    }
  }
}

TEST_F(LifetimeTest, ModalWaitsDisableEveryWindowAndTheTraysCommands) {
  TPlainForm first, second;
  first.Show();
  second.Show();
  TPGTrayIcon95 tray;
  tray.SetActive(true);
  int trayCommands = 0;
  tray.OnDblClick = [&](TObject*) { ++trayCommands; };
  tray.OnRightClick = [&](TObject*, int, int) { ++trayCommands; };
  constexpr UINT kTrayMessage = WM_APP + 1, kTrayId = 1;
  for (const TNestedWait& wait : NestedWaits()) {
    if (std::string(wait.Name) == "nested loop") continue;  // no modal wait: the windows stay usable
    SCOPED_TRACE(wait.Name);
    bool firstEnabled = true, secondEnabled = true;
    wait.Run([&] {
      firstEnabled = IsWindowEnabled(first.Handle()) != FALSE;
      secondEnabled = IsWindowEnabled(second.Handle()) != FALSE;
      EXPECT_TRUE(Application->InModalWait());
      SendMessageW(tray.Handle(), kTrayMessage, kTrayId, WM_LBUTTONDBLCLK);
      SendMessageW(tray.Handle(), kTrayMessage, kTrayId, WM_RBUTTONUP);
    });
    EXPECT_FALSE(firstEnabled);
    EXPECT_FALSE(secondEnabled);
    EXPECT_EQ(trayCommands, 0) << "the tray acted while a question was open";
    EXPECT_TRUE(IsWindowEnabled(first.Handle()));
    EXPECT_TRUE(IsWindowEnabled(second.Handle()));
    EXPECT_FALSE(Application->InModalWait());
  }
  SendMessageW(tray.Handle(), kTrayMessage, kTrayId, WM_LBUTTONDBLCLK);
  EXPECT_EQ(trayCommands, 1) << "the tray works again afterwards";
}
