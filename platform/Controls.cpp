/*
 * Wraps Win32 windows in control objects. A window's user data points at its object, and
 * ControlWndProc passes each message to the virtual WndProc, which updates the fields, raises
 * events, hands notifications from child windows back to the child control, and leaves the rest to
 * the default procedure. Bounds, caption and flags live in the object, so a control can be set up
 * before its window exists; Handle() creates the window on demand, parents before children. Event
 * handlers may delete the control that raised them, so code that goes on afterwards first asks a
 * TAliveGuard. Panels, images and labels paint through a canvas, while edits subclass the system's
 * own window class.
 */
#include "platform/Controls.h"

#include "platform/Accessible.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/Text.h"

// Set by the TScreen constructor and cleared by its destructor, so it is null outside that
// lifetime; WM_SETCURSOR tests it before use.
TScreen* Screen = nullptr;

namespace {

HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

// Private message: create the windows of children that were added after this window was created.
constexpr UINT CM_CREATECHILDREN = 0xB001;

// Registers one of our window classes on first use; the system keeps the registry, so nothing of ours
// needs to remember it.
void EnsureClass(const wchar_t* name, UINT style, WNDPROC proc) {
  WNDCLASSEXW wc{};
  // When the name is already registered, the style and procedure passed now are ignored, so one
  // class name must always go with the same pair.
  if (GetClassInfoExW(ModuleInstance(), name, &wc)) return;
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;  // every control paints its own background
  wc.lpszClassName = name;
  if (!RegisterClassExW(&wc)) throw std::runtime_error("Cannot register a window class");
}

// Messages that draw. A failure in one is reported after the message, and once per failing control
// until it paints again without one.
bool IsDrawingMessage(UINT msg) {
  // The WM_CTLCOLOR messages count as drawing because a child window sends them to its parent
  // while the child is painting.
  switch (msg) {
    case WM_PAINT: case WM_NCPAINT: case WM_ERASEBKGND: case WM_PRINTCLIENT: case WM_DRAWITEM:
    case WM_CTLCOLOREDIT: case WM_CTLCOLORSTATIC: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORMSGBOX: case WM_CTLCOLORDLG:
      return true;
    default:
      return false;
  }
}

// The left button is the fallback, so callers should pass nothing but button messages.
TMouseButton ButtonOf(UINT msg) {
  switch (msg) {
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return TMouseButton::mbRight;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

}  // namespace

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  // A negative value means the high bit is set, which is how GetKeyState marks a key that is down.
  // The state belongs to the message being handled, not to the physical keyboard at this instant.
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState MouseShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  // Mouse messages carry Shift, Ctrl and the buttons in wParam but not Alt, so Alt is asked from
  // the keyboard. Example: MK_CONTROL | MK_LBUTTON with Alt held gives ssCtrl | ssLeft | ssAlt.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

// ---------------------------------------------------------------------------------------------------------
// Liveness guards

TGuarded::~TGuarded() {
  // Tells the guards still watching that the object is gone. The next pointer is read before the
  // links are cleared, or the walk would stop after the first guard. Each guard's own destructor
  // later finds FObject null and leaves the dead list alone.
  for (TAliveGuard* g = FGuards; g;) {
    TAliveGuard* next = g->FNext;
    g->FObject = nullptr;
    g->FPrev = g->FNext = nullptr;
    g = next;
  }
}

// Links the guard in at the head of the object's list, so adding one costs the same however many
// there are. A guard on null joins no list.
TAliveGuard::TAliveGuard(TGuarded* object) : FObject(object) {
  if (!FObject) return;
  FNext = FObject->FGuards;
  if (FNext) FNext->FPrev = this;
  FObject->FGuards = this;
}

TAliveGuard::~TAliveGuard() {
  if (!FObject) return;
  // A guard without a predecessor is the head, so the object's list pointer has to move on
  // instead. The double links let guards go in any order, not just last in, first out.
  if (FPrev) FPrev->FNext = FNext;
  else FObject->FGuards = FNext;
  if (FNext) FNext->FPrev = FPrev;
}

// ---------------------------------------------------------------------------------------------------------
// Message-only windows and timers

TMessageWindow::TMessageWindow(THandler handler, bool topLevel) : FHandler(std::move(handler)) {
  // The handler is stored before the window is created because creation itself sends messages:
  // Proc already calls it from WM_NCCREATE on, while FHandle is still null.
  EnsureClass(L"QuilloMessageWindow", 0, &TMessageWindow::Proc);
  // A message-only window gets no broadcast messages; a top-level one does. The top-level form is
  // an empty popup without WS_VISIBLE, and its tool window style keeps it off the taskbar.
  FHandle = CreateWindowExW(topLevel ? WS_EX_TOOLWINDOW : 0, L"QuilloMessageWindow", L"", topLevel ? WS_POPUP : 0, 0, 0,
                            0, 0, topLevel ? nullptr : HWND_MESSAGE, nullptr, ModuleInstance(), this);
  if (!FHandle) throw std::runtime_error("Cannot create a message window");
}

TMessageWindow::~TMessageWindow() {
  if (FHandle) {
    // Cutting the link first sends the messages of DestroyWindow to the default procedure, not to
    // the handler of an object that is being destroyed.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

LRESULT CALLBACK TMessageWindow::Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TMessageWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && self->FHandler) {
    THandlerScope running;
    // A C++ exception must not unwind through the system's frames that called this procedure, so
    // it is caught and reported here, and the message counts as answered with 0.
    try {
      LRESULT result = 0;
      // True from the handler means the message is dealt with and result is the answer; false
      // passes it on to the default procedure. Nothing reads self once the handler has returned.
      if (self->FHandler(msg, w, l, result)) return result;
    } catch (...) {
      ReportCurrentException();
      return 0;
    }
  }
  return DefWindowProcW(h, msg, w, l);
}

TTimer::TTimer()
    : FWindow([this](UINT msg, WPARAM, LPARAM, LRESULT&) {
        // WM_TIMER is consumed even while the timer is disabled, so a tick that was still on its
        // way raises no event.
        if (msg != WM_TIMER) return false;
        if (FEnabled) CallEvent(OnTimer, this);
        return true;
      }) {
  Update();
}

// The window still exists here: FWindow is a member, and members are destroyed after this body has
// run.
TTimer::~TTimer() { KillTimer(FWindow.Handle(), 1); }

void TTimer::SetInterval(unsigned ms) {
  // Setting the same interval again leaves the running period alone, while a new one starts
  // counting afresh. Example: 800 ms into a 1000 ms period, a change to 500 makes the next tick
  // due 500 ms from now.
  if (ms != FInterval) {
    FInterval = ms;
    Update();
  }
}

void TTimer::SetEnabled(bool v) {
  if (v != FEnabled) {
    FEnabled = v;
    Update();
  }
}

void TTimer::Update() {
  KillTimer(FWindow.Handle(), 1);  // also drops a WM_TIMER already queued
  // An interval of 0 means no timer at all, even when FEnabled is true.
  if (FEnabled && FInterval > 0) SetTimer(FWindow.Handle(), 1, FInterval, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TWinControl

LRESULT CALLBACK ControlWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Finds the control in one of two ways. Windows of our own classes bring the object in the
  // creation parameters of WM_NCCREATE; subclassed system windows have had their user data set by
  // CreateWnd. Messages that come before WM_NCCREATE find no object and get the default handling.
  TWinControl* self;
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    self = static_cast<TWinControl*>(cs->lpCreateParams);
    if (self) {
      // FHandle is set here, not after CreateWindowExW returns, because WndProc already runs for
      // the later creation messages and needs the handle.
      self->FHandle = h;
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(h, msg, w, l);
  THandlerScope running;
  TAliveGuard alive(self);
  if (msg == WM_PAINT) self->FDrawingFailedNow = false;
  LRESULT result = 0;
  try {
    result = self->WndProc(msg, w, l);
  } catch (...) {
    // Outside drawing the exception is reported at once. In drawing the control's own flags decide
    // whether it is reported again; if the control has been freed there are no flags left to ask,
    // so the report is simply queued.
    if (!IsDrawingMessage(msg)) ReportCurrentException();
    else if (alive.Alive()) self->DrawingFailed();
    else ReportExceptionLater(std::current_exception());
  }
  // A handler may have freed the control: the object is gone, and nothing below may touch it.
  if (!alive.Alive()) return result;
  // A paint without a failure arms the reporting again. Example: three failing paints in a row
  // give one report; after a good paint the next failure is reported once more.
  if (msg == WM_PAINT && !self->FDrawingFailedNow) self->FDrawingReported = false;
  // Runs after WndProc, so the control still sees this last message with a valid FHandle. Children
  // destroyed by the system along with their parent's window also come through here, which is how
  // their objects learn that they have no window.
  if (msg == WM_NCDESTROY) {
    // The window is gone; the object lives on without one (it may create a new one later).
    if (self->FDefProc) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->FDefProc));
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    self->FHandle = nullptr;
    // Without this a new window would believe the mouse is already inside and raise no MouseEnter.
    self->FMouseInside = false;
    self->FAccessible.reset();  // it answered for this window; a new window gets a new one
    self->FFrameAccessible.reset();
  }
  return result;
}

TWinControl::TWinControl(TWinControl* parent) {
  static int nextId = 100;  // child window ids, for notifications that carry only the id
  // The counter is shared by all controls, so siblings get different ids; WM_MEASUREITEM depends
  // on that to find its control.
  FControlId = nextId++;
  FFont.OnChange = [this] { FontChanged(); };
  // Goes through SetParent so that the parent's list and alignment are updated. The window is not
  // created here, since virtual calls from this constructor would not reach the derived class.
  if (parent) SetParent(parent);
}

TWinControl::~TWinControl() {
  // Children outliving their parent object must not point at it.
  for (TWinControl* c : FChildren) c->FParent = nullptr;
  FChildren.clear();
  // Destroying the window takes the child windows with it, but not the child objects: their own
  // WM_NCDESTROY clears their handles and they live on without a parent.
  DestroyHandle();
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// Releases the accessibility objects itself because, once the user data is zero, the WM_NCDESTROY
// branch of ControlWndProc no longer runs for this window.
void TWinControl::DestroyHandle() {
  FAccessible.reset();  // clients that still hold it are told it is gone, not handed a freed control
  FFrameAccessible.reset();
  if (!FHandle) return;
  HWND h = FHandle;
  if (FDefProc) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefProc));
  SetWindowLongPtrW(h, GWLP_USERDATA, 0);  // late messages go to the default procedure
  // Cleared before DestroyWindow, so that code called while the window is being destroyed sees a
  // control without a window instead of using a dying handle.
  FHandle = nullptr;
  DestroyWindow(h);
}

TWinControl* TWinControl::FromHandle(HWND h) {
  if (!h) return nullptr;
  // User data can be read as a control only when the window procedure is ours; a foreign window
  // may keep anything there. A window whose procedure has since been replaced by someone else is
  // therefore not recognised either.
  if (GetWindowLongPtrW(h, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&ControlWndProc)) return nullptr;
  return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

// An existing window is moved to the new parent with its handle kept, and the parent's window is
// created if need be. A control without a window waits for the parent to create it. Without a new
// parent the window is destroyed, while the object keeps its fields.
void TWinControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  if (FParent) {
    // New children go to the end of the list, so among controls with the same alignment the one
    // added first gets its place first.
    FParent->FChildren.push_back(this);
    if (FHandle) {
      ::SetParent(FHandle, FParent->Handle());
    } else if (FParent->FHandle) {
      // Not now: this may run inside a constructor, where the most derived class (its CreateParams and
      // handlers) is not there yet. Handle() creates it earlier when someone needs it.
      PostMessageW(FParent->FHandle, CM_CREATECHILDREN, 0, 0);
    }
    FParent->AlignControls();
  } else if (FHandle) {
    DestroyHandle();
  }
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    if (FParent && !FParent->FHandle) {
      FParent->Handle();  // creates this control too, with the other children
      // Creating the parent normally creates this window too. Creating it again below would leave
      // the first window without an object that knows it.
      if (FHandle) return FHandle;
    }
    CreateWnd();
  }
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& params) {
  // A control without a parent becomes a popup whose painting is kept off its child windows. This
  // assigns the whole style, so an override must call the base first and add its own bits
  // afterwards, as TEdit does.
  if (!FParent) params.Style = WS_POPUP | WS_CLIPCHILDREN;
}

