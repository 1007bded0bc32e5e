// The EPC GEN2 page's group of Gen2 inventory settings: enabled by a reader
// that has them, showing its RF modes and settings, applying changes, and
// remembering them per reader for the next connection.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "core/ReaderSession.h"
#include "core/ReaderSettings.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/InventorySettingsGroup.h"
#include "support/FakeReaderLibrary.h"
#include "support/WindowDriving.h"
#include "ui/LogView.h"

namespace {
// The modulation doubles as a shift: the link frequency is the bit rate times two to that power.
// Mode(2, 2, 64000, 25000) gives 64000 << 2 = 256000 Hz, which the group shows as Miller 4 with a
// BLF of 256 kHz, while modulation 0 is FM0, where both figures are the same.
RFID_RfMode Mode(std::uint32_t id, int modulation, std::uint32_t bps, std::uint32_t tariNs)
{
    RFID_RfMode mode{};
    mode.id = id;
    mode.modulation = modulation;
    mode.backscatterBps = bps;
    mode.linkFrequencyHz = bps << modulation;
    mode.minTariNs = mode.maxTariNs = tariNs;
    return mode;
}

// The filter argument works as a switch. Its text is not parsed here: a non-null pointer sets one
// filter of 16 bits from bit 32 of the EPC bank with mask 30 34, so callers pass the text that
// spells exactly that.
RFID_InventorySettings Settings(int session, int target, int population, int mode, const char *filter = nullptr)
{
    RFID_InventorySettings s{};
    s.session = session;
    s.target = target;
    s.population = population;
    s.rfMode = mode;
    if (filter) {
        s.filters[0] = RFID_SelectFilter{RFID_BANK_EPC, 32, 16, 0, {0x30, 0x34}};
        s.filterCount = 1;
    }
    return s;
}

// Compares the raw bytes, including filter slots beyond filterCount, so leftovers in an unused
// slot count as a difference. This works because Settings starts from a zeroed struct.
bool Same(const RFID_InventorySettings &a, const RFID_InventorySettings &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A reader with two RF modes, its own settings and a serial number; it keeps what it is given.
struct Gen2Reader {
    // The entries capture this, so the object has to stay where it was built for as long as the
    // library may be called.
    explicit Gen2Reader(FakeReaderLibrary &fake) : fake_(fake)
    {
        ReaderLibrary &library = fake.entries();
        // Fills no more than the capacity allows but reports both modes in the count.
        library.GEN2_GetRfModes = [this](int, int, RFID_RfMode *modes, int capacity, int *count, int) {
            fake_.record("GEN2_GetRfModes");
            const RFID_RfMode table[] = {Mode(0, 0, 640000, 6250), Mode(2, 2, 64000, 25000)};
            for (int i = 0; i < std::min(capacity, 2); ++i)
                modes[i] = table[i];
            *count = 2;
            return 0;
        };
        library.GEN2_GetInventorySettings = [this](int, int, RFID_InventorySettings *s, int) {
            fake_.record("GEN2_GetInventorySettings");
            *s = settings;
            return 0;
        };
        library.GEN2_SetInventorySettings = [this](int, int, const RFID_InventorySettings *s, int) {
            fake_.record("GEN2_SetInventorySettings");
            settings = *s;
            return 0;
        };
        // Answers a read of the six serial bytes at address 16 and fails for other ranges. It does
        // not record itself, so the call lists the tests check are free of it.
        library.Parameter_GetReader = [this](int, int, int address, int length, unsigned char *buffer, int) {
            if (address != 16 || length != 6)
                return 1;
            std::memcpy(buffer, serial.data(), 6);
            return 0;
        };
    }
    FakeReaderLibrary &fake_;
    // Read at the time of each call, so a test can replace it between two connections to play a
    // reader that forgot or changed its settings.
    RFID_InventorySettings settings = Settings(2, RFID_TARGET_B, 40, 2, "epc:32:3034");
    std::array<unsigned char, 6> serial{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
};
} // namespace

class InventorySettingsGroupTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir_;
    // Rebuilt for each test, so no connection state passes from one test to the next.
    std::unique_ptr<ReaderSession> session_;
    QListWidget log_;

    template <class T> T *control(const InventorySettingsGroup &group, const char *name)
    {
        return NamedWidget<T>(group, name);
    }

private slots:
    // Redirects the user's settings into the temporary directory before a QSettings object exists,
    // since setPath does not affect objects already made. The clearing in init then works on that
    // directory where the native format is a file.
    void initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path()); }
    void init()
    {
        // Settings remembered by one test would otherwise be given to the reader of the next,
        // which has the same serial number.
        QSettings(QStringLiteral("Korvan"), QStringLiteral("Korvan")).clear();
        session_ = std::make_unique<ReaderSession>();
        // Language 1 is English, which the expected log lines are written in.
        session_->setLanguage(1);
        ShowLogIn(session_->log(), &log_);
        // The list widget is shared by all tests, so lines of the previous one are dropped.
        log_.clear();
    }
    void cleanup()
    {
        // The list is detached while the session still exists, because the log is reached through
        // it.
        ShowLogIn(session_->log(), nullptr);
        session_.reset();
    }

    void disabledUntilAReaderWithSuchSettingsIsConnected()
    {
        FakeReaderLibrary fake(*session_); // every call fails: a reader of our own protocol, say
        InventorySettingsGroup group(*session_, nullptr);
        QVERIFY(!group.isEnabled());
        group.readerConnected();
        QVERIFY(!group.isEnabled());
        // The failed question for the modes ends the attempt: the settings are not asked for after
        // it.
        QVERIFY(fake.calls() == std::vector<std::string>{"GEN2_GetRfModes"});
    }

    void showsTheReadersModesAndSettingsAndAppliesChanges()
    {
        FakeReaderLibrary fake(*session_);
        Gen2Reader reader(fake);
        InventorySettingsGroup group(*session_, nullptr);
        group.readerConnected();
        QVERIFY(group.isEnabled());
        auto *mode = control<QComboBox>(group, "gen2Mode");
        // The first entry leaves the mode to the reader, and the two modes of the table follow it.
        QCOMPARE(mode->count(), 3);
        QCOMPARE(mode->itemText(1), QStringLiteral("0: FM0, Tari 6.25 us, BLF 640 kHz, 640 kbps"));
        QCOMPARE(mode->itemText(2), QStringLiteral("2: Miller 4, Tari 25 us, BLF 256 kHz, 64 kbps"));
        // The settings name the mode by its id, 2, which is the second table row and so index 2
        // after the leading entry.
        QCOMPARE(mode->currentIndex(), 2);
        QCOMPARE(control<QComboBox>(group, "gen2Session")->currentText(), QStringLiteral("S2"));
        QCOMPARE(control<QComboBox>(group, "gen2Target")->currentText(), QStringLiteral("B"));
        QCOMPARE(control<QSpinBox>(group, "gen2Population")->value(), 40);
        // The text is written out in full: the last part, 0, is the fourth member of the filter.
        QCOMPARE(control<QLineEdit>(group, "gen2Select1")->text(), QStringLiteral("epc:32:3034:0"));
        QCOMPARE(control<QLineEdit>(group, "gen2Select2")->text(), QString());

        control<QComboBox>(group, "gen2Session")->setCurrentIndex(1);
        control<QComboBox>(group, "gen2Target")->setCurrentIndex(2);
        control<QSpinBox>(group, "gen2Population")->setValue(0);
        // Index 0 is the leading entry and is sent as RFID_READER_RF_MODE, not as mode id 0.
        mode->setCurrentIndex(0);
        control<QLineEdit>(group, "gen2Select2")->setText(QStringLiteral("tid:0:E28:4"));
        control<QPushButton>(group, "gen2Apply")->click();
        RFID_InventorySettings expected = Settings(1, RFID_TARGET_AB, 0, RFID_READER_RF_MODE, "epc:32:3034");
        // Three hex digits make a 12-bit mask: E28 is stored left-aligned as E2 80, with the
        // unused low half byte zero.
        expected.filters[1] = RFID_SelectFilter{RFID_BANK_TID, 0, 12, 4, {0xE2, 0x80}};
        expected.filterCount = 2;
        QVERIFY(Same(reader.settings, expected));
        QCOMPARE(log_.item(log_.count() - 1)->text(), QStringLiteral("Set inventory settings success!"));
        // What korvan-cli and the gateway read under the gen2.* keys is what the group applied.
        const SettingValues keys = ReaderSettings(*session_).read({"gen2.session"});
        // One key was asked for and the six gen2 keys come back together. The mode left to the
        // reader reads as a word, not a number.
        QCOMPARE(keys, (SettingValues{{"gen2.session", "1"},
                                      {"gen2.target", "AB"},
                                      {"gen2.population", "0"},
                                      {"gen2.mode", "reader"},
                                      {"gen2.select.1", "epc:32:3034:0"},
                                      {"gen2.select.2", "tid:0:E28:4"}}));
    }

    void aMalformedFilterSendsNothing()
    {
        FakeReaderLibrary fake(*session_);
        Gen2Reader reader(fake);
        InventorySettingsGroup group(*session_, nullptr);
        group.readerConnected();
        // Drops the calls made while connecting, so the check below sees those of apply alone.
        fake.clearCalls();
        control<QLineEdit>(group, "gen2Select1")->setText(QStringLiteral("epc:32:XY"));
        group.apply();
        // The text is checked before anything goes out, so a bad filter leaves the reader's
        // settings untouched.
        QVERIFY(fake.calls().empty());
        QVERIFY(log_.item(log_.count() - 1)->text().startsWith(QStringLiteral("A filter is BANK:BITPTR:HEXMASK")));
    }

    void rememberedPerReaderAndGivenBackAtTheNextConnection()
    {
        FakeReaderLibrary fake(*session_);
        Gen2Reader reader(fake);
        {
            // This group is destroyed before the next one is made, so the second can know the
            // settings only from what was stored.
            InventorySettingsGroup group(*session_, nullptr);
            group.readerConnected();
            control<QComboBox>(group, "gen2Session")->setCurrentIndex(3);
            group.apply();
        }
        // Copied now, because the reader's settings are overwritten below.
        const RFID_InventorySettings applied = reader.settings;
        QCOMPARE(applied.session, 3);

        reader.settings = Settings(0, RFID_TARGET_AB, 0, RFID_READER_RF_MODE); // the reader forgot them
        InventorySettingsGroup group(*session_, nullptr);
        fake.clearCalls();
        group.readerConnected();
        QVERIFY(Same(reader.settings, applied));
        QCOMPARE(control<QComboBox>(group, "gen2Session")->currentText(), QStringLiteral("S3"));
        // With remembered settings at hand the group sends them and does not ask the reader for
        // its own.
        QVERIFY(std::count(fake.calls().begin(), fake.calls().end(), "GEN2_GetInventorySettings") == 0);

        // Changing the last serial byte from 5F to 60 is enough to make it a different reader.
        reader.serial[5] = 0x60; // another reader: its own settings are shown, none are given
        reader.settings = Settings(1, RFID_TARGET_A, 8, 0);
        fake.clearCalls();
        group.readerDisconnected();
        QVERIFY(!group.isEnabled());
        group.readerConnected();
        QVERIFY(std::count(fake.calls().begin(), fake.calls().end(), "GEN2_SetInventorySettings") == 0);
        QCOMPARE(control<QComboBox>(group, "gen2Session")->currentText(), QStringLiteral("S1"));
        // Mode id 0 sits at index 1, behind the entry that leaves the mode to the reader.
        QCOMPARE(control<QComboBox>(group, "gen2Mode")->currentIndex(), 1);
    }

    void theGroupIsShownWithTheInventoryRadio()
    {
        FakeReaderLibrary fake(*session_);
        CEPCGEN2 page(*session_);
        // The page itself is not shown in this test, so isVisible would be false throughout;
        // isVisibleTo tells whether the group would appear along with the page.
        QVERIFY(page.inventorySettings().isVisibleTo(&page));
        page.selectMode(PageMode::Read);
        QVERIFY(!page.inventorySettings().isVisibleTo(&page));
        page.selectMode(PageMode::Inventory);
        QVERIFY(page.inventorySettings().isVisibleTo(&page));
    }
};

QTEST_MAIN(InventorySettingsGroupTest)
#include "inventory_settings_group_test.moc"
