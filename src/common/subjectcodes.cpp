/*
 * Finds the ledger subjects the side posts to: a counterparty's control and prepayment subjects,
 * an inventory's subjects, and the settlement, note and bad-debt subjects. It also finds the last
 * posting period of a subject and counterparty. Lookups follow the side's basis option. Basis 2
 * looks up the code itself; otherwise a counterparty is keyed by class (basis 1) or district, an
 * inventory by class, and each key is tried with shorter and shorter prefixes. Whatever stays
 * unfound comes from the basic settings in Ap_InputCode. The side, home currency and options are
 * read from the context on each call, so they must be loaded first.
 */
#include "common/subjectcodes.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kdvalues.h"

namespace {

// Which of the two subjects of Ap_CtrlCode, and its basic settings.
struct CtrlColumns
{
    QString code;
    QString currency;
    QString settings;   // the basic settings of the kind, as literals
};

// When no control row matches, kControl falls back to the lowest of settings 31-34 and 50-56 whose
// name column equals the currency; kPrepay does the same with 41-44.
const CtrlColumns kControl{QStringLiteral("cCtrlCode"), QStringLiteral("cCtrlCode_f"),
                           QStringLiteral("'31', '32', '33', '34', '50', '51', '52', '53', '54', '55', '56'")};
const CtrlColumns kPrepay{QStringLiteral("cPreCode"), QStringLiteral("cPreCode_f"),
                          QStringLiteral("'41', '42', '43', '44'")};

QString lookup(const EngineContext &ctx, const QString &sql, const QString &code)
{
    return NullToEmpty(ctx.db.Scalar(sql, {code}));
}

QString probeCtrl(const EngineContext &ctx, const CtrlColumns &columns, int basis, const QString &key,
                  const QString &currency, const QString &flag)
{
    // Column names come only from the two fixed CtrlColumns, and the basis, key, currency and side
    // are bound values. With no ORDER BY, LIMIT 1 takes whichever matching row the database
    // returns first.
    const QString sql = QStringLiteral("SELECT %1 FROM Ap_CtrlCode WHERE iTag = ? AND cKeyCode = ? AND %2 = ?"
                                       " AND cFlag = ? LIMIT 1")
                            .arg(columns.code, columns.currency);
    return NullToEmpty(ctx.db.Scalar(sql, {basis, key, currency, flag}));
}

// The side's subject of the counterparty; `vendor` picks the vendor archive
// for the class or district key and the payables column of the settings.
QString counterpartySubject(const EngineContext &ctx, const CtrlColumns &columns, const QString &dwCode,
                            const QString &currencyArg, const QString &flagArg, bool vendor)
{
    // An empty currency means the home currency name, and an empty flag means the session's side.
    const QString currency = currencyArg.isEmpty() ? ctx.values().cLocalExchName : currencyArg;
    const QString flag = flagArg.isEmpty() ? ctx.values().cFlag : flagArg;
    const int basis = ctx.options().iSetBasis;
    // Basis 2 probes the counterparty code itself once; any other basis derives a key and walks
    // its prefixes.
    if (basis == 2) {
        if (const QString code = probeCtrl(ctx, columns, basis, dwCode, currency, flag); !code.isEmpty())
            return code;
    } else {
        // Basis 1 uses the counterparty's class, and any other value uses its district. An unknown
        // counterparty gives an empty key and goes straight to the settings.
        QString key = basis == 1 ? (vendor ? GetVenClass(ctx, dwCode) : GetCusClass(ctx, dwCode))
                                 : (vendor ? GetVenDistrict(ctx, dwCode) : GetCusDistrict(ctx, dwCode));
        // a class without a subject of its own takes its parent's
        for (; !key.isEmpty(); key.chop(1)) {
            // The key is shortened one character at a time, so "0102" probes "0102", "010", "01"
            // and "0" in turn, not only the level boundaries.
            if (const QString code = probeCtrl(ctx, columns, basis, key, currency, flag); !code.isEmpty())
                return code;
        }
    }
    // vendor picks cApCode and cApCodeName, otherwise cArCode and cArCodeName. With no matching
    // settings row the answer is "".
    const QString column = vendor ? QStringLiteral("cApCode") : QStringLiteral("cArCode");
    const QString sql = QStringLiteral("SELECT %1 FROM Ap_InputCode WHERE %1Name = ? AND cNum IN (%2)"
                                       " ORDER BY cNum LIMIT 1")
                            .arg(column, columns.settings);
    return NullToEmpty(ctx.db.Scalar(sql, {currency}));
}

bool receivablesFlag(const EngineContext &ctx, const QString &flag)
{
    // An explicit flag overrides the session's side, and only "AR" counts as receivables.
    return (flag.isEmpty() ? ctx.values().cFlag : flag) == QLatin1String("AR");
}

int lastClosedPeriod(const EngineContext &ctx, bool generalLedger)
{
    // Uses bFlag for the general ledger, otherwise the side's bFlag_AR or bFlag_AP. The answer is
    // the highest period with a nonzero flag, or 0 when there is none.
    const QString column = generalLedger ? QStringLiteral("bFlag")
                           : ctx.isReceivables() ? QStringLiteral("bFlag_AR")
                                                 : QStringLiteral("bFlag_AP");
    const QVariant last = ctx.db.Scalar(QStringLiteral("SELECT MAX(iPeriod) FROM GL_mend WHERE %1 <> 0").arg(column));
    return last.isNull() ? 0 : last.toInt();
}

} // namespace

