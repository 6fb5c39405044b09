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

// Orders stops[first, last) along one axis in runs: sorted by where they start on that axis, a stop joins
// the current run while it starts before the middle of the run's first stop; the runs come one after the
// other, each ordered inside by `inside`.
template <class TStart, class TEnd, class TInside>
void OrderInRuns(std::vector<TStop>::iterator first, std::vector<TStop>::iterator last, TStart start, TEnd end,
                 TInside inside) {
  std::stable_sort(first, last, [&](const TStop& a, const TStop& b) { return start(a) < start(b); });
  while (first != last) {
    const LONG middle = start(*first) + (end(*first) - start(*first)) / 2;
    auto runEnd = std::find_if(first + 1, last, [&](const TStop& s) { return start(s) >= middle; });
    inside(first, runEnd);
    first = runEnd;
  }
}

}  // namespace

std::vector<HWND> TabStops(HWND root) {
  TCollect collect{root, {}};
  EnumChildWindows(root, CollectTabStop, reinterpret_cast<LPARAM>(&collect));
  std::vector<TStop>& stops = collect.Stops;
  const auto top = [](const TStop& s) { return s.Place.top; };
  const auto bottom = [](const TStop& s) { return s.Place.bottom; };
  const auto left = [](const TStop& s) { return s.Place.left; };
  const auto right = [](const TStop& s) { return s.Place.right; };
  // Rows from top to bottom; in each row, columns from left to right; in a column, top to bottom.
  OrderInRuns(stops.begin(), stops.end(), top, bottom, [&](auto rowFirst, auto rowLast) {
    OrderInRuns(rowFirst, rowLast, left, right, [&](auto columnFirst, auto columnLast) {
      std::stable_sort(columnFirst, columnLast, [&](const TStop& a, const TStop& b) { return top(a) < top(b); });
    });
  });
  std::vector<HWND> order;
  order.reserve(stops.size());
  for (const TStop& s : stops) order.push_back(s.Window);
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
