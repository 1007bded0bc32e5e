#include <QDialog>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <memory>

#include "shell/CKorvanDlg.h"
#include "ui/MessageBox.h"
#include "discovery/LoopbackScan.h"
#include "support/ScratchDir.h"

namespace {
QPushButton *StartStopButton(const CScanDlg &page) { return RequiredControl<QPushButton>(&page, CScanDlg::kStartStop); }
} // namespace

// The page against a responder socket of the test: requests arrive at
// responder_, replies go from it to the page's reply port on loopback.
class ScanPageTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_; // the main window finds no Language.dat

private:
    QUdpSocket responder_;
    ScanEndpoints endpoints_;
    std::unique_ptr<QWidget> owner_; // the page, or the main window holding it
    CScanDlg *page_ = nullptr;
    QStringList messages_;

    void reply(const QByteArray &datagram)
    {
        QCOMPARE(responder_.writeDatagram(datagram, QHostAddress::LocalHost, endpoints_.replyPort),
                 qint64(datagram.size()));
    }

    // One timer tick of the page; returns once the responder received its request.
    void tick()
    {
        const std::uint32_t before = page_->requestCounter();
        page_->onTimer(CScanDlg::kRequestTimer);
        QCOMPARE(page_->requestCounter(), before + 1);
        QVERIFY(QTest::qWaitFor([&] { return responder_.hasPendingDatagrams(); }, 5000));
        const QNetworkDatagram request = responder_.receiveDatagram();
        QCOMPARE(request.data(), QByteArray("HELLO"));
    }

    void start()
    {
        page_->OnStartStop();
        QVERIFY(page_->running());
    }

    const std::vector<QStringList> oneReader_{{"1", "10.0.0.1", "4001", "a"}};

    // Starts a scan that lists one reader, then stops it.
    void listOneReaderAndStop()
    {
        start();
        tick();
        reply("FROM 10.0.0.1 4001 SN:A");
        QVERIFY(WaitForRows(*page_, oneReader_));
        page_->OnStartStop();
    }

    void verifyStoppedWithOneReader()
    {
        QVERIFY(!page_->running());
        QVERIFY(!page_->timers().isActive(CScanDlg::kRequestTimer));
        QCOMPARE(StartStopButton(*page_)->text(), QString("Start"));
        QCOMPARE(ListedRows(*page_), oneReader_);
    }

