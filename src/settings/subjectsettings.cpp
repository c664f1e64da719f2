/*
 * Checks and writes one side's subject settings (receivables or payables). These are the basic
 * subjects of Ap_InputCode, each a field number paired with a cNum, and the control and product
 * subjects kept per archive key in Ap_CtrlCode and Ap_InvCode. Each check resolves the typed text
 * to a leaf subject, then applies rules on its control system, currency and, for grouped foreign
 * fields, uniqueness; it returns "" or the refusal. Loads read a ShownRows snapshot, and
 * ShownOptions for the pages, before the rows shown. Writes open a transaction, take the row,
 * refuse it if it changed since the snapshot, then write, update the snapshot and commit.
 */
#include "settings/subjectsettings.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdrowlocks.h"
#include "settings/accoptions.h"

namespace {

const QString kNotLeaf = QStringLiteral("本科目应为末级科目");
const QString kLocal = QStringLiteral("本科目应为本币科目");

QString unknown(const QString &text)
{
    return QStringLiteral("科目") + text + QStringLiteral("不存在");
}

// The subject's own currency: "" for a local-currency subject.
QString foreignCurrency(const EngineContext &ctx, const ZzSubject &subject)
{
    // A subject whose currency is named as the local one, and one with no currency, both give "",
    // so callers test only for empty.
    return subject.cExchName == ctx.values().cLocalExchName ? QString() : subject.cExchName;
}

// A subject kept by this side: controlled by it, or in simple mode kept per counterparty.
QString controlledRefusal(const EngineContext &ctx, const ZzSubject &subject, bool gridWording)
{
    const bool ar = ctx.isReceivables();
    // With bCtlStl the customer or vendor subject flag decides; otherwise cCtrlSys must be "AR" on
    // receivables or "AP" on payables. gridWording changes only the last word of the refusal.
    if (ctx.values().bCtlStl) {
        if (!(ar ? subject.bCusSubj : subject.bVenSubj))
            return ar ? QStringLiteral("科目应为客户往来科目") : QStringLiteral("科目应为供应商往来科目");
        return {};
    }
    if (subject.cCtrlSys != (ar ? QStringLiteral("AR") : QStringLiteral("AP")))
        return (ar ? QStringLiteral("本科目应为应收受控") : QStringLiteral("本科目应为应付受控"))
               + (gridWording ? QStringLiteral("类型") : QStringLiteral("科目"));
    return {};
}

// A typed code or name of a leaf subject: its code and record, or the refusal.
QString leafSubject(const EngineContext &ctx, const QString &typed, QString *code, ZzSubject *subject)
{
    *code = SubjectCodeOf(ctx, typed);
    // An empty code means the text names no subject; the record is then not read and *subject is
    // left as it was.
    if (code->isEmpty())
        return unknown(typed);
    *subject = GetKmObj(ctx, *code);
    return subject->bEnd ? QString() : kNotLeaf;
}

QString settingColumn(const EngineContext &ctx)
{
    // The side's code column in Ap_InputCode; the subject's currency name is stored in the same
    // name plus "Name".
    return ctx.isReceivables() ? QStringLiteral("cArCode") : QStringLiteral("cApCode");
}

} // namespace

