/*
 * Seeds an account database with a built-in chart of subjects, settlement styles and one voucher
 * kind; loads more subjects and general-ledger opening balances from CSV text; and lists module
 * settings that point at non-leaf subjects. CSV text passes through csvFields and csvRows. Each
 * row then goes to a refusal function, which returns "" when the row passes and a reason
 * otherwise, and lineRefusal adds the line number to that reason. Subject rows are column-to-value
 * maps built by subjectRow and written by insertSubject. startGeneralLedger checks the whole
 * balances file before it opens its transaction, so a refused file changes nothing.
 */
#include "db/standardchart.h"

#include "db/accountsetup.h"
#include "db/archiverules.h"
#include "kit/kddatabase.h"
#include "kit/kdtextwidths.h"
#include "kit/money.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// One entry of the built-in chart; counterparty and module become the bcus/bsup flags and the
// cother column in subjectRow.
struct Subject
{
    const char *code;
    const char *name;
    const char *kind;
    // True when the subject's balance normally stands on the debit side; it is written to
    // bproperty.
    bool debit;
    // False only for 2221, 222101 and 6603, the entries that have children in the table; it is
    // written to bend.
    bool leaf;
    const char *counterparty;   // "供应商", "客户" or ""
    const char *module;         // "AP", "AR" or ""
};

// The first-level subjects of enterprise accounting and the second-level
// ones the module's settings name (tax, finance costs), coded 4-2-2-2.
const Subject standardSubjects[] = {
    {"1001", "库存现金", "资产", true, true, "", ""},
    {"1002", "银行存款", "资产", true, true, "", ""},
    {"1012", "其他货币资金", "资产", true, true, "", ""},
    {"1101", "交易性金融资产", "资产", true, true, "", ""},
    {"1121", "应收票据", "资产", true, true, "客户", "AR"},
    {"1122", "应收账款", "资产", true, true, "客户", "AR"},
    {"1123", "预付账款", "资产", true, true, "供应商", "AP"},
    {"1131", "应收股利", "资产", true, true, "", ""},
    {"1132", "应收利息", "资产", true, true, "", ""},
    {"1221", "其他应收款", "资产", true, true, "", ""},
    {"1231", "坏账准备", "资产", false, true, "", ""},
    {"1401", "材料采购", "资产", true, true, "", ""},
    {"1402", "在途物资", "资产", true, true, "", ""},
    {"1403", "原材料", "资产", true, true, "", ""},
    {"1405", "库存商品", "资产", true, true, "", ""},
    {"1411", "周转材料", "资产", true, true, "", ""},
    {"1471", "存货跌价准备", "资产", false, true, "", ""},
    {"1601", "固定资产", "资产", true, true, "", ""},
    {"1602", "累计折旧", "资产", false, true, "", ""},
    {"1604", "在建工程", "资产", true, true, "", ""},
    {"1701", "无形资产", "资产", true, true, "", ""},
    {"1801", "长期待摊费用", "资产", true, true, "", ""},
    {"1901", "待处理财产损溢", "资产", true, true, "", ""},
    {"2001", "短期借款", "负债", false, true, "", ""},
    {"2201", "应付票据", "负债", false, true, "供应商", "AP"},
    {"2202", "应付账款", "负债", false, true, "供应商", "AP"},
    {"2203", "预收账款", "负债", false, true, "客户", "AR"},
    {"2211", "应付职工薪酬", "负债", false, true, "", ""},
    {"2221", "应交税费", "负债", false, false, "", ""},
    {"222101", "应交增值税", "负债", false, false, "", ""},
    {"22210101", "进项税额", "负债", true, true, "", ""},
    {"22210102", "销项税额", "负债", false, true, "", ""},
    {"22210103", "进项税额转出", "负债", false, true, "", ""},
    {"222102", "未交增值税", "负债", false, true, "", ""},
    {"222103", "应交企业所得税", "负债", false, true, "", ""},
    {"2231", "应付利息", "负债", false, true, "", ""},
    {"2232", "应付股利", "负债", false, true, "", ""},
    {"2241", "其他应付款", "负债", false, true, "", ""},
    {"2501", "长期借款", "负债", false, true, "", ""},
    {"4001", "实收资本", "权益", false, true, "", ""},
    {"4002", "资本公积", "权益", false, true, "", ""},
    {"4101", "盈余公积", "权益", false, true, "", ""},
    {"4103", "本年利润", "权益", false, true, "", ""},
    {"4104", "利润分配", "权益", false, true, "", ""},
    {"5001", "生产成本", "成本", true, true, "", ""},
    {"5101", "制造费用", "成本", true, true, "", ""},
    {"6001", "主营业务收入", "损益", false, true, "", ""},
    {"6051", "其他业务收入", "损益", false, true, "", ""},
    {"6111", "投资收益", "损益", false, true, "", ""},
    {"6301", "营业外收入", "损益", false, true, "", ""},
    {"6401", "主营业务成本", "损益", true, true, "", ""},
    {"6402", "其他业务成本", "损益", true, true, "", ""},
    {"6403", "税金及附加", "损益", true, true, "", ""},
    {"6601", "销售费用", "损益", true, true, "", ""},
    {"6602", "管理费用", "损益", true, true, "", ""},
    {"6603", "财务费用", "损益", true, false, "", ""},
    {"660301", "利息支出", "损益", true, true, "", ""},
    {"660302", "汇兑损益", "损益", true, true, "", ""},
    {"660303", "现金折扣", "损益", true, true, "", ""},
    {"660304", "手续费", "损益", true, true, "", ""},
    {"6701", "资产减值损失", "损益", true, true, "", ""},
    {"6711", "营业外支出", "损益", true, true, "", ""},
    {"6801", "所得税费用", "损益", true, true, "", ""},
};

