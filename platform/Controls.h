// Windowed controls: every control owns one HWND, created when first needed (after the C++ object is fully
// built, so its virtual CreateParams and handlers are the most derived ones).
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Types.h"

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Control style bits.
using TControlStyle = unsigned;
constexpr TControlStyle csCaptureMouse = 1;  // the mouse is captured between button down and up
constexpr TControlStyle csClickEvents = 2;   // a left button release inside the control is a click
constexpr TControlStyle csSetCaption = 4;
constexpr TControlStyle csOpaque = 8;        // the control paints every pixel: never erase its background
constexpr TControlStyle csDoubleClicks = 16;

// Screen cursors by number, as the program installs them (crDefault and the system ones are built in).
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

// The application's error report, for exceptions that reached a window procedure.
void ReportException(const std::exception& e);
// Anything thrown that is not a std::exception: reported as "Unknown error".
void ReportUnknownException();
// For catch (...) at a window procedure: reports the exception being handled, whatever its type.
void ReportCurrentException() noexcept;
// Reports it once the current message is done. For failures while painting: a message box shown from
// inside WM_PAINT uncovers more windows, which paint and fail again, box over box.
void ReportExceptionLater(std::exception_ptr e);

class TAccessible;
class TAliveGuard;
class TApplication;

// Held while one of our handlers runs (every window procedure of ours, a form's constructor): the
// application destroys freed forms only when none is running, so no handler finds its form gone.
class THandlerScope {
public:
  THandlerScope();
  ~THandlerScope();
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;

private:
  TApplication* FApplication;  // the one counted, if there was one
};

// Base of objects that may be destroyed from inside their own handlers. Code that calls out to an event
// and touches the object afterwards holds a TAliveGuard on it and asks the guard first.
class TGuarded {
public:
  TGuarded() = default;
  TGuarded(const TGuarded&) = delete;
  TGuarded& operator=(const TGuarded&) = delete;

protected:
  ~TGuarded();

private:
  friend class TAliveGuard;
  TAliveGuard* FGuards = nullptr;  // the newest guard; the others are linked through the guards
};

// Learns whether the object it watches has been destroyed meanwhile. Guards live on the stack of the code
// that watches, so they link themselves into the object's list and nothing is allocated.
class TAliveGuard {
public:
  explicit TAliveGuard(TGuarded* object);
  TAliveGuard(const TAliveGuard&) = delete;
  TAliveGuard& operator=(const TAliveGuard&) = delete;
  ~TAliveGuard();
  bool Alive() const { return FObject != nullptr; }

private:
  friend class TGuarded;
  TGuarded* FObject;
  TAliveGuard* FPrev = nullptr;
  TAliveGuard* FNext = nullptr;
};

// Raises an event through a copy of the handler: a handler that frees the object frees the event member
// with it, and the copy keeps the handler's own captures alive until it returns.
template <class TEvent, class... TArgs>
void CallEvent(const TEvent& event, TArgs&&... args) {
  if (!event) return;
  TEvent handler = event;
  handler(std::forward<TArgs>(args)...);
}

// BeginPaint/EndPaint as a scope: the window is validated and the paint DC released however painting
// ends.
class TPaintScope {
public:
  explicit TPaintScope(HWND window) : FWindow(window), FDC(BeginPaint(window, &FPaint)) {}
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;
  ~TPaintScope() { EndPaint(FWindow, &FPaint); }
  HDC DC() const { return FDC; }
  TRect PaintRect() const {
    return Rect(FPaint.rcPaint.left, FPaint.rcPaint.top, FPaint.rcPaint.right, FPaint.rcPaint.bottom);
  }

private:
  HWND FWindow;
  PAINTSTRUCT FPaint{};
  HDC FDC;
};

// Shift state of the keyboard and mouse buttons now, or from a mouse message's wParam.
TShiftState KeyboardShiftState();
TShiftState MouseShiftState(WPARAM keys);

// A hidden message-only window that hands its messages to a function: the owner of timers and of the
// application's own notifications.
class TMessageWindow {
public:
  using THandler = std::function<bool(UINT msg, WPARAM w, LPARAM l, LRESULT& result)>;
  // A message-only window, or (topLevel) a hidden top-level one: only those receive broadcasts such as
  // the taskbar's "TaskbarCreated".
  explicit TMessageWindow(THandler handler, bool topLevel = false);
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;
  ~TMessageWindow();
  HWND Handle() const { return FHandle; }

private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l);
  THandler FHandler;
  HWND FHandle = nullptr;
};

