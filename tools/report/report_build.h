// A run's record summed up for the report page: totals per station,
// response-time statistics and distribution, passes, the link's timeline
// and the charted values, thinned out into time buckets where a point per
// event would not be seen.
#pragma once

#include "tools/report/report_record.h"

#include <QJsonObject>

namespace velmora_host {

// Above this many points a series is shown per time bucket instead.
constexpr int kMaxPointsPerSeries = 20000;
// About how many buckets a thinned series has.
constexpr int kBucketsPerRun = 1500;

// The fraction q (0..1) of sorted values, by the nearest rank.
double Quantile(const QVector<float> &sorted, double q);

// The report's data, as the page reads it and a reader can check it.
QJsonObject ReportData(const RunRecord &record);

// The page: one HTML file with the chart library, the page's script and
// style and the data inlined; nothing is fetched when it opens.
QByteArray ReportPage(const QJsonObject &data);

// Writes the page to `path`; fails with kExitUsage when the chart library
// is missing from this build or the file cannot be written.
void WriteReport(const QString &path, const QJsonObject &data);

// Fails with kExitUsage, before a run starts, when this build has no chart library.
void CheckChartLibrary(const QString &option);

}  // namespace velmora_host