// A settlement style seeded into SettleStyle, along with the subject that its Ap_SStyleCode rows
// point to on both sides.
struct Style
{
    const char *code;
    const char *name;
    bool note;          // settled by a note or cheque: its number is asked
    // Null for the last style; for that style seed picks 2201 on the payables side and 1121 on the
    // receivables side.
    const char *subject;
};

const Style standardStyles[] = {
    {"1", "现金结算", false, "1001"}, {"2", "现金支票", true, "1002"}, {"3", "转账支票", true, "1002"},
    {"4", "银行汇票", true, "1002"},  {"5", "电汇", false, "1002"},   {"6", "商业汇票", true, nullptr},
};

// The only kinds that subjectRefusal accepts in the third CSV field; the built-in table uses five
// of them and never 共同.
const QStringList subjectKinds{QStringLiteral("资产"), QStringLiteral("负债"), QStringLiteral("共同"),
                               QStringLiteral("权益"), QStringLiteral("成本"), QStringLiteral("损益")};

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A subject row as the Code table takes it, by lower-case column.
ArchiveRules::Row subjectRow(const QString &code, const QString &name, const QString &kind, bool debit, bool leaf,
                             const QString &counterparty, const QString &module, const QString &currency)
{
    // A null QVariant, so an empty module or currency is stored as NULL rather than as an empty
    // string.
    const QVariant none;
    // bcus and bsup are both false when counterparty is empty; a currency switches cbook_type to
    // the foreign-amount book form.
    return {{QStringLiteral("ccode"), code},
            {QStringLiteral("ccode_name"), name},
            {QStringLiteral("cclass"), kind},
            {QStringLiteral("bproperty"), debit},
            {QStringLiteral("bend"), leaf},
            {QStringLiteral("bcus"), counterparty == QStringLiteral("客户")},
            {QStringLiteral("bsup"), counterparty == QStringLiteral("供应商")},
            {QStringLiteral("cother"), module.isEmpty() ? none : QVariant(module)},
            {QStringLiteral("cexch_name"), currency.isEmpty() ? none : QVariant(currency)},
            {QStringLiteral("cbook_type"), currency.isEmpty() ? QStringLiteral("金额式") : QStringLiteral("外币金额式")}};
}

