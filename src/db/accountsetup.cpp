/*
 * Starts a payables or receivables side of an account by adding the option rows, start date,
 * month-end flags, document types and basic-subject rows it lacks, and builds the catalogue of
 * rights that side's module asks for. Static tables of rows feed small insert-if-missing helpers.
 * Each helper first probes for a row by its key, so running them again adds nothing twice and
 * never overwrites an edited value. enable() runs them all in one transaction, after sideInfo()
 * has mapped the side to its flag, start-date option and GL_mend column. startDate() is the test
 * that turns a second enable into a no-op. rights() rebuilds its list on every call.
 */
#include "db/accountsetup.h"

#include "db/systemadmin.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QStringList>

namespace {

// One AccInformation row to add. insertMissingOption finds an existing row by sysId plus name, not
// by id.
struct OptionRow
{
    // cSysID of the row. In the shared table most rows are "AA", with one each under "SA" and
    // "AR".
    const char *sysId;
    const char *id;         // AccInformation.cID
    const char *name;       // AccInformation.cName
    // cCaption of the row.
    const char *caption;
    const char *type;       // "Boolean" or "Text"
    const char *value;      // value and default of a new row
};

// Options every module of the account reads.
const OptionRow sharedOptions[] = {
    {"AA", "10", "cSysVersion", "行业性质", "Text", "商业"},
    {"AA", "11", "iStrsQuanDecDgt", "存货数量小数位", "Text", "2"},
    {"AA", "12", "iBillPrice", "开票单价小数位", "Text", "2"},
    {"AA", "13", "iExchRateDecDgt", "汇率小数位", "Text", "6"},
    {"AA", "14", "bJSFL", "是否价税分离", "Boolean", "True"},
    {"AA", "15", "bRemote", "是否进行远程应用", "Boolean", "False"},
    {"AA", "16", "cID", "远程标志号", "Text", ""},
    // True: rates are kept per accounting period; False: per day.
    {"AA", "23", "iXchgRateStl", "是否固定汇率", "Boolean", "True"},
    {"AA", "24", "iCtlStlCust", "应收往来由总账核算", "Boolean", "False"},
    {"AA", "25", "iCtlStlProvid", "应付往来由总账核算", "Boolean", "False"},
    {"AA", "30", "cGradeLevel", "科目编码级次", "Text", "4-2-2-2"},
    {"AA", "31", "cGoodClass", "存货分类编码级次", "Text", "2-2-2"},
    {"AA", "32", "cCustClass", "客户分类编码级次", "Text", "2-2-2"},
    {"AA", "33", "cProvClass", "供应商分类编码级次", "Text", "2-2-2"},
    {"AA", "34", "cAreaClass", "地区分类编码级次", "Text", "2-2-2"},
    {"AA", "35", "cDepLevel", "部门编码级次", "Text", "2-2-2"},
    {"AA", "36", "cSettleLevel", "结算方式编码级次", "Text", "1-2"},
    {"AA", "39", "bGoodClass", "存货是否分类", "Boolean", "True"},
    {"AA", "40", "bCustClass", "客户是否分类", "Boolean", "True"},
    {"AA", "41", "bProvClass", "供应商是否分类", "Boolean", "True"},
    {"SA", "135", "bCredit", "是否有客户信用额度控制", "Boolean", "False"},
    {"AR", "13", "bZDMonth", "月末结账前是否全部制单", "Boolean", "True"},
};

// Options only the payables side reads, added by enable() for "AP". The Boolean rows here hold
// "0", where the shared rows use "True"/"False"; the text is stored as given. Id 09 is left out
// because sideInfo uses it for the payables start-date row.
const OptionRow payableOptions[] = {
    {"AP", "01", "iDealVertStyle", "应付款核销方式", "Text", "2"},
    {"AP", "02", "iSetDealBasis", "控制科目依据", "Text", "2"},
    {"AP", "03", "iSetPurBasis", "产品采购科目的依据", "Text", "1"},
    {"AP", "04", "iImprestStyle", "预付款核销方式", "Text", "1"},
    {"AP", "05", "bFitSettleSht", "录入发票时显示提示信息", "Boolean", "0"},
    {"AP", "06", "iMakShtStyle", "非受控科目制单方式", "Text", "2"},
    {"AP", "07", "iCtlMakeShtStyle", "受控科目制单方式", "Text", "1"},
    {"AP", "08", "iExchgeStyle", "汇兑损益方式", "Text", "2"},
    {"AP", "10", "bDispCurAgio", "现金折扣是否显示", "Boolean", "0"},
    {"AP", "11", "iAlertStyle", "自动报警方式", "Text", "2"},
    {"AP", "12", "iAlertDays", "提前天数", "Text", "0"},
    {"AP", "13", "iRegDateStyle", "单据审核日期依据", "Text", "0"},
    {"AP", "14", "iBadAccDeal", "坏账处理方式", "Text", "1"},
};

// Options only the receivables side reads, added for "AR". Ids 11 and 13 are left out: 11 is the
// receivables start-date row of sideInfo, and 13 sits among the shared options. The ids do not
// line up with the payables rows, so an option's id must be taken from its own table.
const OptionRow receivableOptions[] = {
    {"AR", "01", "iGatherVertStyle", "应收款核销方式", "Text", "2"},
    {"AR", "02", "iSetGatherConBasis", "控制科目依据", "Text", "2"},
    {"AR", "03", "iSetProdSellBasis", "产品销售科目的依据", "Text", "1"},
    {"AR", "04", "iBGatherVertStyle", "预收款核销方式", "Text", "1"},
    {"AR", "05", "bFitSettleSht", "录入发票时显示提示信息", "Boolean", "0"},
    {"AR", "06", "iMakeShtStyle", "非受控科目制单方式", "Text", "2"},
    {"AR", "07", "iCtlMakeShtStyle", "受控科目制单方式", "Text", "1"},
    {"AR", "08", "iExchgeStyle", "汇兑损益方式", "Text", "2"},
    {"AR", "09", "bDispCurAgio", "现金折扣是否显示", "Boolean", "0"},
    {"AR", "10", "iAlertStyle", "自动报警方式", "Text", "2"},
    {"AR", "14", "iAlertDays", "提前天数", "Text", "0"},
    {"AR", "15", "iRegDateStyle", "单据审核日期依据", "Text", "0"},
    {"AR", "16", "bAPSubj", "应付科目", "Boolean", "0"},
    {"AR", "17", "iBadAccDeal", "坏账处理方式", "Text", "1"},
};

// What tells the two sides apart in the account's tables.
struct SideInfo
{
    // "AP" or "AR". It is the cSysID of the side's option rows and the prefix of its right ids.
    QString flag;
    QString startId;        // cID of the start-date row
    // cName of the side's start-date row in AccInformation, read by startDate() and written by
    // writeStartDate().
    QString startName;
    QString mendColumn;     // GL_mend flag of the side
};

// Only the exact texts "AP" and "AR" are accepted; any other text, lower case included, throws
// KdError. Every public function taking a side calls this first, so a bad side is refused before
// the database is touched.
SideInfo sideInfo(const QString &side)
{
    if (side == QLatin1String("AP"))
        return {side, QStringLiteral("09"), QStringLiteral("dAPStartDate"), QStringLiteral("bFlag_AP")};
    if (side == QLatin1String("AR"))
        return {side, QStringLiteral("11"), QStringLiteral("dARStartDate"), QStringLiteral("bFlag_AR")};
    throw KdError(QStringLiteral("未知的系统标志：%1").arg(side));
}

// One row of Ap_VouchType.
struct VouchTypeRow
{
    const char *code;
    const char *name;
    const char *typeClass;  // 1 invoice, 2 own document, 3 settlement
    const char *flag;       // side letters
};

// Document types both sides draw on. The flag letters say which side uses a type: "P", "R", or
// both as "RP". The class is left empty for notes and for processing codes.
const VouchTypeRow vouchTypes[] = {
    {"01", "专用发票", "1", "P"},
    {"02", "普通发票", "1", "P"},
    {"03", "运费发票", "1", "P"},
    {"04", "废旧物资收购凭证", "1", "P"},
    {"05", "农副产品收购凭证", "1", "P"},
    {"06", "其他收据", "1", "P"},
    {"26", "专用发票", "1", "R"},
    {"27", "普通发票", "1", "R"},
    {"28", "销售调拨单", "1", "R"},
    {"29", "销售日报", "1", "R"},
    {"P0", "其他应付单", "2", "P"},
    {"R0", "其他应收单", "2", "R"},
    {"48", "收款单", "3", "RP"},
    {"49", "付款单", "3", "RP"},
    {"50", "银行承兑汇票", "", "RP"},
    {"51", "商业承兑汇票", "", "RP"},
    {"80", "暂估应付", "", "P"},
    // the expense-document marker: class = last character of the type
    {"ZZ", "费用单据", "0", "R"},
    // processing codes, joined by the ledger and note lists
    {"9A", "票据结算", "", "RP"},
    {"9B", "票据计息", "", "RP"},
    {"9C", "票据转出", "", "RP"},
    {"9D", "票据贴现", "", "RP"},
    {"9E", "票据背书", "", "RP"},
    {"9F", "计提坏账", "", "RP"},
    {"9G", "坏账发生", "", "RP"},
    {"9H", "坏账收回", "", "RP"},
    {"9I", "应收冲应付", "", "RP"},
    {"9J", "应付冲应收", "", "RP"},
    {"9K", "预收冲应收", "", "RP"},
    {"9L", "预付冲应付", "", "RP"},
    {"9M", "汇兑损益", "", "RP"},
    {"9N", "红票对冲", "", "RP"},
    {"9O", "现金折扣", "", "RP"},
    {"9P", "核销", "", "RP"},
    {"BZ", "并账", "", "RP"},
    {"TP", "退票", "", "RP"},
    {"XJ", "现结", "", "RP"},
};

// Inserts nothing when a row with the same cSysID and cName exists, so a value the user has
// changed survives a rerun. A new row gets the table's value as both cValue and cDefault.
void insertMissingOption(KdDatabase &db, const OptionRow &row)
{
    const QString sysId = QString::fromUtf8(row.sysId);
    const QString name = QString::fromUtf8(row.name);
    if (db.Scalar(QStringLiteral("SELECT 1 FROM AccInformation WHERE cSysID = ? AND cName = ?"),
                  {sysId, name}).isValid())
        return;
    const QString value = QString::fromUtf8(row.value);
    db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue, cDefault)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {sysId, QString::fromUtf8(row.id), name, QString::fromUtf8(row.caption),
                QString::fromUtf8(row.type), value, value});
}

