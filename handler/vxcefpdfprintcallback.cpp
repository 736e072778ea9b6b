// Completion of a print to PDF, delivered on the thread that started it.
#include "handler/vxcefpdfprintcallback.h"

#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QThread>

#include <utility>

namespace {

const wchar_t kTag[] = L"VxCefPdfPrintCallback";
// Held in a constant: the slot is this object's own, not the proxy's.
const char kCompleteSlot[] = "HandleCompleteInCallingThread";

} // namespace

VxCefPdfPrintCallback::VxCefPdfPrintCallback() = default;

VxCefPdfPrintCallback::~VxCefPdfPrintCallback()
{
    // An engine that drops the job never answers: the caller still hears
    // false, once, or it would wait for ever.
    if (!m_completed && m_function) {
        VxLoggerLite::writeWarning(kTag, QStringLiteral("print ended without an answer: %1").arg(vlog::text(m_path)).toStdWString());
        complete(m_path, false);
    }
}

void VxCefPdfPrintCallback::setCallback(Function function)
{
    m_function = std::move(function);
}

void VxCefPdfPrintCallback::setPath(const QString &path)
{
    m_path = path;
}

HRESULT VxCefPdfPrintCallback::OnPdfPrintFinished(const QString &path, bool ok)
{
    if (m_answered.exchange(true, std::memory_order_acq_rel)) {
        VxLoggerLite::writeWarning(kTag, QStringLiteral("further answer ignored: %1").arg(vlog::text(path)).toStdWString());
        return S_OK;
    }
    // Kept alive by this reference until the slot has run.
    AddRef();
    if (!vxcef::invokeQueued(this, kCompleteSlot, kTag, Q_ARG(QString, path), Q_ARG(bool, ok)))
        Release();
    return S_OK;
}

void VxCefPdfPrintCallback::HandleCompleteInCallingThread(QString path, bool ok)
{
    complete(path, ok);
    Release();  // may be the last
}

void VxCefPdfPrintCallback::complete(const QString &path, bool ok)
{
    if (m_completed)
        return;
    m_completed = true;
    const Function function = std::move(m_function);
    m_function = nullptr;
    if (function)
        function(path, ok);
}

void VxCefPdfPrintCallback::destroyOnLastRelease()
{
    // The destructor may run the caller's function: never on an engine
    // thread, where a Qt object of the caller's thread must not be touched.
    if (QThread::currentThread() == thread())
        delete this;
    else
        vxcef::handOver(this, [this] { deleteLater(); });
}
