#include "platform/Accessible.h"

#include <new>

// ---------------------------------------------------------------------------------------------------------
// TComApartment

TComApartment::TComApartment() {
  // S_FALSE: this thread had an apartment of the same kind already; it still needs its own uninitialize.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  FOwned = SUCCEEDED(hr);
}

TComApartment::~TComApartment() {
  if (FOwned) CoUninitialize();
}

// ---------------------------------------------------------------------------------------------------------
// Helpers

namespace {

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

void SetChild(VARIANT* v, long child) {
  v->vt = VT_I4;
  v->lVal = child;
}

// The selection of several children, as the clients expect it: an enumeration of child ids.
class TChildEnum : public IEnumVARIANT {
public:
  explicit TChildEnum(std::vector<long> ids, size_t at = 0) : FIds(std::move(ids)), FAt(at) {}
  virtual ~TChildEnum() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumVARIANT)) {
      *object = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&FReferences)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&FReferences);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    ULONG n = 0;
    for (; n < count && FAt < FIds.size(); ++n, ++FAt) {
      VariantInit(&items[n]);
      SetChild(&items[n], FIds[FAt]);
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const size_t left = FIds.size() - FAt;
    if (count > left) {
      FAt = FIds.size();
      return S_FALSE;
    }
    FAt += count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    FAt = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) TChildEnum(FIds, FAt);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

private:
  LONG FReferences = 1;
  std::vector<long> FIds;
  size_t FAt;
};

}  // namespace

// Every entry point answers through this: nothing thrown may cross into the client's COM call.
template <class F>
HRESULT Guarded(F&& answer) noexcept {
  try {
    return answer();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TAccessible

TAccessible::TAccessible(HWND window, LONG standardObject) : FWindow(window), FStandardObject(standardObject) {}

TAccessible::~TAccessible() {
  if (FStandard) FStandard->Release();
}

void TAccessible::Disconnect() {
  FWindow = nullptr;
  if (FStandard) {
    FStandard->Release();
    FStandard = nullptr;
  }
  // Remote clients hold stubs, not the object: tell the system the object is gone for them too.
  CoDisconnectObject(static_cast<IAccessible*>(this), 0);
}

LRESULT TAccessible::Answer(WPARAM w) {
  if (!FWindow) return 0;
  return LresultFromObject(IID_IAccessible, w, static_cast<IAccessible*>(this));
}

IAccessible* TAccessible::Standard() {
  if (!FStandardTried && FWindow) {
    FStandardTried = true;
    void* object = nullptr;
    if (SUCCEEDED(CreateStdAccessibleObject(FWindow, FStandardObject, IID_IAccessible, &object)))
      FStandard = static_cast<IAccessible*>(object);
  }
  return FStandard;
}

bool TAccessible::ChildId(const VARIANT& v, long& child) {
  if (v.vt == VT_EMPTY) {
    child = CHILDID_SELF;
    return true;
  }
  if (v.vt != VT_I4) return false;
  child = v.lVal;
  return child == CHILDID_SELF || (child > 0 && child <= ChildCount());
}

HRESULT TAccessible::Check(const VARIANT& v, long& child) {
  if (!FWindow) return RPC_E_DISCONNECTED;
  return ChildId(v, child) ? S_OK : E_INVALIDARG;
}

// -- The default hooks: the system's answers for the control itself.

long TAccessible::Role(long child) {
  if (child != CHILDID_SELF) return ROLE_SYSTEM_LISTITEM;
  VARIANT self, role;
  VariantInit(&self);
  VariantInit(&role);
  SetChild(&self, CHILDID_SELF);
  IAccessible* standard = Standard();
  if (standard && SUCCEEDED(standard->get_accRole(self, &role)) && role.vt == VT_I4) return role.lVal;
  VariantClear(&role);
  return ROLE_SYSTEM_CLIENT;
}

std::wstring TAccessible::Name(long child) {
  if (child != CHILDID_SELF) return {};
  VARIANT self;
  VariantInit(&self);
  SetChild(&self, CHILDID_SELF);
  BSTR name = nullptr;
  std::wstring result;
  IAccessible* standard = Standard();
  if (standard && standard->get_accName(self, &name) == S_OK && name) result.assign(name, SysStringLen(name));
  SysFreeString(name);
  return result;
}

long TAccessible::State(long child) {
  long state = 0;
  if (!IsWindowVisible(FWindow)) state |= STATE_SYSTEM_INVISIBLE;
  if (!IsWindowEnabled(FWindow)) state |= STATE_SYSTEM_UNAVAILABLE;
  if (child == CHILDID_SELF) {
    if (GetWindowLongW(FWindow, GWL_STYLE) & WS_TABSTOP) state |= STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == FWindow) state |= STATE_SYSTEM_FOCUSED;
  }
  return state;
}

bool TAccessible::Location(long child, RECT& screen) {
  if (child != CHILDID_SELF) return false;
  RECT client;
  if (!GetClientRect(FWindow, &client)) return false;
  MapWindowPoints(FWindow, nullptr, reinterpret_cast<POINT*>(&client), 2);
  screen = client;
  return true;
}

long TAccessible::FocusedChild() { return GetFocus() == FWindow ? CHILDID_SELF : -1; }

long TAccessible::ChildAt(POINT screen) {
  RECT r;
  if (!Location(CHILDID_SELF, r) || !PtInRect(&r, screen)) return -1;
  const long count = ChildCount();
  for (long i = 1; i <= count; ++i) {
    RECT c;
    if (Location(i, c) && PtInRect(&c, screen)) return i;
  }
  return CHILDID_SELF;
}

long TAccessible::Navigate(long child, long direction) {
  const long count = ChildCount();
  if (child == CHILDID_SELF) {
    if (direction == NAVDIR_FIRSTCHILD) return count > 0 ? 1 : 0;
    if (direction == NAVDIR_LASTCHILD) return count;
    return 0;
  }
  switch (direction) {
    case NAVDIR_NEXT: case NAVDIR_DOWN: return child < count ? child + 1 : 0;
    case NAVDIR_PREVIOUS: case NAVDIR_UP: return child > 1 ? child - 1 : 0;
    default: return 0;
  }
}

// -- IUnknown and IDispatch

HRESULT TAccessible::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IAccessible)) {
    *object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TAccessible::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&FReferences)); }

