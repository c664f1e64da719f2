/*
 * Builds a complete demonstration account with a first quarter of payables business already in it,
 * then registers that account in the system database. createAccountData works on the account
 * database in a single transaction: it creates the schema, fills the archives, starts the payables
 * side and records start dates for the inventory and receivables sides. It then writes purchase
 * invoices and payable documents, posts the audited ones in date order through the posting engine,
 * and adds payments, a note, a vouchered month and receivables bad-debt data. The `filled` check
 * lets a rerun over an earlier interrupted attempt keep the archives it finds. DemoAccount::create
 * runs all of this first and only afterwards opens its own transaction on the system database to
 * add the account, its user and the user's rights.
 */
#include "db/demoaccount.h"

#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/demoledger.h"
#include "db/systemadmin.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/processnumbers.h"
#include "ledger/posting.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdidgen.h"
#include "platform/kdlogin.h"
#include "kit/money.h"
#include "kit/taskservice.h"

#include <QDate>
#include <algorithm>
#include <QStringList>
#include <QVariantList>

namespace {

// These exact strings are written as cexch_name into the chart, exchange rates, basic subjects,
// documents and the account registration, so every table that names a currency has to use the same
// text.
const QString HomeCurrency = QStringLiteral("人民币");
const QString Dollar = QStringLiteral("美元");

// Builds one parameterised INSERT with a "?" for each column and executes it once per row. Each
// row must hold as many values as there are columns, in the same order. For example, columns a,b
// give "INSERT INTO t (a, b) VALUES (?, ?)".
void insertRows(KdDatabase &db, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows)
{
    const QStringList marks(columns.size(), QStringLiteral("?"));
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (const QVariantList &row : rows)
        db.Execute(sql, row);
}

// Names are not trimmed, so the lists below are written without spaces after the commas. Empty
// pieces are dropped, so a trailing comma adds no column.
QStringList columns(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// An amount as it is bound to a money column.
QVariant yuan(const char *amount)
{
    // The amount reaches Money::fromString as text, so no double literal is involved at this step.
    return QVariant::fromValue(Money::fromString(QLatin1String(amount)));
}

// The rows with the same values appended to each.
QList<QVariantList> withTrailing(QList<QVariantList> rows, const QVariantList &tail)
{
    // The list is taken by value, so the caller's rows stay as they were. The tail's values fill
    // the last columns of the column list; for example, the 11 values of a vendor row plus
    // department and date give the 13 vendor columns.
    for (QVariantList &row : rows)
        row.append(tail);
    return rows;
}

// Codes follow a 4-2-2 pattern that matches their grades: 1002 is grade 1, 100201 is grade 2 and
// 22210101 is grade 3. A row is marked a leaf (bend 1) only when no longer code extends it, which
// is why 1002, 2202, 2221, 222101 and 6603 carry 0. Later code names subjects such as 1122, 1231,
// 1402, 2201, 220201, 220202 and 6701, so those codes must stay in this list.
void addChartOfAccounts(KdDatabase &db)
{
    const QString asset = QStringLiteral("资产"), debt = QStringLiteral("负债"), pl = QStringLiteral("损益");
    const QString amount = QStringLiteral("金额式"), foreign = QStringLiteral("外币金额式");
    const QString ap = QStringLiteral("AP"), ar = QStringLiteral("AR");
    // A default QVariant is bound as SQL NULL.
    const QVariant none;   // Null: no module, no currency
    // ccode, name, class, grade, debit, leaf, per customer, per vendor, module, currency, book
    const QList<QVariantList> rows = {
        {"1001", "库存现金", asset, 1, 1, 1, 0, 0, none, none, amount},
        {"1002", "银行存款", asset, 1, 1, 0, 0, 0, none, none, amount},
        {"100201", "工商银行", asset, 2, 1, 1, 0, 0, none, none, amount},
        {"100202", "中国银行美元户", asset, 2, 1, 1, 0, 0, none, Dollar, foreign},
        {"1121", "应收票据", asset, 1, 1, 1, 1, 0, ar, none, amount},
        {"1122", "应收账款", asset, 1, 1, 1, 1, 0, ar, none, amount},
        {"1123", "预付账款", asset, 1, 1, 1, 0, 1, ap, none, amount},
        {"1221", "其他应收款", asset, 1, 1, 1, 0, 0, none, none, amount},
        {"1231", "坏账准备", asset, 1, 0, 1, 0, 0, none, none, amount},
        {"1402", "在途物资", asset, 1, 1, 1, 0, 0, none, none, amount},
        {"1403", "原材料", asset, 1, 1, 1, 0, 0, none, none, amount},
        {"1405", "库存商品", asset, 1, 1, 1, 0, 0, none, none, amount},
        {"2201", "应付票据", debt, 1, 0, 1, 0, 1, ap, none, amount},
        {"2202", "应付账款", debt, 1, 0, 0, 0, 0, none, none, amount},
        {"220201", "人民币户", debt, 2, 0, 1, 0, 1, ap, none, amount},
        {"220202", "美元户", debt, 2, 0, 1, 0, 1, ap, Dollar, foreign},
        {"2203", "预收账款", debt, 1, 0, 1, 1, 0, ar, none, amount},
        {"2221", "应交税费", debt, 1, 0, 0, 0, 0, none, none, amount},
        {"222101", "应交增值税", debt, 2, 0, 0, 0, 0, none, none, amount},
        {"22210101", "进项税额", debt, 3, 1, 1, 0, 0, none, none, amount},
        {"22210102", "销项税额", debt, 3, 0, 1, 0, 0, none, none, amount},
        {"6001", "主营业务收入", pl, 1, 0, 1, 0, 0, none, none, amount},
        {"6401", "主营业务成本", pl, 1, 1, 1, 0, 0, none, none, amount},
        {"6603", "财务费用", pl, 1, 1, 0, 0, 0, none, none, amount},
        {"660301", "利息支出", pl, 2, 1, 1, 0, 0, none, none, amount},
        {"660302", "汇兑损益", pl, 2, 1, 1, 0, 0, none, none, amount},
        {"660303", "现金折扣", pl, 2, 1, 1, 0, 0, none, none, amount},
        {"660304", "手续费", pl, 2, 1, 1, 0, 0, none, none, amount},
        {"6701", "资产减值损失", pl, 1, 1, 1, 0, 0, none, none, amount},
    };
    // The column order here matches the order of the values in each row above.
    insertRows(db, QStringLiteral("code"),
               columns("ccode,ccode_name,cclass,igrade,bproperty,bend,bcus,bsup,cother,cexch_name,cbook_type"),
               rows);
}

// Month must be 1 to 12, since it indexes the array from month - 1. The currency table and the
// documents both read their rate here, so a document's rate always equals the rate stored for its
// month.
double dollarRate(int month)
{
    static const double rates[12] = {7.1250, 7.1380, 7.1420, 7.1310, 7.1190, 7.1260,
                                     7.1350, 7.1480, 7.1520, 7.1400, 7.1330, 7.1290};
    return rates[month - 1];
}

// The US dollar with a rate for every month of the year.
void addCurrencies(KdDatabase &db)
{
    // Only the dollar gets a row; the home currency is not listed in foreigncurrency.
    insertRows(db, QStringLiteral("foreigncurrency"),
               columns("cexch_name,cexch_code,bcal,idec,nerror,iotherused"),
               {{Dollar, "USD", 1, 4, 0.0001, 0}});
    // One row per period 1 to 12, each holding that month's rate from dollarRate.
    QList<QVariantList> rows;
    for (int period = 1; period <= 12; ++period)
        rows.append({Dollar, period, 1, dollarRate(period)});
    insertRows(db, QStringLiteral("exch"), columns("cexch_name,iPeriod,itype,nflat"), rows);
}

// Every class is a grade-1 leaf with a two-digit code. Vendors, customers and inventories refer to
// these codes, for example district "06" for the overseas partners.
void addClasses(KdDatabase &db)
{
    insertRows(db, QStringLiteral("VendorClass"), columns("cVCCode,cVCName,iVCGrade,bVCEnd"),
               {{"01", "原材料供应商", 1, 1}, {"02", "设备及配件供应商", 1, 1}, {"03", "服务供应商", 1, 1}});
    insertRows(db, QStringLiteral("CustomerClass"), columns("cCCCode,cCCName,iCCGrade,bCCEnd"),
               {{"01", "工程机械客户", 1, 1}, {"02", "电气设备客户", 1, 1}});
    insertRows(db, QStringLiteral("DistrictClass"), columns("cDCCode,cDCName,iDCGrade,bDCEnd"),
               {{"01", "华北", 1, 1}, {"02", "华东", 1, 1}, {"03", "华南", 1, 1},
                {"04", "华中", 1, 1}, {"05", "西南", 1, 1}, {"06", "港澳台及海外", 1, 1}});
    insertRows(db, QStringLiteral("InventoryClass"), columns("cInvCCode,cInvCName,iInvCGrade,bInvCEnd"),
               {{"01", "原材料", 1, 1}, {"02", "外购件", 1, 1}, {"03", "产成品", 1, 1}});
}

// Persons carry the code of their department. Vendors name purchasing persons 001 and 002 and
// customers name sales persons 003 and 004, so these codes have to exist before addVendors and
// addCustomers run.
void addOrganisation(KdDatabase &db)
{
    insertRows(db, QStringLiteral("Department"), columns("cDepCode,cDepName,iDepGrade,bDepEnd"),
               {{"01", "采购部", 1, 1}, {"02", "销售部", 1, 1}, {"03", "财务部", 1, 1}, {"04", "仓储部", 1, 1}});
    insertRows(db, QStringLiteral("Person"), columns("cPersonCode,cPersonName,cDepCode,cPersonProp"),
               {{"001", "张伟", "01", "采购员"}, {"002", "王芳", "01", "采购员"},
                {"003", "李强", "02", "业务员"}, {"004", "刘洋", "02", "业务员"},
                {"005", "陈静", "03", "会计"}, {"006", "赵敏", "04", "库管员"}});
}

// Settlement style "3" pays the invoices, "5" pays the advance, and setBasicSubjects maps style
// "6" to the notes subjects.
void addTerms(KdDatabase &db)
{
    insertRows(db, QStringLiteral("SettleStyle"), columns("cSSCode,cSSName,bSSFlag,iSSGrade,bSSEnd"),
               {{"1", "现金结算", 0, 1, 1}, {"2", "现金支票", 1, 1, 1}, {"3", "转账支票", 1, 1, 1},
                {"4", "银行汇票", 1, 1, 1}, {"5", "电汇", 0, 1, 1}, {"6", "商业汇票", 1, 1, 1}});
    // The credit days and the two discount day/rate pairs hold the same figures as each
    // condition's name; for example, "2/10,1/20,n/30" is 30 days with 10 days at 2.0 and 20 days
    // at 1.0.
    insertRows(db, QStringLiteral("PayCondition"),
               columns("cPayCode,cPayName,iPayCreDays,iPayFaDays1,iPayFaRate1,iPayFaDays2,iPayFaRate2"),
               {{"01", "2/10,1/20,n/30", 30, 10, 2.0, 20, 1.0},
                {"02", "n/30", 30, 0, 0.0, 0, 0.0},
                {"03", "n/60", 60, 0, 0.0, 0, 0.0}});
    // The aging intervals of both sides, the last one open-ended.
    for (const char *side : {"AP", "AR"})
        insertRows(db, QStringLiteral("Ap_BillAge"), columns("cNum,iCount,cDays,cFlag"),
                   {{"01", 30, "1-30", side}, {"02", 60, "31-60", side}, {"03", 90, "61-90", side},
                    {"04", 0, "91以上", side}});
    insertRows(db, QStringLiteral("PurchaseType"), columns("cPTCode,cPTName"),
               {{"01", "普通采购"}, {"02", "进口采购"}, {"03", "委外采购"}});
    insertRows(db, QStringLiteral("saletype"), columns("cSTCode,cSTName"),
               {{"01", "普通销售"}, {"02", "出口销售"}});
}

// The general ledger's voucher word the vouchers are made under.
void addVoucherWords(KdDatabase &db)
{
    // A single voucher word, with i_id 1.
    insertRows(db, QStringLiteral("dsign"), columns("cSign,ctext,i_id"), {{"记", "记账凭证", 1}});
}

// The start date is 1 May three years before the account year. Every vendor gets department "01"
// through withTrailing, and vendorOf later reads the department, person and pay condition back out
// of these rows for each document.
void addVendors(KdDatabase &db, int year)
{
    const QDate since(year - 3, 5, 1);
    // code, name, short name, class, district, person, terms, credit line, credit days, bank, account
    const QList<QVariantList> rows = {
        {"0001", "北京华冶钢铁贸易有限公司", "华冶钢贸", "01", "01", "001", "01", 500000.0, 30, "工商银行北京朝阳支行", "0200001109200011234"},
        {"0002", "天津滨海铝业有限公司", "滨海铝业", "01", "01", "001", "02", 300000.0, 30, "建设银行天津滨海支行", "12001650500052500123"},
        {"0003", "上海申达精密紧固件厂", "申达紧固件", "02", "02", "002", "02", 100000.0, 30, "交通银行上海浦东分行", "31006658001800123456"},
        {"0004", "常州恒力电机制造有限公司", "恒力电机", "02", "02", "002", "01", 800000.0, 30, "农业银行常州分行", "10605101040012345"},
        {"0005", "宁波甬兴电子元件有限公司", "甬兴电子", "02", "02", "002", "03", 200000.0, 60, "宁波银行江东支行", "51010122000123456"},
        {"0006", "广州南粤包装材料有限公司", "南粤包装", "01", "03", "001", "02", 50000.0, 30, "广发银行广州分行", "137001512010012345"},
        {"0007", "深圳华拓控制技术有限公司", "华拓控制", "02", "03", "002", "03", 600000.0, 60, "招商银行深圳科技园支行", "755912345610801"},
        {"0008", "唐山通达物流有限公司", "通达物流", "03", "01", "001", "02", 80000.0, 30, "河北银行唐山分行", "0123456789012345"},
        {"0009", "美国联合机械公司", "联合机械", "02", "06", "002", "03", 1000000.0, 60, "中国银行上海分行", "4563612345678901"},
        {"0010", "青岛海丰橡胶制品厂", "海丰橡胶", "01", "02", "001", "01", 150000.0, 30, "青岛银行市南支行", "802390200123456"},
    };
    insertRows(db, QStringLiteral("Vendor"),
               columns("cVenCode,cVenName,cVenAbbName,cVCCode,cDCCode,cVenPPerson,cVenPayCond,iVenCreLine,"
                       "iVenCreDate,cVenBank,cVenAccount,cVenDepart,dVenDevDate"),
               withTrailing(rows, {QStringLiteral("01"), since}));
}

// Built like the vendors but without bank columns. Every customer gets department "02" and a start
// date of 1 March two years before the account year.
void addCustomers(KdDatabase &db, int year)
{
    const QDate since(year - 2, 3, 1);
    const QList<QVariantList> rows = {
        {"0001", "北京京城建设机械有限公司", "京城建机", "01", "01", "003", "02", 600000.0, 30},
        {"0002", "天津港联装卸设备有限公司", "港联设备", "01", "01", "003", "02", 400000.0, 30},
        {"0003", "上海浦江工程机械有限公司", "浦江工机", "01", "02", "003", "01", 800000.0, 30},
        {"0004", "南京金陵重工有限公司", "金陵重工", "01", "02", "004", "03", 1000000.0, 60},
        {"0005", "杭州西子自动化设备有限公司", "西子自动化", "02", "02", "004", "02", 300000.0, 30},
        {"0006", "广州珠江电器有限公司", "珠江电器", "02", "03", "004", "02", 250000.0, 30},
        {"0007", "深圳前海智能科技有限公司", "前海智能", "02", "03", "004", "03", 500000.0, 60},
        {"0008", "成都天府机电有限公司", "天府机电", "01", "05", "003", "02", 200000.0, 30},
        {"0009", "武汉江城机电设备有限公司", "江城机电", "01", "04", "003", "02", 350000.0, 30},
        {"0010", "香港东方贸易有限公司", "东方贸易", "02", "06", "004", "03", 700000.0, 60},
    };
    insertRows(db, QStringLiteral("Customer"),
               columns("cCusCode,cCusName,cCusAbbName,cCCCode,cDCCode,cCusPPerson,cCusPayCond,iCusCreLine,"
                       "iCusCreDate,cCusDepart,dCusDevDate"),
               withTrailing(rows, {QStringLiteral("02"), since}));
}

// Each code is its two-digit class followed by four digits, and the tax rate of 13 matches the 13
// % used on the invoices.
void addInventories(KdDatabase &db)
{
    insertRows(db, QStringLiteral("Inventory"),
               columns("cInvCode,cInvName,cInvCCode,cInvStd,cInvM_Unit,iTaxRate,iInvSCost,iInvSPrice"),
               {{"010001", "热轧钢板", "01", "Q235 6mm", "吨", 13, yuan("4100"), yuan("4200")},
                {"010002", "铝合金型材", "01", "6063-T5", "吨", 13, yuan("18000"), yuan("18500")},
                {"010003", "橡胶密封圈", "01", "Φ50", "个", 13, yuan("2.2"), yuan("2.5")},
                {"020001", "高强度螺栓", "02", "M16×60 10.9级", "套", 13, yuan("1.6"), yuan("1.8")},
                {"020002", "三相异步电机", "02", "Y2-132M-4 7.5kW", "台", 13, yuan("2450"), yuan("2600")},
                {"020003", "可编程控制器", "02", "CPU 1214C", "台", 13, yuan("3600"), yuan("3800")},
                {"030001", "数控等离子切割机", "03", "CNC-2060", "台", 13, yuan("98000"), yuan("128000")},
                {"030002", "自动化装配线", "03", "ZP-40", "套", 13, yuan("430000"), yuan("560000")}});
}

// The payables side's basic subjects.
void setBasicSubjects(KdDatabase &db)
{
    // Each entry is {cNum, subject, currency}. The UPDATE binds these as subject, currency, cNum,
    // so at(1), at(2), at(0). An UPDATE that matches no row changes nothing, so a cNum without an
    // existing row is skipped without an error; createAccountData calls this only after
    // AccountSetup::enable.
    const QList<QVariantList> settings = {
        {"01", "660303", HomeCurrency}, {"02", "660302", HomeCurrency},
        {"03", "660301", HomeCurrency}, {"04", "660304", HomeCurrency},
        {"21", "1402", HomeCurrency}, {"22", "22210101", HomeCurrency},
        {"31", "220201", HomeCurrency}, {"32", "220202", Dollar},
        {"41", "1123", HomeCurrency}, {"06", "2201", HomeCurrency}, {"07", "2201", HomeCurrency},
    };
    for (const QVariantList &setting : settings) {
        db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cApCode = ?, cApCodeName = ? WHERE cNum = ?"),
                   {setting.at(1), setting.at(2), setting.at(0)});
    }
    // The subject of each settlement style, so that a payment's voucher has
    // its counter line: cash, the bank (its dollar account for dollars), and
    // the notes subject of each side for a commercial draft.
    QList<QVariantList> styles;
    // Each side gets 10 rows (cash, four bank styles in two currencies, and the draft), so 20 rows
    // in all. For style "6", AP maps to 2201 and AR maps to 1121.
    for (const char *side : {"AP", "AR"}) {
        const bool ap = QLatin1String(side) == QLatin1String("AP");
        styles.append({"1", HomeCurrency, "1001", side});
        for (const char *bank : {"2", "3", "4", "5"}) {
            styles.append({bank, HomeCurrency, "100201", side});
            styles.append({bank, Dollar, "100202", side});
        }
        styles.append({"6", HomeCurrency, ap ? "2201" : "1121", side});
    }
    insertRows(db, QStringLiteral("Ap_SStyleCode"), columns("cSettleStyle,cexch_name,cCode,cFlag"), styles);
}

// The account is made before anyone can log in to it: every named lock is
// this run's own.
class SoleCreator : public TaskService
{
public:
    // Grants every lock that is asked for and reports success, without looking at the name or the
    // numbers.
    bool TaskExec(const QString &, int, int, bool &granted) override
    {
        granted = true;
        return true;
    }
    QString ErrMsg() const override { return {}; }
    // Every lock is reported as still held, so no posting step finds that its lock has been lost.
    bool StillHolds(const QString &) override { return true; }
};

// Written as the maker or operator on every demo document. create adds a user with the same text
// as its name.
const QString DemoUserName = QStringLiteral("演示用户");

struct DemoLine
{
    const char *inventory;
    double quantity;
    // Given as text so that it goes through Money::fromString rather than a double.
    const char *price;          // unit price without tax, document currency
};

// Month and day fall in the account year. `dollar` picks the currency and that month's rate, and
// `audited` decides whether the invoice is posted or left waiting.
struct DemoInvoice
{
    int month, day;
    const char *vendor;
    bool dollar;
    bool audited;
    QList<DemoLine> lines;
};

// A payable document with one line. The header goes to 220201 or 220202 depending on the currency,
// and the line goes to `subject`.
struct DemoVouch
{
    int month, day;
    const char *vendor;
    bool dollar;
    bool audited;
    const char *amount;         // document currency
    const char *subject;        // the line's debit subject
    const char *digest;
};

// Wraps a Money so it can be bound as a parameter.
QVariant moneyOf(Money amount)
{
    return QVariant::fromValue(amount);
}

// Special VAT invoices at 13 %: amount, tax and total per line, in the
// document currency and in yuan at the month's rate.
QString addDemoInvoice(KdDatabase &db, KdBillNoDb &numbers, int year, const DemoInvoice &inv,
                       const QString &department, const QString &person, const QString &payCode)
{
    // Type "01" is used both for the number sequence and as the bill type stored in the header. An
    // empty number stops the build with the numbering's error, before anything is written.
    const QString type = QStringLiteral("01");
    const QString number = numbers.GetNextNumber(type, true);
    if (number.isEmpty())
        throw KdError(numbers.ErrText());
    // A rate of 1.0 makes the yuan figures equal to the document-currency figures for
    // home-currency invoices.
    const double rate = inv.dollar ? dollarRate(inv.month) : 1.0;
    qint64 head = 0;
    // The header and its lines draw ids from separate sequences, "PurBill" and "PurBills", and
    // each line stores its header's id in PBVID.
    KdIdGen::GetId(db, QStringLiteral("PurBill"), 1, head);
    const QDate date(year, inv.month, inv.day);
    // The vendor code is bound to both cUnitCode and cVenCode. Department, person and pay
    // condition come from the vendor's archive row.
    db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                              " cDepCode, cPersonCode, cexch_name, cExchRate, cPayCode, bNegative, iPBVTaxRate,"
                              " cPBVMaker, bFirst, cPBVMemo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 13, ?, 0, ?)"),
               {head, type, number, date, QLatin1String(inv.vendor), QLatin1String(inv.vendor), department, person,
                inv.dollar ? Dollar : HomeCurrency, rate, payCode, DemoUserName, QStringLiteral("采购发票")});
    for (const DemoLine &l : inv.lines) {
        qint64 id = 0;
        KdIdGen::GetId(db, QStringLiteral("PurBills"), 1, id);
        const Money price = Money::fromString(QLatin1String(l.price));
        // Each figure is rounded to 2 places before the next one uses it. For example, 20 × 4100
        // gives 82000.00, tax 10660.00 and total 92660, which is the amount the first payment
        // settles in full. Local tax is the rounded document tax times the rate, not local amount
        // × 0.13, so the two can differ by a cent. The local unit cost is price × rate and is left
        // unrounded.
        const Money amount = price.multipliedBy(l.quantity).rounded(2);
        const Money tax = amount.multipliedBy(0.13).rounded(2);
        const Money localAmount = amount.multipliedBy(rate).rounded(2);
        const Money localTax = tax.multipliedBy(rate).rounded(2);
        db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney,"
                                  " iOriTaxPrice, iOriSum, iCost, iMoney, iTaxPrice, iSum, iTaxRate, iOriTotal, iTotal)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 13, 0, 0)"),
                   {id, head, QLatin1String(l.inventory), l.quantity, moneyOf(price), moneyOf(amount), moneyOf(tax),
                    moneyOf(amount + tax), moneyOf(price.multipliedBy(rate)), moneyOf(localAmount),
                    moneyOf(localTax), moneyOf(localAmount + localTax)});
    }
    return number;
}

