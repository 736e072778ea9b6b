#pragma once
// Records the stand-ins keep for tests to read are bounded: a long run keeps
// the newest ones, so a process that churns through web views does not grow
// with every call it ever made.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace records {

// Enough for any test to read back what it did.
constexpr int kCap = 1000;

// Drops the oldest entries of a sequence until at most cap remain.
template <class Sequence>
void keepNewest(Sequence &sequence, int cap = kCap)
{
    const auto excess = static_cast<std::ptrdiff_t>(sequence.size()) - cap;
    if (excess > 0)
        sequence.erase(sequence.begin(), sequence.begin() + excess);
}

namespace detail {
// Qt's implicitly shared types, known by isDetached(): a smart pointer's
// detach() lets go of what it points to instead.
template <class T>
auto detach(T &value, int) -> decltype(value.isDetached(), value.detach(), void())
{
    value.detach();
}
template <class T>
void detach(T &, long)
{
}
} // namespace detail

// A copy of a record for a reader on another thread, made under the lock
// that guards the original. An implicitly shared Qt container handed out as
// is keeps its array shared with the original, which the writer then appends
// to in place once the reader's copy lets go, with only a relaxed look at
// the share count between the two.
template <class T>
T ownCopy(const T &value)
{
    T copy = value;
    detail::detach(copy, 0);
    return copy;
}

} // namespace records