// Works in a fixed order: parameters, the parent's window, this window, its z-order or real
// bounds, CreateWndDone, then the children and their alignment. CreateWndDone can thus rely on
// FHandle, but not on the child windows.
void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (FVisible) p.Style |= WS_VISIBLE;
  if (!FEnabled) p.Style |= WS_DISABLED;
  HWND parent = FParent ? FParent->Handle() : p.ParentWindow;
  // FParent->Handle() may have created the whole family, this control included. Going on would
  // create a second window and lose track of the first.
  if (FHandle) return;  // the parent's creation made this window already
  std::wstring caption = Cp1251ToWide(FCaption);
  // For a child window this argument is its id, but for a top-level window the system takes it as
  // a menu handle, so no id may be passed there.
  HMENU id = (p.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<intptr_t>(FControlId)) : nullptr;
  if (p.StandardClass) {
    HWND h = CreateWindowExW(p.ExStyle, p.StandardClass, caption.c_str(), p.Style, FLeft, FTop, FWidth,
                             FHeight, parent, id, ModuleInstance(), nullptr);
    if (!h) throw std::runtime_error("Cannot create a window of a system class");
    FHandle = h;
    // The object is attached before the procedure is swapped, so the first message that reaches
    // ControlWndProc already finds its control. The creation messages themselves went to the
    // system's procedure alone.
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The class's original procedure is kept as FDefProc. DefaultHandler passes messages on to it,
    // and a non-null value also marks a control that the system paints.
    FDefProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWndProc)));
  } else {
    EnsureClass(p.WinClassName, p.ClassStyle, &ControlWndProc);
    // Passing this as the last argument is what lets WM_NCCREATE fill in FHandle; h serves only to
    // detect failure.
    HWND h = CreateWindowExW(p.ExStyle, p.WinClassName, caption.c_str(), p.Style, FLeft, FTop, FWidth,
                             FHeight, parent, id, ModuleInstance(), this);
    if (!h) throw std::runtime_error("Cannot create a window");
  }
  if (p.Style & WS_CHILD) {
    // The system puts a new child below its older siblings; a control placed later lies on top, as on
    // a form in the designer.
    SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    // The system may place or size a top-level window differently from what was asked, so the real
    // bounds are read back.
    UpdateBoundsFromWindow();
  }
  CreateWndDone();
  // Walks a copy because creating a child can run code that changes FChildren, which would
  // invalidate the loop's iterators. Children that already got a window in the meantime are
  // skipped.
  for (TWinControl* c : std::vector<TWinControl*>(FChildren))
    if (!c->FHandle) c->CreateWnd();
  AlignControls();
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM w, LPARAM l) {
  // A subclassed window must go back to its original procedure: DefWindowProcW knows nothing of,
  // say, an edit's text and caret.
  if (FDefProc) return CallWindowProcW(FDefProc, FHandle, msg, w, l);
  return DefWindowProcW(FHandle, msg, w, l);
}

