#pragma once
// Readable names for the client handler's error and certificate logs: network
// error codes, certificate status flags, engine times, and URLs cut before
// their query and fragment. None of these use handler state; the handler
// calls or aliases them.

#include "hostapi/cef_time.h"

#include <QString>

#include <cstdint>
#include <functional>

struct VxCefHandlerNames {
    // Writes the seconds since 1970 of an engine time into the second
    // argument; may leave it untouched. The engine service's TimeToTimeT fits.
    using TimeToTimeT = std::function<void(const JSApiTime &, int64_t &)>;

    // The engine's symbolic name of a network error, "UnknownError" otherwise.
    static QString netErrorToString(int errorCode);

    // The names of the set certificate status flags in table order, joined by
    // "|"; "CERT_STATUS_NONE" for 0. Bits without a name add nothing.
    static QString certStatusToString(uint32_t status);

    // "Unspecified" when the engine time converts to 0 seconds, otherwise
    // "y-m-d h:m:s" from the record's own fields, without padding.
    static QString timeToString(const JSApiTime &time, const TimeToTimeT &convert);
    // The same with the calendar conversion below.
    static QString timeToString(const JSApiTime &time);

    // UTC calendar conversion of an engine time, as the engine does it: an
    // invalid date or time gives 0.
    static int64_t timeToTimeT(const JSApiTime &time);

    // The URL cut before the first "?" or "#", whichever comes first; the URL
    // unchanged when it has neither. Log lines take vlog::url, which also
    // drops user-info.
    static QString urlWithoutQuery(const QString &url);
};