QString addDemoVouch(KdDatabase &db, KdBillNoDb &numbers, int year, const DemoVouch &v, const QString &department,
                     const QString &person)
{
    // The link is type plus number, and it ties the header to its line in Ap_Vouchs. A dollar
    // document of 850 in January becomes 850 × 7.1250 = 6056.25 yuan.
    const QString type = QStringLiteral("P0");
    const QString number = numbers.GetNextNumber(type, true);
    if (number.isEmpty())
        throw KdError(numbers.ErrText());
    const double rate = v.dollar ? dollarRate(v.month) : 1.0;
    const Money amount_f = Money::fromString(QLatin1String(v.amount));
    const Money amount = amount_f.multipliedBy(rate).rounded(2);
    const QString currency = v.dollar ? Dollar : HomeCurrency;
    const QString link = type + number;
    const QString digest = QString::fromUtf8(v.digest);
    // The header is bound with bD_C 0 on the payables subject, and the same amounts are bound to
    // the iRAmount columns as to the iAmount columns.
    db.Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cDeptCode, cPerson,"
                              " cDigest, cCode, cexch_name, iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f,"
                              " iRAmount, iRAmount_s, cOperator, cFlag, bStartFlag)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?, ?, 0, ?, 'AP', 0)"),
               {link, type, number, QDate(year, v.month, v.day), QLatin1String(v.vendor), department, person, digest,
                v.dollar ? QStringLiteral("220202") : QStringLiteral("220201"), currency, rate, moneyOf(amount_f),
                moneyOf(amount), moneyOf(amount_f), moneyOf(amount), DemoUserName});
    // The single line takes the opposite direction (bD_C 1) on the debit subject, with the same
    // amounts as the header.
    db.Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f, iAmount,"
                              " cDwCode, cDeptCode, cPerson, cDigest) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {link, QLatin1String(v.subject), currency, rate, moneyOf(amount_f), moneyOf(amount),
                QLatin1String(v.vendor), department, person, digest});
    return number;
}

