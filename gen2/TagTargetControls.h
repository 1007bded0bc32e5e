#pragma once
#include <QObject>
#include <functional>

#include "core/TagTarget.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;
class ReaderSession;

// The target of the EPC GEN2 page's single-tag operations, shown beside them
// (label tagTarget, the EPC shortened in the middle so that its end, where
// tags of one batch differ, stays in view; whole in the tooltip): selecting a
// row of the tag list makes its tag the target; "Any tag" (anyTag) and the
// page's Clear go back to whichever tag the reader picks and take the row's
// selection away; "Locate" (locate) asks for locating the target. Emptying
// the list, as a new run does, keeps the target: the operator aims at a tag,
// not at a row.
class TagTargetControls : public QObject {
    Q_OBJECT
public:
    // identityOfRow gives the EPC of a row of the list.
    TagTargetControls(ReaderSession &session, QWidget *page, QTableWidget *list,
                      std::function<std::vector<std::uint8_t>(int row)> identityOfRow);

    const TagTarget &target() const { return target_; }
    void setTarget(TagTarget target);
    // Shows the target; Locate runs the reader, so it waits for a target and a connected session.
    void show();

signals:
    void locateAsked();

private:
    void rowSelected();
    void clear();

    ReaderSession &session_;
    QTableWidget *list_;
    std::function<std::vector<std::uint8_t>(int)> identityOfRow_;
    QLabel *label_;
    QPushButton *anyTag_;
    QPushButton *locate_;
    TagTarget target_;
};
