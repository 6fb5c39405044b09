// The log view as a screen reader reads it: a read-only document whose children are its lines, each
// named with its plain text, with its place, whether it shows, the selection and the line focus.
#include <windows.h>
#include <oleacc.h>

#include "logview/Vellum.h"
#include "platform/Accessible.h"
#include "platform/Text.h"

namespace {

// Lines are simple children: child n + 1 is line n, asked about by number and made when asked.
class TVellumAccessible : public TAccessible {
public:
  TVellumAccessible(TVellum& view, HWND window) : TAccessible(window), FView(view) {}

protected:
  long ChildCount() override { return FView.Lines().Count(); }

  long Role(long child) override { return child == CHILDID_SELF ? ROLE_SYSTEM_DOCUMENT : ROLE_SYSTEM_STATICTEXT; }

  std::wstring Name(long child) override {
    if (child == CHILDID_SELF) return Cp1251ToWide(FView.AccessibleName());
    return Cp1251ToWide(FView.Lines().Text(child - 1, FView.SeparatorName()));
  }

  long State(long child) override {
    long state = TAccessible::State(child) | STATE_SYSTEM_READONLY;
    if (child == CHILDID_SELF) return state;
    const int line = child - 1;
    state |= STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (!FView.LineShown(line)) state |= STATE_SYSTEM_OFFSCREEN;
    int first, last;
    if (FView.SelectedLines(first, last) && line >= first && line <= last) state |= STATE_SYSTEM_SELECTED;
    if (line == FView.FocusedLine() && GetFocus() == Window()) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }

  bool Location(long child, RECT& screen) override {
    if (child == CHILDID_SELF) return TAccessible::Location(child, screen);
    TRect r;
    if (!FView.LineClientRect(child - 1, r)) return false;
    screen = RECT{r.Left, r.Top, r.Right, r.Bottom};
    MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&screen), 2);
    return true;
  }

  long FocusedChild() override {
    if (GetFocus() != Window()) return -1;
    const int line = FView.FocusedLine();
    return line >= 0 && line < FView.Lines().Count() ? line + 1 : CHILDID_SELF;
  }

  std::vector<long> SelectedChildren() override {
    std::vector<long> ids;
    int first, last;
    if (FView.SelectedLines(first, last))
      for (int line = first; line <= last; ++line) ids.push_back(line + 1);
    return ids;
  }

  long ChildAt(POINT screen) override {
    POINT p = screen;
    ScreenToClient(Window(), &p);
    if (p.x < 0 || p.y < 0 || p.x >= FView.ClientWidth() || p.y >= FView.ClientHeight()) return -1;
    const int line = FView.Lines().LineAt(p.x + FView.HPos(), p.y + FView.TopPixel());
    return line >= 0 ? line + 1 : CHILDID_SELF;
  }

private:
  TVellum& FView;  // the view disconnects this object before it goes
};

}  // namespace

TAccessible* TVellum::CreateAccessible() {
  if (!HandleAllocated()) return nullptr;
  return new TVellumAccessible(*this, Handle());
}
