/*
 * Keeps an EPC worked out from the fields on show while they change, and passes it with the access
 * password to the writer given at construction. A change of scheme, key or extra field first looks
 * up a remembered serial and then encodes again; the other inputs to the EPC only encode again. A
 * write reads the fields afresh, and only a confirmed one is remembered and may move the serial
 * on. Language flag 0 selects Chinese, any other value English.
 */
#include "gen2/EncodeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "core/HexText.h"
#include "gen2/EncodeSerials.h"

namespace {
constexpr int kDefaultFilter = 1; // point of sale item
constexpr int kDefaultPrefixLength = 7;
constexpr int kMinPrefixLength = 6, kMaxPrefixLength = 12;
constexpr int kMaxFilter = 7;
constexpr int kPasswordDigits = 8;
const MessagePair kPasswordRefused{"访问密码必须是8位十六进制数", "The access password is 8 hex digits"};

QString text(const MessagePair &pair, int language) { return QString::fromStdString(pair.pick(language)); }

// Returns the widget with its own type, so a child can be created, named and stored in one step of
// the constructor's initializer list.
template <class Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

// The captions start as null and are created in the body. schemeChosen() uses them, so it may run
// only after the form is built.
EncodeDialog::EncodeDialog(int languageFlag, Writer write, QWidget *parent)
    : QDialog(parent), language_(languageFlag), write_(std::move(write)),
      scheme_(named(new QComboBox(this), "encodeScheme")), key_(named(new QLineEdit(this), "encodeKey")),
      extra_(named(new QLineEdit(this), "encodeExtra")), serial_(named(new QLineEdit(this), "encodeSerial")),
      password_(named(new QLineEdit(this), "encodePassword")),
      nextSerial_(named(new QCheckBox(this), "encodeNextSerial")), filter_(named(new QSpinBox(this), "encodeFilter")),
      prefixLength_(named(new QSpinBox(this), "encodePrefixLength")), keyCaption_(nullptr), extraCaption_(nullptr),
      serialCaption_(nullptr), prefixCaption_(nullptr), result_(named(new QLabel(this), "encodeResult")),
      outcome_(named(new QLabel(this), "encodeOutcome"))
{
    const bool chinese = language_ == 0;
    setWindowTitle(chinese ? QStringLiteral("编码") : QStringLiteral("Encode"));
    // Items stand in the order of EncodeSchemes(), which schemeChosen() relies on when it uses the
    // combo box's index; the item data carries the name that inputs() reads.
    for (const EncodeScheme &scheme : EncodeSchemes())
        scheme_->addItem(QString::fromLatin1(scheme.title), QString::fromLatin1(scheme.name));
    // The first scheme in the list takes a GTIN-14, so the starting key has 14 digits. The signals
    // are connected further down, so filling the fields here triggers nothing yet.
    key_->setText(QStringLiteral("80614141123458"));
    serial_->setText(QStringLiteral("1"));
    nextSerial_->setText(chinese ? QStringLiteral("写入成功后序列号加1")
                                 : QStringLiteral("Next serial after each write"));
    nextSerial_->setChecked(true);
    filter_->setRange(0, kMaxFilter);
    filter_->setValue(kDefaultFilter);
    prefixLength_->setRange(kMinPrefixLength, kMaxPrefixLength);
    prefixLength_->setValue(kDefaultPrefixLength);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(kPasswordDigits);
    password_->setText(QStringLiteral("00000000"));
    // Plain text, because a reason can quote what was typed, and Qt would otherwise render input
    // that looks like markup.
    for (QLabel *label : {result_, outcome_}) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(380);
    }

