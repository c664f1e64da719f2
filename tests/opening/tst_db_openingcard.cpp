/*
 * Exercises the opening document card logic without its window, using two EngineSessions on one
 * account store, each with its own ZzPubFun on the payables side. Documents are built in
 * VoucherModel objects opened on the opening template of their type, then wrapped in
 * VoucherModelDocument for the check and arithmetic calls. SaveBeginVouch, DeleteBeginVouch and
 * DeleteListedVouch then write or remove them together with their opening rows through an
 * OpeningPosting. Most tests pass posting(), which records each call in m_posted and can be made
 * to fail, while some pass LedgerOpeningPosting() to inspect the Ap_Detail rows themselves. init
 * empties the touched tables before each test, and cleanup requires that session B can still take
 * the posting lock.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../common/sessionclearing.h"
#include "../ledger/ledgerfixture.h"
#include "common/archivelookups.h"
#include "common/vouchlocks.h"
#include "documents/invoicelines.h"
#include "documents/vouchermodeldocument.h"
#include "kit/kdbillno.h"
#include "kit/vouchermodel.h"
#include "kit/zzpubfun.h"
#include "opening/estimatedpayable.h"
#include "opening/openingcard.h"
#include "opening/openingcardchecks.h"
#include "opening/openingkinds.h"
#include "opening/openingsave.h"
#include "testdb.h"

#include <QApplication>
#include <optional>

using namespace Qt::StringLiterals;

// The opening document card without its window: the line arithmetic of
// opening invoices, the whole-document check, and saving, numbering,
// copying and deleting with the opening rows (through a recording posting).
class TestOpeningCard : public QObject
{
    Q_OBJECT

private:
    // Store whose system and account connection strings both sessions open, so they share one
    // account database.
    TestStore m_store;
    // The session most tests act through; its context carries the messages, locks and side flag
    // the checks read.
    std::unique_ptr<EngineSession> m_a;
    // A second session on the same account, used as the other clerk or station that holds locks,
    // saves concurrently or closes the month.
    std::unique_ptr<EngineSession> m_b;
    // ZzPubFun objects that initTestCase attaches to each session's context as pubFun; they must
    // live as long as the sessions.
    ZzPubFun m_pubFun;
    ZzPubFun m_pubFunB;
    // Compared as whole ordered lists, so a test checks both which documents were posted and
    // whether removal came before writing.
    QStringList m_posted;          // "+type number" written, "-type number" removed
    // Each failing call consumes one, so reading it after a save shows how many attempts the save
    // made.
    int m_postFailures = 0;        // the next postings that fail

    EngineContext &ctx() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // Returns an OpeningPosting that ignores its context. While m_postFailures is positive, each
    // call decrements it and returns false without recording anything. Otherwise it appends "+type
    // number", or "-type number" when removing, and succeeds. It captures this, so it must not
    // outlive the test object.
    OpeningPosting posting()
    {
        return [this](EngineContext &, const QString &type, const QString &number, bool remove) {
            if (m_postFailures > 0) {
                --m_postFailures;
                return false;
            }
            m_posted << (remove ? u'-' : u'+') + type + u' ' + number;
            return true;
        };
    }

    // Builds a model on the given session's account connection (session A's by default) and opens
    // the template OpeningTemplateName gives for the type. A template that fails to open aborts
    // the run through qFatal.
    std::unique_ptr<VoucherModel> model(const QString &type, EngineSession *session = nullptr)
    {
        auto m = std::make_unique<VoucherModel>();
        m->SetDbConnection(session ? session->account : db());
        m->SetTemplateName(OpeningTemplateName(type));
        if (m->OpenTemplate() != 0)
            qFatal("%s", qPrintable(m->LastError()));
        // The document set is always the positive direction on session A's side flag, even for a
        // session B model. A ReceivablesSide on A therefore also changes what a B model reads.
        const OpeningWhere w = OpeningDocumentSet(type, true, m_a->values.cFlag);
        m->SetWhereClause(w.where, w.params);
        m->SetKeyField(OpeningKindOf(type).keyColumn);
        return m;
    }

    // A card with no old number and nothing held; its title comes from OpeningTitle on the type,
    // optional type name, direction and session A's side flag.
    OpeningCard card(const QString &type, bool direction = true, const QString &typeName = {})
    {
        OpeningCard c;
        c.cTypeCode = type;
        c.bDirection = direction;
        c.title = OpeningTitle(type, typeName, direction, m_a->values.cFlag);
        return c;
    }

    // The card as it shows the document `m` shows: its rows watched.
    OpeningCard shownCard(const QString &type, VoucherModel &m, EngineSession *session = nullptr)
    {
        OpeningCard c = card(type);
        // Watches the document the model is on, in the given session's context, so a later lock,
        // save or delete can tell whether the document changed since it was shown.
        c.held = WatchShownOpening(session ? session->ctx : ctx(), c, m);
        return c;
    }

    // The list's row of a document as the list reads it now.
    OpeningListRow listed(const QString &type, const QString &number, const QString &dwCode = u"V01"_s)
    {
        // Reads the list's row as StoredOpeningListRow finds it for the vendor or customer code. A
        // missing row aborts the run, so callers can use the row directly; sales invoices pass
        // C01.
        const std::optional<OpeningListRow> row = StoredOpeningListRow(ctx(), type, number, dwCode);
        if (!row)
            qFatal("%s %s is not listed", qPrintable(type), qPrintable(number));
        return *row;
    }

    // The receivables side for the length of one test.
    struct ReceivablesSide
    {
        // Swaps the session to the receivables side for one scope and restores it in the
        // destructor. The members must stay in this order, so that side is initialised from
        // values.cFlag after values is bound and before the constructor body writes AR.
        SessionContext &values;
        QString side = values.cFlag;
        explicit ReceivablesSide(SessionContext &v) : values(v) { values.cFlag = QStringLiteral("AR"); }
        ~ReceivablesSide() { values.cFlag = side; }
    };

    // A new opening sales invoice of one line: 10 at 10.00 without tax, 17 %.
    void newSaleInvoice(VoucherModel &m, const QString &currency = QStringLiteral("人民币"), const char *rate = "1")
    {
        // Builds header then one line. RecalcLineAmounts on card 26 with unit price 10 fills the
        // money and tax cells, and the price cell is then written in its shown form. Worked: 10 ×
        // 10.00 is 100 without tax, and 17 % gives 117.00, which saveSaleInvoice checks.
        m.AddNewVouch(0);
        fill(m, {"cSBVCodeT=S001", "dDateT=2025-12-20", "cCusCodeT=C01", "cCusAbbNameT=丙", "cHeadCodeT=1122",
                 "cExch_NameT=" + currency, QStringLiteral("iExchRateT=") + QLatin1String(rate), "cDepCodeT=D1",
                 "cDepNameT=采购部"});
        const int line = m.AddLine();
        fill(m, {"cInvCodeB=I1", "cInvNameB=钢材", "iTaxRateB=17", "iQuantityB=10"}, line);
        VoucherModelDocument doc(m);
        QVERIFY(RecalcLineAmounts(ctx(), card(QStringLiteral("26")), doc, QStringLiteral("iUnitPrice"), 10, line));
        m.SetItemValue(QStringLiteral("iUnitPriceB"), line, QStringLiteral("10.00"));
    }

    static void fill(VoucherModel &m, const QStringList &pairs, int line = 0)
    {
        for (const QString &p : pairs) {
            const QString key = p.section(u'=', 0, 0), text = p.section(u'=', 1);
            if (line == 0)
                m.SetItemValue(key, text);
            else
                m.SetItemValue(key, line, text);
        }
    }

    // A complete new opening invoice of one line: 10 at 11.70 with 17 %.
    void newInvoice(VoucherModel &m, const QString &type = QStringLiteral("02"), const QString &number = "F001")
    {
        // Worked: 10 × 11.70 is 117.00 with tax; as an ordinary invoice the tax is 17 % of that
        // sum, 19.89, leaving 97.11. The number defaults to F001, which many tests look up
        // afterwards.
        m.AddNewVouch(0);
        fill(m, {"cPBVCodeT=" + number, "dPBVDateT=2025-12-20", "cUnitCodeT=V01", "cVenAbbName_1T=甲",
                 "cHeadCodeT=2202", "cExch_NameT=人民币", "cExchRateT=1", "cDepCodeT=D1", "cDepNameT=采购部"});
        const int line = m.AddLine();
        fill(m, {"cInvCodeB=I1", "cInvNameB=钢材", "iTaxRateB=17", "iPBVQuantityB=10"}, line);
        VoucherModelDocument doc(m);
        QVERIFY(RecalcLineAmounts(ctx(), card(type), doc, QStringLiteral("iOriCost"), 11.70, line));
        m.SetItemValue(QStringLiteral("iOriCostB"), line, QStringLiteral("11.70"));
    }

    // Returns the first column of the first row as an int; it is used mostly with COUNT(*) and
    // once to read a stored counter directly.
    int count(const QString &sql) { return db().Scalar(sql).toInt(); }

private slots:
    // Creates the engine store, then opens two sessions on it as two different users. Session A's
    // user is the name later checks expect as operator, checker and lock holder.
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("openingcard"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        // Each session gets its own ZzPubFun on its own connection, so numbering and locks run per
        // session.
        m_pubFun.Init(QStringLiteral("AP"), &db(), &db(), QStringLiteral("001"), 2026, {}, {});
        ctx().pubFun = &m_pubFun;
        m_pubFunB.Init(QStringLiteral("AP"), &m_b->account, &m_b->account, QStringLiteral("001"), 2026, {}, {});
        m_b->ctx.pubFun = &m_pubFunB;
        // Two price and two quantity decimals on both sessions; every expected "x.xx" text below
        // relies on this.
        for (EngineSession *s : {m_a.get(), m_b.get()}) {
            s->values.iPriceDecDgt = 2;
            s->values.iQuanDecDgt = 2;
        }
        // Master data shared by every test, since init never empties these tables: vendor V01,
        // department D1 and inventory I1 at 17 %.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 17)"));
        // 1123 carries department accounting (bdept 1), which makes the prepayment check ask for a
        // department; 1405 has no payables mark, which the subject check refuses.
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, cother, bdept) VALUES"
                                    " ('2202', '应付账款', 1, 'AP', 0), ('1123', '预付账款', 1, 'AP', 1), ('1405', '库存商品', 1, NULL, 0)"));
        // Type names and side flags for both sides; the names feed titles such as the negative
        // other payable's.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES"
                                    " ('P0', '其他应付单', 'P'), ('01', '专用发票', 'P'), ('02', '普通发票', 'P'),"
                                    " ('49', '付款单', 'P'), ('R0', '其他应收单', 'R'), ('26', '专用发票', 'R')"));
        // Customer C01 with address, phone and bank but no fax, so that copying the customer into
        // a sales invoice leaves the fax cell empty.
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName, cCusAddress, cCusPhone,"
                                    " cCusBank) VALUES ('C01', '丙公司', '丙', '北京路1号', '010-1234', '工商银行')"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, cother, bdept) VALUES"
                                    " ('1122', '应收账款', 1, 'AR', 0)"));
    }

    void init()
    {
        // Empties documents, numbering, locks and opening rows before each test. GL_mend is not
        // listed, so tests that insert a closing delete it themselves.
        for (const char *table : {"Ap_Vouch", "Ap_Vouchs", "PurBillVouch", "PurBillVouchs", "SaleBillVouch",
                                  "SaleBillVouchs", "Ap_CloseBill", "Ap_Note",
                                  "NumberUsed", "NumberSerial", "Ap_CancelNo", "NumberRule", "LockVouch", "Ap_Detail"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Messages and recorded postings are reset too, so lastText and m_posted reflect only the
        // current test.
        ctx().messages.takeAll();
        m_posted.clear();
        m_postFailures = 0;
    }

    // After each test session B must be able to take the posting lock, so a test that leaves
    // session A holding it fails here instead of blocking later tests.
    void cleanup() { QVERIFY(canTakePostingLock(m_b->ctx)); }

    // Kinds: template, title and numbering card, and the documents a card shows.
    void kinds()
    {
        QCOMPARE(OpeningTemplateName("01"), QStringLiteral("BApPurZ"));
        QCOMPARE(OpeningTemplateName("04"), QStringLiteral("BApPurP"));
        QCOMPARE(OpeningTemplateName("P3"), QStringLiteral("StartArVouch"));
        QCOMPARE(OpeningTemplateName("49"), QStringLiteral("StartPreMoney"));
        QCOMPARE(OpeningTemplateName("51"), QStringLiteral("StartNote"));
        // The estimated payable type 80 has no template, which matches it having no card.
        QCOMPARE(OpeningTemplateName("80"), QString());
        QCOMPARE(OpeningTitle("01", {}, false), QStringLiteral("采购专用负发票"));
        QCOMPARE(OpeningTitle("P0", QStringLiteral("其他应付单"), false), QStringLiteral("其他应付单(负)"));
        QCOMPARE(OpeningTitle("49", {}, false), QStringLiteral("预付款"));
        // OpeningCardNumber maps a type and type name to its numbering card. An empty result means
        // no card, as for P1 under another name and for types 04 and 51.
        QCOMPARE(OpeningCardNumber("P0", QStringLiteral("其他应付单(负)")), QStringLiteral("P0"));
        QCOMPARE(OpeningCardNumber("P1", QStringLiteral("运费单")), QString());
        QCOMPARE(OpeningCardNumber("01", {}), QStringLiteral("25"));
        QCOMPARE(OpeningCardNumber("02", {}), QStringLiteral("2501"));
        QCOMPARE(OpeningCardNumber("04", {}), QString());
        QCOMPARE(OpeningCardNumber("48", QStringLiteral("收款单")), QStringLiteral("PR"));
        QCOMPARE(OpeningCardNumber("51", {}), QString());
        // Type 04 cannot be added, while 02 can.
        QVERIFY(!OpeningMayAdd("04"));
        QVERIFY(OpeningMayAdd("02"));
        // a negative payable document is a debit one; a number is bound, not pasted
        const OpeningWhere w = OpeningDocumentSet("P0", false, QStringLiteral("AP"));
        QVERIFY(w.where.endsWith(QStringLiteral("bD_C <> 0")));
        const OpeningWhere one = OpeningDocumentSet("49", true, QStringLiteral("AP"), "x'y", "V01");
        QVERIFY(!one.where.contains(QStringLiteral("x'y")));
        QCOMPARE(one.params.last().toString(), QStringLiteral("x'y"));
    }

    // The line arithmetic: a special invoice builds on the price without
    // tax; an ordinary one (02, and 03-06 alike) on the price with tax, whose
    // rate is a deduction rate (117.00 at 17 % is 97.11 and 19.89).
    void amounts_data()
    {
        // Columns: the type, cells filled on the line beforehand, the field and value given to
        // RecalcLineAmounts, and the "key=text" cells expected afterwards.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("expected");

        // Worked: 10 × 5 = 50.00, tax 17 % of 50 = 8.50, sum 58.50; the local cells equal the
        // foreign ones at rate 1.
        QTest::newRow("01 by price") << "01" << QStringList{"iTaxRateB=17", "iPBVQuantityB=10"} << "iOriCost" << 5.0
                                     << QStringList{"iOriMoneyB=50.00", "iOriTaxPriceB=8.50", "iOriSumB=58.50",
                                                    "iMoneyB=50.00", "iTaxPriceB=8.50", "iSumB=58.50"};
        QTest::newRow("02 deduction") << "02" << QStringList{"iTaxRateB=17", "iPBVQuantityB=10"} << "iOriCost"
                                      << 11.70
                                      << QStringList{"iOriSumB=117.00", "iOriMoneyB=97.11", "iOriTaxPriceB=19.89",
                                                     "iSumB=117.00", "iMoneyB=97.11", "iTaxPriceB=19.89"};
        // Type 04 follows 02's deduction arithmetic; only its foreign cells are checked.
        QTest::newRow("04 as 02") << "04" << QStringList{"iTaxRateB=17", "iPBVQuantityB=10"} << "iOriCost" << 11.70
                                  << QStringList{"iOriSumB=117.00", "iOriMoneyB=97.11", "iOriTaxPriceB=19.89"};
        // Money typed with quantity 4 and no tax: the price becomes 50 / 4 = 12.50, and the sum
        // equals the money at 0 %.
        QTest::newRow("01 money sets the price") << "01" << QStringList{"iTaxRateB=0", "iPBVQuantityB=4"}
                                                 << "iOriMoney" << 50.0
                                                 << QStringList{"iOriCostB=12.50", "iOriSumB=50.00"};
        // Price typed on a line without quantity but with money: the quantity becomes 50 / 5 =
        // 10.00.
        QTest::newRow("01 price without quantity from money")
            << "01" << QStringList{"iTaxRateB=0", "iOriMoneyB=50.00"} << "iOriCost" << 5.0
            << QStringList{"iPBVQuantityB=10.00"};
    }
    void amounts()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, cells);
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QStringList, expected);
        // Each row gets a fresh model for its type, with a local header at rate 1 and one line.
        auto m = model(type);
        m->AddNewVouch(0);
        fill(*m, {"cExch_NameT=人民币", "cExchRateT=1"});
        const int line = m->AddLine();
        fill(*m, cells, line);
        VoucherModelDocument doc(*m);
        QVERIFY(RecalcLineAmounts(ctx(), card(type), doc, field, value, line));
        // Rebuilds "key=value" from the model, so a mismatch names the cell in the failure output.
        for (const QString &e : expected)
            QCOMPARE(u"%1=%2"_qs.arg(e.section(u'=', 0, 0), m->ItemValue(e.section(u'=', 0, 0), line)), e);
    }

    // A foreign-currency invoice of 03-06 keeps its local cells; the row
    // conversion of 01 follows the header rate, or copies without one.
    void localCells()
    {
        // ON CONFLICT DO NOTHING because several tests insert the same currency and init does not
        // empty foreigncurrency.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4) ON CONFLICT DO NOTHING"));
        auto m = model(QStringLiteral("04"));
        m->AddNewVouch(0);
        // An 04 invoice in dollars at rate 7, with its local sum typed as 1.00 before the price is
        // entered.
        fill(*m, {"cExch_NameT=美元", "cExchRateT=7"});
        int line = m->AddLine();
        fill(*m, {"iTaxRateB=17", "iPBVQuantityB=10", "iSumB=1.00"}, line);
        VoucherModelDocument doc(*m);
        QVERIFY(RecalcLineAmounts(ctx(), card("04"), doc, QStringLiteral("iOriCost"), 11.70, line));
        QCOMPARE(m->ItemValue(QStringLiteral("iOriSumB"), line), QStringLiteral("117.00"));
        // The foreign sum follows the price to 117.00, while the typed local sum stays 1.00
        // instead of being converted.
        QCOMPARE(m->ItemValue(QStringLiteral("iSumB"), line), QStringLiteral("1.00"));

        auto z = model(QStringLiteral("01"));
        z->AddNewVouch(0);
        fill(*z, {"cExch_NameT=美元", "cExchRateT=7"});
        line = z->AddLine();
        // Foreign cells of an 01 line filled by hand. Conversion at rate 7 gives 58.50 × 7 =
        // 409.50 and 5 × 7 = 35.00.
        fill(*z, {"iOriCostB=5", "iOriMoneyB=50.00", "iOriTaxPriceB=8.50", "iOriSumB=58.50"}, line);
        VoucherModelDocument zdoc(*z);
        ConvertRowToLocal(ctx(), card("01"), zdoc, line);
        QCOMPARE(z->ItemValue(QStringLiteral("iSumB"), line), QStringLiteral("409.50"));
        QCOMPARE(z->ItemValue(QStringLiteral("iCostB"), line), QStringLiteral("35.00"));
        // With the header rate blank, the conversion copies the foreign sum 58.50 unchanged.
        z->SetItemValue(QStringLiteral("cExchRateT"), QString());
        ConvertRowToLocal(ctx(), card("01"), zdoc, line);
        QCOMPARE(z->ItemValue(QStringLiteral("iSumB"), line), QStringLiteral("58.50"));
        // Pads a price to two decimals; an empty text stays empty.
        QCOMPARE(FormatPriceB(QStringLiteral("1234.5")), QStringLiteral("1234.50"));
        QCOMPARE(FormatPriceB(QString()), QString());
    }

    // Totals by kind, and the lines without inventory dropped in order.
    void totalsAndBlankRows()
    {
        auto p = model(QStringLiteral("P0"));
        p->AddNewVouch(0);
        fill(*p, {"iAmount_fT=100.00", "iAmountT=100.00"});
        VoucherModelDocument pdoc(*p);
        // A negative other payable shows its 100.00 as -100.00.
        QCOMPARE(OpeningCardTotalText(card("P0", false), pdoc, false), QStringLiteral("-100.00"));
        auto n = model(QStringLiteral("51"));
        n->AddNewVouch(0);
        fill(*n, {"iRAmountT=1,200.5"});
        VoucherModelDocument ndoc(*n);
        // The note's total is its iRAmountT text exactly as filled, keeping grouping and the
        // single decimal.
        QCOMPARE(OpeningCardTotalText(card("51"), ndoc, true), QStringLiteral("1,200.5"));
        auto i = model(QStringLiteral("01"));
        i->AddNewVouch(0);
        VoucherModelDocument idoc(*i);
        // An invoice with no lines totals 0.00.
        QCOMPARE(OpeningCardTotalText(card("01"), idoc, false), QStringLiteral("0.00"));
        // Five lines, two of them without an inventory code.
        for (const char *code : {"A", "", "C", "", "E"})
            fill(*i, {u"cInvCodeB=%1"_qs.arg(QLatin1String(code))}, i->AddLine());
        DropBlankRows(*i);
        QCOMPARE(i->RowCount(), 3);
        QCOMPARE(i->ItemValue(QStringLiteral("cInvCodeB"), 2), QStringLiteral("C"));
    }

    // The whole-document check refuses the first gap, with its message and
    // the field the cursor goes to.
    void refusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("direction");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");

        // A complete P0 header. Each row removes one key, so the check must stop at exactly that
        // gap.
        const QStringList other{"dVouchDateT=2025-12-20", "cDwCodeT=V01", "cCusAbbNameT=甲", "cCodeT=2202",
                                "iAmount_fT=100", "iAmountT=100"};
        // Removes only entries whose key is followed directly by '=', so a key that is a prefix of
        // another key is left alone.
        auto without = [](QStringList list, const char *key) {
            list.removeIf([&](const QString &p) { return p.startsWith(QLatin1String(key) + u'='); });
            return list;
        };
        QTest::newRow("other date") << "P0" << true << without(other, "dVouchDateT") << "请输入单据日期！"
                                    << "dVouchDateT";
        QTest::newRow("other vendor") << "P0" << true << without(other, "cCusAbbNameT") << "请输入供应商！"
                                      << "cCusAbbNameT";
        // Dropping the subject cCodeT gives the currency refusal, with the cursor sent to
        // cExch_NameT.
        QTest::newRow("other currency") << "P0" << true << without(other, "cCodeT") << "请输入币种！"
                                        << "cExch_NameT";
        QTest::newRow("other amount") << "P0" << true << without(other, "iAmount_fT") << "请输入金额！"
                                      << "iAmount_fT";
        QTest::newRow("other local amount") << "P0" << true << without(other, "iAmountT") << "请输入本币金额！"
                                            << "iAmountT";
        // a prepayment asks for its amounts before the department of its subject
        const QStringList pre{"dVouchDateT=2025-12-20", "cCusAbbNameT=甲", "cPreCodeT=1123", "iAmount_fT=50",
                              "iAmountT=50"};
        // Subject 1123 needs a department, yet a missing local amount is refused first. With every
        // amount present, the next row reaches the department refusal.
        QTest::newRow("prepay amount first") << "49" << true << without(pre, "iAmountT") << "请输入本币金额！"
                                             << "iAmountT";
        QTest::newRow("prepay department") << "49" << true << pre << "部门核算科目要求部门必输！" << "cDepNameT";
        const QStringList note{"cVouchIDT=N1", "cCusAbbName_1T=甲", "iAmountT=500", "iRAmountT=500",
                               "dSignDateT=2025-10-01", "dExpireDateT=2026-01-01", "cCodeT=2202"};
        QTest::newRow("note number") << "51" << true << without(note, "cVouchIDT") << "请输入票据编号！" << "cVouchIDT";
        // The rate is appended with its percent sign, so the check parses "-1.00%" and refuses it
        // as negative.
        QTest::newRow("note rate") << "51" << true << (QStringList(note) << "iRateT=-1.00%") << "票据利率不能为负数！"
                                   << "iRateT";
        // The expiry replaced by one earlier than the sign date.
        QTest::newRow("note expiry") << "51" << true
                                     << (without(note, "dExpireDateT") << "dExpireDateT=2025-09-30")
                                     << "到期日不能小于签发日期！" << "dExpireDateT";
        const QStringList inv{"cPBVCodeT=F9", "dPBVDateT=2025-12-20", "cVenAbbName_1T=甲", "cHeadCodeT=2202",
                              "cDepNameT=采购部"};
        QTest::newRow("invoice date") << "02" << true << without(inv, "dPBVDateT") << "请输入日期！" << "dPBVDateT";
        QTest::newRow("invoice vendor") << "02" << true << without(inv, "cVenAbbName_1T") << "请输入供货单位！"
                                        << "cVenAbbName_1T";
        QTest::newRow("invoice department") << "02" << true << without(inv, "cDepNameT") << "请输入部门！"
                                            << "cDepNameT";
        // A complete head with no lines is refused with an empty focus key.
        QTest::newRow("invoice lines") << "02" << true << inv << "请输入表体数据！" << "";
    }
    void refusals()
    {
        QFETCH(QString, type);
        QFETCH(bool, direction);
        QFETCH(QStringList, head);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        auto m = model(type);
        m->AddNewVouch(0);
        fill(*m, head);
        VoucherModelDocument doc(*m);
        // CheckOpeningVouch takes the numbering object for its number checks, and fills where with
        // the key and line of the refused cell.
        KdBillNo billNo(db());
        VouchFocus where;
        QVERIFY(!CheckOpeningVouch(ctx(), card(type, direction), doc, billNo, &where));
        QCOMPARE(ctx().messages.lastText(), message);
        QCOMPARE(where.key, focus);
    }

    // An invoice's lines, cell by cell, and its total against its direction.
    void invoiceRefusals()
    {
        auto m = model(QStringLiteral("01"));
        newInvoice(*m, QStringLiteral("01"));
        VoucherModelDocument doc(*m);
        KdBillNo billNo(db());
        VouchFocus where;
        m->SetItemValue(QStringLiteral("iMoneyB"), 1, QString());
        QVERIFY(!CheckOpeningVouch(ctx(), card("01"), doc, billNo, &where));
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("请输入本币金额！"));
        QCOMPARE(where.key, QStringLiteral("iMoneyB"));
        QCOMPARE(where.line, 1);
        m->SetItemValue(QStringLiteral("iMoneyB"), 1, QStringLiteral("117.00"));
        QVERIFY(CheckOpeningVouch(ctx(), card("01"), doc, billNo, &where));
        // The same document passes on a positive card, but on a negative card its positive total
        // is refused.
        QVERIFY(!CheckOpeningVouch(ctx(), card("01", false), doc, billNo, &where));
        QCOMPARE(ctx().messages.lastText(), OpeningText::NegativeTotal);
        // With its sums zeroed, the positive card refuses it for lacking a positive total.
        for (const char *key : {"iOriSumB", "iSumB", "iOriMoneyB"})
            m->SetItemValue(QLatin1String(key), 1, QStringLiteral("0"));
        QVERIFY(!CheckOpeningVouch(ctx(), card("01"), doc, billNo, &where));
        QCOMPARE(ctx().messages.lastText(), OpeningText::PositiveTotal);
    }

    // In numbering mode 1 a number already held is refused while adding and
    // passes while the document keeps its own number; an empty 02 number
    // names the numbering service's failure and the purchase-type hint.
    void numberChecks()
    {
        // Numbering card 2501, which kinds maps to type 02, set to mode 1 on the cPBVCode field.
        db().Execute(QStringLiteral("INSERT INTO NumberRule (cCardNum, iNumMode, cNumberField) VALUES ('2501', 1, 'cPBVCode')"));
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        VoucherModelDocument doc(*m);
        KdBillNo billNo(db());
        OpeningCard c = card("02");
        // F001 is saved first; newInvoice then starts a second F001 in the same model, and the
        // check refuses it as a duplicate.
        QVERIFY(SaveBeginVouch(ctx(), c, *m, billNo, posting()));
        newInvoice(*m);
        VouchFocus where;
        QVERIFY(!CheckOpeningVouch(ctx(), c, doc, billNo, &where));
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("发票号重复，请重新输入。"));
        // The new document is dropped, and the model goes into Change with cOldCode F001, so the
        // number counts as the document's own and passes.
        m->CancelEdit();
        m->SetEditState(VoucherModel::Change);
        c.cOldCode = QStringLiteral("F001");
        QVERIFY(CheckOpeningVouch(ctx(), c, doc, billNo, &where));
        m->CancelEdit();
    }

    // A new opening invoice: written as an opening document with its
    // operator, posting date and type, its opening rows posted in the same
    // transaction; deleting it removes the rows, then the document.
    void saveAndDeleteInvoice()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        KdBillNo billNo(db());
        OpeningSavedRow row;
        // The save fills row with what the list should show for the saved document.
        const bool saved = SaveBeginVouch(ctx(), card("02"), *m, billNo, posting(), &row);
        // Prints any messages before the assertions, so a failed save shows why it failed.
        for (const EngineMessage &e : ctx().messages.all())
            qWarning() << e.text;
        QVERIFY(saved);
        QVERIFY(ctx().messages.isEmpty());
        QCOMPARE(m_posted, QStringList{"+02 F001"});
        const KdRecordsetPtr head = db().OpenRecordset(QStringLiteral("SELECT * FROM PurBillVouch"));
        QCOMPARE(head->RecordCount(), 1);
        QCOMPARE(head->Int(QStringLiteral("bFirst")), 1);
        QCOMPARE(head->Int(QStringLiteral("bNegative")), 0);
        QCOMPARE(head->Text(QStringLiteral("cPBVBillType")), QStringLiteral("02"));
        QCOMPARE(head->Text(QStringLiteral("cPBVVerifier")), QStringLiteral("张三"));
        QCOMPARE(head->Value(QStringLiteral("dSDate")).toDate(), QDate(2025, 12, 20));
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouchs WHERE iOriSum = 1170000"_qs), 1);
        // A new document's row has no old number to replace, and its direction and amount come
        // from the invoice's total.
        QVERIFY(row.newDocument);
        QCOMPARE(row.row.number, QStringLiteral("F001"));
        QCOMPARE(row.row.date, QDate(2025, 12, 20));
        QCOMPARE(row.row.dwCode + row.row.dwName + row.row.code, QStringLiteral("V01甲2202"));
        QCOMPARE(row.row.direction, QStringLiteral("贷"));
        QCOMPARE(row.row.amount_f, Money::fromString(QStringLiteral("117")));
        // A successful save leaves the model out of edit state; a failed one stays in adding (see
        // postingFailsEveryAttempt).
        QCOMPARE(m->EditState(), 0);

        // a refused question deletes nothing and frees the lock
        OpeningCard shown = shownCard(u"02"_s, *m);
        QVERIFY(!DeleteBeginVouch(ctx(), shown, *m, posting(), [](const QString &) { return false; }));
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_qs), 0);
        QString asked, number;
        // The question callback receives DeleteQuestion and answers Yes. The out parameter gets
        // the deleted number, and the opening rows are removed before the document.
        QVERIFY(DeleteBeginVouch(ctx(), shown, *m, posting(),
                                 [&](const QString &q) {
                                     asked = q;
                                     return true;
                                 },
                                 &number));
        QCOMPARE(asked, OpeningSaveText::DeleteQuestion);
        QCOMPARE(number, QStringLiteral("F001"));
        QCOMPARE(m_posted, (QStringList{"+02 F001", "-02 F001"}));
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch"_qs), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouchs"_qs), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_qs), 0);
    }

    // With the ledger's opening posting: the saved invoice's opening rows,
    // one per line at period 0 under "JZ" + type + number; deleting the
    // invoice removes them with it.
    void ledgerRows()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        KdBillNo billNo(db());
        // The ledger's own posting writes real Ap_Detail rows, so the rows can be read back.
        const OpeningPosting ledger = LedgerOpeningPosting();
        OpeningSavedRow saved;
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *m, billNo, ledger, &saved));
        // the row the list takes from the save is the one its delete finds
        QVERIFY(SameListedBalance(saved.row, listed(u"02"_s, u"F001"_s)));
        const KdRecordsetPtr rows = db().OpenRecordset(
            QStringLiteral("SELECT * FROM Ap_Detail WHERE cVouchType = '02' AND cVouchID = 'F001'"));
        QCOMPARE(rows->RecordCount(), 1);
        QCOMPARE(rows->Int(QStringLiteral("iPeriod")), 0);
        QCOMPARE(rows->Int(QStringLiteral("iSignSeq")), 0);
        QCOMPARE(rows->Text(QStringLiteral("cCancelNo")), QStringLiteral("JZ02F001"));
        QCOMPARE(rows->Text(QStringLiteral("cDwCode")), QStringLiteral("V01"));
        // Only one of the credit and debit columns is expected to hold the 117, so the test sums
        // both instead of fixing the side.
        QCOMPARE(rows->Amount(QStringLiteral("iCAmount")) + rows->Amount(QStringLiteral("iDAmount")),
                 Money::fromString(QStringLiteral("117")));
        OpeningCard shown = shownCard(u"02"_s, *m);
        // The card is watched before the delete, as every delete needs the hold of the shown
        // document.
        QVERIFY(DeleteBeginVouch(ctx(), shown, *m, ledger, [](const QString &) { return true; }));
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_Detail"_qs), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch"_qs), 0);
    }

    // Deleting from the list: the invoice loaded as its card loads it, then
    // removed with its opening rows; refused while used since or while
    // another session holds its lock, with everything kept.
    void listDelete()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        KdBillNo billNo(db());
        const OpeningPosting ledger = LedgerOpeningPosting();
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *m, billNo, ledger));
        // Answers Yes to every question, so only processing and locks can keep the document.
        const auto yes = [](const QString &) { return true; };
        const OpeningListRow shown = listed(u"02"_s, u"F001"_s);
        // Clears messages before each attempt, so lastText comes from that attempt. The row was
        // read once, as a list would hold it.
        const auto listDelete = [&] {
            ctx().messages.takeAll();
            return DeleteListedVouch(ctx(), shown, true, ledger, yes);
        };
        // Nothing changed: the head, its single opening row, and no leftover lock.
        const auto kept = [&] {
            return count(u"SELECT COUNT(*) FROM PurBillVouch"_s) == 1
                && count(u"SELECT COUNT(*) FROM Ap_Detail WHERE cVouchID = 'F001'"_s) == 1
                && count(u"SELECT COUNT(*) FROM LockVouch"_s) == 0;
        };

        // used since: a payment settled against it
        db().Execute(u"INSERT INTO Ap_Detail (cFlag, cVouchType, cVouchID, cCoVouchType, cCoVouchID, cProcStyle,"
                     " iPeriod, iSignSeq) VALUES ('AP', '49', 'X1', '02', 'F001', 'HX', 1, 1)"_s);
        // A row of another document points at F001 through cCoVouchType and cCoVouchID with style
        // HX in period 1, which makes it used. The delete refuses with Processed, and the extra
        // row is then removed before kept() checks.
        QCOMPARE(listDelete(), OpeningListDelete::Kept);
        QCOMPARE(ctx().messages.lastText(), OpeningSaveText::Processed);
        db().Execute(u"DELETE FROM Ap_Detail WHERE cVouchID = 'X1'"_s);
        QVERIFY(kept());

        // another session holds the document's lock
        const QString id = QString::number(GetVouchAutoID(ctx(), u"02"_s, u"F001"_s));
        QVERIFY(LockVouchID(m_b->ctx, u"02"_s, u"修改"_s, u"李四"_s, u"B"_s, id));
        QCOMPARE(listDelete(), OpeningListDelete::Kept);
        QCOMPARE(ctx().messages.lastText(), BusyRefusal(OpeningSaveText::Locked, u"李四：修改"_s));
        UnLockVouchID(m_b->ctx, u"02"_s, id);
        QVERIFY(kept());

        // With nothing in the way, the delete removes head, lines and opening row, and releases
        // its own lock.
        QCOMPARE(listDelete(), OpeningListDelete::Deleted);
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouchs"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_Detail"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);

        // deleted meanwhile by someone else: reported, the list drops it
        QCOMPARE(listDelete(), OpeningListDelete::Gone);
        QCOMPARE(ctx().messages.lastText(), OpeningSaveText::Gone);
    }

    // An estimated payable has no card: only its opening row of the side
    // goes; its lock is taken by its number; No keeps it.
    void listDeleteEstimate()
    {
        // init does not empty Ap_VouchType, so type 80 is deleted before it is inserted to keep
        // reruns from conflicting.
        db().Execute(u"DELETE FROM Ap_VouchType WHERE cTypeCode = '80'"_s);
        db().Execute(u"INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES ('80', '暂估应付单', 'P')"_s);
        // Three E1 rows: the payables opening row (period 0, sign seq 0), a later payables row in
        // period 1, and an opening row on the receivables side.
        db().Execute(u"INSERT INTO Ap_Detail (cFlag, cVouchType, cVouchID, iPeriod, iSignSeq, cDwCode, cexch_name,"
                     " dVouchDate, iCAmount_f, iCAmount) VALUES"
                     " ('AP', '80', 'E1', 0, 0, 'V01', '人民币', ?, 100, 100), ('AP', '80', 'E1', 1, 1, 'V01', '人民币', ?, 0, 0),"
                     " ('AR', '80', 'E1', 0, 0, 'C01', '人民币', ?, 100, 100)"_s,
                     {QDate(2025, 12, 1), QDate(2026, 1, 5), QDate(2025, 12, 1)});
        const OpeningListRow shown = listed(u"80"_s, u"E1"_s);
        // Answering No keeps all three rows.
        QCOMPARE(DeleteListedVouch(ctx(), shown, true, posting(), [](const QString &) { return false; }),
                 OpeningListDelete::Kept);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_Detail"_s), 3);
        // Estimates are locked by their number itself. While session B holds E1, even a Yes keeps
        // the entry.
        QVERIFY(LockVouchID(m_b->ctx, u"80"_s, u"修改"_s, u"李四"_s, u"B"_s, u"E1"_s));
        QCOMPARE(DeleteListedVouch(ctx(), shown, true, posting(), [](const QString &) { return true; }),
                 OpeningListDelete::Kept);
        UnLockVouchID(m_b->ctx, u"80"_s, u"E1"_s);
        QCOMPARE(DeleteListedVouch(ctx(), shown, true, posting(), [](const QString &) { return true; }),
                 OpeningListDelete::Deleted);
        // Only the payables opening row goes; the later row and the receivables row stay, and no
        // posting is called because an estimate has no card.
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_Detail WHERE iSignSeq = 0 AND cFlag = 'AP'"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_Detail"_s), 2);
        QVERIFY(m_posted.isEmpty());
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
    }

    // A posting that keeps failing: eleven attempts, the message, nothing
    // written, the control still adding.
    void postingFailsEveryAttempt()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        KdBillNo billNo(db());
        // Eleven failures exhaust the save's attempts. The counter ends at 0, the save reports
        // PostNew, writes no head, and the model stays in adding (state 2).
        m_postFailures = 11;
        QVERIFY(!SaveBeginVouch(ctx(), card("02"), *m, billNo, posting()));
        QCOMPARE(ctx().messages.lastText(), OpeningSaveText::PostNew);
        QCOMPARE(m_postFailures, 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch"_qs), 0);
        QCOMPARE(m->EditState(), 2);
        // one failure less and the last attempt saves
        m_postFailures = 10;
        ctx().messages.takeAll();
        // With ten failures the eleventh attempt succeeds and the invoice is written once.
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *m, billNo, posting()));
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch"_qs), 1);
    }

    // A changed document: its old rows removed under the old number, the
    // new ones written under the new; a failed removal saves nothing.
    void changeNumber()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        KdBillNo billNo(db());
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *m, billNo, posting()));
        // Clears the record so that only the change's postings are compared.
        m_posted.clear();
        OpeningCard c = card("02");
        c.cOldCode = QStringLiteral("F001");
        // Watched and locked under the old number F001 before the number is edited to F002.
        c.held = WatchShownOpening(ctx(), c, *m);
        QCOMPARE(LockBeginVouch(ctx(), c, *m, QStringLiteral("修改"), c.held), OpeningHold::Held);
        m->SetEditState(VoucherModel::Change);
        m->SetItemValue(QStringLiteral("cPBVCodeT"), QStringLiteral("F002"));
        // One failure hits the first posting call, which is the removal under F001. The save
        // reports UnpostSave, and F001 stays stored.
        m_postFailures = 1;
        QVERIFY(!SaveBeginVouch(ctx(), c, *m, billNo, posting()));
        QCOMPARE(ctx().messages.lastText(), OpeningSaveText::UnpostSave);
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch WHERE cPBVCode = 'F001'"_qs), 1);
        OpeningSavedRow row;
        // The retry removes under F001, then writes under F002; the saved row reports both
        // numbers.
        QVERIFY(SaveBeginVouch(ctx(), c, *m, billNo, posting(), &row));
        QCOMPARE(m_posted, (QStringList{"-02 F001", "+02 F002"}));
        QCOMPARE(row.oldNumber, QStringLiteral("F001"));
        QCOMPARE(row.row.number, QStringLiteral("F002"));
        QCOMPARE(count(u"SELECT COUNT(*) FROM PurBillVouch WHERE cPBVCode = 'F002'"_qs), 1);
        // Releases the lock taken with LockBeginVouch, using the held id.
        QVERIFY(UnLockVouchID(ctx(), QStringLiteral("02"), c.held.id()));
    }

    // A second station cannot lock the document another holds.
    void lockedByAnother()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m);
        KdBillNo billNo(db());
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *m, billNo, posting()));
        HeldDocument held = shownCard(u"02"_s, *m).held;
        // Session A holds the 修改 lock on F001.
        QCOMPARE(LockBeginVouch(ctx(), card("02"), *m, QStringLiteral("修改"), held), OpeningHold::Held);
        // Session B opens its own model on its connection and refreshes it, so its card watches
        // the stored F001.
        auto other = std::make_unique<VoucherModel>();
        other->SetDbConnection(m_b->account);
        other->SetTemplateName(QStringLiteral("BApPurP"));
        QCOMPARE(other->OpenTemplate(), 0);
        const OpeningWhere w = OpeningDocumentSet("02", true, QStringLiteral("AP"));
        other->SetWhereClause(w.where, w.params);
        other->SetKeyField(QStringLiteral("PBVID"));
        other->Refresh();
        HeldDocument theirs = shownCard(u"02"_s, *other, m_b.get()).held;
        QCOMPARE(LockBeginVouch(m_b->ctx, card("02"), *other, QStringLiteral("修改"), theirs), OpeningHold::Refused);
        // The refusal names session A's user and the 修改 action through BusyRefusal.
        QCOMPARE(m_b->ctx.messages.takeAll().constLast().text,
                 BusyRefusal(OpeningSaveText::Locked, ctx().values().cUserName + QStringLiteral("：修改")));
        QVERIFY(UnLockVouchID(ctx(), QStringLiteral("02"), held.id()));
    }

    // Other documents and prepayments draw their number from their card
    // again when saved; a copy is a new document with a new number, its
    // balance its amount, and an invoice's copied lines new ids and nothing
    // settled.
    void numberingAndCopy()
    {
        auto m = model(QStringLiteral("P0"));
        m->AddNewVouch(0);
        fill(*m, {"dVouchDateT=2025-12-20", "cDwCodeT=V01", "cCusAbbNameT=甲", "cCodeT=2202", "cExch_NameT=人民币",
                  "iAmount_fT=300.00", "iAmountT=300.00"});
        KdBillNo billNo(db());
        const OpeningCard c = card("P0", true, QStringLiteral("其他应付单"));
        // The P0 card under its type name numbers from card P0.
        QCOMPARE(c.cardKey(), QStringLiteral("P0"));
        QVERIFY(SaveBeginVouch(ctx(), c, *m, billNo, posting()));
        const KdRecordsetPtr first = db().OpenRecordset(QStringLiteral("SELECT * FROM Ap_Vouch"));
        // The first number drawn is ten digits ending in 1, and cLink is the type followed by that
        // number. bStartFlag marks an opening document, bD_C is 0 for a positive payable, and the
        // checker is session A's user.
        QCOMPARE(first->Text(QStringLiteral("cVouchID")), QStringLiteral("0000000001"));
        QCOMPARE(first->Text(QStringLiteral("cLink")), QStringLiteral("P00000000001"));
        QCOMPARE(first->Int(QStringLiteral("bStartFlag")), 1);
        QCOMPARE(first->Int(QStringLiteral("bD_C")), 0);
        QCOMPARE(first->Text(QStringLiteral("cCheckMan")), QStringLiteral("张三"));
        // Reads the P0 counter in Ap_CancelNo itself, which stands at 1 after one save.
        QCOMPARE(count(u"SELECT iCancelNo FROM Ap_CancelNo WHERE cType = 'P0'"_qs), 1);

        // The copy is a new document in adding state: its number is cleared and its balance
        // iRAmount_fT starts at its amount, 300.00. Saving it draws the next number.
        CopyBeginVouch(ctx(), c, *m);
        QCOMPARE(m->EditState(), 2);
        QCOMPARE(m->ItemValue(QStringLiteral("cVouchIDT")), QString());
        QCOMPARE(m->ItemValue(QStringLiteral("iRAmount_fT")), QStringLiteral("300.00"));
        QVERIFY(SaveBeginVouch(ctx(), c, *m, billNo, posting()));
        QCOMPARE(m_posted, (QStringList{"+P0 0000000001", "+P0 0000000002"}));

        auto p = model(QStringLiteral("49"));
        p->AddNewVouch(0);
        fill(*p, {"dVouchDateT=2025-12-20", "cDwCodeT=V01", "cCusAbbNameT=甲", "cPreCodeT=1123", "cExch_NameT=人民币",
                  "iAmount_fT=80.00", "iAmountT=80.00", "cDepNameT=采购部", "cDeptCodeT=D1"});
        const OpeningCard pc = card("49");
        // The prepayment card numbers from PP.
        QCOMPARE(pc.cardKey(), QStringLiteral("PP"));
        OpeningSavedRow row;
        QVERIFY(SaveBeginVouch(ctx(), pc, *p, billNo, posting(), &row));
        const KdRecordsetPtr pre = db().OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill"));
        QCOMPARE(pre->Int(QStringLiteral("bPrepay")), 1);
        QCOMPARE(pre->Text(QStringLiteral("cSrcFlag")), QStringLiteral("A"));
        QCOMPARE(pre->Int(QStringLiteral("iPayForOther")), 0);
        // A prepayment is stored in the period before the start month, marked as a prepayment with
        // source A.
        QCOMPARE(pre->Int(QStringLiteral("iPeriod")), ctx().values().iStartMonth - 1);
        QCOMPARE(row.row.typeName, QStringLiteral("预付款"));
        QCOMPARE(row.row.direction, QStringLiteral("借"));

        auto i = model(QStringLiteral("02"));
        newInvoice(*i);
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *i, billNo, posting()));
        // Keeps the line id, so the copy can be shown to give the line a new id and reset its
        // settled total to 0.00.
        const QString oldLine = i->ItemValue(QStringLiteral("IDB"), 1);
        CopyBeginVouch(ctx(), card("02"), *i);
        QVERIFY(i->ItemValue(QStringLiteral("IDB"), 1) != oldLine);
        QCOMPARE(i->ItemValue(QStringLiteral("iOriTotalB"), 1), QStringLiteral("0.00"));
        // F001 is held by the original, so the copy gets another number, giving two distinct
        // PBVIDs.
        i->SetItemValue(QStringLiteral("cPBVCodeT"), QStringLiteral("F777"));
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *i, billNo, posting()));
        QCOMPARE(count(u"SELECT COUNT(DISTINCT PBVID) FROM PurBillVouch"_qs), 2);
    }

    // Two clerks add an other payable at once and both cards propose one
    // number: the first saves it, the second's proposal is drawn again and
    // its card shows the number saved. A number typed over the proposal that
    // another document holds is refused by name, at once.
    void twoClerksOneProposal()
    {
        const OpeningCard c = card("P0", true, QStringLiteral("其他应付单"));
        const QStringList fields{"dVouchDateT=2025-12-20", "cDwCodeT=V01", "cCusAbbNameT=甲", "cCodeT=2202",
                                 "cExch_NameT=人民币", "iAmount_fT=300.00", "iAmountT=300.00"};
        KdBillNo cardA(db()), cardB(m_b->account);
        auto a = model(u"P0"_s), b = model(u"P0"_s, m_b.get());
        for (auto *m : {a.get(), b.get()}) {
            m->AddNewVouch(0);
            fill(*m, fields);
        }
        VoucherModelDocument docA(*a), docB(*b);
        // Both cards propose the same number, since nothing is saved yet.
        QCOMPARE(ProposeOpeningNumber(ctx(), c, cardA, docA, true), u"0000000001"_s);
        QCOMPARE(ProposeOpeningNumber(m_b->ctx, c, cardB, docB, true), u"0000000001"_s);
        QVERIFY(SaveBeginVouch(ctx(), c, *a, cardA, posting()));
        // The second save draws its number again and writes the number it used back into B's
        // model.
        QVERIFY2(SaveBeginVouch(m_b->ctx, c, *b, cardB, posting()), qPrintable(m_b->ctx.messages.lastText()));
        QCOMPARE(b->ItemValue(u"cVouchIDT"_s), u"0000000002"_s);

        auto typed = model(u"P0"_s, m_b.get());
        typed->AddNewVouch(0);
        fill(*typed, fields);
        VoucherModelDocument docTyped(*typed);
        ProposeOpeningNumber(m_b->ctx, c, cardB, docTyped, true);
        // A number typed over the proposal that A's document already holds is refused with
        // OpeningNumberTaken naming the cell's caption, and nothing more is posted.
        typed->SetItemValue(u"cVouchIDT"_s, u"0000000001"_s);
        QVERIFY(!SaveBeginVouch(m_b->ctx, c, *typed, cardB, posting()));
        QCOMPARE(m_b->ctx.messages.lastText(), OpeningNumberTaken(typed->ItemCaption(u"cVouchIDT"_s)));
        QCOMPARE(m_posted, (QStringList{"+P0 0000000001", "+P0 0000000002"}));
        m_b->ctx.messages.takeAll();
    }

    // Prepayments and other documents show no rate: a local one stands at
    // 1, a foreign one at the rate of its two amounts, never 0.
    void ratesOfDocumentsWithoutRateField_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("local");
        QTest::addColumn<double>("rate");
        QTest::newRow("local prepayment") << "49" << "人民币" << "2000.00" << 1.0;
        QTest::newRow("local other document") << "P0" << "人民币" << "2000.00" << 1.0;
        QTest::newRow("dollar prepayment") << "49" << "美元" << "14250.00" << 7.125;
    }
    void ratesOfDocumentsWithoutRateField()
    {
        QFETCH(QString, type);
        QFETCH(QString, currency);
        QFETCH(QString, local);
        // Prepayments use cPreCodeT and land in Ap_CloseBill; other documents use cCodeT and land
        // in Ap_Vouch.
        const bool prepay = type == QLatin1String("49");
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4) ON CONFLICT DO NOTHING"));
        auto m = model(type);
        m->AddNewVouch(0);
        fill(*m, {"dVouchDateT=2025-12-20", "cDwCodeT=V01", "cCusAbbNameT=甲", "cExch_NameT=" + currency,
                  "iAmount_fT=2000.00", "iAmountT=" + local, "cDepNameT=采购部", "cDeptCodeT=D1",
                  (prepay ? "cPreCodeT=1123" : "cCodeT=2202")});
        KdBillNo billNo(db());
        QVERIFY2(SaveBeginVouch(ctx(), card(type, true, QStringLiteral("其他应付单")), *m, billNo, posting()),
                 qPrintable(ctx().messages.lastText()));
        const QString table = prepay ? QStringLiteral("Ap_CloseBill") : QStringLiteral("Ap_Vouch");
        // Worked: 14250.00 / 2000.00 = 7.125 for the dollar prepayment; local documents store 1.
        QTEST(db().Scalar(QStringLiteral("SELECT iExchRate FROM %1").arg(table)).toDouble(), "rate");
    }

    // A number another invoice holds, typed, is named at once instead of
    // retried in silence.
    void invoiceNumberTakenElsewhere()
    {
        // A non-opening invoice (bFirst 0) already holds 0000000001 when the opening invoice types
        // that same number.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cVenCode,"
                                    " cexch_name, cExchRate, bFirst) VALUES (900, '02', '0000000001', ?, 'V01',"
                                    " '人民币', 1, 0)"),
                     {QDate(2026, 1, 8)});
        auto m = model(QStringLiteral("02"));
        KdBillNo billNo(db());
        const QString proposed = QStringLiteral("0000000002");
        newInvoice(*m, QStringLiteral("02"), QStringLiteral("0000000001"));
        // The typed number is refused at once with the duplicate message and nothing posted; the
        // next free number then saves.
        QVERIFY(!SaveBeginVouch(ctx(), card(QStringLiteral("02")), *m, billNo, posting()));
        QVERIFY2(ctx().messages.lastText().endsWith(QStringLiteral("重复，请重新输入。")),
                 qPrintable(ctx().messages.lastText()));
        QCOMPARE(m_posted, QStringList());
        m->SetItemValue(QStringLiteral("cPBVCodeT"), proposed);
        QVERIFY(SaveBeginVouch(ctx(), card(QStringLiteral("02")), *m, billNo, posting()));
    }

    // Field checks: what a typed text becomes, or the refusal.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        // Tax rates round to a whole percent shown with two decimals: 13.6 becomes 14.00, 0.4
        // becomes 0.00, and 12.5 becomes 12.00, rounding half to even.
        QTest::newRow("tax 13.6") << "01" << "iPBVTaxRateT" << "13.6" << true << "14.00" << "";
        QTest::newRow("tax 12.5 to even") << "01" << "iPBVTaxRateT" << "12.5" << true << "12.00" << "";
        QTest::newRow("tax 0.4") << "01" << "iPBVTaxRateT" << "0.4" << true << "0.00" << "";
        // Full-width digits are read as 13.
        QTest::newRow("tax in full-width digits") << "01" << "iPBVTaxRateT" << "１３" << true << "13.00" << "";
        // A negative rate is refused, and the text is reset to 0.00.
        QTest::newRow("tax negative") << "01" << "iPBVTaxRateT" << "-3" << false << "0.00"
                                      << "税率不能为负数，请重新输入。";
        // A bare note rate gets two decimals and a percent sign; a rate typed with its sign is
        // kept as typed.
        QTest::newRow("note rate 3") << "51" << "iRateT" << "3" << true << "3.00%" << "";
        QTest::newRow("note rate kept") << "51" << "iRateT" << "2.5%" << true << "2.5%" << "";
        QTest::newRow("note rate negative") << "51" << "iRateT" << "-1" << false << "" << "票面利率不能为负数，请重新输入。";
        QTest::newRow("note rate not a number") << "51" << "iRateT" << "NaN" << false << "" << "票面利率必须是数字，请重新输入。";
        QTest::newRow("note rate beyond 100%") << "51" << "iRateT" << "1e300" << false << ""
                                               << "票面利率不能大于100%，请重新输入。";
        // A subject picked as "code  name" keeps only its code.
        QTest::newRow("subject from list") << "P0" << "cCodeT" << "2202  应付账款" << true << "2202" << "";
        // a name typed is stored as its code, never as the name
        QTest::newRow("subject by name") << "P0" << "cCodeT" << "应付账款" << true << "2202" << "";
        QTest::newRow("subject not payables'") << "P0" << "cCodeT" << "1405" << false << ""
                                               << "此处应为应付受控科目，请重新输入。";
        QTest::newRow("subject unknown") << "P0" << "cCodeT" << "9999" << false << "" << "此科目不合法，请重新输入。";
        // An amount is shown grouped with two decimals; zero is refused.
        QTest::newRow("amount grouped") << "P0" << "iAmount_fT" << "1234.5" << true << "1,234.50" << "";
        QTest::newRow("amount zero") << "P0" << "iAmount_fT" << "0" << false << "" << "金额必须大于零，请重新输入。";
        // A vendor typed by full name shows its abbreviation; a department typed by code shows its
        // name.
        QTest::newRow("vendor by name") << "P0" << "cCusAbbNameT" << "甲公司" << true << "甲" << "";
        QTest::newRow("vendor unknown") << "P0" << "cCusAbbNameT" << "乙" << false << "" << "此供应商不合法，请重新输入。";
        QTest::newRow("department") << "P0" << "cDepNameT" << "D1" << true << "采购部" << "";
        // Measured against the start date set in fieldChecks: the start date itself is refused,
        // the day before passes, and the dotted form is rewritten with dashes.
        QTest::newRow("date at the start") << "P0" << "dVouchDateT" << "2026-01-01" << false << ""
                                           << "日期应小于系统启用日期，请重新输入。";
        QTest::newRow("date before") << "P0" << "dVouchDateT" << "2025.12.31" << true << "2025-12-31" << "";
    }
    void fieldChecks()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        // Set on every row, since the check compares dates with the session's start date.
        m_a->options.dStartDate = QDate(2026, 1, 1);
        auto m = model(type);
        m->AddNewVouch(0);
        OpeningCard c = card(type, true, QStringLiteral("x"));
        KdBillNo billNo(db());
        QString text = typed;
        QCOMPARE(OpeningCellCheck(ctx(), c, *m, billNo, key, text, 0), accepted);
        QCOMPARE(text, shown);
        QCOMPARE(ctx().messages.lastText(), message);
        m->CancelEdit();
    }

    // Body cells say what they want: a quantity that is no number names its
    // column; an unknown inventory has the one text and icon of every card.
    void bodyCellRefusals()
    {
        auto m = model(u"01"_s);
        newInvoice(*m, u"01"_s);
        KdBillNo billNo(db());
        OpeningCard c = card(u"01"_s);
        // A quantity with a letter in it is refused with a message naming the quantity column.
        QString text = u"12a"_s;
        QVERIFY(!OpeningCellCheck(ctx(), c, *m, billNo, u"iPBVQuantityB"_s, text, 1));
        QCOMPARE(ctx().messages.lastText(), u"数量必须是数字，请重新输入。"_s);
        text = u"X9"_s;
        QVERIFY(!OpeningCellCheck(ctx(), c, *m, billNo, u"cInvNameB"_s, text, 1));
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("此存货不合法，请重新输入。"));
        // The unknown-inventory refusal is raised as a warning.
        QCOMPARE(ctx().messages.all().constLast().style, int(MsgStyle::Warning));
        m->CancelEdit();
    }

    // A local amount typed on a local document fills its partners; the
    // vendor's default department fills an empty one.
    void fieldFollowers()
    {
        // The default department stays on V01 for the tests that run after this one, since init
        // does not reset Vendor.
        db().Execute(QStringLiteral("UPDATE Vendor SET cVenDepart = 'D1' WHERE cVenCode = 'V01'"));
        auto m = model(QStringLiteral("P0"));
        m->AddNewVouch(0);
        OpeningCard c = card("P0", true, QStringLiteral("x"));
        // On a new P0 card, applying the field state fills the currency with the session's local
        // currency name.
        ApplyOpeningFieldState(ctx(), c, *m);
        QCOMPARE(m->ItemValue(QStringLiteral("cExch_NameT")), ctx().values().cLocalExchName);
        KdBillNo billNo(db());
        QString text = QStringLiteral("300");
        // A local document's amount 300 also fills its local amount and balance as 300.00.
        QVERIFY(OpeningCellCheck(ctx(), c, *m, billNo, QStringLiteral("iAmount_fT"), text, 0));
        QCOMPARE(m->ItemValue(QStringLiteral("iAmountT")), QStringLiteral("300.00"));
        QCOMPARE(m->ItemValue(QStringLiteral("iRAmountT")), QStringLiteral("300.00"));
        text = QStringLiteral("V01");
        // Vendor code V01 fills the vendor code cell and, because the department cell is empty,
        // V01's default department name.
        QVERIFY(OpeningCellCheck(ctx(), c, *m, billNo, QStringLiteral("cCusAbbNameT"), text, 0));
        QCOMPARE(m->ItemValue(QStringLiteral("cDwCodeT")), QStringLiteral("V01"));
        QCOMPARE(m->ItemValue(QStringLiteral("cDepNameT")), QStringLiteral("采购部"));
        m->CancelEdit();
    }

    // The receivables twins: other receivable documents and sales invoices,
    // their templates, titles, numbering cards and document sets.
    void receivablesKinds()
    {
        // Session A is on the receivables side for this test only, so titles, card keys and
        // document sets read AR.
        ReceivablesSide ar(m_a->values);
        QCOMPARE(OpeningTemplateName("R3"), QStringLiteral("StartArVouch"));
        QCOMPARE(OpeningTemplateName("26"), QStringLiteral("BApSaleZ"));
        QCOMPARE(OpeningTemplateName("29"), QStringLiteral("BApSaleP"));
        QCOMPARE(card("26", false).title, QStringLiteral("销售专用负发票"));
        QCOMPARE(card("27").title, QStringLiteral("销售普通发票"));
        QCOMPARE(card("48").title, QStringLiteral("预收款"));
        QCOMPARE(card("49").title, QStringLiteral("付款单"));
        QCOMPARE(card("R0", false, QStringLiteral("其他应收单")).title, QStringLiteral("其他应收单(负)"));
        QStringList keys;
        for (const OpeningCard &c : {card("26"), card("27"), card("28"), card("48"), card("49"),
                                     card("R0", false, QStringLiteral("其他应收单"))})
            keys << c.cardKey();
        // Type 28 has no numbering card; like 29, it cannot be added.
        QCOMPARE(keys, (QStringList{"07", "13", "", "RR", "RP", "R0"}));
        QVERIFY(!OpeningMayAdd("28") && !OpeningMayAdd("29") && OpeningMayAdd("27"));
        // On the receivables side, a positive other receivable shows 借 and a receipt 48 shows 贷.
        QCOMPARE(OpeningDirectionText("R0", QStringLiteral("AR")), QStringLiteral("借"));
        QCOMPARE(OpeningDirectionText("48", QStringLiteral("AR")), QStringLiteral("贷"));
        // a positive receivable document is a debit one
        QVERIFY(OpeningDocumentSet("R0", true, QStringLiteral("AR")).where.endsWith(QStringLiteral("bD_C <> 0")));
        // Negative sales invoices are those with bReturnFlag set; a single one is picked by a
        // bound cSBVCode parameter.
        QVERIFY(OpeningDocumentSet("26", false, QStringLiteral("AR")).where.endsWith(QStringLiteral("bReturnFlag <> 0")));
        const OpeningWhere one = OpeningDocumentSet("26", true, QStringLiteral("AR"), "S'1");
        QVERIFY(one.where.endsWith(QStringLiteral("cSBVCode = ?")));
        QCOMPARE(one.params.last().toString(), QStringLiteral("S'1"));
    }

    // A sales invoice saved from the card: its head and line, checked by the
    // operator, and its opening row on the receivables side; the customer's
    // details follow the customer.
    void saveSaleInvoice()
    {
        ReceivablesSide ar(m_a->values);
        auto m = model(QStringLiteral("26"));
        newSaleInvoice(*m);
        // Worked at rate 1: 10 × 10.00 = 100, plus 17 %, gives 117.00 in both the foreign and the
        // local sum.
        QCOMPARE(m->ItemValue(QStringLiteral("iSumB"), 1), QStringLiteral("117.00"));
        QCOMPARE(m->ItemValue(QStringLiteral("iNatSumB"), 1), QStringLiteral("117.00"));
        OpeningCard c = card(QStringLiteral("26"));
        KdBillNo billNo(db());
        QString text = QStringLiteral("丙公司");
        // A customer typed by full name shows its abbreviation and copies address, phone and bank;
        // the fax stays empty because C01 has none.
        QVERIFY(OpeningCellCheck(ctx(), c, *m, billNo, QStringLiteral("cCusAbbNameT"), text, 0));
        QCOMPARE(text, QStringLiteral("丙"));
        QCOMPARE(QStringList({m->ItemValue(QStringLiteral("cCusAddressT")), m->ItemValue(QStringLiteral("cCusPhoneT")),
                              m->ItemValue(QStringLiteral("cCusBankT")), m->ItemValue(QStringLiteral("cCusFaxT"))}),
                 (QStringList{QStringLiteral("北京路1号"), QStringLiteral("010-1234"), QStringLiteral("工商银行"), QString()}));
        VoucherModelDocument doc(*m);
        // The whole-document check is run before saving, so a failure reports its message.
        QVERIFY2(CheckOpeningVouch(ctx(), c, doc, billNo), qPrintable(ctx().messages.lastText()));
        OpeningSavedRow row;
        QVERIFY2(SaveBeginVouch(ctx(), c, *m, billNo, LedgerOpeningPosting(), &row), qPrintable(ctx().messages.lastText()));
        const KdRecordsetPtr head = db().OpenRecordset(QStringLiteral("SELECT * FROM SaleBillVouch"));
        QCOMPARE(head->RecordCount(), 1);
        QCOMPARE(QStringList({head->Text(QStringLiteral("cVouchType")), head->Text(QStringLiteral("cSBVCode")),
                              head->Text(QStringLiteral("cVerifier")), head->Text(QStringLiteral("cMaker")),
                              head->Text(QStringLiteral("cChecker"))}),
                 (QStringList{"26", "S001", "张三", "张三", "张三"}));
        QCOMPARE(head->Int(QStringLiteral("bFirst")), 1);
        QCOMPARE(head->Int(QStringLiteral("bReturnFlag")), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM SaleBillVouchs WHERE iNatSum = 1170000 AND AutoID IS NOT NULL"_qs), 1);
        // One opening row on the receivables side, holding the 117 as a debit. The saved list row
        // equals the stored one for customer C01.
        const KdRecordsetPtr opening = db().OpenRecordset(QStringLiteral("SELECT * FROM Ap_Detail"));
        QCOMPARE(opening->RecordCount(), 1);
        QCOMPARE(opening->Text(QStringLiteral("cFlag")), QStringLiteral("AR"));
        QCOMPARE(opening->Amount(QStringLiteral("iDAmount")), Money::fromString(QStringLiteral("117")));
        QCOMPARE(row.row.direction, QStringLiteral("借"));
        QCOMPARE(row.row.amount, Money::fromString(QStringLiteral("117")));
        QVERIFY(SameListedBalance(row.row, listed(u"26"_s, u"S001"_s, u"C01"_s)));
        // Watched before deleting, because the delete needs the hold of the shown document.
        c.held = WatchShownOpening(ctx(), c, *m);
        QVERIFY(DeleteBeginVouch(ctx(), c, *m, LedgerOpeningPosting(), [](const QString &) { return true; }));
        QCOMPARE(count(u"SELECT COUNT(*) FROM SaleBillVouch"_qs) + count(u"SELECT COUNT(*) FROM Ap_Detail"_qs), 0);
    }

    // The header rate shows as many decimals as its currency keeps, on a
    // currency typed and on a foreign sales invoice as it is loaded.
    void rateDecimalsFollowTheCurrency()
    {
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4), ('日元', 'JPY', 0, 6) ON CONFLICT DO NOTHING"));
        auto m = model(QStringLiteral("01"));
        m->AddNewVouch(0);
        OpeningCard c = card("01", true, QStringLiteral("x"));
        KdBillNo billNo(db());
        // The rate cell takes the decimals that foreigncurrency keeps for the typed currency: 4
        // and 6.
        for (const auto &[currency, decimals] : {std::pair{u"美元"_s, 4}, std::pair{u"日元"_s, 6}}) {
            QString text = currency;
            QVERIFY(OpeningCellCheck(ctx(), c, *m, billNo, QStringLiteral("cExch_NameT"), text, 0));
            QCOMPARE(m->ItemDecimals(QStringLiteral("cExchRateT")), decimals);
        }
        m->CancelEdit();

        // The second half works on the receivables side: a loaded foreign sales invoice shows its
        // rate with the currency's 4 decimals.
        ReceivablesSide ar(m_a->values);
        auto sale = model(QStringLiteral("26"));
        newSaleInvoice(*sale, QStringLiteral("美元"), "7");
        OpeningCard saleCard = card("26", true, QStringLiteral("x"));
        ApplyOpeningFieldState(ctx(), saleCard, *sale);
        QCOMPARE(sale->ItemDecimals(QStringLiteral("iExchRateT")), 4);
        sale->CancelEdit();
    }

    // A foreign sales invoice: its local cells at the header rate, and back
    // from local cells typed.
    void saleInvoiceCurrencies()
    {
        ReceivablesSide ar(m_a->values);
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4) ON CONFLICT DO NOTHING"));
        auto m = model(QStringLiteral("26"));
        newSaleInvoice(*m, QStringLiteral("美元"), "7");
        VoucherModelDocument doc(*m);
        // Worked at rate 7: 100 × 7 = 700.00, 117 × 7 = 819.00, and the unit price 10 × 7 = 70.00.
        ConvertRowToLocal(ctx(), card("26"), doc, 1);
        QCOMPARE(m->ItemValue(QStringLiteral("iNatMoneyB"), 1), QStringLiteral("700.00"));
        QCOMPARE(m->ItemValue(QStringLiteral("iNatSumB"), 1), QStringLiteral("819.00"));
        QCOMPARE(m->ItemValue(QStringLiteral("iNatUnitPriceB"), 1), QStringLiteral("70.00"));
        // Local money and tax typed: the sum and the foreign cells follow.
        fill(*m, {"iNatMoneyB=140.00", "iNatTaxB=23.80"}, 1);
        // Worked: 140.00 + 23.80 = 163.80 local. Back at rate 7 that is 20.00 money and 3.40 tax,
        // 23.40 in all, and 23.40 / 10 = 2.34 per unit.
        RecalcFromLocal(ctx(), card("26"), doc, 1);
        QCOMPARE(m->ItemValue(QStringLiteral("iNatSumB"), 1), QStringLiteral("163.80"));
        QCOMPARE(m->ItemValue(QStringLiteral("iMoneyB"), 1), QStringLiteral("20.00"));
        QCOMPARE(m->ItemValue(QStringLiteral("iTaxB"), 1), QStringLiteral("3.40"));
        QCOMPARE(m->ItemValue(QStringLiteral("iSumB"), 1), QStringLiteral("23.40"));
        QCOMPARE(m->ItemValue(QStringLiteral("iTaxUnitPriceB"), 1), QStringLiteral("2.34"));
        // A purchase line holds none of these cells: nothing changes.
        auto p = model(QStringLiteral("01"));
        p->AddNewVouch(0);
        fill(*p, {"iSumB=5.00"}, p->AddLine());
        VoucherModelDocument pdoc(*p);
        // A purchase line holds none of these cells, so its typed iSumB stays 5.00.
        RecalcFromLocal(ctx(), card("01"), pdoc, 1);
        QCOMPARE(p->ItemValue(QStringLiteral("iSumB"), 1), QStringLiteral("5.00"));
        m->CancelEdit();
        p->CancelEdit();
    }

    // After the first month is closed nothing is added, changed or deleted.
    void firstMonthClosed()
    {
        auto m = model(QStringLiteral("02"));
        m->AddNewVouch(0);
        VoucherModelDocument doc(*m);
        // closed by another user after this card was opened: the session's own values still say open
        db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 1)"), {m_a->values.iStartMonth});
        // The check reads the closing from the database and refuses with the closed message; once
        // the row is deleted it passes again.
        QVERIFY(!OpeningIsCanEdit(ctx(), card("02"), doc, true));
        QVERIFY(ctx().messages.lastText().contains(QStringLiteral("不能对期初余额进行增删改")));
        db().Execute(QStringLiteral("DELETE FROM GL_mend"));
        QVERIFY(OpeningIsCanEdit(ctx(), card("02"), doc, true));
        m->CancelEdit();
    }

    // Another user closes the first month while this card saves what it
    // began before the close: refused under the posting lock, nothing
    // written.
    void firstMonthClosedWhileSaving()
    {
        auto m = model(QStringLiteral("02"));
        newInvoice(*m, QStringLiteral("02"), QStringLiteral("F009"));
        KdBillNo billNo(db());
        // F009 is saved before the close, so exactly one stored invoice is expected at the end.
        QVERIFY(SaveBeginVouch(ctx(), card("02"), *m, billNo, posting()));
        newInvoice(*m);
        // An open closing row for the start month, which closeWhileSaving then closes from session
        // B.
        db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 0)"), {m_a->values.iStartMonth});
        bool saved = true;
        // Session B closes the start month while session A's save runs; the save must see the
        // close and write nothing.
        closeWhileSaving(m_b->ctx, ctx(), QStringLiteral("AP"), m_a->values.iStartMonth,
                         [&] { saved = SaveBeginVouch(ctx(), card("02"), *m, billNo, posting()); });
        QVERIFY(!saved);
        QVERIFY(ctx().messages.lastText().contains(QStringLiteral("不能对期初余额进行增删改")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch")), 1);
        m->CancelEdit();
        db().Execute(QStringLiteral("DELETE FROM GL_mend"));
    }

    // A change relies on the lock it took when it began: the clerk's
    // session cleared as dead meanwhile and the document changed by another
    // clerk, or the document processed (a payment settled against it) while
    // the card was open. A deletion's question waits with no lock held: two
    // healthy clerks, the other one changes the document (and may keep its
    // lock) or it is processed while the question waits. Refused with
    // nothing written; a changed card keeps what was typed; the other
    // clerk's change stands.
    void heldSinceBegun_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("road");        // change, delete
        QTest::addColumn<QString>("meanwhile");   // change (after the session was cleared), processed
        QTest::addColumn<bool>("stillHeld");      // the other clerk still holds the lock
        QTest::newRow("invoice change, changed, lock held") << "02" << "change" << "change" << true;
        QTest::newRow("invoice change, changed") << "02" << "change" << "change" << false;
        QTest::newRow("invoice change, processed") << "02" << "change" << "processed" << false;
        QTest::newRow("invoice delete, changed") << "02" << "delete" << "change" << false;
        QTest::newRow("invoice delete, changed, lock held") << "02" << "delete" << "change" << true;
        QTest::newRow("invoice delete, processed") << "02" << "delete" << "processed" << false;
        QTest::newRow("AR sales invoice change, changed") << "26" << "change" << "change" << false;
        QTest::newRow("estimate change, changed") << "80" << "change" << "change" << false;
        QTest::newRow("estimate change, processed") << "80" << "change" << "processed" << false;
        QTest::newRow("estimate delete, changed, lock held") << "80" << "delete" << "change" << true;
        QTest::newRow("estimate delete, changed") << "80" << "delete" << "change" << false;
    }
    void heldSinceBegun()
    {
        QFETCH(QString, type);
        QFETCH(QString, road);
        QFETCH(QString, meanwhile);
        QFETCH(bool, stillHeld);
        // An estimate has no model and goes through EstimatedPayables; a sales invoice moves both
        // sessions to the receivables side for the whole row.
        const bool estimate = type == QLatin1String("80");
        const bool sale = type == QLatin1String("26");
        // Held in optionals so that both restore their side flags when the test returns.
        std::optional<ReceivablesSide> arA, arB;
        if (sale) {
            arA.emplace(m_a->values);
            arB.emplace(m_b->values);
        }
        // The memo column differs between the sales and purchase templates. The other clerk writes
        // a memo to make its change visible in the store.
        const QString memoKey = sale ? u"cMemoT"_s : u"cPBVMemoT"_s;
        KdBillNo billNo(db()), billNoB(m_b->account);
        std::unique_ptr<VoucherModel> mine;
        if (!estimate)
            mine = model(type);
        QString number = u"F001"_s;
        EstimatedPayable entry;
        if (estimate) {
            entry.date = QDate(2025, 12, 20);
            entry.dwCode = u"V01"_s;
            entry.code = u"2202"_s;
            entry.currency = u"人民币"_s;
            entry.amount_f = entry.amount = m("1000");
            QVERIFY(EstimatedPayables::Save(ctx(), entry, true));
            // An estimate's number is the one its save assigned.
            number = entry.number;
        } else {
            if (sale) {
                newSaleInvoice(*mine);
                number = u"S001"_s;
            } else {
                newInvoice(*mine);
            }
            QVERIFY2(SaveBeginVouch(ctx(), card(type), *mine, billNo, posting()), qPrintable(ctx().messages.lastText()));
        }
        HeldDocument theirs;
        // On the change road, the other clerk's work starts by clearing session A as dead and ends
        // with beatAgain on A, so A's lock is lost meanwhile. On the delete road, A holds no lock
        // while the question waits.
        const bool cleared = road == QLatin1String("change");
        bool theirsSaved = false;
        // Either records a payment settled against the document on session A's side and returns,
        // or has session B watch, lock and save a change, then release the lock unless stillHeld.
        const auto otherClerksWork = [&] {
            if (meanwhile == QLatin1String("processed")) {
                db().Execute(u"INSERT INTO Ap_Detail (cFlag, cVouchType, cVouchID, cCoVouchType, cCoVouchID, cProcStyle,"
                             " iPeriod, iSignSeq) VALUES (?, '49', 'X1', ?, ?, 'HX', 1, 1)"_s,
                             {m_a->values.cFlag, type, number});
                return;
            }
            if (cleared)
                clearAsDead(*m_a, *m_b);
            if (estimate) {
                theirs = EstimatedPayables::Watch(m_b->ctx, number);
                EstimatedPayable changed = entry;
                changed.amount_f = changed.amount = m("600");
                // The && short-circuits, so B saves only when its lock was Held; theirsSaved
                // records whether B's change stood.
                theirsSaved = LockShownOpening(m_b->ctx, u"修改"_s, theirs) == OpeningHold::Held
                              && EstimatedPayables::Save(m_b->ctx, changed, false, theirs);
            } else {
                auto other = model(type, m_b.get());
                other->Refresh();
                OpeningCard c = card(type);
                c.cOldCode = number;
                c.held = WatchShownOpening(m_b->ctx, c, *other);
                // B's save runs only if this lock was Held, since the later && short-circuits.
                const bool locked = LockBeginVouch(m_b->ctx, c, *other, u"修改"_s, c.held) == OpeningHold::Held;
                theirs = c.held;
                other->SetEditState(VoucherModel::Change);
                other->SetItemValue(memoKey, u"李四改"_s);
                theirsSaved = locked && SaveBeginVouch(m_b->ctx, c, *other, billNoB, posting());
            }
            if (!stillHeld)
                UnLockVouchID(m_b->ctx, type, theirs.id());
            if (cleared)
                beatAgain(*m_a);
        };
        // Runs the other clerk's work inside the delete's question, so it happens while the
        // question waits, then answers Yes.
        const auto yes = [&](const QString &) {
            otherClerksWork();
            return true;
        };
        m_posted.clear();
        // Change road for an estimate: A watches and locks, the other clerk works, and A's save of
        // 500 with its own hold is refused.
        if (road == QLatin1String("change") && estimate) {
            HeldDocument held = EstimatedPayables::Watch(ctx(), number);
            QCOMPARE(LockShownOpening(ctx(), u"修改"_s, held), OpeningHold::Held);
            otherClerksWork();
            EstimatedPayable typed = entry;
            typed.amount_f = typed.amount = m("500");
            QVERIFY(!EstimatedPayables::Save(ctx(), typed, false, held));
        } else if (road == QLatin1String("change")) {
            OpeningCard c = card(type);
            c.cOldCode = number;
            c.held = WatchShownOpening(ctx(), c, *mine);
            QCOMPARE(LockBeginVouch(ctx(), c, *mine, u"修改"_s, c.held), OpeningHold::Held);
            mine->SetEditState(VoucherModel::Change);
            otherClerksWork();
            mine->SetItemValue(memoKey, u"张三改"_s);
            QVERIFY(!SaveBeginVouch(ctx(), c, *mine, billNo, posting()));
            // the card goes on with what was typed
            QCOMPARE(mine->EditState(), int(VoucherModel::Change));
            QCOMPARE(mine->ItemValue(memoKey), u"张三改"_s);
            mine->CancelEdit();
        } else if (estimate) {
            // changed while asked: the window shows it anew
            const bool shownAnew = meanwhile == QLatin1String("change") && !stillHeld;
            // Kept, except Changed when the other clerk changed the entry and released its lock.
            QCOMPARE(DeleteEstimatedPayable(ctx(), EstimatedPayables::Watch(ctx(), number), yes),
                     shownAnew ? OpeningListDelete::Changed : OpeningListDelete::Kept);
        } else {
            // Card delete road: the card is watched before the question, and the delete is
            // refused.
            OpeningCard shown = shownCard(type, *mine);
            QVERIFY(!DeleteBeginVouch(ctx(), shown, *mine, posting(), yes));
        }
        // B's change is expected to stand exactly when the meanwhile work is a change.
        const bool changed = meanwhile == QLatin1String("change");
        // the other clerk is never kept waiting by the question
        QCOMPARE(theirsSaved, changed);
        // Message priority: processing first, then B still holding the lock (naming B's user),
        // then the lost lock on the change road, and otherwise changed-since-shown.
        const QString expected = meanwhile == QLatin1String("processed") ? OpeningSaveText::Processed
                                 : stillHeld ? BusyRefusal(OpeningSaveText::Locked, u"李四：修改"_s)
                                 : cleared   ? kLockLostText
                                             : HeldDocument::changedSinceShownText();
        QCOMPARE(ctx().messages.lastText(), expected);
        // the other clerk's change only
        const QString doc = type + u' ' + number;
        const QStringList theirsPosted{u"-"_s + doc, u"+"_s + doc};
        // Only B's removal and rewrite are posted for card documents. Estimates post nothing, and
        // A's refused attempt posted nothing.
        QCOMPARE(m_posted, changed && !estimate ? theirsPosted : QStringList());
        if (estimate) {
            // The estimate's opening row holds B's 600 only if B's change stood, otherwise the
            // saved 1000; for invoices the memo is B's text or empty.
            QCOMPARE(Money::fromVariant(db().Scalar(u"SELECT iCAmount FROM Ap_Detail WHERE cVouchType = '80'"
                                                    " AND iSignSeq = 0"_s)),
                     m(changed ? "600" : "1000"));
        } else {
            const QString memo = db().Scalar(sale ? u"SELECT cMemo FROM SaleBillVouch"_s
                                                  : u"SELECT cPBVMemo FROM PurBillVouch"_s)
                                     .toString();
            QCOMPARE(memo, changed ? u"李四改"_s : QString());
        }
        // Releases B's kept lock, drops session A's leftover locks and clears both sessions'
        // messages, so cleanup and the next row start clean.
        if (stillHeld)
            UnLockVouchID(m_b->ctx, type, theirs.id());
        DropLocksOfRevivedSession(ctx());
        ctx().messages.takeAll();
        m_b->ctx.messages.takeAll();
    }

    // A change or a delete carries the hold of the document shown, taken
    // when it was shown; without it, or with another document's, it is
    // refused with nothing written, whoever calls.
    void refusedWithoutTheShownHold_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("card change, another document's hold") << u"card change"_s;
        QTest::newRow("card delete, nothing watched") << u"card delete"_s;
        QTest::newRow("estimate change, another entry's hold") << u"estimate change"_s;
        QTest::newRow("estimate delete, nothing watched") << u"estimate delete"_s;
    }
    void refusedWithoutTheShownHold()
    {
        QFETCH(QString, road);
        const auto yes = [](const QString &) { return true; };
        // Counts invoices with no memo; both saved invoices keep it empty when every write is
        // refused.
        const QString stored = u"SELECT COUNT(*) FROM PurBillVouch WHERE cPBVMemo IS NULL"_s;
        if (road.startsWith(u"card"_s)) {
            KdBillNo billNo(db());
            auto other = model(u"02"_s);
            newInvoice(*other, u"02"_s, u"F002"_s);
            QVERIFY(SaveBeginVouch(ctx(), card(u"02"_s), *other, billNo, posting()));
            auto m = model(u"02"_s);
            newInvoice(*m);
            QVERIFY(SaveBeginVouch(ctx(), card(u"02"_s), *m, billNo, posting()));
            if (road == u"card delete"_s) {
                // A card that watched nothing carries an empty hold, and its delete is refused.
                OpeningCard unwatched = card(u"02"_s);
                QVERIFY(!DeleteBeginVouch(ctx(), unwatched, *m, posting(), yes));
            } else {
                // F002 shown and locked, F001 written with its hold
                OpeningCard theirs = shownCard(u"02"_s, *other);
                QCOMPARE(LockBeginVouch(ctx(), theirs, *other, u"修改"_s, theirs.held), OpeningHold::Held);
                OpeningCard c = card(u"02"_s);
                c.cOldCode = u"F001"_s;
                // F001 saved with F002's hold is refused, and its memo is not written.
                c.held = theirs.held;
                m->SetEditState(VoucherModel::Change);
                m->SetItemValue(u"cPBVMemoT"_s, u"无凭改"_s);
                QVERIFY(!SaveBeginVouch(ctx(), c, *m, billNo, posting()));
                m->CancelEdit();
                // Releases the F002 lock taken above.
                UnLockVouchID(ctx(), u"02"_s, theirs.held.id());
            }
            QCOMPARE(count(stored), 2);
        } else {
            EstimatedPayable entry, second;
            entry.date = QDate(2025, 12, 20);
            entry.dwCode = u"V01"_s;
            entry.code = u"2202"_s;
            entry.currency = u"人民币"_s;
            entry.amount_f = entry.amount = m("1000");
            // Same content saved twice, so the second entry gets its own number.
            second = entry;
            QVERIFY(EstimatedPayables::Save(ctx(), entry, true));
            QVERIFY(EstimatedPayables::Save(ctx(), second, true));
            if (road == u"estimate delete"_s) {
                // An empty HeldDocument keeps the entry.
                QCOMPARE(DeleteEstimatedPayable(ctx(), HeldDocument(), yes), OpeningListDelete::Kept);
            } else {
                // The second entry's hold is used to save the first entry; the save is refused.
                HeldDocument held = EstimatedPayables::Watch(ctx(), second.number);
                QCOMPARE(LockShownOpening(ctx(), u"修改"_s, held), OpeningHold::Held);
                EstimatedPayable typed = entry;
                typed.amount_f = typed.amount = m("500");
                QVERIFY(!EstimatedPayables::Save(ctx(), typed, false, held));
                EstimatedPayables::Unlock(ctx(), second.number);
            }
            QCOMPARE(count(u"SELECT COUNT(*) FROM Ap_Detail WHERE cVouchType = '80' AND iCAmount = 10000000"_s), 2);
        }
        // Every road ends with the lost-lock text and no lock left in LockVouch.
        QCOMPARE(ctx().messages.lastText(), kLockLostText);
        QCOMPARE(count(u"SELECT COUNT(*) FROM LockVouch"_s), 0);
        ctx().messages.takeAll();
    }
};

QELMAR_TEST_MAIN(TestOpeningCard)
#include "tst_db_openingcard.moc"