int BasicSubjRec::Position(const QString &cNum, bool receivables)
{
    // Positions 1-16 follow this list's order, so "05" lands at 16 after "44", and "49" is always
    // 20. The side's own numbers take 17-19 on receivables ("11"-"13") or 17-18 on payables ("21",
    // "22"); anything else gives 0.
    static const QStringList common{"01", "02", "03", "04", "06", "07", "08", "31", "32", "33",
                                    "34", "41", "42", "43", "44", "05"};
    if (const qsizetype i = common.indexOf(cNum); i >= 0)
        return int(i) + 1;
    if (cNum == QLatin1String("49"))
        return 20;
    const QStringList sideNumbers = receivables ? QStringList{"11", "12", "13"} : QStringList{"21", "22"};
    if (const qsizetype i = sideNumbers.indexOf(cNum); i >= 0)
        return 17 + int(i);
    return 0;
}

QString BasicSubjRec::Setting(const QString &cNum) const
{
    // The receivables numbering is tried first and then payables. So "21" maps to 17, the same
    // slot that "11" uses, whichever side filled items.
    int position = Position(cNum, true);
    if (position == 0)
        position = Position(cNum, false);
    return position == 0 ? QString() : items.at(position - 1);
}

QString GetCtrlCode(const EngineContext &ctx, const QString &dwCode, const QString &currency, const QString &flag)
{
    // The archive follows the side: the vendor archive and payables columns unless the flag is
    // "AR", the customer archive and receivables columns when it is.
    return counterpartySubject(ctx, kControl, dwCode, currency, flag, !receivablesFlag(ctx, flag));
}

QString GetPreCode(const EngineContext &ctx, const QString &dwCode, const QString &currency, const QString &flag)
{
    return counterpartySubject(ctx, kPrepay, dwCode, currency, flag, !receivablesFlag(ctx, flag));
}

QString GetApCtrlCode(const EngineContext &ctx, const QString &venCode, const QString &currency, const QString &flag)
{
    // Always uses the vendor archive and payables columns, whatever the side; the flag still
    // selects which Ap_CtrlCode rows count.
    return counterpartySubject(ctx, kControl, venCode, currency, flag, true);
}

QString GetApPreCode(const EngineContext &ctx, const QString &venCode, const QString &currency, const QString &flag)
{
    return counterpartySubject(ctx, kPrepay, venCode, currency, flag, true);
}