// Each entry pairs a field number with its cNum in Ap_InputCode, the rule its subject must meet
// and an optional group. Group 'A' or 'B' marks foreign fields whose subjects and currencies must
// differ from each other. Only fields 14 and 15 have side-dependent numbers: "11"/"12" on
// receivables and "21"/"22" on payables.
QVector<BasicField> BasicFields(const EngineContext &ctx)
{
    const bool ar = ctx.isReceivables();
    QVector<BasicField> fields;
    const auto add = [&](int field, const QString &num, BasicRule rule, char group = 0) {
        fields.append({field, num, rule, group});
    };
    add(0, QStringLiteral("01"), BasicRule::Ordinary);
    add(1, QStringLiteral("02"), BasicRule::Ordinary);
    add(2, QStringLiteral("03"), BasicRule::Ordinary);
    add(3, QStringLiteral("04"), BasicRule::Ordinary);
    add(4, QStringLiteral("05"), BasicRule::Ordinary);
    add(5, QStringLiteral("07"), BasicRule::ControlledLocal);
    add(18, QStringLiteral("06"), BasicRule::ControlledLocal);
    add(6, QStringLiteral("31"), BasicRule::ControlledLocal);
    // Fields 7, 8 and 9 take cNum "32", "33" and "34".
    for (int i = 0; i < 3; ++i)
        add(7 + i, QString::number(32 + i), BasicRule::ControlledForeign, 'A');
    // Fields 27 to 33 take cNum "50" to "56".
    for (int i = 0; i < 7; ++i)
        add(27 + i, QString::number(50 + i), BasicRule::ControlledForeign, 'A');
    add(17, QStringLiteral("35"), BasicRule::ControlledLocal);
    for (int i = 0; i < 3; ++i)
        add(19 + i, QString::number(36 + i), BasicRule::ControlledForeign);
    add(10, QStringLiteral("41"), BasicRule::ControlledLocal);
    for (int i = 0; i < 3; ++i)
        add(11 + i, QString::number(42 + i), BasicRule::ControlledForeign, 'B');
    // Fields 34 to 40 take cNum "57" to "63".
    for (int i = 0; i < 7; ++i)
        add(34 + i, QString::number(57 + i), BasicRule::ControlledForeign, 'B');
    add(22, QStringLiteral("45"), BasicRule::ControlledLocal);
    for (int i = 0; i < 3; ++i)
        add(23 + i, QString::number(46 + i), BasicRule::ControlledForeign);
    add(26, QStringLiteral("49"), BasicRule::Ordinary);
    add(14, ar ? QStringLiteral("11") : QStringLiteral("21"), BasicRule::Ordinary);
    add(15, ar ? QStringLiteral("12") : QStringLiteral("22"), BasicRule::Ordinary);
    add(16, QStringLiteral("13"), BasicRule::Ordinary);
    return fields;
}

// Linear search over the list. A field not listed gives a default BasicField.
BasicField BasicFieldOf(const EngineContext &ctx, int field)
{
    for (const BasicField &f : BasicFields(ctx)) {
        if (f.field == field)
            return f;
    }
    return {};
}

bool BasicFieldShown(int field, bool separateTax)
{
    // Fields 2 to 5, 16 and 18 are never shown. Fields 17 and 19 to 25 show only with separate
    // tax, and 26 only without it. Any other field shows when it lies in 0 to 40, so field 41 is
    // hidden.
    switch (field) {
    case 2: case 3: case 4: case 5: case 16: case 18:
        return false;
    case 17: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
        return separateTax;
    case 26:
        return !separateTax;
    default:
        return field >= 0 && field <= 40;
    }
}

bool LoadBasicSubjects(const EngineContext &ctx, QHash<int, QString> &codes, ShownRows &shown)
{
    // Reads every row of Ap_InputCode into the snapshot by cNum, with the side's columns renamed
    // cCode and cCodeName so both sides compare alike.
    shown.read(ctx.db, QStringLiteral("SELECT cNum, %1 AS cCode, %1Name AS cCodeName FROM Ap_InputCode")
                           .arg(settingColumn(ctx)));
    // Only listed fields whose cNum has a row get a code.
    for (const BasicField &f : BasicFields(ctx))
        if (shown.contains(f.cNum))
            codes.insert(f.field, shown.value(f.cNum, QStringLiteral("cCode")).toString());
    // True when the table has any row at all.
    return !shown.keys().isEmpty();
}

