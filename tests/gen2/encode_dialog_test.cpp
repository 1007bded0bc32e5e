// The EPC GEN2 page's "Encode…": the dialog's fields, its refusals, and the
// write into the one tag in the field with its read-back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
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
// Only the last digit differs from the serial-one EPC, so a test can play a tag that kept or took
// a neighbouring serial and still have a bank of the same length.
const char *const kSerialTwo = "3034257BF7194E4000000002";
// The URI splits the GTIN differently from its printed form: 8|0614141|12345|8 loses its check
// digit, and the leading 8 moves in front of the item reference, giving 0614141.812345 and then
// the serial.
const char *const kSerialOneUri = "urn:epc:tag:sgtin-96:1.0614141.812345.1";

// A tag's EPC bank behind the single-tag calls: a write stores its words from the PC word on, a read gives them
// back (or readBack, when set). Every call and the selection it was aimed with is recorded.
struct EpcBankTag {
    // The handlers installed here capture this, so the object has to stay where it was built for
    // as long as the library can call them. Inside the handlers the member is written this->fake,
    // because the plain name would mean the constructor's parameter, which is not captured.
    explicit EpcBankTag(FakeReaderLibrary &fake) : fake(fake)
    {
        ReaderLibrary &lib = fake.entries();
        // Recording the mask as hex lets a test check which tag a call was aimed at. The mask
        // length arrives in words, hence 2 * words bytes: a six-word EPC is recorded as 24 hex
        // digits.
        lib.GEN2_SecSelectConfig = [this](int, int, int enable, int, int, int words, const unsigned char *mask, int) {
            this->fake.record(enable ? "select " + BytesToHex(mask, 2 * words) : std::string("select any"));
            return 0;
        };
        // The call and its password are recorded before the result is looked at, so a refused
        // write still shows what was sent. The bank changes only when writeResult is 0; otherwise
        // the tag keeps what it held.
        lib.GEN2_SecWrite = [this](int, int, int, const unsigned char *pwd, int, int words, const unsigned char *data,
                                   int) {
            this->fake.record("GEN2_SecWrite");
            password = BytesToHex(pwd, 4);
            if (writeResult == 0)
                bank.assign(data, data + 2 * words);
            return writeResult;
        };
        // The copy is limited to the smaller of what the tag holds and what was asked for, so
        // neither buffer is overrun. With a 14-byte bank and words = 7 all 14 bytes go out; with
        // fewer bytes held, the rest of the caller's buffer stays untouched. The read reports
        // success either way.
        lib.GEN2_SecRead = [this](int, int, int, const unsigned char *, int, int words, unsigned char *data, int) {
            this->fake.record("GEN2_SecRead");
            const Bytes &shown = readBack.empty() ? bank : readBack;
            std::copy_n(shown.begin(), std::min<std::size_t>(shown.size(), 2 * words), data);
            return 0;
        };
    }
    FakeReaderLibrary &fake;
    Bytes bank;
    // Set by a test that wants the tag to answer with something other than what was just written,
    // which is how a failed verification is played.
    Bytes readBack;
    // Handed back by each write as the library's result: 0 stores the data, any other value
    // refuses it.
    int writeResult = 0;
    std::string password; // of the last write
};

// Finds a part of the dialog by object name and template type. The dialog pointer is null until
// the page has opened it, so the page's encode action has to run first. qFatal ends the whole test
// program with the missing name, which lets callers use the result without a null check.
template <class Widget> Widget *dialogPart(const Page &page, const char *name)
{
    Widget *part = page.encodeDialog() ? page.encodeDialog()->findChild<Widget *>(QLatin1String(name)) : nullptr;
    if (!part)
        qFatal("no %s in the Encode dialog", name);
    return part;
}

// The reader of a page's Encode dialog with one tag's EPC bank behind it.
struct OneTagField {
    // Members are built in the order of their declaration, not of this list. The fake must
    // therefore stay declared before the reader and the tag, as the tag's constructor already
    // installs its handlers in it.
    explicit OneTagField(ReaderSession &session) : fake(session), reader(fake), tag(fake) {}
    // The dialog's Write with the one tag in the field.
    void write(const Page &page)
    {
        // The field is loaded anew for each write, because the dialog takes its own inventory when
        // the button is clicked. click() runs the handler before it returns, so a caller can check
        // the outcome on the next line.
        reader.load({InventoryRecord(Epc(1))});
        dialogPart<QPushButton>(page, "encodeWrite")->click();
    }
    FakeReaderLibrary fake;
    ScriptedTagReader reader;
    EpcBankTag tag;
};

