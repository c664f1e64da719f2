// The note register as a user reaches it: by keys only, from the shell's
// tree through the query conditions into the register, where a note is
// registered on its card, settled and, its settlement undone, deleted.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/undo.h"
#include "notesui/frmpjfind.h"
#include "notesui/frmpjsign.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Drives the note register by keys and checks each step against both the grid and the tables
// behind it, so after every action the two must agree.
class TestNotesRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // Settlement style 1, 现金, is the only style, so the card's first Enter can take the style
        // as it comes.
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // Sign dates typed in the conditions as input methods type them bound
    // the query as dates.
    void findByTypedDates()
    {
        ModalSeam::reset();
        // The conditions dialog is built directly rather than through the shell, and it is
        // rejected at the end; only its conditions() feed the query builder.
        frmPjFind dialog;
        // Edit10 gets full-width digits and a full-width dot, and Edit11 gets slashes; both must
        // end up as QDate values among the statement's params.
        dialog.findChild<QLineEdit *>(u"Edit10"_s)->setText(u"２０２６．３．１"_s);
        dialog.findChild<QLineEdit *>(u"Edit11"_s)->setText(u"2026/3/31"_s);
        EngineContext ctx = SessionEngineContext();
        Notes::NoteStatement statement;
        // An empty QString returned by BuildNoteQuery means no error.
        QCOMPARE(Notes::BuildNoteQuery(ctx, dialog.conditions(), statement), QString());
        QVERIFY(statement.params.contains(QDate(2026, 3, 1)));
        QVERIFY(statement.params.contains(QDate(2026, 3, 31)));
        dialog.reject();
    }

    void registerSettleDelete()
    {
        ModalSeam::reset();
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(tree);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"票据管理"_s));
        // The query conditions taken as they come.
        answerByKeys([](QDialog &) {
            // This handler is set before Enter on the tree item opens the conditions; Tab reaches
            // Command7 and Space presses it, so every condition stays as it comes.
            QVERIFY(tabUntil(u"Command7"_s));
            press(Qt::Key_Space);
        });
        press(Qt::Key_Return);
        auto *reg = shownWindow<frmPJsign>("frmPJsign");
        QVERIFY(reg);
        QVERIFY(activate(reg));
        // The register opens with 0 张, because no note exists yet.
        QCOMPARE(reg->findChild<QLabel *>(u"lblNum"_s)->text(), u"0 张"_s);

        // Insert: the card, field by field with Enter.
        answerByKeys([](QDialog &card) {
            QCOMPARE(card.windowTitle(), u"票据增加"_s);
            press(Qt::Key_Return);              // settlement style as it comes
            press(Qt::Key_Down);                // 银行承兑汇票
            press(Qt::Key_Return);
            type(u"N1"_s);
            press(Qt::Key_Return);
            type(u"V01"_s);
            press(Qt::Key_Return);
            type(u"ICBC"_s);
            press(Qt::Key_Return);
            type(u"1000"_s);
            press(Qt::Key_Return);
            type(u"3.6"_s);
            press(Qt::Key_Return);
            type(u"2026-03-10"_s);
            press(Qt::Key_Return);
            type(u"2026-06-10"_s);
            // After the expiry date, four Enters pass the remaining fields and must land on
            // Command7; a field added to the card changes this count.
            for (int i = 0; i < 4; ++i)
                press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Command7"_s);
            press(Qt::Key_Space);
        });
        press(Qt::Key_Insert);
        QVERIFY(activate(reg));
        // Any message shown while the card was saved fails the test, and the messages are printed.
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u"; "_s)));
        SuperGrid *grid = reg->grid();
        // Two rows: the header and the one note.
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(1, Notes::ColKind), u"银行承兑汇票"_s);
        QCOMPARE(grid->TextMatrix(1, Notes::ColBalance), u"1,000.00"_s);
        QCOMPARE(reg->findChild<QLabel *>(u"lblNum"_s)->text(), u"1 张"_s);
        // Registering also wrote one Ap_CloseBill row of type '49' tied to N1; deleting the note
        // later must remove it.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchType = '49' AND cCoVouchID = 'N1'"_s).toInt(),
                 1);

        // Ctrl+J settles: 1,000 at the login date, no voucher.
        ModalSeam::reset();
        // No answers the 是否立即制单 question asked after settling, so no voucher is made and LockVouch
        // stays empty.
        ModalSeam::queueAnswer(ModalSeam::No);
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.windowTitle(), u"票据结算"_s);
            press(Qt::Key_Return);
            type(u"1000"_s);
            // 1000 is the whole balance; after it, four Enters reach cmdOk.
            for (int i = 0; i < 4; ++i)
                press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdOk"_s);
            press(Qt::Key_Space);
        });
        QVERIFY(activate(reg));
        press(Qt::Key_J, Qt::ControlModifier);
        QVERIFY(activate(reg));
        QCOMPARE(shownTexts(), QStringList{u"是否立即制单"_s});
        // Settling the full 1,000.00 leaves a balance of 0.00, while the amount column keeps
        // 1,000.00 and the total label follows the balance.
        QCOMPARE(grid->TextMatrix(1, Notes::ColBalance), u"0.00"_s);
        QCOMPARE(grid->TextMatrix(1, Notes::ColAmount), u"1,000.00"_s);
        QCOMPARE(reg->findChild<QLabel *>(u"lblTotal2"_s)->text(), u"0.00"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
        // The settlement's cCancelNo is kept so the settlement can be undone further down.
        const QString no = db().Scalar(u"SELECT cCancelNo FROM Ap_Note_Sub"_s).toString();

        // Enter on the processed note opens its card only for viewing.
        ModalSeam::reset();
        // Yes answers the warning that the note was already processed, so its card still opens,
        // for viewing only.
        ModalSeam::queueAnswer(ModalSeam::Yes);
        bool okEnabled = true;
        QString caption, number;
        answerByKeys([&](QDialog &card) {
            caption = card.windowTitle();
            okEnabled = card.findChild<QWidget *>(u"Command7"_s)->isEnabled();
            number = card.findChild<QLineEdit *>(u"Edit2"_s)->text();
            press(Qt::Key_Escape);
        });
        QVERIFY(activate(reg));
        grid->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(shownTexts(), QStringList{u"此票据已处理过,只能查看,是否继续"_s});
        QCOMPARE(caption, u"票据修改"_s);
        QCOMPARE(number, u"N1"_s);
        // Opened for viewing, the card has Command7 disabled and leaves no lock behind.
        QVERIFY(!okEnabled);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);

        // A processed note cannot be deleted; once its settlement is undone
        // (F5 shows it again open) it can.
        QVERIFY(activate(reg));
        ModalSeam::reset();
        // No answer is queued, so Delete on the processed note must leave it in Ap_Note.
        press(Qt::Key_Delete);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Note"_s).toInt(), 1);
        {
            EngineContext ctx = SessionEngineContext();
            // Undoing the 9A process with the saved number reopens the note; F5 then reloads the
            // grid, which shows 1,000.00 again.
            QVERIFY(UndoProcess(ctx, u"9A"_s, no));
        }
        QVERIFY(activate(reg));
        press(Qt::Key_F5);
        QCOMPARE(grid->TextMatrix(1, Notes::ColBalance), u"1,000.00"_s);
        ModalSeam::reset();
        // Yes confirms the delete question, which names the note by its row number 1.
        ModalSeam::queueAnswer(ModalSeam::Yes);
        press(Qt::Key_Delete);
        QCOMPARE(shownTexts(), QStringList{u"确认删除序号为 1 的票据吗？"_s});
        QCOMPARE(grid->Rows(), 1);
        QCOMPARE(reg->findChild<QLabel *>(u"lblNum"_s)->text(), u"0 张"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Note"_s).toInt(), 0);
        // Deleting the note also removes its Ap_CloseBill row, which leaves that table empty.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_CloseBill"_s).toInt(), 0);
        reg->close();
    }
};

QELMAR_TEST_MAIN(TestNotesRoad)
#include "tst_db_notesroad.moc"