void TWinControl::UpdateBoundsFromWindow() {
  if (!FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  // GetParent also returns the owner of a popup, so the style is tested too; only a true child is
  // measured in its parent's client area. Example: with the parent's client origin at screen (100,
  // 200), a child at (110, 220)-(160, 240) gets Left 10, Top 20, Width 50, Height 20.
  if (HWND parent = GetParent(FHandle); parent && (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  FLeft = r.left;
  FTop = r.top;
  FWidth = r.right - r.left;
  FHeight = r.bottom - r.top;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Unchanged bounds end the call here, which also stops a layout pass that has nothing left to
  // move.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool resized = width != FWidth || height != FHeight;
  if (FHandle) {
    // WM_WINDOWPOSCHANGED brings the new bounds back into the fields and raises Resize.
    TAliveGuard alive(this);
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos sends its messages before it returns, so a resize handler may have freed the
    // control by now.
    if (!alive.Alive()) return;
  } else {
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    // Without a window the children are laid out again, but no Resize event is raised.
    if (resized) AlignControls();
  }
  // An aligned control does not decide its own place, so the parent lays its children out again.
  // When the parent itself made this call, its FAligning flag turns this into a no-op.
  if (FParent && FAlign != TAlign::alNone) FParent->AlignControls();
}

int TWinControl::ClientWidth() const {
  // Before there is a window the full width stands in for the client width, so layout works early;
  // a window with borders will report less.
  if (!FHandle) return FWidth;
  RECT r;
  GetClientRect(FHandle, &r);
  // A client rectangle starts at 0, so its right edge is the width.
  return r.right;
}

int TWinControl::ClientHeight() const {
  if (!FHandle) return FHeight;
  RECT r;
  GetClientRect(FHandle, &r);
  return r.bottom;
}

void TWinControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (FHandle) {
    TAliveGuard alive(this);  // showing and hiding raise the form's OnShow and OnHide
    // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
    ShowWindow(FHandle, v ? SW_SHOWNA : SW_HIDE);
    if (!alive.Alive()) return;
  }
  // Hidden controls take no space in AlignControls, so the siblings close the gap or make room
  // again.
  if (FParent) FParent->AlignControls();
}

void TWinControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  if (FHandle) EnableWindow(FHandle, v);
  Invalidate();
}

void TWinControl::SetCaption(const std::string& v) {
  if (v == FCaption) return;
  FCaption = v;
  if (FHandle) SetWindowTextW(FHandle, Cp1251ToWide(v).c_str());
  Invalidate();
}

void TWinControl::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  Invalidate();
}

void TWinControl::SetAlign(TAlign v) {
  if (v == FAlign) return;
  FAlign = v;
  // With alNone the control stays where it was last put; its bounds from before the alignment are
  // not restored.
  if (FParent) FParent->AlignControls();
}