// Window-message timer.
class TTimer : public TObject {
public:
  TTimer();
  ~TTimer() override;
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  TNotifyEvent OnTimer;

private:
  void Update();
  unsigned FInterval = 1000;
  bool FEnabled = true;
  TMessageWindow FWindow;
};

class TWinControl : public TObject, public TGuarded {
public:
  explicit TWinControl(TWinControl* parent = nullptr);
  ~TWinControl() override;
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  // The window, created (with its parent's and its children's) on first use.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { Handle(); }
  // The control object of one of our windows, or nullptr for any other window.
  static TWinControl* FromHandle(HWND h);

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* parent);
  const std::vector<TWinControl*>& Controls() const { return FChildren; }

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }

  virtual int ClientWidth() const;
  virtual int ClientHeight() const;
  virtual void SetClientWidth(int v) { SetWidth(v + (FWidth - ClientWidth())); }
  virtual void SetClientHeight(int v) { SetHeight(v + (FHeight - ClientHeight())); }
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);

  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& v);
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor v);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c) { FCursor = c; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  bool MouseInside() const { return FMouseInside; }

  // Asks for the whole control to be painted again (a control that keeps its picture renders it anew).
  virtual void Invalidate();
  void Update();   // paints now what is invalid
  void Repaint();  // invalidates and paints now
  void Refresh() { Repaint(); }
  void SetFocus();
  bool Focused() const;
  void BringToFront();
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);

  // What accessibility clients read as the control's name where its caption does not say it (picture
  // buttons); empty: the caption.
  const std::string& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const std::string& v);
  // The accessible role (ROLE_SYSTEM_*) of a control we draw ourselves; 0 leaves the answer to the system.
  virtual long AccessibleRole() const { return 0; }
  // The simple element's extra STATE_SYSTEM_* bits, its default action's name and the action (which must
  // not wait for the user).
  virtual long AccessibleState() const { return 0; }
  virtual std::string AccessibleDefaultAction() const { return {}; }
  virtual bool AccessibleDoDefaultAction() { return false; }
  // Raises an accessibility event (EVENT_OBJECT_*) about the control or one of its accessible children.
  void NotifyAccessible(DWORD event, long child = 0);

  std::string Name;
  intptr_t Tag = 0;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

protected:
  struct TCreateParams {
    const wchar_t* WinClassName = L"QuilloControl";  // our own class, registered on first use
    const wchar_t* StandardClass = nullptr;          // or a system class (EDIT, ...) that we subclass
    DWORD Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
    UINT ClassStyle = CS_DBLCLKS;
    HWND ParentWindow = nullptr;
  };
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  // Called once the window exists (fonts, limits and other state that needs the handle).
  virtual void CreateWndDone() {}

  // The control's window procedure; what it does not handle goes to DefaultHandler.
  virtual LRESULT WndProc(UINT msg, WPARAM w, LPARAM l);
  LRESULT DefaultHandler(UINT msg, WPARAM w, LPARAM l);
  // Notifications the parent received about this control (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
  // WM_MEASUREITEM, WM_CTLCOLOR*): true when handled, with the result to return.
  virtual bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) { return false; }
  // Paints into a device context; the base does nothing.
  virtual void PaintWindow(HDC dc) {}

  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Click();
  virtual void DblClick();
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  virtual void KeyUp(uint16_t& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void Resize();
  virtual void FontChanged();
  virtual void AlignControls();

  // The accessibility object WM_GETOBJECT hands out for the client area, made on the first request and
  // disconnected when the window goes. The default: a simple element of AccessibleRole() when that is
  // not 0, else none (the system answers).
  virtual TAccessible* CreateAccessible();
  // The object, if one was asked for and the window still exists.
  TAccessible* Accessible() const { return FAccessible.get(); }
  void SetControlStyle(TControlStyle s) { FControlStyle = s; }
  // A GDI font for WM_SETFONT, rebuilt when the description changes.
  HFONT FontHandle();

  HWND FHandle = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

private:
  friend LRESULT CALLBACK ControlWndProc(HWND h, UINT msg, WPARAM w, LPARAM l);
  void DestroyHandle();
  void UpdateBoundsFromWindow();
  void TrackMouseLeave();
  // False when a handler freed the control.
  bool DispatchMouse(UINT msg, WPARAM w, LPARAM l);
  // A notification for one of our controls; false when it is not that control's to answer.
  static bool Reflect(TWinControl* control, UINT msg, WPARAM w, LPARAM l, LRESULT& result);
  // Called inside the catch block of a failed drawing: reported after the current message, and only
  // once until the control paints without a failure.
  void DrawingFailed();

  struct TAccessibleRelease {
    void operator()(TAccessible* object) const;  // disconnects, then lets go of the control's reference
  };

  TWinControl* FParent = nullptr;
  std::vector<TWinControl*> FChildren;
  std::unique_ptr<TAccessible, TAccessibleRelease> FAccessible;
  // A top-level window's frame, named by its caption (Wine's stand-in for it names nothing).
  std::unique_ptr<TAccessible, TAccessibleRelease> FFrameAccessible;
  std::string FAccessibleName;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  TGdiHandle<HFONT> FFontHandle;
  uint64_t FFontHandleStamp = 0;
  TAlign FAlign = TAlign::alNone;
  std::string FHint;
  bool FShowHint = false;
  TCursor FCursor = crDefault;
  TControlStyle FControlStyle = 0;
  bool FMouseInside = false;
  bool FClicking = false;  // left button went down inside and has not come up
  bool FAligning = false;
  WNDPROC FDefProc = nullptr;  // the system class's procedure for subclassed controls
  int FControlId = 0;
  bool FDrawingFailedNow = false;  // during the current WM_PAINT (or since the last one)
  bool FDrawingReported = false;   // a drawing failure was reported and no paint has succeeded since
};