// Builds the column list and the values in the same iteration over the row, so they stay paired,
// and emits one placeholder per column; the values are bound, not spliced into the SQL.
void insertSubject(KdDatabase &db, const ArchiveRules::Row &row)
{
    QStringList columns;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns << it.key();
        values << it.value();
    }
    db.Execute(QStringLiteral("INSERT INTO Code (%1) VALUES (%2)")
                   .arg(columns.join(QStringLiteral(", ")), KdPlaceholders(int(columns.size()))),
               values);
}

// Accepts 1 or 是 as true and 0 or 否 as false; any other text, empty included, gives nullopt so the
// caller can refuse it.
std::optional<bool> flagOf(const QString &value)
{
    if (value == QLatin1String("1") || value == QStringLiteral("是"))
        return true;
    if (value == QLatin1String("0") || value == QStringLiteral("否"))
        return false;
    return std::nullopt;
}

// Only 借 and 贷 are accepted; the caller turns nullopt into a refusal that quotes the field.
std::optional<bool> debitOf(const QString &value)
{
    if (value == QStringLiteral("借"))
        return true;
    if (value == QStringLiteral("贷"))
        return false;
    return std::nullopt;
}

// A heading names the columns: no field of it holds a digit, where every
// row of subjects or balances has a code.
bool isHeading(const QStringList &fields)
{
    // A header such as 编码,名称 has no digit and counts as a heading, while a row starting 1001 does
    // not; a heading whose caption holds a digit is read as data.
    return std::none_of(fields.cbegin(), fields.cend(), [](const QString &field) {
        return std::any_of(field.cbegin(), field.cend(), [](QChar c) { return c.isDigit(); });
    });
}

// The file's lines with their numbers, blank lines and a heading line left out.
QList<QPair<int, QStringList>> csvRows(const QString &csv)
{
    QList<QPair<int, QStringList>> rows;
    // Splits on \n only; csvFields drops any \r left over from CRLF line endings.
    const QStringList lines = csv.split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Strips a leading byte-order mark so that the first field of the first line compares as
        // written.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = StandardChart::csvFields(line);
        // std::exchange makes only the first non-blank line a heading candidate; a later
        // digit-free line is kept and left to the row checks to refuse.
        if (std::exchange(first, false) && isHeading(fields))
            continue;
        // Stores the 1-based file line, blank lines counted, so a refusal points at the line an
        // editor shows.
        rows.append({i + 1, fields});
    }
    return rows;
}

QString lineRefusal(int line, const QString &reason)
{
    return QStringLiteral("第%1行：%2").arg(line).arg(reason);
}