private slots:
    void init()
    {
        QVERIFY(responder_.bind(QHostAddress::LocalHost, 0));
        endpoints_ = LoopbackEndpoints(responder_.localPort());
        auto page = std::make_unique<CScanDlg>(nullptr, endpoints_);
        page_ = page.get();
        owner_ = std::move(page);
        messages_.clear();
        SetMessagePresenter([this](const QString &text) { messages_ << text; });
    }

    void cleanup()
    {
        SetMessagePresenter({});
        owner_.reset();
        page_ = nullptr;
        responder_.close();
    }

    void showsTheColumnsAndStartsStopped()
    {
        const QTableWidget *list = ReaderList(*page_);
        const QStringList headings{"No.", "IP", "TCP Port", "Serial number"};
        const int widths[] = {60, 150, 100, 200};
        QCOMPARE(list->columnCount(), 4);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(list->horizontalHeaderItem(c)->text(), headings[c]);
            if (c < 3)
                QCOMPARE(list->columnWidth(c), widths[c]);
            else // the last column stretches to the list's right edge
                QVERIFY(list->columnWidth(c) >= widths[c]);
        }
        QCOMPARE(StartStopButton(*page_)->text(), QString("Start"));
        QVERIFY(!page_->running());
        QVERIFY(!page_->timers().isActive(CScanDlg::kRequestTimer));
    }

    void listsAReaderThatAnswers()
    {
        start();
        QCOMPARE(StartStopButton(*page_)->text(), QString("Stop"));
        QCOMPARE(page_->timers().period(CScanDlg::kRequestTimer), 500);
        tick();
        QCOMPARE(page_->timers().period(CScanDlg::kRequestTimer), 5000);
        reply("FROM 192.168.1.200 4001 SN:ABC123");
        QVERIFY(WaitForRows(*page_, {{"1", "192.168.1.200", "4001", "abc123"}}));
        const QTableWidgetItem *cell = ReaderList(*page_)->item(0, 3);
        QCOMPARE(Qt::Alignment(cell->textAlignment()), Qt::Alignment(Qt::AlignCenter));
    }

    void theSameAddressWithAnotherPortKeepsOneRow()
    {
        start();
        tick();
        reply("FROM 10.0.0.7 4001 SN:1");
        reply("FROM 10.0.0.8 4001 SN:2");
        reply("FROM 10.0.0.7 5002 SN:1");
        QVERIFY(WaitForRows(*page_, {{"1", "10.0.0.7", "5002", "1"}, {"2", "10.0.0.8", "4001", "2"}}));
    }

    void aSilentReaderDisappearsAtTheFourthRefreshAndComesBackUnderItsNumber()
    {
        start();
        tick(); // request 1
        reply("FROM 10.0.0.1 4001 SN:A");
        reply("FROM 10.0.0.2 4001 SN:B");
        QVERIFY(WaitForRows(*page_, {{"1", "10.0.0.1", "4001", "a"}, {"2", "10.0.0.2", "4001", "b"}}));
        // Only the second reader answers from now on. The refreshes before
        // requests 2, 3 and 4 still show the first one; the one before 5 does not.
        for (int request = 2; request <= 4; ++request) {
            tick();
            QCOMPARE(ListedRows(*page_).size(), size_t(2));
            reply("FROM 10.0.0.2 4001 SN:B");
            QVERIFY(
                QTest::qWaitFor([&] { return page_->records().records()[1].lastRequest == std::uint32_t(request); }));
        }
        tick();
        QCOMPARE(ListedRows(*page_), (std::vector<QStringList>{{"2", "10.0.0.2", "4001", "b"}}));

        // An unchanged answer waits for the next refresh, then shows the old number.
        reply("FROM 10.0.0.1 4001 SN:A");
        QVERIFY(QTest::qWaitFor([&] { return page_->records().records()[0].lastRequest == 5; }));
        QCOMPARE(ListedRows(*page_).size(), size_t(1));
        tick();
        QCOMPARE(ListedRows(*page_),
                 (std::vector<QStringList>{{"1", "10.0.0.1", "4001", "a"}, {"2", "10.0.0.2", "4001", "b"}}));
    }

    void stopKeepsTheListAndStartClearsIt()
    {
        listOneReaderAndStop();
        verifyStoppedWithOneReader();
        // The reply port is free again once stopped.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, endpoints_.replyPort, QAbstractSocket::DontShareAddress));
        holder.close();

        start();
        QVERIFY(ListedRows(*page_).empty());
        QVERIFY(page_->records().records().empty());
        QCOMPARE(page_->requestCounter(), 0u);
    }

    void startFailsWhileAnotherProgramHoldsTheReplyPort()
    {
        listOneReaderAndStop();
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, endpoints_.replyPort));
        page_->OnStartStop();
        QCOMPARE(messages_, QStringList{"套接字创建或绑定失败"});
        verifyStoppedWithOneReader();
        holder.close();

        start(); // the failed attempt left nothing bound behind
        QCOMPARE(messages_.size(), 1);
    }

    void doubleClickOnARowFillsTheMainWindowConnectionFields()
    {
        owner_.reset();
        auto window = std::make_unique<CKorvanDlg>(endpoints_);
        page_ = window->scanPage();
        auto *tabs = RequiredControl<QTabWidget>(window.get(), CKorvanDlg::kTabs);
        RequiredControl<QRadioButton>(window.get(), CKorvanDlg::kSerialRadio)->click(); // serial type selected
        tabs->setCurrentIndex(2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        owner_ = std::move(window);
        start();
        tick();
        reply("FROM 10.0.0.1 4001 SN:A");
        reply("FROM 10.0.0.2 4002 SN:B");
        QVERIFY(QTest::qWaitFor([&] { return ListedRows(*page_).size() == 2; }));
        QSignalSpy spy(page_, &CScanDlg::readerSelected);
        QTableWidget *list = ReaderList(*page_);

        // A double-click as the platform delivers it: a click, then the double-click event.
        const auto doubleClick = [list](QPoint at) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        };
        doubleClick(list->visualItemRect(list->item(1, 3)).center());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(RequiredControl<QLineEdit>(owner_.get(), CKorvanDlg::kIpAddress)->text(), QString("10.0.0.2"));
        QCOMPARE(RequiredControl<QLineEdit>(owner_.get(), CKorvanDlg::kPort)->text(), QString("4002"));
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(RequiredControl<QRadioButton>(owner_.get(), CKorvanDlg::kSerialRadio)->isChecked());

        const QRect lastRow = list->visualItemRect(list->item(1, 0));
        doubleClick(QPoint(lastRow.center().x(), lastRow.bottom() + 40));
        QCOMPARE(spy.size(), 1);
    }

    void enterOnThePageDoesNothing()
    {
        QDialog host;
        auto *page = new CScanDlg(&host, LoopbackEndpoints(responder_.localPort()));
        auto *ok = new QPushButton("OK", &host);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &host, &QDialog::accept);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (QWidget *target :
             {static_cast<QWidget *>(ReaderList(*page)), static_cast<QWidget *>(StartStopButton(*page))}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
        }
        QVERIFY(host.isVisible());
        QCOMPARE(host.result(), int(QDialog::Rejected));
        QVERIFY(!page->running());
    }

    void malformedRepliesAreIgnoredAndTheLimitIsExact()
    {
        start();
        tick();
        const QByteArray exactly256 = QByteArray("FROM 10.0.0.9 9 SN:").leftJustified(256, 'z');
        const QByteArray tooLong = QByteArray("FROM 10.0.0.8 8 SN:").leftJustified(257, 'z');
        for (const QByteArray &junk :
             {QByteArray(), QByteArray("\x00\xff\x80\x01", 4), QByteArray("hello 1 2 3"), QByteArray(" FROM 1 2 3"),
              tooLong, QByteArray(60000, 'F'), exactly256, QByteArray("FROM 10.0.0.1 4001 SN:OK")})
            reply(junk);
        QVERIFY(WaitForRows(*page_, {{"1", "10.0.0.9", "9", QString(237, 'z')}, {"2", "10.0.0.1", "4001", "ok"}}));
    }

    void aFloodOfDistinctAddressesStaysBoundedAndTheWindowKeepsWorking()
    {
        start();
        tick();
        constexpr int kFlood = 6000, kBurst = 100;
        for (int sent = 0; sent < kFlood;) {
            for (int n = 0; n < kBurst; ++n, ++sent)
                reply(QStringLiteral("FROM 10.%1.%2.%3 4001 SN:%4")
                          .arg(sent >> 16)
                          .arg((sent >> 8) & 255)
                          .arg(sent & 255)
                          .arg(sent)
                          .toLatin1());
            // Until the table is full the page takes in each burst before the next: on a busy machine the
            // socket's buffer would otherwise drop some of the addresses that are to fill it.
            const std::size_t expected = std::min<std::size_t>(sent, ReaderRecordTable::kCapacity);
            // (A burst lost in part is no failure: the flood holds more addresses than the table.)
            static_cast<void>(QTest::qWaitFor([&] { return page_->records().records().size() >= expected; }, 5000));
        }
        const auto capacity = ReaderRecordTable::kCapacity;
        QVERIFY(QTest::qWaitFor([&] { return page_->records().records().size() == capacity; }, 20000));
        // A known reader is still updated, a new address is not taken in. Sent again until seen: the rest of the
        // flood may still fill the socket's buffer, as a reader's next answer would come after a lost one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                reply("FROM 10.0.0.0 5555 SN:0");
                reply("FROM 192.168.9.9 4001 SN:NEW");
                return ListedRows(*page_).front()[2] == "5555";
            },
            20000));
        QCOMPARE(page_->records().records().size(), capacity);
        QCOMPARE(ListedRows(*page_).size(), capacity);
    }
};

QTEST_MAIN(ScanPageTest)
#include "scan_page_test.moc"
