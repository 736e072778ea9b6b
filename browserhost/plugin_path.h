#pragma once
// Folders of the host's add-ons, by kind.

#include <QString>

#include <cstdint>

// Kind 3 is the add-on data folder; other kinds as listed in the source.
// An unknown kind gives an empty path and creates nothing.
QString getPluginPath(int32_t kind, bool makePath, const QString &name);