// Payments in each month, written off in full and in part, an advance
// booked as a prepayment, a note, and the first month vouchered (the
// account asks for every voucher before a month is closed).
void addDemoSettlements(EngineContext &ctx, KdBillNoDb &numbers, int year)
{
    // Finds an invoice by vendor and date. Every vendor has at most one invoice on any date in
    // addDemoDocuments, so the pair names exactly one invoice.
    const QString invoiceOf = QStringLiteral("SELECT cPBVCode FROM PurBillVouch WHERE cVenCode = ? AND dPBVDate = ?");
    const auto invoice = [&](const char *vendor, int month, int day) {
        return ctx.db.Scalar(invoiceOf, {QLatin1String(vendor), QDate(year, month, day)}).toString();
    };
    // Every payment here uses settlement style "3" and writes off the given amount against the
    // invoice that vendor issued on the given date.
    const auto paid = [&](int month, int day, const char *vendor, const char *amount, int invoiceMonth,
                          int invoiceDay) {
        const QDate date(year, month, day);
        const QString payment = DemoLedger::addPayment(ctx, numbers, date, QLatin1String(vendor), amount,
                                                       QStringLiteral("3"), QStringLiteral("支付货款"));
        DemoLedger::writeOff(ctx, payment, date, QLatin1String(vendor), invoice(vendor, invoiceMonth, invoiceDay),
                             QDate(year, invoiceMonth, invoiceDay), amount);
    };
    paid(1, 20, "0001", "92660", 1, 8);         // the invoice of 1-08 in full
    // The invoice of 1-15 totals 12 × 2450 + 500 × 1.6 = 30200 plus 3926 tax, which is 34126, so
    // 20000 leaves part of it open.
    paid(2, 15, "0004", "20000", 1, 15);        // part of the invoice of 1-15
    // The invoice of 2-05 totals 54000 plus 7020 tax, which is 61020, so 30000 settles only part
    // of it.
    paid(3, 18, "0002", "30000", 2, 5);         // part of the invoice of 2-05
    // The advance goes through writeOff without an invoice, and is paid with style "5".
    const QDate advance(year, 3, 8);
    DemoLedger::writeOff(ctx,
                         DemoLedger::addPayment(ctx, numbers, advance, QStringLiteral("0007"), "15000",
                                                QStringLiteral("5"), QStringLiteral("预付设备款")),
                         advance, QStringLiteral("0007"));
    // A note of 4400 for vendor 0010, numbered YC0001.
    DemoLedger::addNote(ctx, QDate(year, 3, 21), QStringLiteral("0010"), "4400", QStringLiteral("YC0001"));
    // This has to come after the payments above and after the posting in addDemoDocuments, so that
    // month 1's documents are there to be vouchered.
    DemoLedger::voucherMonth(ctx, year, 1);
}

