#include "platform/TabOrder.h"

#include <algorithm>

namespace {

struct TStop {
  HWND Window;
  RECT Place;  // on the screen
};

struct TCollect {
  HWND Root;
  std::vector<TStop> Stops;
};

bool ReachableUpTo(HWND h, HWND root) {
  for (; h && h != root; h = GetParent(h))
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) return false;
  return h == root;
}

BOOL CALLBACK CollectTabStop(HWND h, LPARAM l) {
  auto& collect = *reinterpret_cast<TCollect*>(l);
  if (!(GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) || !ReachableUpTo(h, collect.Root)) return TRUE;
  RECT r{};
  GetWindowRect(h, &r);
  if (r.right > r.left && r.bottom > r.top) collect.Stops.push_back(TStop{h, r});
  return TRUE;
}

}  // namespace

std::vector<HWND> TabStops(HWND root) {
  TCollect collect{root, {}};
  EnumChildWindows(root, CollectTabStop, reinterpret_cast<LPARAM>(&collect));
  std::vector<TStop>& stops = collect.Stops;
  std::stable_sort(stops.begin(), stops.end(), [](const TStop& a, const TStop& b) {
    return a.Place.top != b.Place.top ? a.Place.top < b.Place.top : a.Place.left < b.Place.left;
  });
  std::vector<HWND> order;
  order.reserve(stops.size());
  for (auto row = stops.begin(); row != stops.end();) {
    const LONG middle = row->Place.top + (row->Place.bottom - row->Place.top) / 2;
    auto end = std::find_if(row + 1, stops.end(), [middle](const TStop& s) { return s.Place.top >= middle; });
    std::stable_sort(row, end, [](const TStop& a, const TStop& b) { return a.Place.left < b.Place.left; });
    for (auto s = row; s != end; ++s) order.push_back(s->Window);
    row = end;
  }
  return order;
}

HWND NextTabStop(HWND root, HWND from, bool forward) {
  const std::vector<HWND> order = TabStops(root);
  if (order.empty()) return nullptr;
  for (HWND h = from; h && h != root; h = GetParent(h)) {
    auto at = std::find(order.begin(), order.end(), h);
    if (at == order.end()) continue;
    const size_t i = static_cast<size_t>(at - order.begin());
    return order[forward ? (i + 1) % order.size() : (i + order.size() - 1) % order.size()];
  }
  return forward ? order.front() : order.back();
}