// Why a subject row cannot be added; "" when it can, with `row` filled as
// it is written. The code, name, grade and parent follow the archive rules
// every subject writer keeps.
QString subjectRefusal(KdDatabase &db, const QStringList &f, ArchiveRules::Row &row)
{
    // Fields 0 to 5 are required; the counterparty (6) and module (7) are optional and read with
    // value(), which gives "" when they are absent.
    if (f.size() < 6)
        return QStringLiteral("应有科目编码、名称、类别、方向、币种、末级六项");
    const QString code = f.at(0), currency = f.at(4);
    // Static, so the pattern is built once; an empty code fails it.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(code).hasMatch())
        return QStringLiteral("科目编码“%1”只能由数字组成").arg(code);
    if (!subjectKinds.contains(f.at(2)))
        return QStringLiteral("科目类别“%1”应为%2之一").arg(f.at(2), subjectKinds.join(QStringLiteral("、")));
    const std::optional<bool> debit = debitOf(f.at(3));
    if (!debit)
        return QStringLiteral("余额方向“%1”应为借或贷").arg(f.at(3));
    // An empty currency means none; a named currency must already exist in foreigncurrency.
    if (!currency.isEmpty()
        && !db.Scalar(QStringLiteral("SELECT 1 FROM foreigncurrency WHERE cexch_name = ?"), {currency}).isValid())
        return QStringLiteral("币种“%1”不存在").arg(currency);
    const std::optional<bool> leaf = flagOf(f.at(5));
    if (!leaf)
        return QStringLiteral("末级“%1”应为1或0").arg(f.at(5));
    const QString counterparty = f.value(6), module = f.value(7).toUpper();
    if (!counterparty.isEmpty() && counterparty != QStringLiteral("供应商") && counterparty != QStringLiteral("客户"))
        return QStringLiteral("往来单位“%1”应为供应商或客户").arg(counterparty);
    // module is upper-cased, so ap and ar pass; the message quotes the field as it was written.
    if (!module.isEmpty() && module != QLatin1String("AP") && module != QLatin1String("AR"))
        return QStringLiteral("受控系统“%1”应为AP或AR").arg(f.value(7));
    // A duplicate code is refused here whether it was already in the table or inserted from an
    // earlier line of the same load, since loadSubjects writes each passing row at once.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM Code WHERE ccode = ?"), {code}).isValid())
        return QStringLiteral("科目%1已存在").arg(code);
    // row is filled only after every check above passes; the result of ArchiveRules::Check is
    // returned as it stands.
    row = subjectRow(code, f.at(1), f.at(2), *debit, *leaf, counterparty, module, currency);
    return ArchiveRules::Check(db, QStringLiteral("Code"), row);
}

void writeStartDate(KdDatabase &db, const QDate &start)
{
    const QString value = start.toString(Qt::ISODate);
    // Updates the existing start-date setting and inserts one only when the update reports zero
    // rows, so repeated starts keep a single row.
    if (db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = 'GL' AND cName = 'dGLStartDate'"),
                   {value})
        == 0)
        db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue, cDefault)"
                                  " VALUES ('GL', '01', 'dGLStartDate', '启用日期', 'Text', ?, '')"),
                   {value});
}

// One opening-balance line; currency comes from the subject's cexch_name, not from the file.
struct Balance
{
    QString code;
    bool debit = true;
    Money amount, foreign;
    QString currency;
};

// Why an opening-balance row cannot be taken; "" when it can, with `b` filled.
QString balanceRefusal(KdDatabase &db, const QStringList &f, const QSet<QString> &named, Balance &b)
{
    // Subject, side and amount are required; an optional fourth field is the foreign amount.
    if (f.size() < 3)
        return QStringLiteral("应有科目、方向、金额三项");
    b.code = f.at(0);
    KdReader subject = db.Query(QStringLiteral("SELECT bend, cexch_name FROM Code WHERE ccode = ?"), {b.code});
    // A missing code and a non-leaf subject get the same refusal; balances are taken only for
    // leaves.
    if (!subject.Next() || !subject.Bool(QStringLiteral("bend")))
        return QStringLiteral("科目%1不存在或不是末级科目").arg(b.code);
    b.currency = subject.Text(QStringLiteral("cexch_name"));
    // named holds the codes already accepted from this file, so a second line for a subject is
    // refused and the first is kept.
    if (named.contains(b.code.toUpper()))
        return QStringLiteral("科目%1重复").arg(b.code);
    const std::optional<bool> debit = debitOf(f.at(1));
    if (!debit)
        return QStringLiteral("余额方向“%1”应为借或贷").arg(f.at(1));
    b.debit = *debit;
    bool ok = false;
    b.amount = Money::fromString(f.at(2), &ok);
    // Zero passes and negatives do not; a balance on the other side is shown by the side field,
    // not by the sign.
    if (!ok || b.amount.units() < 0)
        return QStringLiteral("金额“%1”不是正确的金额").arg(f.at(2));
    const QString foreign = f.value(3);
    if (!foreign.isEmpty()) {
        // A foreign amount for a subject without a currency is refused; a subject with a currency
        // may still leave the amount out.
        if (b.currency.isEmpty())
            return QStringLiteral("科目%1不核算外币，不能有外币金额").arg(b.code);
        b.foreign = Money::fromString(foreign, &ok);
        if (!ok || b.foreign.units() < 0)
            return QStringLiteral("外币金额“%1”不是正确的金额").arg(foreign);
    }
    return {};
}

