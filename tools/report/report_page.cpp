// The report as one HTML file: the chart library, the page's script and
// style and the data inlined, so that it opens offline.
#include "tools/report/report_build.h"

#include "tools/host/host_error.h"
#include "tools/report/report_assets.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace velmora_host {
namespace {

// JSON inside a script element: "<" only stands inside strings there, and
// as \u003c it can close no element.
QByteArray ScriptSafeJson(const QJsonObject &data) {
    return QJsonDocument(data).toJson(QJsonDocument::Compact).replace("<", "\\u003c");
}

QByteArray HtmlEscaped(const QByteArray &text) { return QString::fromUtf8(text).toHtmlEscaped().toUtf8(); }

}  // namespace

// An empty chart script decides; ChartLibraryMissing only supplies the reason for the message.
// `option` is what the user typed, so the message starts with it.
void CheckChartLibrary(const QString &option) {
    const QString missing = velmora_report::ChartLibraryMissing();
    if (velmora_report::ChartScript().isEmpty()) {
        Fail(kExitUsage, QString("%1: this velmora-host was built without the chart library uPlot (%2); "
                                 "build it again with npm and the npm registry at hand")
                             .arg(option, missing.isEmpty() ? QString("it was not fetched") : missing));
    }
}

// The order of the parts matters: inline scripts run as soon as they are parsed, so the main
// element and the data come before them, and the chart library before the page script.
QByteArray ReportPage(const QJsonObject &data) {
    const QByteArray version = velmora_report::ChartLibraryVersion().toUtf8();
    QByteArray page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    const QString title = data.value("title").toString();
    page += "<title>" +
            HtmlEscaped((title.isEmpty() ? QString("velmora commissioning report") : title).toUtf8()) +
            "</title>\n";
    // Styles and scripts go in unescaped, because HTML decodes no entities inside these elements.
    // The page's style follows the chart's, so at equal specificity its rules win.
    page += "<style>\n" + velmora_report::ChartStyle() + "\n</style>\n";
    page += "<style>\n" + velmora_report::PageStyle() + "\n</style>\n</head>\n<body>\n";
    page += "<main id=\"report\"><p>This report needs JavaScript to draw its tables and charts.</p></main>\n";
    page += "<footer><p>Charts drawn with uPlot " + version +
            ", inlined into this file; its licence:</p><pre>" + HtmlEscaped(velmora_report::ChartLicence()) +
            "</pre></footer>\n";
    page += "<script type=\"application/json\" id=\"report-data\">" + ScriptSafeJson(data) + "</script>\n";
    page += "<script>\n/*! uPlot " + version + ", MIT licence: see the footer */\n" +
            velmora_report::ChartScript() + "\n</script>\n";
    page += "<script>\n" + velmora_report::PageScript() + "\n</script>\n</body>\n</html>\n";
    return page;
}

// The library is checked before the file is opened. QSaveFile writes to a temporary file and puts
// it in place only on commit, so a failed run leaves an earlier report at this path as it was.
void WriteReport(const QString &path, const QJsonObject &data) {
    CheckChartLibrary("--report");
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // The result needs no check here: after a failed write, commit returns false.
        file.write(ReportPage(data));
        if (file.commit()) return;
    }
    // Reached when opening or committing failed; errorString tells which reason applied.
    Fail(kExitUsage, QString("%1: cannot be written: %2").arg(path, file.errorString()));
}

}  // namespace velmora_host
