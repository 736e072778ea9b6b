// Drag data between Qt and the engine: the HTML clipboard text and its
// offsets, the parse table, links in both encodings, local files, drop
// actions and cursor shapes.
#include "hostsim/testing_engine.h"
#include "hostsim/testing_osr.h"
#include "osr/vxcefosrdragdata.h"
#include "osr/vxcefosrview.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// Runs an engine around each test that makes engine drag data. HtmlParse and DragMapping need
// none: they call functions on plain values.
class DragData : public ::testing::Test {
protected:
    void SetUp() override { hostsim::startEngine(hostsim::EngineLayout::Separate); }
    void TearDown() override { hostsim::stopEngine(); }

    // Returns the contents even when the conversion was refused; whether it was accepted goes to
    // the optional flag. They are read while data still holds the object.
    hostsim::DragDataContents fromMime(const QMimeData &mime, bool *accepted = nullptr)
    {
        vbase::qz_comptr<IJSApiCefDragData> data;
        const bool ok = VxCefOsrView::mimeDataToDragData(&mime, data);
        if (accepted)
            *accepted = ok;
        return hostsim::dragDataContents(data.get());
    }
    vbase::qz_comptr<IJSApiCefDragData> engineData()
    {
        vbase::qz_comptr<IJSApiCefDragData> data;
        // A null source is refused, yet the call still makes an object; that gives the tests an
        // empty one to fill, so the result is ignored.
        VxCefOsrView::mimeDataToDragData(nullptr, data);
        return data;
    }
};

int headerNumber(const QString &html, const QString &label)
{
    // Reads the ten digits after the label, as in 0000000105 for 105. The label must be present:
    // for a missing one indexOf gives -1 and the number would come from an unrelated place.
    const int at = html.indexOf(label) + label.size();
    return html.mid(at, 10).toInt();
}

TEST_F(DragData, HtmlClipboardTextCarriesItsOffsets)
{
    struct Row {
        QString base;
        int startHtml, endHtml, startFragment, endFragment, length;
    };
    // Without a base the header takes 105 characters, then 36 lead to the fragment at 141, its 3
    // end at 144, and 36 more reach the end at 180. The base u adds a line of 13, SourceURL: plus
    // u plus CR LF, so each number grows by 13. EndHTML equals the whole length.
    for (const Row &row : {Row{QString(), 105, 180, 141, 144, 180}, Row{QStringLiteral("u"), 118, 193, 154, 157, 193}}) {
        vbase::qz_comptr<IJSApiCefDragData> data = engineData();
        data->SetFragmentText(QStringLiteral("abc"));
        data->SetFragmentHtml(QStringLiteral("abc"));
        if (!row.base.isEmpty())
            data->SetFragmentBaseURL(row.base);
        std::unique_ptr<QMimeData> mime(dragDataToMimeData(data.get()));
        const QString html = mime->html();
        EXPECT_EQ(mime->text(), QStringLiteral("abc"));
        EXPECT_EQ(html.size(), row.length);
        EXPECT_EQ(headerNumber(html, QStringLiteral("StartHTML:")), row.startHtml);
        EXPECT_EQ(headerNumber(html, QStringLiteral("EndHTML:")), row.endHtml);
        EXPECT_EQ(headerNumber(html, QStringLiteral("StartFragment:")), row.startFragment);
        EXPECT_EQ(headerNumber(html, QStringLiteral("EndFragment:")), row.endFragment);
        EXPECT_EQ(html.mid(row.startFragment, 3), QStringLiteral("abc"));
        // Seven zeros plus three digits: the numbers are padded to ten places, so filling them in
        // does not shift the text they point into.
        EXPECT_TRUE(html.contains(QStringLiteral("StartHTML:0000000") + QString::number(row.startHtml)));
        EXPECT_FALSE(mime->hasFormat(QStringLiteral("text/x-moz-url")));
        // And back: the same fragment and base come out.
        const vxosr::HtmlFragment back = vxosr::parseHtmlFragment(html);
        EXPECT_EQ(back.fragment, QStringLiteral("abc"));
        // The base is cut at the line feed, so the carriage return before it stays: u comes back
        // as u followed by CR.
        EXPECT_EQ(back.baseUrl, row.base.isEmpty() ? QString() : row.base + QLatin1Char('\r'));
    }
}

