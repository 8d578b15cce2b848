// What a commissioning report inlines: the chart library (uPlot, fetched
// with npm when velmora-host was built) and the page's own script and style.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora_report {

QByteArray ChartScript();   // uPlot's minified script; empty when it could not be fetched
QByteArray ChartStyle();    // uPlot's minified style
QByteArray ChartLicence();  // uPlot's licence notice
QString ChartLibraryVersion();
// Why the chart library is missing; empty when it is there.
QString ChartLibraryMissing();

QByteArray PageScript();  // the page's script: tables and charts from the report's data
QByteArray PageStyle();

}  // namespace velmora_report