// A template, so each table's length comes from its array type and the loop needs no count.
template<std::size_t N>
void insertMissingOptions(KdDatabase &db, const OptionRow (&rows)[N])
{
    for (const OptionRow &row : rows)
        insertMissingOption(db, row);
}

// Stores the date as ISO yyyy-MM-dd text, the form startDate() parses back. It updates first and
// inserts only when no row matched, so the side keeps a single start-date row. An inserted row has
// an empty default and the caption shared by both sides.
void writeStartDate(KdDatabase &db, const SideInfo &side, const QDate &start)
{
    const QString text = start.toString(Qt::ISODate);
    const int updated = db.Execute(
        QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cName = ?"),
        {text, side.flag, side.startName});
    // Execute's result is taken as the count of rows changed; zero means the side has no
    // start-date row yet.
    if (updated == 0) {
        db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue, cDefault)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {side.flag, side.startId, side.startName, QStringLiteral("启用日期"),
                    QStringLiteral("Text"), text, QString()});
    }
}

// The twelve month-end rows of the year; the months before the start month
// count as closed for the side.
void writeMonthEndFlags(KdDatabase &db, const SideInfo &side, const QDate &start)
{
    // Makes sure periods 1 through 12 each have a row, with every flag false when the row is new.
    // Existing rows are not touched, so month-end flags set earlier by the other side survive.
    for (int period = 1; period <= 12; ++period) {
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM GL_mend WHERE iPeriod = ?"), {period}).isValid()) {
            db.Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag, bFlag_AP, bFlag_AR, bFlag_PU, bFlag_SA, bflag_IA)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {period, false, false, false, false, false, false});
        }
    }
    // The column name is pasted into the SQL text, so it is first checked against the two allowed
    // names.
    const QString column = KdDatabase::checkedName(side.mendColumn, {QStringLiteral("bFlag_AP"), QStringLiteral("bFlag_AR")});
    // Marks the months before the start month as closed for this side. With start month 4, periods
    // 1–3 are set true and 4–12 keep what they had; start month 1 marks none. Later periods are
    // never reset to false here.
    db.Execute(QStringLiteral("UPDATE GL_mend SET %1 = ? WHERE iPeriod < ?").arg(column),
               {true, start.month()});
}

