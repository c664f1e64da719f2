#include "../app/roadkeys.h"
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/helddocument.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "notes/notecard.h"
#include "notes/noteregister.h"
#include "notes/notesettle.h"
#include "notesui/frmpjsign.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace RoadKeys;
using namespace Notes;

namespace {

QString amountOf(KdDatabase &db, const QString &sql)
{
    return Money::fromVariant(db.Scalar(sql)).toString(2);
}

} // namespace

// The note register and its card and steps with two clerks on the account,
// both sessions healthy: the other clerk saves a change while this clerk's
// register shows the note as it was; what this clerk then writes is worked
// out on the note as stored, never on the copy the register listed.
class TestNoteWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<frmPJsign> m_register;

    KdDatabase &db() { return m_account.account(); }

    // A note of 1,000.00 of the side, signed 2026-03-10, due 2026-06-10.
    static NoteCard card(bool ar, const char *face = "1000")
    {
        NoteCard c;
        c.ssName = u"现金"_s;
        c.kindName = u"银行承兑汇票"_s;
        c.number = u"N1"_s;
        c.dw = ar ? u"C01"_s : u"V01"_s;
        c.bank = u"工行"_s;
        c.face = QString::fromLatin1(face);
        c.signDate = c.receiptDate = u"2026-03-10"_s;
        c.expireDate = u"2026-06-10"_s;
        return c;
    }

    // The register of every note of the side, its first row current.
    frmPJsign *openRegister()
    {
        m_register = new frmPJsign;
        m_register->setAttribute(Qt::WA_DeleteOnClose);
        m_register->FillNoteList(QString());
        m_register->show();
        if (!activate(m_register))
            qWarning() << "the register is not active";
        m_register->grid()->SetRow(1);
        return m_register;
    }

    void press(const char *key)
    {
        m_register->findChild<QToolBar *>(u"Toolbar1"_s)->findChild<QAction *>(QLatin1String(key))->trigger();
    }

    // The other clerk, on the side of the windows.
    std::unique_ptr<EngineSession> otherClerk()
    {
        auto b = std::make_unique<EngineSession>(m_account.systemConnectString(), m_account.accountConnectString(),
                                                 u"李四"_s, gSession.cFlag);
        b->values.iYear = HostAccount::Year;
        b->options.dStartDate = QDate(2026, 1, 1);
        return b;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        m_account.addOption(u"AR"_s, u"99"_s, u"dARStartDate"_s, u"2026-01-01"_s);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '丙公司', '丙')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        db().Execute(u"INSERT INTO code (ccode, ccode_name, cother, bend) VALUES ('2202', '应付账款', 'AP', 1),"
                     " ('1122', '应收账款', 'AR', 1), ('6603', '财务费用', '', 1)"_s);
    }

    void init()
    {
        for (const char *table : {"Ap_Note", "Ap_Note_Sub", "Ap_CloseBill", "Ap_Vouch", "Ap_Vouchs", "Ap_Detail",
                                  "LockVouch"})
            db().Execute(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
        ModalSeam::reset();
        ModalSeam::setTestMode(true);
    }

    void cleanup()
    {
        if (m_register)
            m_register->close();
        QCoreApplication::processEvents();
        gSession.cFlag = u"AP"_s;
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    void cleanupTestCase() { m_facade.LogOff(); }

    // A's note of 1,000.00, listed in A's register; 0 when it was not saved.
    qint64 listNewNote(bool ar, QString *error)
    {
        EngineContext a = SessionEngineContext();
        const qint64 id = SaveNewNote(a, card(ar), error);
        if (id > 0)
            openRegister();
        return id;
    }

    // B changes the note and its payment to 800.00 while A's register lists
    // it at 1,000.00. A's 修改 tells A once and shows 800.00; 确认 without
    // typing leaves 800.00 in the note and its payment.
    void cardShowsTheNoteAsStored_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("AP") << "AP";
        QTest::newRow("AR") << "AR";
    }
    void cardShowsTheNoteAsStored()
    {
        QFETCH(QString, side);
        gSession.cFlag = side;
        const bool ar = side == u"AR"_s;
        QString error;
        const qint64 id = listNewNote(ar, &error);
        QVERIFY2(id > 0, qPrintable(error));
        QCOMPARE(m_register->grid()->TextMatrix(1, ColFace), u"1,000.00"_s);

        const auto b = otherClerk();
        const QVariant settleId = db().Scalar(u"SELECT Auto_ID FROM Ap_CloseBill"_s);
        QVERIFY(LockVouchID(b->ctx, u"50"_s, u"修改"_s, u"李四"_s, u"B"_s, id));
        QVERIFY(LockVouchID(b->ctx, SettleType(b->ctx), u"修改"_s, u"李四"_s, u"B"_s, settleId));
        QVERIFY2(SaveNoteChange(b->ctx, card(ar, "800"), id, HoldNote(b->ctx, u"50"_s, id, settleId), &error),
                 qPrintable(error));
        UnLockVouchID(b->ctx, u"50"_s, id);
        UnLockVouchID(b->ctx, SettleType(b->ctx), settleId);

        QString face;
        ModalSeam::queueAnswer(ModalSeam::Ok);
        answerByKeys([&](QDialog &dialog) {
            face = dialog.findChild<QLineEdit *>(u"Edit6"_s)->text();
            dialog.findChild<QPushButton *>(u"Command7"_s)->click();
        });
        press("update");
        QCOMPARE(shownTexts(), QStringList{HeldDocument::changedSinceShownText()});
        QCOMPARE(face, u"800.00"_s);
        QCOMPARE(amountOf(db(), u"SELECT iAmount FROM Ap_Note"_s), u"800.00"_s);
        QCOMPARE(amountOf(db(), u"SELECT iRAmount FROM Ap_Note"_s), u"800.00"_s);
        QCOMPARE(amountOf(db(), u"SELECT iAmount FROM Ap_CloseBill"_s), u"800.00"_s);
        QCOMPARE(m_register->grid()->TextMatrix(1, ColFace), u"800.00"_s);
    }

    // B settles 200.00 of the note while A's register lists its balance
    // as 1,000.00. A's transfer out (both sides) or discount (receivables)
    // tells A once and proposes 800.00; 900.00 typed books 900.00, 100.00
    // of it interest, not 700.00.
    void stepWorksOnTheNoteAsStored_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("step");
        QTest::newRow("AP transfer out") << "AP" << "ZC";
        QTest::newRow("AR transfer out") << "AR" << "ZC";
        QTest::newRow("AR discount") << "AR" << "TX";
    }
    void stepWorksOnTheNoteAsStored()
    {
        QFETCH(QString, side);
        QFETCH(QString, step);
        gSession.cFlag = side;
        const bool ar = side == u"AR"_s;
        const bool transfer = step == u"ZC"_s;
        QString error;
        const qint64 id = listNewNote(ar, &error);
        QVERIFY2(id > 0, qPrintable(error));
        QCOMPARE(m_register->grid()->TextMatrix(1, ColBalance), u"1,000.00"_s);

        const auto b = otherClerk();
        QVERIFY(LockVouchID(b->ctx, u"50"_s, u"结算"_s, u"李四"_s, u"B"_s, id));
        QVERIFY2(!PostSettlement(b->ctx, StepNoteOf(b->ctx, id), {u"2026-03-14"_s, u"200"_s, {}, {}, {}}, &error)
                      .isEmpty(),
                 qPrintable(error));
        UnLockVouchID(b->ctx, u"50"_s, id);

        QString proposed, interest, expense;
        ModalSeam::queueAnswer(ModalSeam::Ok);   // told the note changed
        if (transfer)
            ModalSeam::queueAnswer(ModalSeam::Ok);   // not due yet
        ModalSeam::queueAnswer(ModalSeam::No);   // no voucher now
        answerByKeys([&](QDialog &dialog) {
            const auto field = [&](const char *name) { return dialog.findChild<QLineEdit *>(QLatin1String(name)); };
            QLineEdit *amount = field(transfer ? "Edit1_0" : "Edit3");
            proposed = amount->text();
            if (!transfer)
                dialog.findChild<QComboBox *>(u"Combo1"_s)->setEditText(u"工行"_s);
            amount->setFocus();
            amount->selectAll();
            type(u"900"_s);
            RoadKeys::press(Qt::Key_Return);
            interest = field(transfer ? "Edit1_1" : "Edit4")->text();
            expense = field(transfer ? "Edit1_2" : "Edit5")->text();
            field(transfer ? "Edit1_5" : "Edit6")->setText(transfer ? (ar ? u"1122"_s : u"2202"_s) : u"6603"_s);
            dialog.findChild<QPushButton *>(u"cmdOk"_s)->click();
        });
        press(step.toLatin1().constData());
        QCOMPARE(shownTexts().value(0), HeldDocument::changedSinceShownText());
        QCOMPARE(proposed, u"800.00"_s);
        QCOMPARE(Money::fromString(interest), m("100"));
        QCOMPARE(Money::fromString(expense), Money());
        KdReader r = db().Query(u"SELECT iAmount, iIntrest, iExpense FROM Ap_Note_Sub WHERE cProcStyle = ?"_s,
                                {transfer ? u"9C"_s : u"9D"_s});
        QVERIFY2(r.Next(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(r.Amount(u"iAmount"_s), m("900"));
        QCOMPARE(r.Amount(u"iIntrest"_s), m("100"));
        QCOMPARE(r.Amount(u"iExpense"_s), Money());
        r = KdReader();
        QCOMPARE(amountOf(db(), u"SELECT iRAmount FROM Ap_Note"_s), u"0.00"_s);
        if (transfer)
            QCOMPARE(amountOf(db(), u"SELECT iAmount FROM Ap_Vouch"_s), u"900.00"_s);
    }

    // A's delete question waits with no lock held: B changes the note and
    // its payment to 800.00 meanwhile, and may keep their locks. After A's
    // yes the delete is refused with the note's changed (or locked) text,
    // nothing is deleted, and the register shows the note as it now stands.
    void deleteQuestionWaitsWithNoLock_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("kept");   // B still holds the note's locks
        QTest::newRow("AP changed") << "AP" << false;
        QTest::newRow("AR changed") << "AR" << false;
        QTest::newRow("AP changed, locks kept") << "AP" << true;
    }
    void deleteQuestionWaitsWithNoLock()
    {
        QFETCH(QString, side);
        QFETCH(bool, kept);
        gSession.cFlag = side;
        const bool ar = side == u"AR"_s;
        QString error;
        const qint64 id = listNewNote(ar, &error);
        QVERIFY2(id > 0, qPrintable(error));

        const auto b = otherClerk();
        const QVariant settleId = db().Scalar(u"SELECT Auto_ID FROM Ap_CloseBill"_s);
        const QString settleType = SettleType(b->ctx);
        bool saved = false;
        ModalSeam::queueAnswer(ModalSeam::Yes, [&] {
            saved = LockVouchID(b->ctx, u"50"_s, u"修改"_s, u"李四"_s, u"B"_s, id)
                    && LockVouchID(b->ctx, settleType, u"修改"_s, u"李四"_s, u"B"_s, settleId)
                    && SaveNoteChange(b->ctx, card(ar, "800"), id, HoldNote(b->ctx, u"50"_s, id, settleId), &error);
            if (!kept) {
                UnLockVouchID(b->ctx, u"50"_s, id);
                UnLockVouchID(b->ctx, settleType, settleId);
            }
        });
        press("delete");
        QVERIFY2(saved, qPrintable(error));
        const QString refusal =
            kept ? BusyRefusal(u"此票据被锁定,不能删除！"_s, u"李四：修改"_s) : NoteHeldTexts().changed;
        QCOMPARE(shownTexts(), (QStringList{u"确认删除序号为 1 的票据吗？"_s, refusal}));
        QCOMPARE(amountOf(db(), u"SELECT iAmount FROM Ap_Note"_s), u"800.00"_s);
        QCOMPARE(amountOf(db(), u"SELECT iAmount FROM Ap_CloseBill"_s), u"800.00"_s);
        QCOMPARE(m_register->grid()->TextMatrix(1, ColFace), u"800.00"_s);
        if (kept) {
            UnLockVouchID(b->ctx, u"50"_s, id);
            UnLockVouchID(b->ctx, settleType, settleId);
        }
    }
};

QELMAR_TEST_MAIN(TestNoteWindows)
#include "tst_db_notewindows.moc"