// The customers' side of the bad debts: two receivable documents open on
// the receivables side after the vouchered first month, a receipt that may come back as a bad debt, and
// the provision record of the balance method at 0.5 %.
void addDemoBadDebts(EngineContext &ctx, int year)
{
    // The session's side is switched to "AR" for the receivables documents and set back to the
    // saved value at the end of the function.
    SessionContext &values = const_cast<SessionContext &>(ctx.values());
    const QString side = std::exchange(values.cFlag, QStringLiteral("AR"));
    const struct
    {
        const char *number, *customer, *amount, *digest;
        int month, day;
    } documents[] = {{"YS0001", "0004", "36000", "设备维修费", 2, 18}, {"YS0002", "0006", "8500", "配件款", 3, 11}};
    for (const auto &d : documents) {
        // Each document's link is "R0" plus its number. The header debits 1122 and the line
        // credits 6001 at rate 1, and all four amounts equal the document amount.
        const QString link = QStringLiteral("R0") + QLatin1String(d.number);
        const QVariant amount = moneyOf(Money::fromString(QLatin1String(d.amount)));
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cDigest,"
                                      " cCode, cexch_name, iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f,"
                                      " iRAmount, iRAmount_s, cOperator, cFlag, bStartFlag)"
                                      " VALUES (?, 'R0', ?, ?, ?, ?, '1122', ?, 1, 1, ?, ?, 0, ?, ?, 0, ?, 'AR', 0)"),
                       {link, QLatin1String(d.number), QDate(year, d.month, d.day), QLatin1String(d.customer),
                        QString::fromUtf8(d.digest), HomeCurrency, amount, amount, amount, amount, DemoUserName});
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f,"
                                      " iAmount, cDwCode, cDigest) VALUES (?, 0, '6001', ?, 1, ?, ?, ?, ?)"),
                       {link, HomeCurrency, amount, amount, QLatin1String(d.customer), QString::fromUtf8(d.digest)});
        QString error;
        // Posting each document at once puts both documents in the receivables ledger before the
        // bad-debt data is added.
        if (PostApVouch(ctx, QStringLiteral("R0"), QLatin1String(d.number), false, &error).isEmpty())
            throw KdError(QStringLiteral("演示单据记账失败：") + error);
    }
    const QVariant back = moneyOf(Money::fromString(QStringLiteral("5000")));
    // A receipt of 5000 from customer 0008 on 3-25 in period 3, with style "3" and subject 100201.
    // It is inserted directly and is not posted.
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, dVouchDate, iPeriod,"
                                  " cDigest, cSSCode, cexch_name, iExchRate, iAmount_f, iRAmount_f, iAmount, iRAmount,"
                                  " cCode, cOperator, cSrcFlag, iPayForOther, bPrepay, bStartFlag)"
                                  " VALUES ('48', 'SK0001', 'AR', '0008', ?, 3, '收回已核销欠款', '3', ?, 1, ?, ?, ?, ?,"
                                  " '100201', ?, 'A', 0, 0, 0)"),
                   {QDate(year, 3, 25), HomeCurrency, back, back, back, back, DemoUserName});
    const QVariant opening = moneyOf(Money::fromString(QStringLiteral("3000")));
    // The same 3000 goes into the opening balance and the remaining amount. The provision and
    // expense subjects 1231 and 6701 come from the chart, and the cancel number is drawn under
    // "HZ".
    ctx.db.Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nJtRate, nQcYe, cHzCode, cDyCode, iRemainAmount,"
                                  " cProcStyle, cCancelNo) VALUES (1, 0.005, ?, '1231', '6701', ?, '9F', ?)"),
                   {opening, opening, GetCancelNo(ctx, QStringLiteral("HZ"))});
    values.cFlag = side;
}

