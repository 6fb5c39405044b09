// Accessibility servers: what a screen reader reads about our own drawn controls, through the system's
// accessibility layer (IAccessible, handed out on WM_GETOBJECT).
//
// A control of ours that draws itself says nothing to a screen reader unless it answers for itself: the
// system's stand-in for an unknown window class is a nameless client area. TAccessible is the one COM
// object behind every such answer; a control describes itself through a few virtual hooks, with child 0
// the control itself and 1..ChildCount() its simple children (lines, rows), made when asked, never kept.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

// The thread's single-threaded COM apartment, which accessibility objects are handed out through. The
// application holds one; a thread that already has an apartment keeps it.
class TComApartment {
public:
  TComApartment();
  ~TComApartment();
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

private:
  bool FOwned = false;
};

class TAccessible : public IAccessible {
public:
  // The object starts with one reference, its creator's. It answers for the window's client area, or
  // for the object the system names standardObject (OBJID_WINDOW: the window as a whole).
  explicit TAccessible(HWND window, LONG standardObject = OBJID_CLIENT);
  virtual ~TAccessible();
  TAccessible(const TAccessible&) = delete;
  TAccessible& operator=(const TAccessible&) = delete;

  // The window or control is going: clients may still hold the object, and from now on every call
  // answers that it is gone (RPC_E_DISCONNECTED) without touching the control.
  void Disconnect();
  bool Connected() const { return FWindow != nullptr; }
  HWND Window() const { return FWindow; }

  // The answer to WM_GETOBJECT (its wParam) for the client area.
  LRESULT Answer(WPARAM w);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch: no type information; clients call IAccessible directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

protected:
  // The hooks. Child is 0 for the control itself or 1..ChildCount(); it has been checked. The defaults
  // answer for child 0 as the system would for any window and know no children.
  virtual long ChildCount() { return 0; }
  virtual long Role(long child);
  virtual std::wstring Name(long child);
  // False: the element has no value.
  virtual bool Value(long child, std::wstring& value) { return false; }
  virtual std::wstring Description(long child) { return {}; }
  // STATE_SYSTEM_* bits.
  virtual long State(long child);
  // Screen coordinates; false: the element has no place on the screen.
  virtual bool Location(long child, RECT& screen);
  virtual std::wstring DefaultAction(long child) { return {}; }
  // False: the element has no default action. Must not wait for the user: post what takes time.
  virtual bool DoDefaultAction(long child) { return false; }
  virtual std::wstring KeyboardShortcut(long child) { return {}; }
  // The element with the keyboard focus: 0 the control itself, a child's id, or -1 when the focus is
  // elsewhere.
  virtual long FocusedChild();
  virtual std::vector<long> SelectedChildren() { return {}; }
  // The element at a screen point: 0 the control, a child's id, or -1 outside the control.
  virtual long ChildAt(POINT screen);
  // SELFLAG_* on a child; false when the element cannot be selected that way.
  virtual bool Select(long child, long flags) { return false; }
  // A neighbour (NAVDIR_*) of a child, or 0 when there is none. The default walks the children in
  // order; the control's own neighbours are the system's to answer.
  virtual long Navigate(long child, long direction);

  // The system's stand-in for the same object (parent, neighbours, defaults), made on first use; null
  // when the system has none.
  IAccessible* Standard();

private:
  // Turns a VARIANT into a child id; false when it names no element of this object.
  bool ChildId(const VARIANT& v, long& child);
  HRESULT Check(const VARIANT& v, long& child);
  // Every question about one element: the element checked, the answer given, nothing thrown across.
  template <class F>
  HRESULT AboutChild(const VARIANT& v, F&& answer);
  // The answer of one of the text hooks, or of the number hooks (role, state).
  HRESULT TextAbout(const VARIANT& v, BSTR* text, std::wstring (TAccessible::*hook)(long));
  HRESULT NumberAbout(const VARIANT& v, VARIANT* number, long (TAccessible::*hook)(long));

  LONG FReferences = 1;
  HWND FWindow;
  LONG FStandardObject;
  IAccessible* FStandard = nullptr;
  bool FStandardTried = false;
};

// Raises an accessibility event (EVENT_OBJECT_*) about a window's client area or one of its children.
void NotifyAccessibleEvent(DWORD event, HWND window, long child = CHILDID_SELF);