// The opening-balance rows of a file that pass, each refused one named in `refusals`.
QList<Balance> readBalances(KdDatabase &db, const QString &csv, QStringList &refusals)
{
    QList<Balance> balances;
    QSet<QString> named;
    for (const auto &[line, f] : csvRows(csv)) {
        Balance b;
        if (const QString refusal = balanceRefusal(db, f, named, b); !refusal.isEmpty()) {
            refusals << lineRefusal(line, refusal);
            continue;
        }
        // Only accepted lines mark their code, so a refused line does not turn a later line for
        // the same code into a duplicate.
        named.insert(b.code.toUpper());
        balances << b;
    }
    return balances;
}

// The local-currency debit and credit totals, each row on the side it names
// (a subject may open on the side opposite to its usual one).
std::pair<Money, Money> totals(const QList<Balance> &balances)
{
    Money debit, credit;
    for (const Balance &b : balances)
        (b.debit ? debit : credit) += b.amount;
    return {debit, credit};
}

QDate recordedStartDate(KdDatabase &db)
{
    // An absent or unparseable value gives an invalid QDate, which openingMonth treats as no
    // recorded date.
    return QDate::fromString(
        db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'GL' AND cName = 'dGLStartDate'"))
            .toString(),
        Qt::ISODate);
}

// The month whose balances are the general ledger's opening ones: the
// recorded start date's, or the new one's when none is recorded.
int openingMonth(KdDatabase &db, const QDate &start)
{
    const QDate recorded = recordedStartDate(db);
    // With a recorded start in month 3 and a new start in month 7, the existing balances are
    // looked up in period 3.
    return recorded.isValid() ? recorded.month() : start.month();
}

// Writes one GL_accsum row per balance in the given period; the side is stored as the text 借 or 贷,
// and a subject without a currency gets a NULL cExch_Name.
void insertBalances(KdDatabase &db, int month, const QList<Balance> &balances)
{
    for (const Balance &b : balances)
        db.Execute(QStringLiteral("INSERT INTO GL_accsum (cCode, iPeriod, cbegind_c, mb, mb_f, cExch_Name)"
                                  " VALUES (?, ?, ?, ?, ?, ?)"),
                   {b.code, month, b.debit ? QStringLiteral("借") : QStringLiteral("贷"), QVariant::fromValue(b.amount),
                    QVariant::fromValue(b.foreign), b.currency.isEmpty() ? QVariant() : QVariant(b.currency)});
}

// A module setting that names a subject: the table, the column holding
// the subject, the side (a fixed one or the row's cFlag), what the row is
// set for, and the column's caption on each side.
struct SubjectSetting
{
    const char *page;
    const char *table;
    const char *column;
    const char *side;       // SQL of the side that keeps it: 'AP', 'AR', the row's cFlag, '' for both
    const char *key;        // SQL of the setting's key in the row, "" for none
    // Empty when the column has no caption on that side; settingsOnNonLeaves then shows only the
    // key.
    const char *payables;   // the column's caption on the payables side
    const char *receivables;
};

// Class, counterparty or district control rows; inventory class or inventory product rows.
constexpr char controlKey[] = "CASE WHEN t.iTag = 3 THEN '地区' WHEN t.cFlag = 'AR' THEN '客户' ELSE '供应商' END"
                              " || CASE t.iTag WHEN 1 THEN '分类' ELSE '' END || t.cKeyCode";
