// A list that owns its elements: removing one frees it, and so do Clear and the list's end.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class TObjectList {
public:
  TObjectList() = default;
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  TObjectList(TObjectList&& o) noexcept : FItems(std::move(o.FItems)) { ++o.FStamp; }
  TObjectList& operator=(TObjectList&& o) noexcept {
    if (this != &o) {
      Clear();
      FItems = std::move(o.FItems);
      ++o.FStamp;
    }
    return *this;
  }
  ~TObjectList() { Clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }

  // Appends and takes ownership; returns the element. nullptr is refused: a hole would be freed twice by
  // nobody and found by IndexOf for any missing element.
  T* Add(std::unique_ptr<T> item) {
    if (!item) throw std::invalid_argument("TObjectList::Add: no element");
    FItems.push_back(std::move(item));
    ++FStamp;
    return FItems.back().get();
  }

  // Position of the element, or -1.
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
  }

  T* operator[](int index) { return FItems[Checked(index)].get(); }
  const T* operator[](int index) const { return FItems[Checked(index)].get(); }

  // Frees the element at index.
  void Delete(int index) { Take(Checked(index)).reset(); }
  // Frees the element and returns where it was, or -1 when the list does not hold it.
  int Remove(const T* item) {
    const int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  // Takes the element out without freeing it: the caller owns it now. Empty when the list does not hold it.
  std::unique_ptr<T> Extract(const T* item) {
    const int index = IndexOf(item);
    return index < 0 ? nullptr : Take(static_cast<size_t>(index));
  }

  // Frees every element, first to last. The list is already empty while they go, so a destructor that
  // looks at the list finds no freed element in it.
  void Clear() {
    if (FItems.empty()) return;
    std::vector<std::unique_ptr<T>> doomed;
    doomed.swap(FItems);
    ++FStamp;
    for (auto& item : doomed) item.reset();
  }

  // Iteration visits the elements; changing the list before it ends throws std::logic_error on the next
  // step instead of walking freed memory. To remove while walking, walk the indices backwards.
  template <bool Const>
  class TIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::conditional_t<Const, const T*, T*>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    using TList = std::conditional_t<Const, const TObjectList, TObjectList>;

    TIterator(TList* list, size_t index) : FList(list), FIndex(index), FStamp(list->FStamp) {}
    value_type operator*() const {
      Check();
      return FList->FItems[FIndex].get();
    }
    TIterator& operator++() {
      Check();
      ++FIndex;
      return *this;
    }
    bool operator==(const TIterator& o) const { return FList == o.FList && FIndex == o.FIndex; }
    bool operator!=(const TIterator& o) const { return !(*this == o); }

  private:
    void Check() const {
      if (FStamp != FList->FStamp) throw std::logic_error("TObjectList changed while it was being iterated");
    }
    TList* FList;
    size_t FIndex;
    unsigned FStamp;
  };
  using iterator = TIterator<false>;
  using const_iterator = TIterator<true>;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, FItems.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, FItems.size()); }

private:
  size_t Checked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= FItems.size())
      throw std::out_of_range("TObjectList: index " + std::to_string(index) + " out of bounds (" +
                              std::to_string(FItems.size()) + " elements)");
    return static_cast<size_t>(index);
  }
  // Out of the list first: the element's destructor may look at the list.
  std::unique_ptr<T> Take(size_t index) {
    std::unique_ptr<T> item = std::move(FItems[index]);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    ++FStamp;
    return item;
  }

  std::vector<std::unique_ptr<T>> FItems;
  unsigned FStamp = 0;  // changes with every change of the list; iterators compare it
};
