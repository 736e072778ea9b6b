#pragma once
// Conversion between Qt's cookies and the engine's cookie records.

#include "hostapi/cef_records.h"

#include <QNetworkCookie>

#include <cstdint>
#include <functional>

class QDateTime;

namespace vxcef {

// The engine's calendar fields of a date in UTC (day of week 0 = Sunday,
// milliseconds left at 0).
JSApiTime toEngineTime(const QDateTime &date);

// The engine record of a cookie: name and value as UTF-8, an expiry only for
// a valid date, same-site "no restriction" for a secure cookie.
JSApiCookie toEngineCookie(const QNetworkCookie &cookie);

// Seconds since 1970 (UTC) of an engine time; false when it does not convert.
using EngineTimeToSeconds = std::function<bool(const JSApiTime &time, int64_t *seconds)>;

// A cookie from an engine record. The expiry is set only when the record has
// one, it converts and it lies within the years 1 to 9999.
QNetworkCookie fromEngineCookie(const JSApiCookie &record, const EngineTimeToSeconds &toSeconds);

} // namespace vxcef
