#pragma once
// The object the engine tells when a print to PDF has ended, for a caller
// that gave a completion function. The function runs exactly once, on the
// thread that made the object: with the engine's answer, or with
// (path, false) when the engine lets go of the object unanswered.

#include "hostapi/cef_client.h"
#include "base/vcomobject.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class VxCefPdfPrintCallback : public QObject, public IJSApiCefPdfPrintCallback {
    Q_OBJECT
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefPdfPrintCallback>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefPdfPrintCallback>>;
    using Function = std::function<void(QString, bool)>;

    VxCefPdfPrintCallback();
    ~VxCefPdfPrintCallback() override;

    void setCallback(Function function);
    // The path the print was asked for, reported when no answer comes.
    void setPath(const QString &path);

    // Engine side, any thread.
    HRESULT OnPdfPrintFinished(const QString &path, bool ok) override;

    // Last release: the object dies on its own thread, at once when that is
    // the caller's, else through its event loop.
    void destroyOnLastRelease();

private slots:
    void HandleCompleteInCallingThread(QString path, bool ok);

private:
    void complete(const QString &path, bool ok);

    Function m_function;
    QString m_path;
    std::atomic<bool> m_answered{false};  // the first engine answer was taken
    bool m_completed = false;             // the function ran; own thread only
};

using VxCefPdfPrintCallbackObject = vbase::VComObject<VxCefPdfPrintCallback>;
