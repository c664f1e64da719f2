/*
 * Drives the calendar, the about box, the memo book, instant messages, help and the web browser as
 * a logged-in session opens them, and checks what each shows or stores. ModalSeam runs in test
 * mode. Each test queues a handler that reads the modal dialog's widgets and returns its result,
 * and messages shown along the way are recorded for later checks. initTestCase reshapes the
 * account's periods and logs in once through the facade. Tests that log off log in again, so a
 * session stays open for the tests that follow.
 */
#include "../host/hostaccount.h"

#include "common/instantmsg.h"
#include "common/memobook.h"
#include "commonui/instantmessages.h"
#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "host/frmmain.h"
#include "platform/controls/flexgrid.h"
#include "platform/modalseam.h"
#include "toolsui/frmbrowser.h"
#include "toolsui/frmhelp.h"
#include "toolsui/frmtablemanager.h"
#include "toolsui/kdmemobook.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QToolButton>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// The calendar, the about box and the web link, as the Tools and Help
// menus open them in a logged-in session.
class TestToolWindows : public QObject
{
    Q_OBJECT

private:
    // Supplies the login lines, with the default or a given password and login date.
    HostAccount m_account;
    // Holds the session: SetCommandLine logs in and LogOff ends it.
    clsProductFacade m_facade;

    // A direct connection to the system database, used to edit periods and to write or read notes
    // and messages outside any window.
    KdDatabase m_system;

    // qobject_cast gives null if the global main window is not a frmMain.
    frmMain *mainWindow() { return qobject_cast<frmMain *>(gfrmMain); }

private slots:
    void initTestCase()
    {
        // Set before the first login so that dialogs and messages shown during login also pass
        // through the seam.
        ModalSeam::setTestMode(true);
        m_system.Open(qEnvironmentVariable("QELMAR_SYSTEM"));
        // March ends on the 25th: the calendar shows the account's periods.
        m_system.Execute(u"UPDATE kdsystem.Zy_Period SET dEnd = ? WHERE cAcc_ID = '001' AND iYear = 2026"
                                    " AND iID = 3"_s,
                                    {QDate(2026, 3, 25)});
        // Period 4 starts the day after period 3 ends, so the calendar rows stay continuous:
        // 03-25, then 03-26.
        m_system.Execute(u"UPDATE kdsystem.Zy_Period SET dBegin = ? WHERE cAcc_ID = '001'"
                                    " AND iYear = 2026 AND iID = 4"_s,
                                    {QDate(2026, 3, 26)});
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
    }

    // Clears queued handlers and recorded messages so each test sees only its own.
    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { m_facade.LogOff(); }

    void calendarListsTheTwelvePeriods()
    {
        QStringList rows;
        // Runs when the calendar opens its dialog and joins the first three columns of every grid
        // row with spaces; without a grid, rows stays empty and the count check fails.
        ModalSeam::queueDialog([&rows](QDialog &dialog) {
            auto *grid = dialog.findChild<FlexGrid *>(u"MsGrid1"_s);
            for (int row = 0; grid && row < grid->Rows(); ++row)
                rows << grid->TextMatrix(row, 0) + u' ' + grid->TextMatrix(row, 1) + u' ' + grid->TextMatrix(row, 2);
            return int(QDialog::Rejected);
        });
        QVERIFY(mainWindow()->RunMenuCommand(u"mnuCanlendar"_s));
        // 13 rows are the header plus the twelve periods.
        QCOMPARE(rows.size(), 13);
        QCOMPARE(rows[0], u"期间 开始日期 结束日期"_s);
        QCOMPARE(rows[1], u"01 2026-01-01 2026-01-31"_s);
        QCOMPARE(rows[3], u"03 2026-03-01 2026-03-25"_s);
        QCOMPARE(rows[4], u"04 2026-03-26 2026-04-30"_s);
        QCOMPARE(rows[12], u"12 2026-12-01 2026-12-31"_s);
    }

