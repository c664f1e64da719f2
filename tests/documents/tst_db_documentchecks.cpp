/*
 * Tests CheckVouch, the whole-document check run before saving, against FakeDocument. The document
 * helper builds a valid document for a type, and change applies small edits to it. check wraps the
 * edited document in a VouchCard and runs the check. refusals expects exactly one Information
 * message and a given focus for each edit. defaultLine, passes and receivablesSide cover the
 * documents that pass, the line the check adds itself, and the customer credit limit. The
 * reference rows inserted in initTestCase decide which dates, counterparties, departments,
 * subjects and goods are valid.
 */
#include "../common/enginefixture.h"
#include "documents/documentchecks.h"
#include "fakedocument.h"
#include "testdb.h"

#include <QApplication>

// The checks of a whole document before saving: each refusal with its
// message and the field it points at, and what passes.
class TestDocumentChecks : public QObject
{
    Q_OBJECT

private:
    // Provides the system and account connection strings for the engine session.
    TestStore m_store;
    QString m_account;
    // One session shared by all slots, so an option changed in a slot must be restored before the
    // slot ends.
    std::unique_ptr<EngineSession> m_s;

    EngineContext &ctx() { return m_s->ctx; }
    KdDatabase &db() { return m_s->account; }

    // A valid document of the type: a blue payable document of 100.00 with
    // one debit line, or a purchase invoice with one line of 1,170.00.
    FakeDocument document(const QString &type)
    {
        // Types starting with 'P' get an "other" payable document whose one debit line of 100.00
        // matches the header's 100.00. Every other type gets a purchase invoice with one line of
        // 10 units at 100.
        FakeDocument doc(db(), type);
        if (type.startsWith(u'P')) {
            doc.set({"dVouchDateT=2026-03-05", "cCusAbbNameT=甲", "cDwCodeT=V01", "cCodeT=2202", "cExch_NameT=人民币",
                     "iExchRateT=1", "iAmount_fT=100.00", "iAmountT=100.00", "iRAmount_fT=100.00", "iRAmountT=100.00"});
            doc.addLine({"cDirectionB=借", "cExch_NameB=人民币", "iExchRateB=1", "iAmount_fB=100.00", "iAmountB=100.00",
                         "cCodeB=1405"});
        } else {
            doc.set({"cPBVCodeT=F100", "dPBVDateT=2026-03-05", "cVenAbbName_1T=甲", "cUnitCodeT=V01", "cDepNameT=采购部",
                     "cDepCodeT=D1", "cExch_NameT=人民币", "cExchRateT=1"});
            // on an ordinary invoice the price includes the tax
            doc.addLine({"cInvNameB=钢材", "cInvCodeB=I1", "iPBVQuantityB=10", "iOriCostB=100", "iOriMoneyB=1,000.00",
                         type == QLatin1String("02") ? "iOriSumB=1,000.00" : "iOriSumB=1,170.00"});
        }
        return doc;
    }

    // "key=value" for the header, "n:key=value" for line n, "-lines" drops them.
    static void change(FakeDocument &doc, const QStringList &changes)
    {
        // "-lines" removes every line. "n:key=value" edits line n. Anything else edits the header.
        for (const QString &c : changes) {
            if (c == QLatin1String("-lines")) {
                doc.lines.clear();
            } else if (c.at(0).isDigit() && c.at(1) == u':') {
                doc.SetLineText(c.mid(2).section(u'=', 0, 0), c.at(0).digitValue(), c.mid(2).section(u'=', 1));
            } else {
                doc.set({c});
            }
        }
    }

