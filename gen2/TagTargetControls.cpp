#include "gen2/TagTargetControls.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "core/HexText.h"
#include "core/ReaderSession.h"
#include "gen2/CEPCGEN2.h"
#include "ui/DialogTemplate.h"

namespace {
// Tags of one batch share their leading digits and differ at the end: an EPC too long for the
// label keeps its first four digits and as much of its end as fits.
constexpr int kLeadingDigits = 4;

QString shortenedEpc(const QString &epc, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(epc) <= width)
        return epc;
    const QString head = epc.left(kLeadingDigits) + QChar(0x2026);
    int tail = static_cast<int>(epc.size()) - kLeadingDigits - 1;
    while (tail > 1 && metrics.horizontalAdvance(head + epc.right(tail)) > width)
        --tail;
    return head + epc.right(tail);
}
} // namespace

TagTargetControls::TagTargetControls(ReaderSession &session, QWidget *page, QTableWidget *list,
                                     std::function<std::vector<std::uint8_t>(int row)> identityOfRow)
    : QObject(page), session_(session), list_(list), identityOfRow_(std::move(identityOfRow)),
      label_(NamedControl<QLabel>(page, "tagTarget")), anyTag_(NamedControl<QPushButton>(page, "anyTag")),
      locate_(NamedControl<QPushButton>(page, "locate"))
{
    // The tag list's compact size: an EPC reads as it does in the list, and its end fits beside the buttons.
    label_->setFont(list_->font());
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { rowSelected(); });
    connect(anyTag_, &QPushButton::clicked, this, [this] { clear(); });
    connect(Control<QPushButton>(page, CEPCGEN2::kClear), &QPushButton::clicked, this, [this] { clear(); });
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

void TagTargetControls::clear()
{
    setTarget({});
    list_->clearSelection();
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
        label_->setText(heading + shortenedEpc(epc, metrics, label_->width() - metrics.horizontalAdvance(heading)));
        label_->setToolTip(epc);
    }
    anyTag_->setEnabled(target_.has_value());
    locate_->setEnabled(target_.has_value() && session_.connection().connected == 1);
}
