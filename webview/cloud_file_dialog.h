#pragma once
// Finding and loading the host suite's optional cloud file dialog library.

#include "hostapi/cloud_file_dialog.h"

#include <QString>

#include <functional>

// The library's platform file name.
QString cloudFileDialogLibName();

class VCfdInputBoxModuleUtils {
public:
    // The library's full path, found at the first call and kept; empty when
    // the library is not available.
    static QString getModulePath();

private:
    static QString findModulePath();
};

// The library's export, or an empty function when the library or its
// export is missing. The library stays loaded until the process ends.
std::function<ICfdInputBoxProxy *()> getCfdInputBoxProxyCreator();

// A new dialog object the caller owns, or null.
ICfdInputBoxProxy *createCfdInputBoxProxy();
