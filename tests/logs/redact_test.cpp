// Values from outside as log lines and data-collection fields carry them.
#include "handler/vxcefhandler_names.h"
#include "objectmodel/log_redact.h"

#include <gtest/gtest.h>

namespace {

struct RedactCase {
    const char *name;
    QString in;
    QString out;
};

void PrintTo(const RedactCase &c, std::ostream *os) { *os << c.name; }

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

class UrlRedaction : public ::testing::TestWithParam<RedactCase> {};

TEST_P(UrlRedaction, Table) { EXPECT_EQ(vlog::url(GetParam().in), GetParam().out); }

const RedactCase kUrlCases[] = {
    {"plain", s("https://host.test/a/b"), s("https://host.test/a/b")},
    {"empty", QString(), QString()},
    {"userAndPassword", s("https://user:pw@host.test/a"), s("https://host.test/a")},
    {"userOnlyWithPort", s("https://user@host.test:8080/"), s("https://host.test:8080/")},
    {"userInfoWithoutPath", s("https://user:pw@host.test"), s("https://host.test")},
    {"query", s("https://host.test/a?token=1"), s("https://host.test/a")},
    {"fragment", s("https://host.test/a#access_token=1"), s("https://host.test/a")},
    {"fragmentBeforeQuery", s("https://host.test/a#f?q"), s("https://host.test/a")},
    {"everything", s("https://u:p@host.test/a?q=1#f"), s("https://host.test/a")},
    {"lastAtEndsUserInfo", s("https://a@b:c@host.test/"), s("https://host.test/")},
    {"questionMarkInUserInfo", s("https://us?er:pw@host.test/"), s("https://us")},
    {"atInPathStays", s("https://host.test/@me/x"), s("https://host.test/@me/x")},
    {"backslashEndsAuthority", s("https://u:p@host.test\\a@b"), s("https://host.test\\a@b")},
    {"upperCaseScheme", s("HTTPS://U:P@HOST.TEST/"), s("HTTPS://HOST.TEST/")},
    {"schemeRelative", s("//u:p@host.test/a?x"), s("//host.test/a")},
    {"schemeRelativeAfterBlanks", s(" \\/\n/u:p@host.test/a"), s(" \\/\\x0a/host.test/a")},
    {"nestedUrl", s("https://h.test/go/https://u:p@x.test/"), s("https://h.test/go/https://x.test/")},
    {"overlappingMarks", s("https://x://u:p@h.test/"), s("https://x://h.test/")},
    {"spaces", s("https://us er:p w@host.test/a b?x"), s("https://host.test/a b")},
    {"badEscapes", s("https://u:p%zz@host.test/%zz%?x"), s("https://host.test/%zz%")},
    {"notHierarchical", s("about:blank?x#y"), s("about:blank")},
    {"script", s("javascript:alert(document.cookie)"), s("javascript:... (33 characters)")},
    {"scriptMixedCaseAndBlank", s(" JavaScript:x()"), s("javascript:... (15 characters)")},
    {"data", s("data:text/html,<p>body</p>"), s("data:... (26 characters)")},
    {"newlineEscaped", s("https://host.test/a\nforged line"), s("https://host.test/a\\x0aforged line")},
    {"notUtf8", QString::fromUtf8("https://u:p@host.test/\xff\xfe?x"), s("https://host.test/\xef\xbf\xbd\xef\xbf\xbd")},
    {"loneSurrogate", s("https://host.test/") + QChar(0xd800) + s("x"), s("https://host.test/\xef\xbf\xbdx")},
    // A browser finds the authority of a special scheme after any run of
    // slashes and backslashes, also none, with tabs and line breaks dropped.
    {"specialBackslashes", s("https:\\\\u:pw@h/a"), s("https:\\\\h/a")},
    {"specialOneSlash", s("https:/u:pw@h/b"), s("https:/h/b")},
    {"specialNoSlash", s("https:u:pw@h/c"), s("https:h/c")},
    {"specialThreeSlashes", s("wss:///u:pw@h/"), s("wss:///h/")},
    {"specialMixedSlashes", s("FTP:/\\/u:pw@h/"), s("FTP:/\\/h/")},
    {"specialFile", s("file:\\u:pw@h/x"), s("file:\\h/x")},
    {"tabInSlashes", s("https:/\t/u:pw@h/"), s("https:/\\x09/h/")},
    {"escapedTabInSlashes", s("https:/%09/u:pw@h/"), s("https:/%09/h/")},
    {"newlineInScheme", s("ht\ntp:u:pw@h/"), s("ht\\x0atp:h/")},
    {"removalMakesANewAuthority", s("ftp:@/u:pw@h/"), s("ftp:/h/")},
    {"removalMakesANewSchemeRelativeAuthority", s("//@/u:pw@h/"), s("///h/")},
    {"notSpecialNeedsTwoSlashes", s("x-app:u:pw@h/"), s("x-app:u:pw@h/")},
    {"notSpecialBackslashInAuthority", s("x-app://u:p@h\\a@b/c"), s("x-app://b/c")},
    {"longerSchemeIsNotSpecial", s("xhttps:u@h/"), s("xhttps:u@h/")},
    {"nestedSpecialWithoutSlashes", s("https://h.test/go/http:u:p@x.test/"), s("https://h.test/go/http:x.test/")},
};
INSTANTIATE_TEST_SUITE_P(Log, UrlRedaction, ::testing::ValuesIn(kUrlCases),
                         [](const ::testing::TestParamInfo<RedactCase> &info) { return std::string(info.param.name); });

class TextRedaction : public ::testing::TestWithParam<RedactCase> {};

TEST_P(TextRedaction, Table) { EXPECT_EQ(vlog::text(GetParam().in), GetParam().out); }

const RedactCase kTextCases[] = {
    {"plainTitle", s("Welcome"), s("Welcome")},
    {"questionAndHashWithoutUrl", s("What is new? #1"), s("What is new? #1")},
    {"urlTitle", s("https://u:p@host.test/?code=1"), s("https://host.test/")},
    {"urlInsideText", s("Sign in at https://u:p@host.test/a?t=1 now"), s("Sign in at https://host.test/a")},
    {"textBeforeKeepsItsQuestion", s("Why? see x-app://u@h.test/#f"), s("Why? see x-app://h.test/")},
    {"titleWithSpaceAndBadEscape", s("Log in %zz https://u:p w@host.test/a b%g?x"),
     s("Log in %zz https://host.test/a b%g")},
    {"atOutsideUrlStays", s("mail me@home.test"), s("mail me@home.test")},
    {"specialUrlWithoutSlashes", s("Open https:u:pw@h/c?t=1 now"), s("Open https:h/c")},
    {"colonInPlainText", s("Note: me@home.test"), s("Note: me@home.test")},
};
INSTANTIATE_TEST_SUITE_P(Log, TextRedaction, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<RedactCase> &info) { return std::string(info.param.name); });

