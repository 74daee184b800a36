// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <utility>

namespace platform {

// A value the screens read and assign as plainly as a field, while the
// element it belongs to hears about every assignment (even of the value it
// already has: some element rules depend on that).
template <typename T> class Property {
public:
    using Hook = std::function<void(const T& old)>;

    explicit Property(T initial = T{}, Hook onAssign = {})
        : value_(std::move(initial)), onAssign_(std::move(onAssign)) {}
    Property(const Property&) = delete;

    operator const T&() const { return get(); }
    const T& get() const {
        if (later_) {
            value_ = std::exchange(later_, {})();
        }
        return value_;
    }

    Property& operator=(T value) {
        T old = get();
        value_ = std::move(value);
        if (onAssign_) {
            onAssign_(old);
        }
        return *this;
    }
    Property& operator=(const Property& other) { return *this = T(other.get()); }
    Property& operator+=(const T& delta) { return *this = T(get() + delta); }
    Property& operator-=(const T& delta) { return *this = T(get() - delta); }

    // For the platform: change the value without running the element's rules
    // (layout loading, or an element updating its own derived values).
    void setQuietly(T value) {
        later_ = {};
        value_ = std::move(value);
    }
    // Quietly, a value worked out at its first read: what is costly to work
    // out and may never be read waits until it is.
    void setLater(std::function<T()> compute) { later_ = std::move(compute); }
    void setHook(Hook onAssign) { onAssign_ = std::move(onAssign); }

    friend bool operator==(const Property& p, const T& v) { return p.get() == v; }
    friend std::ostream& operator<<(std::ostream& out, const Property& p) { return out << p.get(); }

private:
    mutable T value_;
    mutable std::function<T()> later_;
    Hook onAssign_;
};

} // namespace platform