void GetInvSubjCodes(const EngineContext &ctx, const QString &invCode, InvSubjRec &rec)
{
    // The record is reset first, so no codes survive from an earlier call.
    rec = InvSubjRec{};
    const bool receivables = ctx.isReceivables();
    // Payables needs only the first two slots filled; the third is filled only when basis 2 finds
    // a row.
    const int required = receivables ? 3 : 2;
    const auto complete = [&] {
        for (int i = 0; i < required; ++i)
            if (rec.codes.at(i).isEmpty())
                return false;
        return true;
    };
    const int basis = ctx.options().iSetProdBasis;
    const QString flag = ctx.values().cFlag;
    const QString sql = QStringLiteral("SELECT cInpCode1, cInpCode2, cInpCode3 FROM Ap_InvCode"
                                       " WHERE iTag = ? AND cKeyCode = ? AND cFlag = ? LIMIT 1");
    // Basis 2 reads the inventory's own row once. Any other basis walks its class and shorter
    // prefixes, filling only the slots still empty, so a child's subject wins over its parent's.
    if (basis == 2) {
        const KdRecordsetPtr rs = ctx.db.OpenRecordset(sql, {basis, invCode, flag});
        if (!rs->IsEOF()) {
            for (int i = 0; i < 3; ++i)
                rec.codes[i] = rs->Text(QStringLiteral("cInpCode%1").arg(i + 1));
        }
        if (complete())
            return;
    } else {
        for (QString key = GetInvClass(ctx, invCode); !key.isEmpty(); key.chop(1)) {
            const KdRecordsetPtr rs = ctx.db.OpenRecordset(sql, {basis, key, flag});
            if (rs->IsEOF())
                continue;
            for (int i = 0; i < required; ++i) {
                if (rec.codes.at(i).isEmpty())
                    rec.codes[i] = rs->Text(QStringLiteral("cInpCode%1").arg(i + 1));
            }
            // The walk stops at the first prefix that completes the required slots; any slots
            // still empty go to the settings.
            if (complete())
                return;
        }
    }
    // An empty slot i takes setting 11, 12 or 13 on receivables, or 21 or 22 on payables, from the
    // side's column. A missing settings row leaves the slot empty.
    const QStringList settings = receivables ? QStringList{"11", "12", "13"} : QStringList{"21", "22"};
    const QString column = receivables ? QStringLiteral("cArCode") : QStringLiteral("cApCode");
    for (int i = 0; i < settings.size(); ++i) {
        if (!rec.codes.at(i).isEmpty())
            continue;
        const KdRecordsetPtr rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT %1 FROM Ap_InputCode WHERE cNum = ?").arg(column), {settings.at(i)});
        if (!rs->IsEOF())
            rec.codes[i] = rs->Text(column);
    }
}

QString GetSettleSubjCode(const EngineContext &ctx, const QString &style, const QString &currency)
{
    const QString exch = currency.isEmpty() ? ctx.values().cLocalExchName : currency;
    // The lookup is keyed by settlement style, currency name (the home currency when empty) and
    // the session's side, and gives "" when no row matches.
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cCode FROM Ap_SStyleCode WHERE cSettleStyle = ?"
                                                    " AND cexch_name = ? AND cFlag = ? LIMIT 1"),
                                     {style, exch, ctx.values().cFlag}));
}

QString GetBadDebtSubj(const EngineContext &ctx)
{
    // Takes the first row of Ar_BadPara whatever the side, and gives "" when the table is empty.
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cHzCode FROM Ar_BadPara LIMIT 1")));
}

QString GetNoteSubj(const EngineContext &ctx, const QString &noteType)
{
    const QString column = ctx.isReceivables() ? QStringLiteral("cArCode") : QStringLiteral("cApCode");
    // Note type "50" uses setting 06, and any other type uses setting 07, read from the side's
    // column.
    const QString setting = noteType == QLatin1String("50") ? QStringLiteral("06") : QStringLiteral("07");
    return NullToEmpty(
        ctx.db.Scalar(QStringLiteral("SELECT %1 FROM Ap_InputCode WHERE cNum = ?").arg(column), {setting}));
}

void LoadInputCode(const EngineContext &ctx, BasicSubjRec &rec)
{
    const bool receivables = ctx.isReceivables();
    const QString column = receivables ? QStringLiteral("cArCode") : QStringLiteral("cApCode");
    // Only rows whose cNum has a position on the session's side are stored, at position - 1; other
    // slots keep what they held.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(QStringLiteral("SELECT cNum, %1 FROM Ap_InputCode").arg(column));
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (const int position = BasicSubjRec::Position(rs->Text(QStringLiteral("cNum")), receivables); position > 0)
            rec.items[position - 1] = rs->Text(column);
    }
}