// Deals out the client area in a fixed order: top, bottom, left, right, and the rest to alClient.
// Example: in 300 x 200, an alTop child of height 30 gets 0,0 300 x 30, an alLeft child of width
// 50 gets 0,30 50 x 170, and alClient gets 50,30 250 x 170. Several alClient children all get the
// same rectangle.
void TWinControl::AlignControls() {
  // SetBounds on an aligned child calls back into its parent's AlignControls; without this flag
  // the two would call each other over and over.
  if (FAligning) return;
  FAligning = true;
  TRect area = ClientRect();
  auto place = [&](TAlign which) {
    for (TWinControl* c : FChildren) {
      if (c->FAlign != which || !c->FVisible) continue;
      switch (which) {
        case TAlign::alTop:
          c->SetBounds(area.Left, area.Top, area.Width(), c->FHeight);
          // Reads the height again after SetBounds, because the window may have ended up with
          // another height than the one asked for.
          area.Top += c->FHeight;
          break;
        case TAlign::alBottom:
          c->SetBounds(area.Left, area.Bottom - c->FHeight, area.Width(), c->FHeight);
          area.Bottom -= c->FHeight;
          break;
        case TAlign::alLeft:
          c->SetBounds(area.Left, area.Top, c->FWidth, area.Height());
          area.Left += c->FWidth;
          break;
        case TAlign::alRight:
          c->SetBounds(area.Right - c->FWidth, area.Top, c->FWidth, area.Height());
          area.Right -= c->FWidth;
          break;
        case TAlign::alClient:
          c->SetBounds(area.Left, area.Top, area.Width(), area.Height());
          break;
        case TAlign::alNone: break;
      }
    }
  };
  for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) place(a);
  FAligning = false;
}

HFONT TWinControl::FontHandle() {
  // The GDI font is made again only when the font's stamp has moved on from the one the handle was
  // built with. The control keeps the handle, so callers must not delete it.
  if (!FFontHandle || FFontHandleStamp != FFont.Stamp()) {
    FFontHandle = FFont.CreateHandle();
    FFontHandleStamp = FFont.Stamp();
  }
  return FFontHandle.Get();
}

void TWinControl::FontChanged() { Invalidate(); }

void TWinControl::Invalidate() {
  // No background erase is asked for, since controls paint their own background and erasing first
  // would flicker.
  if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  // Paints before returning, unlike Invalidate, which leaves the painting to a later WM_PAINT.
  if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_UPDATENOW);
}

// Creates the window if there is none yet, whereas Focused() just answers false in that case.
void TWinControl::SetFocus() { ::SetFocus(Handle()); }

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::BringToFront() {
  if (FHandle) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Needs a window to measure from and creates one through Handle() if necessary; the same goes for
// ScreenToClient.
TPoint TWinControl::ClientToScreen(TPoint p) {
  POINT pt{p.X, p.Y};
  ::ClientToScreen(Handle(), &pt);
  return TPoint{pt.x, pt.y};
}

TPoint TWinControl::ScreenToClient(TPoint p) {
  POINT pt{p.X, p.Y};
  ::ScreenToClient(Handle(), &pt);
  return TPoint{pt.x, pt.y};
}

void TWinControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  CallEvent(OnMouseDown, this, button, shift, x, y);
}
void TWinControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  CallEvent(OnMouseUp, this, button, shift, x, y);
}
void TWinControl::MouseMove(TShiftState shift, int x, int y) { CallEvent(OnMouseMove, this, shift, x, y); }
void TWinControl::MouseEnter() { CallEvent(OnMouseEnter, this); }
void TWinControl::MouseLeave() { CallEvent(OnMouseLeave, this); }
void TWinControl::Click() { CallEvent(OnClick, this); }
void TWinControl::DblClick() { CallEvent(OnDblClick, this); }
// The key travels by reference so that a handler can change it, or set it to 0 to swallow it;
// WndProc acts on the value that comes back.
void TWinControl::KeyDown(uint16_t& key, TShiftState shift) { CallEvent(OnKeyDown, this, key, shift); }
void TWinControl::KeyUp(uint16_t& key, TShiftState shift) { CallEvent(OnKeyUp, this, key, shift); }
void TWinControl::KeyPress(char& key) { CallEvent(OnKeyPress, this, key); }
void TWinControl::Resize() { CallEvent(OnResize, this); }

void TWinControl::TrackMouseLeave() {
  // The system sends WM_MOUSELEAVE once per request, so each entry of the mouse has to ask again.
  TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, FHandle, 0};
  TrackMouseEvent(&t);
}