// iTag 1 gives 存货分类 plus the code; any other tag gives 存货 plus the code.
constexpr char productKey[] = "CASE t.iTag WHEN 1 THEN '存货分类' ELSE '存货' END || t.cKeyCode";

// Each entry becomes one query in settingsOnNonLeaves. The first entry's key joins style code,
// style name and currency with spaces, and reads the name through the st alias that only that
// table's query joins.
const SubjectSetting subjectSettings[] = {
    {"结算方式科目设置", "Ap_SStyleCode", "cCode", "t.cFlag",
     "t.cSettleStyle || ' ' || COALESCE(st.cSSName, '') || ' ' || COALESCE(t.cexch_name, '')", "", ""},
    {"基本科目设置", "Ap_InputCode", "cApCode", "'AP'", "", "", ""},
    {"基本科目设置", "Ap_InputCode", "cArCode", "'AR'", "", "", ""},
    {"控制科目设置", "Ap_CtrlCode", "cCtrlCode", "t.cFlag", controlKey, "应付科目", "应收科目"},
    {"控制科目设置", "Ap_CtrlCode", "cPreCode", "t.cFlag", controlKey, "预付科目", "预收科目"},
    {"控制科目设置", "Ap_CtrlCode", "cSkCode", "t.cFlag", controlKey, "应付税款科目", "应收税款科目"},
    {"控制科目设置", "Ap_CtrlCode", "cPreSkCode", "t.cFlag", controlKey, "预付税款科目", "预收税款科目"},
    {"产品科目设置", "Ap_InvCode", "cInpCode1", "t.cFlag", productKey, "采购科目", "销售收入科目"},
    {"产品科目设置", "Ap_InvCode", "cInpCode2", "t.cFlag", productKey, "采购税金科目", "销售税金科目"},
    {"产品科目设置", "Ap_InvCode", "cInpCode3", "t.cFlag", productKey, "", "销售退回科目"},
    {"坏账准备设置", "Ar_BadPara", "cHzCode", "''", "", "坏账准备科目", "坏账准备科目"},
    {"坏账准备设置", "Ar_BadPara", "cDyCode", "''", "", "对方科目", "对方科目"},
};

} // namespace

namespace StandardChart {

void seed(KdDatabase &accountDb, const QString &localCurrency)
{
    // All inserts commit together. Each of the three tables below is filled only when it is empty,
    // so seeding again leaves existing rows alone.
    KdTransaction transaction(accountDb);
    // The coding schemes the chart is coded by come with it.
    AccountSetup::insertSharedOptions(accountDb);
    if (!accountDb.Scalar(QStringLiteral("SELECT 1 FROM Code LIMIT 1")).isValid()) {
        for (const Subject &s : standardSubjects) {
            ArchiveRules::Row row = subjectRow(text(s.code), text(s.name), text(s.kind), s.debit, s.leaf,
                                               text(s.counterparty), text(s.module), QString());
            // igrade is added here rather than in subjectRow; it comes from ArchiveRules::GradeOf
            // for the code, and the table lists each parent before its children.
            row.insert(QStringLiteral("igrade"), ArchiveRules::GradeOf(accountDb, QStringLiteral("Code"), text(s.code)));
            insertSubject(accountDb, row);
        }
    }
    // The styles and their subject rows are seeded together and only when SettleStyle is empty:
    // one Ap_SStyleCode row per style on each side, twelve in all, each in localCurrency.
    if (!accountDb.Scalar(QStringLiteral("SELECT 1 FROM SettleStyle LIMIT 1")).isValid()) {
        for (const Style &s : standardStyles)
            accountDb.Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd)"
                                             " VALUES (?, ?, ?, 1, 1)"),
                              {text(s.code), text(s.name), s.note});
        // Each style's subject, so that a payment's voucher has its counter
        // line; a commercial draft goes to each side's notes subject.
        for (const char *side : {"AP", "AR"}) {
            // Chooses the notes subject for a style that has none of its own: 2201 on the payables
            // side, 1121 on the receivables side.
            const bool payables = QLatin1String(side) == QLatin1String("AP");
            for (const Style &s : standardStyles)
                accountDb.Execute(QStringLiteral("INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cCode, cFlag)"
                                                 " VALUES (?, ?, ?, ?)"),
                                  {text(s.code), localCurrency,
                                   s.subject ? text(s.subject) : (payables ? QStringLiteral("2201") : QStringLiteral("1121")),
                                   text(side)});
        }
    }
    // One voucher kind, so that the voucher windows have one to offer.
    if (!accountDb.Scalar(QStringLiteral("SELECT 1 FROM dsign LIMIT 1")).isValid())
        accountDb.Execute(QStringLiteral("INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"));
    // Nothing is kept if an insert throws before this point.
    transaction.commit();
}

