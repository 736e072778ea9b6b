/*
 * Turns a request URL into the path of an existing entry under a mapped directory. The factory
 * takes candidates from its prefix index and gives each a new handler; the handler has its
 * directory provider build a path by text rules alone, then checks that path on disk with links
 * resolved. The first candidate to pass both steps is handed to the engine, the others are
 * released. Mappings sit in an index that is replaced under the factory's mutex, not edited, so a
 * request works on one unchanging list.
 */
#include "resources/vceflocalfileresources.h"

#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "base/vcomobject.h"
#include "resources/vceflogline.h"
#include "resources/vresourcecount.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace {

const std::wstring kTag = L"VCefLocalFileResourceHandler";
const std::wstring kModule = L"vcefwebview";
// Longer URLs name no file a file system could hold.
constexpr int kMaxUrlLength = 32 * 1024;

// Leaves an existing final slash alone and turns an empty text into "/". The resolver depends on
// it both to cut the URL after the prefix and to join directory and name.
std::string withSlash(std::string text)
{
    if (text.empty() || text.back() != '/')
        text.push_back('/');
    return text;
}

QString queryValue(const QUrlQuery &query, const QString &key)
{
    return key.isEmpty() ? QString() : query.queryItemValue(key, QUrl::PrettyDecoded);
}

// A colon anywhere in the segment counts, because Windows uses it for drives ("C:") and also for
// named streams ("a.txt:s").
bool isDriveSegment(const QString &segment)
{
    return segment.contains(QLatin1Char(':'));
}

// Returns null for acceptable text, otherwise a literal that needs no freeing. Segments are
// compared whole, so "a..b/c" passes and "a/../c" does not. Empty text passes.
const char *lexicalRefusal(QString text, bool singleName)
{
    if (text.contains(QChar(0)))
        return "NUL in the path";
    if (singleName && (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))))
        return "a separator in a file name";
    // Windows accepts both slashes as separators. Without this step "a\..\b" would be one
    // harmless-looking segment and the parent step in it would go unseen.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.startsWith(QLatin1Char('/')))
        return "an absolute path";
    const QStringList segments = text.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".."))
            return "a parent segment";
        if (isDriveSegment(segment))
            return "a drive or stream name";
    }
    return nullptr;
}

void logRefusal(const QString &url, const char *reason)
{
    VxLoggerLite::writeWarning(kTag, QStringLiteral("refused %1: %2")
                                         .arg(vlog::url(url), QLatin1String(reason))
                                         .toStdWString());
}

} // namespace

namespace vres {

// Both the text as given and its percent-decoded form have to pass: "%2e%2e/x" has no parent
// segment until it is decoded to "../x". The decoded copy is only tested; the caller goes on with
// its own text.
const char *relativePathRefusal(const QString &relative, bool singleName)
{
    if (const char *reason = lexicalRefusal(relative, singleName))
        return reason;
    // A host that decodes the name must not find a way out either.
    const QString decoded = QUrl::fromPercentEncoding(relative.toUtf8());
    return lexicalRefusal(decoded, singleName);
}

// Expects canonical paths, as it compares plain text with case. The directory counts as inside
// itself. An empty path, which Qt returns for an entry that doesn't exist, is never contained.
bool containedIn(const QString &canonicalPath, const QString &canonicalDirectory)
{
    if (canonicalPath.isEmpty() || canonicalDirectory.isEmpty())
        return false;
    if (canonicalPath == canonicalDirectory)
        return true;
    // The slash makes the match end at a segment border: "/data/web2/a" must not count as inside
    // "/data/web". The root "/" already has one.
    const QString base = canonicalDirectory.endsWith(QLatin1Char('/')) ? canonicalDirectory
                                                                       : canonicalDirectory + QLatin1Char('/');
    return canonicalPath.startsWith(base);
}

} // namespace vres

// ---- VDirectoryProvider ------------------------------------------------------

VDirectoryProvider::VDirectoryProvider(const std::string &urlPath, const std::string &directory)
    : m_urlPath(withSlash(urlPath)), m_directory(withSlash(directory)),
      m_urlPathText(QString::fromStdString(m_urlPath)), m_directoryText(QString::fromStdString(m_directory))
{
}

std::string VDirectoryProvider::ResolveFilePath(const std::string &url) const
{
    return resolve(QString::fromStdString(url)).toStdString();
}

