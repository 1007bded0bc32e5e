/*
 * Turns JSON descriptions of dialogs into live Qt widgets. fromJson() reads a description into a
 * list of control records, and build() creates a widget on a host for each of them. The object
 * name set there links a widget back to its record: applyCaptions() and FindControl() search by
 * it, so build() has to run first on the same host. Anchored controls also go to an event filter
 * on the host, which places them anew at each resize, always starting from their template
 * rectangles.
 */
#include "ui/DialogTemplate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>

#include "core/Language.h"
#include "ui/Controls.h"

namespace {
// Dotted IPv4 text as an IP address control keeps it: at most four groups of at most three digits.
QValidator *ipAddressValidator(QObject *parent)
{
    // Groups run up to 255: 256 is refused, because 25 would have to be followed by a dot. A group
    // may be empty, so half-typed text such as "192.." passes too, and a reader cannot take the
    // text for a complete address.
    static const QRegularExpression pattern(
        QStringLiteral("^((25[0-5]|2[0-4]\\d|1\\d\\d|\\d{1,2})?\\.){0,3}(25[0-5]|2[0-4]\\d|1\\d\\d|\\d{1,2})?$"));
    return new QRegularExpressionValidator(pattern, parent);
}

QWidget *createControl(const DialogTemplate::Control &c, QWidget *host,
                       const std::map<QString, DialogTemplate::Factory> &customKinds)
{
    const QString &k = c.kind;
    // Looked up before the built-in kinds, so a factory can also replace one of them. Its widget
    // gets none of the caption, item or alignment handling below.
    if (auto custom = customKinds.find(k); custom != customKinds.end())
        return custom->second(host);
    if (k == "group")
        return new QGroupBox(c.caption, host);
    if (k == "label") {
        auto *label = new QLabel(c.caption, host);
        label->setAlignment(c.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    if (k == "picture") {
        auto *picture = new QLabel(host);
        picture->setAlignment(Qt::AlignCenter);
        if (!c.image.isEmpty())
            picture->setPixmap(QPixmap(c.image));
        return picture;
    }
    if (k == "button")
        return new QPushButton(c.caption, host);
    if (k == "radio") {
        auto *radio = new QRadioButton(c.caption, host);
        radio->setAutoExclusive(false); // exclusivity comes from the named group
        return radio;
    }
    if (k == "check")
        return new QCheckBox(c.caption, host);
    if (k == "edit" || k == "password" || k == "digits" || k == "ip") {
        auto *edit = new QLineEdit(host);
        if (k == "password")
            edit->setEchoMode(QLineEdit::Password);
        // An empty field passes as well, so code that reads the number must cope with empty text.
        if (k == "digits")
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*$")), edit));
        if (k == "ip")
            edit->setValidator(ipAddressValidator(edit));
        if (c.centred)
            edit->setAlignment(Qt::AlignCenter);
        return edit;
    }
    if (k == "combo") {
        auto *combo = new QComboBox(host);
        combo->addItems(c.items);
        // Adding items to an empty combo box selects the first one; -1 returns it to no selection.
        combo->setCurrentIndex(-1);
        combo->setMaxVisibleItems(12);
        return combo;
    }
    if (k == "listbox")
        return new QListWidget(host);
    if (k == "report") {
        auto *list = new QTableWidget(host);
        ConfigureReportList(list);
        return list;
    }
    if (k == "tree")
        return new QTreeWidget(host);
    if (k == "tab")
        return new QTabWidget(host);
    if (k == "line") {
        auto *line = new QFrame(host);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    qWarning("dialog template: unknown control kind %s", qPrintable(k));
    // The plain widget keeps build() going and can be found by its identifier, but asking for it
    // as a narrower class gives null.
    return new QWidget(host);
}
GrowAnchors anchorsOf(const QJsonObject &o)
{
    const QString grow = o.value("grow").toString();
    const QString follow = o.value("follow").toString();
    // Each letter switches one axis: "xy" under grow sets growX and growY, while a missing key
    // reads as empty text and sets neither.
    return {grow.contains('x'), grow.contains('y'), follow.contains('x'), follow.contains('y')};
}

// Places the anchored controls of one window whenever the window is resized.
class TemplateGrower : public QObject {
public:
    TemplateGrower(QWidget *host, QSize templateSize) : QObject(host), templateSize_(templateSize)
    {
        // The host is also the filter's parent, so the filter is deleted along with it.
        host->installEventFilter(this);
    }
    void add(QWidget *control, const QRect &original, const GrowAnchors &anchors)
    {
        controls_.push_back({control, original, anchors});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // The widget already has its new size when this event arrives. The cast holds because
            // the filter is installed on the host widget alone.
            const QSize size = static_cast<QWidget *>(watched)->size();
            // Clamped at zero: with a template 400 wide, a host of 460 gives a growth of 60, and
            // one of 380 gives 0, which leaves the controls at their template places.
            const QSize growth(std::max(0, size.width() - templateSize_.width()),
                               std::max(0, size.height() - templateSize_.height()));
            for (const Anchored &c : controls_)
                c.control->setGeometry(GrownRect(c.original, c.anchors, growth));
        }
        // The event is only observed; false lets the host handle it as usual.
        return false;
    }

private:
    struct Anchored {
        // Not owned and not checked, so the control must live as long as its window can be
        // resized.
        QWidget *control;
        // Stays the template rectangle; measuring from it keeps successive resizes from adding up.
        QRect original;
        GrowAnchors anchors;
    };
    QSize templateSize_;
    std::vector<Anchored> controls_;
};
} // namespace

QRect GrownRect(const QRect &original, const GrowAnchors &anchors, const QSize &growth)
{
    QRect placed = original;
    // Moving comes first, and setting the size then keeps the left and top edges. With a growth of
    // 50, a control at x 10 and 100 wide becomes 150 wide at x 10 under growX, or stays 100 wide
    // at x 60 under followX.
    placed.translate(anchors.followX ? growth.width() : 0, anchors.followY ? growth.height() : 0);
    placed.setWidth(original.width() + (anchors.growX ? growth.width() : 0));
    placed.setHeight(original.height() + (anchors.growY ? growth.height() : 0));
    return placed;
}

DialogTemplate DialogTemplate::load(int templateId)
{
    QFile file(QStringLiteral(":/templates/%1.json").arg(templateId));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("dialog template %d is missing from the resources", templateId);
    return fromJson(file.readAll());
}

DialogTemplate DialogTemplate::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("dialog template: %s at offset %d", qPrintable(error.errorString()), error.offset);
    // Only malformed JSON stops the program. Absent keys read as 0, false or empty text, and an
    // absent size becomes 0 by 0, with which build() leaves the host's size alone.
    DialogTemplate t;
    t.id_ = root.value("id").toInt();
    t.title_ = root.value("title").toString();
    const QJsonArray size = root.value("size").toArray();
    t.size_ = QSize(size.at(0).toInt(), size.at(1).toInt());
    for (const QJsonValue &value : root.value("controls").toArray()) {
        const QJsonObject o = value.toObject();
        Control c;
        c.id = o.value("id").toInt();
        c.name = o.value("name").toString();
        c.kind = o.value("kind").toString();
        const QJsonArray rect = o.value("rect").toArray();
        c.x = rect.at(0).toInt();
        c.y = rect.at(1).toInt();
        c.width = rect.at(2).toInt();
        c.height = rect.at(3).toInt();
        c.caption = o.value("caption").toString();
        c.chinese = o.value("zh").toString();
        c.english = o.value("en").toString();
        c.group = o.value("group").toString();
        for (const QJsonValue &item : o.value("items").toArray())
            c.items << item.toString();
        c.image = o.value("image").toString();
        c.hidden = o.value("hidden").toBool();
        c.disabled = o.value("disabled").toBool();
        c.centred = o.value("centred").toBool();
        c.anchors = anchorsOf(o);
        t.controls_.push_back(c);
    }
    return t;
}

void DialogTemplate::build(QWidget *host, const std::map<QString, Factory> &customKinds) const
{
    if (size_.isValid() && !size_.isEmpty())
        host->resize(size_);
    std::map<QString, QButtonGroup *> groups;
    TemplateGrower *grower = nullptr;
    // Group boxes first, so that the controls they frame paint above them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Control &c : controls_) {
            if ((c.kind == "group") != (pass == 0))
                continue;
            QWidget *w = createControl(c, host, customKinds);
            // Identifier 1001 becomes the name "1001", the text FindControl() looks for. The
            // template name counts only when the identifier is 0.
            if (c.id != 0)
                w->setObjectName(QString::number(c.id));
            else if (!c.name.isEmpty())
                w->setObjectName(c.name);
            w->setGeometry(c.x, c.y, c.width, c.height);
            if (c.anchors.any()) {
                // Made for the first anchored control, so a window without anchors gets no event
                // filter.
                if (!grower)
                    grower = new TemplateGrower(host, size_);
                grower->add(w, w->geometry(), c.anchors);
            }
            w->setEnabled(!c.disabled);
            // Needed in both directions: a child added to a window already on screen stays
            // invisible until shown, and a hidden one must not appear together with its window.
            w->setVisible(!c.hidden);
            if (c.kind == "radio") {
                // The reference writes a new group back into the map, so later buttons with the
                // same group name join it. Buttons without a group name share the one under the
                // empty name.
                QButtonGroup *&group = groups[c.group];
                if (!group)
                    group = new QButtonGroup(host);
                // The cast is unchecked: a factory that replaces the radio kind has to return a
                // button as well.
                group->addButton(static_cast<QAbstractButton *>(w));
            }
        }
    }
}

void DialogTemplate::applyCaptions(QWidget *host, int languageFlag) const
{
    const CaptionSet set = CaptionSetFor(languageFlag);
    if (set == CaptionSet::Template)
        return;
    for (const Control &c : controls_) {
        const QString &caption = set == CaptionSet::Chinese ? c.chinese : c.english;
        // Without an identifier or name the widget cannot be found again, and an empty caption
        // keeps the text that build() gave it.
        if ((c.id == 0 && c.name.isEmpty()) || caption.isEmpty())
            continue;
        QWidget *w =
            c.id != 0 ? FindControl(host, c.id) : host->findChild<QWidget *>(c.name, Qt::FindDirectChildrenOnly);
        // A widget that was not found is null and falls through all three casts, as do classes
        // without a caption, such as edit fields.
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setText(caption);
        else if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(caption);
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            group->setTitle(caption);
    }
}

void MissingControl(const QWidget *root, int id, const char *className)
{
    qFatal("control %d (%s) is missing from %s", id, className, root->metaObject()->className());
}

QWidget *FindControl(const QWidget *root, int id)
{
    // Controls are direct children of their window; pages nested below it have their own.
    return root->findChild<QWidget *>(QString::number(id), Qt::FindDirectChildrenOnly);
}