struct ParseCase {
    const char *name;
    QString html;
    QString fragment;
    QString base;
};
// A fragment is found through the comment markers or through numeric offsets. In Offsets the two
// header lines take 17 and 15 characters and twelve x follow, so ab stands at 44 to 46; in
// OffsetsSpaces the lines take 19 and 16, then 7 spaces and 4 x lead to 46. A missing, reversed,
// negative, unparsable or too large bound gives an empty fragment, not a clipped one. A start
// marker runs to the next >, so text inside it is skipped.
const ParseCase kParse[] = {
    {"Markers", QStringLiteral("<body><!--StartFragment--><b>x</b><!--EndFragment--></body>"), QStringLiteral("<b>x</b>"), {}},
    {"MarkerWithText", QStringLiteral("<!--StartFragment foo>ab<!--EndFragment-->"), QStringLiteral("ab"), {}},
    {"NoEndMarker", QStringLiteral("<!--StartFragment-->ab"), {}, {}},
    {"NoCloseOfMarker", QStringLiteral("<!--StartFragment"), {}, {}},
    {"EndBeforeStart", QStringLiteral("<!--EndFragment--><!--StartFragment-->ab"), {}, {}},
    {"Offsets", QStringLiteral("StartFragment:44\nEndFragment:46\nxxxxxxxxxxxxab"), QStringLiteral("ab"), {}},
    {"OffsetsSpaces", QStringLiteral("StartFragment: 46 \nEndFragment: 48\n       xxxxab"), QStringLiteral("ab"), {}},
    {"OffsetPastText", QStringLiteral("StartFragment:0\nEndFragment:999\n"), {}, {}},
    {"NegativeOffset", QStringLiteral("StartFragment:-4\nEndFragment:2\n"), {}, {}},
    {"EndOffsetBeforeStart", QStringLiteral("StartFragment:9\nEndFragment:3\nabcdefghij"), {}, {}},
    {"OffsetNotANumber", QStringLiteral("StartFragment:x\nEndFragment:3\n"), {}, {}},
    {"NoEndLabel", QStringLiteral("StartFragment:1\n"), {}, {}},
    {"SourceUrl", QStringLiteral("SourceURL:https://a.test/\r\n<!--StartFragment-->z<!--EndFragment-->"), QStringLiteral("z"),
     QStringLiteral("https://a.test/\r")},
    {"SourceUrlWithoutLineEnd", QStringLiteral("SourceURL:https://a.test/"), {}, {}},
    {"Nothing", QStringLiteral("<p>plain</p>"), {}, {}},
};

class HtmlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HtmlParse, Table)
{
    const vxosr::HtmlFragment out = vxosr::parseHtmlFragment(GetParam().html);
    EXPECT_EQ(out.fragment, GetParam().fragment);
    EXPECT_EQ(out.baseUrl, GetParam().base);
}

// The row names become test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(All, HtmlParse, ::testing::ValuesIn(kParse),
                         [](const ::testing::TestParamInfo<ParseCase> &i) { return std::string(i.param.name); });

