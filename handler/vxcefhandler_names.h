#pragma once
// Readable names for the client handler's error and certificate logs: network
// error codes, certificate status flags, engine times, and URLs cut before
// their query and fragment. None of these use handler state; the handler's
// own name functions (VxCefHandler::netErrorToString and its siblings) are
// built on them, and layers that log URLs use them without the handler.

#include "hostapi/cef_time.h"

#include <QString>

#include <cstdint>

struct VxCefHandlerNames {
    // The engine's symbolic name of a network error, "UnknownError" otherwise.
    static QString netErrorToString(int errorCode);

    // The names of the set certificate status flags in table order, joined by
    // "|"; "CERT_STATUS_NONE" for 0. Bits without a name add nothing.
    static QString certStatusToString(uint32_t status);

    // "Unspecified" when the seconds an engine time converted to are 0,
    // otherwise "y-m-d h:m:s" from the record's own fields, without padding.
    static QString timeText(const JSApiTime &time, int64_t convertedSeconds);

    // The URL cut before the first "?" or "#", whichever comes first; the URL
    // unchanged when it has neither. Log lines take vlog::url, which also
    // drops user-info.
    static QString urlWithoutQuery(const QString &url);
};