// Mouse messages: capture, clicks, and the enter/leave notifications. Every event may free the control,
// so each is followed by a look at the guard.
bool TWinControl::DispatchMouse(UINT msg, WPARAM w, LPARAM l) {
  TAliveGuard alive(this);
  // The coordinates are signed: with the mouse captured, a point 5 pixels left of the window
  // arrives as -5, where LOWORD would make it 65531 and spoil the inside test.
  int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
  TShiftState shift = MouseShiftState(w);
  bool inside = x >= 0 && y >= 0 && x < ClientWidth() && y < ClientHeight();
  switch (msg) {
    case WM_MOUSEMOVE:
      // While the mouse is captured no WM_MOUSELEAVE comes, so leaving is also judged here.
      if (!FMouseInside && inside) {
        FMouseInside = true;
        TrackMouseLeave();
        MouseEnter();
      } else if (FMouseInside && !inside && GetCapture() == FHandle) {
        FMouseInside = false;
        MouseLeave();
      }
      if (!alive.Alive()) return false;
      MouseMove(shift, x, y);
      return alive.Alive();
    case WM_MOUSELEAVE:
      // With the mouse captured by this window a leave message is ignored; moves and the button
      // release decide about leaving instead.
      if (FMouseInside && GetCapture() != FHandle) {
        FMouseInside = false;
        MouseLeave();
      }
      return alive.Alive();
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: {
      if (FControlStyle & csCaptureMouse) SetCapture(FHandle);
      // Controls without csDoubleClicks take the second press of a double click as a plain press.
      bool dbl = (FControlStyle & csDoubleClicks) &&
                 (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK);
      // Set after SetCapture and before the event. If the MouseDown handler loses the capture,
      // WM_CAPTURECHANGED clears the flag and the release makes no click.
      if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) FClicking = true;
      MouseDown(ButtonOf(msg), shift | (dbl ? ssDouble : 0), x, y);
      if (!alive.Alive()) return false;
      // Comes after MouseDown. With csDoubleClicks and csClickEvents a double click gives
      // MouseDown, MouseUp, Click, then MouseDown with ssDouble, DblClick, MouseUp, Click.
      if (dbl && msg == WM_LBUTTONDBLCLK) DblClick();
      return alive.Alive();
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
      // Decided before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED at
      // once and that clears FClicking. A click needs the left button pressed on this control and
      // released inside it.
      bool click = msg == WM_LBUTTONUP && FClicking && inside && (FControlStyle & csClickEvents);
      if (msg == WM_LBUTTONUP) FClicking = false;
      // Only a capture of ours: a system control (a button) takes its own and must see the release first.
      if ((FControlStyle & csCaptureMouse) && GetCapture() == FHandle && !(w & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
        ReleaseCapture();
      MouseUp(ButtonOf(msg), shift, x, y);
      if (!alive.Alive()) return false;
      if (click) {
        Click();
        if (!alive.Alive()) return false;
      }
      // While the mouse was captured no leave message was due, so a release outside the control
      // has to raise MouseLeave itself.
      if (FMouseInside && !inside) {
        FMouseInside = false;
        MouseLeave();
      }
      return alive.Alive();
    }
  }
  return true;
}

bool TWinControl::Reflect(TWinControl* control, UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  // Exceptions from other notifications pass through to ControlWndProc of the window that received
  // them.
  if (!IsDrawingMessage(msg)) return control->HandleReflected(msg, w, l, result);
  // What a control draws through its parent (owner-drawn rows, colours) is that control's painting, so
  // a failure is reported once for it, not once per row.
  TAliveGuard alive(control);
  try {
    return control->HandleReflected(msg, w, l, result);
  } catch (...) {
    if (alive.Alive()) control->DrawingFailed();
    else ReportExceptionLater(std::current_exception());
    // The caller then goes on to the default handling, so the system still gets a usable answer,
    // for example its standard colours.
    return false;
  }
}

// Must be called from inside a catch block, as it picks up the current exception.
// FDrawingFailedNow marks this paint as failed; FDrawingReported holds further reports back until
// a paint succeeds.
void TWinControl::DrawingFailed() {
  FDrawingFailedNow = true;
  if (FDrawingReported) return;
  FDrawingReported = true;
  ReportExceptionLater(std::current_exception());
}

namespace {
// The accessibility object of a top-level window's frame (below, with the control's own).
TAccessible* NewFrameAccessible(TWinControl& control, HWND window);
}  // namespace

// In this switch a return means the message is finished, while a break goes on to DefaultHandler
// at the end, with w possibly changed by a key handler.
LRESULT TWinControl::WndProc(UINT msg, WPARAM w, LPARAM l) {
  TAliveGuard alive(this);  // handlers called below may free the control
  switch (msg) {
    case CM_CREATECHILDREN:
      for (TWinControl* c : std::vector<TWinControl*>(FChildren))
        if (!c->FHandle) c->CreateWnd();
      AlignControls();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is already erased. An opaque control fills its whole area in Paint,
      // so erasing first would only flicker.
      if (FControlStyle & csOpaque) return 1;
      break;
    case WM_GETOBJECT:
      // The object id travels as a DWORD; compare it as the signed id it is.
      if (static_cast<LONG>(static_cast<DWORD>(l)) == OBJID_CLIENT) {
        // Made on the first request and kept until the window goes. A control without a role gets
        // none, and the request then falls through to the system's default object.
        if (!FAccessible) FAccessible.reset(CreateAccessible());
        if (FAccessible) return FAccessible->Answer(w);
      }
      if (static_cast<LONG>(static_cast<DWORD>(l)) == OBJID_WINDOW && !FParent &&
          !(GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD)) {
        if (!FFrameAccessible) FFrameAccessible.reset(NewFrameAccessible(*this, FHandle));
        return FFrameAccessible->Answer(w);
      }
      break;
    case WM_PAINT:
      // Controls of our own classes paint here; a subclassed system control is left to its
      // original procedure.
      if (!FDefProc) {
        TPaintScope paint(FHandle);
        PaintWindow(paint.DC());
        return 0;
      }
      break;
    case WM_PRINTCLIENT:
      if (!FDefProc) {
        // The caller supplies the device context in wParam, so there is no BeginPaint or EndPaint
        // as in WM_PAINT.
        PaintWindow(reinterpret_cast<HDC>(w));
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(l);
      // The old size has to be saved before UpdateBoundsFromWindow overwrites it. The fields are
      // then renewed before the default handler runs, since that handler sends WM_SIZE and
      // WM_MOVE, whose receivers should see the new bounds.
      int oldW = FWidth, oldH = FHeight;
      UpdateBoundsFromWindow();
      LRESULT r = DefaultHandler(msg, w, l);
      // A plain move only updates the fields; alignment and Resize follow a real change of size.
      if (!(wp->flags & SWP_NOSIZE) && (oldW != FWidth || oldH != FHeight)) {
        AlignControls();
        if (alive.Alive()) Resize();
      }
      return r;
    }
    case WM_MOUSEMOVE: case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
      if (!DispatchMouse(msg, w, l)) return 0;
      if (FDefProc) break;  // system controls still need their own mouse handling
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture cancels a click in progress, so a later release does not count as one.
      FClicking = false;
      break;
    case WM_SETCURSOR:
      // Only over the client area, so that borders keep the system's resize arrows. TRUE tells the
      // system that the cursor is set and stops further handling.
      if (FCursor != crDefault && LOWORD(l) == HTCLIENT && Screen) {
        ::SetCursor(Screen->Cursors(FCursor));
        return TRUE;
      }
      break;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: {
      uint16_t key = static_cast<uint16_t>(w);
      KeyDown(key, KeyboardShiftState());
      // A key set to 0 goes no further; a different value replaces the original for the default
      // handling. For WM_KEYDOWN this does not hold back the WM_CHAR that TranslateMessage has
      // already queued.
      if (!alive.Alive() || key == 0) return 0;
      w = key;
      break;
    }
    case WM_KEYUP: case WM_SYSKEYUP: {
      uint16_t key = static_cast<uint16_t>(w);
      KeyUp(key, KeyboardShiftState());
      if (!alive.Alive() || key == 0) return 0;
      w = key;
      break;
    }
    case WM_CHAR: {
      std::string s = WideToCp1251(std::wstring(1, static_cast<wchar_t>(w)));
      char c = s.empty() ? '?' : s[0];
      char before = c;
      KeyPress(c);
      if (!alive.Alive() || c == 0) return 0;
      // The character is converted back only if the handler changed it. One that 1251 cannot
      // express therefore still reaches an edit intact when the handler leaves it alone.
      if (c != before) w = Cp1251ToWide(std::string(1, c))[0];
      break;
    }
    case WM_COMMAND: case WM_NOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM:
    case WM_CTLCOLOREDIT: case WM_CTLCOLORSTATIC: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: {
      // Hand the notification to the control it is about, so controls draw and answer for themselves.
      HWND child = nullptr;
      // Each message names its child in a different place. Menu commands carry no window, so
      // FromHandle answers null and the default handling takes over.
      if (msg == WM_COMMAND) child = reinterpret_cast<HWND>(l);
      else if (msg == WM_NOTIFY) child = reinterpret_cast<NMHDR*>(l)->hwndFrom;
      else if (msg == WM_DRAWITEM) child = reinterpret_cast<DRAWITEMSTRUCT*>(l)->hwndItem;
      else if (msg == WM_MEASUREITEM) child = GetDlgItem(FHandle, static_cast<int>(w));
      else child = reinterpret_cast<HWND>(l);
      if (TWinControl* c = FromHandle(child)) {
        LRESULT result = 0;
        if (Reflect(c, msg, w, l, result)) return result;
        if (!alive.Alive()) return 0;
      }
      break;
    }
  }
  return DefaultHandler(msg, w, l);
}

// ---------------------------------------------------------------------------------------------------------
// Accessibility of a control

namespace {

// A control as one element: its role, its name (the accessible name or the caption), the window's states
// with the control's own, and its default action.
class TControlAccessible : public TAccessible {
public:
  explicit TControlAccessible(TWinControl& control, HWND window) : TAccessible(window), FControl(control) {}

protected:
  // The control is a single element, so a child id other than the control itself has no role.
  long Role(long child) override { return child == CHILDID_SELF ? FControl.AccessibleRole() : 0; }
  std::wstring Name(long) override {
    const std::string& name = FControl.AccessibleName();
    // An accessible name set by the program is taken as it stands; only a caption has its
    // accelerator marks removed.
    return Cp1251ToWide(name.empty() ? StripAccelerator(FControl.Caption()) : name);
  }
  long State(long child) override { return TAccessible::State(child) | FControl.AccessibleState(); }
  std::wstring DefaultAction(long) override { return Cp1251ToWide(FControl.AccessibleDefaultAction()); }
  bool DoDefaultAction(long) override { return FControl.AccessibleDoDefaultAction(); }

private:
  // "&Save" reads as "Save", "&&" as "&".
  static std::string StripAccelerator(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // Skips the mark and copies whatever follows it, so "A&&B" gives "A&B". A lone "&" at the
      // very end has nothing to mark and is dropped by the next branch.
      if (s[i] == '&' && i + 1 < s.size()) ++i;
      else if (s[i] == '&') continue;
      out += s[i];
    }
    return out;
  }

  TWinControl& FControl;  // the control disconnects this object before it goes
};

// A top-level window as a whole: a window named by its caption, in its outer bounds. Its parts (title
// bar, menu bar, client area, scroll bars) are the system's, as it answers for any window.
class TFrameAccessible : public TAccessible {
public:
  explicit TFrameAccessible(TWinControl& control, HWND window)
      : TAccessible(window, OBJID_WINDOW), FControl(control) {}

protected:
  long Role(long) override { return ROLE_SYSTEM_WINDOW; }
  std::wstring Name(long) override { return Cp1251ToWide(FControl.Caption()); }
  // The outer rectangle in screen coordinates, title bar and borders included.
  bool Location(long, RECT& screen) override { return GetWindowRect(Window(), &screen) != FALSE; }

public:
  // Above a top-level window is the desktop, as the system answers for its own windows.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    // A client may hold this object longer than the window lives, so the connection is tested
    // before anything of the window is used.
    if (!Connected()) return RPC_E_DISCONNECTED;
    return AccessibleObjectFromWindow(GetDesktopWindow(), static_cast<DWORD>(OBJID_CLIENT), IID_IDispatch,
                                      reinterpret_cast<void**>(parent));
  }
  // The parts are the system's; where it cannot tell them (Wine), the client area is the one part, so a
  // reader walking down from the window still finds the controls.
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!Connected()) return RPC_E_DISCONNECTED;
    IAccessible* standard = Standard();
    if (standard && SUCCEEDED(standard->get_accChildCount(count))) return S_OK;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!Connected()) return RPC_E_DISCONNECTED;
    if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) return TAccessible::get_accChild(child, object);
    long count = 0;
    IAccessible* standard = Standard();
    // Uses the same test as get_accChildCount, so the count and the children come from the same
    // source: both from the system, or both from the fallback with its one child.
    if (standard && SUCCEEDED(standard->get_accChildCount(&count))) return standard->get_accChild(child, object);
    if (child.vt != VT_I4 || child.lVal != 1) return E_INVALIDARG;
    return ClientArea(object);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    VariantInit(end);
    if (!Connected()) return RPC_E_DISCONNECTED;
    IAccessible* standard = Standard();
    if (standard) {
      const HRESULT hr = standard->accNavigate(direction, start, end);
      // S_FALSE, the system's answer for nothing in that direction, counts as success too and is
      // passed on as it is.
      if (SUCCEEDED(hr)) return hr;
    }
    const bool self = start.vt == VT_EMPTY || (start.vt == VT_I4 && start.lVal == CHILDID_SELF);
    // In the fallback the client area is both first and last child, so just these two directions,
    // starting from the window itself, lead anywhere.
    if (!self || (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD)) return S_FALSE;
    IDispatch* client = nullptr;
    const HRESULT hr = ClientArea(&client);
    if (FAILED(hr)) return hr;
    end->vt = VT_DISPATCH;
    end->pdispVal = client;
    return S_OK;
  }

