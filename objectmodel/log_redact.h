#pragma once
// Values from outside made fit for a log line or a data-collection field.
// URLs lose their user-info, query and fragment (login redirects carry
// passwords, codes and tokens there); every value is cut at a fixed size
// with its full length noted; characters that would break a line are
// escaped. Scripts and bodies are logged by their length, never through here.

#include <QString>

namespace vlog {

// The longest part of a value a line keeps, in UTF-16 units (2 KiB).
constexpr int kMaxValueLength = 2048;

// A URL without "user:password@", "?query" and "#fragment", the authority
// found as a browser finds it ("https:\\u:p@h" has one); a "javascript:"
// or "data:" URL by its scheme and length only. Parsed by hand, so URLs that
// QUrl refuses (spaces, bad escapes, non-UTF-8) are redacted the same way.
QString url(const QString &url);

// A title, header, name or other text: unchanged but for the size, unless
// it holds a URL as a browser reads one ("x://", or a special scheme such as
// "https:" with any slashes); then from that scheme on it is redacted as a
// URL, whatever surrounds it.
QString text(const QString &value);

// A host name: everything up to its last "@" goes (a proxy host given as
// "user:password@host"), the rest is a text.
QString host(const QString &value);

} // namespace vlog