    auto *form = new QFormLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    form->addRow(chinese ? QStringLiteral("编码方案:") : QStringLiteral("Scheme:"), scheme_);
    keyCaption_ = new QLabel(this);
    form->addRow(keyCaption_, key_);
    extraCaption_ = new QLabel(this);
    form->addRow(extraCaption_, extra_);
    serialCaption_ = new QLabel(this);
    form->addRow(serialCaption_, serial_);
    form->addRow(QString(), nextSerial_);
    form->addRow(chinese ? QStringLiteral("过滤值:") : QStringLiteral("Filter:"), filter_);
    prefixCaption_ = new QLabel(chinese ? QStringLiteral("厂商代码长度:") : QStringLiteral("Company prefix length:"), this);
    form->addRow(prefixCaption_, prefixLength_);
    form->addRow(chinese ? QStringLiteral("访问密码:") : QStringLiteral("Access password:"), password_);
    layout->addWidget(result_);
    layout->addWidget(outcome_);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *writeButton = named(
        buttons->addButton(chinese ? QStringLiteral("写入") : QStringLiteral("Write"), QDialogButtonBox::AcceptRole),
        "encodeWrite");
    buttons->addButton(QDialogButtonBox::Close)->setText(chinese ? QStringLiteral("关闭") : QStringLiteral("Close"));
    layout->addWidget(buttons);
    // The button's own click is connected, not the box's accepted signal, so the dialog stays open
    // for the next tag.
    connect(writeButton, &QPushButton::clicked, this, [this] { writeToTag(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(scheme_, &QComboBox::currentIndexChanged, this, [this] { schemeChosen(); });
    // Connected before the loop below because Qt calls slots in connection order: a new key first
    // brings its remembered serial, and then the EPC is shown with it.
    for (QLineEdit *edit : {key_, extra_})
        connect(edit, &QLineEdit::textChanged, this, [this] { offerRememberedSerial(); });
    for (QLineEdit *edit : {key_, extra_, serial_})
        connect(edit, &QLineEdit::textChanged, this, [this] { showEncoded(); });
    for (QSpinBox *spin : {filter_, prefixLength_})
        connect(spin, &QSpinBox::valueChanged, this, [this] { showEncoded(); });
    // No signal has fired for the starting values, so the captions, the serial and the first EPC
    // are set by this direct call.
    schemeChosen();
}

// The braces fill EncodeInputs by position, so this order must follow its members. Texts are
// trimmed, so a pasted blank at either end does not count as part of a key.
EncodeInputs EncodeDialog::inputs() const
{
    return {scheme_->currentData().toString().toStdString(),
            key_->text().trimmed().toStdString(),
            extra_->text().trimmed().toStdString(),
            serial_->text().trimmed().toStdString(),
            filter_->value(),
            prefixLength_->value()};
}

void EncodeDialog::schemeChosen()
{
    // currentIndex() is -1 when nothing is selected; the first scheme then stands in.
    const EncodeScheme &scheme = EncodeSchemes()[static_cast<std::size_t>(std::max(0, scheme_->currentIndex()))];
    const EncodeFieldCaptions captions = FieldCaptionsOf(scheme.key);
    keyCaption_->setText(text(captions.key, language_));
    extraCaption_->setText(text(captions.extra, language_));
    serialCaption_->setText(text(captions.serial, language_));
    const bool extra = HasExtraField(scheme.key);
    extraCaption_->setVisible(extra);
    extra_->setVisible(extra);
    prefixCaption_->setEnabled(scheme.asksCompanyPrefixLength);
    prefixLength_->setEnabled(scheme.asksCompanyPrefixLength);
    offerRememberedSerial();
    showEncoded();
}

// With nothing remembered, the typed serial stays. Setting the serial cannot call this method
// again, since only the key and extra fields are connected to it.
void EncodeDialog::offerRememberedSerial()
{
    // A serial written before, in this run or an earlier one, is not offered again.
    if (const std::optional<std::string> next = RememberedNextSerial(inputs()))
        serial_->setText(QString::fromStdString(*next));
}

void EncodeDialog::showEncoded()
{
    const korvan::epc::Encoded encoded = EncodeInputsToEpc(inputs());
    if (encoded.ok())
        result_->setText(QStringLiteral("EPC: ") + QString::fromStdString(encoded.hex));
    else
        result_->setText((language_ == 0 ? QStringLiteral("无法编码: ") : QStringLiteral("Cannot encode: ")) +
                         QString::fromStdString(EncodeReasonText(encoded.error, language_)));
}

void EncodeDialog::showOutcome(const std::vector<std::string> &lines, bool confirmed)
{
    QStringList shown;
    for (const std::string &line : lines)
        shown << QString::fromStdString(line);
    outcome_->setText(shown.join(QLatin1Char('\n')));
    outcome_->setStyleSheet(confirmed ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: #c62828;"));
}

void EncodeDialog::writeToTag()
{
    showEncoded();
    // One copy of the fields serves both the encoding and the remembered serial, so the serial
    // counted up is the one that was encoded.
    const EncodeInputs written = inputs();
    const korvan::epc::Encoded encoded = EncodeInputsToEpc(written);
    // showEncoded() has already put the reason in the result label; clearing the outcome keeps an
    // earlier write's report from standing below it.
    if (!encoded.ok()) {
        outcome_->clear();
        return;
    }
    // The box limits the length to eight characters but may hold fewer, or some that are not hex.
    // The size check also ensures that the copy below fills the array exactly.
    const std::optional<std::vector<std::uint8_t>> password = StrictHexBytes(password_->text().toStdString());
    if (!password || password->size() != AccessPassword().size()) {
        showOutcome({kPasswordRefused.pick(language_)}, false);
        return;
    }
    AccessPassword bytes{};
    std::copy(password->begin(), password->end(), bytes.begin());
    const EncodeWriteReport report = write_(encoded.hex, bytes);
    showOutcome(report.lines, report.confirmed);
    // Without confirmation the serial stays in the field and is not remembered, so the same one
    // can be written again.
    if (!report.confirmed)
        return;
    // Remembered even when the check box is off, which governs only the field. Setting the field
    // refreshes the EPC for the next tag, while the outcome still reports the last one.
    const std::optional<std::string> next = RememberWrittenSerial(written);
    if (next && nextSerial_->isChecked())
        serial_->setText(QString::fromStdString(*next));
}
