/*
 * Validates a row before it is saved to one of the account's code archives, such as vendors,
 * customers, their classes, districts, departments, staff, inventory, settlement styles, payment
 * terms, currencies and subjects. It also answers whether a code is still referenced. A static
 * table of Archive entries, found case-insensitively by table name, ties each archive to its code
 * and name columns, its coded tree if any, its fields that must name a leaf of another tree, and
 * the rows that reference its codes. Check() runs its steps in a fixed order and returns the first
 * fault as a message, or an empty string when the row passes. SettleLeaves() recomputes a tree's
 * end flags from which codes have children.
 */
#include "db/archiverules.h"

#include "db/schemaaccounttables.h"
#include "kit/kdtextwidths.h"
#include "kit/kdvalues.h"

#include <QRegularExpression>
#include <cmath>

namespace ArchiveRules {

namespace {

using Refs = QList<Reference>;

// Every row that names a code of an archive: documents and their lines,
// invoices, notes, settlements, ledger rows, vouchers and balances, the
// other archives and rates. Both sides' rows count: a vendor and a
// customer may share a code, and a code kept is never wrong.
const Refs kVendorRefs{
    {"Ap_Detail", "cDwCode"},      {"Ap_Vouch", "cDwCode"},     {"Ap_Vouchs", "cDwCode"},    {"Ap_CloseBill", "cDwCode"},
    {"Ap_Note", "cDwCode"},        {"PurBillVouch", "cVenCode"}, {"PurBillVouch", "cHeadCode"},
    {"Vendor", "cVenHeadCode", "cVenHeadCode <> cVenCode"},     {"GL_accvouch", "csup_id"},  {"GL_accass", "csup_id"},
};
// A third field is SQL ANDed onto InUse's query. Here it keeps a customer whose head code is its
// own code from counting as a use of that code.
const Refs kCustomerRefs{
    {"Ap_Detail", "cDwCode"},      {"Ap_Vouch", "cDwCode"},       {"Ap_Vouchs", "cDwCode"},     {"Ap_CloseBill", "cDwCode"},
    {"Ap_Note", "cDwCode"},        {"SaleBillVouch", "cCusCode"}, {"SaleBillVouch", "cHeadCode"},
    {"DispatchList", "cCusCode"},  {"SO_SOMain", "cCusCode"},     {"ExpenseVouch", "cCusCode"},
    {"Customer", "cCusHeadCode", "cCusHeadCode <> cCusCode"},    {"GL_accvouch", "ccus_id"},   {"GL_accass", "ccus_id"},
};
// Rows that name a department code. They include staff, partners, documents and voucher rows, so a
// department stays in use while any of them points at it.
const Refs kDepartmentRefs{
    {"Person", "cDepCode"},        {"Vendor", "cVenDepart"},      {"Customer", "cCusDepart"},   {"Ap_Detail", "cDeptCode"},
    {"Ap_Vouch", "cDeptCode"},     {"Ap_Vouchs", "cDeptCode"},    {"Ap_CloseBill", "cDeptCode"}, {"Ap_Note", "cDeptCode"},
    {"PurBillVouch", "cDepCode"},  {"SaleBillVouch", "cDepCode"}, {"DispatchList", "cDepCode"}, {"ExpenseVouch", "cDeptCode"},
    {"GL_accvouch", "cdept_id"},
};
const Refs kPersonRefs{
    {"Vendor", "cVenPPerson"},        {"Customer", "cCusPPerson"},      {"Ap_Detail", "cPerson"},
    {"Ap_Vouch", "cPerson"},          {"Ap_Vouchs", "cPerson"},         {"Ap_CloseBill", "cPerson"},
    {"Ap_Note", "cPerson"},           {"PurBillVouch", "cPersonCode"},  {"SaleBillVouch", "cPersonCode"},
    {"DispatchList", "cPersonCode"},  {"ExpenseVouch", "cPersonCode"},  {"GL_accvouch", "cperson_id"},
};
// Only document lines and ledger rows reference an inventory code; the inventory archive itself is
// not listed.
const Refs kInventoryRefs{
    {"Ap_Detail", "cInvCode"}, {"PurBillVouchs", "cInvCode"}, {"SaleBillVouchs", "cInvCode"}, {"DispatchLists", "cInvCode"},
};
// Settlement-style codes referenced by settlements, ledger rows and the style-to-subject table.
const Refs kSettleStyleRefs{
    {"Ap_CloseBill", "cSSCode"}, {"Ap_Detail", "cSSCode"}, {"Ap_SStyleCode", "cSettleStyle"},
};
const Refs kPayConditionRefs{
    {"Vendor", "cVenPayCond"},    {"Customer", "cCusPayCond"},    {"Ap_Vouch", "cPayCode"}, {"Ap_Detail", "cPayCode"},
    {"PurBillVouch", "cPayCode"}, {"SaleBillVouch", "cPayCode"},
};
// Currency names as they appear across documents, rates, mid-currency rows, subjects and totals.
// Column case varies by table as written.
const Refs kCurrencyRefs{
    {"Ap_Detail", "cexch_name"},    {"Ap_Vouch", "cexch_name"},      {"Ap_Vouchs", "cexch_name"},
    {"Ap_CloseBill", "cexch_name"}, {"PurBillVouch", "cexch_name"},  {"SaleBillVouch", "cexch_name"},
    {"DispatchList", "cexch_name"}, {"SO_SOMain", "cExch_name"},     {"Code", "cexch_name"},
    {"exch", "cexch_name"},         {"Ap_MidExch", "cMidExch"},      {"Ap_MidExch", "cExchName"},
    {"Ap_SStyleCode", "cexch_name"}, {"GL_accvouch", "cexch_name"},  {"GL_accsum", "cExch_Name"},
};
// Rows that carry amounts on a subject.
const Refs kSubjectRefs{
    {"Ap_Detail", "cCode"}, {"Ap_CloseBill", "cCode"}, {"Ap_Vouch", "cCode"},  {"Ap_Vouchs", "cCode"},
    {"Ap_Note", "cCode"},   {"Ap_Note_Sub", "cCode"},  {"GL_accvouch", "ccode"}, {"GL_accsum", "cCode"},
    {"GL_accass", "ccode"},
};

// A coded tree: its grade and end-flag columns and the account option
// that holds its coding scheme.
struct Tree
{
    // Grade column of the tree. It is null for archives built with an empty Tree, and
    // GradeColumn() then returns an empty string.
    const char *grade = nullptr;
    // End-flag column, true for a leaf. checkTree, checkCells and SettleLeaves read or write it.
    const char *end = nullptr;
    // cName of the "AA" option that holds the coding scheme. A null value means the archive is not
    // a tree, and Check and GradeOf test for that.
    const char *scheme = nullptr;
};

// A field that names a leaf of another archive's tree.
struct LeafCell
{
    // Column of this archive's row that holds the other tree's code.
    const char *column;
    const char *caption;
    // Table name of the target archive, looked up by archiveOf in checkCells.
    const char *archive;
};

// Everything the checks know about one archive table.
struct Archive
{
    const char *table;
    const char *name;
    const char *code;
    const char *codeCaption;
    const char *nameColumn;
    const char *nameCaption;
    Tree tree;
    // Fields that must name an existing leaf of another archive, checked by checkCells.
    QList<LeafCell> cells;
    // Rows whose match makes a code count as used, queried by InUse.
    Refs references;
};

// Built once, on first call, and never changed afterwards. The pointers archiveOf returns into it
// therefore stay valid for the life of the program.
const QList<Archive> &archives()
{
    static const QList<Archive> all{
        {"Vendor", "供应商", "cVenCode", "供应商编码", "cVenName", "供应商名称", {},
         {{"cVCCode", "所属分类", "VendorClass"}, {"cDCCode", "所属地区", "DistrictClass"}}, kVendorRefs},
        {"Customer", "客户", "cCusCode", "客户编码", "cCusName", "客户名称", {},
         {{"cCCCode", "所属分类", "CustomerClass"}, {"cDCCode", "所属地区", "DistrictClass"}}, kCustomerRefs},
        {"VendorClass", "供应商分类", "cVCCode", "分类编码", "cVCName", "分类名称", {"iVCGrade", "bVCEnd", "cProvClass"}, {},
         {{"Vendor", "cVCCode"}}},
        {"CustomerClass", "客户分类", "cCCCode", "分类编码", "cCCName", "分类名称", {"iCCGrade", "bCCEnd", "cCustClass"}, {},
         {{"Customer", "cCCCode"}}},
        {"DistrictClass", "地区分类", "cDCCode", "地区编码", "cDCName", "地区名称", {"iDCGrade", "bDCEnd", "cAreaClass"}, {},
         {{"Vendor", "cDCCode"}, {"Customer", "cDCCode"}}},
        {"InventoryClass", "存货分类", "cInvCCode", "分类编码", "cInvCName", "分类名称",
         {"iInvCGrade", "bInvCEnd", "cGoodClass"}, {}, {{"Inventory", "cInvCCode"}}},
        {"Department", "部门", "cDepCode", "部门编码", "cDepName", "部门名称", {"iDepGrade", "bDepEnd", "cDepLevel"}, {},
         kDepartmentRefs},
        {"Person", "职员", "cPersonCode", "职员编码", "cPersonName", "职员姓名", {}, {{"cDepCode", "所属部门", "Department"}},
         kPersonRefs},
        {"Inventory", "存货", "cInvCode", "存货编码", "cInvName", "存货名称", {}, {{"cInvCCode", "所属分类", "InventoryClass"}},
         kInventoryRefs},
        {"SettleStyle", "结算方式", "cSSCode", "结算方式编码", "cSSName", "结算方式名称", {"iSSGrade", "bSSEnd", "cSettleLevel"},
         {}, kSettleStyleRefs},
        {"PayCondition", "付款条件", "cPayCode", "付款条件编码", "cPayName", "付款条件名称", {}, {}, kPayConditionRefs},
        {"foreigncurrency", "币种", "cexch_name", "币种名称", "cexch_code", "币符", {}, {}, kCurrencyRefs},
        {"Code", "科目", "ccode", "科目编码", "ccode_name", "科目名称", {"igrade", "bend", "cGradeLevel"}, {}, kSubjectRefs},
    };
    return all;
}

// A linear, case-insensitive search. It returns nullptr for tables not listed, and callers then
// apply only the generic column checks.
const Archive *archiveOf(const QString &table)
{
    for (const Archive &a : archives())
        if (table.compare(QLatin1String(a.table), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Captions of the checked columns that the editors do not show.
const QHash<QString, QString> &otherCaptions()
{
    // Keys are lower case, because captionOf looks them up by the lowered column name.
    static const QHash<QString, QString> captions{
        {"ivencreline", "信用额度"},   {"icuscreline", "信用额度"},   {"ivencredate", "信用期限"},
        {"icuscredate", "信用期限"},   {"ivendisrate", "扣率"},       {"icusdisrate", "扣率"},
        {"dvendevdate", "发展日期"},   {"dcusdevdate", "发展日期"},   {"iapmoney", "应付余额"},
        {"iarmoney", "应收余额"},      {"dlastdate", "最后交易日期"}, {"ilastmoney", "最后交易金额"},
        {"dlrdate", "最后收付款日期"}, {"ilrmoney", "最后收付款金额"}, {"denddate", "停用日期"},
        {"ifrequency", "使用频度"},    {"idec", "汇率小数位"},       {"nerror", "最大误差"},
        {"igrade", "科目级次"},        {"cclass", "科目类型"},       {"itaxrate", "税率"},
    };
    return captions;
}

// Upper bounds of numbers that mean more than their column's range.
const QHash<QString, double> &upperBounds()
{
    // Compared with the absolute value in checkValues. A discount rate of 120 is refused, and so
    // is an idec of 11; these bounds replace the column type's own maximum.
    static const QHash<QString, double> bounds{
        {"idec", 10}, {"ivendisrate", 100}, {"icusdisrate", 100}, {"itaxrate", 100},
    };
    return bounds;
}

// Numbers that are never negative: rates, lines, decimals and errors.
bool neverNegative(const QString &column)
{
    // Lower-case names, matched against the row's lowered keys.
    static const QStringList columns{"ivendisrate", "icusdisrate", "ivencreline", "icuscreline", "nerror"};
    return columns.contains(column);
}

// The largest amount a field of an archive takes, as the documents' fields.
constexpr double kMaxAmount = 99999999999.99;

using ColumnTypes = QHash<QString, Schema::ColumnType>;   // lower-case column -> type

// Maps each lower-cased table of Schema::accountTables() to its lower-cased columns and types,
// built once. An unknown table gets an empty map, so none of its columns is type-checked.
const ColumnTypes &columnTypes(const QString &table)
{
    static const QHash<QString, ColumnTypes> all = [] {
        QHash<QString, ColumnTypes> out;
        for (const Schema::Table &t : Schema::accountTables()) {
            ColumnTypes types;
            for (const Schema::Column &c : t.columns)
                types.insert(c.name.toLower(), c.type);
            out.insert(t.name.toLower(), types);
        }
        return out;
    }();
    static const ColumnTypes none;
    const auto it = all.constFind(table.toLower());
    return it == all.constEnd() ? none : *it;
}

// Digits per level: "2-2-2" and "222" are three levels of two.
QList<int> levelsOf(const QString &scheme)
{
    // With any non-digit in the scheme, it splits on runs of non-digits, so "4-2-2-2" gives
    // [4,2,2,2]. Otherwise each digit is one level, so "222" gives [2,2,2], and a level of ten or
    // more digits can only be written with separators.
    QList<int> levels;
    if (scheme.contains(QRegularExpression(QStringLiteral("\\D")))) {
        for (const QString &part : scheme.split(QRegularExpression(QStringLiteral("\\D+")), Qt::SkipEmptyParts))
            levels << part.toInt();
    } else {
        for (const QChar c : scheme)
            levels << c.digitValue();
    }
    // Zero levels are dropped, so "2-0-2" gives [2,2]. A blank scheme gives an empty list, which
    // turns the tree checks off.
    levels.removeAll(0);
    return levels;
}

// Uses cValue when it is not blank, else cDefault. When no option row exists it returns an empty
// string, which levelsOf turns into no levels.
QString schemeText(KdDatabase &db, const char *option)
{
    KdReader r = db.Query(QStringLiteral("SELECT cValue, cDefault FROM AccInformation WHERE cSysID = 'AA' AND cName = ?"),
                          {QLatin1String(option)});
    if (!r.Next())
        return {};
    const QString value = r.Text(QStringLiteral("cValue")).trimmed();
    return value.isEmpty() ? r.Text(QStringLiteral("cDefault")).trimmed() : value;
}

// Returns the grade whose running digit total equals the code's length. With [4,2,2,2], "100201"
// has 6 characters: the totals 4 and 6 give grade 2. A length of 5 passes 4, overshoots at 6 and
// returns 0, meaning the code does not fit the scheme.
int gradeIn(const QList<int> &levels, const QString &code)
{
    int digits = 0;
    for (int grade = 1; grade <= levels.size(); ++grade) {
        digits += levels[grade - 1];
        if (digits == code.size())
            return grade;
        if (digits > code.size())
            break;
    }
    return 0;
}

// Digits of the levels before `grade`, which is the parent's code length. With [4,2,2,2], grade 3
// gives 6 and grade 1 gives 0. The caller only passes grades that gradeIn produced.
int parentLength(const QList<int> &levels, int grade)
{
    int digits = 0;
    for (int i = 0; i < grade - 1; ++i)
        digits += levels[i];
    return digits;
}

// Looks in the caller's captions first, then at the archive's code, name and leaf-field captions,
// then otherCaptions(). Failing all of these it falls back to the column as given.
QString captionOf(const Archive *a, const Captions &captions, const QString &column)
{
    const QString key = column.toLower();
    if (captions.contains(key))
        return captions.value(key);
    if (a) {
        if (key == QString::fromLatin1(a->code).toLower())
            return QString::fromUtf8(a->codeCaption);
        if (key == QString::fromLatin1(a->nameColumn).toLower())
            return QString::fromUtf8(a->nameCaption);
        for (const LeafCell &cell : a->cells)
            if (key == QString::fromLatin1(cell.column).toLower())
                return QString::fromUtf8(cell.caption);
    }
    return otherCaptions().value(key, column);
}

// Looks the column up in lower case. A value that Variants::isAbsent reports as absent gives empty
// text.
QString textOf(const Row &row, const char *column)
{
    const QVariant v = row.value(QString::fromLatin1(column).toLower());
    return Variants::isAbsent(v) ? QString() : v.toString();
}

// A number the file or the grid holds: a number, or a text that reads as
// one. False for anything else (a blob, letters).
bool readNumber(const QVariant &v, double *value)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool: case QMetaType::Short: case QMetaType::UShort:
        *value = v.toDouble();
        return std::isfinite(*value);
    case QMetaType::QString: {
        bool ok = false;
        *value = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(*value);
    }
    default:
        return false;
    }
}

// The columns of a row in one order, so that a row with two faults is
// always refused for the same one.
QStringList columnsOf(const Row &row)
{
    QStringList columns = row.keys();
    columns.sort();
    return columns;
}

// Trims the texts of the row; the fault of the first that is none.
QString normalizeTexts(const Archive *a, const ColumnTypes &types, Row &row, const Captions &captions)
{
    // Only schema Text columns are handled. A column missing from the schema defaults to Integer
    // here and is skipped. A blob, or text containing a NUL, is refused. Otherwise the value is
    // replaced in the row by its trimmed text, which every later step of Check sees.
    for (const QString &column : columnsOf(row)) {
        const auto it = row.find(column);
        if (types.value(it.key(), Schema::ColumnType::Integer) != Schema::ColumnType::Text || Variants::isAbsent(*it))
            continue;
        const int type = it->metaType().id();
        if (type == QMetaType::QByteArray || it->toString().contains(QChar(0)))
            return QStringLiteral("%1不是合法的文本！").arg(captionOf(a, captions, it.key()));
        *it = it->toString().trimmed();
    }
    return {};
}

QString checkValues(const Archive *a, const ColumnTypes &types, const Row &row, const Captions &captions)
{
    for (const QString &column : columnsOf(row)) {
        const auto it = row.constFind(column);
        // Absent values and blank text are not checked, and neither are columns the schema does
        // not know.
        if (Variants::isAbsent(*it) || (it->metaType().id() == QMetaType::QString && it->toString().trimmed().isEmpty()))
            continue;
        const auto type = types.constFind(it.key());
        if (type == types.constEnd())
            continue;
        const QString caption = captionOf(a, captions, it.key());
        double value = 0;
        switch (*type) {
        case Schema::ColumnType::Byte:
        case Schema::ColumnType::Integer:
        case Schema::ColumnType::Float: {
            // Byte and Integer values must be whole, so 2.5 is refused with the "must be an
            // integer" message; Float only has to be a number.
            const bool whole = *type != Schema::ColumnType::Float;
            if (!readNumber(*it, &value) || (whole && value != std::trunc(value)))
                return whole ? QStringLiteral("%1必须是整数！").arg(caption) : QStringLiteral("%1必须是数字！").arg(caption);
            // Byte columns, and the columns listed in neverNegative, refuse any value below zero.
            if (value < 0 && (*type == Schema::ColumnType::Byte || neverNegative(it.key())))
                return QStringLiteral("%1不能为负数！").arg(caption);
            // The default range is 32767 for Byte, 2147483647 for Integer and kMaxAmount for
            // Float, unless upperBounds() holds a bound for the column.
            const double max = *type == Schema::ColumnType::Byte      ? 32767
                               : *type == Schema::ColumnType::Integer ? 2147483647
                                                                      : kMaxAmount;
            if (std::abs(value) > upperBounds().value(it.key(), max))
                return QStringLiteral("%1超出允许范围！").arg(caption);
            break;
        }
        // A flag reads as a number and must be exactly 0 or 1. true, "1" and 0.0 all pass.
        case Schema::ColumnType::Flag:
            if (!readNumber(*it, &value) || (value != 0 && value != 1))
                return QStringLiteral("%1必须是0或1！").arg(caption);
            break;
        case Schema::ColumnType::Date:
            if (!ExactDate(*it).isValid())
                return QStringLiteral("%1不是合法的日期！").arg(caption);
            break;
        default:
            break;
        }
    }
    return {};
}

// Passes at once when the archive's scheme has no levels. The code's grade comes from its length,
// and a stated grade must equal it. With [4,2,2,2], code "100201" is grade 2 and its parent is
// "1002". The parent must exist. A parent that is still a leaf and already referenced elsewhere
// may not take a child.
QString checkTree(KdDatabase &db, const Archive &a, const Row &row, const QString &code)
{
    const QString scheme = schemeText(db, a.tree.scheme);
    const QList<int> levels = levelsOf(scheme);
    if (levels.isEmpty())
        return {};
    const int grade = gradeIn(levels, code);
    if (grade == 0)
        return QStringLiteral("%1[%2]不符合编码方案%3！").arg(QString::fromUtf8(a.codeCaption), code, scheme);
    const QVariant stated = row.value(QString::fromLatin1(a.tree.grade).toLower());
    if (!Variants::isAbsent(stated) && KdValues::whole(stated) != grade)
        return QStringLiteral("%1[%2]的级次应为%3！").arg(QString::fromUtf8(a.codeCaption), code).arg(grade);
    if (grade == 1)
        return {};
    const QString parent = code.left(parentLength(levels, grade));
    // The table and column names come from the static archive table; only the code is bound as a
    // parameter.
    const QVariant end = db.Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                       .arg(QLatin1String(a.tree.end), QLatin1String(a.table), QLatin1String(a.code)),
                                   {parent});
    if (!end.isValid())
        return QStringLiteral("上级编码[%1]不存在！").arg(parent);
    if (KdValues::flag(end) && InUse(db, QLatin1String(a.table), parent))
        return QStringLiteral("上级编码[%1]已被使用，不能增加下级！").arg(parent);
    return {};
}

// Each non-blank leaf field must name an existing row of its target archive whose end flag is set.
// For example, a vendor's class code must be a VendorClass row that is a leaf.
QString checkCells(KdDatabase &db, const Archive &a, const Row &row, const Captions &captions)
{
    for (const LeafCell &cell : a.cells) {
        const QString code = textOf(row, cell.column).trimmed();
        if (code.isEmpty())
            continue;
        const Archive *target = archiveOf(QLatin1String(cell.archive));
        const QVariant end = db.Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                           .arg(QLatin1String(target->tree.end), QLatin1String(target->table),
                                                QLatin1String(target->code)),
                                       {code});
        const QString caption = captionOf(&a, captions, QLatin1String(cell.column));
        if (!end.isValid())
            return QStringLiteral("%1[%2]不存在！").arg(caption, code);
        if (!KdValues::flag(end))
            return QStringLiteral("%1[%2]非末级！").arg(caption, code);
    }
    return {};
}

} // namespace

