/*
 * Exercises the settlement engine against a real test database through two engine sessions of one
 * account, 张三 as session A and 李四 as session B, each with its own ZzPubFun. initTestCase builds
 * the store, the 2026 periods and the master data once. Before every test, init empties the
 * settlement, numbering, lock and month-end tables and resets the dates a test may change, so each
 * test starts with numbering at 0000000001 and no locks. Most tests go through save or saveChange,
 * which call SaveJsd with a fresh KdBillNo. They then read Ap_CloseBill, NumberUsed, Ap_CancelNo
 * and LockVouch through db() to see what was written or held.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "common/vouchlocks.h"
#include "kit/kdbillno.h"
#include "kit/kdrecordset.h"
#include "kit/zzpubfun.h"
#include "settlement/jsdhead.h"
#include "settlement/jsdorders.h"
#include "settlement/jsdstore.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;

// The settlement header's checks, the save of a payment or receipt with its
// number under the saving lock, the counterparty's list, the guard before
// a change and the form's locks, on two sessions of one account.
class TestJsdEngine : public QObject
{
    Q_OBJECT

private:
    // Gives the system and account connect strings and names the SQL engine, which
    // busyFileIsWaitedForOnce checks.
    TestStore m_store;
    // Session A, which ctx() and db() use; m_b plays the other user on the same account.
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    // Each session's ctx.pubFun points at one of these, so they must stay alive as long as the
    // sessions are used.
    ZzPubFun m_pubFunA;
    ZzPubFun m_pubFunB;

    EngineContext &ctx() { return m_a->ctx; }
    // Both sessions share this account database, so counts made here see rows and locks of either
    // session.
    KdDatabase &db() { return m_a->account; }

    // Runs the statement once per row, binding each row as its parameters.
    void insert(const QString &sql, const QList<QVariantList> &rows)
    {
        for (const QVariantList &row : rows)
            db().Execute(sql, row);
    }

    // A complete payment header that passes every check: cash style 1 with subject 1001 in local
    // currency at rate 1, the leaf department 0101, person P1, and the amount as grouped text,
    // which savePayment shows stored as 1200.50.
    static JsdHead payment()
    {
        JsdHead h;
        h.txtDate = u"2026-03-10"_s;
        h.txtSStyle = u"1"_s;
        h.txtCode = u"1001"_s;
        h.txtExchName = u"人民币"_s;
        h.txtRate = u"1"_s;
        h.txtAmount = u"1,200.5"_s;
        h.txtDept = u"0101"_s;
        h.txtPsn = u"P1"_s;
        h.txtDigest = u"付货款"_s;
        return h;
    }

    // Defaults to type 49 and vendor V01; a KdBillNo is made on the given session's own account at
    // each call.
    JsdSaveResult save(EngineSession &session, const JsdHead &head, const QString &type = u"49"_s,
                       const QString &proposed = {}, const QString &cust = u"V01"_s)
    {
        KdBillNo billNo(session.account);
        JsdSaveRequest request;
        request.head = head;
        request.proposed = proposed;
        request.rpType = type;
        request.cCurCust = cust;
        return SaveJsd(session.ctx, billNo, request);
    }

    // A change of the payment `autoId` held by `locks`, as the card saves it.
    JsdSaveResult saveChange(const JsdHead &head, qint64 autoId, const JsdLocks &locks)
    {
        // adding false together with autoId marks a change of an existing row, and held must come
        // from a GuardModify taken earlier with the same JsdLocks.
        KdBillNo billNo(db());
        const JsdSaveRequest request{.head = head,
                                     .rpType = u"49"_s,
                                     .cCurCust = u"V01"_s,
                                     .adding = false,
                                     .autoId = autoId,
                                     .proposed = {},
                                     .held = locks.held(u"49"_s, autoId)};
        return SaveJsd(ctx(), billNo, request);
    }

    // Reads the first value of the query as an int, used both for COUNT(*) and for single values
    // such as a high-water mark or a period.
    int count(const QString &sql, const QVariantList &params = {}) { return db().Scalar(sql, params).toInt(); }

    // The payables side's months up to `last` closed, as the month-end close
    // of another user writes them: the sessions' own values still say open.
    void closeMonths(int last)
    {
        // Writes the close straight to GL_mend, so iLastClosedPeriod in the sessions stays 0 and
        // only an engine check that rereads GL_mend can see it; closeMonths(2) closes January and
        // February.
        for (int month = 1; month <= last; ++month)
            db().Execute(u"INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 1)"_s, {month});
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(u"jsdengine"_s);
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, u"张三"_s);
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, u"李四"_s);
        // Periods for 2026 in the system database, each ending the day before the next month
        // begins, so February ends 2026-02-28; ON CONFLICT DO NOTHING lets a rerun against an
        // existing system store pass.
        for (int month = 1; month <= 12; ++month)
            m_a->system.Execute(u"INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                                " VALUES ('001', 2026, ?, ?, ?) ON CONFLICT DO NOTHING"_s,
                                {month, QDate(2026, month, 1), QDate(2026, month, 1).addMonths(1).addDays(-1)});
        // The login date 2026-03-27 is the limit behind the "date after login" refusal of
        // 2026-03-28.
        m_pubFunA.Init(u"AP"_s, &m_a->account, &m_a->account, u"001"_s, 2026, u"张三"_s, QDate(2026, 3, 27));
        m_pubFunB.Init(u"AP"_s, &m_b->account, &m_b->account, u"001"_s, 2026, u"李四"_s, QDate(2026, 3, 27));
        // Both sessions start with year 2026, local currency 人民币, start date 2026-01-01 and no
        // month closed, the values the checks compare dates and currencies against.
        for (EngineSession *s : {m_a.get(), m_b.get()}) {
            s->values.iYear = 2026;
            s->values.cLocalExchName = u"人民币"_s;
            s->values.dStartMonthBegin = QDate(2026, 1, 1);
            s->values.iLastClosedPeriod = 0;
        }
        m_a->ctx.pubFun = &m_pubFunA;
        m_b->ctx.pubFun = &m_pubFunB;

        // V02 carries an end date, which beforeSave reports with the same sealed-vendor refusal as
        // the unknown V99.
        insert(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenAccount, dEndDate) VALUES (?, ?, ?, ?, ?)"_s,
               {{"V01", "甲公司", "甲", "6222-01", QVariant()}, {"V02", "乙公司", "乙", "", QDate(2026, 3, 10)}});
        // Style 2 is the one that needs a note number, 9 is not a leaf, and 91 is its child leaf.
        insert(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd) VALUES (?, ?, ?, ?, ?)"_s,
               {{"1", "现金结算", 0, 1, 1}, {"2", "转账支票", 1, 1, 1}, {"9", "汇票", 0, 1, 0}, {"91", "银行汇票", 0, 2, 1}});
        insert(u"INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES (?, ?, ?)"_s,
               {{"01", "采购部", 0}, {"0101", "采购一组", 1}});
        insert(u"INSERT INTO Person (cPersonCode, cPersonName, cDepCode) VALUES (?, ?, ?)"_s, {{"P1", "李采购", "0101"}});
        insert(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES (?, ?, ?, ?)"_s,
               {{"人民币", "RMB", 1, 2}, {"美元", "USD", 1, 4}});
        // 1002 is not a leaf, 1002USD is held in 美元, 2202 is marked AP in cother and refused as a
        // controlled subject, and 1003 carries an item class, which makes the item field required.
        insert(u"INSERT INTO Code (ccode, ccode_name, cexch_name, bend, cother, cass_item) VALUES (?, ?, ?, ?, ?, ?)"_s,
               {{"1001", "库存现金", "", 1, "", ""},
                {"1002", "银行存款", "", 0, "", ""},
                {"100201", "工行", "", 1, "", ""},
                {"1002USD", "美元户", "美元", 1, "", ""},
                {"2202", "应付账款", "", 1, "AP", ""},
                {"1003", "项目存款", "", 1, "", "00"}});
        // Subjects by style and currency; the row for style 1 in 人民币 gives 1001, the subject that
        // a refused or empty subject field comes back as in fieldRefusals.
        insert(u"INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode) VALUES (?, ?, ?, ?)"_s,
               {{"1", "人民币", "AP", "1001"}, {"2", "人民币", "AP", "100201"}, {"2", "美元", "AP", "1002USD"}});
        // Holds the item X1 一号工程, which the "item valid" row finds by name once the subject is
        // 1003.
        db().Execute(u"CREATE TABLE fitemss00 (cItemCode VARCHAR(20), cItemName VARCHAR(40))"_s);
        insert(u"INSERT INTO fitemss00 (cItemCode, cItemName) VALUES (?, ?)"_s, {{"X1", "一号工程"}});
    }

    void init()
    {
        // Emptied before every test so that numbers restart at one, no lock lingers and no month
        // is closed.
        for (const char *table : {"Ap_CloseBill", "NumberUsed", "NumberSerial", "Ap_CancelNo", "LockVouch", "GL_mend"})
            db().Execute(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
        for (EngineSession *s : {m_a.get(), m_b.get()}) {
            s->values.iLastClosedPeriod = 0;
            // Undoes the start date that the "start:" row of fieldRefusals moves to March.
            s->options.dStartDate = QDate(2026, 1, 1);
        }
    }

    // Typed text is looked up as a value: a quote finds nothing.
    void typedTextIsAValue()
    {
        QCOMPARE(GetSStyleValue(ctx(), u"2"_s, u"9"_s), u"1"_s);
        QCOMPARE(GetSStyleValue(ctx(), u"转账支票"_s, u"1"_s), u"2"_s);
        // The text is bound as a value, so a quoted condition matches no style and yields an empty
        // string rather than some row.
        QCOMPARE(GetSStyleValue(ctx(), u"x' OR '1'='1"_s, u"0"_s), QString());
        // HasItemAcc and StyleNeedsNote take the displayed "code  name" text and go by its code.
        QVERIFY(HasItemAcc(ctx(), u"1003  项目存款"_s));
        QVERIFY(!HasItemAcc(ctx(), u"1003' OR cass_item <> '"_s));
        QVERIFY(StyleNeedsNote(ctx(), u"2  转账支票"_s));
        QVERIFY(!StyleNeedsNote(ctx(), u"1"_s));
    }

    // Each refusal of a header field with its message; the focus goes to
    // the field and, for an archive field, its button shows.
    void fieldRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowEmpty");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");   // the field's text after the check
        // Rows with a prefix need more setup, done in fieldRefusals: "closed:" closes January and
        // February, "start:" moves the start date to March, "usd:" switches to 美元 and "item:"
        // picks subject 1003.
        QTest::newRow("date empty") << "txtDate" << "" << false << "请输入结算日期！" << "";
        QTest::newRow("date empty allowed") << "txtDate" << "" << true << "" << "";
        QTest::newRow("date not a date") << "txtDate" << "2026-0x-01" << false << "此日期不合法，请重新输入。" << "2026-0x-01";
        QTest::newRow("date next year") << "txtDate" << "2027-01-05" << false
                                        << "结算日期应在本会计年度内，请重新输入结算日期。" << "2027-01-05";
        QTest::newRow("date closed month") << "txtDate" << "closed:2026-02-10" << false
                                           << "结算日期所在月份已经结账，请重新输入结算日期。" << "2026-02-10";
        QTest::newRow("date before start") << "txtDate" << "start:2026-02-10" << false
                                           << "结算日期应大于等于系统启用日期，请重新输入结算日期。" << "2026-02-10";
        QTest::newRow("date after login") << "txtDate" << "2026-03-28" << false
                                          << "结算日期不能大于当前业务日期，请重新输入结算日期。" << "2026-03-28";
        // Accepted dates come back padded, so 2026-3-5 becomes 2026-03-05.
        QTest::newRow("date valid") << "txtDate" << "2026-3-5" << false << "" << "2026-03-05";
        QTest::newRow("style empty") << "txtSStyle" << "" << false << "请输入结算方式！" << "";
        QTest::newRow("style unknown") << "txtSStyle" << "7" << false << "此结算方式不合法，请重新输入。" << "";
        QTest::newRow("style not a leaf") << "txtSStyle" << "9" << false << "此结算方式非末级，请重新输入。" << "";
        QTest::newRow("style by name") << "txtSStyle" << "转账支票" << false << "" << "2  转账支票";
        // A refused or empty subject is refilled with 1001  库存现金, matching the style 1 row for 人民币
        // in Ap_SStyleCode; a refused currency returns to the local 人民币.
        QTest::newRow("subject empty") << "cmdCode" << "" << false << "请输入结算科目！" << "1001  库存现金";
        QTest::newRow("subject unknown") << "txtCode" << "9999" << false << "此科目不合法，请重新输入。" << "1001  库存现金";
        QTest::newRow("subject not a leaf") << "txtCode" << "1002" << false << "此科目非末级，请重新输入。" << "1001  库存现金";
        QTest::newRow("subject controlled") << "txtCode" << "2202" << false
                                            << "结算科目不能是应收或应付受控科目，请重新输入。" << "1001  库存现金";
        QTest::newRow("subject valid") << "txtCode" << "100201" << false << "" << "100201  工行";
        QTest::newRow("currency empty") << "txtExchName" << "" << false << "请输入币种！" << "人民币";
        QTest::newRow("currency unknown") << "txtExchName" << "日元" << false << "此币种不合法，请重新输入。" << "人民币";
        QTest::newRow("rate empty foreign") << "txtRate" << "usd:" << false << "请输入汇率！" << "";
        QTest::newRow("rate zero foreign") << "txtRate" << "usd:0" << false << "汇率必须大于零，请重新输入。" << "0";
        QTest::newRow("rate local unchecked") << "txtRate" << "" << false << "" << "";
        QTest::newRow("amount empty") << "txtAmount" << "" << false << "请输入金额！" << "";
        // Amounts are rewritten with two decimals even when refused as not positive: 0 becomes
        // 0.00 and 0.004 rounds to 0.00. An accepted 1234.5 becomes 1,234.50, and a full-width
        // １２３．５ reads as 123.50.
        QTest::newRow("amount zero") << "txtAmount" << "0" << false << "金额必须大于零，请重新输入。" << "0.00";
        QTest::newRow("amount negative") << "txtAmount" << "-5" << false << "金额必须大于零，请重新输入。" << "-5.00";
        QTest::newRow("amount below a cent") << "txtAmount" << "0.004" << false << "金额必须大于零，请重新输入。" << "0.00";
        QTest::newRow("amount not a number") << "txtAmount" << "12a" << false << "金额必须是数字，请重新输入。" << "12a";
        QTest::newRow("amount full-width") << "txtAmount" << "１２３．５" << false << "" << "123.50";
        QTest::newRow("amount beyond range") << "txtAmount" << "900000000000000" << false
                                             << "此金额已超出允许范围，请重新输入。" << "900000000000000";
        QTest::newRow("amount grouped") << "txtAmount" << "1234.5" << false << "" << "1,234.50";
        QTest::newRow("dept unknown") << "txtDept" << "09" << true << "此部门不合法，请重新输入。" << "";
        QTest::newRow("dept not a leaf") << "txtDept" << "01" << true << "此部门非末级，请重新输入。" << "";
        QTest::newRow("dept by name") << "txtDept" << "采购一组" << true << "" << "0101  采购一组";
        QTest::newRow("person unknown") << "txtPsn" << "P9" << true << "此业务员不合法，请重新输入。" << "";
        QTest::newRow("item required") << "TxtItem" << "item:" << true << "项目核算科目项目必输。" << "";
        QTest::newRow("item unknown") << "TxtItem" << "item:X9" << true << "此项目不合法，请重新输入。" << "";
        QTest::newRow("item valid") << "TxtItem" << "item:一号工程" << true << "" << "一号工程";
    }
    void fieldRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, allowEmpty);
        QFETCH(QString, message);
        QFETCH(QString, after);
        JsdHead h = payment();
        if (text.startsWith(u"closed:"_s)) {
            closeMonths(2);
            text = text.mid(7);
        } else if (text.startsWith(u"start:"_s)) {
            m_a->options.dStartDate = QDate(2026, 3, 1);
            text = text.mid(6);
        } else if (text.startsWith(u"usd:"_s)) {
            h.txtExchName = u"美元"_s;
            text = text.mid(4);
        } else if (text.startsWith(u"item:"_s)) {
            h.txtCode = u"1003"_s;
            text = text.mid(5);
        }
        *h.field(field) = text;
        const JsdFieldCheck check = CheckJsdHead(ctx(), h, field, allowEmpty);
        QCOMPARE(check.message, message);
        // A check counts as good exactly when it gives no message.
        QCOMPARE(check.ok, message.isEmpty());
        QCOMPARE(*h.field(field), after);
        if (!check.ok) {
            // Every field refusal carries style 48; in beforeSave, 64 appears only on the vendor
            // rows.
            QCOMPARE(check.style, 48);
            // The places are compared through field() rather than by name, so two names that
            // field() maps to one member count as the same place.
            QVERIFY(h.field(check.focus) == h.field(field));
        }
    }

    // The whole header before saving: the first failure, in order.
    void beforeSave_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("cust");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("style");
        QTest::newRow("complete") << "" << "V01" << "" << "" << 48;
        // A vendor with an end date and one that does not exist get the same refusal, with the
        // focus on the date.
        QTest::newRow("stopped vendor") << "" << "V02" << "供应商已封存。" << "txtDate" << 64;
        QTest::newRow("unknown vendor") << "" << "V99" << "供应商已封存。" << "txtDate" << 64;
        QTest::newRow("subject currency differs") << "currency" << "V01" << "币种与结算科目不一致，请重新输入。"
                                                  << "txtExchName" << 48;
        QTest::newRow("note required") << "note" << "V01" << "请输入票据号！" << "txtNote" << 48;
        QTest::newRow("bank required") << "bank" << "V01" << "请输入银行账号！" << "txtBankCode" << 48;
        // With both the rate and the amount empty, the rate is reported, so the rate is checked
        // before the amount.
        QTest::newRow("rate before amount") << "rate" << "V01" << "请输入汇率！" << "txtRate" << 48;
    }
    void beforeSave()
    {
        QFETCH(QString, change);
        QFETCH(QString, cust);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(int, style);
        JsdHead h = payment();
        if (change == u"currency"_s) {
            // 美元 against subject 1001, which has no currency, fails the currency match.
            h.txtExchName = u"美元"_s;
            h.txtRate = u"7"_s;
        } else if (change == u"note"_s) {
            // Style 2 needs a note number, so with subject 100201 the missing note is the first
            // failure.
            h.txtSStyle = u"2"_s;
            h.txtCode = u"100201"_s;
        } else if (change == u"bank"_s) {
            h.txtSStyle = u"2"_s;
            h.txtCode = u"100201"_s;
            // The note is given, so the missing bank account comes next.
            h.txtNote = u"ZP001"_s;
        } else if (change == u"rate"_s) {
            h.txtSStyle = u"2"_s;
            h.txtCode = u"1002USD"_s;
            h.txtExchName = u"美元"_s;
            h.txtRate.clear();
            h.txtAmount.clear();
        }
        const JsdFieldCheck check = CheckHeadBeforeSave(ctx(), h, {}, cust);
        QCOMPARE(check.message, message);
        QCOMPARE(check.focus, focus);
        if (!check.ok)
            QCOMPARE(check.style, style);
        else
            QCOMPARE(h.txtDate, u"2026-03-10"_s);
    }

    // A new payment: its row, the card's number, the high-water mark of a
    // ten-digit number, and the list of the vendor showing it.
    void savePayment()
    {
        JsdHead h = payment();
        QVERIFY(CheckHeadBeforeSave(ctx(), h, {}, u"V01"_s).ok);
        const JsdSaveResult first = save(*m_a, h);
        QVERIFY2(first.ok, qPrintable(first.message));
        // Ten-digit numbers start at one because init emptied the numbering tables; the second
        // save takes the next number.
        QCOMPARE(first.number, u"0000000001"_s);
        const JsdSaveResult second = save(*m_a, h);
        QVERIFY(second.ok);
        QCOMPARE(second.number, u"0000000002"_s);

        KdRecordsetPtr row = db().OpenRecordset(u"SELECT * FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {first.autoId});
        QCOMPARE(row->Text(u"cVouchType"_s), u"49"_s);
        QCOMPARE(row->Text(u"cFlag"_s), u"AP"_s);
        QCOMPARE(row->Text(u"cVouchID"_s), u"0000000001"_s);
        QCOMPARE(row->Text(u"cDwCode"_s), u"V01"_s);
        QCOMPARE(row->Value(u"dVouchDate"_s).toDate(), QDate(2026, 3, 10));
        // The period is the month of the date, March.
        QCOMPARE(row->Value(u"iPeriod"_s).toInt(), 3);
        QCOMPARE(row->Text(u"cSSCode"_s), u"1"_s);
        QCOMPARE(row->Text(u"cCode"_s), u"1001"_s);
        QCOMPARE(row->Text(u"cDeptCode"_s), u"0101"_s);
        QCOMPARE(row->Text(u"cPerson"_s), u"P1"_s);
        QCOMPARE(row->Text(u"cDigest"_s), u"付货款"_s);
        // An empty note and an empty item are stored as NULL, not as empty text.
        QVERIFY(row->Value(u"cNoteNo"_s).isNull());
        QVERIFY(row->Value(u"csItemCode"_s).isNull());
        QCOMPARE(row->Value(u"iExchRate"_s).toDouble(), 1.0);
        // At rate 1 the local and foreign amounts match, and a new payment's balance is its whole
        // amount; the text 1,200.5 is stored as 1200.50.
        for (const char *column : {"iAmount_f", "iRAmount_f", "iAmount", "iRAmount"})
            QCOMPARE(Money::fromVariant(row->Value(QLatin1String(column))), m("1200.50"));
        QCOMPARE(row->Text(u"cOperator"_s), u"张三"_s);
        QCOMPARE(row->Text(u"cSrcFlag"_s), u"A"_s);
        QCOMPARE(row->Value(u"iPayForOther"_s).toInt(), 0);
        QCOMPARE(row->Value(u"bPrepay"_s).toInt(), 0);
        // The query reads iCancelNo itself: after two payments, the high-water mark of kind P is
        // 2.
        QCOMPARE(count(u"SELECT iCancelNo FROM Ap_CancelNo WHERE cType = 'P' AND cFlag = 'AP'"_s), 2);

        // The list shows both payments of V01, with number 1 in its first row, and nothing for
        // type 48.
        KdRecordsetPtr list = OpenJsdList(ctx(), u"V01"_s, u"49"_s);
        QCOMPARE(list->RecordCount(), 2);
        QCOMPARE(list->Text(u"cVouchID"_s), u"0000000001"_s);
        QCOMPARE(OpenJsdList(ctx(), u"V01"_s, u"48"_s)->RecordCount(), 0);
    }

    // A card opened before another user closed the month saves nothing
    // into it: the save reads the closed months as the close wrote them.
    void closedSinceTheCardOpened()
    {
        JsdHead h = payment();
        h.txtDate = u"2026-02-10"_s;
        // The header passes here, since the session's own values still say that nothing is closed.
        QVERIFY(CheckHeadBeforeSave(ctx(), h, {}, u"V01"_s).ok);
        closeMonths(2);
        // The save rereads the closed months, so the February date is refused after closeMonths
        // and nothing is written.
        const JsdSaveResult saved = save(*m_a, h);
        QVERIFY(!saved.ok);
        QCOMPARE(saved.message, u"结算日期所在月份已经结账，请重新输入结算日期。"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        h.txtDate = u"2026-03-10"_s;
        QVERIFY2(save(*m_a, h).ok, "the month after the closed ones takes it");
    }

    // A February payment open in the card for a change when another user
    // closes February: moving it to March, or deleting it, would take it
    // out of the closed month. Both refused; it stays in February.
    void storedMonthClosedSinceTheCardOpened()
    {
        JsdHead h = payment();
        h.txtDate = u"2026-02-10"_s;
        const JsdSaveResult saved = save(*m_a, h);
        QVERIFY(saved.ok);
        JsdLocks locks(u"AP"_s);
        // An empty refusal means the guard passed and its lock is in locks, which the change and
        // the delete below use.
        QCOMPARE(GuardModify(ctx(), locks, u"49"_s, saved.autoId, false), QString());
        closeMonths(2);
        h.txtJSDCode = saved.number;
        h.txtDate = u"2026-03-10"_s;
        // The change is refused even though March is open, because the row's stored month,
        // February, is closed.
        const JsdSaveResult moved = saveChange(h, saved.autoId, locks);
        QVERIFY(!moved.ok);
        QCOMPARE(moved.message, kJsdMonthClosed);
        QCOMPARE(DeleteJsd(ctx(), locks.held(u"49"_s, saved.autoId)), kJsdMonthClosed);
        // count reads iPeriod here: the row is still in period 2.
        QCOMPARE(count(u"SELECT iPeriod FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {saved.autoId}), 2);
    }

    // Another user closes February after this user pressed save: the
    // save's date check waits for the close's lock and finds it closed.
    void closedWhileSaving()
    {
        JsdHead h = payment();
        h.txtDate = u"2026-02-10"_s;
        for (int month = 1; month <= 2; ++month)
            db().Execute(u"INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 0)"_s, {month});
        JsdSaveResult saved;
        // Preset to success, so the check below also fails if the save never ran inside
        // closeWhileSaving.
        saved.ok = true;
        closeWhileSaving(m_b->ctx, ctx(), u"AP"_s, 2, [&] { saved = save(*m_a, h); });
        QVERIFY(!saved.ok);
        QCOMPARE(saved.message, u"结算日期所在月份已经结账，请重新输入结算日期。"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
    }

    // A text longer than its column is refused before anything is written,
    // with the same message on both engines.
    void textTooLong_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("digest") << "txtDigest" << "摘要不能超过255个字符，请重新输入。";
        QTest::newRow("bank account") << "txtBankCode" << "银行账号不能超过50个字符，请重新输入。";
        QTest::newRow("note number") << "txtNote" << "票据号不能超过30个字符，请重新输入。";
    }
    void textTooLong()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        JsdHead h = payment();
        *h.field(field) = QString(100000, u'字');
        const JsdSaveResult result = save(*m_a, h);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, message);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        // Nothing is written: no settlement row, and no number high-water mark is used up.
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CancelNo"_s), 0);
    }

    // A foreign-currency receipt: its rate with the currency's decimals, its
    // local amount, the receipt card "PR" and the number kind "R".
    void saveForeignReceipt()
    {
        JsdHead h = payment();
        h.txtSStyle = u"2"_s;
        h.txtCode = u"1002USD"_s;
        h.txtExchName = u"美元"_s;
        h.txtRate = u"7.12345"_s;
        h.txtAmount = u"100"_s;
        h.txtNote = u"ZP-9"_s;
        h.txtBankCode = u"6222"_s;
        const JsdSaveResult saved = save(*m_a, h, u"48"_s);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        KdRecordsetPtr row = db().OpenRecordset(u"SELECT * FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {saved.autoId});
        QCOMPARE(row->Text(u"cVouchType"_s), u"48"_s);
        // 美元 has four decimals, so the rate 7.12345 is kept as 7.1235, and 100 at that rate is
        // 712.35 in local money.
        QCOMPARE(row->Value(u"iExchRate"_s).toDouble(), 7.1235);
        QCOMPARE(Money::fromVariant(row->Value(u"iAmount"_s)), m("712.35"));
        QCOMPARE(Money::fromVariant(row->Value(u"iAmount_f"_s)), m("100.00"));
        // Type 48 uses the receipt card PR and the number kind R in place of the payment's P.
        QCOMPARE(count(u"SELECT COUNT(*) FROM NumberUsed WHERE cCardNum = 'PR'"_s), 1);
        QCOMPARE(count(u"SELECT iCancelNo FROM Ap_CancelNo WHERE cType = 'R'"_s), 1);
    }

    // A modification keeps the number, writes the new values and resets the
    // balance to the full new amount; a delete removes the row.
    void modifyAndDelete()
    {
        const JsdSaveResult saved = save(*m_a, payment());
        QVERIFY(saved.ok);
        // A balance of 200 stands for part of the payment already written off.
        db().Execute(u"UPDATE Ap_CloseBill SET iRAmount_f = ?, iRAmount = ? WHERE Auto_ID = ?"_s,
                     {mv("200"), mv("200"), saved.autoId});
        JsdLocks locks(u"AP"_s);
        QCOMPARE(GuardModify(ctx(), locks, u"49"_s, saved.autoId, false), QString());
        QVERIFY(locks.holds(u"49"_s, QString::number(saved.autoId)));

        JsdHead h = payment();
        h.txtJSDCode = saved.number;
        h.txtAmount = u"800"_s;
        h.txtDigest.clear();
        // The change to 800 keeps the row and its number, and it sets the balance back to the
        // whole new amount rather than 200.
        const JsdSaveResult modified = saveChange(h, saved.autoId, locks);
        QVERIFY(modified.ok);
        QCOMPARE(modified.autoId, saved.autoId);
        KdRecordsetPtr row = db().OpenRecordset(u"SELECT * FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {saved.autoId});
        QCOMPARE(row->Text(u"cVouchID"_s), saved.number);
        // The cleared digest is stored as NULL.
        QVERIFY(row->Value(u"cDigest"_s).isNull());
        for (const char *column : {"iAmount_f", "iRAmount_f", "iAmount", "iRAmount"})
            QCOMPARE(Money::fromVariant(row->Value(QLatin1String(column))), m("800.00"));
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 1);
        locks.UnlockJsd(ctx(), u"49"_s, saved.autoId);
        // UnlockJsd removes the lock row that the guard wrote.
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);

        QCOMPARE(GuardModify(ctx(), locks, u"49"_s, saved.autoId, false), QString());
        const HeldDocument held = locks.held(u"49"_s, saved.autoId);
        QCOMPARE(DeleteJsd(ctx(), held), QString());
        // A second delete of the same held row finds it gone and reports it as vanished.
        QCOMPARE(DeleteJsd(ctx(), held), kJsdVanished);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        locks.ReleaseAll(ctx());
    }

    // The guard's refusals by the settlement's source, write-off and split;
    // each refusal frees the lock it took.
    void guardRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("payFor");   // iPayForOther of the row
        QTest::addColumn<bool>("writtenOff");
        QTest::addColumn<bool>("forPayFor");
        QTest::addColumn<QString>("message");
        // Source 27 is invoice cash, 50 and 51 are notes, and 9E is another system. Such rows
        // refuse a change, or a split into pay-for when forPayFor is set, each with its own
        // wording. A row with iPayForOther 1 refuses a change but may be split again.
        QTest::newRow("free") << "" << 0 << false << false << "";
        QTest::newRow("invoice cash") << "27" << 0 << false << false << "发票现收生成的结算单不能删改！";
        QTest::newRow("invoice cash pay-for") << "27" << 0 << false << true << "发票现收生成的结算单不能设置代付！";
        QTest::newRow("note") << "50" << 0 << false << false << "票据生成的结算单不能删改！";
        QTest::newRow("note pay-for") << "51" << 0 << false << true << "票据生成的结算单不能设置代付！";
        QTest::newRow("other system") << "9E" << 0 << false << false << "其他系统生成的结算单不能删改！";
        QTest::newRow("other system pay-for") << "9E" << 0 << false << true << "其他系统生成的结算单不能设置代付！";
        QTest::newRow("pay-for parent") << "" << 1 << false << false << "已代付的结算单不能删改！";
        QTest::newRow("pay-for parent split again") << "" << 1 << false << true << "";
        // A row with cCancelMan set reads as written off by someone else and also asks the caller
        // to reread.
        QTest::newRow("written off") << "" << 0 << true << false << "此结算单已经被其他人核销，请执行刷新功能后再试。";
    }
    void guardRefusals()
    {
        QFETCH(QString, source);
        QFETCH(int, payFor);
        QFETCH(bool, writtenOff);
        QFETCH(bool, forPayFor);
        QFETCH(QString, message);
        const JsdSaveResult saved = save(*m_a, payment());
        // An empty source is stored as NULL; writtenOff fills cCancelMan.
        db().Execute(u"UPDATE Ap_CloseBill SET cCoVouchType = ?, iPayForOther = ?, cCancelMan = ? WHERE Auto_ID = ?"_s,
                     {EmptyToNullText(source), payFor, writtenOff ? QVariant(u"王五"_s) : QVariant(), saved.autoId});
        JsdLocks locks(u"AP"_s);
        bool reread = false;
        QCOMPARE(GuardModify(ctx(), locks, u"49"_s, saved.autoId, forPayFor, &reread), message);
        QCOMPARE(reread, writtenOff);
        // The lock row stays only when the guard passes; each refusal removes it.
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), message.isEmpty() ? 1 : 0);
        QCOMPARE(IsCloseBillHx(ctx(), saved.autoId), writtenOff);
        locks.ReleaseAll(ctx());
    }

    // Another session holds the settlement or has deleted it.
    void guardBusyAndVanished()
    {
        const JsdSaveResult saved = save(*m_a, payment());
        JsdLocks mine(u"AP"_s), theirs(u"AP"_s);
        // Session B takes the row's lock first.
        QCOMPARE(GuardModify(m_b->ctx, theirs, u"49"_s, saved.autoId, false), QString());
        // named: the clerk who holds it and what for
        QCOMPARE(GuardModify(ctx(), mine, u"49"_s, saved.autoId, false),
                 BusyRefusal(kJsdBusy, m_b->values.cUserName + u"：修改"_s));
        // freeing what this form never took leaves the other's lock alone
        mine.UnlockJsd(ctx(), u"49"_s, saved.autoId);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 1);
        theirs.ReleaseAll(m_b->ctx);
        db().Execute(u"DELETE FROM Ap_CloseBill WHERE Auto_ID = ?"_s, {saved.autoId});
        bool reread = false;
        // Once the row is deleted, the guard reports it vanished, asks for a reread and leaves no
        // lock.
        QCOMPARE(GuardModify(ctx(), mine, u"49"_s, saved.autoId, false, &reread), kJsdVanished);
        QVERIFY(reread);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);

        // a settlement that cannot be read is the database's failure, told as
        // such, not one that another user deleted
        const JsdSaveResult unread = save(*m_a, payment());
        // Renaming the table makes the read itself fail.
        db().Execute(u"ALTER TABLE Ap_CloseBill RENAME TO Ap_CloseBill_away"_s);
        {
            // The scope guard puts the table back even when QVERIFY2 returns early, so later tests
            // still find Ap_CloseBill.
            const auto back = qScopeGuard([&] { db().Execute(u"ALTER TABLE Ap_CloseBill_away RENAME TO Ap_CloseBill"_s); });
            const QString refusal = GuardModify(ctx(), mine, u"49"_s, unread.autoId, false, &reread);
            QVERIFY2(refusal.startsWith(u"数据库操作失败"_s), qPrintable(refusal));
        }
        // The failed read leaves no lock behind.
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
    }

    // Two sessions on one vendor: the second cannot take the vendor; the
    // form's release frees its own write-off locks only, not another
    // window's of the same operator and station.
    void vendorLocks()
    {
        JsdLocks first(u"AP"_s), second(u"AP"_s), sameUser(u"AP"_s);
        QVERIFY(first.LockCust(ctx(), u"V01"_s, false));
        QVERIFY(!second.LockCust(m_b->ctx, u"V01"_s, false));
        // The same session in another form is refused too: the vendor lock belongs to the form,
        // not to the session.
        QVERIFY(!sameUser.LockCust(ctx(), u"V01"_s, false));
        QVERIFY(!second.LockCustForList(m_b->ctx, {u"V02"_s, u"V01"_s}, false));
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch WHERE ID = 'V02'"_s), 0);   // all or none

        // a payment selection of the same operator holds V02 with the same task text
        QVERIFY(LockVouchID(ctx(), u"91"_s, u"结算"_s, u"张三"_s, GetStationName(), u"V02"_s));
        first.ReleaseJsdLocks(ctx());
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch WHERE ID = 'V01'"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch WHERE ID = 'V02'"_s), 1);
        // Once first has let go, V01 is free for session B.
        QVERIFY(second.LockCustForList(m_b->ctx, {u"V01"_s}, false));
        second.ReleaseAll(m_b->ctx);
    }

    // Two sessions saving at once get different numbers; a busy saving
    // lock refuses the save and writes nothing.
    void savingLock()
    {
        // Session B holds the saving lock, so A's save is refused with B's user named.
        NamedTaskLock held(m_b->ctx, TaskLock::SettleSaving);
        QVERIFY(held.granted());
        const JsdSaveResult refused = save(*m_a, payment());
        QVERIFY(!refused.ok);
        QCOMPARE(refused.message, BusyRefusal(kJsdNumberBusy, u"李四"_s));
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        // The refused save draws no number.
        QCOMPARE(count(u"SELECT COUNT(*) FROM NumberUsed"_s), 0);
        held.release();
        const JsdSaveResult a = save(*m_a, payment());
        const JsdSaveResult b = save(*m_b, payment());
        QVERIFY(a.ok && b.ok);
        // Saves that follow one another on the two sessions still draw different numbers.
        QVERIFY(a.number != b.number);
    }

    // Another process writing the SQLite file: the save waits as long as
    // for the saving lock, once, and says the file is busy; nothing written.
    void busyFileIsWaitedForOnce()
    {
        if (TestStore::engine() != SqlEngine::SQLite)
            QSKIP("a file's write lock is SQLite's");
        // One bounded wait of a second; the scope guard puts it back to 0 for the other tests even
        // if a check fails.
        ctx().postingLockWaitMs = 1000;
        auto restore = qScopeGuard([this] { ctx().postingLockWaitMs = 0; });
        // Session B's open transaction holds the file's write lock until the rollback below.
        KdTransaction writer(m_b->account);
        QElapsedTimer clock;
        clock.start();
        const JsdSaveResult refused = save(*m_a, payment());
        qInfo("busy file refused after %lld ms", clock.elapsed());
        QVERIFY(!refused.ok);
        QVERIFY2(refused.message.startsWith(u"数据库正忙"_s), qPrintable(refused.message));
        // Staying well under ten seconds shows the one-second wait happened once, not over and
        // over.
        QVERIFY2(clock.elapsed() < 10000, "the save waited past one bounded wait");
        writer.rollback();
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        // With the writer gone, the same save goes through.
        QVERIFY(save(*m_a, payment()).ok);
    }

    // A typed number already used is refused by name; numbers of the card are unique.
    void typedNumber()
    {
        // A numbering rule for card PP under which the typed number FK-1 is kept as the number;
        // init does not clear NumberRule, so the test deletes its row at the end.
        db().Execute(u"INSERT INTO NumberRule (cCardNum, iNumMode) VALUES ('PP', 2)"_s);
        JsdHead h = payment();
        h.txtJSDCode = u"FK-1"_s;
        const JsdSaveResult first = save(*m_a, h);
        QVERIFY(first.ok);
        QCOMPARE(first.number, u"FK-1"_s);
        // Session B typing the same number is refused by name and writes no second row.
        const JsdSaveResult again = save(*m_b, h);
        QVERIFY(!again.ok);
        QCOMPARE(again.message, UsedNumberText(u"FK-1"_s));
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 1);
        db().Execute(u"DELETE FROM NumberRule"_s);
    }

    // Two clerks add a payment at once and both cards propose one number:
    // the first saves it, the second's proposal is drawn again and the
    // result names the number it was saved under. A number typed over the
    // proposal that a settlement holds is refused by name.
    void twoClerksOneProposal()
    {
        KdBillNo cardA(m_a->account), cardB(m_b->account);
        const QString proposed = ProposeJsdNumber(m_a->ctx, cardA, u"49"_s);
        QCOMPARE(proposed, u"0000000001"_s);
        // Neither card has saved yet, so both propose 0000000001.
        QCOMPARE(ProposeJsdNumber(m_b->ctx, cardB, u"49"_s), proposed);
        JsdHead h = payment();
        h.txtJSDCode = proposed;
        const JsdSaveResult a = save(*m_a, h, u"49"_s, proposed);
        QVERIFY2(a.ok, qPrintable(a.message));
        QCOMPARE(a.number, proposed);
        const JsdSaveResult b = save(*m_b, h, u"49"_s, proposed);
        QVERIFY2(b.ok, qPrintable(b.message));
        // B's proposal was taken by A, so B's save draws again and reports 0000000002.
        QCOMPARE(b.number, u"0000000002"_s);

        // The header still shows 0000000001 while the proposal passed is 0000000003, so the number
        // counts as typed over the proposal and is refused as used.
        const JsdSaveResult typed = save(*m_b, h, u"49"_s, u"0000000003"_s);
        QVERIFY(!typed.ok);
        QCOMPARE(typed.message, UsedNumberText(proposed));
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 2);
    }

    // A settlement entered another way (a received payment) holds the
    // card's next number: a save with the proposal shown before it came is
    // not saved under it again, and the next card proposes a free number.
    void numberInUseNeverIssued()
    {
        // A settlement inserted directly takes 0000000001 without any NumberUsed entry.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cFlag, cVouchID, cDwCode, iAmount_f, iRAmount_f, iAmount,"
                     " iRAmount, bPrepay, iPayForOther) VALUES ('49', 'AP', '0000000001', 'V02', 10000, 10000, 10000,"
                     " 10000, 0, 0)"_s);
        JsdHead h = payment();
        h.txtJSDCode = u"0000000001"_s;
        const JsdSaveResult a = save(*m_a, h, u"49"_s, h.txtJSDCode);
        QVERIFY2(a.ok, qPrintable(a.message));
        // The save finds 0000000001 already held and draws 0000000002; the next proposal skips
        // both and gives 0000000003.
        QCOMPARE(a.number, u"0000000002"_s);
        KdBillNo cardB(m_b->account);
        QCOMPARE(ProposeJsdNumber(m_b->ctx, cardB, u"49"_s), u"0000000003"_s);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchID = '0000000001'"_s), 1);
    }

    // The store checks the header it is handed as the card does, whoever
    // calls: the card's message, and nothing written.
    void storeRefusals_data()
    {
        QTest::addColumn<QString>("field");   // a header field, or "cust" for the counterparty
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString notPositive = u"金额必须大于零，请重新输入。"_s;
        QTest::newRow("negative amount") << "txtAmount" << "-100" << notPositive;
        QTest::newRow("zero amount") << "txtAmount" << "0" << notPositive;
        QTest::newRow("amount below a cent") << "txtAmount" << "0.004" << notPositive;
        QTest::newRow("amount a text") << "txtAmount" << "abc" << "金额必须是数字，请重新输入。";
        // Both 1e20 and the grouped 900,000,000,000,000 read as numbers and are refused as beyond
        // range; an unknown vendor here gets its own wording, not the sealed-vendor one of
        // beforeSave.
        QTest::newRow("amount 1e20") << "txtAmount" << "1e20" << "此金额已超出允许范围，请重新输入。";
        QTest::newRow("amount beyond money") << "txtAmount" << "900,000,000,000,000" << "此金额已超出允许范围，请重新输入。";
        QTest::newRow("another year") << "txtDate" << "2025-12-31" << "结算日期应在本会计年度内，请重新输入结算日期。";
        QTest::newRow("unreadable date") << "txtDate" << "2026-13-45" << "此日期不合法，请重新输入。";
        QTest::newRow("unknown vendor") << "cust" << "V99" << "此供应商不合法，请重新输入。";
        QTest::newRow("unknown settle style") << "txtSStyle" << "7" << "此结算方式不合法，请重新输入。";
        QTest::newRow("unknown department") << "txtDept" << "09" << "此部门不合法，请重新输入。";
        QTest::newRow("unknown subject") << "txtCode" << "9999" << "此科目不合法，请重新输入。";
        QTest::newRow("unknown currency") << "txtExchName" << "日元" << "此币种不合法，请重新输入。";
    }
    void storeRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        JsdHead h = payment();
        // "cust" goes to the request's counterparty, and every other name goes into the header.
        QString cust = u"V01"_s;
        if (field == u"cust"_s)
            cust = text;
        else
            *h.field(field) = text;
        const JsdSaveResult result = save(*m_a, h, u"49"_s, {}, cust);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, message);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_CloseBill"_s), 0);
        // No number is drawn before the refusal.
        QCOMPARE(count(u"SELECT COUNT(*) FROM NumberUsed"_s), 0);
    }

    // The list leaves out prepayments, invoice cash settlements, settled,
    // split and earlier-year rows and other vendors'.
    void listRows()
    {
        // Saves a payment under the given number and then alters one column of its row, so each
        // letter stands for one condition.
        auto add = [&](const char *number, const QString &column, const QVariant &value) {
            JsdHead h = payment();
            h.txtJSDCode = QLatin1String(number);
            const JsdSaveResult r = save(*m_a, h);
            if (!column.isEmpty())
                db().Execute(u"UPDATE Ap_CloseBill SET %1 = ? WHERE Auto_ID = ?"_s.arg(column), {value, r.autoId});
        };
        add("a", {}, {});
        add("b", u"bPrepay"_s, 1);
        add("c", u"cCoVouchType"_s, u"01"_s);
        add("d", u"iRAmount_f"_s, 0);
        // iPayForOther 2 drops a row while 1 keeps it, as row i below shows.
        add("e", u"iPayForOther"_s, 2);
        add("f", u"dVouchDate"_s, QDate(2025, 12, 31));
        add("g", u"cDwCode"_s, u"V02"_s);
        add("h", u"cCoVouchType"_s, u"27"_s);   // a receivable invoice's: listed on the payables side
        add("i", u"iPayForOther"_s, 1);
        KdRecordsetPtr list = OpenJsdList(ctx(), u"V01"_s, u"49"_s);
        QStringList ids;
        for (list->MoveFirst(); !list->IsEOF(); list->MoveNext())
            ids << list->Text(u"cVouchID"_s);
        // Only a, h and i are listed, in the order they were saved.
        QCOMPARE(ids, QStringList({u"a"_s, u"h"_s, u"i"_s}));
    }

    // Before a write-off is booked: something written off, and on the side
    // where the kind cannot stay open as a prepayment, nothing left over.
    void beforePost_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("jsSum");
        QTest::addColumn<QString>("remain");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("message");
        // The total written off must be above zero; on the payables side a payment may keep a
        // remainder, but a receipt must be used up.
        QTest::newRow("nothing written off") << "AP" << "49" << "0" << "0" << true << "尚未核销任何单据,不能保存！";
        QTest::newRow("negative total") << "AP" << "49" << "-1" << "0" << true << "尚未核销任何单据,不能保存！";
        QTest::newRow("payment keeps a remainder") << "AP" << "49" << "10" << "90" << true << "";
        QTest::newRow("receipt used up") << "AP" << "48" << "10" << "0" << true << "";
        QTest::newRow("receipt left over") << "AP" << "48" << "10" << "0.01" << true << "收款单核销后不能有剩余金额！";
        // When same is false, a remainder within the 0.05 passed below counts as none: -0.05
        // passes and 0.06 is refused.
        QTest::newRow("receipt within the error") << "AP" << "48" << "10" << "-0.05" << false << "";
        QTest::newRow("receipt beyond the error") << "AP" << "48" << "10" << "0.06" << false
                                                  << "收款单核销后不能有剩余金额！";
        // On the receivables side the roles swap: payments must be used up and receipts may keep a
        // remainder.
        QTest::newRow("receivables payment left over") << "AR" << "49" << "10" << "5" << true
                                                       << "付款单核销后不能有剩余金额！";
        QTest::newRow("receivables receipt keeps a remainder") << "AR" << "48" << "10" << "5" << true << "";
    }
    void beforePost()
    {
        QFETCH(QString, side);
        QFETCH(QString, type);
        QFETCH(QString, jsSum);
        QFETCH(QString, remain);
        QFETCH(bool, same);
        QFETCH(QString, message);
        // The side is set only for this call and restored before the comparison, so a failing row
        // cannot leave later tests on the receivables side.
        m_a->values.cFlag = side;
        const QString refusal = CheckBeforePost(ctx(), type, m(qPrintable(jsSum)), m(qPrintable(remain)), same, m("0.05"));
        m_a->values.cFlag = u"AP"_s;
        QCOMPARE(refusal, message);
    }

    // The sales order of a receipt on the receivables side: open and of the
    // customer, its currency and rate, and the amount received on it.
    void salesOrders()
    {
        // SO2 carries a verifier and SO3 a closer, and all three start with iMoney 0.
        insert(u"INSERT INTO SO_SOMain (cSOCode, cCusCode, cExch_name, iExchRate, iMoney, cVerifier, cCloser)"
               " VALUES (?, ?, ?, ?, 0, ?, ?)"_s,
               {{"SO1", "C1", "美元", 7.1, QVariant(), QVariant()},
                {"SO2", "C1", "人民币", 1, "王五", QVariant()},
                {"SO3", "C1", "人民币", 1, QVariant(), "赵六"}});
        insert(u"INSERT INTO SO_SODetails (cSOCode, iQuantity, iFHQuantity) VALUES (?, ?, ?)"_s, {{"SO1", 5, 2}});
        QVERIFY(IsOrderOpen(ctx(), u"SO1"_s, u"C1"_s, false));
        QVERIFY(IsOrderOpen(ctx(), u"SO1"_s, u"C1"_s, true));
        QVERIFY(!IsOrderOpen(ctx(), u"SO1"_s, u"C2"_s, false));
        QVERIFY(!IsOrderOpen(ctx(), u"SO2"_s, u"C1"_s, false));   // audited
        QVERIFY(!IsOrderOpen(ctx(), u"SO3"_s, u"C1"_s, false));   // closed
        QVERIFY(!IsOrderOpen(ctx(), u"SO1' OR '1'='1"_s, u"C1"_s, false));
        const OrderExch exch = LoadOrderExch(ctx(), u"SO1"_s);
        QVERIFY(exch.found);
        QCOMPARE(exch.currency, u"美元"_s);
        QCOMPARE(exch.rate, 7.1);
        QVERIFY(!LoadOrderExch(ctx(), u"SO9"_s).found);
        QVERIFY(!IsOrderPaid(ctx(), u"SO1"_s));
        // With 300 received against SO1, the order reads as paid.
        SetOrderMoney(ctx(), u"SO1"_s, m("300"));
        QVERIFY(IsOrderPaid(ctx(), u"SO1"_s));
        QVERIFY(!LoadOverOrder(ctx()));

        JsdHead h = payment();
        h.txtCust = u"C1  丙"_s;
        h.orderShown = true;
        h.txtOrderNO = u"SO2"_s;
        // A refused order number is cleared from the header.
        const JsdFieldCheck check = CheckJsdHead(ctx(), h, u"cmdOrderNO"_s, true);
        QCOMPARE(check.message, u"此订单号不合法，请重新输入。"_s);
        QVERIFY(h.txtOrderNO.isEmpty());
        h.txtOrderNO = u"SO1"_s;
        QVERIFY(CheckJsdHead(ctx(), h, u"txtOrderNO"_s, true).ok);
        // init does not empty the order tables, so the test removes its own rows.
        db().Execute(u"DELETE FROM SO_SOMain"_s);
        db().Execute(u"DELETE FROM SO_SODetails"_s);
    }

private:
    // An empty text becomes a NULL value rather than an empty string, so a free row has no source.
    static QVariant EmptyToNullText(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }
};

QTEST_GUILESS_MAIN(TestJsdEngine)
#include "tst_db_jsdengine.moc"
