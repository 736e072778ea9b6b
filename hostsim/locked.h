#pragma once
// Access to a state struct guarded by its own `mutex` member.

#include "platform/bounded_records.h"

#include <mutex>
#include <type_traits>
#include <utility>

namespace hostsim {

// Runs f on state under its lock; answers what f answers, as a copy of its
// own (records::ownCopy).
template <class State, class F>
auto withLock(State &state, F &&f)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    if constexpr (std::is_void_v<decltype(f(state))>)
        f(state);
    else
        return records::ownCopy(f(state));
}

// Sets one field of state under its lock.
template <class State, class T>
void storeLocked(State &state, T State::*field, T value)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    state.*field = std::move(value);
}

// Keeps value under key, or removes key when keep is false.
template <class Map, class K, class V>
void putOrRemove(Map &map, const K &key, const V &value, bool keep)
{
    if (keep)
        map.insert(key, value);
    else
        map.remove(key);
}

} // namespace hostsim