// Adds each vouchTypes row whose code is absent; existing rows keep their names, classes and
// flags.
void insertMissingVouchTypes(KdDatabase &db)
{
    for (const VouchTypeRow &row : vouchTypes) {
        const QString code = QString::fromUtf8(row.code);
        if (db.Scalar(QStringLiteral("SELECT 1 FROM Ap_VouchType WHERE cTypeCode = ?"), {code}).isValid())
            continue;
        db.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES (?, ?, ?, ?)"),
                   {code, QString::fromUtf8(row.name), QString::fromUtf8(row.typeClass), QString::fromUtf8(row.flag)});
    }
}

// The basic-subject settings are edited in place, never inserted by the
// settings page: every number must have its row.
void insertMissingInputCodes(KdDatabase &db)
{
    // Builds 43 numbers: "01" to "07", then 11, 12, 13, 21 and 22, then 31 to 63 without 39 and
    // 40.
    QStringList numbers;
    // Pads to two digits with '0', so 1 becomes "01", matching the stored cNum text.
    for (int n = 1; n <= 7; ++n)
        numbers.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    numbers << QStringLiteral("11") << QStringLiteral("12") << QStringLiteral("13")
            << QStringLiteral("21") << QStringLiteral("22");
    for (int n = 31; n <= 63; ++n) {
        if (n != 39 && n != 40)
            numbers.append(QString::number(n));
    }
    // Each missing number gets a row flagged "RP", shared by both sides; existing rows are left as
    // they are.
    for (const QString &number : numbers) {
        if (db.Scalar(QStringLiteral("SELECT 1 FROM Ap_InputCode WHERE cNum = ?"), {number}).isValid())
            continue;
        db.Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cFlag) VALUES (?, ?)"),
                   {number, QStringLiteral("RP")});
    }
}

} // namespace

