// The simulated engine's print to PDF: a small, valid PDF of its own, written
// under a temporary name and renamed into place.

#include "hostsim/pdf_print.h"

#include "hostsim/engine_browser.h"
#include "hostsim/testing_browser.h"
#include "platform/bounded_records.h"

#include <QFile>
#include <QVector>
#include <QtGlobal>

#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

namespace hostsim {
namespace engine {

namespace {

// What all prints share, guarded by mutex: the printing thread adds records, engine tasks update
// them later, and the functions at the end read or clear them in between. nextIndex is never set
// back, so an index stays unique even after its record is gone.
struct PdfState {
    std::mutex mutex;
    PdfPrintOutcome outcome = PdfPrintOutcome::Written;
    QVector<PdfPrintRecord> records;
    int nextIndex = 0;   // index of the next record ever made
    int firstIndex = 0;  // index of records.front()
};

PdfState &state()
{
    static PdfState s;
    return s;
}

// Returns an index that stays valid while the record's position shifts: firstIndex moves on by as
// many records as were dropped. With firstIndex 3, the record of index 5 sits at position 2.
int addRecord(PdfPrintRecord record)
{
    PdfState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.records.push_back(std::move(record));
    const int before = s.records.size();
    records::keepNewest(s.records);
    s.firstIndex += before - s.records.size();
    return s.nextIndex++;
}

// Runs f while the lock is held, so f must not call anything that takes the same mutex. A record
// dropped or cleared meanwhile gives a position below 0, and its late update is skipped.
template <class F>
void updatePdfRecord(int index, F &&f)
{
    PdfState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int at = index - s.firstIndex;
    if (at >= 0 && at < s.records.size())
        f(s.records[at]);
}

// Microns to points, rounded; A4 when the size is not given.
void pageSizePoints(const JSApiPdfPrintSettings &settings, int *width, int *height)
{
    // A page of 210000 x 297000 microns comes to 595.28 x 841.89 and so 595 x 842, the same as
    // this default. One side of zero or less is enough to replace both.
    if (settings.pageWidth <= 0 || settings.pageHeight <= 0) {
        *width = 595;
        *height = 842;
    } else {
        // PDF viewers take pages of 1 to 14400 points a side.
        *width = qBound(1, qRound(settings.pageWidth * 72.0 / 25400.0), 14400);
        *height = qBound(1, qRound(settings.pageHeight * 72.0 / 25400.0), 14400);
    }
    // Swapped last, so that it turns the default page too: landscape A4 is 842 x 595.
    if (settings.landscape)
        std::swap(*width, *height);
}

// A literal string of the standard font's Latin characters; anything else
// shows as '?'.
QByteArray pdfString(const QString &text)
{
    QByteArray out("(");
    for (const QChar c : text) {
        // Goes by UTF-16 unit, so a character outside the basic plane becomes two '?'. Parentheses
        // and backslashes are escaped because a bare one could end the string early or change what
        // follows it.
        const ushort u = c.unicode();
        if (u == '(' || u == ')' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            out += '?';
        }
    }
    out += ')';
    return out;
}

bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    // The temporary file sits beside the target because rename cannot cross file systems.
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The flush makes an error in writing buffered bytes show up here, before the old target is
    // replaced.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // rename(2) replaces the target in one step, so the path never holds a
    // partial file.
    if (!written || std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace

QByteArray makePdf(int widthPt, int heightPt, const QString &title)
{
    // The baseline lies 72 points below the top edge, 770 on an 842 point page, and never lower
    // than 18 points from the bottom.
    const QByteArray content = "BT /F1 18 Tf 72 " + QByteArray::number(qMax(heightPt - 72, 18)) + " Td "
                               + pdfString(title) + " Tj ET\n";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(widthPt) + ' '
            + QByteArray::number(heightPt) + "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    const int count = int(std::size(objects));
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QVector<int> offsets;
    for (int i = 0; i < count; ++i) {
        // The cross-reference table needs the byte position of each object. The header takes 15
        // bytes, so object 1 starts at 15.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(count + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the ten padded digits and the space before the
    // newline.
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(count + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void printToPdf(int browserId, const QString &title, const QString &path, const JSApiPdfPrintSettings &settings,
                IJSApiCefPdfPrintCallback *callback)
{
    // The outcome is fixed when the print starts; a later setPdfPrintOutcome only affects later
    // prints.
    PdfPrintOutcome outcome;
    {
        PdfState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        outcome = s.outcome;
    }
    PdfPrintRecord record;
    record.browserId = browserId;
    record.path = path;
    record.settings = settings;
    record.hadCallback = callback != nullptr;
    const int index = addRecord(record);

    int width = 0;
    int height = 0;
    pageSizePoints(settings, &width, &height);
    qz_stdptr<IJSApiCefPdfPrintCallback> held(callback);
    // The file is written on one engine thread and the answer given on another, always in that
    // order. Outcomes that write nothing leave ok false.
    postToEngine(5, [=, held = std::move(held)]() mutable {
        bool ok = false;
        if (outcome == PdfPrintOutcome::Written || outcome == PdfPrintOutcome::AnsweredTwice)
            ok = writeInPlace(path, makePdf(width, height, title));
        updatePdfRecord(index, [&](PdfPrintRecord &r) { r.written = ok; });
        if (outcome == PdfPrintOutcome::ClosedDuringPrint)
            return;  // the reference goes with this task
        // The reference travels on to thread 0 and is dropped there once told.
        postToEngine(0, [=, held = std::move(held)]() mutable {
            if (!held)
                return;
            const int times = outcome == PdfPrintOutcome::AnsweredTwice ? 2 : 1;
            for (int i = 0; i < times; ++i) {
                held->OnPdfPrintFinished(path, ok);
                // Counted after the call returns, so a callback that looks at the records does not
                // yet see its own answer. Without a callback nothing is counted.
                updatePdfRecord(index, [](PdfPrintRecord &r) { ++r.answers; });
            }
            held = nullptr;
        });
    });
}

// Only the outcome goes back to its default; the records stay until clearPdfPrintRecords.
void resetPdfPrint()
{
    PdfState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.outcome = PdfPrintOutcome::Written;
}

} // namespace engine

void setPdfPrintOutcome(PdfPrintOutcome outcome)
{
    engine::PdfState &s = engine::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.outcome = outcome;
}

QVector<PdfPrintRecord> pdfPrintRecords()
{
    engine::PdfState &s = engine::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return records::ownCopy(s.records);
}

void clearPdfPrintRecords()
{
    engine::PdfState &s = engine::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Moving firstIndex up to nextIndex makes prints still running miss the cleared records
    // instead of touching newer ones.
    s.firstIndex = s.nextIndex;
    s.records.clear();
}

} // namespace hostsim
