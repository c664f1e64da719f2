/*
 * Checks message boxes, resource strings and date parsing without showing anything: ModalSeam
 * records each message with its title, text and style, and hands back queued answers in place of a
 * user. init resets it before every test function and every data row, so the counts of recorded
 * messages belong to one row alone. NormalizeDate returns the date as yyyy-MM-dd, or an empty
 * string with at most one recorded message when it refuses the value. YmdToDate instead rolls an
 * out-of-range month or day over into a real date.
 */
#include "commonui/dateinput.h"
#include "common/dates.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "platform/modalseam.h"
#include "testdb.h"

#include <QApplication>

class TestDatesMessages : public QObject
{
    Q_OBJECT

private slots:
    void init() { ModalSeam::reset(); }

    void showMsgAnswersAndTitle()
    {
        // This is set on the shared global before any box is shown, and the recorded title checked
        // below is taken from it.
        gAppInfo.cTitle = QStringLiteral("应付Qelmar");
        // Answers are used in the order queued: No comes first, so the first call returns 7 and
        // the second, answered Yes, returns 6.
        ModalSeam::queueAnswer(ModalSeam::No);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        QCOMPARE(ShowMsg(QStringLiteral("是否生成凭证？"), MsgStyle::Question), 7);
        QCOMPARE(ShowMsg(QStringLiteral("是否生成凭证？"), MsgStyle::Question), 6);
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        const ModalSeam::ShownMessage &shown = ModalSeam::shownMessages().first();
        QCOMPARE(shown.title, QStringLiteral("应付Qelmar"));
        QCOMPARE(shown.text, QStringLiteral("是否生成凭证？"));
        QCOMPARE(shown.style, 36);
    }

