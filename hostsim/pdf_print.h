#pragma once
// The simulated engine's print to PDF (testing_browser.h).

#include "hostapi/cef_client.h"
#include "hostapi/cef_records.h"
#include "base/qz_comptr.h"

#include <QByteArray>
#include <QString>

namespace hostsim {
namespace engine {

// Starts a print of the page with this title; the callback may be null.
void printToPdf(int browserId, const QString &title, const QString &path, const JSApiPdfPrintSettings &settings,
                IJSApiCefPdfPrintCallback *callback);

// The file's bytes: a PDF 1.4 document of one page of widthPt x heightPt
// points showing the title.
QByteArray makePdf(int widthPt, int heightPt, const QString &title);

void resetPdfPrint();

} // namespace engine
} // namespace hostsim
