// The simulated host logger: wide strings from the module read back as the
// same text, with what UTF-32 cannot carry replaced.

#include "hostapi/vxloggerlite.h"
#include "hostsim/testing.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

TEST(SimLogger, WideTextReadsBackAsWritten)
{
    const struct {
        std::wstring written;
        QString read;
    } cases[] = {
        {L"", QString()},
        {L"plain ascii", QStringLiteral("plain ascii")},
        {L"caf\u00e9 \u4e2d", QString::fromUtf8("caf\xc3\xa9 \xe4\xb8\xad")},
        {std::wstring(1, wchar_t(0x1F600)) + L"!", QString::fromUtf8("\xf0\x9f\x98\x80!")},
        {std::wstring(1, wchar_t(0xD800)) + L"x", QString(QChar(QChar::ReplacementCharacter)) + QLatin1Char('x')},
        {std::wstring(1, wchar_t(0x110000)), QString(QChar(QChar::ReplacementCharacter))},
    };
    for (const auto &c : cases) {
        hostsim::clearLog();
        VxLoggerLite::writeInfo(L"tag", c.written);
        const QVector<hostsim::LogLine> lines = hostsim::logLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.front().message, c.read) << c.read.toStdString();
        EXPECT_EQ(lines.front().tag, QStringLiteral("tag"));
    }
}

} // namespace