// A first quarter of business: purchase invoices and other payable
// documents of the vendors in both currencies, most of them audited into
// the ledger through the posting engine; the rest wait for their audit, so
// that the document list has something to show.
void addDemoDocuments(KdDatabase &db, int year)
{
    // 16 invoices, of which two (3-12 and 3-20) stay unaudited.
    const QList<DemoInvoice> invoices = {
        {1, 8, "0001", false, true, {{"010001", 20, "4100"}}},
        {1, 15, "0004", false, true, {{"020002", 12, "2450"}, {"020001", 500, "1.6"}}},
        {1, 22, "0009", true, true, {{"030001", 1, "13500"}}},
        {2, 5, "0002", false, true, {{"010002", 3, "18000"}}},
        {2, 18, "0007", false, true, {{"020003", 10, "3600"}}},
        {2, 26, "0010", false, true, {{"010003", 2000, "2.2"}}},
        {3, 6, "0009", true, true, {{"020003", 20, "495"}}},
        {3, 12, "0003", false, false, {{"020001", 1200, "1.6"}}},
        {3, 20, "0005", false, false, {{"020003", 4, "3650"}}},
        // A living ledger: more vendors and months, for every report.
        {1, 12, "0006", false, true, {{"020002", 6, "2450"}}},
        {1, 26, "0002", false, true, {{"010002", 1, "18000"}}},
        {2, 9, "0003", false, true, {{"020001", 800, "1.6"}}},
        {2, 22, "0005", false, true, {{"020003", 3, "3650"}}},
        {3, 9, "0001", false, true, {{"010001", 15, "4100"}}},
        {3, 14, "0004", false, true, {{"020002", 8, "2450"}}},
        {3, 27, "0009", true, true, {{"030001", 1, "12800"}}},
    };
    // 9 documents, of which two (3-16 and 3-24) stay unaudited.
    const QList<DemoVouch> vouchers = {
        {1, 10, "0008", false, true, "3600", "1402", "原材料运输费"},
        {1, 28, "0009", true, true, "850", "1402", "进口设备海运费"},
        {2, 14, "0006", false, true, "5200", "1403", "包装材料款"},
        {3, 3, "0008", false, true, "2800", "1402", "原材料运输费"},
        {3, 16, "0007", false, false, "12000", "660301", "控制系统调试服务费"},
        {3, 24, "0009", true, false, "640", "1402", "进口备件运费"},
        {1, 18, "0006", false, true, "1800", "1403", "包装材料款"},
        {2, 20, "0001", false, true, "2300", "1402", "原材料运输费"},
        {3, 10, "0003", false, true, "960", "1402", "原材料装卸费"},
    };

    // With a login date of 31 March, every document of the quarter falls on or before the session
    // date.
    SessionContext values;
    values.cFlag = QStringLiteral("AP");
    values.cUserName = DemoUserName;
    values.cLocalExchName = HomeCurrency;
    values.iYear = year;
    values.dLoginDate = QDate(year, 3, 31);
    values.iQuanDecDgt = 2;
    values.iPriceDecDgt = 2;
    // The options are left at their defaults, and SoleCreator grants every lock the posting engine
    // asks for.
    AccPara options;
    SoleCreator tasks;
    EngineContext ctx;
    ctx.db = db;
    ctx.session = &values;
    ctx.para = &options;
    ctx.tasks = &tasks;

    // A single numbering object serves the invoices, the documents and the payments, so their
    // numbers follow one another without overlapping.
    KdBillNoDb numbers(db);
    // The column name is put into the SQL text only after checkedName has compared it against
    // these three names.
    const auto vendorOf = [&db](const char *vendor, const char *column) {
        return db.Scalar(QStringLiteral("SELECT %1 FROM Vendor WHERE cVenCode = ?")
                             .arg(KdDatabase::checkedName(QLatin1String(column),
                                                          {QStringLiteral("cVenDepart"), QStringLiteral("cVenPPerson"),
                                                           QStringLiteral("cVenPayCond")})),
                         {QLatin1String(vendor)})
            .toString();
    };
    // An empty result means the posting failed. The message is the posting's own error, or the
    // context's last message when that error is empty.
    const auto posted = [&ctx](const QString &result, const QString &error) {
        if (result.isEmpty())
            throw KdError(QStringLiteral("演示单据记账失败：") + (error.isEmpty() ? ctx.messages.lastText() : error));
    };
    struct Audit
    {
        QDate date;
        bool invoice;
        QString type, number;
    };
    QList<Audit> audits;
    // All documents are written first, in list order, so numbers follow the list rather than the
    // dates. A later-listed document with an earlier date gets the higher number.
    for (const DemoInvoice &inv : invoices) {
        const QString number = addDemoInvoice(db, numbers, year, inv, vendorOf(inv.vendor, "cVenDepart"),
                                              vendorOf(inv.vendor, "cVenPPerson"), vendorOf(inv.vendor, "cVenPayCond"));
        if (inv.audited)
            audits.append({QDate(year, inv.month, inv.day), true, QStringLiteral("01"), number});
    }
    for (const DemoVouch &v : vouchers) {
        const QString number =
            addDemoVouch(db, numbers, year, v, vendorOf(v.vendor, "cVenDepart"), vendorOf(v.vendor, "cVenPPerson"));
        if (v.audited)
            audits.append({QDate(year, v.month, v.day), false, QStringLiteral("P0"), number});
    }
    // A red document taking back part of a transport charge: it names the
    // blue document it reverses, so that 红票对冲 can pair them.
    {
        // Vendor 0008 has only one document dated 3-3, the 2800 transport charge, so this returns
        // that document's number.
        const QString blue = db.Scalar(QStringLiteral("SELECT cVouchID FROM Ap_Vouch WHERE cDwCode = '0008' AND dVouchDate = ?"),
                                       {QDate(year, 3, 3)})
                                 .toString();
        const DemoVouch red{3, 5, "0008", false, true, "800", "1402", "运输费退回"};
        const QString number =
            addDemoVouch(db, numbers, year, red, vendorOf(red.vendor, "cVenDepart"), vendorOf(red.vendor, "cVenPPerson"));
        // The red document is written as an ordinary P0 document and then its directions are
        // flipped: the header becomes bD_C 1 and its lines become bD_C 0, the reverse of a normal
        // document.
        db.Execute(QStringLiteral("UPDATE Ap_Vouch SET bD_C = 1, cVouchID1 = ? WHERE cVouchType = 'P0' AND cVouchID = ?"),
                   {blue, number});
        db.Execute(QStringLiteral("UPDATE Ap_Vouchs SET bD_C = 0 WHERE cLink = ?"), {QStringLiteral("P0") + number});
        audits.append({QDate(year, red.month, red.day), false, QStringLiteral("P0"), number});
    }
    // Audited in date order, as a user would have done it.
    std::stable_sort(audits.begin(), audits.end(), [](const Audit &a, const Audit &b) { return a.date < b.date; });
    for (const Audit &a : audits) {
        QString error;
        if (a.invoice)
            posted(PostInvoice(ctx, a.type, a.number, true, &error), error);
        else
            posted(PostApVouch(ctx, a.type, a.number, false, &error), error);
    }
    // Settlements and bad debts reuse the same context and numbering, after every audited document
    // has been posted.
    addDemoSettlements(ctx, numbers, year);
    addDemoBadDebts(ctx, year);
}