ZzSubject GetKmObj(const EngineContext &ctx, const QString &code)
{
    ZzSubject subject;
    // Without a public-function object the result is a default subject. A found subject with no
    // currency gets the home currency name in both of its currency fields.
    if (ctx.pubFun) {
        if (const std::unique_ptr<ZzSubject> found = ctx.pubFun->GetSubject(code))
            subject = *found;
    }
    if (!subject.cCode.isEmpty() && subject.cExchName.isEmpty()) {
        subject.cExchName = ctx.values().cLocalExchName;
        subject.cExchNameLet = subject.cExchName;
    }
    return subject;
}

int GetMaxPostPeriod(const EngineContext &ctx, const QString &subject, const QString &dwCode)
{
    const SessionContext &s = ctx.values();
    // Only a leaf subject that the public-function object knows is looked up per counterparty. An
    // empty subject, a non-leaf subject or a missing object falls through to the closed-period
    // rule.
    if (!subject.isEmpty() && ctx.pubFun && ctx.pubFun->GetSubjAttr(subject, ZzPubFun::SubjLeaf)) {
        QVariant last;
        // With bCtlStl the general-ledger vouchers are read by their customer or supplier column.
        // Otherwise the side's own detail rows with iFlag below 3 are read.
        if (s.bCtlStl) {
            const QString column = ctx.isReceivables() ? QStringLiteral("ccus_id") : QStringLiteral("csup_id");
            last = ctx.db.Scalar(QStringLiteral("SELECT MAX(iperiod) FROM GL_accvouch WHERE %1 IS NOT NULL"
                                                " AND ccode = ? AND %1 = ?")
                                     .arg(column),
                                 {subject, dwCode});
        } else {
            last = ctx.db.Scalar(QStringLiteral("SELECT MAX(iPeriod) FROM Ap_Detail WHERE cCode IS NOT NULL"
                                                " AND iFlag < 3 AND cFlag = ? AND cDwCode IS NOT NULL"
                                                " AND cCode = ? AND cDwCode = ?"),
                                 {s.cFlag, subject, dwCode});
        }
        // A null MAX, meaning no matching row, returns 13 rather than 0.
        return last.isNull() ? 13 : last.toInt();
    }
    // Uses the highest closed period in GL_mend for the ledger or the side. When none is closed
    // there, it uses the session's iLastClosedPeriod, which ReadPeriodState already raises to the
    // month before the start month.
    const int closed = lastClosedPeriod(ctx, s.bCtlStl);
    return closed == 0 ? s.iLastClosedPeriod : closed;
}

QString GetVenClass(const EngineContext &ctx, const QString &venCode)
{
    // Each lookup of this kind returns one archive field for a code, or "" when the code has no
    // row or the field is null.
    return lookup(ctx, QStringLiteral("SELECT cVCCode FROM Vendor WHERE cVenCode = ?"), venCode);
}

QString GetCusClass(const EngineContext &ctx, const QString &cusCode)
{
    return lookup(ctx, QStringLiteral("SELECT cCCCode FROM Customer WHERE cCusCode = ?"), cusCode);
}

QString GetVenDistrict(const EngineContext &ctx, const QString &venCode)
{
    return lookup(ctx, QStringLiteral("SELECT cDCCode FROM Vendor WHERE cVenCode = ?"), venCode);
}

QString GetCusDistrict(const EngineContext &ctx, const QString &cusCode)
{
    return lookup(ctx, QStringLiteral("SELECT cDCCode FROM Customer WHERE cCusCode = ?"), cusCode);
}

QString GetInvClass(const EngineContext &ctx, const QString &invCode)
{
    return lookup(ctx, QStringLiteral("SELECT cInvCCode FROM Inventory WHERE cInvCode = ?"), invCode);
}

QString SubjItemClass(const EngineContext &ctx, const QString &code)
{
    if (code.isEmpty())
        return {};
    // The public-function object's attribute is preferred, and the Code table is read only without
    // it. Both answers are trimmed, and an empty code answers "" without a query.
    if (ctx.pubFun)
        return ctx.pubFun->GetSubjAttrValue(code, ZzPubFun::SubjItemClassOfLines).toString().trimmed();
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cass_item FROM Code WHERE ccode = ?"), {code})).trimmed();
}