QString CheckBasicSubject(const EngineContext &ctx, int field, const QString &text,
                          const QHash<int, QString> &onScreen, QString *code)
{
    const BasicField f = BasicFieldOf(ctx, field);
    QString found;
    ZzSubject subject;
    if (const QString refusal = leafSubject(ctx, text.trimmed(), &found, &subject); !refusal.isEmpty())
        return refusal;
    const bool ar = ctx.isReceivables();
    const QString sideWord = ar ? QStringLiteral("应收") : QStringLiteral("应付");
    const auto rawCurrency = [&ctx](const QString &subjectCode) {
        return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cexch_name FROM Code WHERE cCode = ?"), {subjectCode}))
            .trimmed();
    };
    // Only grouped fields are compared with their group here. A group is matched against the
    // stored rows and against the other fields of the same group on screen.
    if (f.group) {
        QStringList numbers;
        QList<int> groupFields;
        for (const BasicField &other : BasicFields(ctx)) {
            if (other.group == f.group)
                groupFields << other.field;
        }
        // The prepayment group's list holds the local setting too.
        numbers = f.group == 'A'
                      ? QStringList{"32", "33", "34", "50", "51", "52", "53", "54", "55", "56"}
                      : QStringList{"41", "42", "43", "44", "57", "58", "59", "60", "61", "62", "63"};
        QVariantList params;
        QStringList marks;
        for (const QString &n : numbers) {
            params << n;
            marks << QStringLiteral("?");
        }
        params << found << f.cNum;
        // The stored check refuses when any other cNum in the list, under cFlag 'RP', already
        // holds this subject; the field's own cNum is excluded.
        if (ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_InputCode WHERE cNum IN (%1) AND cFlag = 'RP' AND %2 = ?"
                                         " AND cNum <> ? LIMIT 1")
                              .arg(marks.join(QLatin1Char(',')), settingColumn(ctx)),
                          params)
                .isValid())
            return sideWord + QStringLiteral("外币科目不能相同");
        const QString currency = rawCurrency(found);
        // On screen, a field of the same group naming the same subject is skipped here. A
        // different subject with the same non-empty currency refuses only when that currency is a
        // row of foreigncurrency.
        for (int other : groupFields) {
            if (other == field)
                continue;
            const QString otherCode = SubjectCodeOf(ctx, onScreen.value(other));
            if (otherCode.isEmpty() || otherCode == found)
                continue;
            const QString otherCurrency = rawCurrency(otherCode);
            if (!otherCurrency.isEmpty() && otherCurrency == currency
                && ctx.db.Scalar(QStringLiteral("SELECT 1 FROM foreigncurrency WHERE cexch_name = ?"), {otherCurrency})
                       .isValid())
                return sideWord + QStringLiteral("外币科目币种不应相同");
        }
    }
    // Fields 11 to 13 are checked again as a set from the screen values, with the typed subject in
    // place of the field's own.
    if (field >= 11 && field <= 13) {
        const QString prepayWord = ar ? QStringLiteral("预收") : QStringLiteral("预付");
        QStringList subjects, currencies;
        for (int other = 11; other <= 13; ++other) {
            const QString otherCode = other == field ? found : SubjectCodeOf(ctx, onScreen.value(other));
            subjects << otherCode;
            // An empty field has a currency of its own: empties never collide.
            currencies << (otherCode.isEmpty() ? QStringLiteral("dorv%1").arg(other - 10) : rawCurrency(otherCode));
        }
        for (int i = 0; i < 3; ++i) {
            // Refuses when another of the three fields already names the typed subject.
            if (i != field - 11 && !subjects.at(i).isEmpty() && subjects.at(i) == found)
                return prepayWord + QStringLiteral("外币科目不能相同");
        }
        // Every pair is compared, not only pairs with the typed field. For example, with field 12
        // typed and fields 11 and 13 already in one currency, the typed field is refused.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (currencies.at(i) == currencies.at(j))
                    return prepayWord + QStringLiteral("外币科目币种不应相同");
    }
    const bool local = foreignCurrency(ctx, subject).isEmpty();
    // After the group checks, each field's rule applies: controlled local, controlled foreign, or
    // ordinary, which must be local and not controlled by this side.
    switch (f.rule) {
    case BasicRule::ControlledLocal:
        if (const QString refusal = controlledRefusal(ctx, subject, false); !refusal.isEmpty())
            return refusal;
        if (!local)
            return kLocal;
        break;
    case BasicRule::ControlledForeign:
        if (const QString refusal = controlledRefusal(ctx, subject, false); !refusal.isEmpty())
            return refusal;
        if (local)
            return QStringLiteral("本科目应为外币科目");
        break;
    case BasicRule::Ordinary:
        if (!local)
            return kLocal;
        if (subject.cCtrlSys == (ar ? QStringLiteral("AR") : QStringLiteral("AP")))
            return ar ? QStringLiteral("本科目不应是应收受控科目") : QStringLiteral("本科目不应是应付受控科目");
        break;
    }
    // `code` may be null when only the check's answer is wanted.
    if (code)
        *code = found;
    return {};
}

