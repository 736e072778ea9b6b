#pragma once
// Records the stand-ins keep for tests to read are bounded: a long run keeps
// the newest ones, so a process that churns through web views does not grow
// with every call it ever made.

#include <cstddef>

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

} // namespace records
