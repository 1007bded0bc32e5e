#include "gen2/TagTargetControls.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "core/HexText.h"
#include "core/ReaderSession.h"
#include "ui/DialogTemplate.h"

TagTargetControls::TagTargetControls(ReaderSession &session, QWidget *page, QTableWidget *list,
                                     std::function<std::vector<std::uint8_t>(int row)> identityOfRow)
    : QObject(page), session_(session), list_(list), identityOfRow_(std::move(identityOfRow)),
      label_(NamedControl<QLabel>(page, "tagTarget")), anyTag_(NamedControl<QPushButton>(page, "anyTag")),
      locate_(NamedControl<QPushButton>(page, "locate"))
{
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { rowSelected(); });
    connect(anyTag_, &QPushButton::clicked, this, [this] { setTarget({}); });
    connect(locate_, &QPushButton::clicked, this, [this] { emit locateAsked(); });
    show();
}

void TagTargetControls::rowSelected()
{
    const int row = list_->currentRow();
    if (row < 0 || !list_->selectionModel()->isRowSelected(row, {}))
        return; // an emptied list or selection keeps the target
    const std::vector<std::uint8_t> epc = identityOfRow_(row);
    if (TargetableEpc(epc))
        setTarget(epc);
}

void TagTargetControls::setTarget(TagTarget target)
{
    target_ = std::move(target);
    show();
}

void TagTargetControls::show()
{
    const bool chinese = session_.language() == 0;
    const QString heading = chinese ? QStringLiteral("目标: ") : QStringLiteral("Target: ");
    if (!target_) {
        label_->setText(heading + (chinese ? QStringLiteral("任意标签") : QStringLiteral("any tag")));
        label_->setToolTip({});
    } else {
        const QString epc = QString::fromStdString(BytesToHex(target_->data(), static_cast<int>(target_->size())));
        const QFontMetrics metrics(label_->font());
        label_->setText(metrics.elidedText(heading + epc, Qt::ElideRight, label_->width()));
        label_->setToolTip(epc);
    }
    anyTag_->setEnabled(target_.has_value());
    locate_->setEnabled(target_.has_value());
}
