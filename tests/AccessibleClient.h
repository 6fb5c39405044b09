// The tests' accessibility client: what a screen reader reads from a window through the system's
// accessibility API (AccessibleObjectFromWindow and IAccessible), in plain values for assertions.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "platform/Text.h"

namespace quillotest {

// One reference to an accessible object, released when it goes.
class TAccRef {
public:
  TAccRef() = default;
  explicit TAccRef(IAccessible* object) : FObject(object) {}  // takes over the reference
  ~TAccRef() {
    if (FObject) FObject->Release();
  }
  TAccRef(const TAccRef&) = delete;
  TAccRef& operator=(const TAccRef&) = delete;
  TAccRef(TAccRef&& other) noexcept : FObject(other.FObject) { other.FObject = nullptr; }
  TAccRef& operator=(TAccRef&& other) noexcept {
    if (this != &other) {
      if (FObject) FObject->Release();
      FObject = other.FObject;
      other.FObject = nullptr;
    }
    return *this;
  }

  IAccessible* operator->() const { return FObject; }
  IAccessible* Get() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }

private:
  IAccessible* FObject = nullptr;
};

// The object a client gets for a window's client area (OBJID_CLIENT) or its frame (OBJID_WINDOW); empty
// when the call fails.
inline TAccRef AccessibleOf(HWND window, LONG objectId = OBJID_CLIENT) {
  void* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(objectId), IID_IAccessible, &object)))
    return {};
  return TAccRef(static_cast<IAccessible*>(object));
}

inline VARIANT ChildVariant(long child) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = child;
  return v;
}

// Texts come back in the program's 1251, so tests compare them with the program's own strings.
inline std::string TakeText(HRESULT hr, BSTR text) {
  std::string result;
  if (hr == S_OK && text) result = WideToCp1251(std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  return result;
}

// One of the text questions (get_accName, get_accValue...); "" when there is no text.
inline std::string AccText(const TAccRef& a, long child, HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, BSTR*)) {
  BSTR text = nullptr;
  HRESULT hr = (a.Get()->*ask)(ChildVariant(child), &text);
  return TakeText(hr, text);
}

inline std::string AccName(const TAccRef& a, long child = CHILDID_SELF) {
  return AccText(a, child, &IAccessible::get_accName);
}
inline std::string AccValue(const TAccRef& a, long child = CHILDID_SELF) {
  return AccText(a, child, &IAccessible::get_accValue);
}
inline std::string AccDefaultAction(const TAccRef& a, long child = CHILDID_SELF) {
  return AccText(a, child, &IAccessible::get_accDefaultAction);
}

// One of the number questions (get_accRole, get_accState); -1 when the answer is no number.
inline long AccNumber(const TAccRef& a, long child, HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, VARIANT*)) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED((a.Get()->*ask)(ChildVariant(child), &v)) || v.vt != VT_I4) {
    VariantClear(&v);
    return -1;
  }
  return v.lVal;
}

inline long AccRole(const TAccRef& a, long child = CHILDID_SELF) { return AccNumber(a, child, &IAccessible::get_accRole); }
inline long AccState(const TAccRef& a, long child = CHILDID_SELF) {
  return AccNumber(a, child, &IAccessible::get_accState);
}

inline long AccChildCount(const TAccRef& a) {
  long count = -1;
  if (FAILED(a->get_accChildCount(&count))) return -1;
  return count;
}

// Screen rectangle; empty when the object has no location.
inline RECT AccLocation(const TAccRef& a, long child = CHILDID_SELF) {
  long l = 0, t = 0, w = 0, h = 0;
  RECT r{};
  if (a->accLocation(&l, &t, &w, &h, ChildVariant(child)) == S_OK) r = RECT{l, t, l + w, t + h};
  return r;
}

// The child id a VARIANT answer names: CHILDID_SELF, a simple child's id, or -1 for none or an object.
inline long ChildOf(HRESULT hr, VARIANT& v) {
  long result = -1;
  if (hr == S_OK && v.vt == VT_I4) result = v.lVal;
  VariantClear(&v);
  return result;
}

inline long AccFocus(const TAccRef& a) {
  VARIANT v;
  VariantInit(&v);
  return ChildOf(a->get_accFocus(&v), v);
}

inline long AccNavigate(const TAccRef& a, long from, long direction) {
  VARIANT v;
  VariantInit(&v);
  return ChildOf(a->accNavigate(direction, ChildVariant(from), &v), v);
}

inline long AccHitTest(const TAccRef& a, POINT screen) {
  VARIANT v;
  VariantInit(&v);
  return ChildOf(a->accHitTest(screen.x, screen.y, &v), v);
}

// The selected children's ids, whether the object answers with one id or an enumeration.
inline std::vector<long> AccSelection(const TAccRef& a) {
  std::vector<long> ids;
  VARIANT v;
  VariantInit(&v);
  if (a->get_accSelection(&v) != S_OK) return ids;
  if (v.vt == VT_I4) {
    ids.push_back(v.lVal);
  } else if (v.vt == VT_UNKNOWN && v.punkVal) {
    IEnumVARIANT* list = nullptr;
    if (SUCCEEDED(v.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&list)))) {
      VARIANT item;
      VariantInit(&item);
      ULONG fetched = 0;
      while (list->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        if (item.vt == VT_I4) ids.push_back(item.lVal);
        VariantClear(&item);
      }
      list->Release();
    }
  }
  VariantClear(&v);
  return ids;
}

// The names of the simple children 1..count, in order.
inline std::vector<std::string> AccChildNames(const TAccRef& a) {
  std::vector<std::string> names;
  const long count = AccChildCount(a);
  for (long i = 1; i <= count; ++i) names.push_back(AccName(a, i));
  return names;
}

// Catches the accessibility events this process raises (out of context: they arrive while the thread
// handles its messages), as a screen reader's hook would. One catcher at a time.
class TWinEventCatcher {
public:
  struct TEvent {
    DWORD Event;
    HWND Window;
    LONG Object;
    LONG Child;
  };

  TWinEventCatcher(DWORD first, DWORD last) {
    Current() = this;
    FHook = SetWinEventHook(first, last, nullptr, &Hook, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  }
  ~TWinEventCatcher() {
    if (FHook) UnhookWinEvent(FHook);
    Current() = nullptr;
  }
  TWinEventCatcher(const TWinEventCatcher&) = delete;
  TWinEventCatcher& operator=(const TWinEventCatcher&) = delete;

  bool Hooked() const { return FHook != nullptr; }
  const std::vector<TEvent>& Events() const { return FEvents; }
  void Clear() { FEvents.clear(); }
  // The events of one kind about one window.
  std::vector<TEvent> Of(DWORD event, HWND window) const {
    std::vector<TEvent> found;
    for (const TEvent& e : FEvents)
      if (e.Event == event && e.Window == window) found.push_back(e);
    return found;
  }

private:
  static TWinEventCatcher*& Current() {
    static TWinEventCatcher* current = nullptr;
    return current;
  }
  static void CALLBACK Hook(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (Current()) Current()->FEvents.push_back(TEvent{event, window, object, child});
  }

  HWINEVENTHOOK FHook = nullptr;
  std::vector<TEvent> FEvents;
};

}  // namespace quillotest
