#pragma once
// Scope guard over an engine lock object. Holds no reference: the lock's
// owner outlives the guard.

#include "hostapi/cef_service.h"

class JSApiCefScopedLock {
public:
    explicit JSApiCefScopedLock(IJSApiCefLock *lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Lock();
    }
    ~JSApiCefScopedLock()
    {
        if (m_lock) {
            m_lock->AssertLocked();
            m_lock->Unlock();
        }
    }
    JSApiCefScopedLock(const JSApiCefScopedLock &) = delete;
    JSApiCefScopedLock &operator=(const JSApiCefScopedLock &) = delete;

private:
    IJSApiCefLock *m_lock;
};