TEST_F(DragData, MimeFormatsBecomeEngineDragData)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ünïcode file.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QMimeData mime;
    mime.setText(QStringLiteral("plain ✓"));
    mime.setData(QStringLiteral("application/x-other"), QByteArray("ignored"));
    // The list mixes a local file and a web address: only the file reaches files, and linkUrl
    // comes from text/x-moz-url below.
    mime.setUrls({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://web.test/page"))});
    const QString link = QStringLiteral("https://web.test/ä\nTitel ✓");
    // UTF-16 as raw bytes, two for each code unit, without a byte order mark.
    mime.setData(QStringLiteral("text/x-moz-url"),
                 QByteArray(reinterpret_cast<const char *>(link.utf16()), link.size() * 2));
    mime.setHtml(QStringLiteral("<html><!--StartFragment--><b>ü</b><!--EndFragment--></html>"));
    bool accepted = false;
    const hostsim::DragDataContents c = fromMime(mime, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(c.text, QStringLiteral("plain ✓"));
    EXPECT_EQ(c.linkUrl, QStringLiteral("https://web.test/ä"));
    EXPECT_EQ(c.linkTitle, QStringLiteral("Titel ✓"));
    EXPECT_EQ(c.html, QStringLiteral("<b>ü</b>"));
    EXPECT_EQ(c.files, QStringList{path});
    EXPECT_EQ(c.displayNames, QStringList{QStringLiteral("ünïcode file.txt")});
}

TEST_F(DragData, MozUrlEncodings)
{
    struct Row {
        QByteArray bytes;
        bool link;
        QString url, title;
    };
    const QString twoLines = QStringLiteral("https://x.test/é\nT");
    const QString threeLines = QStringLiteral("a\nb\nc");
    // Two lines, address and title, make a link in either encoding; three lines, no bytes or a
    // stray zero byte do not. The last row passes its length because the zero byte would otherwise
    // end the string.
    const Row rows[] = {
        {QByteArray(reinterpret_cast<const char *>(twoLines.utf16()), twoLines.size() * 2), true,
         QStringLiteral("https://x.test/é"), QStringLiteral("T")},
        {twoLines.toUtf8(), true, QStringLiteral("https://x.test/é"), QStringLiteral("T")},  // as the other direction writes
        {QByteArray(reinterpret_cast<const char *>(threeLines.utf16()), threeLines.size() * 2), false, {}, {}},
        {threeLines.toUtf8(), false, {}, {}},
        {QByteArray(), false, {}, {}},
        {QByteArray("a\nb\0", 4), false, {}, {}},
    };
    for (const Row &row : rows) {
        QMimeData mime;
        mime.setData(QStringLiteral("text/x-moz-url"), row.bytes);
        bool accepted = false;
        const hostsim::DragDataContents c = fromMime(mime, &accepted);
        // Accepted even where no link can be read: the format's presence decides, not its
        // contents.
        EXPECT_TRUE(accepted);
        EXPECT_EQ(c.linkUrl, row.url) << row.bytes.toHex().constData();
        EXPECT_EQ(c.linkTitle, row.title);
        EXPECT_EQ(vxosr::parseMozUrl(row.bytes).ok, row.link);
    }
}

TEST_F(DragData, RefusalsAndTheLinkOutward)
{
    QMimeData other;
    other.setData(QStringLiteral("application/x-other"), QByteArray("x"));
    // Starts true so that the false must come from the call.
    bool accepted = true;
    fromMime(other, &accepted);
    EXPECT_FALSE(accepted);
    vbase::qz_comptr<IJSApiCefDragData> data;
    EXPECT_FALSE(VxCefOsrView::mimeDataToDragData(nullptr, data));
    EXPECT_TRUE(data);  // made all the same

    data->SetLinkURL(QStringLiteral("https://l.test/ö"));
    data->SetLinkTitle(QStringLiteral("Ö"));
    std::unique_ptr<QMimeData> mime(dragDataToMimeData(data.get()));
    // Address and title go out as two UTF-8 lines, the form that MozUrlEncodings reads back.
    EXPECT_EQ(mime->data(QStringLiteral("text/x-moz-url")), QStringLiteral("https://l.test/ö\nÖ").toUtf8());
    std::unique_ptr<QMimeData> empty(dragDataToMimeData(engineData().get()));
    EXPECT_TRUE(empty->formats().isEmpty());
}

TEST(DragMapping, OperationsActionsAndCursors)
{
    // 17 is 1 + 16, copy and move. In 2 | 4 | 8 only the link bit 2 has a drop action; 4 and 8 add
    // nothing.
    EXPECT_EQ(dragOperationsToDropActions(JSApiCef::DragOperationsMask(17)), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(dragOperationsToDropActions(JSApiCef::DragOperationsMask(2 | 4 | 8)), Qt::DropActions(Qt::LinkAction));
    EXPECT_EQ(dragOperationsToDropActions(JSApiCef::DRAG_OPERATION_NONE), Qt::DropActions());
    EXPECT_EQ(dropActionToDragOperation(Qt::CopyAction), JSApiCef::DRAG_OPERATION_COPY);
    EXPECT_EQ(dropActionToDragOperation(Qt::MoveAction), JSApiCef::DRAG_OPERATION_MOVE);
    EXPECT_EQ(dropActionToDragOperation(Qt::LinkAction), JSApiCef::DRAG_OPERATION_LINK);
    EXPECT_EQ(dropActionToDragOperation(Qt::IgnoreAction), JSApiCef::DRAG_OPERATION_NONE);
    const std::pair<int, Qt::CursorShape> cursors[] = {
        {0, Qt::ArrowCursor}, {1, Qt::CrossCursor}, {2, Qt::PointingHandCursor}, {3, Qt::IBeamCursor},
        {4, Qt::WaitCursor}, {5, Qt::WhatsThisCursor}, {6, Qt::ArrowCursor}, {38, Qt::ForbiddenCursor},
        {41, Qt::OpenHandCursor}, {42, Qt::ClosedHandCursor}, {-1, Qt::ArrowCursor}};
    for (const auto &c : cursors)
        EXPECT_EQ(cursorTypeToShape(c.first), c.second) << c.first;
    EXPECT_EQ(dragOperationToCursorShape(1), Qt::DragCopyCursor);
    EXPECT_EQ(dragOperationToCursorShape(2), Qt::DragLinkCursor);
    EXPECT_EQ(dragOperationToCursorShape(16), Qt::DragMoveCursor);
    // Two operations at once have no single cursor, so 17 gives the arrow although 1 and 16 each
    // have one.
    EXPECT_EQ(dragOperationToCursorShape(17), Qt::ArrowCursor);
    for (const char *f : {"text/plain", "text/html", "text/uri-list", "text/x-moz-url"})
        EXPECT_TRUE(VxCefOsrView::isAcceptedMimeFormat(QString::fromLatin1(f)));
    // Format names are matched with their letter case.
    EXPECT_FALSE(VxCefOsrView::isAcceptedMimeFormat(QStringLiteral("TEXT/PLAIN")));
}

TEST(DragMapping, LocalPaths)
{
    EXPECT_TRUE(vxosr::isAcceptableLocalPath(QStringLiteral("/tmp/a b.txt")));
    // Refused are an empty or relative path, both spellings of a network share, a web address, a
    // Qt resource path and a path with a zero character, which C file functions would cut to
    // /tmp/a.
    for (const QString &bad : {QString(), QStringLiteral("relative.txt"), QStringLiteral("//server/share/x"),
                               QStringLiteral("\\\\server\\share"), QStringLiteral("https://a.test/x"), QStringLiteral(":/qrc/x"),
                               QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b")})
        EXPECT_FALSE(vxosr::isAcceptableLocalPath(bad)) << bad.toStdString();
}

} // namespace