// Public entry to the shared options. enable() also calls it, inside its transaction.
void AccountSetup::insertSharedOptions(KdDatabase &accountDb)
{
    insertMissingOptions(accountDb, sharedOptions);
}

// An absent row, or a value that does not parse as an ISO date after trimming, gives an invalid
// QDate. Callers read that as "side not started".
QDate AccountSetup::startDate(KdDatabase &accountDb, const QString &side)
{
    const SideInfo info = sideInfo(side);
    const QVariant value = accountDb.Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cName = ?"),
        {info.flag, info.startName});
    return QDate::fromString(value.toString().trimmed(), Qt::ISODate);
}

AccountSetup::Outcome AccountSetup::enable(KdDatabase &accountDb, const QString &side, int year,
                                           const QDate &start)
{
    const SideInfo info = sideInfo(side);
    // Checked before the transaction opens. A date in another year, or an invalid one, is refused
    // with the year in the message.
    if (!start.isValid() || start.year() != year)
        throw KdError(QStringLiteral("启用日期必须在%1年度之内").arg(year));

    // Everything written below is made durable together at commit().
    KdTransaction transaction(accountDb);
    // The stored start date is the only mark of a started side. A started side commits at once
    // with nothing written, so a second call cannot move its start date or its month-end flags.
    if (startDate(accountDb, side).isValid()) {
        transaction.commit();
        return Outcome::AlreadyEnabled;
    }
    insertSharedOptions(accountDb);
    // Any side other than "AP" is "AR" here, since sideInfo has already thrown for every other
    // text.
    if (side == QLatin1String("AP"))
        insertMissingOptions(accountDb, payableOptions);
    else
        insertMissingOptions(accountDb, receivableOptions);
    // The start date is written before the month-end flags, which are computed from the same start
    // argument.
    writeStartDate(accountDb, info, start);
    writeMonthEndFlags(accountDb, info, start);
    insertMissingVouchTypes(accountDb);
    insertMissingInputCodes(accountDb);
    transaction.commit();
    return Outcome::Enabled;
}

