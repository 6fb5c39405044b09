// Storage for the log view's long, append-mostly arrays (items, draw lines, jumps).
//
// A std::vector of a 100,000-line log grows by copying everything into a buffer up to twice the size it
// needs, and keeps that slack. Here elements live in fixed blocks that never move: appending costs the
// same at the millionth element as at the first, and memory follows the element count closely.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

template <class T, unsigned BlockShift = 12>
class TSegmentedVector {
  static constexpr size_t kBlock = size_t(1) << BlockShift;
  static constexpr size_t kMask = kBlock - 1;

public:
  TSegmentedVector() = default;
  TSegmentedVector(const TSegmentedVector& other) { *this = other; }
  TSegmentedVector(TSegmentedVector&&) noexcept = default;
  TSegmentedVector& operator=(TSegmentedVector&&) noexcept = default;
  TSegmentedVector& operator=(const TSegmentedVector& other) {
    if (this == &other) return *this;
    clear();
    for (const T& v : other) push_back(v);
    return *this;
  }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }

  T& operator[](size_t i) { return FBlocks[i >> BlockShift][i & kMask]; }
  const T& operator[](size_t i) const { return FBlocks[i >> BlockShift][i & kMask]; }
  T& at(size_t i) { return (*this)[Checked(i)]; }
  const T& at(size_t i) const { return (*this)[Checked(i)]; }
  T& back() { return (*this)[FSize - 1]; }
  const T& back() const { return (*this)[FSize - 1]; }

  void push_back(const T& v) {
    if ((FSize >> BlockShift) == FBlocks.size()) FBlocks.push_back(std::make_unique<T[]>(kBlock));
    (*this)[FSize++] = v;
  }
  // Keeps the first n elements; blocks no longer needed are freed.
  void truncate(size_t n) {
    if (n >= FSize) return;
    FSize = n;
    FBlocks.resize((n + kMask) >> BlockShift);
  }
  void clear() {
    FBlocks.clear();
    FBlocks.shrink_to_fit();
    FSize = 0;
  }

  template <class V, class Owner>
  class TIterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = V*;
    using reference = V&;

    TIterator() = default;
    TIterator(Owner* owner, size_t i) : FOwner(owner), FIndex(i) {}
    reference operator*() const { return (*FOwner)[FIndex]; }
    pointer operator->() const { return &(*FOwner)[FIndex]; }
    reference operator[](difference_type n) const { return (*FOwner)[FIndex + static_cast<size_t>(n)]; }
    TIterator& operator++() { ++FIndex; return *this; }
    TIterator operator++(int) { TIterator t = *this; ++FIndex; return t; }
    TIterator& operator--() { --FIndex; return *this; }
    TIterator operator--(int) { TIterator t = *this; --FIndex; return t; }
    TIterator& operator+=(difference_type n) { FIndex += static_cast<size_t>(n); return *this; }
    TIterator& operator-=(difference_type n) { FIndex -= static_cast<size_t>(n); return *this; }
    friend TIterator operator+(TIterator a, difference_type n) { return a += n; }
    friend TIterator operator+(difference_type n, TIterator a) { return a += n; }
    friend TIterator operator-(TIterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const TIterator& a, const TIterator& b) {
      return static_cast<difference_type>(a.FIndex) - static_cast<difference_type>(b.FIndex);
    }
    friend bool operator==(const TIterator& a, const TIterator& b) { return a.FIndex == b.FIndex; }
    friend bool operator!=(const TIterator& a, const TIterator& b) { return a.FIndex != b.FIndex; }
    friend bool operator<(const TIterator& a, const TIterator& b) { return a.FIndex < b.FIndex; }
    friend bool operator>(const TIterator& a, const TIterator& b) { return a.FIndex > b.FIndex; }
    friend bool operator<=(const TIterator& a, const TIterator& b) { return a.FIndex <= b.FIndex; }
    friend bool operator>=(const TIterator& a, const TIterator& b) { return a.FIndex >= b.FIndex; }

  private:
    Owner* FOwner = nullptr;
    size_t FIndex = 0;
  };
  using iterator = TIterator<T, TSegmentedVector>;
  using const_iterator = TIterator<const T, const TSegmentedVector>;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, FSize); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, FSize); }

private:
  size_t Checked(size_t i) const {
    if (i >= FSize)
      throw std::out_of_range("Index " + std::to_string(i) + " out of bounds (count " + std::to_string(FSize) + ")");
    return i;
  }

  std::vector<std::unique_ptr<T[]>> FBlocks;
  size_t FSize = 0;
};

// Text of many small strings kept end to end in large blocks that never move, so a piece costs its
// characters and nothing more. Pieces are never changed or freed one by one.
class TTextArena {
public:
  // A copy of `text` that stays valid until Clear.
  const char* Store(const char* text, size_t size);
  void Clear();

private:
  static constexpr size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> FBlocks;
  size_t FUsed = kBlock;  // of the last block; a full one asks for a new block
};
