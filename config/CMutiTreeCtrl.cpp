/*
 * Shows a CheckTree as a tree widget with check boxes painted by its own delegate. The check
 * states live only in the CheckTree: clicks and the space key are passed to it, its change
 * listener asks for a repaint, and the delegate reads the states back while painting. Items and
 * tree nodes are linked by a number stored in each item, so SetTree rebuilds both sides together.
 */
#include "config/CMutiTreeCtrl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyledItemDelegate>

namespace {
// Qt::UserRole itself carries the node's data, so the number takes the next role.
constexpr int kNumberRole = Qt::UserRole + 1; // the item's number in the tree model
constexpr int kStateSlotWidth = 16;           // state image (13 px) and its gap to the item image

// Draws an item's state image in front of what the standard delegate draws.
class StateImageDelegate : public QStyledItemDelegate {
public:
    StateImageDelegate(CMutiTreeCtrl *tree, const QList<QPixmap> &images)
        : QStyledItemDelegate(tree), tree_(tree), images_(images)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStyle *style = option.widget ? option.widget->style() : nullptr;
        if (style) // selection and hover background behind the state image too
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
        const CheckState state = tree_->tree().state(index.data(kNumberRole).toInt());
        // The state is used as an index into the images; a state without an image, as before
        // SetImages, draws nothing.
        if (state < images_.size()) {
            const QPixmap &image = images_[state];
            painter->drawPixmap(option.rect.left() + 1, option.rect.top() + (option.rect.height() - image.height()) / 2,
                                image);
        }
        // The standard drawing gets a copy of the option whose left edge is moved by 16 pixels, so
        // icon and text start after the box.
        QStyleOptionViewItem rest = option;
        rest.rect.setLeft(option.rect.left() + kStateSlotWidth);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Adds the width paint takes away, or long labels would be cut off.
        return {size.width() + kStateSlotWidth, std::max(size.height(), 18)};
    }

private:
    const CMutiTreeCtrl *tree_;
    // A reference to the control's own list, so images set later are seen without a new delegate.
    const QList<QPixmap> &images_;
};
// The classic tree look with dotted lines and boxed expand buttons, which the default style does not draw.
QStyle *treeLinesStyle()
{
    // One style serves all these controls, because setStyle does not take ownership. The
    // application owns it, and the QPointer turns null when it is destroyed.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style)
            style->setParent(QCoreApplication::instance());
    }
    return style;
}
} // namespace

QList<QPixmap> LoadImageStrip(const QString &path, int count)
{
    const QImage strip(path);
    QList<QPixmap> images;
    if (strip.isNull() || count <= 0)
        return images;
    // Whole-number division: a strip 64 pixels wide with 4 images gives 16 each, and leftover
    // columns are dropped.
    const int width = strip.width() / count;
    for (int i = 0; i < count; ++i) {
        // The conversion makes each pixel a 32-bit QRgb with alpha, which the cast below relies
        // on. The mask leaves alpha out of the comparison, and writing 0 makes the pixel fully
        // transparent.
        QImage image = strip.copy(i * width, 0, width, strip.height()).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                    line[x] = 0;
        }
        images << QPixmap::fromImage(image);
    }
    return images;
}

CMutiTreeCtrl::CMutiTreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new StateImageDelegate(this, stateImages_));
    if (QStyle *lines = treeLinesStyle())
        setStyle(lines);
}

void CMutiTreeCtrl::SetImages(const QList<QPixmap> &stateImages, const QList<QPixmap> &itemImages)
{
    stateImages_ = stateImages;
    itemIcon_ = QIcon();
    if (!itemImages.isEmpty())
        itemIcon_.addPixmap(itemImages.front(), QIcon::Normal);
    if (itemImages.size() > 1)
        itemIcon_.addPixmap(itemImages[1], QIcon::Selected);
    // Items already in the tree hold their own copy of the icon, so they are updated one by one.
    for (QTreeWidgetItem *item : items_)
        item->setIcon(0, itemIcon_);
    viewport()->update();
}

void CMutiTreeCtrl::SetTree(CheckTree tree)
{
    // Deletes the widget items, so the pointers in items_ must be dropped along with them.
    clear();
    items_.clear();
    tree_ = std::move(tree);
    // Walks the nodes by number, which requires a parent to be numbered before its children;
    // items_[parent] would not exist yet otherwise.
    for (int number = 0; number < tree_.size(); ++number) {
        const int parent = tree_.parent(number);
        auto *item = parent == CheckTree::kNoParent ? new QTreeWidgetItem(this) : new QTreeWidgetItem(items_[parent]);
        item->setText(0, tree_.label(number));
        item->setIcon(0, itemIcon_);
        item->setData(0, Qt::UserRole, tree_.data(number));
        item->setData(0, kNumberRole, number);
        items_.push_back(item);
    }
    // Set again on each call, since the assignment above replaced the whole tree. One click can
    // change ancestors and descendants, so the whole viewport is repainted.
    tree_.setChangeListener([this] { viewport()->update(); });
}

int CMutiTreeCtrl::itemNumber(const QTreeWidgetItem *item) const { return item->data(0, kNumberRole).toInt(); }

void CMutiTreeCtrl::SetCheckState(QTreeWidgetItem *item, CheckState state, bool propagate)
{
    tree_.SetCheckState(itemNumber(item), state, propagate);
}

void CMutiTreeCtrl::ToggleCheck(QTreeWidgetItem *item) { tree_.ToggleCheck(itemNumber(item)); }

bool CMutiTreeCtrl::IsChecked(const QTreeWidgetItem *item) const { return tree_.IsChecked(itemNumber(item)); }

CheckState CMutiTreeCtrl::checkState(const QTreeWidgetItem *item) const
{
    return item ? tree_.state(itemNumber(item)) : NoCheckBox;
}

QRect CMutiTreeCtrl::checkBoxRect(QTreeWidgetItem *item) const
{
    const QRect row = visualItemRect(item);
    // The same slot width as in the delegate, so the clickable area matches the drawn one.
    return row.isEmpty() ? QRect() : QRect(row.left(), row.top(), kStateSlotWidth, row.height());
}

QTreeWidgetItem *CMutiTreeCtrl::checkBoxAt(QPoint point) const
{
    QTreeWidgetItem *item = itemAt(point);
    // A click on the label or on an item without a box gives null and is handled as in a plain
    // tree.
    if (!item || checkState(item) == NoCheckBox || !checkBoxRect(item).contains(point))
        return nullptr;
    return item;
}

void CMutiTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        if (QTreeWidgetItem *item = checkBoxAt(event->position().toPoint()))
            ToggleCheck(item);
    QTreeWidget::mousePressEvent(event); // selection and expanding as usual
}

void CMutiTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click on a box toggles it again, and does not expand the item.
    if (event->button() == Qt::LeftButton)
        if (QTreeWidgetItem *item = checkBoxAt(event->position().toPoint())) {
            ToggleCheck(item);
            event->accept();
            return;
        }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CMutiTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    if (QTreeWidgetItem *item = currentItem(); item && checkState(item) != NoCheckBox)
        ToggleCheck(item);
    // Space is accepted even when nothing was toggled, so the base class does not act on it.
    event->accept();
}