LoadOutcome loadSubjects(KdDatabase &accountDb, const QString &csv)
{
    LoadOutcome outcome;
    // Each row is written as it passes, so that a later row finds its
    // parent among the earlier ones; the leaves follow from the codes.
    KdTransaction transaction(accountDb);
    // A refused row is reported with its line and skipped; it does not stop the rows after it, so
    // a file can load in part.
    for (const auto &[line, f] : csvRows(csv)) {
        ArchiveRules::Row row;
        if (const QString refusal = subjectRefusal(accountDb, f, row); !refusal.isEmpty()) {
            outcome.refusals << lineRefusal(line, refusal);
            continue;
        }
        insertSubject(accountDb, row);
        ++outcome.loaded;
    }
    // Runs once after every row and before the commit, so the leaf marks change in the same
    // transaction as the inserts.
    ArchiveRules::SettleLeaves(accountDb, QStringLiteral("Code"));
    transaction.commit();
    return outcome;
}

LedgerStart startGeneralLedger(KdDatabase &accountDb, const QDate &start, const std::optional<QString> &balancesCsv,
                               bool replace)
{
    LedgerStart outcome;
    QList<Balance> balances;
    // The file is read and checked in full before any write; refused lines, an empty file or
    // unequal totals return with refused set and the database untouched.
    if (balancesCsv) {
        balances = readBalances(accountDb, *balancesCsv, outcome.refusals);
        if (!outcome.refusals.isEmpty()) {
            outcome.refused = QStringLiteral("期初余额有%1行不能读入，未作改动。").arg(outcome.refusals.size());
            return outcome;
        }
        if (balances.isEmpty()) {
            outcome.refused = QStringLiteral("期初余额文件中没有余额，未作改动。");
            return outcome;
        }
        const auto [debit, credit] = totals(balances);
        // Debits of 1,000.00 against credits of 999.99 refuse the file, and the message shows both
        // totals in grouped form.
        if (debit != credit) {
            outcome.refused = QStringLiteral("期初余额借贷不平：借方合计%1，贷方合计%2，未作改动。")
                                  .arg(debit.toGroupedString(), credit.toGroupedString());
            return outcome;
        }
    }

    KdTransaction transaction(accountDb);
    // The opening balances stand in the recorded start month; a new start
    // date carries them to its own month.
    const int month = openingMonth(accountDb, start);
    // existing counts the rows in the opening month; it drives the replace check and the replaced
    // or kept count reported.
    const int existing =
        accountDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accsum WHERE iPeriod = ?"), {month}).toInt();
    // Without a file, the start date can always be moved; with a file, rows already present are
    // overwritten only when replace is set.
    if (balancesCsv && existing > 0 && !replace) {
        outcome.refused = QStringLiteral("总账已有期初余额%1行，未作改动；要以文件中的余额替换它们，请加 --replace。")
                              .arg(existing);
        return outcome;
    }
    // Must follow openingMonth, which reads the very date this overwrites.
    writeStartDate(accountDb, start);
    if (balancesCsv) {
        // Clears the old month but inserts under the new start month, so moving the date and
        // replacing balances happen in one step: recorded month 3 and new month 7 clear period 3
        // and write the file to period 7.
        accountDb.Execute(QStringLiteral("DELETE FROM GL_accsum WHERE iPeriod = ?"), {month});
        insertBalances(accountDb, start.month(), balances);
        outcome.loaded = int(balances.size());
        outcome.replaced = existing;
    } else {
        // Without a file, the existing rows move from the old month to the new one; nothing moves
        // when the month is unchanged.
        if (month != start.month())
            accountDb.Execute(QStringLiteral("UPDATE GL_accsum SET iPeriod = ? WHERE iPeriod = ?"), {start.month(), month});
        outcome.kept = existing;
    }
    transaction.commit();
    return outcome;
}

