// The EPC GEN2 page's "Encode…": the dialog's fields, its refusals, and the
// write into the one tag in the field with its read-back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/HexText.h"
#include "core/ReaderSession.h"
#include "core/SystemLog.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/EncodeDialog.h"
#include "gen2/ScriptedTagReader.h"
#include "support/OutcomeLines.h"
#include "support/WindowDriving.h"

using Page = CEPCGEN2;

namespace {
// SGTIN-96 of GTIN 80614141123458 (filter 1, company prefix of 7 digits) with serial 1, and with serial 2.
const char *const kSerialOne = "3034257BF7194E4000000001";
const char *const kSerialTwo = "3034257BF7194E4000000002";
const char *const kSerialOneUri = "urn:epc:tag:sgtin-96:1.0614141.812345.1";

// A tag's EPC bank behind the single-tag calls: a write stores its words from the PC word on, a read gives them
// back (or readBack, when set). Every call and the selection it was aimed with is recorded.
struct EpcBankTag {
    explicit EpcBankTag(FakeReaderLibrary &fake) : fake(fake)
    {
        ReaderLibrary &lib = fake.entries();
        lib.GEN2_SecSelectConfig = [this](int, int, int enable, int, int, int words, const unsigned char *mask, int) {
            this->fake.record(enable ? "select " + BytesToHex(mask, 2 * words) : std::string("select any"));
            return 0;
        };
        lib.GEN2_SecWrite = [this](int, int, int, const unsigned char *, int, int words, const unsigned char *data,
                                   int) {
            this->fake.record("GEN2_SecWrite");
            if (writeResult == 0)
                bank.assign(data, data + 2 * words);
            return writeResult;
        };
        lib.GEN2_SecRead = [this](int, int, int, const unsigned char *, int, int words, unsigned char *data, int) {
            this->fake.record("GEN2_SecRead");
            const Bytes &shown = readBack.empty() ? bank : readBack;
            std::copy_n(shown.begin(), std::min<std::size_t>(shown.size(), 2 * words), data);
            return 0;
        };
    }
    FakeReaderLibrary &fake;
    Bytes bank;
    Bytes readBack;
    int writeResult = 0;
};

template <class Widget> Widget *dialogPart(const Page &page, const char *name)
{
    Widget *part = page.encodeDialog() ? page.encodeDialog()->findChild<Widget *>(QLatin1String(name)) : nullptr;
    if (!part)
        qFatal("no %s in the Encode dialog", name);
    return part;
}

int countOf(const FakeReaderLibrary &fake, const std::string &call)
{
    return static_cast<int>(std::count(fake.calls().begin(), fake.calls().end(), call));
}
} // namespace

class EncodeDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

