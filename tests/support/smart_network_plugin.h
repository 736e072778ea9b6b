#pragma once
// The optional smart-network plug-in as another part of the process would
// have loaded it, and an interceptor that records what it hears.

#include "hostapi/cef_resources.h"
#include "hostsim/testing_win32.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <mutex>
#include <string>

namespace vtest {

// What it was told, one "ok status url" per load.
class SmartNetworkRecorder final : public VSmartNetworkInterceptor {
public:
    void reserved0() override {}
    bool onResourceLoadComplete(bool ok, int httpStatus, QUrl &url, QString &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loads << QStringLiteral("%1 %2 %3").arg(int(ok)).arg(httpStatus).arg(url.toString());
        return true;
    }
    QStringList loads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loads;
    }

private:
    std::mutex m_mutex;
    QStringList m_loads;
};

// A "vsmartnetwork" module loaded for the object's life, whose
// "GetSmartNetworkInterceptor" export is getInterceptor.
class LoadedSmartNetworkPlugin {
public:
    explicit LoadedSmartNetworkPlugin(void *(*getInterceptor)())
        : m_path(QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/vsmartnetwork.dll")).toStdWString())
    {
        win32model::registerLibrary(m_path,
                                    {{"GetSmartNetworkInterceptor", reinterpret_cast<FARPROC>(getInterceptor)}});
        m_module = LoadLibraryW(m_path.c_str());
    }
    ~LoadedSmartNetworkPlugin()
    {
        if (m_module)
            FreeLibrary(m_module);
        win32model::unregisterLibrary(m_path);
    }
    LoadedSmartNetworkPlugin(const LoadedSmartNetworkPlugin &) = delete;
    LoadedSmartNetworkPlugin &operator=(const LoadedSmartNetworkPlugin &) = delete;
    bool loaded() const { return m_module != nullptr; }

private:
    QTemporaryDir m_dir;
    std::wstring m_path;
    HMODULE m_module = nullptr;
};

} // namespace vtest
