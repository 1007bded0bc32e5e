/*
 * Parses dialog descriptions in JSON, builds their controls as children of a bare QWidget and
 * checks the outcome as a window would meet it: class, geometry, state, captions and radio
 * grouping. Most tests start from one shared description, kEveryKind, and find a control again by
 * its number. The usual path is fromJson(), then build() on a host local to the test, then for
 * captions applyCaptions() on the host already built. Since the hosts are not shared, the tests do
 * not depend on their order. The last test takes templates by number through load() instead.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>

#include "ui/DialogTemplate.h"

namespace {
// One control of every kind, with every flag somewhere.
const char *const kEveryKind = R"({
  "id": 900, "title": "Every kind", "size": [400, 300],
  "controls": [
    {"id": 2, "kind": "label", "rect": [10, 10, 80, 20], "caption": "Name:", "zh": "名称:", "en": "Name:"},
    {"id": 3, "kind": "label", "rect": [10, 40, 80, 20], "caption": "mid", "centred": true},
    {"id": 4, "kind": "picture", "rect": [100, 10, 48, 40], "image": ":/images/135.png"},
    {"id": 5, "kind": "button", "rect": [160, 10, 80, 28], "caption": "设置", "zh": "设置", "en": "Set"},
    {"id": 6, "kind": "radio", "group": "a", "rect": [10, 70, 80, 20], "caption": "A1", "zh": "甲一", "en": "A one"},
    {"id": 7, "kind": "radio", "group": "a", "rect": [10, 90, 80, 20], "caption": "A2"},
    {"id": 8, "kind": "radio", "group": "b", "rect": [100, 70, 80, 20], "caption": "B1"},
    {"id": 9, "kind": "check", "rect": [100, 90, 80, 20], "caption": "ANT1", "disabled": true},
    {"id": 10, "kind": "edit", "rect": [10, 120, 80, 24], "centred": true},
    {"id": 11, "kind": "password", "rect": [100, 120, 80, 24]},
    {"id": 12, "kind": "digits", "rect": [190, 120, 80, 24]},
    {"id": 13, "kind": "ip", "rect": [280, 120, 100, 24]},
    {"id": 14, "kind": "combo", "rect": [10, 150, 80, 24], "items": ["9600", "19200", "115200"]},
    {"id": 15, "kind": "listbox", "rect": [100, 150, 80, 60], "hidden": true},
    {"id": 16, "kind": "report", "rect": [190, 150, 200, 60]},
    {"id": 17, "kind": "tree", "rect": [10, 220, 80, 60]},
    {"id": 18, "kind": "tab", "rect": [100, 220, 80, 60]},
    {"id": 19, "kind": "line", "rect": [190, 220, 200, 2]},
    {"kind": "label", "rect": [190, 230, 80, 20], "caption": "no id", "zh": "无", "en": "none"},
    {"id": 1, "kind": "group", "rect": [0, 0, 400, 300], "caption": "框", "zh": "框", "en": "Frame"}
  ]
})";

// Runs the edit's own validator on a text without typing it. QValidator::validate() takes text and
// cursor by non-const reference and may alter them, hence the by-value copy and the local
// position. The edit must have a validator, as the pointer is used unchecked.
QValidator::State validate(const QLineEdit *edit, QString text)
{
    int position = 0;
    return edit->validator()->validate(text, position);
}
} // namespace

// Qt Test runs each private slot as a test; a slot with the same name plus _data fills the rows,
// and the test runs once per row.
class DialogTemplateTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheHeaderAndEveryControl()
    {
        const DialogTemplate t = DialogTemplate::fromJson(kEveryKind);
        QCOMPARE(t.id(), 900);
        QCOMPARE(t.title(), QString("Every kind"));
        QCOMPARE(t.size(), QSize(400, 300));
        // Controls keep their order in the JSON, also where build() needs another one. Numbers 2
        // to 19 take indices 0 to 17, the label without a number index 18 and the group box index
        // 19, which makes 20. So at(3) is number 5 and at(12) is number 14.
        QCOMPARE(t.controls().size(), size_t(20));
        const DialogTemplate::Control &button = t.controls().at(3);
        QCOMPARE(button.id, 5);
        QCOMPARE(button.kind, QString("button"));
        QCOMPARE(QRect(button.x, button.y, button.width, button.height), QRect(160, 10, 80, 28));
        QCOMPARE(button.caption, QString("设置"));
        QCOMPARE(button.chinese, QString("设置"));
        QCOMPARE(button.english, QString("Set"));
        QCOMPARE(t.controls().at(12).items, QStringList({"9600", "19200", "115200"}));
        // A control without "id" reads as 0, the value that stands for no number.
        QCOMPARE(t.controls().at(18).id, 0);
    }

    // Several kinds share a class: a picture is a QLabel, and password, digits and ip are
    // QLineEdits that differ in behaviour only, which givesEachKindItsBehaviour() checks.
    void buildsEachKindAsItsWidgetClass_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("className");
        QTest::newRow("group") << 1 << "QGroupBox";
        QTest::newRow("label") << 2 << "QLabel";
        QTest::newRow("picture") << 4 << "QLabel";
        QTest::newRow("button") << 5 << "QPushButton";
        QTest::newRow("radio") << 6 << "QRadioButton";
        QTest::newRow("check") << 9 << "QCheckBox";
        QTest::newRow("edit") << 10 << "QLineEdit";
        QTest::newRow("password") << 11 << "QLineEdit";
        QTest::newRow("digits") << 12 << "QLineEdit";
        QTest::newRow("ip") << 13 << "QLineEdit";
        QTest::newRow("combo") << 14 << "QComboBox";
        QTest::newRow("listbox") << 15 << "QListWidget";
        QTest::newRow("report") << 16 << "QTableWidget";
        QTest::newRow("tree") << 17 << "QTreeWidget";
        QTest::newRow("tab") << 18 << "QTabWidget";
        QTest::newRow("line") << 19 << "QFrame";
    }
    void buildsEachKindAsItsWidgetClass()
    {
        QFETCH(int, id);
        QFETCH(QString, className);
        QWidget host;
        DialogTemplate::fromJson(kEveryKind).build(&host);
        QWidget *control = FindControl(&host, id);
        QVERIFY(control);
        // The group box's rectangle encloses the others, yet the controls are its siblings, not
        // its children. Rectangles therefore count from the host's corner, and searches limited to
        // direct children find the controls.
        QCOMPARE(control->parentWidget(), &host);
        QCOMPARE(QString(control->metaObject()->className()), className);
    }

    void placesSizesAndFlagsEveryControl()
    {
        QWidget host;
        DialogTemplate::fromJson(kEveryKind).build(&host);
        QCOMPARE(host.size(), QSize(400, 300));
        QCOMPARE(FindControl(&host, 5)->geometry(), QRect(160, 10, 80, 28));
        QVERIFY(!FindControl(&host, 9)->isEnabled());
        QVERIFY(FindControl(&host, 10)->isEnabled());
        // The host is not shown, so isVisible() would be false for number 14 as well. isHidden()
        // tells a control hidden by itself from one whose parent is not on screen.
        QVERIFY(FindControl(&host, 15)->isHidden());
        QVERIFY(!FindControl(&host, 14)->isHidden());
        QCOMPARE(Control<QLabel>(&host, 2)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(Control<QLabel>(&host, 3)->alignment(), Qt::AlignCenter);
        QCOMPARE(Control<QLineEdit>(&host, 10)->alignment(), Qt::AlignCenter);
        QVERIFY(Control<QLineEdit>(&host, 10)->alignment() != Control<QLineEdit>(&host, 11)->alignment());
    }

    void givesEachKindItsBehaviour()
    {
        QWidget host;
        DialogTemplate::fromJson(kEveryKind).build(&host);
        QCOMPARE(Control<QLabel>(&host, 2)->text(), QString("Name:"));
        QCOMPARE(Control<QPushButton>(&host, 5)->text(), QString("设置"));
        QCOMPARE(Control<QGroupBox>(&host, 1)->title(), QString("框"));
        // The picture comes from a Qt resource path, so this holds only when the resource with the
        // images is linked into the test program.
        QVERIFY(!Control<QLabel>(&host, 4)->pixmap().isNull());

        QVERIFY(Control<QLineEdit>(&host, 10)->validator() == nullptr);
        QCOMPARE(Control<QLineEdit>(&host, 11)->echoMode(), QLineEdit::Password);
        const QLineEdit *digits = Control<QLineEdit>(&host, 12);
        QCOMPARE(validate(digits, "0123"), QValidator::Acceptable);
        // Invalid, not Intermediate, is what makes a line edit refuse the keystroke, so the letter
        // never appears in the field.
        QCOMPARE(validate(digits, "12a"), QValidator::Invalid);
        QCOMPARE(validate(digits, "-1"), QValidator::Invalid);
        const QLineEdit *ip = Control<QLineEdit>(&host, 13);
        QCOMPARE(validate(ip, "192.168.1.200"), QValidator::Acceptable);
        // Acceptable here does not mean complete: a window reading this field can get "192.168."
        // and cannot take the validator's word for a whole address. Only what can no longer become
        // an address is refused, such as a part above 255, a fifth part or four digits in a row.
        QCOMPARE(validate(ip, "192.168."), QValidator::Acceptable); // still being typed
        QCOMPARE(validate(ip, "256.1.1.1"), QValidator::Invalid);
        QCOMPARE(validate(ip, "1.2.3.4.5"), QValidator::Invalid);
        QCOMPARE(validate(ip, "1234"), QValidator::Invalid);

        const QComboBox *combo = Control<QComboBox>(&host, 14);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QString("115200"));
        // QComboBox by default selects index 0 when the first item goes into an empty list, so -1
        // shows that the selection is cleared after filling.
        QCOMPARE(combo->currentIndex(), -1); // nothing chosen until the window chooses

        const QTableWidget *report = Control<QTableWidget>(&host, 16);
        QVERIFY(report->showGrid());
        QCOMPARE(report->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(report->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!report->isSortingEnabled());

        const auto *line = qobject_cast<QFrame *>(FindControl(&host, 19));
        QCOMPARE(line->frameShape(), QFrame::HLine);
    }

    void radiosOfOneGroupAreExclusiveAndGroupsAreSeparate()
    {
        QWidget host;
        DialogTemplate::fromJson(kEveryKind).build(&host);
        auto *a1 = Control<QRadioButton>(&host, 6);
        auto *a2 = Control<QRadioButton>(&host, 7);
        auto *b1 = Control<QRadioButton>(&host, 8);
        // The null check comes first because two radios without any group would compare equal in
        // the next line.
        QVERIFY(a1->group() && a1->group()->exclusive());
        QCOMPARE(a1->group(), a2->group());
        QVERIFY(b1->group() && b1->group() != a1->group());
        a1->setChecked(true);
        b1->setChecked(true);
        // The order matters: a2 is checked last, so it must clear a1 in its own group and leave b1
        // alone. With one group for all three, b1 would be cleared here too.
        a2->setChecked(true);
        QVERIFY(!a1->isChecked());
        QVERIFY(b1->isChecked());
    }

    // Later siblings paint above earlier ones. The group box stands last in kEveryKind and covers
    // the full 400 by 300, so built in that order it would lie over the other controls and take
    // their clicks.
    void groupBoxesAreBuiltFirstSoTheyPaintBelow()
    {
        QWidget host;
        DialogTemplate::fromJson(kEveryKind).build(&host);
        const QObjectList children = host.children();
        // children() also lists objects that are not widgets; these do not paint and are skipped.
        // The object name compared below is the control's number in decimal.
        const auto first = std::find_if(children.begin(), children.end(), [](QObject *o) { return o->isWidgetType(); });
        QCOMPARE((*first)->objectName(), QString("1"));
    }

    void controlsWithoutIdentifierHaveNoName()
    {
        QWidget host;
        DialogTemplate::fromJson(kEveryKind).build(&host);
        const auto labels = host.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        const auto unnamed =
            std::count_if(labels.begin(), labels.end(), [](QLabel *l) { return l->objectName().isEmpty(); });
        // Four labels are direct children: numbers 2 and 3, the picture 4 and the one without a
        // number. If 0 were turned into the name "0", the count would be 0.
        QCOMPARE(unnamed, 1);
    }

    void unknownKindBecomesAPlainWidgetWithAWarning()
    {
        const auto t = DialogTemplate::fromJson(R"({"controls": [{"id": 7, "kind": "slider", "rect": [1, 2, 3, 4]}]})");
        QWidget host;
        // Must precede build(): the expected warning is registered beforehand, and the test fails
        // if it does not arrive.
        QTest::ignoreMessage(QtWarningMsg, "dialog template: unknown control kind slider");
        t.build(&host);
        QWidget *control = FindControl(&host, 7);
        QVERIFY(control);
        QCOMPARE(QString(control->metaObject()->className()), QString("QWidget"));
        QCOMPARE(control->geometry(), QRect(1, 2, 3, 4));
    }

    void customKindsReplaceTheGenericWidget()
    {
        const auto t = DialogTemplate::fromJson(R"({"controls": [{"id": 7, "kind": "tree", "rect": [1, 2, 3, 4]}]})");
        QWidget host;
        // The map goes from kind to a function that creates the widget on the given parent. A tree
        // is normally a QTreeWidget, so finding a QListWidget proves the replacement; number and
        // rectangle are still applied by build().
        t.build(&host, {{"tree", [](QWidget *parent) { return new QListWidget(parent); }}});
        QVERIFY(Control<QListWidget>(&host, 7));
        QCOMPARE(FindControl(&host, 7)->geometry(), QRect(1, 2, 3, 4));
    }

    // Flag 0 takes "zh", 1 takes "en", and other values, tried on both sides as 2 and -1, leave
    // the template's caption. Radio 6 tells all three apart: "甲一", "A one", "A1". The unnamed
    // label keeps "no id" throughout although it has both translations.
    void captionSetFollowsTheLanguageFlag_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QStringList>("captions"); // label 2, button 5, radio 6, group 1, unnamed label
        QTest::newRow("0 Chinese") << 0 << QStringList{"名称:", "设置", "甲一", "框", "no id"};
        QTest::newRow("1 English") << 1 << QStringList{"Name:", "Set", "A one", "Frame", "no id"};
        QTest::newRow("2 template") << 2 << QStringList{"Name:", "设置", "A1", "框", "no id"};
        QTest::newRow("-1 template") << -1 << QStringList{"Name:", "设置", "A1", "框", "no id"};
    }
    void captionSetFollowsTheLanguageFlag()
    {
        QFETCH(int, flag);
        QFETCH(QStringList, captions);
        const DialogTemplate t = DialogTemplate::fromJson(kEveryKind);
        QWidget host;
        t.build(&host);
        t.applyCaptions(&host, flag);
        QLabel *unnamed = nullptr;
        for (QLabel *label : host.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (label->objectName().isEmpty())
                unnamed = label;
        // The inner parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE((QStringList{Control<QLabel>(&host, 2)->text(), Control<QPushButton>(&host, 5)->text(),
                              Control<QRadioButton>(&host, 6)->text(), Control<QGroupBox>(&host, 1)->title(),
                              unnamed->text()}),
                 captions);
        QCOMPARE(Control<QRadioButton>(&host, 7)->text(), QString("A2")); // no caption in either set
    }

    void everyShippedTemplateBuildsWithKnownKinds_data()
    {
        QTest::addColumn<int>("templateId");
        for (int id : {102, 131, 133, 141, 156})
            QTest::newRow(QByteArray::number(id)) << id;
    }
    void everyShippedTemplateBuildsWithKnownKinds()
    {
        QFETCH(int, templateId);
        // Set before load() and build() so that a warning from either fails the test. An unknown
        // kind would otherwise pass, since it still yields a plain widget with the right number.
        QTest::failOnWarning(QRegularExpression("dialog template"));
        const DialogTemplate t = DialogTemplate::load(templateId);
        QCOMPARE(t.id(), templateId);
        QWidget host;
        t.build(&host);
        // Controls numbered 0 are left out, as they have no name to be found by.
        for (const DialogTemplate::Control &c : t.controls())
            if (c.id != 0)
                QVERIFY2(FindControl(&host, c.id), qPrintable(QString::number(c.id)));
    }
};

// Supplies main() with the QApplication that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(DialogTemplateTest)
#include "dialog_template_test.moc"