// Prefixes each side right code with the side flag, so "0402" becomes "AP0402" or "AR0402". Names
// swap vendor and customer words by side. The fixed "AR" bad-debt ids and the "AS" archive ids
// follow for either side. Either side yields 44 side rights plus 16 fixed ones, 60 in all.
QList<AccountSetup::Right> AccountSetup::rights(const QString &side)
{
    const SideInfo info = sideInfo(side);
    const bool payables = info.flag == QLatin1String("AP");
    const QString dw = payables ? QStringLiteral("供应商") : QStringLiteral("客户");
    const QString doc = payables ? QStringLiteral("应付单") : QStringLiteral("应收单");

    // A local type whose name is a QString, because some names are built from the side's words at
    // run time.
    struct SideRight { const char *code; QString name; };
    const SideRight sideRights[] = {
        {"0103", QStringLiteral("远程应用")},
        {"010301", QStringLiteral("远程发送")},
        {"010302", QStringLiteral("远程接收")},
        {"0301", QStringLiteral("单据类型设置")},
        {"030401", QStringLiteral("专用发票设计")},
        {"030402", QStringLiteral("普通发票设计")},
        {"030403", doc + QStringLiteral("设计")},
        {"0306", QStringLiteral("期初余额")},
        {"0401", QStringLiteral("初始设置")},
        {"0402", QStringLiteral("制单")},
        {"0403", QStringLiteral("发票制单")},
        {"0501", QStringLiteral("单据处理")},
        {"050101", QStringLiteral("单据审核")},
        {"0502", QStringLiteral("单据结算")},
        {"050201", QStringLiteral("核销")},
        {"050202", payables ? QStringLiteral("转为预付款") : QStringLiteral("转为预收款")},
        {"050203", QStringLiteral("异币种核销")},
        {"0503", QStringLiteral("选择付款")},
        {"0504", QStringLiteral("票据管理")},
        {"050501", payables ? QStringLiteral("预付冲应付") : QStringLiteral("预收冲应收")},
        {"050502", payables ? QStringLiteral("应付冲应收") : QStringLiteral("应收冲应付")},
        {"050503", QStringLiteral("红票对冲")},
        {"050504", payables ? QStringLiteral("应付冲应付") : QStringLiteral("应收冲应收")},
        {"0507", QStringLiteral("汇兑损益")},
        {"0508", QStringLiteral("凭证处理")},
        {"0509", QStringLiteral("月末结账")},
        {"060101", QStringLiteral("发票查询")},
        {"060102", doc + QStringLiteral("查询")},
        {"060103", QStringLiteral("结算单查询")},
        {"060104", QStringLiteral("凭证查询")},
        {"060105", QStringLiteral("报警单查询")},
        {"060201", dw + QStringLiteral("业务余额表")},
        {"060202", dw + QStringLiteral("业务明细账")},
        {"060203", dw + QStringLiteral("往来对账单")},
        {"060301", payables ? QStringLiteral("应付账龄分析") : QStringLiteral("应收账龄分析")},
        {"060302", payables ? QStringLiteral("付款账龄分析") : QStringLiteral("收款账龄分析")},
        {"060303", QStringLiteral("欠款分析")},
        {"060305", payables ? QStringLiteral("付款预测") : QStringLiteral("收款预测")},
        {"060401", QStringLiteral("单位往来科目明细账")},
        {"060402", QStringLiteral("单位往来科目余额表")},
        {"0804", QStringLiteral("账表管理")},
        {"0806", QStringLiteral("取消结账")},
        {"0807", QStringLiteral("取消操作")},
        {"0808", QStringLiteral("选项")},
    };

    QList<Right> list;
    for (const SideRight &right : sideRights)
        list.append({info.flag + QLatin1String(right.code), right.name});

    // Ids the module uses as they are, whatever the side.
    list.append({QStringLiteral("AR050204"), QStringLiteral("中间币种核销")});
    list.append({QStringLiteral("AR050601"), QStringLiteral("计提坏账")});
    list.append({QStringLiteral("AR050602"), QStringLiteral("坏账发生")});
    list.append({QStringLiteral("AR050603"), QStringLiteral("坏账收回")});
    list.append({QStringLiteral("AR050604"), QStringLiteral("坏账查询")});

    list.append({QStringLiteral("AS003"), QStringLiteral("付款条件")});
    list.append({QStringLiteral("AS006"), QStringLiteral("外币")});
    list.append({QStringLiteral("AS007"), QStringLiteral("地区分类")});
    list.append({QStringLiteral("AS008"), QStringLiteral("存货分类")});
    list.append({QStringLiteral("AS009"), QStringLiteral("存货档案")});
    list.append({QStringLiteral("AS018"), QStringLiteral("结算方式")});
    list.append({QStringLiteral("AS019"), QStringLiteral("自定义项")});
    list.append({QStringLiteral("AS020"), QStringLiteral("职员档案")});
    list.append({QStringLiteral("AS021"), QStringLiteral("部门档案")});
    // Only the side's own partner archives are added: vendor classes and records for payables,
    // customer ones for receivables.
    if (payables) {
        list.append({QStringLiteral("AS004"), QStringLiteral("供应商分类")});
        list.append({QStringLiteral("AS005"), QStringLiteral("供应商档案")});
    } else {
        list.append({QStringLiteral("AS010"), QStringLiteral("客户分类")});
        list.append({QStringLiteral("AS011"), QStringLiteral("客户档案")});
    }
    return list;
}

// The ids of rights(side), in the same order.
QStringList AccountSetup::rightIds(const QString &side)
{
    QStringList ids;
    for (const Right &right : rights(side))
        ids.append(right.id);
    return ids;
}

// Calls defineRight once per right, in catalogue order.
void AccountSetup::defineRights(SystemAdmin &admin, const QString &side)
{
    for (const Right &right : rights(side))
        admin.defineRight(right.id, right.name);
}