// Counts exact matches only: an entry such as "select 3034..." carries its mask and is not found
// under a bare name. Taking begin and end from two separate calls relies on calls() referring to
// the same list both times.
int countOf(const FakeReaderLibrary &fake, const std::string &call)
{
    return static_cast<int>(std::count(fake.calls().begin(), fake.calls().end(), call));
}
} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its _data
// table, so no row sees another's session, log or stored serials. Pages and fakes are locals of
// the test functions and are gone before cleanup() drops the session they refer to.
class EncodeDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    std::unique_ptr<QTemporaryDir> settingsDir_; // Korvan.conf of one test
    // A const method may hand out a non-const session because the constness of a unique_ptr does
    // not reach its target. It is valid only between init() and cleanup().
    ReaderSession &session() const { return *session_; }

private slots:
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        session().connection().connected = 1; // Encode waits for a connected session
        settingsDir_ = std::make_unique<QTemporaryDir>();
        // This has to come before any QSettings object is made, since setPath does not affect
        // existing ones. Without a directory of its own a row would inherit the serials stored by
        // earlier ones: after a confirmed write of serial 1, the next row would start at 2 and
        // fail.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_->path());
    }
    void cleanup()
    {
        // The session goes first, while the settings directory still exists; destroying the
        // QTemporaryDir then deletes the directory with its contents.
        session_.reset();
        settingsDir_.reset();
    }

    // Both sides of "exactly one" are covered: an empty field, and two or three tags. Each row
    // expects two log lines, the refusal and an indented reason that quotes the number of tags
    // that answered.
    void refusesWithoutExactlyOneTag_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("tags");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("none, Chinese") << 0 << 0 << "场内标签数不是1!"
                                       << "    原因: 0 个标签应答";
        QTest::newRow("none, English") << 1 << 0 << "Not exactly one tag in the field!"
                                       << "    0 tags answered";
        QTest::newRow("two, English") << 1 << 2 << "Not exactly one tag in the field!"
                                      << "    2 tags answered";
        QTest::newRow("three, Chinese") << 0 << 3 << "场内标签数不是1!"
                                        << "    原因: 3 个标签应答";
    }
    void refusesWithoutExactlyOneTag()
    {
        QFETCH(int, language);
        QFETCH(int, tags);
        QFETCH(QString, line);
        QFETCH(QString, reason);
        // The language is set before the page is built: 0 gives the Chinese texts, 1 the English
        // ones.
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        EpcBankTag tag(fake);
        Page page(session());
        std::vector<RFID_TagRead> field;
        // Each n gives a different EPC, so the field really holds that many tags and not one tag
        // seen repeatedly. With tags = 0 an empty field is still loaded below.
        for (int n = 0; n < tags; ++n)
            field.push_back(InventoryRecord(Epc(n)));
        reader.load(field);
        // Opens the dialog through the page's own button, which covers the button's wiring too;
        // the other tests call OnEncode() directly.
        NamedWidget<QPushButton>(page, "encode")->click();
        dialogPart<QPushButton>(page, "encodeWrite")->click();
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between the macro's arguments.
        QCOMPARE(session().log().lines(), (QStringList{line, reason}));
        // The dialog shows what the log says, where the operator is looking.
        QCOMPARE(dialogPart<QLabel>(page, "encodeOutcome")->text(), line + "\n" + reason);
        // A single inventory decides the matter: a wrong count is neither retried nor followed by
        // a write.
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 1);
        QCOMPARE(countOf(fake, "GEN2_SecWrite"), 0);
        // A refused attempt uses up no serial, so the same one is offered for the next try.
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
        // The length bits agree here and only the EPC differs, so it is the comparison of the EPC
        // itself that fails. The message quotes the PC word together with the EPC actually found,
        // and the serial does not move on.
        QTest::newRow("another EPC read back")
            << 0 << QString("3000") + kSerialTwo << QString("EPC read-back failed: the tag holds 3000") + kSerialTwo
            << "1";
        QTest::newRow("write refused") << 5 << ""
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
        // The tag starts out with an EPC unlike the one to be written, so the selection for the
        // write and the one for the read-back can be told apart in the recorded calls.
        reader.load({InventoryRecord(Epc(7))});
        page.OnEncode();
        dialogPart<QPushButton>(page, "encodeWrite")->click();

        QStringList lines{QString("Writing EPC: %1 = %2").arg(kSerialOneUri, kSerialOne), outcome};
        // A refusal by the tag adds an indented reason after the outcome; a failed comparison has
        // its reason within the outcome line itself.
        if (writeResult != 0)
            lines << "    the tag did not accept the password";
        QCOMPARE(session().log().lines(), lines);
        QCOMPARE(dialogPart<QLabel>(page, "encodeOutcome")->text(), lines.join('\n'));
        // The PC word announces six EPC words; the write is aimed at the tag the inventory saw, the read-back at
        // the tag's new EPC.
        const std::string epc7 = BytesToHex(Epc(7).data(), 12);
        // Each access is enclosed by a selection and its removal, also when the write is refused;
        // a selection left in place would restrict later calls to one tag. After a refusal there
        // is no read-back, so the list ends after three entries rather than six.
        std::vector<std::string> expected{"select " + epc7, "GEN2_SecWrite", "select any"};
        if (writeResult == 0)
            expected.insert(expected.end(), {"select " + std::string(kSerialOne), "GEN2_SecRead", "select any"});
        // Only the tail of the record is compared, because the inventory's calls come before it.
        // The size is cast to a signed type before it is subtracted from the iterator.
        QCOMPARE(std::vector<std::string>(fake.calls().end() - static_cast<long>(expected.size()), fake.calls().end()),
                 expected);
        // The PC word carries the length in its top five bits: 6 words shifted left by 11 is
        // 0x3000. The bank is not compared after a refusal, since the fake tag then stored
        // nothing.
        if (writeResult == 0)
            QCOMPARE(BytesToHex(tag.bank.data(), static_cast<int>(tag.bank.size())), "3000" + std::string(kSerialOne));
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), serialAfter);
    }

    // The page's password box may hold a kill password: Encode writes with its own, masked, 00000000 at first.
    void writesWithItsOwnAccessPassword()
    {
        session().setLanguage(1);
        OneTagField field(session());
        Page page(session());
        // A value unlike the dialog's own, so that a write which took the page's password by
        // mistake would show up in the recorded one.
        RequiredControl<QLineEdit>(&page, Page::kPassword)->setText("87654321");
        page.OnEncode();
        auto *password = dialogPart<QLineEdit>(page, "encodePassword");
        QCOMPARE(password->text(), QString("00000000"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        field.write(page);
        QCOMPARE(field.tag.password, std::string("00000000"));
        // Lower-case digits are accepted. The fake tag records the bytes it received as upper-case
        // hex, hence 1234ABCD below.
        password->setText("1234abcd");
        field.write(page);
        QCOMPARE(field.tag.password, std::string("1234ABCD"));

        const std::size_t calls = field.fake.calls().size();
        // One entry is a digit short, the other has the right length but a letter outside hex. The
        // dialog refuses both, whereas the page's own boxes turn such a letter into an F digit.
        for (const char *refused : {"1234567", "1234567G"}) {
            password->setText(refused);
            dialogPart<QPushButton>(page, "encodeWrite")->click();
            QCOMPARE(dialogPart<QLabel>(page, "encodeOutcome")->text(), QString("The access password is 8 hex digits"));
        }
        QCOMPARE(field.fake.calls().size(), calls); // nothing was sent
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kPassword)->text(), QString("87654321"));
    }

    // The next serial of a scheme and key outlives the program: a serial written is never offered again.
    void nextSerialSurvivesARestart()
    {
        session().setLanguage(1);
        OneTagField field(session());
        {
            // The inner scope destroys the first page before the second is built, so the 42 found
            // later can only have come through the stored settings.
            Page page(session());
            page.OnEncode();
            dialogPart<QLineEdit>(page, "encodeSerial")->setText("41");
            field.write(page);
            QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), QString("42"));
        }
        Page page(session()); // as after a restart
        page.OnEncode();
        auto *serial = dialogPart<QLineEdit>(page, "encodeSerial");
        QCOMPARE(serial->text(), QString("42"));
        // Another GTIN, or another scheme of the same one, has serials of its own.
        auto *key = dialogPart<QLineEdit>(page, "encodeKey");
        // A serial typed by hand stays when the key changes to one with nothing stored, and is
        // replaced when the key has a stored serial. That is why 7 survives the switch to the
        // other GTIN and gives way to 42 on the way back.
        serial->setText("7");
        key->setText("80614141123465");
        QCOMPARE(serial->text(), QString("7"));
        key->setText("80614141123458");
        QCOMPARE(serial->text(), QString("42"));
        serial->setText("7");
        dialogPart<QComboBox>(page, "encodeScheme")->setCurrentText("SGTIN-198");
        QCOMPARE(serial->text(), QString("7"));
        dialogPart<QComboBox>(page, "encodeScheme")->setCurrentText("SGTIN-96");
        QCOMPARE(serial->text(), QString("42"));
        // A lower serial written by hand does not bring back the ones offered before.
        serial->setText("5");
        // Writing 5 would make 6 the next serial, but 42 is already stored for this scheme and
        // key, and the higher of the two is kept.
        field.write(page);
        QCOMPARE(serial->text(), QString("42"));
        // Read through a separate QSettings object, which shows that the value was stored and
        // under which path: the scheme's lower-case name, then the key.
        QCOMPARE(QSettings("Korvan", "Korvan").value("encodeSerials/sgtin-96/80614141123458").toString(),
                 QString("42"));
    }

    void nextWriteTakesTheNextSerial()
    {
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        EpcBankTag tag(fake);
        Page page(session());
        page.OnEncode();
        // The serial field is not touched between the two writes, so the second EPC proves that
        // the dialog moved on by itself.
        for (const char *epc : {kSerialOne, kSerialTwo}) {
            reader.load({InventoryRecord(Epc(1))});
            dialogPart<QPushButton>(page, "encodeWrite")->click();
            // Skips the two bytes of the PC word and compares the 12 bytes of the EPC.
            QCOMPARE(BytesToHex(tag.bank.data() + 2, 12), std::string(epc));
        }
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), QString("3"));
        // With the box cleared, a confirmed write leaves the serial where it is: 3 is written and
        // 3 is still shown.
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
        // The GTIN's 14 digits stand readable in the hex. The 20 hex digits make 10 bytes or 5
        // words, and 5 shifted left by 11 gives the PC word 0x2800 expected below.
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
        // The serial is 2 to the power of 38, one more than the 38-bit serial of SGTIN-96 can hold
        // (274877906943).
        QTest::newRow("serial too long, Chinese") << 0 << "SGTIN-96"
                                                  << "80614141123458"
                                                  << "274877906944"
                                                  << "无法编码: sgtin-96 序列号 274877906944 超出此编码方案的范围";
        QTest::newRow("check digit, Chinese") << 0 << "SGTIN-96"
                                              << "80614141123459"
                                              << "1"
                                              << "无法编码: (01): 校验位应为 8";
        // With a 7-digit company prefix the extension digit and the reference share 10 places,
        // which leaves 9 for the reference; the one given here has 10.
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
        // The scheme and the key come before the serial, because changing either may replace the
        // serial with a stored one. The extra field gets a valid digit so that the SSCC row is
        // refused for its serial reference and not for its extension digit.
        dialogPart<QComboBox>(page, "encodeScheme")->setCurrentText(scheme);
        dialogPart<QLineEdit>(page, "encodeExtra")->setText("0");
        dialogPart<QLineEdit>(page, "encodeKey")->setText(key);
        dialogPart<QLineEdit>(page, "encodeSerial")->setText(serial);
        dialogPart<QPushButton>(page, "encodeWrite")->click();
        const QString result = dialogPart<QLabel>(page, "encodeResult")->text();
        // Rows may give just the start of the text, as the SSCC row does, whose message goes on to
        // name the prefix length. On a mismatch the whole text is printed.
        QVERIFY2(result.startsWith(shown), qPrintable(result));
        QVERIFY(fake.calls().empty());
        QVERIFY(session().log().lines().isEmpty());
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeSerial")->text(), serial);
    }

    // The extra field is for schemes whose key is a company prefix with one more part beside it:
    // the extension digit of SSCC and the asset type of GRAI. The prefix length is asked only
    // where prefix and reference arrive joined in one number that is split by a partition, as with
    // SGTIN-96 and SGLN-96.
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
        // isVisibleTo asks whether the field would be seen if the dialog were, so the answer does
        // not depend on the window being on screen.
        QCOMPARE(dialogPart<QLineEdit>(page, "encodeExtra")->isVisibleTo(page.encodeDialog()), extraShown);
        QCOMPARE(dialogPart<QWidget>(page, "encodePrefixLength")->isEnabled(), prefixLengthAsked);
        QCOMPARE(page.encodeDialog()->windowTitle(), language == 0 ? QString("编码") : QString("Encode"));
    }
};

// Supplies main() with the QApplication that widgets need. The class is declared in a .cpp file,
// so its generated meta-object code has to be included after it.
QTEST_MAIN(EncodeDialogTest)
#include "encode_dialog_test.moc"