// Gives an empty list for an unknown table, so InUse reports false for it.
const QList<Reference> &References(const QString &table)
{
    static const Refs none;
    const Archive *a = archiveOf(table);
    return a ? a->references : none;
}

// Runs one query per reference, each limited to one row, and stops at the first match. A
// reference's condition is added with AND.
bool InUse(KdDatabase &db, const QString &table, const QString &code)
{
    for (const Reference &ref : References(table)) {
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(QLatin1String(ref.table), QLatin1String(ref.column));
        if (ref.condition)
            sql += QStringLiteral(" AND ") + QLatin1String(ref.condition);
        if (db.Scalar(sql + QStringLiteral(" LIMIT 1"), {code}).isValid())
            return true;
    }
    return false;
}

// The archive's display name, or the table name as given when it is not an archive.
QString ArchiveName(const QString &table)
{
    const Archive *a = archiveOf(table);
    return a ? QString::fromUtf8(a->name) : table;
}

// Returns 1 for an unknown table, for an archive without a tree, and when the scheme holds no
// levels. It returns 0 when the code fits no level.
int GradeOf(KdDatabase &db, const QString &table, const QString &code)
{
    const Archive *a = archiveOf(table);
    if (!a || !a->tree.scheme)
        return 1;
    const QList<int> levels = levelsOf(schemeText(db, a->tree.scheme));
    return levels.isEmpty() ? 1 : gradeIn(levels, code);
}