QString WriteBasicSubject(const EngineContext &ctx, int field, const QString &code, ShownRows &shown,
                          const QString &caption)
{
    const BasicField f = BasicFieldOf(ctx, field);
    // A field left as it was shown writes nothing.
    if (code == shown.value(f.cNum, QStringLiteral("cCode")).toString().trimmed())
        return {};
    const QString column = settingColumn(ctx);
    KdTransaction transaction(ctx.db);
    // The no-op update takes the row's write lock, so the comparison and the write below see the
    // same row.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cNum = cNum WHERE cNum = ?"), {f.cNum});
    if (!shown.changedSince(ctx.db, {f.cNum}).isEmpty())
        return ShownRows::changedText(caption);
    if (code.isEmpty()) {
        // An empty code clears both the code and its currency name.
        ctx.db.Execute(QStringLiteral("UPDATE Ap_InputCode SET %1 = NULL, %1Name = NULL WHERE cNum = ?").arg(column),
                       {f.cNum});
    } else {
        // Look-ups by currency read the name beside the code.
        const ZzSubject subject = GetKmObj(ctx, code);
        // A subject with no currency of its own stores the local currency name.
        const QString currency = subject.cExchName.isEmpty() ? ctx.values().cLocalExchName : subject.cExchName;
        ctx.db.Execute(QStringLiteral("UPDATE Ap_InputCode SET %1 = ?, %1Name = ? WHERE cNum = ?").arg(column),
                       {code, currency, f.cNum});
    }
    // The snapshot follows the write before the commit, so a second change of the same field
    // compares with it.
    shown.reread(ctx.db, {f.cNum});
    transaction.commit();
    return {};
}

// ---- control and product subjects --------------------------------------