// Classes, organisation and terms go in before the vendors and customers whose rows name their
// codes.
void fillArchives(KdDatabase &db, int year)
{
    addChartOfAccounts(db);
    addCurrencies(db);
    addClasses(db);
    addOrganisation(db);
    addTerms(db);
    addVoucherWords(db);
    addVendors(db, year);
    addCustomers(db, year);
    addInventories(db);
}

// Schema, archives and the started side, in one transaction. Archives that
// an interrupted earlier run left behind are kept as they are.
void createAccountData(const QString &connectString, int year)
{
    // Every statement below runs under the one transaction, and nothing is kept unless commit is
    // reached.
    KdDatabase db;
    db.Open(connectString);
    KdTransaction transaction(db);
    AccountSchema::create(db);
    // Any row in Vendor counts as filled. Once the archives exist, both the archives and the demo
    // documents are skipped.
    const bool filled = db.Scalar(QStringLiteral("SELECT 1 FROM Vendor")).isValid();
    if (!filled)
        fillArchives(db, year);
    // This runs on every attempt, whether or not the archives were already there.
    AccountSetup::enable(db, QStringLiteral("AP"), year, QDate(year, 1, 1));
    // Inventory accounting counts as started with the year, so goods received
    // without an invoice can be entered as estimated payables.
    db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue, cDefault)"
                              " SELECT 'IA', '01', 'dIAStartDate', '启用日期', 'Text', ?, '' WHERE NOT EXISTS"
                              " (SELECT 1 FROM AccInformation WHERE cSysID = 'IA' AND cName = 'dIAStartDate')"),
               {QDate(year, 1, 1).toString(QStringLiteral("yyyy-MM-dd"))});
    // The receivables side runs beside it, so that payables can be offset
    // against the customers' receivables.
    db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue, cDefault)"
                              " SELECT 'AR', '11', 'dARStartDate', '启用日期', 'Text', ?, '' WHERE NOT EXISTS"
                              " (SELECT 1 FROM AccInformation WHERE cName = 'dARStartDate')"),
               {QDate(year, 1, 1).toString(QStringLiteral("yyyy-MM-dd"))});
    // Basic subjects and documents are written only together with freshly filled archives.
    if (!filled) {
        setBasicSubjects(db);
        addDemoDocuments(db, year);
    }
    transaction.commit();
}

} // namespace

