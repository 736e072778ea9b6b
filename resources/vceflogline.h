#pragma once
// One log line of the local-resource factories, written when it goes:
// "[function] message key: value, key: value".

#include <QString>

#include <string>

class VCefLogLine {
public:
    VCefLogLine(const std::wstring &level, const std::wstring &module, const char *function, const char *message);
    ~VCefLogLine();
    VCefLogLine(const VCefLogLine &) = delete;
    VCefLogLine &operator=(const VCefLogLine &) = delete;

    VCefLogLine &field(const char *key, const QString &value);

private:
    std::wstring m_level;
    std::wstring m_module;
    bool m_firstField = true;
    QString m_text;
};