QString GetJsdCode(EngineContext &ctx, const QString &dwCode, const QString &type, const QString &id, bool prepay,
                   QString &payer, QString &itemClass, QString &itemCode, QString &side)
{
    // An empty side is filled with the session's side and handed back to the caller through
    // `side`.
    if (side.isEmpty())
        side = ctx.values().cFlag;
    QVariantMap row;
    {
        // Picks rows for this counterparty, or rows with iPayForOther 0, and never rows with
        // iPayForOther 1; the first by Auto_ID is used. With no row the result is "", and payer
        // and the item fields are left untouched.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                                 " AND (cDwCode = ? OR iPayForOther = 0) AND iPayForOther <> 1 AND cFlag = ?"
                                                 " ORDER BY Auto_ID"),
                                  {type, id, dwCode, side});
        if (!r.Next())
            return {};
        // Field names are lowered so that JsdCodeOfRow can find them by lowered name, whatever
        // case the driver reports.
        for (int i = 0; i < r.FieldCount(); ++i)
            row.insert(r.FieldName(i).toLower(), r.Value(i));
    }
    return JsdCodeOfRow(ctx, row, prepay, payer, itemClass, itemCode, side,
                        [&](const QString &code) { return SubjItemClass(ctx, code); });
}

QString JsdCodeOfRow(EngineContext &ctx, const QVariantMap &row, bool prepay, QString &payer, QString &itemClass,
                     QString &itemCode, const QString &side, const std::function<QString(const QString &)> &itemClassOf)
{
    const auto text = [&row](const char *field) { return KdValues::text(row.value(QString::fromLatin1(field).toLower())); };
    const QString letter = text("cSrcFlag");
    // The result is the source letter followed by the row's subject, cPreCode for a prepayment and
    // cCode otherwise; "A" with "100201" gives "A100201".
    QString result = letter + text(prepay ? "cPreCode" : "cCode");
    // Only letter C sets payer; for any other letter payer keeps its previous value.
    if (letter == QLatin1String("C"))
        payer = text("cRPMan");
    if (prepay) {
        itemClass = text("cItem_Class");
        itemCode = text("cItemCode");
    } else {
        // For a settlement line, the item class comes from the subject through itemClassOf rather
        // than from the row.
        itemClass = itemClassOf(text("cCode"));
        itemCode = text("csItemCode");
    }
    const QString source = text("cCoVouchType");
    const QString style = text("cSSCode");
    const QString currency = text("cexch_name");
    // A row that already has a subject (a result longer than the letter), or a letter other than A
    // or C, returns at once. Only A or C without a subject falls back to a lookup.
    if (result.size() > 1 || (letter != QLatin1String("A") && letter != QLatin1String("C")))
        return result;
    const bool receivables = side == QLatin1String("AR");
    const QString column = receivables ? QStringLiteral("cArCode") : QStringLiteral("cApCode");
    // Letter A without prepayment takes the settlement style's subject for the row's currency and
    // side. Either way the answer starts with the letter, and without a found subject it is the
    // letter alone.
    if (letter == QLatin1String("A") && !prepay) {
        const QVariant code = ctx.db.Scalar(QStringLiteral("SELECT cCode FROM Ap_SStyleCode WHERE cSettleStyle = ?"
                                                           " AND cexch_name = ? AND cFlag = ?"),
                                            {style, currency, side});
        return code.isValid() ? letter + NullToEmpty(code) : result;
    }
    QVariant code;
    // A prepayment takes the first of settings 41-44 whose name column equals the row's currency.
    // Otherwise, source type "50" takes setting 06 and "51" takes 07; any other source leaves the
    // code invalid, so the bare letter is returned.
    if (prepay) {
        code = ctx.db.Scalar(QStringLiteral("SELECT %1 FROM Ap_InputCode WHERE cNum IN ('41', '42', '43', '44')"
                                            " AND %2 = ? ORDER BY cNum")
                                 .arg(column, receivables ? QStringLiteral("cArCodeName") : QStringLiteral("cApCodeName")),
                             {currency});
    } else if (source == QLatin1String("50") || source == QLatin1String("51")) {
        code = ctx.db.Scalar(QStringLiteral("SELECT %1 FROM Ap_InputCode WHERE cNum = ?").arg(column),
                             {source == QLatin1String("50") ? QStringLiteral("06") : QStringLiteral("07")});
    }
    return code.isValid() ? letter + NullToEmpty(code) : result;
}