class HostRedaction : public ::testing::TestWithParam<RedactCase> {};

TEST_P(HostRedaction, Table) { EXPECT_EQ(vlog::host(GetParam().in), GetParam().out); }

const RedactCase kHostCases[] = {
    {"plain", s("p.test"), s("p.test")},
    {"empty", QString(), QString()},
    {"userAndPassword", s("user:pw@p.test"), s("p.test")},
    {"lastAtEndsUserInfo", s("a@b:c@p.test"), s("p.test")},
    {"atAtTheEnd", s("user:pw@"), QString()},
    {"ipv6", s("::1"), s("::1")},
    {"newlineEscaped", s("u@p.test\nforged"), s("p.test\\x0aforged")},
};
INSTANTIATE_TEST_SUITE_P(Log, HostRedaction, ::testing::ValuesIn(kHostCases),
                         [](const ::testing::TestParamInfo<RedactCase> &info) { return std::string(info.param.name); });

struct SizeCase {
    const char *name;
    QString in;
    QString kept;  // what the value starts with
    bool cut;
};

const QString kNote = QStringLiteral("... (%1 characters)");

TEST(LogRedaction, ValuesAreCutAtTwoKibWithTheirFullLengthNoted)
{
    const int limit = vlog::kMaxValueLength;
    ASSERT_EQ(limit, 2048);
    const QString base = QStringLiteral("https://host.test/");
    const QString huge = base + QString(10 * 1024 * 1024, QLatin1Char('a'));
    const SizeCase cases[] = {
        {"atTheLimit", base + QString(limit - base.size(), QLatin1Char('a')), QString(), false},
        {"oneOver", base + QString(limit - base.size() + 1, QLatin1Char('a')), base + QLatin1String("aaa"), true},
        {"tenMegabytes", huge, base + QLatin1String("aaa"), true},
        {"hugeQueryGoesFirst", base + QLatin1Char('?') + QString(3 * limit, QLatin1Char('q')), base, false},
        // Nested authorities that share one long run are read once, not
        // once per scheme.
        {"manySchemesInOneAuthority", QStringLiteral("ws:").repeated(400000) + QStringLiteral("@h.test/"),
         QStringLiteral("ws:h.test/"), false},
        {"manyRemovalsOpeningNewAuthorities", QStringLiteral("ftp:") + QStringLiteral("@/").repeated(400000) + QStringLiteral("h/"),
         QStringLiteral("ftp:////"), true},
        {"hugeUserInfoGoesFirst", QStringLiteral("https://") + QString(3 * limit, QLatin1Char('u')) + QStringLiteral("@h.test/"),
         QStringLiteral("https://h.test/"), false},
    };
    for (const SizeCase &c : cases) {
        for (const QString &out : {vlog::url(c.in), vlog::text(c.in)}) {
            if (c.cut) {
                EXPECT_EQ(out.size(), limit + kNote.arg(c.in.size()).size()) << c.name;
                EXPECT_TRUE(out.endsWith(kNote.arg(c.in.size()))) << c.name;
                EXPECT_TRUE(out.startsWith(c.kept)) << c.name;
            } else {
                EXPECT_EQ(out, c.kept.isEmpty() ? c.in : c.kept) << c.name;
            }
        }
    }
    // Plain text of outside values is cut the same way.
    const QString title(3 * limit, QLatin1Char('t'));
    EXPECT_EQ(vlog::text(title), QString(limit, QLatin1Char('t')) + kNote.arg(title.size()));
}

TEST(LogRedaction, CutNeverSplitsASurrogatePair)
{
    const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");  // one character, two units
    const QString value = QString(vlog::kMaxValueLength - 1, QLatin1Char('x')) + pair + pair;
    EXPECT_EQ(vlog::text(value), QString(vlog::kMaxValueLength - 1, QLatin1Char('x')) + kNote.arg(value.size()));
}

TEST(LogRedaction, ResourcePathsKeepTheirCutBeforeQueryOrFragment)
{
    // Not a log value: the resource path of a "qrc:" URL keeps everything
    // before the first "?" or "#", user-info and all.
    EXPECT_EQ(VxCefHandlerNames::urlWithoutQuery(QStringLiteral("qrc://u:p@x/web/index.html?x=1")),
              QStringLiteral("qrc://u:p@x/web/index.html"));
}

} // namespace