QStringList settingsOnNonLeaves(KdDatabase &accountDb)
{
    QStringList found;
    for (const SubjectSetting &setting : subjectSettings) {
        // An entry with no key selects '' so that cKey is always present in the result.
        const QString key = setting.key[0] ? text(setting.key) : QStringLiteral("''");
        // Only the settlement-style query joins SettleStyle, which its key expression reads
        // through st.
        const QString styles = QLatin1String(setting.table) == QLatin1String("Ap_SStyleCode")
                                   ? QStringLiteral(" LEFT JOIN SettleStyle st ON st.cSSCode = t.cSettleStyle")
                                   : QString();
        // Joins each setting row to the subject its column names and keeps those whose subject has
        // bend = 0, ordered by side and key so each page's lines come out grouped.
        KdReader r = accountDb.Query(QStringLiteral("SELECT %1 AS cSide, %2 AS cKey, c.ccode, c.ccode_name FROM %3 t"
                                                    " JOIN Code c ON c.ccode = t.%4%5 WHERE c.bend = 0"
                                                    " ORDER BY cSide, cKey")
                                         .arg(text(setting.side), key, text(setting.table), text(setting.column), styles));
        while (r.Next()) {
            // The '' side of the bad-debt entries is neither AP nor AR, so those lines take the
            // payables caption (the same on both sides) and no side prefix.
            const QString side = r.Text(QStringLiteral("cSide")).toUpper();
            const bool receivables = side == QLatin1String("AR");
            const QString caption = text(receivables ? setting.receivables : setting.payables);
            // trimmed removes the space left when the key or the caption is empty; when both are
            // empty the parentheses are left out below.
            const QString where = QStringList{r.Text(QStringLiteral("cKey")), caption}.join(QLatin1Char(' ')).trimmed();
            const QString sideName = receivables             ? QStringLiteral("应收")
                                     : side == QLatin1String("AP") ? QStringLiteral("应付")
                                                                   : QString();
            // An AR control row keyed 客户01 whose cCtrlCode names 1122 gives 应收控制科目设置（客户01
            // 应收科目）：1122 followed by its name.
            found << QStringLiteral("%1%2%3：%4 %5")
                         .arg(sideName, text(setting.page),
                              where.isEmpty() ? QString() : QStringLiteral("（%1）").arg(where),
                              r.Text(QStringLiteral("ccode")), r.Text(QStringLiteral("ccode_name")));
        }
    }
    return found;
}

// Splits at commas outside double quotes and trims each field, so spaces around a quoted value go
// too: a, "b,""c""" ,d gives a, then b,"c", then d.
QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote; a single one ends the quoted
            // run, and any text after it joins the same field.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field.trimmed();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // The last field is always added, so an empty line gives one empty field and a trailing comma
    // gives a trailing empty field.
    fields << field.trimmed();
    return fields;
}

} // namespace StandardChart
