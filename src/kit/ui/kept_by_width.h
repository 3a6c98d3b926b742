// A few measurements kept by the width they were taken at. Layouts ask for a height at a couple of
// widths on every pass (with and without a scroll bar, the size hint's), and measuring anew each
// time walks everything inside; the newest few are kept until the owner forgets them.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace kit::ui {

template <typename T, std::size_t N = 3>
class KeptByWidth {
public:
    const T* find(int width) const {
        for (const Entry& e : entries_)
            if (e.width == width) return &e.value;
        return nullptr;
    }
    // Replaces the oldest.
    T& keep(int width, T value) {
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % N;
        e = Entry{width, std::move(value)};
        return e.value;
    }
    void forget() {
        entries_.fill(Entry{});
        next_ = 0;
    }

private:
    struct Entry {
        int width = -1;
        T value{};
    };
    std::array<Entry, N> entries_{};
    std::size_t next_ = 0;
};

}  // namespace kit::ui
