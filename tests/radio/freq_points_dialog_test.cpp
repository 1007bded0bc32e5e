/*
 * Drives the dialog CFreqPoints with buttons, keys and mouse clicks, and checks the boxes of its
 * tree and what it leaves in the session. On opening, the dialog checks the points in
 * readerFreqPoints; Add writes the checked ones to freqPointSelection, while Cancel, Escape and
 * Enter leave that as it was. Each test gets a new ReaderSession whose selection is already 50 and
 * 60, so that both a change and its absence can be seen. Items are addressed by the numbers that
 * kRoot, group and point give, which the tree control maps to its widget items.
 */
#include <QPointer>
#include <memory>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "ui/DialogTemplate.h"
#include "core/ReaderSession.h"
#include "config/CFreqPoints.h"
#include "config/CMutiTreeCtrl.h"
#include "core/FreqPoints.h"

namespace {
using namespace FrequencyTree;

// The count is set apart from the entries, so it need not match them; slots after the given
// entries keep their default.
FreqPointList listOf(int count, std::initializer_list<int> entries)
{
    FreqPointList list;
    list.count = count;
    std::copy(entries.begin(), entries.end(), list.entries.begin());
    return list;
}

std::vector<int> checkedPoints(const CFreqPoints &dialog) { return CheckedPoints(dialog.tree()->tree()); }

// A shown dialog whose tree has the root and group "900" expanded.
struct OpenDialog {
    // Turns null when the dialog deletes itself, which lets closed() see the deletion and keeps
    // the destructor from closing a dead dialog.
    QPointer<CFreqPoints> dialog;
    // Declared after dialog, because its initialiser calls dialog->tree(). It does not turn null,
    // so it must not be used once the dialog has closed.
    CMutiTreeCtrl *tree;

    explicit OpenDialog(ReaderSession &session) : dialog(new CFreqPoints(session)), tree(dialog->tree())
    {
        // The mouse tests need a shown dialog and expanded parents: an item under a collapsed one
        // has no rectangle to click.
        dialog->show();
        tree->expandItem(tree->item(kRoot));
        tree->expandItem(tree->item(group(0)));
    }
    ~OpenDialog()
    {
        if (dialog)
            dialog->close();
        // Qt leaves deferred deletions to an event loop, and none runs here, so they are carried
        // out by hand before the session goes away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPoint boxOf(int item) const { return tree->checkBoxRect(tree->item(item)).center(); }
    // Shifted 20 pixels right of the row's middle, to hit the item's row but not its box.
    QPoint textOf(int item) const { return tree->visualItemRect(tree->item(item)).center() + QPoint(20, 0); }
    CheckState state(int item) const { return tree->checkState(tree->item(item)); }
    // Carries out a pending deletion first; without that the dialog would still exist right after
    // it was closed.
    bool closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }
};
} // namespace

class FreqPointsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

