// Headless Chromium as the report tests run it: a page rendered offline into
// a screenshot and into its DOM after the scripts ran, and the charts found
// in both.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

namespace report_test {

constexpr int kPageWidth = 1280;
constexpr int kPageHeight = 6000;  // tall enough for every chart of the reports tested

// Debian's Chromium; empty when it is not installed.
QString ChromiumPath();

// The flags of every run: headless, nothing fetched or synced, a new empty
// profile in `profileDir`, no sandbox only when running as root (Chromium
// refuses to start as root with it).
QStringList ChromiumFlags(const QString &profileDir);

// Runs Chromium on the page with extra flags; returns its stdout, and
// `ok` false when it did not end well in time.
QString RunChromium(const QString &page, const QStringList &extra, const QString &profileDir, bool *ok);

struct Chart {
    QString name;                 // the figure's data-chart
    QRect box;                    // its plot area in page pixels
    QMap<QString, QString> data;  // every data-* attribute of the figure, by its name after "data-"
};

// The charts of a dumped DOM, by their figures' data-box.
QList<Chart> ChartsOfDom(const QString &dom);

// Pixels of the PNG inside `box` that are coloured (not white, grey or
// black): what a chart's series draw, not its axes and grid.
int ColouredPixels(const QString &pngPath, const QRect &box);

// Pixels of the PNG inside `box` within `tolerance` of a colour in every channel.
int PixelsOfColour(const QString &pngPath, const QRect &box, QRgb colour, int tolerance);

// The JSON that a report page carries in its #report-data script element;
// empty when the file is no report.
QJsonObject ReportDataOf(const QString &page);

// A report rendered offline: the body's data-state after its script ran
// ("rendered", or the error), the page's visible text and its charts.
struct RenderedPage {
    bool ran = false;  // Chromium ended well
    QString state;
    QString text;  // the DOM with its tags taken out, white space as single spaces
    QString dom;
    QList<Chart> charts;
    bool shot = false;  // the screenshot was taken
};
// With `screenshot`, the page is also shot into that PNG (kPageWidth x kPageHeight).
RenderedPage RenderReport(const QString &page, const QString &profileDir,
                          const QString &screenshot = QString());

}  // namespace report_test
