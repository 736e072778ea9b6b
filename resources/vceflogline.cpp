/*
 * Collects the text of one log line and writes it in the destructor, so a temporary with chained
 * field calls is logged at the end of its statement.
 */
#include "resources/vceflogline.h"

#include "hostapi/vxloggerlite.h"

VCefLogLine::VCefLogLine(const std::wstring &level, const std::wstring &module, const char *function,
                         const char *message)
    : m_level(level), m_module(module),
      m_text(QLatin1Char('[') + QLatin1String(function) + QStringLiteral("] ") + QLatin1String(message))
{
}

VCefLogLine::~VCefLogLine() { VxLoggerLite::writeMsg(m_level, m_module, m_text.toStdWString()); }

VCefLogLine &VCefLogLine::field(const char *key, const QString &value)
{
    m_text += m_firstField ? QStringLiteral(" ") : QStringLiteral(", ");
    m_firstField = false;
    // Keys are read as Latin-1; values keep their full Unicode text.
    m_text += QLatin1String(key) + QStringLiteral(": ") + value;
    return *this;
}
