#pragma once
// File mappings: URL prefixes served from local directories. The factory
// keeps the list and finds the handler of a request; the handler names the
// file to the host, which reads it.

#include "hostapi/cef_resources.h"
#include "resources/vprefixindex.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>

namespace VCefResourceManager {
// Base of the URL-to-path providers; only its destructor is used.
class VProvider {
public:
    virtual ~VProvider() = default;
};
} // namespace VCefResourceManager

// URL-to-path rules of one mapping. The result is refused (empty) when the
// URL names nothing inside the directory: a parent segment, a drive, a NUL,
// a backslash or leading separator, a URL no longer than the prefix or one
// too long for a path.
class VDirectoryProvider : public VCefResourceManager::VProvider {
public:
    VDirectoryProvider(const std::string &urlPath, const std::string &directory);
    std::string ResolveFilePath(const std::string &url) const;
    // The same in Qt strings; reason, when given, names a refusal.
    QString resolve(const QString &url, const char **reason = nullptr) const;
    const QString &directory() const { return m_directoryText; }

private:
    std::string m_urlPath;    // ends in "/"
    std::string m_directory;  // ends in "/"
    QString m_urlPathText;
    QString m_directoryText;
};

class VDirectoryProviderWrapper final : public VDirectoryProvider {
public:
    using VDirectoryProvider::VDirectoryProvider;
    ~VDirectoryProviderWrapper() override = default;
};

class VCefLocalFileResourceHandler : public IJSApiFileResourceHandler {
public:
    VCefLocalFileResourceHandler();
    virtual ~VCefLocalFileResourceHandler();

    HRESULT QueryInterface(REFIID iid, void **out) override;
    QString GetFilePath() override;
    QString GetMimeType() override { return QString(); }
    QString GetFileSuffix() override { return QString(); }
    JSApiHeaderMap GetHeaders() override;

    // True when the URL names an existing entry inside the directory (links
    // resolved); the path is then its canonical path.
    bool Init(const QString &prefix, const QString &directory, IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
              IJSApiCefRequest *request);

private:
    std::unique_ptr<VDirectoryProviderWrapper> m_provider;
    QString m_path;
};

class VCefLocalFileResourceHandlerFactory {
public:
    using Mapping = QPair<QString, QString>;
    using MappingList = QList<Mapping>;

    VCefLocalFileResourceHandlerFactory();
    virtual ~VCefLocalFileResourceHandlerFactory();

    // Appends; an empty prefix or directory is refused (false, logged).
    bool addFileMappings(const MappingList &mappings);
    void removeFileMappings(const QStringList &prefixes);
    MappingList fileMappings() const;
    virtual HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                                       IJSApiResourceHandler **out);

private:
    mutable std::mutex m_listMutex;
    vres::VPrefixIndexPtr<QString> m_index;  // m_listMutex; replaced, never changed
};

namespace vres {
// Lexical check of the part of a URL that names a file below its directory:
// null when acceptable, else why not.
const char *relativePathRefusal(const QString &relative, bool singleName);
// Whether path (existing, links resolved) lies inside directory.
bool containedIn(const QString &canonicalPath, const QString &canonicalDirectory);
} // namespace vres
