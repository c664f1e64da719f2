/*
 * Tests three settings pages without their windows, through the AP context of a ledger with a
 * public-function object attached. It covers the page's own document types: adding them, numbering
 * their codes, refusing names and deletions, and listing invoice types by started module. It also
 * covers settlement-style subjects and bad-debt parameters, checking refusal messages and the rows
 * written. Each page call takes m_shown, which holds the rows as the page last read them, so loads
 * and writes on one page share that state.
 */
#include "../ledger/ledgerfixture.h"
#include "../vouchers/voucherfixture.h"
#include "settings/baddebtparams.h"
#include "settings/settlestylesubjects.h"
#include "settings/vouchtypes.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// The further pages of the initial settings without their windows: own
// document types, settlement-style subjects and the bad-debt parameters.
class TestSettingsPages : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;
    ZzPubFun m_pubFun;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    ShownRows m_shown;   // as the page read them
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

    // Lists the own types as "code=name". Load marks these rows with the kind 应付单.
    QStringList ownTypes()
    {
        QStringList codes;
        for (const VouchTypeRow &row : VouchTypes::Load(ap(), m_shown))
            if (row.kind == u"应付单"_s)
                codes << row.code + u'=' + row.name;
        return codes;
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, u"acc"_s);
        attachPubFun(*m_sides.ap, m_pubFun);
        // 1002 is a non-leaf parent, 100202 is in a foreign currency, and 2202 and 1122 are AP-
        // and AR-controlled through cother. Each one triggers one refusal case below.
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, cexch_name, bend, cother) VALUES"
                     " ('1002', '银行存款', NULL, 0, ''), ('100201', '工行', NULL, 1, ''),"
                     " ('100202', '中行美元', '美元', 1, ''), ('2202', '应付账款', NULL, 1, 'AP'),"
                     " ('1122', '应收账款', NULL, 1, 'AR'), ('1231', '坏账准备', NULL, 1, ''),"
                     " ('6701', '资产减值损失', NULL, 1, '')"_s);
        // JPY has iotherused -1, and CurrencyNames leaves it out: it lists only 人民币 and 美元.
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, iotherused) VALUES ('美元', 'USD', 0),"
                     " ('日元', 'JPY', -1)"_s);
        // 03 is the invoice type whose listing depends on whether the purchase module is started.
        db().Execute(u"INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES"
                     " ('01', '专用发票', '1', 'P'), ('03', '运费发票', '1', 'P'), ('26', '专用发票', '1', 'R'),"
                     " ('P0', '其他应付单', '2', 'P'), ('R0', '其他应收单', '2', 'R'), ('49', '付款单', '3', 'RP'),"
                     " ('ZZ', '费用单据', '0', 'R')"_s);
        // Style '2' is not a leaf (bSSEnd 0), so StyleNames lists only 1 and 201.
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1), ('2', '支票', 0),"
                     " ('201', '转账支票', 1)"_s);
    }

    void ownTypeCodes()
    {
        // Leaves P0 as the only AP own type; R0 belongs to the other side.
        db().Execute(u"DELETE FROM Ap_VouchType WHERE cTypeClass = '2' AND cTypeCode <> 'P0' AND cTypeCode <> 'R0'"_s);
        QCOMPARE(ownTypes(), QStringList{u"P0=其他应付单"_s});
        // Surrounding spaces are trimmed from the name, and the code takes the next number after
        // the P prefix.
        QCOMPARE(VouchTypes::Add(ap(), u" 运杂费单 "_s, m_shown), u"P1"_s);
        QCOMPARE(VouchTypes::Add(ap(), u"押金单"_s, m_shown), u"P2"_s);
        QCOMPARE(VouchTypes::Add(ap(), u"租金单"_s, m_shown), u"P3"_s);
        QCOMPARE(VouchTypes::Remove(ap(), u"P2"_s, m_shown), QString());
        // Removing P2 frees its number, and Add reuses it instead of giving P4.
        QCOMPARE(VouchTypes::Add(ap(), u"保证金单"_s, m_shown), u"P2"_s);
        QCOMPARE(ownTypes(), (QStringList{u"P0=其他应付单"_s, u"P1=运杂费单"_s, u"P2=保证金单"_s, u"P3=租金单"_s}));

        // A name of any type of the side is taken, an invoice type's too;
        // a type keeps its own name.
        QCOMPARE(VouchTypes::NameRefusal(ap(), u"专用发票"_s), VouchTypes::Duplicate);
        // 押金单 is free again because the type that held it was removed.
        QCOMPARE(VouchTypes::NameRefusal(ap(), u"押金单"_s), QString());
        // The third argument is the type being renamed, so its own name is not counted as taken.
        QCOMPARE(VouchTypes::NameRefusal(ap(), u"租金单"_s, u"P3"_s), QString());
        QCOMPARE(VouchTypes::NameRefusal(ap(), u"租金单"_s, u"P1"_s), VouchTypes::Duplicate);

        // A type a document uses stays.
        insertApVouch(db(), u"P3"_s, u"0000000001"_s, false, "100");
        QCOMPARE(VouchTypes::DeleteRefusal(ap(), u"P3"_s), VouchTypes::Used);
        // Remove returns the same refusal that DeleteRefusal gives for a type still in use.
        QCOMPARE(VouchTypes::Remove(ap(), u"P3"_s, m_shown), VouchTypes::Used);
        db().Execute(u"DELETE FROM Ap_Vouch"_s);

        // Ten own types: no entry row, and no further code.
        for (int n = 4; n <= 9; ++n)
            QVERIFY(!VouchTypes::Add(ap(), u"类型"_s + QString::number(n), m_shown).isEmpty());
        const QVector<VouchTypeRow> all = VouchTypes::Load(ap(), m_shown);
        QVERIFY(!all.constLast().code.isEmpty());
        QCOMPARE(VouchTypes::Add(ap(), u"第十一种"_s, m_shown), QString());
    }

    void invoiceTypesByStartedModules()
    {
        const auto names = [this] {
            QStringList invoices;
            for (const VouchTypeRow &row : VouchTypes::Load(ap(), m_shown))
                if (row.kind == u"发票"_s)
                    invoices << row.name;
            return invoices;
        };
        // Type 01 is listed in both cases; freight type 03 appears only once bPUStarted is set.
        m_sides.ap->values.bPUStarted = false;
        QVERIFY(!names().contains(u"运费发票"_s));
        QVERIFY(names().contains(u"专用发票"_s));
        m_sides.ap->values.bPUStarted = true;
        QVERIFY(names().contains(u"运费发票"_s));
    }

    void settleStyleSubjects()
    {
        QCOMPARE(SettleStyleSubjects::StyleNames(ap()), (QStringList{u"现金"_s, u"转账支票"_s}));
        QCOMPARE(SettleStyleSubjects::CurrencyNames(ap()), (QStringList{u"人民币"_s, u"美元"_s}));

        SettleStyleSubjects::Load(ap(), m_shown);
        // The subject is given by name: 工行 resolves to 100201, and the row is stored with the
        // side's flag AP.
        SettleStyleWrite w = SettleStyleSubjects::Write(ap(), {{}, u"现金"_s, u"人民币"_s, u"工行"_s}, m_shown);
        QCOMPARE(w.refusal, QString());
        QVERIFY(!w.id.isEmpty());
        QCOMPARE(rows(u"SELECT cSettleStyle, cexch_name, cCode, cFlag FROM Ap_SStyleCode"_s), u"1|人民币|100201|AP"_s);
        // Written again unchanged: the same row.
        QCOMPARE(SettleStyleSubjects::Write(ap(), {w.id, u"现金"_s, u"人民币"_s, u"100201"_s}, m_shown).refusal, QString());

        struct Case { SettleStyleRow row; QString refusal; };
        // Each case fails exactly one check: duplicate style and currency, a local subject for 美元,
        // an AP- or AR-controlled subject, and a non-leaf subject.
        const Case cases[] = {
            {{{}, u"现金"_s, u"人民币"_s, u"100201"_s}, SettleStyleSubjects::Duplicate},
            {{{}, u"转账支票"_s, u"美元"_s, u"100201"_s}, u"科目币种不相同"_s},
            {{{}, u"转账支票"_s, u"人民币"_s, u"2202"_s}, u"科目不应是应付受控科目"_s},
            {{{}, u"转账支票"_s, u"人民币"_s, u"1122"_s}, u"科目不应是应收受控科目"_s},
            {{{}, u"转账支票"_s, u"人民币"_s, u"1002"_s}, u"科目应为末级科目"_s},
        };
        for (const Case &c : cases)
            QCOMPARE(SettleStyleSubjects::Write(ap(), c.row, m_shown).refusal, c.refusal);
        // 100202 matches the 美元 currency, so this row is written and the page now has two rows.
        QCOMPARE(SettleStyleSubjects::Write(ap(), {{}, u"转账支票"_s, u"美元"_s, u"100202"_s}, m_shown).refusal, QString());
        QCOMPARE(SettleStyleSubjects::Load(ap(), m_shown).size(), 2);

        int col = 0;
        // An empty subject gives a question instead of a refusal, and col is set to 3, the subject
        // column.
        QCOMPARE(SettleStyleSubjects::IncompleteQuestion({{}, u"现金"_s, u"人民币"_s, {}}, &col), u"科目不能为空，删除当前行吗"_s);
        QCOMPARE(col, 3);
        const SettleStyleRow written{w.id, u"现金"_s, u"人民币"_s, u"100201"_s};
        QCOMPARE(SettleStyleSubjects::Remove(ap(), written, m_shown), QString());
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_SStyleCode WHERE Auto_ID = %1"_s.arg(w.id)), u"0"_s);
    }

    void badDebtParameters()
    {
        db().Execute(u"DELETE FROM Ar_BadPara"_s);
        // The method option is stored under the AP side, which is the side the page reads.
        const auto method = [this](const QString &m) { storeOption(db(), u"AP"_s, u"iBadAccDeal"_s, m); };
        method(u"1"_s);
        // Rate 5, no opening balance, the provision subject by name, counter subject 6701, and no
        // age bands.
        BadDebtInput input{u"5"_s, {}, u"坏账准备"_s, u"6701"_s, 0};
        BadDebtParams shown = BadDebt::Load(ap());
        BadDebtVerdict v = BadDebt::Confirm(ap(), input, shown);
        // The missing opening balance is refused before anything is written.
        QCOMPARE(v.message, u"请您输入期初余额"_s);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ar_BadPara"_s), u"0"_s);

        input.opening = u"1,000.00"_s;
        input.counterCode = u"2202"_s;
        QCOMPARE(BadDebt::Confirm(ap(), input, shown).message, u"科目不应是应付受控科目"_s);
        input.counterCode = u"6701"_s;
        v = BadDebt::Confirm(ap(), input, shown);
        QVERIFY(v.saved);
        QCOMPARE(v.message, u"储存完毕"_s);
        QCOMPARE(rows(u"SELECT iJtStyle, nJtRate, nQcYe, cHzCode, cDyCode, iRemainAmount, cProcStyle FROM Ar_BadPara"_s),
                 u"1|0.05|1000.0000|1231|6701|1000.0000|9F"_s);
        const QString number = rows(u"SELECT cCancelNo FROM Ar_BadPara"_s);
        QVERIFY(number.startsWith(u"HZ"_s));

        // A second confirmation keeps the process number.
        input.rate = u"0.5"_s;
        QVERIFY(BadDebt::Confirm(ap(), input, shown).saved);
        QCOMPARE(rows(u"SELECT cCancelNo FROM Ar_BadPara"_s), number);
        // The stored rate reads back as the entered value with three decimals, so 0.5 is shown as
        // 0.500.
        QCOMPARE(BadDebt::Load(ap()).rate, u"0.500"_s);

        const QString refusals[][2] = {{u""_s, u"请您输入提取比率"_s}, {u"0"_s, u"计提比率应大于0"_s}};
        for (const auto &r : refusals) {
            input.rate = r[0];
            QCOMPARE(BadDebt::Confirm(ap(), input, shown).message, r[1]);
        }
        input.rate = u"5"_s;
        // Method 3 with one age band needs the bands set up first. Method 4 instead asks a
        // question.
        method(u"3"_s);
        shown = BadDebt::Load(ap());
        input.bands = 1;
        QCOMPARE(BadDebt::Confirm(ap(), input, shown).message, u"请您先进行账龄区间设置"_s);
        method(u"4"_s);
        shown = BadDebt::Load(ap());
        v = BadDebt::Confirm(ap(), input, shown);
        QCOMPARE(v.message, u"账套参数设置了吗"_s);
        QVERIFY(v.question);

        // A bad debt recorded: read-only, and a confirmation no longer
        // resets the running provision balance.
        method(u"1"_s);
        shown = BadDebt::Load(ap());
        // A remaining balance of 700 that differs from the opening shows whether a refused
        // confirmation would overwrite it.
        db().Execute(u"UPDATE Ar_BadPara SET iRemainAmount = ?"_s, {mv("700")});
        db().Execute(u"INSERT INTO Ap_Detail (cFlag, cProcStyle, cCancelNo, iPeriod) VALUES ('AR', '9G', 'HX1', 3)"_s);
        QCOMPARE(BadDebt::Load(ap()).readOnlyReason, u"本年度已发生过坏账,您将不能修改参数"_s);
        QVERIFY(!BadDebt::Confirm(ap(), input, shown).saved);
        QCOMPARE(rows(u"SELECT iRemainAmount FROM Ar_BadPara"_s), u"700.0000"_s);
        db().Execute(u"DELETE FROM Ap_Detail"_s);
        // With no detail row left, a provision date gives the other read-only reason.
        db().Execute(u"UPDATE Ar_BadPara SET dJtDate = ?"_s, {QDate(2026, 3, 31)});
        QCOMPARE(BadDebt::Load(ap()).readOnlyReason, u"本年度已计提过坏账,您将不能修改参数"_s);
    }
};

QELMAR_TEST_MAIN(TestSettingsPages)
#include "tst_db_settingspages.moc"
