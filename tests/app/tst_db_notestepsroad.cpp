// The note steps as a user reaches them: by keys only, from the shell's
// tree through the query conditions, which keep the commercial note out,
// to the register, where a bank note accrues its interest and is then
// transferred out into a payable document.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "notes/notecard.h"
#include "notesui/frmpjsign.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Registers two notes directly through the note engine, then reaches them from the shell by keys,
// so the query, interest and transfer steps each run on saved data.
class TestNoteStepsRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Builds a card as the card dialog would fill it and runs the same CheckCard before
    // SaveNewNote; only a 银行承兑汇票 gets a bank, and every note has face 10000 at rate 3.6 and
    // expires six months after signing.
    void registerNote(const QString &number, const QString &kind, const QDate &sign)
    {
        EngineContext ctx = SessionEngineContext();
        Notes::NoteCard c;
        c.ssName = u"现金"_s;
        c.kindName = kind;
        c.number = number;
        c.dw = u"V01"_s;
        c.bank = kind == u"银行承兑汇票"_s ? u"工行"_s : QString();
        c.face = u"10000"_s;
        c.rate = u"3.6"_s;
        c.signDate = sign.toString(Qt::ISODate);
        c.expireDate = sign.addMonths(6).toString(Qt::ISODate);
        // An empty error means the card passes; SaveNewNote must return a positive value, and its
        // error text is printed if it does not.
        QString error = Notes::CheckCard(ctx, c, 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(Notes::SaveNewNote(ctx, c, &error) > 0, qPrintable(error));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void queryInterestTransfer()
    {
        // Signed 30 days before the login date, which is the span the interest step charges below.
        const QDate sign = gSession.dLoginDate.addDays(-30);
        registerNote(u"B1"_s, u"银行承兑汇票"_s, sign);
        registerNote(u"C1"_s, u"商业承兑汇票"_s, sign);
        ModalSeam::reset();
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(tree);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"票据管理"_s));
        // The conditions: bank acceptances only, and Enter on the kinds confirms.
        QString caption;
        answerByKeys([&](QDialog &find) {
            caption = find.windowTitle();
            // Two Downs in Combo1 select 银行承兑汇票, so C1, a 商业承兑汇票, stays out and the register shows
            // only B1 below the header.
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            QCOMPARE(find.findChild<QComboBox *>(u"Combo1"_s)->currentText(), u"银行承兑汇票"_s);
            // Enter on the kinds combo must accept the dialog, and that is checked here, inside
            // the handler.
            press(Qt::Key_Return);
            QCOMPARE(find.result(), int(QDialog::Accepted));
        });
        press(Qt::Key_Return);
        QCOMPARE(caption, u"票据查询"_s);
        auto *reg = shownWindow<frmPJsign>("frmPJsign");
        QVERIFY(reg);
        QVERIFY(activate(reg));
        SuperGrid *grid = reg->grid();
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(1, Notes::ColNumber), u"B1"_s);

        // Ctrl+I: 30 days at 3.6 % on 10,000.00 are 30.00, no voucher.
        ModalSeam::reset();
        // No answers the 是否立即制单 question, so no voucher is made and LockVouch stays empty.
        ModalSeam::queueAnswer(ModalSeam::No);
        QString suggested;
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(dialog.windowTitle(), u"票据计息"_s);
            suggested = dialog.findChild<QLineEdit *>(u"Edit1_1"_s)->text();
            QVERIFY(enterUntil([] { return QApplication::focusWidget()->objectName() == u"cmdOk"_s; }));
            press(Qt::Key_Space);
        });
        press(Qt::Key_I, Qt::ControlModifier);
        QVERIFY(activate(reg));
        // 30.00 is 10,000 × 3.6 % × 30 / 360, the interest for the 30 days since signing on a
        // 360-day year; the balance becomes 10,030.00.
        QCOMPARE(suggested, u"30.00"_s);
        QCOMPARE(shownTexts(), QStringList{u"是否立即制单"_s});
        QCOMPARE(grid->TextMatrix(grid->Row(), Notes::ColBalance), u"10,030.00"_s);
        QCOMPARE(reg->findChild<QLabel *>(u"lblTotal2"_s)->text(), u"10,030.00"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);

        // Ctrl+T: the balance goes out as it is; the note is not yet due.
        ModalSeam::reset();
        // Two answers are used in order: Ok to the 此票据未到期 warning, since expiry is six months
        // away, then No to the voucher question.
        ModalSeam::queueAnswer(ModalSeam::Ok);
        ModalSeam::queueAnswer(ModalSeam::No);
        QString amount;
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(dialog.windowTitle(), u"票据转出"_s);
            amount = dialog.findChild<QLineEdit *>(u"Edit1_0"_s)->text();
            QVERIFY(enterUntil([] { return QApplication::focusWidget()->objectName() == u"cmdOk"_s; }));
            press(Qt::Key_Space);
        });
        press(Qt::Key_T, Qt::ControlModifier);
        QVERIFY(activate(reg));
        // The transfer takes the whole balance including the interest, 10,030.00, and leaves 0.00
        // behind.
        QCOMPARE(amount, u"10,030.00"_s);
        QCOMPARE(shownTexts(), (QStringList{u"此票据未到期,要转出吗"_s, u"是否立即制单"_s}));
        QCOMPARE(grid->TextMatrix(grid->Row(), Notes::ColBalance), u"0.00"_s);
        QCOMPARE(reg->findChild<QLabel *>(u"lblTotal2"_s)->text(), u"0.00"_s);
        // The transfer books one Ap_Vouch of type P0 for V01 for the same 10,030.
        KdReader r = db().Query(u"SELECT cVouchType, cDwCode, iAmount FROM Ap_Vouch"_s);
        QVERIFY(r.Next());
        QCOMPARE(r.Text(u"cVouchType"_s), u"P0"_s);
        QCOMPARE(r.Text(u"cDwCode"_s), u"V01"_s);
        QCOMPARE(r.Amount(u"iAmount"_s), m("10030"));
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
        reg->close();
    }
};

QELMAR_TEST_MAIN(TestNoteStepsRoad)
#include "tst_db_notestepsroad.moc"
