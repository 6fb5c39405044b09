#include "platform/Announcement.h"

#include "platform/Accessible.h"
#include "platform/Text.h"

namespace {
// EVENT_OBJECT_LIVEREGIONCHANGED, which the headers give only for Windows 8 and later; older systems pass
// the event on all the same, and readers that know it read it there too.
constexpr DWORD kLiveRegionChanged = 0x8019;
}  // namespace

// The element: read-only text in the window's client area, named with the latest announcement.
class TAnnouncementElement : public TAccessible {
public:
  TAnnouncementElement(HWND window, const TAnnouncement& owner) : TAccessible(window), FOwner(owner) {}

protected:
  long Role(long) override { return ROLE_SYSTEM_STATICTEXT; }
  std::wstring Name(long) override { return Cp1251ToWide(FOwner.Text()); }
  long State(long child) override { return TAccessible::State(child) | STATE_SYSTEM_READONLY; }

private:
  const TAnnouncement& FOwner;  // detaches this element before it goes
};

TAnnouncement::~TAnnouncement() { Detach(); }

void TAnnouncement::Announce(HWND window, const std::string& text) {
  FText = text;
  if (window) NotifyWinEvent(kLiveRegionChanged, window, kObjectId, CHILDID_SELF);
}

bool TAnnouncement::WindowMessage(HWND window, UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_NCDESTROY) Detach();
  // The object id travels as a DWORD; compare it as the signed id it is.
  if (msg != WM_GETOBJECT || static_cast<LONG>(static_cast<DWORD>(l)) != kObjectId || !window) return false;
  if (FElement && FElement->Window() != window) Detach();
  if (!FElement) FElement = new TAnnouncementElement(window, *this);
  result = FElement->Answer(w);
  return true;
}

void TAnnouncement::Detach() {
  if (!FElement) return;
  FElement->Disconnect();
  FElement->Release();
  FElement = nullptr;
}
