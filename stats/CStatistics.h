#pragma once
#include <QTimer>
#include <QWidget>

#include "core/TagRead.h"
#include "stats/ReadStatistics.h"

class QChart;
class QChartView;

// The Statistics tab: reads per second of each antenna over the last minute
// and the RSSI histogram of the distinct tags, from the EPC GEN2 page's reads.
// The charts are redrawn once a second while the tab is shown; a read only
// updates the counts, so a run does not slow down for the charts.
class CStatistics : public QWidget {
    Q_OBJECT
public:
    explicit CStatistics(int languageFlag, QWidget *parent = nullptr);

    void onTagSighted(int tagIndex, const TagRead &read);
    void clear();
    // Redraws both charts from the counts, as of wall-clock time nowMs.
    void refresh(std::int64_t nowMs);

    QChart *readsChart() const;
    QChart *rssiChart() const;
    const ReadStatistics &statistics() const { return statistics_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int language_;
    void refreshReads(std::int64_t nowMs);
    void refreshRssi();

    ReadStatistics statistics_;
    QChartView *readsView_;
    QChartView *rssiView_;
    QTimer redraw_;
};