QString GradeColumn(const QString &table)
{
    const Archive *a = archiveOf(table);
    return a && a->tree.grade ? QLatin1String(a->tree.grade) : QString();
}

QString EndColumn(const QString &table)
{
    const Archive *a = archiveOf(table);
    return a && a->tree.end ? QLatin1String(a->tree.end) : QString();
}

// The order is: trim texts, then require the code and name, then text widths, types and ranges,
// and finally the tree and leaf rules. The row is changed in place: texts are trimmed and a
// missing grade is filled in.
QString Check(KdDatabase &db, const QString &table, Row &row, const Captions &captions)
{
    const Archive *a = archiveOf(table);
    const ColumnTypes &types = columnTypes(table);
    if (QString fault = normalizeTexts(a, types, row, captions); !fault.isEmpty())
        return fault;
    // Code and name are tested after trimming, so whitespace alone counts as empty.
    if (a) {
        for (const char *column : {a->code, a->nameColumn})
            if (textOf(row, column).isEmpty())
                return QStringLiteral("%1不能为空！").arg(captionOf(a, captions, QLatin1String(column)));
    }
    // Collects every present Text column, with its caption, for the width check.
    QList<KdTextWidths::Text> texts;
    for (const QString &column : columnsOf(row))
        if (const QVariant value = row.value(column); types.value(column) == Schema::ColumnType::Text && !Variants::isAbsent(value))
            texts.append({column, value.toString(), captionOf(a, captions, column)});
    if (QString fault = KdTextWidths::Check(db, table, texts, QStringLiteral("！")); !fault.isEmpty())
        return fault;
    if (QString fault = checkValues(a, types, row, captions); !fault.isEmpty())
        return fault;
    // An unknown table stops after the generic checks, since it has no tree or leaf rules.
    if (!a)
        return {};
    if (a->tree.scheme) {
        const QString code = textOf(row, a->code);
        if (QString fault = checkTree(db, *a, row, code); !fault.isEmpty())
            return fault;
        // a grade left out is the one the code gives
        const QString grade = QString::fromLatin1(a->tree.grade).toLower();
        // Runs only after checkTree has passed, so GradeOf gives the code's real grade.
        if (Variants::isAbsent(row.value(grade)))
            row.insert(grade, GradeOf(db, table, code));
    }
    return checkCells(db, *a, row, captions);
}

