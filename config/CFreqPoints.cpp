/*
 * Shows the frequency points as a check tree and copies the user's choice into the session. The
 * constructor builds the controls from the template and fills the tree; after that the tree
 * control holds the working state until Add stores it or Cancel drops it. The dialog deletes
 * itself on closing, so it must be created with new, and the session must outlive it.
 */
#include "config/CFreqPoints.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "core/ReaderSession.h"
#include "ui/DialogTemplate.h"
#include "config/CMutiTreeCtrl.h"
#include "core/FreqPoints.h"

namespace {
// Window opacity runs from 0 to 1; this is about 0.78.
constexpr double kOpacity = 200.0 / 255.0;
} // namespace

CFreqPoints::CFreqPoints(ReaderSession &session, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), session_(session)
{
    const DialogTemplate layout = DialogTemplate::load(141);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowOpacity(kOpacity);

    // The dialog frame a title-less window keeps; created first so that it lies below the controls.
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    // The template's "tree" entry has no standard widget, so a factory for it is passed in.
    layout.build(this, {{QStringLiteral("tree"), [](QWidget *parent) { return new CMutiTreeCtrl(parent); }}});
    setFixedSize(layout.size());
    // Done after the size is fixed, as rect() is only then final; the centring depends on it too.
    frame->setGeometry(rect());
    centreOn(owner);

    tree_ = Control<CMutiTreeCtrl>(this, kTree);
    tree_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    tree_->SetImages(LoadImageStrip(QStringLiteral(":/images/142.png"), 4),
                     LoadImageStrip(QStringLiteral(":/images/143.png"), 2));
    CheckTree points = FrequencyTree::Build();
    // Checked before the move into the control, which leaves points empty-handed.
    FrequencyTree::PreCheck(points, session_.readerFreqPoints);
    tree_->SetTree(std::move(points));

    for (int id : {kAdd, kCancel})
        Control<QPushButton>(this, id)->setAutoDefault(false); // Enter closes like Cancel
    connect(Control<QPushButton>(this, kAdd), &QPushButton::clicked, this, &CFreqPoints::Add);
    connect(Control<QPushButton>(this, kCancel), &QPushButton::clicked, this, &CFreqPoints::Cancel);
}

void CFreqPoints::centreOn(QWidget *owner)
{
    // Placed here, since a window without a frame would be centred on a guessed frame size.
    const QRect area = owner ? owner->window()->frameGeometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
}

void CFreqPoints::Add()
{
    // Stored before close(), which sets off the deletion.
    FrequencyTree::Store(tree_->tree(), session_.freqPointSelection);
    close();
}

void CFreqPoints::Cancel() { close(); }

void CFreqPoints::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}