// Looks for AccountId in the system database's account table. Any row counts as existing.
bool DemoAccount::exists(KdDatabase &systemDb)
{
    return systemDb.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_Account WHERE cAcc_Id = ?"), {AccountId})
        .isValid();
}

// Returns false and changes nothing more when the account is already registered. Returns true only
// after the account data is built and the registration is committed; any failure is thrown.
bool DemoAccount::create(KdDatabase &systemDb, const QString &database, const QString &password, int year)
{
    SystemAdmin admin(systemDb);
    // The system tables are created before the lookup, since exists reads one of them.
    admin.createSystem();
    if (exists(systemDb))
        return false;
    admin.requireUnusedDatabase(database);

    // The account's data first: an SQLite account transaction also locks the
    // attached system file, so the two cannot be open at once. A failure
    // after this leaves an unregistered account that the next run completes.
    createAccountData(ConnectInfo::accountConnectString(systemDb.ConnectString(), database), year);

    // Registration, rights, user and grant are committed together, so the account is never
    // registered without its user.
    KdTransaction transaction(systemDb);
    admin.addAccount(AccountId, QStringLiteral("演示账套"), database, QStringLiteral("华信机电设备有限公司"),
                     QStringLiteral("RMB"), HomeCurrency, year, 1);
    AccountSetup::defineRights(admin, QStringLiteral("AP"));
    admin.addUser(UserId, QStringLiteral("演示用户"), password, QStringLiteral("财务部"));
    // The user gets exactly the AP rights that defineRights set up above, for this account and
    // year.
    admin.grant(UserId, AccountId, year, AccountSetup::rightIds(QStringLiteral("AP")));
    transaction.commit();
    return true;
}
