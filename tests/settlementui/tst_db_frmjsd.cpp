#include "../host/hostaccount.h"
#include "../common/testmoney.h"
#include "../documentsui/otherclerk.h"

#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "host/windowregistry.h"
#include "kit/kdbillno.h"
#include "kit/kdrecordset.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/kdrefwindow.h"
#include "platform/modalseam.h"
#include "settlement/jsdstore.h"
#include "settlementui/frmjsd.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QStringList shown()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << u"%1 (%2)"_s.arg(m.text).arg(m.style);
    return texts;
}

QString enabledButtons(frmJSD *form)
{
    QStringList keys;
    for (QAction *action : form->findChild<QToolBar *>(u"Toolbar1"_s)->actions()) {
        if (!action->isSeparator() && action->isEnabled())
            keys << action->objectName();
    }
    return keys.join(u' ');
}

KdEdit *field(frmJSD *form, const char *name)
{
    return form->findChild<KdEdit *>(QLatin1String(name));
}

// Types into a header field by keys and leaves it with Enter.
void keys(frmJSD *form, const char *name, const QString &text)
{
    KdEdit *f = field(form, name);
    QVERIFY2(f && !f->Locked(), name);
    QApplication::setActiveWindow(form);
    f->setFocus();
    QCoreApplication::processEvents();   // the field left is checked first, as between a user's keys
    f->selectAll();
    for (const QChar ch : text) {
        // QTest types Latin-1 keys only; other characters come as typed text
        if (ch.unicode() < 128)
            QTest::keyClick(f, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QTest::keyClick(f, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void click(frmJSD *form, const char *key)
{
    QAction *a = form->button(QLatin1String(key));
    QVERIFY2(a && a->isEnabled(), key);
    a->trigger();
}

} // namespace

// The settlement form on a logged-in session, driven through its named
// controls: a payment entered, saved, modified and deleted; the refusals of
// its checks and guard; browsing and switching to receipts.
class TestFrmJsd : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<frmJSD> m_form;

    KdDatabase &db() { return m_account.account(); }
    int count(const QString &sql) { return db().Scalar(sql).toInt(); }

    frmJSD *open()
    {
        auto *form = static_cast<frmJSD *>(WindowRegistry::create(u"frmJSD"_s, nullptr));
        form->show();
        QApplication::setActiveWindow(form);
        m_form = form;
        return form;
    }

    // The vendor's list opened and a payment entered and saved by keys.
    frmJSD *savedPayment(const QString &amount = u"1500"_s)
    {
        frmJSD *form = m_form ? m_form.data() : open();
        if (form->cCurCust != u"V01"_s)
            keys(form, "txtCust", u"V01"_s);
        form->ButtonClick(u"Add"_s);
        keys(form, "txtSStyle", u"1"_s);
        keys(form, "txtAmount", amount);
        form->ButtonClick(u"Save"_s);
        return form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart, cVenPPerson, cVenAccount, dEndDate)"
                     " VALUES ('V01', '甲公司', '甲', 'D1', 'P1', '6222-01', NULL),"
                     " ('V02', '乙公司', '乙', NULL, NULL, NULL, ?)"_s,
                     {QDate(2026, 3, 10)});
        db().Execute(u"INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"_s);
        db().Execute(u"INSERT INTO Person (cPersonCode, cPersonName, cDepCode) VALUES ('P1', '李采购', 'D1')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd) VALUES"
                     " ('1', '现金结算', 0, 1, 1), ('2', '转账支票', 1, 1, 1)"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend) VALUES ('1001', '库存现金', 1), ('100201', '工行', 1)"_s);
        db().Execute(u"INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode) VALUES"
                     " ('1', '人民币', 'AP', '1001'), ('2', '人民币', 'AP', '100201'), ('2', '美元', 'AP', '1002USD')"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, cexch_name, bend) VALUES ('1002USD', '美元户', '美元', 1)"_s);
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES ('美元', 'USD', 1, 4)"_s);
        db().Execute(u"INSERT INTO exch (cexch_name, itype, iperiod, nflat, cDate) VALUES"
                     " ('美元', 1, 3, 6.8, NULL), ('美元', 2, 3, 6.8, ?)"_s,
                     {QDate(2026, 3, 15)});
    }

    void init()
    {
        for (const char *table : {"Ap_CloseBill", "LockVouch", "NumberUsed", "NumberSerial", "Ap_CancelNo"})
            db().Execute(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
        ModalSeam::reset();
    }

    void cleanup()
    {
        if (m_form) {
            if (m_form->state() != frmJSD::Browse)
                m_form->ButtonClick(u"Cancel"_s);
            delete m_form.data();
        }
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
    }

    void cleanupTestCase() { m_facade.LogOff(); }

    // Load: a payment form with no vendor; only the buttons that need nothing.
    void opensEmpty()
    {
        frmJSD *form = open();
        QCOMPARE(form->windowTitle(), u"单据结算"_s);
        QCOMPARE(form->cRPType(), u"49"_s);
        QCOMPARE(form->findChild<QLabel *>(u"lblTopic"_s)->text(), u"付款单"_s);
        QCOMPARE(enabledButtons(form), u"Chg HlSet Help Quit"_s);
        QVERIFY(!field(form, "txtCust")->Locked());
        QVERIFY(field(form, "txtAmount")->Locked());
    }

    // A payment entered by keys: defaults of a new settlement, the settle
    // style's subject, the saved row with its number, and browse again.
    void enterAndSavePayment()
    {
        frmJSD *form = open();
        keys(form, "txtCust", u"甲"_s);
        QCOMPARE(form->cCurCust, u"V01"_s);
        QCOMPARE(field(form, "txtCust")->text(), u"V01  甲公司"_s);
        QCOMPARE(enabledButtons(form), u"Add Locate Chg Refresh HlSet Help Quit"_s);

        click(form, "Add");
        QCOMPARE(form->state(), int(frmJSD::Adding));
        QCOMPARE(field(form, "txtDate")->text(), u"2026-03-15"_s);
        QCOMPARE(field(form, "txtExchName")->text(), u"人民币"_s);
        QCOMPARE(field(form, "txtRate")->text(), u"1"_s);
        QVERIFY(field(form, "txtRate")->Locked());
        QCOMPARE(field(form, "txtDept")->text(), u"D1  采购部"_s);
        QCOMPARE(field(form, "txtPsn")->text(), u"P1  李采购"_s);
        QCOMPARE(field(form, "txtBankCode")->text(), u"6222-01"_s);
        QCOMPARE(field(form, "txtJSDCode")->text(), u"0000000001"_s);   // proposed
        QVERIFY(field(form, "txtCust")->Locked());
        QCOMPARE(enabledButtons(form), u"Add Save Cancel HlSet Help Quit"_s);

        keys(form, "txtSStyle", u"现金结算"_s);
        QCOMPARE(field(form, "txtSStyle")->text(), u"1  现金结算"_s);
        QCOMPARE(field(form, "txtCode")->text(), u"1001  库存现金"_s);
        keys(form, "txtAmount", u"1500"_s);
        QCOMPARE(field(form, "txtAmount")->text(), u"1,500.00"_s);
        keys(form, "txtDigest", u"付材料款"_s);
        QVERIFY(field(form, "txtDigest")->hasFocus());   // the last field: Enter stays
        QTest::keyClick(form, Qt::Key_F6);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));

        QCOMPARE(form->state(), int(frmJSD::Browse));
        QCOMPARE(form->lastState(), int(frmJSD::Adding));
        KdRecordsetPtr row = db().OpenRecordset(u"SELECT * FROM Ap_CloseBill"_s);
        QCOMPARE(row->RecordCount(), 1);
        QCOMPARE(row->Text(u"cVouchID"_s), u"0000000001"_s);
        QCOMPARE(row->Text(u"cVouchType"_s), u"49"_s);
        QCOMPARE(row->Text(u"cDwCode"_s), u"V01"_s);
        QCOMPARE(row->Text(u"cSSCode"_s), u"1"_s);
        QCOMPARE(row->Text(u"cCode"_s), u"1001"_s);
        QCOMPARE(row->Text(u"cDeptCode"_s), u"D1"_s);
        QCOMPARE(row->Text(u"cPerson"_s), u"P1"_s);
        QCOMPARE(row->Text(u"cDigest"_s), u"付材料款"_s);
        QCOMPARE(row->Value(u"dVouchDate"_s).toDate(), QDate(2026, 3, 15));
        QCOMPARE(Money::fromVariant(row->Value(u"iRAmount"_s)), m("1500"));
        QCOMPARE(row->Text(u"cOperator"_s), u"张三"_s);
        QCOMPARE(form->currentAutoId(), row->Value(u"Auto_ID"_s).toLongLong());
        QCOMPARE(field(form, "txtDate")->text(), u"2026-03-15"_s);
        QVERIFY(field(form, "txtJSDCode")->Locked());
        QCOMPARE(enabledButtons(form), u"PrintSetup Print Preview Add Modify Delete HX PayFor ToPre Locate Chg Refresh "
                                       "HlSet Help Quit"_s);
    }

    // A settle style chosen in its reference (F2) brings its subject at
    // once, while the style field still has the focus.
    void styleChosenByReferenceFillsItsSubject()
    {
        frmJSD *form = open();
        keys(form, "txtCust", u"V01"_s);
        click(form, "Add");
        KdEdit *style = field(form, "txtSStyle");
        style->setFocus();
        ModalSeam::queueDialog([](QDialog &dialog) {
            KdGrid *grid = qobject_cast<KdRefWindow *>(&dialog)->grid();
            for (int row = grid->FixedRows(); row < grid->Rows(); ++row) {
                if (grid->TextMatrix(row, 0) == u"2"_s)
                    grid->SetRow(row);
            }
            return int(QDialog::Accepted);
        });
        QTest::keyClick(style, Qt::Key_F2);
        QCOMPARE(ModalSeam::shownDialogs().size(), 1);
        QVERIFY(style->hasFocus());
        QCOMPARE(style->text(), u"2  转账支票"_s);
        QCOMPARE(field(form, "txtCode")->text(), u"100201  工行"_s);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));
    }

    // The number the card proposed is taken by another clerk before the
    // save: the payment is saved under the next free number, which the card
    // then shows, and the clerk who noted the first is told. The same number
    // typed is refused by name.
    void proposalTakenMeanwhile()
    {
        frmJSD *form = open();
        keys(form, "txtCust", u"V01"_s);
        click(form, "Add");
        keys(form, "txtSStyle", u"1"_s);
        keys(form, "txtAmount", u"200"_s);
        QCOMPARE(field(form, "txtJSDCode")->text(), u"0000000001"_s);
        // the other clerk's payment, saved meanwhile under that number
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cFlag, cVouchID, cDwCode, iAmount_f, iRAmount_f, iAmount,"
                     " iRAmount, bPrepay, iPayForOther) VALUES ('49', 'AP', '0000000001', 'V02', 10000, 10000, 10000,"
                     " 10000, 0, 0)"_s);
        db().Execute(u"INSERT INTO NumberUsed (cCardNum, cNumber) VALUES ('PP', '0000000001')"_s);
        form->ButtonClick(u"Save"_s);
        QCOMPARE(shown(), QStringList{u"单据号“0000000001”已被他人使用，本单据已保存为“0000000002”。 (64)"_s});
        ModalSeam::reset();
        QCOMPARE(form->state(), int(frmJSD::Browse));
        QCOMPARE(field(form, "txtJSDCode")->text(), u"0000000002"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE cDwCode = 'V01' AND cVouchID = '0000000002'"_s), 1);

        click(form, "Add");
        keys(form, "txtJSDCode", u"0000000001"_s);
        keys(form, "txtSStyle", u"1"_s);
        keys(form, "txtAmount", u"300"_s);
        form->ButtonClick(u"Save"_s);
        QCOMPARE(shown(), QStringList{u"%1 (48)"_s.arg(UsedNumberText(u"0000000001"_s))});
        QCOMPARE(form->state(), int(frmJSD::Adding));
        QCOMPARE(field(form, "txtJSDCode")->text(), u"0000000001"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 2);
    }

    // Modify holds the settlement's lock until the save, which writes the
    // new amount as the new balance; Delete asks and removes the row.
    void modifyAndDelete()
    {
        frmJSD *form = savedPayment();
        const qint64 id = form->currentAutoId();
        click(form, "Modify");
        QCOMPARE(form->state(), int(frmJSD::Modifying));
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch WHERE cVouchType = '49' AND cAuth = 'AP修改'"_s), 1);
        QVERIFY(!field(form, "txtAmount")->Locked());
        keys(form, "txtAmount", u"2,000"_s);
        click(form, "Save");
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));
        QCOMPARE(form->state(), int(frmJSD::Browse));
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
        QCOMPARE(Money::fromVariant(db().Scalar(u"SELECT iRAmount_f FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {id})),
                 m("2000"));
        QCOMPARE(db().Scalar(u"SELECT cVouchID FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {id}).toString(),
                 u"0000000001"_s);

        ModalSeam::queueAnswer(ModalSeam::No);
        click(form, "Delete");
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        click(form, "Delete");
        QCOMPARE(shown().last(), u"结算单删除后不能恢复，是否继续！ (36)"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        QCOMPARE(field(form, "txtJSDCode")->text(), QString());
        QCOMPARE(enabledButtons(form), u"Add Locate Chg Refresh HlSet Help Quit"_s);
    }

    // Refusals reach the user with their message, the focus on the field;
    // nothing is written and the form stays in its state.
    void refusals()
    {
        frmJSD *form = open();
        keys(form, "txtCust", u"V99"_s);
        QCOMPARE(shown(), QStringList{u"此供应商不合法，请重新输入。 (48)"_s});
        QVERIFY(form->cCurCust.isEmpty());
        ModalSeam::reset();

        keys(form, "txtCust", u"V01"_s);
        click(form, "Add");
        keys(form, "txtAmount", u"-3"_s);
        QCOMPARE(shown(), QStringList{u"金额必须大于零，请重新输入。 (48)"_s});
        QVERIFY(field(form, "txtAmount")->hasFocus());
        ModalSeam::reset();
        field(form, "txtAmount")->setText(u"10"_s);
        click(form, "Save");
        QCOMPARE(shown(), QStringList{u"请输入结算方式！ (48)"_s});
        QVERIFY(field(form, "txtSStyle")->hasFocus());
        QCOMPARE(form->state(), int(frmJSD::Adding));
        ModalSeam::reset();

        keys(form, "txtSStyle", u"2"_s);
        // a style that requires a note marks its note and bank fields
        for (const char *label : {"lblNote", "lblBankCode"})
            QCOMPARE(form->findChild<QLabel *>(QLatin1String(label))->palette().color(QPalette::WindowText),
                     QColor(0, 0, 255));
        click(form, "Save");
        QCOMPARE(shown(), QStringList{u"请输入票据号！ (48)"_s});
        QVERIFY(field(form, "txtNote")->hasFocus());
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        click(form, "Cancel");
        QCOMPARE(form->state(), int(frmJSD::Browse));
    }

    // Another window (or session) holds the settlement: Modify and Delete
    // are refused and its lock stays; a settlement made by a note cannot
    // be changed and leaves no lock.
    void guardedChanges()
    {
        frmJSD *form = savedPayment();
        const qint64 id = form->currentAutoId();
        EngineContext ctx = SessionEngineContext();
        JsdLocks other(u"AP"_s);
        QVERIFY(other.LockJsd(ctx, u"49"_s, id, u"修改"_s));
        click(form, "Modify");
        QCOMPARE(shown(), QStringList{u"此结算单正在被其他人操作，请稍候再试。（%1：修改） (48)"_s.arg(ctx.values().cUserName)});
        QCOMPARE(form->state(), int(frmJSD::Browse));
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 1);
        other.ReleaseAll(ctx);
        ModalSeam::reset();

        db().Execute(u"UPDATE Ap_CloseBill SET cCoVouchType = '50' WHERE Auto_ID = ?"_s, {id});
        click(form, "Delete");
        QCOMPARE(shown(), QStringList{u"票据生成的结算单不能删改！ (48)"_s});
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 1);
    }

    // The delete question waits with no lock held: another clerk changes
    // the settlement to 800.00 while it waits, and may keep holding it.
    // After the yes the delete is refused with the changed (or held) text,
    // nothing is deleted and the other clerk's change stands.
    void deleteQuestionWaitsWithNoLock_data()
    {
        QTest::addColumn<bool>("kept");   // the other clerk still holds the settlement
        QTest::newRow("changed") << false;
        QTest::newRow("changed, still held") << true;
    }
    void deleteQuestionWaitsWithNoLock()
    {
        QFETCH(bool, kept);
        frmJSD *form = savedPayment(u"1000"_s);
        const qint64 id = form->currentAutoId();
        OtherClerk other(m_account);
        EngineContext &b = other.ctx();
        JsdLocks theirs(u"AP"_s);
        const auto letGo = qScopeGuard([&] { theirs.ReleaseAll(b); });
        JsdSaveResult saved;
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Yes, [&] {
            saved.message = GuardModify(b, theirs, u"49"_s, id, false);
            if (!saved.message.isEmpty())
                return;
            // his change as his save writes it, under his lock
            saved.ok = other.session.account.Execute(u"UPDATE Ap_CloseBill SET iAmount_f = ?, iAmount = ?, iRAmount_f = ?,"
                                                     " iRAmount = ? WHERE Auto_ID = ?"_s,
                                                     {mv("800"), mv("800"), mv("800"), mv("800"), id})
                       == 1;
            if (!kept)
                theirs.UnlockJsd(b, u"49"_s, id);
        });
        click(form, "Delete");
        QVERIFY2(saved.ok, qPrintable(saved.message));
        const QString refusal = kept ? BusyRefusal(kJsdBusy, u"李四：修改"_s) : kJsdChanged;
        QCOMPARE(shown(), (QStringList{u"结算单删除后不能恢复，是否继续！ (36)"_s, refusal + u" (48)"_s}));
        QCOMPARE(Money::fromVariant(db().Scalar(u"SELECT iRAmount_f FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {id})),
                 m("800"));
    }

    // Another clerk changes the shown settlement after the list read it:
    // Delete is refused before its question, the settlement shown as he
    // saved it and kept.
    void deleteOfASettlementChangedSinceListed()
    {
        frmJSD *form = savedPayment(u"1000"_s);
        const qint64 id = form->currentAutoId();
        {
            OtherClerk other(m_account);
            JsdLocks theirs(u"AP"_s);
            QCOMPARE(GuardModify(other.ctx(), theirs, u"49"_s, id, false), QString());
            QCOMPARE(other.session.account.Execute(u"UPDATE Ap_CloseBill SET iAmount_f = ?, iAmount = ?, iRAmount_f = ?,"
                                                   " iRAmount = ? WHERE Auto_ID = ?"_s,
                                                   {mv("800"), mv("800"), mv("800"), mv("800"), id}),
                     1);
            theirs.ReleaseAll(other.ctx());
        }
        ModalSeam::reset();
        click(form, "Delete");
        QCOMPARE(shown(), QStringList{HeldDocument::changedSinceShownText(u"删除"_s) + u" (48)"_s});
        QCOMPARE(field(form, "txtAmount")->text(), u"800.00"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
    }

    // Modify shows the settlement as read under its lock, not as listed
    // before; a save whose lock was lost meanwhile (the session cleared as
    // dead, another clerk holding the settlement now) is refused, and the
    // card stays open with what was typed.
    void lockLostWhileChanging()
    {
        frmJSD *form = savedPayment(u"1000"_s);
        const qint64 id = form->currentAutoId();
        const auto amount = [&] {
            return Money::fromVariant(db().Scalar(u"SELECT iRAmount_f FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {id}));
        };
        db().Execute(u"UPDATE Ap_CloseBill SET iAmount_f = ?, iAmount = ?, iRAmount_f = ?, iRAmount = ?"
                     " WHERE Auto_ID = ?"_s,
                     {mv("800"), mv("800"), mv("800"), mv("800"), id});
        click(form, "Modify");
        QCOMPARE(field(form, "txtAmount")->text(), u"800.00"_s);
        keys(form, "txtAmount", u"500"_s);
        db().Execute(u"UPDATE LockVouch SET iSession_Id = iSession_Id + 1000, cUser = '李四'"_s);
        click(form, "Save");
        QCOMPARE(shown(), QStringList{u"此结算单正在被其他人操作，请稍候再试。（李四：修改） (48)"_s});
        QCOMPARE(form->state(), int(frmJSD::Modifying));
        QCOMPARE(field(form, "txtAmount")->text(), u"500.00"_s);
        QCOMPARE(amount(), m("800"));
        db().Execute(u"DELETE FROM LockVouch"_s);   // the other clerk lets go
    }

    // A changed settlement takes a typed number where its numbering rule
    // lets the user type; one another settlement holds is refused and the
    // change stays open; under the automatic rule the number stays locked.
    void numberOnModify()
    {
        frmJSD *form = savedPayment();
        savedPayment(u"700"_s);
        const qint64 id = form->currentAutoId();
        click(form, "Modify");
        keys(form, "txtJSDCode", u"0000000001"_s);
        click(form, "Save");
        QCOMPARE(shown(), QStringList{u"单据号“0000000001”已经使用。 (48)"_s});
        QCOMPARE(form->state(), int(frmJSD::Modifying));
        ModalSeam::reset();
        keys(form, "txtJSDCode", u"FK-0315"_s);
        click(form, "Save");
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u'\n')));
        QCOMPARE(db().Scalar(u"SELECT cVouchID FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {id}).toString(), u"FK-0315"_s);
        QCOMPARE(field(form, "txtJSDCode")->text(), u"FK-0315"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchID = '0000000001'"_s), 1);

        db().Execute(u"INSERT INTO NumberRule (cCardNum, iNumMode) VALUES (?, 3)"_s, {GetJsdCardKey(u"AP"_s, u"49"_s)});
        click(form, "Modify");
        QVERIFY(field(form, "txtJSDCode")->Locked());
        QCOMPARE(field(form, "txtJSDCode")->text(), u"FK-0315"_s);
        click(form, "Cancel");
        db().Execute(u"DELETE FROM NumberRule"_s);
    }

    // Browsing the vendor's payments, and switching to its receipts.
    void browseAndSwitch()
    {
        frmJSD *form = savedPayment(u"100"_s);
        savedPayment(u"200"_s);
        QCOMPARE(field(form, "txtAmount")->text(), u"200.00"_s);
        QVERIFY(!form->button(u"Next"_s)->isEnabled());
        click(form, "First");
        QCOMPARE(field(form, "txtAmount")->text(), u"100.00"_s);
        QVERIFY(!form->button(u"Previous"_s)->isEnabled());
        QVERIFY(form->button(u"Last"_s)->isEnabled());
        click(form, "Next");
        QCOMPARE(field(form, "txtJSDCode")->text(), u"0000000002"_s);

        click(form, "Chg");
        QCOMPARE(form->cRPType(), u"48"_s);
        QCOMPARE(form->findChild<QLabel *>(u"lblTopic"_s)->text(), u"收款单"_s);
        QCOMPARE(form->findChild<QLabel *>(u"lblPrePay"_s)->text(), u"使用预收"_s);
        QCOMPARE(field(form, "txtJSDCode")->text(), QString());
        QVERIFY(!form->button(u"PayFor"_s)->isEnabled());
        click(form, "Chg");
        QCOMPARE(form->cRPType(), u"49"_s);
        QCOMPARE(field(form, "txtJSDCode")->text(), u"0000000001"_s);

        // A vendor typed and not confirmed: Chg only switches the vendor.
        field(form, "txtCust")->setText(u"V02"_s);
        click(form, "Chg");
        QCOMPARE(form->cCurCust, u"V02"_s);
        QCOMPARE(form->cRPType(), u"49"_s);
        QVERIFY(!form->button(u"Chg"_s)->isChecked());
        keys(form, "txtCust", u"V01"_s);

        // Escape puts the listed vendor back after a wrong code was typed.
        QApplication::setActiveWindow(form);
        field(form, "txtCust")->setFocus();
        field(form, "txtCust")->selectAll();
        QTest::keyClicks(field(form, "txtCust"), u"XX"_s);
        QTest::keyClick(field(form, "txtCust"), Qt::Key_Escape);
        QCOMPARE(field(form, "txtCust")->text(), u"V01  甲公司"_s);
    }

    // The subject brings its currency and rate; a currency the subject does
    // not carry brings the settle style's subject for it. Keys move along
    // the header's ring.
    void subjectCurrencyAndKeys()
    {
        frmJSD *form = open();
        keys(form, "txtCust", u"V01"_s);
        click(form, "Add");
        keys(form, "txtSStyle", u"2"_s);
        QCOMPARE(field(form, "txtCode")->text(), u"100201  工行"_s);
        keys(form, "txtExchName", u"美元"_s);
        QCOMPARE(field(form, "txtCode")->text(), u"1002USD  美元户"_s);
        QCOMPARE(field(form, "txtRate")->text(), u"6.8"_s);
        QVERIFY(!field(form, "txtRate")->Locked());
        keys(form, "txtCode", u"1001"_s);
        QCOMPARE(field(form, "txtExchName")->text(), u"人民币"_s);
        QCOMPARE(field(form, "txtRate")->text(), u"1"_s);
        QVERIFY(field(form, "txtRate")->Locked());
        QVERIFY(shown().isEmpty());

        // Right moves on from a field entered whole, after typing it moves the caret
        KdEdit *note = field(form, "txtNote");
        note->setFocus();
        note->setText(u"ZP1"_s);
        note->selectAll();
        QTest::keyClick(note, Qt::Key_Right);
        QVERIFY(field(form, "txtBankCode")->hasFocus());
        field(form, "txtBankCode")->setText(u"62"_s);
        field(form, "txtBankCode")->setCursorPosition(1);
        QTest::keyClick(field(form, "txtBankCode"), Qt::Key_Left);
        QVERIFY(field(form, "txtBankCode")->hasFocus());
        QTest::keyClick(field(form, "txtBankCode"), Qt::Key_Left);   // at the start: back
        QVERIFY(note->hasFocus());
        QTest::keyClick(note, Qt::Key_Up);
        QVERIFY(field(form, "txtAmount")->hasFocus());
    }

    // Closing while adding asks first; No keeps the form.
    void closeAsks()
    {
        frmJSD *form = open();
        keys(form, "txtCust", u"V01"_s);
        click(form, "Add");
        ModalSeam::queueAnswer(ModalSeam::No);
        QVERIFY(!form->close());
        QCOMPARE(shown(), QStringList{u"结算单尚未保存，确认要退出吗？ (36)"_s});
        ModalSeam::queueAnswer(ModalSeam::Yes);
        QVERIFY(form->close());
    }
};

QTEST_MAIN(TestFrmJsd)
#include "tst_db_frmjsd.moc"