private slots:
    void init() { session_ = std::make_unique<ReaderSession>(); }
    void cleanup() { session_.reset(); }

    void refusesWithoutExactlyOneTag_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("tags");
        QTest::addColumn<QString>("line");
        QTest::newRow("none, Chinese") << 0 << 0 << "场内标签数不是1!";
        QTest::newRow("none, English") << 1 << 0 << "Not exactly one tag in the field!";
        QTest::newRow("two, English") << 1 << 2 << "Not exactly one tag in the field!";
    }
    void refusesWithoutExactlyOneTag()
    {
        QFETCH(int, language);
        QFETCH(int, tags);
        QFETCH(QString, line);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        EpcBankTag tag(fake);
        Page page(session());
        std::vector<RFID_TagRead> field;
        for (int n = 0; n < tags; ++n)
            field.push_back(InventoryRecord(Epc(n)));
        reader.load(field);
        NamedWidget<QPushButton>(page, "encode")->click();
        dialogPart<QPushButton>(page, "encodeWrite")->click();
        QCOMPARE(OutcomeLines(session().log()), QStringList{line});
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 1);
        QCOMPARE(countOf(fake, "GEN2_SecWrite"), 0);
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), QString("1"));
    }

    void writesTheOneTagAndReadsItBack_data()
    {
        QTest::addColumn<int>("writeResult");
        QTest::addColumn<QString>("readBack"); // empty: the tag's bank as written
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("serialAfter");
        QTest::newRow("matches") << 0 << ""
                                 << "EPC read back: it matches"
                                 << "2";
        // Tags may set the PC word's UMI and XI bits themselves.
        QTest::newRow("matches, UMI set") << 0 << QString("3400") + kSerialOne << "EPC read back: it matches"
                                          << "2";
        QTest::newRow("another EPC read back")
            << 0 << QString("3000") + kSerialTwo << QString("EPC read-back failed: the tag holds 3000") + kSerialTwo
            << "1";
        QTest::newRow("write refused") << 4 << ""
                                       << "EPC write failed"
                                       << "1";
    }
    void writesTheOneTagAndReadsItBack()
    {
        QFETCH(int, writeResult);
        QFETCH(QString, readBack);
        QFETCH(QString, outcome);
        QFETCH(QString, serialAfter);
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        EpcBankTag tag(fake);
        tag.writeResult = writeResult;
        tag.readBack = *StrictHexBytes(readBack.toStdString());
        Page page(session());
        reader.load({InventoryRecord(Epc(7))});
        page.OnEncode();
        dialogPart<QPushButton>(page, "encodeWrite")->click();

        QCOMPARE(OutcomeLines(session().log()),
                 (QStringList{QString("Writing EPC: %1 = %2").arg(kSerialOneUri, kSerialOne), outcome}));
        // The PC word announces six EPC words; the write is aimed at the tag the inventory saw, the read-back at
        // the tag's new EPC.
        const std::string epc7 = BytesToHex(Epc(7).data(), 12);
        std::vector<std::string> expected{"select " + epc7, "GEN2_SecWrite", "select any"};
        if (writeResult == 0)
            expected.insert(expected.end(), {"select " + std::string(kSerialOne), "GEN2_SecRead", "select any"});
        QCOMPARE(std::vector<std::string>(fake.calls().end() - static_cast<long>(expected.size()), fake.calls().end()),
                 expected);
        if (writeResult == 0)
            QCOMPARE(BytesToHex(tag.bank.data(), static_cast<int>(tag.bank.size())), "3000" + std::string(kSerialOne));
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), serialAfter);
    }

    void nextWriteTakesTheNextSerial()
    {
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        EpcBankTag tag(fake);
        Page page(session());
        page.OnEncode();
        for (const char *epc : {kSerialOne, kSerialTwo}) {
            reader.load({InventoryRecord(Epc(1))});
            dialogPart<QPushButton>(page, "encodeWrite")->click();
            QCOMPARE(BytesToHex(tag.bank.data() + 2, 12), std::string(epc));
        }
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), QString("3"));
        dialogPart<QCheckBox>(page, "encodeNextSerial")->setChecked(false);
        reader.load({InventoryRecord(Epc(1))});
        dialogPart<QPushButton>(page, "encodeWrite")->click();
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), QString("3"));
    }

    // An SGTIN+ EPC has no tag URI: the line names its Digital Link; its 5 words go in whole.
    void sgtinPlusIsWrittenUnderItsDigitalLink()
    {
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        EpcBankTag tag(fake);
        Page page(session());
        page.OnEncode();
        dialogPart<QComboBox>(page, "encodeScheme")->setCurrentText("SGTIN+");
        reader.load({InventoryRecord(Epc(1))});
        dialogPart<QPushButton>(page, "encodeWrite")->click();
        const QString hex = "F7180614141123458011"; // filter 1, serial 1
        QCOMPARE(OutcomeLines(session().log()),
                 (QStringList{"Writing EPC: https://id.gs1.org/01/80614141123458/21/1 = " + hex,
                              "EPC read back: it matches"}));
        QCOMPARE(BytesToHex(tag.bank.data(), static_cast<int>(tag.bank.size())), "2800" + hex.toStdString());
    }

    void encodingRefusalIsShownAndNothingSent_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("shown");
        QTest::newRow("check digit") << 1 << "SGTIN-96"
                                     << "80614141123459"
                                     << "1"
                                     << "Cannot encode: (01): the check digit should be 8";
        QTest::newRow("serial too long, Chinese") << 0 << "SGTIN-96"
                                                  << "80614141123458"
                                                  << "274877906944"
                                                  << "无法编码: ";
        QTest::newRow("serial reference too long") << 1 << "SSCC-96"
                                                   << "0614141"
                                                   << "1234567890"
                                                   << "Cannot encode: the serial reference takes 1 to 9 digits";
    }
    void encodingRefusalIsShownAndNothingSent()
    {
        QFETCH(int, language);
        QFETCH(QString, scheme);
        QFETCH(QString, key);
        QFETCH(QString, serial);
        QFETCH(QString, shown);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        Page page(session());
        page.OnEncode();
        dialogPart<QComboBox>(page, "encodeScheme")->setCurrentText(scheme);
        dialogPart<QLineEdit>(page, "encodeExtra")->setText("0");
        dialogPart<QLineEdit>(page, "encodeKey")->setText(key);
        dialogPart<QLineEdit>(page, "encodeSerial")->setText(serial);
        dialogPart<QPushButton>(page, "encodeWrite")->click();
        const QString result = dialogPart<QLabel>(page, "encodeResult")->text();
        QVERIFY2(result.startsWith(shown), qPrintable(result));
        QVERIFY(fake.calls().empty());
        QVERIFY(session().log().lines().isEmpty());
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), serial);
    }

    void schemesAndTheirFields_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("extraShown");
        QTest::addColumn<bool>("prefixLengthAsked");
        QTest::newRow("SGTIN-96") << 1 << "SGTIN-96" << false << true;
        QTest::newRow("SGTIN+") << 1 << "SGTIN+" << false << false;
        QTest::newRow("SSCC-96") << 0 << "SSCC-96" << true << false;
        QTest::newRow("SGLN-96") << 1 << "SGLN-96" << false << true;
        QTest::newRow("GRAI-96") << 1 << "GRAI-96" << true << false;
        QTest::newRow("GIAI-96") << 0 << "GIAI-96" << false << false;
    }
    void schemesAndTheirFields()
    {
        QFETCH(int, language);
        QFETCH(QString, scheme);
        QFETCH(bool, extraShown);
        QFETCH(bool, prefixLengthAsked);
        session().setLanguage(language);
        Page page(session());
        page.OnEncode();
        auto *schemes = dialogPart<QComboBox>(page, "encodeScheme");
        QStringList titles;
        for (int i = 0; i < schemes->count(); ++i)
            titles << schemes->itemText(i);
        QCOMPARE(titles, (QStringList{"SGTIN-96", "SGTIN-198", "SGTIN+", "SSCC-96", "SGLN-96", "GRAI-96", "GIAI-96"}));
        schemes->setCurrentText(scheme);
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeExtra")->isVisibleTo(page.encodeDialog()), extraShown);
        QCOMPARE(dialogPart<QWidget>(page, "encodePrefixLength")->isEnabled(), prefixLengthAsked);
        QCOMPARE(page.encodeDialog()->windowTitle(), language == 0 ? QString("编码") : QString("Encode"));
    }
};

QTEST_MAIN(EncodeDialogTest)
#include "encode_dialog_test.moc"