namespace {

// An archive the subjects are keyed by: its table, key column, name column, the refusal for an
// empty archive and the two captions of its columns.
struct Archive
{
    QString table, code, name, empty;
    QStringList captions;
};

// Builds a page of one archive's keys with their subject codes. `options` is moved in so the
// writes compare the option rows the page was filled by.
SubjectPage loadPage(const EngineContext &ctx, const Archive &a, ShownOptions &&options, int tag,
                     const QString &subjectTable, const QStringList &subjectColumns, const QStringList &currencyColumns)
{
    SubjectPage page;
    page.tag = tag;
    page.options = std::move(options);
    page.captions = a.captions;
    // An empty archive gives only the refusal and no rows.
    if (!ctx.db.Scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(a.table)).isValid()) {
        page.refusal = a.empty;
        return page;
    }
    // Subject columns come first, then currency columns, so row.codes and row.currencies keep the
    // column order given.
    QStringList columns;
    for (const QString &c : subjectColumns)
        columns << QStringLiteral("s.") + c;
    for (const QString &c : currencyColumns)
        columns << QStringLiteral("s.") + c;
    // The subject rows compared at the writes are read before the rows shown.
    page.stored.read(ctx.db, QStringLiteral("SELECT s.cKeyCode, %1 FROM %2 s WHERE s.iTag = ? AND s.cFlag = ?")
                                 .arg(columns.join(QStringLiteral(", ")), subjectTable),
                     {tag, ctx.values().cFlag});
    // Tag and side are in the ON clause rather than WHERE, so every archive key is listed,
    // including keys with no subject row yet. Rows come in key order.
    const QString sql = QStringLiteral("SELECT k.%1 AS cKey, k.%2 AS cName, %3 FROM %4 k LEFT JOIN %5 s"
                                       " ON s.cKeyCode = k.%1 AND s.iTag = ? AND s.cFlag = ? ORDER BY k.%1")
                            .arg(a.code, a.name, columns.join(QStringLiteral(", ")), a.table, subjectTable);
    for (KdReader r = ctx.db.Query(sql, {tag, ctx.values().cFlag}); r.Next();) {
        SubjectRow row;
        row.key = r.Text(QStringLiteral("cKey"));
        row.name = r.Text(QStringLiteral("cName"));
        for (const QString &c : subjectColumns)
            row.codes << r.Text(c);
        for (const QString &c : currencyColumns)
            row.currencies << r.Text(c);
        page.rows.append(row);
    }
    return page;
}

} // namespace

SubjectPage LoadControlSubjects(const EngineContext &ctx)
{
    const bool ar = ctx.isReceivables();
    Archive a;
    ShownOptions options = ShownOptions::read(ctx);
    // The option chooses the archive: 1 classes, 2 customers or vendors, 3 districts. Any other
    // value gives NoOption with question set and no rows.
    const int tag = options.options.iSetBasis;
    switch (tag) {
    case 1:
        a = ar ? Archive{QStringLiteral("CustomerClass"), QStringLiteral("cCCCode"), QStringLiteral("cCCName"),
                         QStringLiteral("请您先设置客户分类"), {QStringLiteral("类别编码"), QStringLiteral("编码名称")}}
               : Archive{QStringLiteral("VendorClass"), QStringLiteral("cVCCode"), QStringLiteral("cVCName"),
                         QStringLiteral("请您先设置供应商分类"), {QStringLiteral("类别编码"), QStringLiteral("编码名称")}};
        break;
    case 2:
        a = ar ? Archive{QStringLiteral("Customer"), QStringLiteral("cCusCode"), QStringLiteral("cCusAbbName"),
                         QStringLiteral("请您先设置客户档案"), {QStringLiteral("客户编码"), QStringLiteral("客户简称")}}
               : Archive{QStringLiteral("Vendor"), QStringLiteral("cVenCode"), QStringLiteral("cVenAbbName"),
                         QStringLiteral("请您先设置供应商档案"), {QStringLiteral("供应商编码"), QStringLiteral("供应商简称")}};
        break;
    case 3:
        a = Archive{QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), QStringLiteral("cDCName"),
                    QStringLiteral("请您先设置地区分类"), {QStringLiteral("地区编码"), QStringLiteral("地区名称")}};
        break;
    default: {
        SubjectPage page;
        page.refusal = SubjectSettingText::NoOption;
        page.question = true;
        return page;
    }
    }
    // Four subject columns, each with a currency column of the same name plus "_f".
    return loadPage(ctx, a, std::move(options), tag, QStringLiteral("Ap_CtrlCode"),
                    {QStringLiteral("cCtrlCode"), QStringLiteral("cPreCode"), QStringLiteral("cSkCode"),
                     QStringLiteral("cPreSkCode")},
                    {QStringLiteral("cCtrlCode_f"), QStringLiteral("cPreCode_f"), QStringLiteral("cSkCode_f"),
                     QStringLiteral("cPreSkCode_f")});
}

