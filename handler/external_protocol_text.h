#pragma once
// Text rules of the external-protocol road and of pop-up frame names: what
// a scheme may look like, how a URL becomes the one file argument of a shell
// launch, the host's command URLs, and the focus part of a clone's name.
// Pure functions of their input; pages choose most of it.

#include <QString>

namespace vxprotocol {

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" or ".".
bool isSchemeSyntax(const QString &scheme);

// The URL as the shell's file argument: spaces, quotes, "<", ">", "^", "|"
// and control characters percent-encoded, so that a protocol handler's
// command line ("%1") never gains an argument or a redirection.
QString shellFileArgument(const QString &url);

// The host's command URLs carrying a private URL.
QString documentCentreCommand(const QString &privateUrl);  // fully percent-encoded
QString cloudServiceCommand(const QString &privateUrl);    // Base64 of the UTF-8 bytes

// The focus mode a named clone's frame name asks for: the third of its
// "_"-separated parts that hold a decimal digit.
struct FocusPart {
    bool present = false;  // at least three such parts
    bool parsed = false;   // the third is a decimal number that fits an int
    int mode = 0;
};
FocusPart focusPartOf(const QString &frameName);

} // namespace vxprotocol