private:
  HRESULT ClientArea(IDispatch** object) {
    // This sends WM_GETOBJECT for the client area back to the window, so WndProc answers with the
    // control's own object if it has a role. The caller receives a reference it must release.
    return AccessibleObjectFromWindow(Window(), static_cast<DWORD>(OBJID_CLIENT), IID_IDispatch,
                                      reinterpret_cast<void**>(object));
  }

  TWinControl& FControl;  // the control disconnects this object before it goes
};

TAccessible* NewFrameAccessible(TWinControl& control, HWND window) { return new TFrameAccessible(control, window); }

}  // namespace

void TWinControl::TAccessibleRelease::operator()(TAccessible* object) const {
  // Disconnect comes first because a client may still hold a reference: Release then does not
  // destroy the object, and it must no longer reach the control.
  object->Disconnect();
  object->Release();
}

TAccessible* TWinControl::CreateAccessible() {
  if (AccessibleRole() == 0 || !FHandle) return nullptr;
  return new TControlAccessible(*this, FHandle);
}

void TWinControl::SetAccessibleName(const std::string& v) {
  if (v == FAccessibleName) return;
  FAccessibleName = v;
  // Announced only when the accessibility object exists, that is, after some client has asked for
  // it.
  if (FAccessible) NotifyAccessible(EVENT_OBJECT_NAMECHANGE);
}