// Touches no disk. The part below the directory comes from one of three places: a name built from
// the query, the last path segment, or whatever follows the prefix. On success the reason is set
// to null. The URL is not compared with the prefix here, so callers must have matched it first.
QString VDirectoryProvider::resolve(const QString &url, const char **reason) const
{
    const char *why = nullptr;
    QString relative;
    bool singleName = false;
    // Tested before any parsing; 32768 characters still pass, 32769 do not.
    if (url.size() > kMaxUrlLength) {
        why = "URL too long";
    } else {
        const QUrl parsed(url, QUrl::TolerantMode);
        const QUrlQuery query(parsed.query(QUrl::PrettyDecoded));
        // Checked first, so it wins when corsproxyParams is present too; any other openEnv value
        // falls through to the branches below. "openEnv=Hybrid&rezeroType=2" gives "index-2.html".
        // As the value comes from the query, singleName keeps it from naming a subfolder.
        if (query.hasQueryItem(QStringLiteral("openEnv"))
            && queryValue(query, QStringLiteral("openEnv")).compare(QLatin1String("hybrid"), Qt::CaseInsensitive) == 0) {
            relative = QStringLiteral("index-%1.html").arg(queryValue(query, QStringLiteral("rezeroType")));
            singleName = true;
        } else if (query.hasQueryItem(QStringLiteral("corsproxyParams"))) {
            // Folders in the URL are dropped: "qrc:/res/x/a.js?corsproxyParams=1" looks for a.js
            // directly in the mapped directory.
            relative = parsed.fileName(QUrl::FullyDecoded);
            singleName = true;
        } else if (url.size() < m_urlPathText.size()) {
            // The URL is the prefix without its slash: nothing below it.
            why = "no file named below the prefix";
        } else {
            // Cuts by length: prefix "qrc:/res/" has 9 characters, so "qrc:/res/a.js" leaves
            // "a.js". Had the prefix no final slash, the rest would be "/a.js" and be refused as
            // absolute.
            relative = url.mid(m_urlPathText.size());
        }
        if (!why)
            why = vres::relativePathRefusal(relative, singleName);
    }
    if (reason)
        *reason = why;
    // Never empty on success, since the directory text holds at least a slash; Init can therefore
    // take an empty path as a refusal.
    return why ? QString() : m_directoryText + relative;
}

// ---- VCefLocalFileResourceHandler --------------------------------------------

VCefLocalFileResourceHandler::VCefLocalFileResourceHandler() { vres::objectMade(); }
VCefLocalFileResourceHandler::~VCefLocalFileResourceHandler() { vres::objectGone(); }

HRESULT VCefLocalFileResourceHandler::QueryInterface(REFIID iid, void **out)
{
    return vbase::queryInterfaceByList<vbase::InterfaceList<vbase::InterfaceEntry<IJSApiFileResourceHandler>,
                                                            vbase::InterfaceEntry<IUnknown, IJSApiFileResourceHandler>>>(
        this, iid, out);
}

// Empty until Init succeeds, then the canonical path.
QString VCefLocalFileResourceHandler::GetFilePath() { return m_path; }

JSApiHeaderMap VCefLocalFileResourceHandler::GetHeaders()
{
    return JSApiHeaderMap{{QStringLiteral("Access-Control-Allow-Origin"), QStringLiteral("*")},
                          {QStringLiteral("Is-Needs-Sign-Verify"), QStringLiteral("true")}};
}

// The old path is cleared before anything can fail, so after a false return GetFilePath is empty.
bool VCefLocalFileResourceHandler::Init(const QString &prefix, const QString &directory, IJSApiCefBrowser *,
                                        IJSApiCefFrame *, IJSApiCefRequest *request)
{
    m_provider.reset(new VDirectoryProviderWrapper(prefix.toStdString(), directory.toStdString()));
    m_path.clear();
    if (!request)
        return false;
    const QString url = request->GetURL();
    const char *reason = nullptr;
    const QString path = m_provider->resolve(url, &reason);
    if (path.isEmpty()) {
        logRefusal(url, reason ? reason : "no path");
        return false;
    }
    const QFileInfo info(path);
    // Not logged, as another mapping may still have the file. The test also has to precede the
    // containment check, where a missing entry's empty canonical path would be reported as lying
    // outside.
    if (!info.exists())
        return false;
    // Links resolved, the entry must still lie in the mapped directory.
    const QString canonical = info.canonicalFilePath();
    // The directory needs resolving too: if "/srv/web" links to "/data/web", its files resolve to
    // "/data/web/..." and would not match the unresolved name.
    const QString canonicalDirectory = QFileInfo(m_provider->directory()).canonicalFilePath();
    if (!vres::containedIn(canonical, canonicalDirectory)) {
        logRefusal(url, "outside the mapped directory");
        return false;
    }
    // The checked path, not the link: a link changed after the check cannot lead the engine out of the folder.
    m_path = canonical;
    return true;
}

