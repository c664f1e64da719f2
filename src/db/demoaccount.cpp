#include "db/demoaccount.h"

#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/systemadmin.h"
#include "platform/kddatabase.h"
#include "platform/kdlogin.h"
#include "platform/money.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>

namespace {

const QString HomeCurrency = QStringLiteral("人民币");
const QString Dollar = QStringLiteral("美元");

void insertRows(KdDatabase &db, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows)
{
    const QStringList marks(columns.size(), QStringLiteral("?"));
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (const QVariantList &row : rows)
        db.Execute(sql, row);
}

QStringList columns(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// An amount as it is bound to a money column.
QVariant yuan(const char *amount)
{
    return QVariant::fromValue(Money::fromString(QLatin1String(amount)));
}

// The rows with the same values appended to each.
QList<QVariantList> withTrailing(QList<QVariantList> rows, const QVariantList &tail)
{
    for (QVariantList &row : rows)
        row.append(tail);
    return rows;
}

void addChartOfAccounts(KdDatabase &db)
{
    const QString asset = QStringLiteral("资产"), debt = QStringLiteral("负债"), pl = QStringLiteral("损益");
    const QString amount = QStringLiteral("金额式"), foreign = QStringLiteral("外币金额式");
    const QString ap = QStringLiteral("AP"), ar = QStringLiteral("AR");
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
        {"6701", "资产减值损失", pl, 1, 1, 1, 0, 0, none, none, amount},
    };
    insertRows(db, QStringLiteral("code"),
               columns("ccode,ccode_name,cclass,igrade,bproperty,bend,bcus,bsup,cother,cexch_name,cbook_type"),
               rows);
}

// The US dollar with a rate for every month of the year.
void addCurrencies(KdDatabase &db)
{
    insertRows(db, QStringLiteral("foreigncurrency"),
               columns("cexch_name,cexch_code,bcal,idec,nerror,iotherused"),
               {{Dollar, "USD", 1, 4, 0.0001, 0}});
    static const double rates[12] = {7.1250, 7.1380, 7.1420, 7.1310, 7.1190, 7.1260,
                                     7.1350, 7.1480, 7.1520, 7.1400, 7.1330, 7.1290};
    QList<QVariantList> rows;
    for (int period = 1; period <= 12; ++period)
        rows.append({Dollar, period, 1, rates[period - 1]});
    insertRows(db, QStringLiteral("exch"), columns("cexch_name,iPeriod,itype,nflat"), rows);
}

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

void addOrganisation(KdDatabase &db)
{
    insertRows(db, QStringLiteral("Department"), columns("cDepCode,cDepName,iDepGrade,bDepEnd"),
               {{"01", "采购部", 1, 1}, {"02", "销售部", 1, 1}, {"03", "财务部", 1, 1}, {"04", "仓储部", 1, 1}});
    insertRows(db, QStringLiteral("Person"), columns("cPersonCode,cPersonName,cDepCode,cPersonProp"),
               {{"001", "张伟", "01", "采购员"}, {"002", "王芳", "01", "采购员"},
                {"003", "李强", "02", "业务员"}, {"004", "刘洋", "02", "业务员"},
                {"005", "陈静", "03", "会计"}, {"006", "赵敏", "04", "库管员"}});
}

void addTerms(KdDatabase &db)
{
    insertRows(db, QStringLiteral("SettleStyle"), columns("cSSCode,cSSName,bSSFlag,iSSGrade,bSSEnd"),
               {{"1", "现金结算", 0, 1, 1}, {"2", "现金支票", 1, 1, 1}, {"3", "转账支票", 1, 1, 1},
                {"4", "银行汇票", 1, 1, 1}, {"5", "电汇", 0, 1, 1}, {"6", "商业汇票", 1, 1, 1}});
    insertRows(db, QStringLiteral("PayCondition"),
               columns("cPayCode,cPayName,iPayCreDays,iPayFaDays1,iPayFaRate1,iPayFaDays2,iPayFaRate2"),
               {{"01", "2/10,1/20,n/30", 30, 10, 2.0, 20, 1.0},
                {"02", "n/30", 30, 0, 0.0, 0, 0.0},
                {"03", "n/60", 60, 0, 0.0, 0, 0.0}});
    insertRows(db, QStringLiteral("PurchaseType"), columns("cPTCode,cPTName"),
               {{"01", "普通采购"}, {"02", "进口采购"}, {"03", "委外采购"}});
    insertRows(db, QStringLiteral("saletype"), columns("cSTCode,cSTName"),
               {{"01", "普通销售"}, {"02", "出口销售"}});
}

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
    const QList<QVariantList> settings = {
        {"01", "660303", HomeCurrency}, {"02", "660302", HomeCurrency},
        {"21", "1402", HomeCurrency}, {"22", "22210101", HomeCurrency},
        {"31", "220201", HomeCurrency}, {"32", "220202", Dollar},
        {"41", "1123", HomeCurrency}, {"06", "2201", HomeCurrency}, {"07", "2201", HomeCurrency},
    };
    for (const QVariantList &setting : settings) {
        db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cApCode = ?, cApCodeName = ? WHERE cNum = ?"),
                   {setting.at(1), setting.at(2), setting.at(0)});
    }
}

void fillArchives(KdDatabase &db, int year)
{
    addChartOfAccounts(db);
    addCurrencies(db);
    addClasses(db);
    addOrganisation(db);
    addTerms(db);
    addVendors(db, year);
    addCustomers(db, year);
    addInventories(db);
}

// Schema, archives and the started side, in one transaction. Archives that
// an interrupted earlier run left behind are kept as they are.
void createAccountData(const QString &connectString, int year)
{
    KdDatabase db;
    db.Open(connectString);
    KdTransaction transaction(db);
    AccountSchema::create(db);
    const bool filled = db.Scalar(QStringLiteral("SELECT 1 FROM Vendor")).isValid();
    if (!filled)
        fillArchives(db, year);
    AccountSetup::enable(db, QStringLiteral("AP"), year, QDate(year, 1, 1));
    if (!filled)
        setBasicSubjects(db);
    transaction.commit();
}

} // namespace

bool DemoAccount::exists(KdDatabase &systemDb)
{
    return systemDb.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_Account WHERE cAcc_Id = ?"), {AccountId})
        .isValid();
}

bool DemoAccount::create(KdDatabase &systemDb, const QString &database, const QString &password, int year)
{
    SystemAdmin admin(systemDb);
    admin.createSystem();
    if (exists(systemDb))
        return false;
    admin.requireUnusedDatabase(database);

    // The account's data first: an SQLite account transaction also locks the
    // attached system file, so the two cannot be open at once. A failure
    // after this leaves an unregistered account that the next run completes.
    createAccountData(ConnectInfo::accountConnectString(systemDb.ConnectString(), database), year);

    KdTransaction transaction(systemDb);
    admin.addAccount(AccountId, QStringLiteral("演示账套"), database, QStringLiteral("华信机电设备有限公司"),
                     QStringLiteral("RMB"), HomeCurrency, year, 1);
    AccountSetup::defineRights(admin, QStringLiteral("AP"));
    admin.addUser(UserId, QStringLiteral("演示用户"), password, QStringLiteral("财务部"));
    admin.grant(UserId, AccountId, year, AccountSetup::rightIds(QStringLiteral("AP")));
    transaction.commit();
    return true;
}