ULONG TAccessible::Release() {
  const LONG left = InterlockedDecrement(&FReferences);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT TAccessible::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT TAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// -- IAccessible

HRESULT TAccessible::get_accParent(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (!FWindow) return RPC_E_DISCONNECTED;
  IAccessible* standard = Standard();
  return standard ? standard->get_accParent(parent) : S_FALSE;
}

template <class F>
HRESULT TAccessible::AboutChild(const VARIANT& v, F&& answer) {
  return Guarded([&] {
    long child;
    if (HRESULT hr = Check(v, child); hr != S_OK) return hr;
    return answer(child);
  });
}

HRESULT TAccessible::TextAbout(const VARIANT& v, BSTR* text, std::wstring (TAccessible::*hook)(long)) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return AboutChild(v, [&](long child) { return ReturnText((this->*hook)(child), text); });
}

HRESULT TAccessible::NumberAbout(const VARIANT& v, VARIANT* number, long (TAccessible::*hook)(long)) {
  if (!number) return E_POINTER;
  VariantInit(number);
  return AboutChild(v, [&](long child) {
    SetChild(number, (this->*hook)(child));
    return S_OK;
  });
}

HRESULT TAccessible::get_accChildCount(long* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!FWindow) return RPC_E_DISCONNECTED;
  return Guarded([&] {
    *count = ChildCount();
    return S_OK;
  });
}

HRESULT TAccessible::get_accChild(VARIANT v, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return AboutChild(v, [&](long child) {
    if (child != CHILDID_SELF) return S_FALSE;  // a simple element: the client asks this object about it by its id
    AddRef();
    *object = static_cast<IAccessible*>(this);
    return S_OK;
  });
}

HRESULT TAccessible::get_accName(VARIANT v, BSTR* name) { return TextAbout(v, name, &TAccessible::Name); }