SubjectPage LoadProductSubjects(const EngineContext &ctx)
{
    Archive a;
    ShownOptions options = ShownOptions::read(ctx);
    // 1 takes inventory classes and 2 inventory; any other value gives NoOption with question set.
    const int tag = options.options.iSetProdBasis;
    switch (tag) {
    case 1:
        a = Archive{QStringLiteral("InventoryClass"), QStringLiteral("cInvCCode"), QStringLiteral("cInvCName"),
                    QStringLiteral("请您先设置存货分类"), {QStringLiteral("类别编码"), QStringLiteral("编码名称")}};
        break;
    case 2:
        a = Archive{QStringLiteral("Inventory"), QStringLiteral("cInvCode"), QStringLiteral("cInvName"),
                    QStringLiteral("请您先设置存货档案"), {QStringLiteral("存货编码"), QStringLiteral("存货名称")}};
        break;
    default: {
        SubjectPage page;
        page.refusal = SubjectSettingText::NoOption;
        page.question = true;
        return page;
    }
    }
    return loadPage(ctx, a, std::move(options), tag, QStringLiteral("Ap_InvCode"), {QStringLiteral("cInpCode1"), QStringLiteral("cInpCode2")},
                    {});
}

QString CheckControlSubject(const EngineContext &ctx, const QString &text, QString *code, QString *currency)
{
    const QString typed = text.trimmed();
    // An empty cell clears both the code and the currency and is accepted.
    if (typed.isEmpty()) {
        *code = QString();
        *currency = QString();
        return {};
    }
    QString found;
    ZzSubject subject;
    if (const QString refusal = leafSubject(ctx, typed, &found, &subject); !refusal.isEmpty())
        return refusal;
    if (const QString refusal = controlledRefusal(ctx, subject, true); !refusal.isEmpty())
        return refusal;
    *code = found;
    *currency = foreignCurrency(ctx, subject);
    return {};
}

// Any leaf subject controlled by neither AR nor AP passes, whatever its currency.
QString CheckProductSubject(const EngineContext &ctx, const QString &text, QString *code)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        *code = QString();
        return {};
    }
    QString found;
    ZzSubject subject;
    if (const QString refusal = leafSubject(ctx, typed, &found, &subject); !refusal.isEmpty())
        return refusal;
    if (subject.cCtrlSys == QLatin1String("AR"))
        return QStringLiteral("本科目不应是应收受控类型");
    if (subject.cCtrlSys == QLatin1String("AP"))
        return QStringLiteral("本科目不应是应付受控类型");
    *code = found;
    return {};
}