// A control that paints itself on a canvas.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TWinControl* parent = nullptr);
  // Paints the whole control into a device context (a memory bitmap in tests, printing).
  void PaintTo(HDC dc);

protected:
  TCanvas& Canvas() { return FCanvas; }
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

private:
  TCanvas FCanvas;
};

// Plain panel: fills with its colour and centres its caption.
class TPanel : public TCustomControl {
public:
  explicit TPanel(TWinControl* parent = nullptr);

protected:
  void Paint() override;
};

// Picture control.
class TImage : public TCustomControl {
public:
  explicit TImage(TWinControl* parent = nullptr);
  TBitmap& Picture() { return FPicture; }
  const TBitmap& Picture() const { return FPicture; }
  void SetPicture(const TBitmap& b);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);

protected:
  void Paint() override;

private:
  TBitmap FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FAutoSize = false;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Text label.
class TLabel : public TCustomControl {
public:
  explicit TLabel(TWinControl* parent = nullptr);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  void SetCaption(const std::string& v) override;
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  // Breaks the caption into lines at word boundaries within the label's width (left-aligned).
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  // A screen reader reads a label as read-only static text named by its caption.
  long AccessibleRole() const override;
  long AccessibleState() const override;

protected:
  void Paint() override;
  void FontChanged() override;

private:
  void AdjustSize();
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = false;
  bool FWordWrap = false;
};

// Single-line edit box (the system EDIT class).
class TEdit : public TWinControl {
public:
  explicit TEdit(TWinControl* parent = nullptr);
  std::string Text();
  void SetText(const std::string& v);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  void SelectAll();
  int SelStart();
  void SetSelStart(int v);
  // Characters selected from SelStart on; setting it keeps SelStart.
  int SelLength();
  void SetSelLength(int v);
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void FontChanged() override;

private:
  std::string FText;  // kept while there is no window
  int FMaxLength = 0;
  bool FReadOnly = false;
  TSolidBrush FBrush;
};

// Program-wide screen facts and the numbered cursors.
class TScreen {
public:
  TScreen();
  ~TScreen();
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;
  int Width() const;
  int Height() const;
  // Cursor number id: a cursor installed with SetCursor, a built-in one, or the arrow.
  HCURSOR Cursors(TCursor id) const;
  // Installs a cursor under a number; the screen owns cursors it is given with owned = true.
  void SetCursors(TCursor id, HCURSOR cursor, bool owned = false);

private:
  std::map<TCursor, std::pair<HCURSOR, bool>> FCursors;
};

// The one screen object of the program; exists while the application does.
extern TScreen* Screen;