    void aboutShowsTheModuleAndItsEngine()
    {
        QString title, engine, caption;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            caption = dialog.windowTitle();
            title = dialog.findChild<QLabel *>(u"lblTitle"_s)->text();
            engine = dialog.findChild<QLabel *>(u"lblSQL"_s)->text();
            return int(QDialog::Accepted);
        });
        QVERIFY(mainWindow()->RunMenuCommand(u"mnuHelpAbout"_s));
        // The dialog's caption is the text of the menu action that opened it.
        QCOMPARE(caption, mainWindow()->menuAction(u"mnuHelpAbout"_s)->text());
        QCOMPARE(title, u"Vorn-"_s + gAppInfo.cTitle + gAppInfo.cVersion);
        QCOMPARE(engine, TestStore::engine() == SqlEngine::PostgreSQL ? u"PostgreSQL"_s : u"SQLite"_s);
    }

    // A note opens the book after the login of its user on its day only;
    // notes kept in the book are read back by day.
    void memoBookShowsTheDaysNote()
    {
        KdDatabase &db = m_system;
        MemoBook::setNote(db, u"u1"_s, QDate(2026, 3, 16), u"付甲公司货款"_s);
        MemoBook::setNote(db, u"u2"_s, QDate(2026, 3, 17), u"别人的记事"_s);
        // Returns the first visible top-level memo book, or null when the login opened none.
        const auto shownBook = [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *book = qobject_cast<KdMemoBook *>(w); book && book->isVisible())
                    return book;
            }
            return static_cast<KdMemoBook *>(nullptr);
        };
        // The session's user is u1. The book opens on u1's note day, but not on u2's note day or
        // on a day without a note.
        for (const auto &[date, shown] : {std::pair{"2026-03-16", true}, std::pair{"2026-03-17", false},
                                          std::pair{"2026-03-15", false}}) {
            // Logging off before each pass lets the book open fresh at that date's login.
            m_facade.LogOff();
            QVERIFY(m_facade.SetCommandLine(m_account.loginLine(HostAccount::password(), QLatin1String(date))));
            KdMemoBook *book = shownBook();
            QCOMPARE(book != nullptr, shown);
            if (book) {
                QCOMPARE(book->findChild<QPlainTextEdit *>(u"txtMemo"_s)->toPlainText(), u"付甲公司货款"_s);
                // the calendar names its month in Chinese, whatever the system's language
                auto *month = book->findChild<QToolButton *>(u"qt_calendar_monthbutton"_s);
                QVERIFY(month);
                QCOMPARE(month->text(), u"三月"_s);
                // A note typed for another day is kept when the day changes.
                book->showDay(QDate(2026, 3, 20));
                auto *memo = book->findChild<QPlainTextEdit *>(u"txtMemo"_s);
                QVERIFY(memo->toPlainText().isEmpty());
                memo->setPlainText(u"对账"_s);
                book->showDay(QDate(2026, 3, 16));
                book->close();
                // Closing the book leaves the note typed for the 20th stored under u1.
                QCOMPARE(MemoBook::note(db, u"u1"_s, QDate(2026, 3, 20)), u"对账"_s);
            }
        }
        // Only u1's days are listed, in date order; the 20th was added during the first pass, and
        // u2's 17th is left out.
        QCOMPARE(MemoBook::daysWithNotes(db, u"u1"_s, 2026, 3),
                 QList<QDate>({QDate(2026, 3, 16), QDate(2026, 3, 20)}));
        // A note of blanks clears the day, so reading it back gives an empty string.
        MemoBook::setNote(db, u"u1"_s, QDate(2026, 3, 20), u"  "_s);
        QCOMPARE(MemoBook::note(db, u"u1"_s, QDate(2026, 3, 20)), QString());
    }

    // A settlement's message waits for the other operators of the account
    // who hold the settlement right, and is shown once, at their next login.
    void instantMessageReachesTheOtherOperator()
    {
        KdDatabase &db = m_system;
        // u2 holds the right this message needs, and u3 holds a different one, so only u2 should
        // receive it.
        db.Execute(u"INSERT INTO kdsystem.Zy_HoldAuth (cUser_Id, cAcc_Id, iYear, cAuth_Id) VALUES"
                   " ('u2', '001', 2026, 'AP0502'), ('u3', '001', 2026, 'AP0401')"_s);
        // Sent from the logged-in user u1, who gets nothing back (next line).
        SendInstantMsg(u"0000000015"_s, 11, 0);
        QVERIFY(InstantMsg::Take(db, u"001"_s, 2026, u"u1"_s).isEmpty());
        QVERIFY(InstantMsg::Take(db, u"001"_s, 2026, u"u3"_s).isEmpty());   // no settlement right
        const QList<InstantMsg::Message> forU2 = InstantMsg::Take(db, u"001"_s, 2026, u"u2"_s);
        QCOMPARE(forU2.size(), 1);
        QCOMPARE(forU2.first().fromUser, u"u1"_s);
        QCOMPARE(forU2.first().docId, u"0000000015"_s);
        QCOMPARE(forU2.first().kind, 11);

        // A message from u2, timestamped 09:30 on the 15th. It is expected to appear, formatted
        // with date, user and document number, at the next login of u1.
        InstantMsg::Send(db, u"001"_s, 2026, u"u2"_s,
                         {u"u2"_s, u"0000000016"_s, 11, 0, QDateTime(QDate(2026, 3, 15), QTime(9, 30))});
        for (int login = 0; login < 2; ++login) {
            m_facade.LogOff();
            // Reset before each login so that shownMessages holds only what that login showed.
            ModalSeam::reset();
            QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
            const QStringList shown = [] {
                QStringList texts;
                for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
                    texts << m.text;
                return texts;
            }();
            // The first login shows the message and the second shows nothing, so it is delivered
            // once.
            if (login == 0)
                QCOMPARE(shown, QStringList({u"您有新的消息：\n2026-03-15 09:30 u2 保存了付款结算单（编号 0000000016）。"_s}));
            else
                QVERIFY(shown.isEmpty());
        }
        // Removes the rights again so later logins find no pending recipients.
        db.Execute(u"DELETE FROM kdsystem.Zy_HoldAuth WHERE cUser_Id IN ('u2', 'u3')"_s);
    }

    // The menu opens the contents; F1 in a window its own topic.
    void helpOpensAtTheWindowsTopic()
    {
        // Looks the help window up again on each call, so the test follows the one visible
        // instance.
        const auto help = [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<frmHelp *>(w); found && found->isVisible())
                    return found;
            }
            return static_cast<frmHelp *>(nullptr);
        };
        QVERIFY(mainWindow()->RunMenuCommand(u"mnuHelpContents"_s));
        QVERIFY(help());
        // The menu opens the contents, topic 0.
        QCOMPARE(help()->shownTopic(), 0);
        frmTableManager manager;
        // F1 in the table manager moves the already open help window to that window's topic.
        QTest::keyClick(&manager, Qt::Key_F1);
        QCOMPARE(help()->shownTopic(), 35010006);
        help()->close();
    }

    void webAddressTakesOnlyWebPages_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address");
        QTest::newRow("no scheme") << u"example.com/help"_s << u"http://example.com/help"_s;
        // Surrounding blanks are trimmed.
        QTest::newRow("https") << u" https://example.com "_s << u"https://example.com"_s;
        QTest::newRow("empty") << QString() << QString();
        // Local files and script URLs give an empty address, as an empty input does.
        QTest::newRow("local file") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
    }
    void webAddressTakesOnlyWebPages()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        // Comparing the string form lets an empty QUrl match an empty expected address.
        QCOMPARE(frmBrowser::webAddress(typed).toString(), address);
    }

    // An address visited twice is listed once, at the top; a refused one
    // is not opened.
    void browserKeepsEachAddressOnce()
    {
        QStringList opened;
        // Replaces the static opener so nothing is launched, and records each address. Returning
        // true reports it as opened.
        frmBrowser::openInBrowser = [&opened](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        frmBrowser browser;
        auto *address = browser.findChild<QComboBox *>(u"cboAddress"_s);
        for (const QString &typed : {u"http://a.example"_s, u"http://b.example"_s, u"http://a.example"_s}) {
            address->setEditText(typed);
            // Return in the combo's line edit navigates; processEvents lets queued handling finish
            // before the next address.
            QTest::keyClick(address->lineEdit(), Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        address->setEditText(u"file:///tmp"_s);
        // navigate refuses the file scheme, so nothing is added to opened; the one recorded
        // message is that refusal.
        QVERIFY(!browser.navigate());
        QCOMPARE(opened, QStringList({u"http://a.example"_s, u"http://b.example"_s, u"http://a.example"_s}));
        // Three visits give two entries: the repeated address moves to the top instead of being
        // added again.
        QCOMPARE(address->count(), 2);
        QCOMPARE(address->itemText(0), u"http://a.example"_s);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
    }
};

QTEST_MAIN(TestToolWindows)
#include "tst_db_toolwindows.moc"
