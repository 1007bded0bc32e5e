#pragma once
#include <QList>
#include <QPixmap>
#include <QTreeWidget>
#include <vector>

#include "core/FreqPoints.h"

// Splits a horizontal strip of equally wide images; white becomes transparent.
QList<QPixmap> LoadImageStrip(const QString &path, int count);

// A tree view whose items carry three-state check boxes drawn from state
// images (left of the item image): a click on the box or the space key
// toggles the item, and the change propagates to its descendants and
// ancestors (see CheckTree). The states live in the tree model; items are
// numbered as in it.
class CMutiTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMutiTreeCtrl(QWidget *parent = nullptr);

    // stateImages: one per CheckState; itemImages: normal and selected item image.
    void SetImages(const QList<QPixmap> &stateImages, const QList<QPixmap> &itemImages);
    // Replaces the content with the items of tree, all collapsed.
    void SetTree(CheckTree tree);
    const CheckTree &tree() const { return tree_; }

    QTreeWidgetItem *item(int number) const { return items_.at(number); }
    int itemNumber(const QTreeWidgetItem *item) const;

    void SetCheckState(QTreeWidgetItem *item, CheckState state, bool propagate);
    void ToggleCheck(QTreeWidgetItem *item);
    bool IsChecked(const QTreeWidgetItem *item) const;
    CheckState checkState(const QTreeWidgetItem *item) const;

    // Where the item's check box is drawn, in viewport coordinates (empty when the item is not shown).
    QRect checkBoxRect(QTreeWidgetItem *item) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The item whose check box lies under the point, or null.
    QTreeWidgetItem *checkBoxAt(QPoint point) const;

    CheckTree tree_;
    std::vector<QTreeWidgetItem *> items_;
    QList<QPixmap> stateImages_;
    QIcon itemIcon_;
};