private slots:
    // Runs after the test's local dialogs are gone, so the session outlives the dialogs that refer
    // to it.
    void cleanup() { session_.reset(); }
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        session().freqPointSelection = listOf(2, {50, 60});
    }

    // The 200 is no valid point and is skipped, so {0, 200, 5} checks 0 and 5.
    void opensCollapsedWithTheReadersPointsChecked()
    {
        session().readerFreqPoints = listOf(3, {0, 200, 5});
        CFreqPoints dialog(session());
        const CMutiTreeCtrl *tree = dialog.tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("Frequency Point"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 31);
        for (int item = 0; item < tree->tree().size(); ++item)
            QVERIFY(!tree->item(item)->isExpanded());
        // Points are 0.25 apart from 900, so point 5 is 900 + 5 * 0.25 = 901.25; its index is also
        // kept as the item's user data.
        QCOMPARE(tree->item(point(5))->text(0), QString("901.25"));
        QCOMPARE(tree->item(point(5))->data(0, Qt::UserRole).toInt(), 5);
        QCOMPARE(checkedPoints(dialog), (std::vector<int>{0, 5}));
        QCOMPARE(tree->checkState(tree->item(kRoot)), NoCheckBox);
        // Point 5 is in group 5 / 4 = 1, whose other three points are unchecked.
        QCOMPARE(tree->checkState(tree->item(group(1))), PartlyChecked);
    }

    void opensCentredOnItsOwner()
    {
        QWidget owner;
        owner.setGeometry(50, 60, 700, 500);
        owner.show();
        CFreqPoints dialog(session(), &owner);
        dialog.show();
        QCOMPARE(dialog.parentWidget(), &owner);
        QVERIFY(dialog.isWindow());
        // One pixel is allowed, since the centre of an integer rectangle is rounded.
        QVERIFY((dialog.geometry().center() - owner.frameGeometry().center()).manhattanLength() <= 1);
    }

    // Point 90 is toggled before point 1, yet 1 is stored first: the order of the tree counts, not
    // that of the clicks.
    void addStoresTheCheckedPointsAscendingAndCloses()
    {
        OpenDialog open(session());
        open.tree->ToggleCheck(open.tree->item(point(90)));
        open.tree->ToggleCheck(open.tree->item(point(1)));
        QTest::mouseClick(RequiredControl<QPushButton>(open.dialog, CFreqPoints::kAdd), Qt::LeftButton);
        QVERIFY(open.closed());
        QCOMPARE(session().freqPointSelection.count, 2);
        QCOMPARE(session().freqPointSelection.entries[0], 1);
        QCOMPARE(session().freqPointSelection.entries[1], 90);
    }

    // Count 0 replaces the 2 that init set, so an empty choice is stored too and does not keep the
    // old one.
    void addWithNothingCheckedStoresCountZero()
    {
        OpenDialog open(session());
        open.dialog->Add();
        QCOMPARE(session().freqPointSelection.count, 0);
    }

    void closingWithoutAddKeepsTheSelection_data()
    {
        QTest::addColumn<int>("key"); // 0: the Cancel button
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void closingWithoutAddKeepsTheSelection()
    {
        QFETCH(int, key);
        OpenDialog open(session());
        // Checks four points, so that a wrongly performed Add would show as a changed selection.
        open.tree->ToggleCheck(open.tree->item(group(3)));
        if (key == 0) {
            QTest::mouseClick(RequiredControl<QPushButton>(open.dialog, CFreqPoints::kCancel), Qt::LeftButton);
        } else {
            RequiredControl<QPushButton>(open.dialog, CFreqPoints::kAdd)
                ->setFocus(); // Enter on Add still does not store
            QTest::keyClick(open.dialog, Qt::Key(key));
        }
        QVERIFY(open.closed());
        QCOMPARE(session().freqPointSelection.count, 2);
        QCOMPARE(session().freqPointSelection.entries[0], 50);
    }

    // Each dialog has its own tree, filled when it opens. The second Add replaces the whole list
    // with 10 and 30 and does not merge the first dialog's 20 into it.
    void theLastAddOfTwoOpenDialogsWins()
    {
        session().readerFreqPoints = listOf(1, {10});
        OpenDialog first(session());
        OpenDialog second(session());
        first.tree->ToggleCheck(first.tree->item(point(20)));
        second.tree->ToggleCheck(second.tree->item(point(30)));
        QCOMPARE(checkedPoints(*first.dialog), (std::vector<int>{10, 20}));
        QCOMPARE(checkedPoints(*second.dialog), (std::vector<int>{10, 30}));
        first.dialog->Add();
        second.dialog->Add();
        QCOMPARE(session().freqPointSelection.count, 2);
        QCOMPARE(session().freqPointSelection.entries[1], 30);
    }

    // A click on a group's box checks its four points; unchecking one of them afterwards turns the
    // group to partly checked, while the root never gets a state.
    void aClickOnTheBoxTogglesOnce()
    {
        OpenDialog open(session());
        QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, open.boxOf(group(0)));
        QCOMPARE(open.state(group(0)), Checked);
        QCOMPARE(checkedPoints(*open.dialog), (std::vector<int>{0, 1, 2, 3}));
        QCOMPARE(open.tree->currentItem(), open.tree->item(group(0))); // the press selects as usual

        QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, open.boxOf(point(2)));
        QCOMPARE(open.state(point(2)), Unchecked);
        QCOMPARE(open.state(group(0)), PartlyChecked);
        QCOMPARE(open.state(kRoot), NoCheckBox);
    }

    // Selecting and toggling are separate: beside the box only the current item changes.
    void aClickBesideTheBoxOnlySelects()
    {
        OpenDialog open(session());
        QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, open.textOf(point(1)));
        QCOMPARE(open.tree->currentItem(), open.tree->item(point(1)));
        QCOMPARE(open.state(point(1)), Unchecked);
        QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, open.boxOf(kRoot)); // the root has no box
        QCOMPARE(open.state(kRoot), NoCheckBox);
        QVERIFY(checkedPoints(*open.dialog).empty());
    }

    // A double click normally collapses an expanded item in a Qt tree. On the box it must count as
    // two toggles, back to Unchecked, and leave the group expanded.
    void aDoubleClickOnTheBoxTogglesTwiceWithoutCollapsing()
    {
        OpenDialog open(session());
        QWindow *window = open.dialog->windowHandle();
        // The event goes to the window, not to the viewport, so the position is converted to the
        // dialog's coordinates.
        const QPoint at = open.tree->viewport()->mapTo(open.dialog, open.boxOf(group(0)));
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        QCOMPARE(open.state(group(0)), Unchecked);
        QVERIFY(open.tree->item(group(0))->isExpanded());
        // A single click afterwards must toggle once again, so the double click may leave no state
        // behind.
        QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, open.boxOf(group(0)));
        QCOMPARE(open.state(group(0)), Checked);
    }

    // One key press must toggle exactly once: a second toggle by the tree's own key handling would
    // cancel the first.
    void theSpaceKeyTogglesTheCurrentItemOnce()
    {
        OpenDialog open(session());
        open.tree->setCurrentItem(open.tree->item(point(3)));
        QTest::keyClick(open.tree, Qt::Key_Space);
        QCOMPARE(open.state(point(3)), Checked);
        QCOMPARE(open.state(group(0)), PartlyChecked);
        QTest::keyClick(open.tree, Qt::Key_Space);
        QCOMPARE(open.state(point(3)), Unchecked);

        open.tree->setCurrentItem(open.tree->item(kRoot));
        QTest::keyClick(open.tree, Qt::Key_Space); // no box: swallowed, nothing changes
        QVERIFY(checkedPoints(*open.dialog).empty());
        QVERIFY(open.dialog->isVisible());
    }
};

QTEST_MAIN(FreqPointsDialogTest)
#include "freq_points_dialog_test.moc"
