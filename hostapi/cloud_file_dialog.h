#pragma once
// The host suite's cloud file dialog, an optional library ("vcloudfiledialog")
// that exports CreateCfdInputBoxProxy, and the host's plug-in manager that
// knows where add-ons are installed.

#include "base/export.h"
#include "base/unknown.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// One dialog. Made by the library's export and owned by the caller, which
// deletes it through the virtual destructor (slot 0).
class ICfdInputBoxProxy {
public:
    using Options = QMap<QString, QString>;
    using Completion = std::function<void(const QStringList &)>;

    virtual ~ICfdInputBoxProxy() = default;  // 0 (two entries on the Itanium ABI)
#if defined(_MSC_VER)
    VX_RESERVED_SLOT(1)
#endif
    VX_RESERVED_SLOT(2)
    virtual void init(int kind, int flags, const Options &options, const Options &extra, int reserved) = 0;  // 3
    VX_RESERVED_SLOT(4)
    VX_RESERVED_SLOT(5)
    VX_RESERVED_SLOT(6)
    // Runs the dialog modally; the chosen paths, empty when cancelled.
    virtual QStringList exec(QWidget *parent, bool execFlag, const Completion &completion) = 0;  // 7
};

// The export "CreateCfdInputBoxProxy": a new dialog, or null.
using CreateCfdInputBoxProxyFn = ICfdInputBoxProxy *(*)();

// The application object's plug-in manager (VCoreApplication::getPluginMgr).
class VPluginManager {
public:
    // The installed folder of a plug-in; empty when unknown.
    virtual QString getPluginPath(const QString &pluginName, bool installed) = 0;

protected:
    ~VPluginManager() = default;
};