HRESULT TAccessible::get_accValue(VARIANT v, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return AboutChild(v, [&](long child) {
    std::wstring text;
    if (!Value(child, text)) return DISP_E_MEMBERNOTFOUND;
    *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT TAccessible::get_accDescription(VARIANT v, BSTR* description) {
  return TextAbout(v, description, &TAccessible::Description);
}

HRESULT TAccessible::get_accRole(VARIANT v, VARIANT* role) { return NumberAbout(v, role, &TAccessible::Role); }

HRESULT TAccessible::get_accState(VARIANT v, VARIANT* state) { return NumberAbout(v, state, &TAccessible::State); }

HRESULT TAccessible::get_accHelp(VARIANT v, BSTR* help) {
  if (!help) return E_POINTER;
  *help = nullptr;
  return AboutChild(v, [](long) { return S_FALSE; });
}

HRESULT TAccessible::get_accHelpTopic(BSTR* file, VARIANT v, long* topic) {
  if (file) *file = nullptr;
  if (topic) *topic = -1;
  return AboutChild(v, [](long) { return S_FALSE; });
}

HRESULT TAccessible::get_accKeyboardShortcut(VARIANT v, BSTR* shortcut) {
  return TextAbout(v, shortcut, &TAccessible::KeyboardShortcut);
}

HRESULT TAccessible::get_accFocus(VARIANT* v) {
  if (!v) return E_POINTER;
  VariantInit(v);
  if (!FWindow) return RPC_E_DISCONNECTED;
  return Guarded([&] {
    const long focused = FocusedChild();
    if (focused < 0) return S_FALSE;
    SetChild(v, focused);
    return S_OK;
  });
}

HRESULT TAccessible::get_accSelection(VARIANT* v) {
  if (!v) return E_POINTER;
  VariantInit(v);
  if (!FWindow) return RPC_E_DISCONNECTED;
  return Guarded([&] {
    std::vector<long> selected = SelectedChildren();
    if (selected.empty()) return S_FALSE;
    if (selected.size() == 1) {
      SetChild(v, selected.front());
      return S_OK;
    }
    v->vt = VT_UNKNOWN;
    v->punkVal = new TChildEnum(std::move(selected));
    return S_OK;
  });
}

HRESULT TAccessible::get_accDefaultAction(VARIANT v, BSTR* action) {
  return TextAbout(v, action, &TAccessible::DefaultAction);
}

HRESULT TAccessible::accSelect(long flags, VARIANT v) {
  return AboutChild(v, [&](long child) {
    if (child == CHILDID_SELF && flags == SELFLAG_TAKEFOCUS) {
      SetFocus(FWindow);
      return S_OK;
    }
    return Select(child, flags) ? S_OK : S_FALSE;
  });
}

HRESULT TAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT v) {
  if (!left || !top || !width || !height) return E_POINTER;
  *left = *top = *width = *height = 0;
  return AboutChild(v, [&](long child) {
    RECT r;
    if (!Location(child, r)) return S_FALSE;
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
  });
}

HRESULT TAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
  if (!end) return E_POINTER;
  VariantInit(end);
  return AboutChild(start, [&](long child) {
    const bool toChildren = direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD;
    if (child == CHILDID_SELF && !toChildren) {
      // The control's own neighbours are windows: the system knows them.
      IAccessible* standard = Standard();
      return standard ? standard->accNavigate(direction, start, end) : S_FALSE;
    }
    const long to = Navigate(child, direction);
    if (to <= 0) return S_FALSE;
    SetChild(end, to);
    return S_OK;
  });
}

HRESULT TAccessible::accHitTest(long x, long y, VARIANT* v) {
  if (!v) return E_POINTER;
  VariantInit(v);
  if (!FWindow) return RPC_E_DISCONNECTED;
  return Guarded([&] {
    const long at = ChildAt(POINT{x, y});
    if (at < 0) return S_FALSE;
    SetChild(v, at);
    return S_OK;
  });
}

HRESULT TAccessible::accDoDefaultAction(VARIANT v) {
  return AboutChild(v, [&](long child) { return DoDefaultAction(child) ? S_OK : DISP_E_MEMBERNOTFOUND; });
}

HRESULT TAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT TAccessible::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

void NotifyAccessibleEvent(DWORD event, HWND window, long child) {
  if (window) NotifyWinEvent(event, window, OBJID_CLIENT, child);
}
