/*
 * Tests the module's session setup against a test account. The module logs in once in initTestCase
 * and logs off in cleanupTestCase, and every case in between shares that login. Each case writes
 * options or GL_mend close flags through HostAccount and calls one loader: InitSession,
 * LoadPubPara, LoadAccPara, LoadCodeLevels or a single lookup. It then checks the globals
 * gSession, gAccPara and gbSACredit, and the messages ModalSeam recorded. The globals keep their
 * values from one case to the next, so several cases first set a field to a marker (7, 9,
 * "before") to show that a failed read leaves it alone. Dialog answers are queued on ModalSeam
 * before the call that opens the dialog.
 */
#include "hostaccount.h"

#include "commonui/clstask.h"
#include "commonui/sessionengine.h"
#include "commonui/sessionrevival.h"
#include "common/vouchlocks.h"
#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "host/session.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QScopeGuard>

// The session rules, on a module started once for the whole test.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The login made here serves every case, so no case may log off. The globals it fills stay
        // set between cases.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
    }

    void cleanupTestCase()
    {
        // LogOff returns true only if nothing refused to close by the end of the run.
        QVERIFY(m_facade.LogOff());
    }

    void init()
    {
        // Clears the recorded messages, so the message counts checked in each case start from
        // zero.
        ModalSeam::reset();
        // Puts back the options the previous case changed, so every data row starts from the same
        // account settings.
        m_account.resetOptions();
    }

    void startAndLastClosedMonth_data()
    {
        QTest::addColumn<QString>("startDate");
        QTest::addColumn<int>("closedUpTo");
        QTest::addColumn<int>("startMonth");
        QTest::addColumn<int>("lastClosed");
        QTest::addColumn<QDate>("startMonthBegin");
        // A start date in the year before the account year 2026 starts the side at month 1 of
        // 2026, with no month closed.
        QTest::newRow("earlier year") << "2025-06-01" << 0 << 1 << 0 << QDate(2026, 1, 1);
        // With an April start and no flags set, months 1-3 count as closed, so the last closed
        // period is 3.
        QTest::newRow("April, nothing closed") << "2026-04-10" << 0 << 4 << 3 << QDate(2026, 4, 1);
        // Close flags reaching period 5 go past the start month, so the last closed period is 5
        // rather than 3.
        QTest::newRow("April, closed to May") << "2026-04-10" << 5 << 4 << 5 << QDate(2026, 4, 1);
    }

    void startAndLastClosedMonth()
    {
        QFETCH(QString, startDate);
        QFETCH(int, closedUpTo);
        QFETCH(int, startMonth);
        QFETCH(int, lastClosed);
        QFETCH(QDate, startMonthBegin);
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("dAPStartDate"), startDate);
        // Clears every AP close flag first, so only the periods up to closedUpTo are marked. A
        // value of 0 marks none.
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0"));
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod <= ?"),
                                    {closedUpTo});
        // InitSession reads the start date and the close flags into gAccPara and gSession.
        InitSession();
        QCOMPARE(gAccPara.dStartDate, QDate::fromString(startDate, Qt::ISODate));
        QCOMPARE(gSession.iStartMonth, startMonth);
        QCOMPARE(gSession.iLastClosedPeriod, lastClosed);
        QCOMPARE(gSession.dStartMonthBegin, startMonthBegin);
    }

    void exchangeRateMode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        // Both "true" and "TRUE" give mode 2, so the text is compared without regard to case.
        QTest::newRow("true") << "true" << 2;
        QTest::newRow("TRUE") << "TRUE" << 2;
        // Any other text gives mode 1, including "Yes".
        QTest::newRow("Yes") << "Yes" << 1;
        QTest::newRow("False") << "False" << 1;
    }

    void exchangeRateMode()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        m_account.setOption(QStringLiteral("AA"), QStringLiteral("iXchgRateStl"), value);
        LoadPubPara(gSession);
        QCOMPARE(gSession.iXchgRateStl, mode);
    }

    void badSharedValueIsReported_data()
    {
        QTest::addColumn<QString>("value");
        // 300 is a number but does not fit in a byte, so it is reported like text that is not a
        // number.
        QTest::newRow("above a byte") << QStringLiteral("300");
        QTest::newRow("not a number") << QStringLiteral("abc");
    }

    void badSharedValueIsReported()
    {
        QFETCH(QString, value);
        // Marker value: if it is still 7 afterwards, the failed load did not touch the field.
        gSession.iPriceDecDgt = 7;
        m_account.setOption(QStringLiteral("AA"), QStringLiteral("iBillPrice"), value);
        // The bad value is reported through a single message, not an exception.
        LoadPubPara(gSession);   // must not throw
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QVERIFY(ModalSeam::shownMessages().first().text.startsWith(
            QStringLiteral("取公用账套参数信息出错,请检查AccInformation表参数设置是否正确!")));
        QCOMPARE(ModalSeam::shownMessages().first().style, 48);
        // The field keeps the marker, not 0 and not the part of "300" that could be parsed.
        QCOMPARE(gSession.iPriceDecDgt, 7);
    }

    // A byte option takes the number its text begins with; a text without
    // one, or a number outside 0-255, is reported and leaves the field.
    void sideOptionNumber_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("reported");
        // An empty text reads as 0 and is not reported.
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("blanks around") << " 3 " << 3 << false;
        // Only the leading number is taken; the words after it are ignored.
        QTest::newRow("number then words") << "2 按单据" << 2 << false;
        QTest::newRow("letters") << "abc" << 9 << true;
        QTest::newRow("sign alone") << "-" << 9 << true;
        QTest::newRow("above a byte") << "256" << 9 << true;
        QTest::newRow("negative") << "-1" << 9 << true;
    }

    void sideOptionNumber()
    {
        QFETCH(QString, value);
        QFETCH(int, result);
        QFETCH(bool, reported);
        // Marker 9 is the value the reported rows expect to find unchanged.
        gAccPara.iVertStyle = 9;
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("iDealVertStyle"), value);
        LoadAccPara(gAccPara);
        QCOMPARE(gAccPara.iVertStyle, result);
        QCOMPARE(ModalSeam::shownMessages().size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("取私有账套信息出错！请重新设置账套选项！"));
            QCOMPARE(ModalSeam::shownMessages().first().style, 48);
        }
    }

    void sideOptionValues()
    {
        // With cValue NULL the loader falls back to cDefault, so iBadAccDeal reads 3.
        m_account.account().Execute(QStringLiteral(
            "UPDATE AccInformation SET cValue = NULL, cDefault = '3' WHERE cSysID = 'AP' AND cName = 'iBadAccDeal'"));
        // An empty iAlertStyle reads as 0 without a report, replacing the marker 9 set below.
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("iAlertStyle"), QStringLiteral(""));
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("iCtlMakeShtStyle"), QStringLiteral("3"));
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("iDealVertStyle"), QStringLiteral(" 3 "));
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("bDispCurAgio"), QStringLiteral("1"));
        // An SA option feeds the global gbSACredit, not a field of gAccPara.
        m_account.setOption(QStringLiteral("SA"), QStringLiteral("bCredit"), QStringLiteral("true"));
        gAccPara.iAlertStyle = 9;
        LoadAccPara(gAccPara);
        // All six values load without a single message.
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QCOMPARE(gAccPara.iBadAccDeal, 3);
        QCOMPARE(gAccPara.iAlertStyle, 0);
        QCOMPARE(gAccPara.iCtlMakeShtStyle, 2);
        QCOMPARE(gAccPara.iVertStyle, 3);
        QVERIFY(gAccPara.bDispCurAgio);
        QVERIFY(gbSACredit);
    }

    void codeLevelWithoutDefaultStops()
    {
        // Markers on both fields show which rows were read before the load stopped.
        gSession.cGoodClass = QStringLiteral("before");
        gSession.cGradeLevel = QStringLiteral("before");
        m_account.setOption(QStringLiteral("AA"), QStringLiteral("cGradeLevel"), QStringLiteral("4-2-2"));
        // A blank default on the cGoodClass row makes LoadCodeLevels stop with one message.
        m_account.account().Execute(
            QStringLiteral("UPDATE AccInformation SET cDefault = ' ' WHERE cSysID = 'AA' AND cName = 'cGoodClass'"));
        LoadCodeLevels(gSession);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().text,
                 QStringLiteral("系统初始化设置表中设置数据的默认值不能为空!"));
        QCOMPARE(gSession.cGradeLevel, QStringLiteral("4-2-2"));   // the row before it
        // The load stopped at the blank row, so cGoodClass keeps the marker.
        QCOMPARE(gSession.cGoodClass, QStringLiteral("before"));
    }

    void generalLedgerStartDate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("result");
        // A date inside the account year comes back as the first day of its month, here 2026-03-15
        // becomes 2026-03-01.
        QTest::newRow("inside March") << "2026-03-15" << QVariant(QDate(2026, 3, 1));
        // A date outside the year, and text that is not a date, come back unchanged as the stored
        // string.
        QTest::newRow("outside the year") << "2030-01-05" << QVariant(QStringLiteral("2030-01-05"));
        QTest::newRow("not a date") << "x" << QVariant(QStringLiteral("x"));
    }

    void generalLedgerStartDate()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, result);
        m_account.addOption(QStringLiteral("GL"), QStringLiteral("01"), QStringLiteral("dGLStartDate"), stored);
        QCOMPARE(GetSysStartDate(QStringLiteral("GL")), result);
        // A system with no start-date row gives an invalid QVariant.
        QVERIFY(!GetSysStartDate(QStringLiteral("PU")).isValid());
    }

    void lastClosedPeriodOfTheLedger()
    {
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag = 1 WHERE iPeriod <= 7"));
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod <= 2"));
        // The lower-case "gl" still reads the GL flag column bFlag and finds 7.
        QCOMPARE(GetLastClosedPeriod(QStringLiteral("gl")), 7);
        // With no argument the AP column bFlag_AP is read, giving 2.
        QCOMPARE(GetLastClosedPeriod(), 2);
        // No AR flag was set, so 0 means nothing closed.
        QCOMPARE(GetLastClosedPeriod(QStringLiteral("AR")), 0);
        // A system name that is not a plain code throws KdError, so it never reaches the SQL text.
        QVERIFY_THROWS_EXCEPTION(KdError, GetLastClosedPeriod(QStringLiteral("AP = 0 OR 1")));
    }

    void firstStartTakesTheLedgerStart()
    {
        // "x" is not a date, so the AP side counts as not started, and InitSession does the first
        // start.
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("dAPStartDate"), QStringLiteral("x"));
        m_account.setOption(QStringLiteral("AA"), QStringLiteral("iCtlStlProvid"), QStringLiteral("True"));
        m_account.addOption(QStringLiteral("GL"), QStringLiteral("01"), QStringLiteral("dGLStartDate"),
                            QStringLiteral("2026-03-15"));
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0"));
        InitSession();
        QCOMPARE(AccountSetup::startDate(m_account.account(), QStringLiteral("AP")), QDate(2026, 3, 1));
        // Two months, January and February, lie before the March start and are marked closed.
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AP <> 0")).toInt(), 2);
        QCOMPARE(gAccPara.dStartDate, QDate(2026, 3, 1));
        QCOMPARE(gSession.iStartMonth, 3);
        QCOMPARE(gSession.iLastClosedPeriod, 2);
    }

    // The start date cannot be written (a unique index holds the value
    // elsewhere): the months before it are still marked closed.
    void firstStartGoesOnPastAFailedStep()
    {
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("dAPStartDate"), QStringLiteral("x"));
        m_account.setOption(QStringLiteral("AA"), QStringLiteral("iCtlStlProvid"), QStringLiteral("True"));
        m_account.addOption(QStringLiteral("GL"), QStringLiteral("01"), QStringLiteral("dGLStartDate"),
                            QStringLiteral("2026-03-15"));
        m_account.addOption(QStringLiteral("ZZ"), QStringLiteral("99"), QStringLiteral("dBlocker"),
                            QStringLiteral("2026-03-01"));
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0"));
        // Only one row may hold cValue '2026-03-01', and the ZZ blocker row already has it, so
        // writing the AP start date fails.
        m_account.account().Execute(QStringLiteral(
            "CREATE UNIQUE INDEX ix_block_start ON AccInformation (cValue) WHERE cValue = '2026-03-01'"));
        // The scope guard drops the index even if a check fails, so later cases can write that
        // value again.
        const auto dropIndex = qScopeGuard(
            [this] { m_account.account().Execute(QStringLiteral("DROP INDEX ix_block_start")); });

        InitSession();

        // The failed write leaves the start date as "x".
        QCOMPARE(m_account.account().Scalar(
                     QStringLiteral("SELECT cValue FROM AccInformation WHERE cName = 'dAPStartDate'")).toString(),
                 QStringLiteral("x"));
        // The closing of the earlier months still ran after the failed write, and the failure
        // shows no message.
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AP <> 0")).toInt(), 2);
        QVERIFY(ModalSeam::shownMessages().isEmpty());
    }

    // Counterparty accounts outside the general ledger: the options window
    // opens in its first-start mode, offers the ledger's start month and
    // starts the side there on OK; the session works from that month on.
    void firstStartInTheOptionsWindow()
    {
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("dAPStartDate"), QStringLiteral("x"));
        m_account.addOption(QStringLiteral("GL"), QStringLiteral("01"), QStringLiteral("dGLStartDate"),
                            QStringLiteral("2026-03-15"));
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0"));
        QString offered;
        // Runs when InitSession opens the options window. It records the offered month only if the
        // month combo is disabled, then presses OK.
        ModalSeam::queueDialog([&offered](QDialog &dialog) {
            auto *months = dialog.findChild<QComboBox *>(QStringLiteral("cmbStart"));
            offered = months && !months->isEnabled() ? months->currentText() : QString();
            dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            return dialog.result();
        });
        InitSession();   // iCtlStlProvid is "False"
        QCOMPARE(offered, QStringLiteral("2026-03"));
        QCOMPARE(AccountSetup::startDate(m_account.account(), QStringLiteral("AP")), QDate(2026, 3, 1));
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AP <> 0")).toInt(), 2);
        QCOMPARE(gAccPara.dStartDate, QDate(2026, 3, 1));
        QCOMPARE(gSession.iStartMonth, 3);
        QCOMPARE(gSession.iLastClosedPeriod, 2);
    }

    void setMaxEndMonth_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("message");
        // The call raises the last closed period by one: March gives 4.
        QTest::newRow("March") << 3 << 4 << false;
        // At 12 there is no month left: the value stays 12 and a message is shown.
        QTest::newRow("past December") << 12 << 12 << true;
    }

    void setMaxEndMonth()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, message);
        gSession.iLastClosedPeriod = before;
        SetMaxEndMonth();
        QCOMPARE(gSession.iLastClosedPeriod, after);
        QCOMPARE(!ModalSeam::shownMessages().isEmpty(), message);
        if (message)
            QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("设置最大结账月失败"));
    }

    void rightsGate()
    {
        QVERIFY(TaskBegin(QStringLiteral("AP0502"), false));
        QVERIFY(TaskEnd(QStringLiteral("AP0502")));
        // A second end of the same task fails because the first end released it.
        QVERIFY(!TaskEnd(QStringLiteral("AP0502")));   // no longer held
        QVERIFY(ModalSeam::shownMessages().isEmpty());

        // A right the rights table does not name.
        QVERIFY(!TaskBegin(QStringLiteral("AP9999"), false));
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QCOMPARE(goLogin->ErrNo(), 0);
        // Begun with the default argument, the same refusal is reported once.
        QVERIFY(!TaskBegin(QStringLiteral("AP9999")));
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("您没有执行[此项功能]的权利！"));
        QCOMPARE(ModalSeam::shownMessages().first().style, 48);
        // GetAuthName returns the display name of a right code.
        QCOMPARE(GetAuthName(QStringLiteral("AP0502")), QStringLiteral("单据结算"));
    }

    // Another session's beat cleared this one (a silent network) and its own
    // beat brought it back: its document locks go, and the main window
    // tells the user once.
    void revivedSessionIsToldOnce()
    {
        // Locks a document under this session, then deletes the session's Zy_Session row, as
        // another session's beat would.
        EngineContext ctx = SessionEngineContext();
        QVERIFY(LockVouchID(ctx, QStringLiteral("P0"), QStringLiteral("修改"), gSession.cUserName, GetStationName(),
                            QStringLiteral("7")));
        m_account.system().Execute(QStringLiteral("DELETE FROM kdsystem.Zy_Session WHERE iSession_Id = ?"),
                                   {gSession.iSessionId});
        bool granted = false;
        // The call must both succeed and grant the lock.
        QVERIFY(goLogin->TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && granted);   // beats on the way
        QVERIFY(goLogin->TaskExec(QStringLiteral("SYSLOCK2"), 0, 0, granted));
        // Waits up to 5 s for the main window's periodic check to show the revival notice.
        QTRY_COMPARE_WITH_TIMEOUT(ModalSeam::shownMessages().size(), 1, 5000);   // the main window's round
        QCOMPARE(ModalSeam::shownMessages().first().text, QString::fromUtf8(kSessionRevivedText));
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
        // A further 2.5 s with still one message shows the notice is not repeated on later rounds.
        QTest::qWait(2500);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
    }

private:
    // The test account: database connections, options, rights and the login line.
    HostAccount m_account;
    // One facade serves the whole run, from initTestCase to cleanupTestCase.
    clsProductFacade m_facade;
};

QELMAR_TEST_MAIN(TestSession)
#include "tst_db_session.moc"