// ---- VCefLocalFileResourceHandlerFactory --------------------------------------

VCefLocalFileResourceHandlerFactory::VCefLocalFileResourceHandlerFactory()
    : m_index(std::make_shared<const vres::VPrefixIndex<QString>>())
{
}

VCefLocalFileResourceHandlerFactory::~VCefLocalFileResourceHandlerFactory() = default;

// Valid mappings are added even if others in the list are refused and the result is false. Whether
// the directory exists is not checked here; that shows when a request is resolved.
bool VCefLocalFileResourceHandlerFactory::addFileMappings(const MappingList &mappings)
{
    MappingList accepted;
    bool all = true;
    for (const Mapping &mapping : mappings) {
        if (mapping.first.isEmpty() || mapping.second.isEmpty()) {
            VxLoggerLite::writeWarning(kTag, QStringLiteral("file mapping refused: empty prefix or directory "
                                                            "(prefix %1, directory %2)")
                                                 .arg(vlog::url(mapping.first), vlog::text(mapping.second))
                                                 .toStdWString());
            all = false;
            continue;
        }
        accepted.append(mapping);
    }
    // Held from reading the old list to storing the new index; otherwise two callers could extend
    // the same list and one addition would vanish.
    std::lock_guard<std::mutex> lock(m_listMutex);
    MappingList list = m_index->entries();
    list.append(accepted);
    m_index = std::make_shared<const vres::VPrefixIndex<QString>>(std::move(list));
    return all;
}

// Removes every mapping whose prefix equals a given one exactly, case and final slash included:
// "qrc:/res" does not remove "qrc:/res/". Unknown prefixes are ignored, and a request already
// under way may still use a removed mapping.
void VCefLocalFileResourceHandlerFactory::removeFileMappings(const QStringList &prefixes)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    MappingList list = m_index->entries();
    const int before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Mapping &m) { return prefixes.contains(m.first, Qt::CaseSensitive); }),
               list.end());
    if (list.size() != before)
        m_index = std::make_shared<const vres::VPrefixIndex<QString>>(std::move(list));
}

VCefLocalFileResourceHandlerFactory::MappingList VCefLocalFileResourceHandlerFactory::fileMappings() const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_index->entries();
}

// Answers S_OK whether or not a file was found. *out is written just on a match, so the caller
// must clear it first.
HRESULT VCefLocalFileResourceHandlerFactory::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                                IJSApiCefRequest *request,
                                                                IJSApiResourceHandler **out)
{
    if (!request || !out)
        return S_OK;
    const QString url = request->GetURL();
    vres::VPrefixIndexPtr<QString> index;
    {
        // Held for the pointer copy alone, so slow disk checks below don't block changes to the
        // mappings.
        std::lock_guard<std::mutex> lock(m_listMutex);
        index = m_index;
    }
    for (const int at : index->match(url)) {
        const auto &mapping = index->entries().at(at);
        // Starts with one reference, which passes to the caller through *out or is dropped by the
        // Release below when Init fails.
        auto *handler = new vbase::VJCQZ_RefCountWarp<VCefLocalFileResourceHandler>();
        if (handler->Init(mapping.first, mapping.second, browser, frame, request)) {
            VCefLogLine(VxLoggerLite::Info(), kModule, "VCefLocalFileResourceHandlerFactory::GetResourceHandler",
                        "Get file type local resource handler.")
                .field("url", vlog::url(url))
                .field("path", vlog::text(handler->GetFilePath()));
            *out = handler;
            return S_OK;
        }
        handler->Release();
    }
    return S_OK;
}
