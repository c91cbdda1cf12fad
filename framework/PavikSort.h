#pragma once
// The one list sort of the game: an in-place quicksort that is not stable.
// Equal keys end in the order this exact procedure leaves them, so every list
// (scene objects, board movers, screen children, high scores) sorts the same
// way from the same previous order.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace pavik_sort_detail {
template <class T> struct PointerLike : std::false_type {};
template <class T> struct PointerLike<T*> : std::true_type {};
template <class T, class D> struct PointerLike<std::unique_ptr<T, D>> : std::true_type {};
template <class T> struct PointerLike<std::shared_ptr<T>> : std::true_type {};
}  // namespace pavik_sort_detail

// Sorts list ascending by compare. For lists of pointers (raw, unique or
// shared) compare receives the pointed-to objects, otherwise the elements.
// compare(a, b) returns any signed number, negative when a goes first; it is
// reduced to its sign in 64 bits so no difference can overflow.
template <class T, class Compare>
void PavikQuickSort(std::vector<T>& list, Compare compare) {
  if (list.empty()) return;
  constexpr bool kPointers = pavik_sort_detail::PointerLike<T>::value;
  auto at = [&](int64_t i) -> auto& {
    if constexpr (kPointers) return *list[static_cast<size_t>(i)];
    else return list[static_cast<size_t>(i)];
  };
  auto sign = [&](const auto& a, const auto& b) -> int {
    int64_t d = static_cast<int64_t>(compare(a, b));
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  };
  auto sort = [&](auto& self, int64_t l, int64_t r) -> void {
    int64_t i;
    do {
      i = l;
      int64_t j = r;
      // The pivot is the item itself, taken before any exchange.
      auto pivot_holder = [&] {
        if constexpr (kPointers) return &at((l + r) / 2);
        else return at((l + r) / 2);
      }();
      auto& pivot = [&]() -> auto& {
        if constexpr (kPointers) return *pivot_holder;
        else return pivot_holder;
      }();
      do {
        // The bounds never bind for a consistent compare; they keep an
        // inconsistent one from running off the list.
        while (i < r && sign(at(i), pivot) < 0) ++i;
        while (j > l && sign(at(j), pivot) > 0) --j;
        if (i <= j) {
          std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) self(self, l, j);
      l = i;
    } while (i < r);
  };
  sort(sort, 0, static_cast<int64_t>(list.size()) - 1);
}