namespace {

// Updates the row of the key (tag, key, side) or adds it, in one
// transaction, unless another user changed it, or the option `basis`
// (named `basisCaption`) the page was filled by, since the page read them.
QString writeKeyedRow(const EngineContext &ctx, const QString &table, SubjectPage &page, const QString &basis,
                      const QString &basisCaption, const SubjectRow &row, const QStringList &columns,
                      const QVariantList &values)
{
    const QString &key = row.key;
    // The key of the subject row is tag, archive key and side.
    const QVariantList keyValues{page.tag, key, ctx.values().cFlag};
    const QString refusal = ShownRows::changedText(QStringLiteral("%1 %2的科目").arg(key.trimmed(), row.name.trimmed()));
    QStringList sets, marks;
    for (const QString &c : columns) {
        sets << c + QStringLiteral(" = ?");
        marks << QStringLiteral("?");
    }
    // The option row is taken first with a shared lock, then the subject row for update. The
    // update runs only when both are as shown, and it falls back to an insert when no row has the
    // key.
    KdTransaction transaction(ctx.db);
    // Shared: each row has a key of its own, so grid saves need not wait
    // for each other.
    if (page.options.changedSince(ctx, {basis}, KdRowLock::Share))
        return ShownRows::changedText(basisCaption);
    const QString shownKey = ShownRows::keyOf({key});
    // The stored row is compared and taken for update, so two saves of the same key wait for each
    // other.
    if (page.stored.changedSinceTaking(ctx.db, shownKey, KdRowLock::Update))
        return refusal;
    // Zero rows updated means the key has no stored row yet.
    if (ctx.db.KeptStatement(QStringLiteral("UPDATE %1 SET %2 WHERE iTag = ? AND cKeyCode = ? AND cFlag = ?")
                                 .arg(table, sets.join(QStringLiteral(", "))))
            .Execute(values + keyValues)
        == 0) {
        // Another user's first save of the key, not yet committed when the
        // row was compared, makes this one a duplicate of the unique key.
        try {
            ctx.db.Execute(QStringLiteral("INSERT INTO %1 (iTag, cKeyCode, cFlag, %2) VALUES (?, ?, ?, %3)")
                               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                           keyValues + values);
        } catch (const KdError &e) {
            // Any other failure is thrown on. A duplicate rolls the transaction back and refuses
            // with the row's text.
            if (e.kind() != KdFailure::Duplicate)
                throw;
            transaction.rollback();
            return refusal;
        }
    }
    // The snapshot takes the written values, so a later save of the same key compares with them.
    page.stored.written(ctx.db, shownKey, columns, values);
    transaction.commit();
    return {};
}

} // namespace

QString WriteControlRow(const EngineContext &ctx, SubjectPage &page, const SubjectRow &row)
{
    const SessionContext &s = ctx.values();
    const QStringList codeColumns{QStringLiteral("cCtrlCode"), QStringLiteral("cPreCode"), QStringLiteral("cSkCode"),
                                  QStringLiteral("cPreSkCode")};
    QStringList columns;
    QVariantList values;
    // Without bJSFL only cCtrlCode and cPreCode with their _f columns are written; with it all
    // four. Empty codes go as NULL, and an empty currency stores the local currency name.
    for (int i = 0; i < (s.bJSFL ? 4 : 2); ++i) {
        const QString currency = row.currencies.value(i).trimmed();
        columns << codeColumns.at(i) << codeColumns.at(i) + QStringLiteral("_f");
        values << EmptyToNull(row.codes.value(i).trimmed()) << (currency.isEmpty() ? s.cLocalExchName : currency);
    }
    return writeKeyedRow(ctx, QStringLiteral("Ap_CtrlCode"), page, ShownOptionNames::controlBasis(ctx),
                         AccOptionCaption::SetBasis, row, columns, values);
}

// Both product code columns are written, empty ones as NULL; there are no currency columns.
QString WriteProductRow(const EngineContext &ctx, SubjectPage &page, const SubjectRow &row)
{
    return writeKeyedRow(ctx, QStringLiteral("Ap_InvCode"), page, ShownOptionNames::productBasis(ctx),
                         AccOptionCaption::SetProdBasis, row,
                         {QStringLiteral("cInpCode1"), QStringLiteral("cInpCode2")},
                         {EmptyToNull(row.codes.value(0).trimmed()), EmptyToNull(row.codes.value(1).trimmed())});
}

// The typed text, trimmed, must name a leaf subject controlled by neither AR nor AP; *code gets
// its code, or "" when no subject matches.
QString CheckUncontrolledSubject(const EngineContext &ctx, const QString &text, QString *code)
{
    const QString typed = text.trimmed();
    *code = SubjectCodeOf(ctx, typed);
    if (code->isEmpty())
        return unknown(typed);
    const ZzSubject subject = GetKmObj(ctx, *code);
    if (!subject.bEnd)
        return QStringLiteral("科目应为末级科目");
    if (subject.cCtrlSys == QLatin1String("AR"))
        return QStringLiteral("科目不应是应收受控科目");
    if (subject.cCtrlSys == QLatin1String("AP"))
        return QStringLiteral("科目不应是应付受控科目");
    return {};
}