void TWinControl::NotifyAccessible(DWORD event, long child) {
  if (FHandle) NotifyAccessibleEvent(event, FHandle, child);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomControl, TPanel, TImage, TLabel

TCustomControl::TCustomControl(TWinControl* parent) : TWinControl(parent) {}

void TCustomControl::PaintWindow(HDC dc) {
  // The canvas is bound to the device context just for the length of Paint, since the context is
  // not valid for long after it. On an exception it is unbound as well before the error travels
  // on.
  FCanvas.SetHandle(dc);
  try {
    Paint();
  } catch (...) {
    FCanvas.SetHandle(nullptr);
    throw;
  }
  FCanvas.SetHandle(nullptr);
}

// Called directly, without ControlWndProc in between, a failure in Paint goes straight to the
// caller.
void TCustomControl::PaintTo(HDC dc) { PaintWindow(dc); }

TPanel::TPanel(TWinControl* parent) : TCustomControl(parent) {
  SetControlStyle(csOpaque | csSetCaption | csClickEvents | csCaptureMouse);
  // The fields are set directly: there is no window yet, and SetBounds would start a layout pass
  // for nothing.
  FWidth = 185;
  FHeight = 41;
}

void TPanel::Paint() {
  TCanvas& c = Canvas();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(Color());
  c.FillRect(ClientRect());
  if (!Caption().empty()) {
    c.Font() = Font();
    c.Brush().SetStyle(TBrushStyle::bsClear);
    TSize sz = c.TextExtent(Caption());
    // Centres the text: 45 pixels of text in a client width of 185 start at x = 70. Text wider
    // than the panel gets a negative x and is cut on both sides.
    c.TextOut((ClientWidth() - sz.cx) / 2, (ClientHeight() - sz.cy) / 2, Caption());
  }
}

TImage::TImage(TWinControl* parent) : TCustomControl(parent) {
  SetControlStyle(csOpaque | csClickEvents | csCaptureMouse);
  FWidth = 105;
  FHeight = 105;
}

void TImage::SetPicture(const TBitmap& b) {
  FPicture = b;
  // An empty picture leaves the control at its present size instead of shrinking it to nothing.
  if (FAutoSize && !FPicture.Empty()) SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
  Invalidate();
}

void TImage::SetStretch(bool v) { FStretch = v; Invalidate(); }
void TImage::SetCenter(bool v) { FCenter = v; Invalidate(); }
void TImage::SetAutoSize(bool v) {
  FAutoSize = v;
  if (v && !FPicture.Empty()) SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
}

// Fills the whole area first, as csOpaque promises, since the picture may not cover it. Stretching
// wins over centring, and with neither the picture sits at the top left.
void TImage::Paint() {
  TCanvas& c = Canvas();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(Color());
  c.FillRect(ClientRect());
  if (FPicture.Empty()) return;
  if (FStretch) {
    c.StretchDraw(ClientRect(), FPicture);
  } else if (FCenter) {
    c.Draw((ClientWidth() - FPicture.Width()) / 2, (ClientHeight() - FPicture.Height()) / 2, FPicture);
  } else {
    c.Draw(0, 0, FPicture);
  }
}

TLabel::TLabel(TWinControl* parent) : TCustomControl(parent) {
  SetControlStyle(csOpaque | csSetCaption | csClickEvents);
  FWidth = 65;
  FHeight = 17;
}

void TLabel::SetAlignment(TAlignment a) { FAlignment = a; Invalidate(); }
void TLabel::SetTransparent(bool v) { FTransparent = v; Invalidate(); }

void TLabel::SetCaption(const std::string& v) {
  // Compared before the base call, because afterwards Caption() already equals v.
  const bool changed = v != Caption();
  TWinControl::SetCaption(v);
  AdjustSize();
  // A reader that has the label follows what it says now (the keyhole's names, a prompt).
  if (changed && Accessible()) NotifyAccessible(EVENT_OBJECT_NAMECHANGE);
}

long TLabel::AccessibleRole() const { return ROLE_SYSTEM_STATICTEXT; }

long TLabel::AccessibleState() const { return STATE_SYSTEM_READONLY; }

void TLabel::SetAutoSize(bool v) {
  FAutoSize = v;
  AdjustSize();
}

void TLabel::FontChanged() {
  AdjustSize();
  Invalidate();
}

void TLabel::SetWordWrap(bool v) {
  FWordWrap = v;
  Invalidate();
}

void TLabel::AdjustSize() {
  // A wrapped label keeps the bounds it was given, as its text has to fit their width.
  if (!FAutoSize || FWordWrap) return;
  // A 1 x 1 bitmap provides a canvas to measure on, so this works before the label has a window.
  TBitmap probe(1, 1);
  probe.Canvas().Font() = Font();
  // An empty caption is measured as one space, so the label keeps the height of a line.
  TSize sz = probe.Canvas().TextExtent(Caption().empty() ? std::string(" ") : Caption());
  SetBounds(Left(), Top(), sz.cx, sz.cy);
}

void TLabel::Paint() {
  TCanvas& c = Canvas();
  if (!FTransparent) {
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
  }
  c.Font() = Font();
  // Changes the canvas's font after the assignment; the label's own font keeps its colour for when
  // it is enabled again.
  if (!Enabled()) c.Font().SetColor(clGrayText);
  c.Brush().SetStyle(TBrushStyle::bsClear);
  if (FWordWrap) {
    // Wrapped text gets the whole client rectangle, and FAlignment plays no part in it.
    c.TextWrapped(ClientRect(), Caption());
    return;
  }
  TSize sz = c.TextExtent(Caption());
  int x = 0;
  // With a client width of 65 and text 25 wide, centred text starts at 20 and right-aligned text
  // at 40; left-aligned text stays at 0.
  if (FAlignment == TAlignment::taCenter) x = (ClientWidth() - sz.cx) / 2;
  if (FAlignment == TAlignment::taRightJustify) x = ClientWidth() - sz.cx;
  c.TextOut(x, 0, Caption());
}

// ---------------------------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TWinControl* parent) : TWinControl(parent) {
  FWidth = 121;
  FHeight = 21;
  SetColor(clWindow);
}

void TEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.StandardClass = L"EDIT";
  params.Style |= WS_TABSTOP | ES_AUTOHSCROLL;
  if (FReadOnly) params.Style |= ES_READONLY;
}

// Brings a fresh window up to date with values set while there was none: font, length limit and
// text.
void TEdit::CreateWndDone() {
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  SendMessageW(FHandle, EM_LIMITTEXT, FMaxLength, 0);
  SetWindowTextW(FHandle, Cp1251ToWide(FText).c_str());
}

std::string TEdit::Text() {
  // Once there is a window its text is the current one, because typing does not update FText;
  // FText holds what the program last set.
  if (!FHandle) return FText;
  int n = GetWindowTextLengthW(FHandle);
  // One extra place for the terminating null that GetWindowTextW writes; it is cut off again
  // below.
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(FHandle, w.data(), n + 1);
  w.resize(static_cast<size_t>(n));
  return WideToCp1251(w);
}

void TEdit::SetText(const std::string& v) {
  // The limit applies to typing only in the system control; text set by the program obeys it too.
  FText = (FMaxLength > 0 && v.size() > static_cast<size_t>(FMaxLength)) ? v.substr(0, FMaxLength) : v;
  if (FHandle) SetWindowTextW(FHandle, Cp1251ToWide(FText).c_str());
}

void TEdit::SetMaxLength(int v) {
  FMaxLength = std::max(v, 0);
  // A value of 0 lifts our limit and leaves the system's own maximum. Text already in the edit is
  // not shortened.
  if (FHandle) SendMessageW(FHandle, EM_LIMITTEXT, FMaxLength, 0);
}

void TEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  if (FHandle) SendMessageW(FHandle, EM_SETREADONLY, v, 0);
}

void TEdit::SelectAll() {
  if (FHandle) SendMessageW(FHandle, EM_SETSEL, 0, -1);
}

int TEdit::SelStart() {
  if (!FHandle) return 0;
  DWORD start = 0;
  // The position is fetched through the pointer because the message's return value holds just 16
  // bits of it.
  SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<int>(start);
}

void TEdit::SetSelStart(int v) {
  // Equal start and end place the caret there and drop any selection.
  if (FHandle) SendMessageW(FHandle, EM_SETSEL, v, v);
}

int TEdit::SelLength() {
  if (!FHandle) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void TEdit::SetSelLength(int v) {
  if (!FHandle) return;
  int start = SelStart();
  // Keeps the start and moves the end: start 3 and length 4 select 3 to 7. A negative length
  // counts as 0.
  SendMessageW(FHandle, EM_SETSEL, start, start + std::max(v, 0));
}

void TEdit::FontChanged() {
  // Without a window there is nothing to do, as CreateWndDone sends the font when one is created.
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
}

bool TEdit::HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
    CallEvent(OnChange, this);
    result = 0;
    return true;
  }
  // An edit that is read-only or disabled asks with WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT,
  // so both are answered to keep the control's colours.
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(w);
    SetTextColor(dc, ColorToRGB(Font().Color()));
    SetBkColor(dc, ColorToRGB(Color()));
    // The system paints with this brush after the call returns and does not delete it, so it is
    // held in FBrush.
    result = reinterpret_cast<LRESULT>(FBrush.Get(Color()));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// TScreen

TScreen::TScreen() { Screen = this; }

TScreen::~TScreen() {
  // Destroys just the cursors that were handed over with ownership; the others still belong to
  // whoever registered them.
  for (auto& [id, c] : FCursors)
    if (c.second) DestroyCursor(c.first);
  // Another TScreen may have taken over the global pointer since; it must then be left alone.
  if (Screen == this) Screen = nullptr;
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

// Registered cursors come first, so a program can replace even a standard id. Unknown ids give the
// arrow. The system's cursors are shared, so callers must not destroy the result.
HCURSOR TScreen::Cursors(TCursor id) const {
  auto it = FCursors.find(id);
  if (it != FCursors.end()) return it->second.first;
  switch (id) {
    case crIBeam: return LoadCursorW(nullptr, IDC_IBEAM);
    case crHourGlass: return LoadCursorW(nullptr, IDC_WAIT);
    case crHandPoint: return LoadCursorW(nullptr, IDC_HAND);
    default: return LoadCursorW(nullptr, IDC_ARROW);
  }
}

void TScreen::SetCursors(TCursor id, HCURSOR cursor, bool owned) {
  auto it = FCursors.find(id);
  // An owned cursor is destroyed when it is replaced, but not when the same handle is set again,
  // which would leave the table with a dead one.
  if (it != FCursors.end() && it->second.second && it->second.first != cursor) DestroyCursor(it->second.first);
  FCursors[id] = {cursor, owned};
}
