/*
 * Shows two live charts side by side: reads per second as one line per antenna, and a histogram of
 * signal strength over distinct tags. Sightings are only recorded in statistics_ as they arrive;
 * drawing happens separately in refresh, which pulls the current figures and updates both charts.
 * A timer drives refresh while the widget is visible. The constructor builds the axes and the
 * single bar series, and the refresh functions later find them by position and cast them, so the
 * kind and order of what it adds must stay in step with them.
 */
#include "stats/CStatistics.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "core/Language.h"

namespace {
constexpr int kRedrawMs = 1000;

// Zero selects Chinese and any other flag English. Both literals are read as UTF-8.
QString pick(int languageFlag, const char *chinese, const char *english)
{
    return QString::fromUtf8(languageFlag == 0 ? chinese : english);
}

QString antennaName(int antenna, int languageFlag)
{
    if (antenna == ReadStatistics::kUnknownAntenna)
        return pick(languageFlag, "天线未知", "Antenna unknown");
    return pick(languageFlag, "天线 %1", "Antenna %1").arg(antenna);
}

// Returned without a parent; the chart takes ownership when the axis is added to it.
QValueAxis *valueAxis(const QString &title)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// The view takes ownership of the chart, and the parent widget owns the view.
QChartView *chartView(QChart *chart, QWidget *parent)
{
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// Counts are whole numbers: round ticks from 0 with a little head-room above the largest.
void setCountRange(QAbstractAxis *axis, int largest)
{
    // The cast is unchecked, so the axis passed in must be a QValueAxis. A largest count of 50
    // gives an upper end of 55, and 0 gives 5, so an empty chart still has a usable scale;
    // applyNiceNumbers then rounds the range.
    auto *counts = static_cast<QValueAxis *>(axis);
    counts->setRange(0, std::max(5, largest + std::max(1, largest / 10)));
    counts->applyNiceNumbers();
}
// The comparison is strict: 14 labels still lie flat and 15 stand upright.
constexpr int kUprightBinLabelsAbove = 14;
} // namespace

CStatistics::CStatistics(int languageFlag, QWidget *parent) : QWidget(parent), language_(languageFlag)
{
    auto *reads = new QChart;
    reads->setTitle(pick(language_, "每秒读取次数 (最近60秒)", "Reads per second (last 60 s)"));
    auto *secondsAxis = valueAxis(pick(language_, "秒", "s"));
    // Time runs from the past on the left to now at 0. Over 60 seconds, seven ticks fall 10
    // seconds apart.
    secondsAxis->setRange(-ReadStatistics::kSeconds, 0);
    secondsAxis->setTickCount(7);
    reads->addAxis(secondsAxis, Qt::AlignBottom);
    reads->addAxis(valueAxis(pick(language_, "次/秒", "reads/s")), Qt::AlignLeft);

    auto *rssi = new QChart;
    rssi->setTitle(pick(language_, "RSSI分布 (不同标签)", "RSSI of distinct tags"));
    auto *bins = new QBarCategoryAxis;
    bins->setTitleText(QStringLiteral("dBm"));
    QFont small = bins->labelsFont(); // one label per 3 dB bin: a small font keeps them whole
    small.setPointSizeF(small.pointSizeF() * 0.75);
    bins->setLabelsFont(small);
    rssi->addAxis(bins, Qt::AlignBottom);
    // Its labels are at least as wide as the "..." Qt Charts leaves room for, or a Chinese title is cut to "⋮".
    auto *tagCounts = valueAxis(pick(language_, "标签数", "tags"));
    tagCounts->setLabelFormat(QStringLiteral("&nbsp;&nbsp;%d")); // labels are rich text
    rssi->addAxis(tagCounts, Qt::AlignLeft);
    auto *histogram = new QBarSeries;
    histogram->append(new QBarSet(pick(language_, "标签", "Tags")));
    histogram->setBarWidth(0.9);
    // The series must be in the chart before axes can be attached to it.
    rssi->addSeries(histogram);
    histogram->attachAxis(bins);
    histogram->attachAxis(rssi->axes(Qt::Vertical).first());
    rssi->legend()->hide();

    // Both views must exist before the first refresh below, which reaches the charts through them.
    readsView_ = chartView(reads, this);
    rssiView_ = chartView(rssi, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(readsView_, 1);
    layout->addWidget(rssiView_, 1);

    // Only sets the interval; showEvent starts the timer.
    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, [this] { refresh(QDateTime::currentMSecsSinceEpoch()); });
    refresh(QDateTime::currentMSecsSinceEpoch());
}

QChart *CStatistics::readsChart() const { return readsView_->chart(); }
QChart *CStatistics::rssiChart() const { return rssiView_->chart(); }

void CStatistics::onTagSighted(int tagIndex, const TagRead &read)
{
    statistics_.read(tagIndex, read.antenna, read.rssiDbm, read.lastSeenMs());
}

// Redraws at once, so the old curves don't linger until the next timer tick.
void CStatistics::clear()
{
    statistics_.clear();
    refresh(QDateTime::currentMSecsSinceEpoch());
}

void CStatistics::refresh(std::int64_t nowMs)
{
    refreshReads(nowMs);
    refreshRssi();
}

void CStatistics::refreshReads(std::int64_t nowMs)
{
    QChart *chart = readsChart();
    const std::map<int, std::vector<int>> series = statistics_.readsPerSecond(nowMs);
    // One line per antenna, in port order; lines of antennas no longer counted go.
    QList<QAbstractSeries *> lines = chart->series();
    // removeSeries hands ownership back to the caller, hence the delete. Taking the line off the
    // local list as well keeps the index checks below valid.
    while (lines.size() > static_cast<int>(series.size())) {
        chart->removeSeries(lines.last());
        delete lines.takeLast();
    }
    int largest = 0;
    int index = 0;
    for (const auto &[antenna, reads] : series) {
        QLineSeries *line = nullptr;
        if (index < lines.size()) {
            line = static_cast<QLineSeries *>(lines[index]);
        } else {
            line = new QLineSeries;
            chart->addSeries(line);
            line->attachAxis(chart->axes(Qt::Horizontal).first());
            line->attachAxis(chart->axes(Qt::Vertical).first());
        }
        // Lines are reused by position, not by antenna, so the name is set on every refresh. If
        // antennas 1, 2, 3 become 1, 3, the second line turns from antenna 2 into antenna 3.
        line->setName(antennaName(antenna, language_));
        QList<QPointF> points;
        points.reserve(static_cast<int>(reads.size()));
        const int count = static_cast<int>(reads.size());
        for (int i = 0; i < count; ++i) {
            // With 60 entries, the first lands at x = -60 and the last at -1.
            points.append(QPointF(i - count, reads[i]));
            largest = std::max(largest, reads[i]);
        }
        // Swaps all points in one step, so the chart updates once per line instead of once per
        // point.
        line->replace(points);
        ++index;
    }
    setCountRange(chart->axes(Qt::Vertical).first(), largest);
}

void CStatistics::refreshRssi()
{
    QChart *chart = rssiChart();
    const std::vector<ReadStatistics::Bin> bins = statistics_.rssiHistogram();
    QStringList categories;
    QList<qreal> tags;
    int largest = 0;
    for (const ReadStatistics::Bin &bin : bins) {
        // Labels and counts are filled in the same pass, so bar i always belongs to category i.
        categories << QString::number(bin.lowDbm);
        tags << bin.tags;
        largest = std::max(largest, bin.tags);
    }
    auto *axis = static_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).first());
    // The labels are rebuilt only when the bins change, sparing the axis a new layout on every
    // tick.
    if (axis->categories() != categories) {
        axis->clear();
        axis->append(categories);
        // Up to a dozen bins have room side by side in the default window; more stand upright, whole.
        axis->setLabelsAngle(categories.size() > kUprightBinLabelsAbove ? -90 : 0);
    }
    auto *histogram = static_cast<QBarSeries *>(chart->series().first());
    QBarSet *set = histogram->barSets().first();
    // A different number of bins refills the whole set. With the same number, only bars whose
    // value changed are replaced, so an unchanged histogram triggers no updates.
    if (set->count() != tags.size()) {
        set->remove(0, set->count());
        set->append(tags);
    } else {
        for (int i = 0; i < tags.size(); ++i)
            if (set->at(i) != tags[i])
                set->replace(i, tags[i]);
    }
    setCountRange(chart->axes(Qt::Vertical).first(), largest);
}

void CStatistics::showEvent(QShowEvent *event)
{
    // The timer stands still while the widget is hidden, so the charts may be out of date; they
    // are brought up to now before the first tick.
    refresh(QDateTime::currentMSecsSinceEpoch());
    redraw_.start();
    QWidget::showEvent(event);
}

void CStatistics::hideEvent(QHideEvent *event)
{
    // Stops only the drawing. onTagSighted keeps recording, so nothing is missing when the widget
    // is shown again.
    redraw_.stop();
    QWidget::hideEvent(event);
}
