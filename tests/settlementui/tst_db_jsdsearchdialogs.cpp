/*
 * Drives the settlement form frmJSD and its two search dialogs, frmDYDJGL (filter on corresponding
 * documents) and frmJSDLoca (locate a settlement), against a database account that initTestCase
 * seeds once. Dialogs the form opens go through ModalSeam. withDialog queues a handler that fills
 * fields and clicks a named button, then presses the toolbar button that opens the dialog. shown()
 * reads back the messages the seam recorded instead of displaying them. The form is shared by all
 * slots, so each form test calls showFirst to put it back on vendor V01 and its first settlement,
 * and init clears the recorded messages and dialogs before every slot.
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/enginecontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlementui/frmdydjgl.h"
#include "settlementui/frmjsd.h"
#include "settlementui/frmjsdloca.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the text of each message ModalSeam recorded since the last reset, in the order they were
// shown, so a test can compare with a plain list.
QStringList shown()
{
    QStringList out;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        out << message.text;
    return out;
}

// Finds a control by object name anywhere under the widget and aborts the whole run with qFatal
// instead of returning null, so a renamed control fails at once rather than as a null dereference
// later; T defaults to QLineEdit because most lookups are text fields.
template <typename T = QLineEdit>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Types into a field of a shown dialog and leaves it for `next`.
void typeAndLeave(QLineEdit *field, const QString &text, QWidget *next)
{
    // Focus and select-all come first so insert replaces the old text rather than appending;
    // moving focus to `next` is what fires the dialog's leave-the-field checks, and processEvents
    // lets them run before the caller looks at the result.
    field->setFocus();
    field->selectAll();
    field->insert(text);
    next->setFocus();
    QCoreApplication::processEvents();
}

} // namespace

// The settlement form's corresponding-document filter and locate dialogs in
// a logged-in session: OK narrows the write-off grid for one load or moves
// the form to the settlement found, Cancel changes nothing, and the fields
// refuse what they cannot take.
class TestJsdSearchDialogs : public QObject
{
    Q_OBJECT

private:
    // Owns the test account; m_facade logs into it and m_form is the one form every slot drives.
    HostAccount m_account;
    clsProductFacade m_facade;
    // QPointer so cleanupTestCase can tell whether the form still exists before closing it.
    QPointer<frmJSD> m_form;

    KdDatabase &db() { return m_account.account(); }

    void postDocument(const QString &id, const char *amount, int day, const QString &dept)
    {
        // The link is 'P0' followed by the number, so D1 becomes P0D1; all four amounts take the
        // same value, and the department is set so the filter can select by it.
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cDeptCode, cexch_name,"
                     " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag, cDigest)"
                     " VALUES (?, 'P0', ?, ?, 'V01', ?, '人民币', 1, 0, ?, ?, 2, ?, ?, 2, 'AP', '其他应付')"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, day), dept, mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        // QVERIFY2 returns only from this helper, so a failed post reports its error text while
        // initTestCase carries on to the next line.
        QVERIFY2(!PostApVouch(ctx, u"P0"_s, id, false, &err).isEmpty(), qPrintable(err));
    }

    void addPayment(const QString &id, const char *amount, const QString &note, const QString &style)
    {
        // A settlement of type '49' with equal local and foreign amounts; the note and
        // settlement-style code are what the locate dialog searches by.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cOperator, cNoteNo, cSSCode) VALUES ('49', ?, 'AP', ?, 3, 'V01', '付款', '人民币', 1,"
                     " ?, ?, ?, ?, 0, 0, 0, '张三', ?, ?)"_s,
                     {id, QDate(2026, 3, 10), mv(amount), mv(amount), mv(amount), mv(amount), note, style});
    }

    void showFirst()
    {
        // Choosing vendor V01 reloads the form; the number check confirms it is back on the first
        // settlement whatever an earlier slot left showing.
        m_form->OpenCustList(QString(), u"V01"_s);
        m_form->txtCust->setText(u"V01  甲"_s);
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000001"_s);
    }

    QStringList gridNumbers()
    {
        QStringList out;
        // Row 0 is the header; reading stops at the first empty number cell so blank trailing rows
        // are not counted.
        for (int r = 1; r < m_form->sGrid->Rows() && !m_form->sGrid->TextMatrix(r, 1).isEmpty(); ++r)
            out << m_form->sGrid->TextMatrix(r, 1);
        return out;
    }

    // Runs the toolbar button with the dialog handled by `fill`, which
    // returns the button to click.
    void withDialog(const QString &button, std::function<const char *(QDialog &)> fill)
    {
        // The handler has to be queued before ButtonClick, because the button opens the dialog
        // modally and the seam hands it to the first queued handler; d.result() becomes the
        // dialog's return value.
        ModalSeam::queueDialog([fill](QDialog &d) {
            child<QPushButton>(d, fill(d))->click();
            return d.result();
        });
        m_form->ButtonClick(button);
    }

private slots:
    void initTestCase()
    {
        // Logging in must come first because every later Execute and the form use the session;
        // test mode routes dialogs and messages through the seam.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // Department 01 is a parent of 0101, so a filter by 01 has a subtree to cover; 02 is a
        // leaf.
        db().Execute(u"INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('01', '采购部', 1, 0),"
                     " ('0101', '采购一组', 2, 1), ('02', '财务部', 1, 1)"_s);
        db().Execute(u"INSERT INTO Person (cPersonCode, cPersonName, cDepCode) VALUES ('P1', '王五', '01')"_s);
        db().Execute(u"INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES ('P0', '其他应付单', 'QT')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd) VALUES ('1', '现金', 0, 1, 1),"
                     " ('2', '支票', 1, 1, 1)"_s);
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"_s);
        // Subject 1002 carries a currency, which the locate dialog uses to fix its currency list.
        db().Execute(u"INSERT INTO code (ccode, ccode_name, igrade, bend, cexch_name) VALUES"
                     " ('1001', '现金', 1, 1, NULL), ('1002', '美元户', 1, 1, '美元')"_s);
        postDocument(u"D1"_s, "400", 2, u"0101"_s);
        postDocument(u"D2"_s, "300", 5, u"02"_s);
        // A quote inside the number checks that filters built from it still match it literally.
        postDocument(u"D'3"_s, "1234.5", 6, u"02"_s);
        addPayment(u"0000000001"_s, "300", u"N1"_s, u"1"_s);
        // The quote in this note serves the same purpose for the locate dialog.
        addPayment(u"0000000002"_s, "500", u"N'2"_s, u"2"_s);
        m_form = new frmJSD;
        m_form->show();
    }

    void cleanupTestCase()
    {
        if (m_form)
            m_form->close();
        m_facade.LogOff();
    }

    // Every slot starts with no recorded messages, dialogs or queued handlers.
    void init() { ModalSeam::reset(); }

    // In the write-off state: OK reloads the grid once with the bounds,
    // Cancel leaves it; the next plain load lists everything again.
    void filterNarrowsOneLoad()
    {
        showFirst();
        m_form->ButtonClick(u"SameHX"_s);
        // The filter narrows the write-off grid, which only has rows in the write-off state.
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        const QStringList all{u"D1"_s, u"D2"_s, u"D'3"_s};
        QCOMPARE(gridNumbers(), all);

        withDialog(u"Filter"_s, [](QDialog &d) {
            // Kind index 2 with number D'3 and a lower bound of 1,000.00: D'3 (1234.5) passes
            // both, while D1 and D2 fail on the number.
            child<QComboBox>(d, "CboVouchName")->setCurrentIndex(2);   // 应付单
            child(d, "txtVouchCode")->setText(u"D'3"_s);
            child(d, "txtAmount")->setText(u"1,000.00"_s);
            return "cmdSure";
        });
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmDYDJGL"_s});
        QCOMPARE(gridNumbers(), QStringList{u"D'3"_s});
        // Both filter strings are empty again after the load, which is why the narrowing lasts for
        // a single load.
        QVERIFY(m_form->cVouchFilter.isEmpty() && m_form->cPreFilter.isEmpty());

        withDialog(u"Filter"_s, [](QDialog &d) {
            child(d, "txtVouchCode")->setText(u"D2"_s);
            return "cmdCancel";
        });
        // Cancel leaves the previous narrowed result in place, and the D2 it typed has no effect.
        QCOMPARE(gridNumbers(), QStringList{u"D'3"_s});

        withDialog(u"Filter"_s, [](QDialog &d) {
            // The bounds 2026/03/05 and its full-width form are both accepted and name the same
            // day, so only D2, dated the fifth, is left.
            child(d, "txtVouchDate")->setText(u"2026/03/05"_s);
            child(d, "txtVouchDate1")->setText(u"２０２６／０３／０５"_s);   // as input methods type it
            return "cmdSure";
        });
        QCOMPARE(gridNumbers(), QStringList{u"D2"_s});
        // OK on an untouched dialog applies no bounds and restores all three rows.
        withDialog(u"Filter"_s, [](QDialog &) { return "cmdSure"; });
        QCOMPARE(gridNumbers(), all);
        m_form->ButtonClick(u"Cancel"_s);
        QCOMPARE(m_form->state(), int(frmJSD::Browse));
    }

    // Kind and type lists, department by name kept as its code, amounts
    // re-formatted once, and the refusals at the field.
    void filterFields()
    {
        frmDYDJGL d(false);
        d.show();
        // The dialog has to be the active window, or the focus changes that trigger the field
        // checks do not happen.
        QApplication::setActiveWindow(&d);
        auto *kind = child<QComboBox>(d, "CboVouchName");
        auto *type = child<QComboBox>(d, "CboVouchType");
        QCOMPARE(kind->currentText(), u"所有种类"_s);
        // The type list stays disabled until a kind is chosen, then starts with the all-types
        // entry.
        QVERIFY(!type->isEnabled());
        kind->setCurrentIndex(2);
        QVERIFY(type->isEnabled());
        QCOMPARE(type->itemText(0), u"所有类型"_s);
        QVERIFY(type->findText(u"P0  其他应付单"_s) > 0);
        kind->setCurrentIndex(1);
        QCOMPARE(type->count(), 7);

        QLineEdit *dept = child(d, "txtDept"), *amount = child(d, "txtAmount"), *date = child(d, "txtVouchDate");
        // The department is typed by name and stays shown by name, while fields() holds its code
        // 01.
        typeAndLeave(dept, u"采购部"_s, amount);
        QCOMPARE(dept->text(), u"采购部"_s);
        QCOMPARE(d.fields().deptCode, u"01"_s);
        // 1234.5 is formatted as 1,234.50, and leaving the already formatted text again gives the
        // same string rather than formatting it a second time.
        typeAndLeave(amount, u"1234.5"_s, date);
        QCOMPARE(amount->text(), u"1,234.50"_s);
        typeAndLeave(amount, amount->text(), date);
        QCOMPARE(amount->text(), u"1,234.50"_s);
        QVERIFY(shown().isEmpty());

        // An unknown name is refused: a message, the text goes back to the last valid name, the
        // code stays 01 and focus returns to the field.
        typeAndLeave(dept, u"销售部"_s, amount);
        QCOMPARE(shown(), QStringList{u"此部门不合法，请重新输入。"_s});
        QCOMPARE(dept->text(), u"采购部"_s);
        QCOMPARE(d.fields().deptCode, u"01"_s);
        QCOMPARE(QApplication::focusWidget(), dept);
        ModalSeam::reset();
        typeAndLeave(child(d, "txtPsn"), u"赵六"_s, amount);
        QCOMPARE(shown(), QStringList{u"此业务员不合法，请重新输入。"_s});
        ModalSeam::reset();
        // February 30 does not exist, so the date is refused and the field is emptied; a valid
        // date without padding is written out with zero-padded parts.
        typeAndLeave(date, u"2026/02/30"_s, amount);
        QCOMPARE(shown(), QStringList{u"此日期不合法，请重新输入。"_s});
        QVERIFY(date->text().isEmpty());
        ModalSeam::reset();
        typeAndLeave(date, u"2026-3-5"_s, amount);
        QCOMPARE(date->text(), u"2026-03-05"_s);
        // leaving towards Cancel checks nothing
        typeAndLeave(dept, u"销售部"_s, child<QPushButton>(d, "cmdCancel"));
        QVERIFY(shown().isEmpty());
    }

    // Amount bounds that are no number or beyond any amount are refused at
    // the field and again at OK; a department takes no more than a name
    // holds.
    void filterBounds()
    {
        frmDYDJGL d(false);
        d.show();
        QApplication::setActiveWindow(&d);
        QLineEdit *to = child(d, "txtAmount1"), *balanceTo = child(d, "txtRAmount1"), *date = child(d, "txtVouchDate");
        // Twenty digits is beyond any amount, so the field refuses it when it is left and empties
        // it.
        typeAndLeave(to, u"99999999999999999999"_s, date);
        QCOMPARE(shown(), QStringList{u"此金额已超出允许范围，请重新输入。"_s});
        QVERIFY(to->text().isEmpty());
        ModalSeam::reset();
        // Set directly without leaving the field, this bound is caught only by OK, which shows the
        // message, leaves blnOk false and keeps the dialog open.
        balanceTo->setText(u"12三"_s);
        child<QPushButton>(d, "cmdSure")->click();
        QCOMPARE(shown(), QStringList{u"金额必须是数字，请重新输入。"_s});
        QVERIFY(!d.blnOk);
        QVERIFY(d.isVisible());
        QCOMPARE(child(d, "txtDept")->maxLength(), 20);
    }

    // What the locate's condition builder throws (a NUL in the style) is
    // shown, and the dialog stays.
    void locateBuilderError()
    {
        frmJSDLoca d;
        d.show();
        // The condition builder fails on the NUL character; its message is shown, and the dialog
        // stays with no condition stored.
        child(d, "txtSStyle")->setText(u"1"_s + QChar(0));
        child<QPushButton>(d, "cmdSure")->click();
        QCOMPARE(shown(), QStringList{u"文本中不能含有空字符（\\0）"_s});
        QVERIFY(d.isVisible());
        QVERIFY(d.cJSDLoca.isEmpty());
    }

    // Locate by number (with a quote in another settlement's note), no
    // match, Cancel, and an empty dialog.
    void locate()
    {
        showFirst();
        withDialog(u"Locate"_s, [](QDialog &d) {
            // The form is on 0000000001, so finding 0000000002 proves the locate moved it.
            child(d, "txtJSDCode")->setText(u"0000000002"_s);
            return "cmdSure";
        });
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmJSDLoca"_s});
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000002"_s);

        ModalSeam::reset();
        withDialog(u"Locate"_s, [](QDialog &d) {
            child(d, "txtNote")->setText(u"N1"_s);
            return "cmdSure";
        });
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000001"_s);

        ModalSeam::reset();
        withDialog(u"Locate"_s, [](QDialog &d) {
            // The quotes are taken as part of the note; no settlement has that note, so the
            // not-found message appears and the form stays where it was.
            child(d, "txtNote")->setText(u"N' OR '1'='1"_s);
            return "cmdSure";
        });
        QCOMPARE(shown(), QStringList{u"未找到符合条件的记录！"_s});
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000001"_s);

        ModalSeam::reset();
        withDialog(u"Locate"_s, [](QDialog &d) {
            child(d, "txtNote")->setText(u"N'2"_s);
            return "cmdCancel";
        });
        // Cancel stores no condition and does not move the form.
        QVERIFY(m_form->cJSDLoca.isEmpty());
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000001"_s);
        // OK with every field empty shows nothing and moves nothing.
        withDialog(u"Locate"_s, [](QDialog &) { return "cmdSure"; });
        QVERIFY(shown().isEmpty());
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000001"_s);

        withDialog(u"Locate"_s, [](QDialog &d) {
            child(d, "txtNote")->setText(u"N'2"_s);
            // The style is given by its name, and with note N'2 it selects 0000000002, whose style
            // code is 2.
            child(d, "txtSStyle")->setText(u"支票"_s);
            return "cmdSure";
        });
        QCOMPARE(m_form->txtJSDCode->text(), u"0000000002"_s);
    }

    // Style and subject as they are left: a code shown by its name, a
    // subject fixing the currency, and the refusals.
    void locateFields()
    {
        frmJSDLoca d;
        d.show();
        QApplication::setActiveWindow(&d);
        QLineEdit *style = child(d, "txtSStyle"), *subject = child(d, "txtCode"), *note = child(d, "txtNote");
        auto *currency = child<QComboBox>(d, "cboExchName");
        // No currency is chosen when the dialog opens.
        QCOMPARE(currency->currentIndex(), -1);
        // Code 2 is replaced by its style name when the field is left.
        typeAndLeave(style, u"2"_s, note);
        QCOMPARE(style->text(), u"支票"_s);
        // A subject typed by name becomes its code 1002 and forces the subject's currency, locking
        // the list; clearing the subject unlocks it.
        typeAndLeave(subject, u"美元户"_s, note);
        QCOMPARE(subject->text(), u"1002"_s);
        QCOMPARE(currency->currentText(), u"美元"_s);
        QVERIFY(!currency->isEnabled());
        typeAndLeave(subject, QString(), note);
        QVERIFY(currency->isEnabled());
        QVERIFY(shown().isEmpty());

        // Unlike the filter's department, a refused style keeps the typed text, and focus stays on
        // the field.
        typeAndLeave(style, u"汇票"_s, note);
        QCOMPARE(shown(), QStringList{u"此结算方式不合法，请重新输入！"_s});
        QCOMPARE(style->text(), u"汇票"_s);
        QCOMPARE(QApplication::focusWidget(), style);
        style->clear();   // else leaving it again refuses again
        ModalSeam::reset();
        typeAndLeave(subject, u"9999"_s, note);
        QCOMPARE(shown(), QStringList{u"此科目不合法，请重新输入！"_s});
        subject->clear();
        ModalSeam::reset();
        typeAndLeave(child(d, "txtDept"), u"99"_s, note);
        QCOMPARE(shown(), QStringList{u"此部门不合法，请重新输入。"_s});
        ModalSeam::reset();
        typeAndLeave(child(d, "txtDate"), u"2026/13/01"_s, note);
        QCOMPARE(shown(), QStringList{u"此日期不合法，请重新输入。"_s});
        // The checkbox is read back through fields().payFor.
        child<QCheckBox>(d, "chkPayFor")->setChecked(true);
        QVERIFY(d.fields().payFor);
    }
};

QELMAR_TEST_MAIN(TestJsdSearchDialogs)
#include "tst_db_jsdsearchdialogs.moc"