// Runs two updates over the whole tree. The first clears the end flag of every code that some
// longer code starts with. The second sets it on every code with no such child. COALESCE makes a
// null flag count as the opposite value, so null flags are written too.
void SettleLeaves(KdDatabase &db, const QString &table)
{
    const Archive *a = archiveOf(table);
    if (!a || !a->tree.end)
        return;
    // Only the flags that change are written: a save takes no row it has
    // no business with, so two saves of one tree do not wait on each other.
    const QString child = QStringLiteral("EXISTS (SELECT 1 FROM %1 c WHERE length(c.%2) > length(%1.%2)"
                                         " AND left(c.%2, length(%1.%2)) = %1.%2)")
                              .arg(QLatin1String(a->table), QLatin1String(a->code));
    // After the table and flag column are filled in, the later args fill the new value, the value
    // a null counts as, an optional "NOT " and the child test. The first call becomes SET end = 0
    // WHERE COALESCE(end, 1) <> 0 AND EXISTS(child).
    const QString update = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE COALESCE(%2, %4) <> %3 AND %5%6")
                               .arg(QLatin1String(a->table), QLatin1String(a->tree.end));
    db.Execute(update.arg(0).arg(1).arg(QString(), child));
    db.Execute(update.arg(1).arg(0).arg(QStringLiteral("NOT "), child));
}

// Accepts a QDate as it is, and a QDateTime only at exact midnight. Text must match four-digit
// year, two-digit month and two-digit day exactly, so a one-digit month is refused, and the year
// must be 1900 or later. Anything else gives an invalid date.
QDate ExactDate(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().time() == QTime(0, 0) ? value.toDateTime().date() : QDate();
    case QMetaType::QString: {
        static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QString text = value.toString();
        if (!day.match(text).hasMatch())
            return {};
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.year() >= 1900 ? date : QDate();
    }
    default:
        return {};
    }
}

} // namespace ArchiveRules
