// Rendering reports with headless Chromium, and reading what it drew.
#include "tests/tools/report/browser.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace report_test {
namespace {

// Two minutes bound the wait for the exit once the browser runs; waiting for the start has Qt's
// own default limit.
constexpr int kBrowserWaitMs = 120000;
constexpr int kColourSpread = 80;  // max - min channel: what grey, black and pale fills stay below

}  // namespace

QString ChromiumPath() {
    const QString path = "/usr/bin/chromium";
    return QFile::exists(path) ? path : QString();
}

QStringList ChromiumFlags(const QString &profileDir) {
    QStringList flags{
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--user-data-dir=" + profileDir,
        // Every host name fails: a page that fetched anything would show it.
        "--host-resolver-rules=MAP * ~NOTFOUND", "--hide-scrollbars", "--force-device-scale-factor=1",
        QString("--window-size=%1,%2").arg(kPageWidth).arg(kPageHeight),
        // Virtual time: the page's timers run as soon as nothing else is to do.
        "--virtual-time-budget=30000"};
    if (geteuid() == 0) flags << "--no-sandbox";
    return flags;
}

// The output comes back even when the run failed, so callers have to look at `ok`, which is always
// written and must not be null.
QString RunChromium(const QString &page, const QStringList &extra, const QString &profileDir, bool *ok) {
    QProcess browser;
    browser.setProgram(ChromiumPath());
    browser.setArguments(ChromiumFlags(profileDir) + extra + QStringList{"file://" + page});
    browser.start();
    *ok = browser.waitForStarted() && browser.waitForFinished(kBrowserWaitMs) &&
          browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0;
    // After a timeout the browser still runs; it is killed and waited for here, so that no process
    // outlives the QProcess. A browser that never started is already NotRunning and skips this.
    if (browser.state() != QProcess::NotRunning) {
        browser.kill();
        browser.waitForFinished();
    }
    return QString::fromUtf8(browser.readAllStandardOutput());
}

QList<Chart> ChartsOfDom(const QString &dom) {
    // data-chart has to stand before data-box in the tag, and the box takes whole, unsigned
    // numbers only; a figure with a fractional box is not matched and gives no chart.
    static const QRegularExpression figure(
        "<figure[^>]*data-chart=\"([^\"]+)\"[^>]*data-box=\"(\\d+),(\\d+),(\\d+),(\\d+)\"[^>]*>");
    // Runs over the matched opening tag alone, so attributes of elements inside the figure stay
    // out. The box itself lands in the map too, under "box".
    static const QRegularExpression attribute(" data-([a-z-]+)=\"([^\"]*)\"");
    QList<Chart> charts;
    for (auto it = figure.globalMatch(dom); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        Chart chart{match.captured(1),
                    QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                          match.captured(5).toInt()),
                    {}};
        for (auto a = attribute.globalMatch(match.captured(0)); a.hasNext();) {
            const QRegularExpressionMatch found = a.next();
            QString value = found.captured(2);
            // "&amp;" is decoded last: "&amp;lt;" must end as the text "&lt;", which an earlier
            // decoding would turn into "<".
            value.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
            chart.data[found.captured(1)] = value;
        }
        charts << chart;
    }
    return charts;
}

// The pixels of the PNG inside `box` for which `counts` holds.
template <typename Test>
int CountPixels(const QString &pngPath, const QRect &box, Test counts) {
    const QImage image(pngPath);
    // Clipping keeps pixel() within the image. A PNG that cannot be read has an empty rect, so the
    // loops do not run and the count is 0.
    const QRect inside = box.intersected(image.rect());
    int found = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) found += counts(image.pixel(x, y)) ? 1 : 0;
    return found;
}

int ColouredPixels(const QString &pngPath, const QRect &box) {
    return CountPixels(pngPath, box, [](QRgb pixel) {
        const int high = qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel)));
        const int low = qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel)));
        // (200,120,90) spreads over 110 and counts; a pale (230,225,210) spreads over 20 and does
        // not.
        return high - low >= kColourSpread;
    });
}

QJsonObject ReportDataOf(const QString &page) {
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // Compared byte for byte, so the page must write this tag with the same attributes in the same
    // order.
    const QByteArray open = "<script type=\"application/json\" id=\"report-data\">";
    const int from = bytes.indexOf(open);
    if (from < 0) return {};
    const int start = from + open.size();
    // The data ends at the first "</script>", so the JSON must not hold that text itself. Bytes
    // that do not parse give an empty object, as a missing element does.
    return QJsonDocument::fromJson(bytes.mid(start, bytes.indexOf("</script>", start) - start)).object();
}

RenderedPage RenderReport(const QString &page, const QString &profileDir, const QString &screenshot) {
    RenderedPage rendered;
    rendered.dom = RunChromium(page, {"--dump-dom"}, profileDir, &rendered.ran);
    static const QRegularExpression body("<body[^>]* data-state=\"([^\"]*)\"");
    // Without a match the capture is empty, and so is the state.
    rendered.state = body.match(rendered.dom).captured(1);
    QString text = rendered.dom;
    // The head, the data and the scripts are no text that a reader sees.
    text.remove(QRegularExpression("<head>.*?</head>", QRegularExpression::DotMatchesEverythingOption));
    // Scripts and styles go out with their content before the bare tags do; afterwards nothing
    // would tell their code from text.
    text.remove(
        QRegularExpression("<script[^>]*>.*?</script>", QRegularExpression::DotMatchesEverythingOption));
    text.remove(
        QRegularExpression("<style[^>]*>.*?</style>", QRegularExpression::DotMatchesEverythingOption));
    // A space in place of each tag keeps neighbouring cells apart: "<td>a</td><td>b</td>" reads "a
    // b", not "ab".
    text.replace(QRegularExpression("<[^>]*>"), " ");
    // Decoded only after the tags are gone, or a visible "&lt;b&gt;" would be taken out as a tag.
    text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
    rendered.text = text.simplified();
    rendered.charts = ChartsOfDom(rendered.dom);
    if (!screenshot.isEmpty()) {
        // The shot is a second run that loads the page again, with a profile directory of its own.
        RunChromium(page, {"--screenshot=" + screenshot}, profileDir + "-shot", &rendered.shot);
        rendered.shot = rendered.shot && QFile::exists(screenshot);
    }
    return rendered;
}

int PixelsOfColour(const QString &pngPath, const QRect &box, QRgb colour, int tolerance) {
    // The limit is inclusive and alpha is ignored: with tolerance 8, a channel of 100 accepts 92
    // to 108.
    return CountPixels(pngPath, box, [colour, tolerance](QRgb pixel) {
        return qAbs(qRed(pixel) - qRed(colour)) <= tolerance &&
               qAbs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
               qAbs(qBlue(pixel) - qBlue(colour)) <= tolerance;
    });
}

}  // namespace report_test