    void resStrKeepsRunningOnABadNumber()
    {
        // A number of 5555 returns the given text with no message, while 0 also returns the text
        // but records one warning of style 48, so the run goes on in both cases.
        QCOMPARE(GetResStr(QStringLiteral("日期非法!"), 5555), QStringLiteral("日期非法!"));
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QCOMPARE(GetResStr(QStringLiteral("日期非法!"), 0), QStringLiteral("日期非法!"));
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().text,
                 QStringLiteral("资源号超出范围，程序将暂停以便修改资源号！"));
        QCOMPARE(ModalSeam::shownMessages().first().style, 48);
    }

    void normalizeDate_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");
        // Blanks are trimmed, a point counts as a separator, and month and day are padded: "
        // 2003.12.5 " gives 2003-12-05.
        QTest::newRow("points and blanks") << QVariant(QStringLiteral(" 2003.12.5 ")) << true
                                           << QStringLiteral("2003-12-05") << QString();
        QTest::newRow("dashes") << QVariant(QStringLiteral("2003-1-2")) << true
                                << QStringLiteral("2003-01-02") << QString();
        QTest::newRow("a date value") << QVariant(QDate(2003, 7, 15)) << true
                                      << QStringLiteral("2003-07-15") << QString();
        QTest::newRow("stored timestamp") << QVariant(QStringLiteral("2003-12-05 10:30:00")) << true
                                          << QStringLiteral("2003-12-05") << QString();
        QTest::newRow("leap day") << QVariant(QStringLiteral("2004/2/29")) << true
                                  << QStringLiteral("2004-02-29") << QString();
        // Input methods type full-width digits and separators.
        QTest::newRow("full-width") << QVariant(QStringLiteral("２０２６－０４－０１")) << true
                                    << QStringLiteral("2026-04-01") << QString();
        QTest::newRow("full-width stops and solidus") << QVariant(QStringLiteral("２０２６。４。１")) << true
                                                      << QStringLiteral("2026-04-01") << QString();
        // The ideographic space at the front is trimmed like the ASCII blank at the end.
        QTest::newRow("full-width slashes, blanks") << QVariant(QStringLiteral("\u3000２０２６／４／１ ")) << true
                                                    << QStringLiteral("2026-04-01") << QString();
        // Eight digits are read as year, month and day; the seven digits two rows down are
        // refused.
        QTest::newRow("written together") << QVariant(QStringLiteral("20260401")) << true
                                          << QStringLiteral("2026-04-01") << QString();
        QTest::newRow("the shown form again") << QVariant(QStringLiteral("2026-04-01")) << true
                                              << QStringLiteral("2026-04-01") << QString();
        QTest::newRow("mixed separators") << QVariant(QStringLiteral("2026-04/01")) << true << QString()
                                          << QStringLiteral("日期非法!");
        QTest::newRow("seven digits") << QVariant(QStringLiteral("2026041")) << true << QString()
                                      << QStringLiteral("日期非法!");
        // Empty and null values get the empty-date message, while a value of blanks with show
        // false records nothing.
        QTest::newRow("empty, shown") << QVariant(QString()) << true << QString()
                                      << QStringLiteral("日期不能为空!");
        QTest::newRow("blanks, silent") << QVariant(QStringLiteral("  ")) << false << QString() << QString();
        QTest::newRow("null, shown") << QVariant() << true << QString() << QStringLiteral("日期不能为空!");
        // Month 13 is refused here, where YmdToDate below would roll it into the next year; with
        // show false (next row) the result is still empty but nothing is recorded.
        QTest::newRow("month 13, shown") << QVariant(QStringLiteral("2003.13.40")) << true << QString()
                                         << QStringLiteral("日期非法!");
        QTest::newRow("month 13, silent") << QVariant(QStringLiteral("2003.13.40")) << false << QString()
                                          << QString();
        QTest::newRow("no leap day") << QVariant(QStringLiteral("2003/2/29")) << true << QString()
                                     << QStringLiteral("日期非法!");
        QTest::newRow("day first") << QVariant(QStringLiteral("5/12/2003")) << true << QString()
                                   << QStringLiteral("日期非法!");
        QTest::newRow("words") << QVariant(QStringLiteral("明天")) << true << QString()
                               << QStringLiteral("日期非法!");
    }
    void normalizeDate()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, show);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        QCOMPARE(NormalizeDate(value, show), expected);
        // An empty message column means no box at all; otherwise there must be exactly one box, of
        // style 16 for every refused date.
        if (message.isEmpty()) {
            QVERIFY(ModalSeam::shownMessages().isEmpty());
        } else {
            QCOMPARE(ModalSeam::shownMessages().size(), 1);
            QCOMPARE(ModalSeam::shownMessages().first().text, message);
            QCOMPARE(ModalSeam::shownMessages().first().style, 16);
        }
    }

    void ymdToDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("plain") << QStringLiteral("2003-07-15") << QDate(2003, 7, 15);
        // 2003-13-01 rolls over to 1 January 2004, just as month 0 goes back to December 2002.
        QTest::newRow("month 13") << QStringLiteral("2003-13-01") << QDate(2004, 1, 1);
        QTest::newRow("month 0") << QStringLiteral("2003-00-10") << QDate(2002, 12, 10);
        // Day 0 is the last day of the month before, 28 February, since 2003 has no leap day; day
        // 32 of December becomes 1 January 2004.
        QTest::newRow("day 0") << QStringLiteral("2003-03-00") << QDate(2003, 2, 28);
        QTest::newRow("day 32") << QStringLiteral("2003-12-32") << QDate(2004, 1, 1);
        QTest::newRow("slashes") << QStringLiteral("2003/07/15") << QDate(2003, 7, 15);
        // A year that is not a number, or no text at all, gives a null QDate.
        QTest::newRow("no year") << QStringLiteral("abcd-07-15") << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }
    void ymdToDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(YmdToDate(text), date);
    }
};

QELMAR_TEST_MAIN(TestDatesMessages)
#include "tst_datesmessages.moc"
