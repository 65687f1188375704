#pragma once

#include <partwright/Cause.h>

#include <cassert>
#include <cerrno>
#include <optional>
#include <type_traits>
#include <utility>

namespace partwright {

// The one shape of "this failed" below the exceptions: what a call gives,
// or the Cause of its failure. It is shaped like std::expected<T, Cause>
// (has_value, value, error, operator bool, * and ->) so that it can become
// one where the compilers give it; error() of a Result that holds a value,
// or value() of one that holds none, is a fault in the caller.

// A Cause wrapped to say that it is the failure, not the value, as
// std::unexpected: return Unexpected(Cause::InUse()).
class Unexpected {
public:
    constexpr explicit Unexpected(Cause cause) noexcept : m_cause(cause) {}
    constexpr const Cause& error() const noexcept { return m_cause; }

private:
    Cause m_cause;
};

// The system's error in errno, as the failure of the call that set it.
inline Unexpected SystemFailure() noexcept {
    return Unexpected(Cause::System(errno));
}

template <typename T> class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Cause>, "a Cause is no value");

public:
    Result(T value) : m_value(std::move(value)) {}
    constexpr Result(Unexpected failure) noexcept : m_cause(failure.error()) {}

    bool has_value() const noexcept { return m_value.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & {
        assert(has_value());
        return *m_value;
    }
    const T& value() const& {
        assert(has_value());
        return *m_value;
    }
    T&& value() && {
        assert(has_value());
        return std::move(*m_value);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Cause& error() const noexcept {
        assert(!has_value());
        return m_cause;
    }

private:
    std::optional<T> m_value;
    Cause m_cause;
};

// A call that gives nothing but whether it worked.
template <> class [[nodiscard]] Result<void> {
public:
    constexpr Result() noexcept = default;
    constexpr Result(Unexpected failure) noexcept : m_cause(failure.error()) {
        assert(m_cause.IsKnown());
    }

    constexpr bool has_value() const noexcept { return !m_cause.IsKnown(); }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr void value() const noexcept { assert(has_value()); }

    constexpr const Cause& error() const noexcept {
        assert(!has_value());
        return m_cause;
    }

private:
    // No known cause is success: a failure always knows its cause.
    Cause m_cause;
};

} // namespace partwright