    // The card carries the type, the direction (blue when true, red when false) and the number the
    // document had before editing. state is the edit state that FakeDocument reports, 2 unless
    // given.
    bool check(const QString &type, bool blue, FakeDocument &doc, VouchFocus *focus = nullptr, int state = 2,
               const QString &number = {})
    {
        doc.state = state;
        VouchCard card;
        card.cTypeCode = type;
        card.bDirection = blue;
        card.cVouchNo = number;
        return CheckVouch(ctx(), card, doc, focus);
    }

private slots:
    // Each row inserted here is the reference that a refusal below depends on. GL_mend marks
    // periods 1 and 2 closed for payables. V02 and I2 carry end dates on or before the document
    // date 2026-03-05. D0 is not a leaf department. 5501 requires a department and 5502 an item.
    // 美元 is the one foreign currency. F001 is an existing type-01 invoice number.
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("docchecks"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_s = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_s->values.iYear = 2026;
        // January and February closed by another user: the session's own values still say open
        db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (1, 1), (2, 1)"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, dEndDate) VALUES"
                                    " ('V01', '甲公司', '甲', NULL), ('V02', '乙公司', '乙', ?)"),
                     {QDate(2026, 3, 5)});
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES"
                                    " ('D0', '管理', 0), ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, cass_item, bend) VALUES"
                                    " ('2202', '应付账款', 0, NULL, 1), ('5501', '管理费用', 1, NULL, 1),"
                                    " ('5502', '研发支出', 0, '00', 1), ('1405', '库存商品', 0, NULL, 1)"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, dEDate) VALUES"
                                    " ('I1', '钢材', NULL), ('I2', '旧料', ?)"),
                     {QDate(2026, 3, 1)});
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode) VALUES (1, '01', 'F001')"));
    }

    // Clears the messages left by the previous slot, so each slot counts only its own.
    void init() { ctx().messages.takeAll(); }

    void refusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("blue");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focusKey");
        QTest::addColumn<int>("focusLine");

        const QString P = QStringLiteral("P0");
        QTest::newRow("P no date") << P << true << QStringList{"dVouchDateT="} << "请输入单据日期！" << "dVouchDateT" << 0;
        QTest::newRow("P not a date") << P << true << QStringList{"dVouchDateT=2026-13-45x"} << "该日期不合法，请重新输入。"
                                      << "dVouchDateT" << 0;
        // 2026-02-10 falls in period 2, which GL_mend marks closed, so the check has to read the
        // store and not the session's cached values.
        QTest::newRow("P closed month") << P << true << QStringList{"dVouchDateT=2026-02-10"}
                                        << "2月份已结账，请修改选项中的[单据审核日期依据]。" << "dVouchDateT" << 0;
        // The session year is 2026, so a 2027 date is next year.
        QTest::newRow("P next year") << P << true << QStringList{"dVouchDateT=2027-01-05"}
                                     << "下年度单据不能在本年度审核，若想审核请修改选项中的[单据审核日期依据]。"
                                     << "dVouchDateT" << 0;
        QTest::newRow("P no counterparty") << P << true << QStringList{"cCusAbbNameT="} << "请输入供应商！"
                                           << "cCusAbbNameT" << 0;
        // With the code cleared, the name alone does not identify a vendor; the focus still goes
        // to the name field.
        QTest::newRow("P counterparty unknown by name") << P << true << QStringList{"cDwCodeT="}
                                                        << "该供应商不合法，请重新输入。" << "cCusAbbNameT" << 0;
        // V02's end date equals the document date, so the vendor already counts as sealed on that
        // day.
        QTest::newRow("P sealed on the document date") << P << true << QStringList{"cDwCodeT=V02"}
                                                       << "该供应商已封存，不能使用。" << "cCusAbbNameT" << 0;
        // A code missing from the vendor table gets the same sealed message as V02.
        QTest::newRow("P code not in the archive") << P << true << QStringList{"cDwCodeT=V99"}
                                                   << "该供应商已封存，不能使用。" << "cCusAbbNameT" << 0;
        // A lone space counts as no currency.
        QTest::newRow("P no currency") << P << true << QStringList{"cExch_NameT= "} << "请输入币种！" << "cExch_NameT" << 0;
        QTest::newRow("P foreign, no rate") << P << true << QStringList{"cExch_NameT=美元", "iExchRateT="} << "请输入汇率！"
                                            << "iExchRateT" << 0;
        QTest::newRow("P foreign, rate 0") << P << true << QStringList{"cExch_NameT=美元", "iExchRateT=0"}
                                           << "该汇率不合法，请重新输入。" << "iExchRateT" << 0;
        QTest::newRow("P payment terms") << P << true << QStringList{"cPayNameT=月结"} << "该付款条件不合法，请重新输入。"
                                         << "cPayNameT" << 0;
        QTest::newRow("P no amount") << P << true << QStringList{"iAmount_fT="} << "请输入金额！" << "iAmount_fT" << 0;
        // Text that is not a number is reported with the out-of-range message.
        QTest::newRow("P amount not a number") << P << true << QStringList{"iAmount_fT=1x"}
                                               << "该金额已超出允许范围，请重新输入。" << "iAmount_fT" << 0;
        QTest::newRow("P department subject") << P << true << QStringList{"cCodeT=5501"} << "部门核算科目要求部门必输！"
                                              << "cDepNameT" << 0;
        QTest::newRow("P department unknown") << P << true << QStringList{"cDepNameT=无此部门"}
                                              << "该部门不合法，请重新输入。" << "cDepNameT" << 0;
        // The name 管理 with code D0 names a department that exists but has sub-departments.
        QTest::newRow("P department not a leaf") << P << true << QStringList{"cDepNameT=管理", "cDeptCodeT=D0"}
                                                 << "该部门非末级，请重新输入。" << "cDepNameT" << 0;
        QTest::newRow("P item subject") << P << true << QStringList{"cCodeT=5502"} << "项目核算科目要求项目必输！"
                                        << "cItemNameT" << 0;
        QTest::newRow("P item unknown") << P << true << QStringList{"cCodeT=5502", "cItemNameT=无此项目"}
                                        << "项目输入不合法！" << "cItemNameT" << 0;
        QTest::newRow("P person unknown") << P << true << QStringList{"cPersonNameT=王五"} << "该业务员不合法，请重新输入。"
                                          << "cPersonNameT" << 0;
        QTest::newRow("P line without direction") << P << true << QStringList{"1:cDirectionB="} << "请输入方向！"
                                                  << "cDirectionB" << 1;
        QTest::newRow("P line without currency") << P << true << QStringList{"1:cExch_NameB="} << "请输入币种！"
                                                 << "cExch_NameB" << 1;
        QTest::newRow("P line without amount") << P << true << QStringList{"1:iAmount_fB="} << "请输入原币金额！"
                                               << "iAmount_fB" << 1;
        QTest::newRow("P line without rate") << P << true << QStringList{"1:iExchRateB="} << "请输入汇率！"
                                             << "iExchRateB" << 1;
        QTest::newRow("P line item subject") << P << true << QStringList{"1:cCodeB=5502"} << "项目核算科目要求项目必输！"
                                             << "cItemNameB" << 1;
        // One line of 99.99 against the header's 100.00 is 0.01 out of balance. That difference is
        // refused, with no field focused.
        QTest::newRow("P lines 0.01 short") << P << true << QStringList{"1:iAmount_fB=99.99"} << "借贷方不平，不能保存！"
                                            << "" << 0;

        const QString F = QStringLiteral("01");
        QTest::newRow("01 no number") << F << true << QStringList{"cPBVCodeT="} << "请输入发票号！" << "cPBVCodeT" << 0;
        // F001 already exists as a type-01 invoice in the store.
        QTest::newRow("01 number of the type exists") << F << true << QStringList{"cPBVCodeT=F001"}
                                                      << "发票号重复，请重新输入发票号！" << "cPBVCodeT" << 0;
        QTest::newRow("01 no date") << F << true << QStringList{"dPBVDateT="} << "请输入开票日期！" << "dPBVDateT" << 0;
        QTest::newRow("01 no vendor") << F << true << QStringList{"cVenAbbName_1T="} << "请输入供货单位！"
                                      << "cVenAbbName_1T" << 0;
        QTest::newRow("01 vendor unknown") << F << true << QStringList{"cUnitCodeT="} << "该供应商不合法，请重新输入。"
                                           << "cVenAbbName_1T" << 0;
        QTest::newRow("01 vendor sealed") << F << true << QStringList{"cUnitCodeT=V02"} << "该供应商已封存，不能使用。"
                                          << "cVenAbbName_1T" << 0;
        QTest::newRow("01 no department") << F << true << QStringList{"cDepNameT="} << "请输入部门！" << "cDepNameT" << 0;
        QTest::newRow("01 department not a leaf") << F << true << QStringList{"cDepCodeT=D0"}
                                                  << "该部门非末级，请重新输入。" << "cDepNameT" << 0;
        QTest::newRow("01 currency unknown") << F << true << QStringList{"cExch_NameT=日元"} << "该币种不合法，请重新输入。"
                                             << "cExch_NameT" << 0;
        QTest::newRow("01 foreign, no rate") << F << true << QStringList{"cExch_NameT=美元", "cExchRateT= "}
                                             << "请输入汇率！" << "cExchRateT" << 0;
        // A rate of 0 is refused even in local currency, with a message of its own.
        QTest::newRow("01 local, rate 0") << F << true << QStringList{"cExchRateT=0"} << "汇率必须大于零，请重新输入。"
                                          << "cExchRateT" << 0;
        QTest::newRow("01 no lines") << F << true << QStringList{"-lines"} << "请输入表体数据！" << "" << 0;
        QTest::newRow("01 line without inventory") << F << true << QStringList{"1:cInvNameB="} << "请输入第1行存货。"
                                                   << "cInvNameB" << 1;
        // The name stays but the code is gone, so the goods cannot be found.
        QTest::newRow("01 inventory unknown") << F << true << QStringList{"1:cInvCodeB="}
                                              << "第1行存货不合法，请重新输入。" << "cInvNameB" << 1;
        // Goods I2 ended on 2026-03-01, before the document date 2026-03-05.
        QTest::newRow("01 inventory sealed") << F << true << QStringList{"1:cInvCodeB=I2"}
                                             << "第1行存货已封存，不能使用。" << "cInvNameB" << 1;
        QTest::newRow("01 no quantity") << F << true << QStringList{"1:iPBVQuantityB="} << "请输入数量！"
                                        << "iPBVQuantityB" << 1;
        QTest::newRow("01 no price") << F << true << QStringList{"1:iOriCostB="} << "请输入单价！" << "iOriCostB" << 1;
        QTest::newRow("01 no amount without tax") << F << true << QStringList{"1:iOriMoneyB="} << "请输入金额！"
                                                  << "iOriMoneyB" << 1;
        QTest::newRow("01 blue total zero") << F << true << QStringList{"1:iOriCostB=0", "1:iOriMoneyB=0", "1:iOriSumB=0"} << "正发票金额总计必须大于零。"
                                            << "" << 0;
        // The unchanged document has a positive total, which is wrong for a red invoice.
        QTest::newRow("01 red total positive") << F << false << QStringList{} << "负发票金额总计必须小于零。" << "" << 0;
    }
    void refusals()
    {
        QFETCH(QString, type);
        QFETCH(bool, blue);
        QFETCH(QStringList, changes);
        QFETCH(QString, message);
        QFETCH(QString, focusKey);
        QFETCH(int, focusLine);
        // The message and the focus are both checked, so a row pins the order of the checks: its
        // edit must be the first thing the check finds wrong.
        FakeDocument doc = document(type);
        change(doc, changes);
        VouchFocus focus;
        QVERIFY(!check(type, blue, doc, &focus));
        QCOMPARE(ctx().messages.all().size(), 1);
        QCOMPARE(ctx().messages.lastText(), message);
        QCOMPARE(ctx().messages.all().constFirst().style, int(MsgStyle::Information));
        QCOMPARE(focus.key, focusKey);
        QCOMPARE(focus.line, focusLine);
        // show is set when a field is focused. The empty-lines refusal sets show without naming a
        // key.
        QCOMPARE(focus.show, !focusKey.isEmpty() || message == QStringLiteral("请输入表体数据！"));
    }

    // A payable document without lines gets one line in local currency with
    // the header's local amount: debit for a blue one, negative for a red one.
    void defaultLine_data()
    {
        // The expected line amount is the header's 1,000.00 for a blue document and -1,000.00 for
        // a red one.
        QTest::addColumn<bool>("blue");
        QTest::addColumn<QString>("amount");
        QTest::newRow("blue") << true << "1,000.00";
        QTest::newRow("red") << false << "-1,000.00";
    }
    void defaultLine()
    {
        QFETCH(bool, blue);
        QFETCH(QString, amount);
        // The header's department code and digest must be copied onto the new line.
        FakeDocument doc = document(QStringLiteral("P0"));
        change(doc, {"-lines", "iAmount_fT=1000", "cDeptCodeT=D1", "cDigestT=运费"});
        QVERIFY(check(QStringLiteral("P0"), blue, doc));
        QCOMPARE(doc.RowCount(), 1);
        // The line is a debit (direction 借, bD_C 1) whether the document is blue or red; only the
        // amount's sign changes.
        QCOMPARE(doc.LineText(QStringLiteral("cDirectionB"), 1), QStringLiteral("借"));
        QCOMPARE(doc.LineText(QStringLiteral("bD_CB"), 1), QStringLiteral("1"));
        QCOMPARE(doc.LineText(QStringLiteral("cExch_NameB"), 1), QStringLiteral("人民币"));
        QCOMPARE(doc.LineText(QStringLiteral("iExchRateB"), 1), QStringLiteral("1"));
        QCOMPARE(doc.LineText(QStringLiteral("iAmount_fB"), 1), amount);
        QCOMPARE(doc.LineText(QStringLiteral("iAmountB"), 1), amount);
        QCOMPARE(doc.LineText(QStringLiteral("cDeptCodeB"), 1), QStringLiteral("D1"));
        QCOMPARE(doc.LineText(QStringLiteral("cDigestB"), 1), QStringLiteral("运费"));
    }

    void passes()
    {
        // debit 150.00 against a credit line of 50.00 and the head's 100.00; flags written from the direction
        FakeDocument other = document(QStringLiteral("P0"));
        change(other, {"1:iAmount_fB=150.00", "cExchRateT=0", "iExchRateT=0"});
        other.addLine({"cDirectionB=贷", "cExch_NameB=人民币", "iExchRateB=1", "iAmount_fB=50", "iAmountB=50"});
        QVERIFY(check(QStringLiteral("P0"), true, other));
        // The credit line's bD_C is written as 0 from its direction.
        QCOMPARE(other.LineText(QStringLiteral("bD_CB"), 2), QStringLiteral("0"));

        // audited by the business date: the document's closed month does not matter
        m_s->options.iRegDateStyle = 1;
        // Auditing by business date (iRegDateStyle 1) lifts the closed-month refusal. The option
        // is set back to 0 because the session is shared with later slots.
        FakeDocument early = document(QStringLiteral("P1"));
        change(early, {"dVouchDateT=2026-02-10"});
        QVERIFY(check(QStringLiteral("P1"), true, early));
        m_s->options.iRegDateStyle = 0;

        // an ordinary invoice needs no amount without tax; a local one no rate
        FakeDocument ordinary = document(QStringLiteral("02"));
        // A type-02 invoice in local currency passes without an amount before tax and without a
        // rate.
        change(ordinary, {"1:iOriMoneyB=", "cExchRateT="});
        QVERIFY(check(QStringLiteral("02"), true, ordinary));

        // the number of a type-01 invoice is free under type 02, and a changed invoice keeps its own
        FakeDocument sameNumber = document(QStringLiteral("02"));
        // F001 exists only under type 01, so the duplicate check compares numbers within one type.
        change(sameNumber, {"cPBVCodeT=F001"});
        QVERIFY(check(QStringLiteral("02"), true, sameNumber));
        FakeDocument changed = document(QStringLiteral("01"));
        change(changed, {"cPBVCodeT=F001"});
        // State 1 with card number F001 means the invoice is being changed, so finding its own
        // number stored is not a duplicate.
        QVERIFY(check(QStringLiteral("01"), true, changed, nullptr, 1, QStringLiteral("F001")));

        // a red invoice with a negative total
        FakeDocument red = document(QStringLiteral("01"));
        // A red invoice needs its quantity and amounts negative, giving a total below zero.
        change(red, {"1:iPBVQuantityB=-10", "1:iOriMoneyB=-1,000.00", "1:iOriSumB=-1,000.00"});
        QVERIFY(check(QStringLiteral("01"), false, red));

        // types the card does not enter pass without a check
        FakeDocument empty(db(), QStringLiteral("03"));
        // A type the card does not enter passes with an empty document, and no message is added.
        QVERIFY(check(QStringLiteral("03"), true, empty));
        QVERIFY(ctx().messages.isEmpty());
    }

    // The receivables side: sales invoice lines and the customer's credit
    // line, refused for an invoice and asked for an other document.
    void receivablesSide()
    {
        // A second session with the AR argument checks the receivables side on the same account
        // store. The customer inserted next has a credit line of 1,000.00 and no balance.
        EngineSession ar(m_store.systemConnectString(), m_account, QStringLiteral("王五"), QStringLiteral("AR"));
        ar.values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName, iCusCreLine) VALUES"
                                    " ('C01', '丙公司', '丙', 1000)"));
        // Builds a valid sales invoice for a type: one line of 10 units with a total of 1,170.00.
        const auto sale = [&](const QString &type) {
            FakeDocument doc(db(), type);
            doc.set({"cSBVCodeT=S100", "dDateT=2026-03-05", "cCusAbbNameT=丙", "cCusCodeT=C01", "cDepNameT=采购部",
                     "cDepCodeT=D1", "cExch_NameT=人民币", "iExchRateT=1"});
            doc.addLine({"cInvNameB=钢材", "cInvCodeB=I1", "iQuantityB=10", "iUnitPriceB=100", "iTaxUnitPriceB=117",
                         "iMoneyB=1000", "iSumB=1,170.00", "iNatSumB=1,170.00"});
            return doc;
        };
        VouchCard card;
        card.cTypeCode = QStringLiteral("26");
        VouchFocus focus;

        FakeDocument noName = sale(QStringLiteral("26"));
        change(noName, {"1:cInvNameB="});
        QVERIFY(!CheckVouch(ar.ctx, card, noName, &focus));
        QCOMPARE(ar.ctx.messages.takeAll().constFirst().text, QStringLiteral("请输入第1行存货！"));

        card.cTypeCode = QStringLiteral("27");
        FakeDocument noPrice = sale(QStringLiteral("27"));
        // With both the tax-included price and the amount cleared, the check asks for the price
        // and focuses iTaxUnitPriceB.
        change(noPrice, {"1:iTaxUnitPriceB=", "1:iMoneyB="});
        QVERIFY(!CheckVouch(ar.ctx, card, noPrice, &focus));
        QCOMPARE(ar.ctx.messages.takeAll().constFirst().text, QStringLiteral("请输入单价！"));
        QCOMPARE(focus.key, QStringLiteral("iTaxUnitPriceB"));

        FakeDocument overLine = sale(QStringLiteral("27"));
        // The credit line is checked only when card.checkCredit is set. The balance of 0.00 plus
        // the invoice's 1,170.00 exceeds 1,000.00, so the invoice is refused.
        QVERIFY(CheckVouch(ar.ctx, card, overLine));
        card.checkCredit = true;
        QVERIFY(!CheckVouch(ar.ctx, card, overLine));
        QCOMPARE(ar.ctx.messages.takeAll().constFirst().text,
                 QStringLiteral("该客户的应收款余额0.00加该发票的金额1,170.00大于其信用额度1,000.00"));

        // an other document asks; No stops, Yes goes on to its default line (credit on this side)
        card.cTypeCode = QStringLiteral("R0");
        // 1,500.00 is over the credit line. For an other document the check puts the question to
        // card.ask instead of refusing outright.
        FakeDocument other(db(), QStringLiteral("R0"));
        other.set({"dVouchDateT=2026-03-05", "cCusAbbNameT=丙", "cDwCodeT=C01", "cExch_NameT=人民币",
                   "iAmount_fT=1500", "iAmountT=1500", "iRAmount_fT=1500", "iRAmountT=1500"});
        QString asked;
        bool answer = false;
        card.ask = [&](const QString &question) {
            asked = question;
            return answer;
        };
        // With the answer No the check fails before adding the default line, so the document still
        // has no lines.
        QVERIFY(!CheckVouch(ar.ctx, card, other));
        QCOMPARE(asked, QStringLiteral("该客户的应收款余额0.00加本单的金额1,500.00大于其信用额度1,000.00,是否继续?"));
        QCOMPARE(other.RowCount(), 0);
        answer = true;
        // With the answer Yes the check goes on and adds the default line, which on the
        // receivables side is a credit with bD_C 0. No message is left.
        QVERIFY(CheckVouch(ar.ctx, card, other));
        QCOMPARE(other.LineText(QStringLiteral("cDirectionB"), 1), QStringLiteral("贷"));
        QCOMPARE(other.LineText(QStringLiteral("bD_CB"), 1), QStringLiteral("0"));
        QVERIFY(ar.ctx.messages.isEmpty());
    }
};

QELMAR_TEST_MAIN(TestDocumentChecks)
#include "tst_db_documentchecks.moc"
