/*
 * Reads, checks and saves the options of the payable (AP) or receivable (AR) side chosen by
 * ctx.isReceivables. ReadAccOptionsView first snapshots the option rows into view.rows and only
 * then reads the values shown. ProposeStartMonth works out which start months can be chosen, and
 * CheckAccOptions refuses some inputs with a message. SaveAccOptions, inside one transaction,
 * turns both the shown and the entered input into OptionWrite rows and keeps those that differ. It
 * takes and compares those rows with the snapshot, refuses the save if any changed, and then
 * writes them. The expense type travels as a row under kExpenseMarker, so it goes through the same
 * compare and write path.
 */
#include "settings/accoptions.h"

#include "settings/baddebtparams.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/sessionload.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QDate>

#include <algorithm>

namespace {

bool receivables(const EngineContext &ctx)
{
    return ctx.isReceivables();
}

// An AA or AR option row's value; invalid when the row is missing.
QVariant optionValue(const EngineContext &ctx, const QString &sysId, const QString &name)
{
    // With COALESCE, a row whose cValue is NULL reads its cDefault.
    const QVariant value = ctx.db.Scalar(
        QStringLiteral("SELECT COALESCE(cValue, cDefault) FROM AccInformation WHERE cSysID = ? AND cName = ?"),
        {sysId, name});
    return value.isValid() ? QVariant(value.toString().trimmed()) : QVariant();
}

bool readsFalse(const QVariant &value)
{
    // Only a present value spelled False, in any case, reads false. Callers therefore treat a
    // missing row as true.
    return value.isValid() && value.toString().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

QDate startDateOf(const EngineContext &ctx, const QString &sys)
{
    return SessionLoad::OptionDate(SessionLoad::ReadSysStartDate(ctx.db, ctx.values().cAccId, sys));
}

// The expense type is kept in the marker document type "ZZ", read and
// compared beside the option rows under this system id.
const QString kExpenseMarker = QStringLiteral("VT");

// One option row: (cSysID, cName, value) and the caption naming it.
struct OptionWrite
{
    QString sysId, name, value, caption;
    // Uses the same key function as ShownRows, so the keys that changedSince returns can be
    // matched back to these writes.
    QString key() const { return ShownRows::keyOf({sysId, name}); }
};

QList<OptionWrite> optionWrites(const EngineContext &ctx, const AccOptionsInput &in)
{
    namespace C = AccOptionCaption;
    const bool ar = receivables(ctx);
    const QString side = ar ? QStringLiteral("AR") : QStringLiteral("AP");
    // Integer options are stored as decimal text. The two switches below are stored as True/False,
    // while bDispCurAgio is stored as 1/0.
    const auto n = [](int value) { return QString::number(value); };
    QList<OptionWrite> writes{
        {side, ar ? QStringLiteral("iGatherVertStyle") : QStringLiteral("iDealVertStyle"), n(in.vertStyle), C::VertStyle},
        {side, ar ? QStringLiteral("iSetGatherConBasis") : QStringLiteral("iSetDealBasis"), n(in.setBasis), C::SetBasis},
        {side, ar ? QStringLiteral("iSetProdSellBasis") : QStringLiteral("iSetPurBasis"), n(in.setProdBasis),
         C::SetProdBasis},
        {side, ar ? QStringLiteral("iBGatherVertStyle") : QStringLiteral("iImprestStyle"), n(in.imprestStyle),
         C::ImprestStyle},
        {side, QStringLiteral("iCtlMakeShtStyle"), n(in.ctlMakeShtStyle), C::CtlMakeShtStyle},
        {side, ar ? QStringLiteral("iMakeShtStyle") : QStringLiteral("iMakShtStyle"), n(in.makeShtStyle),
         C::MakeShtStyle},
        {side, QStringLiteral("iExchgeStyle"), n(in.exchgeStyle), C::ExchgeStyle},
        {side, QStringLiteral("bDispCurAgio"), in.dispCurAgio ? QStringLiteral("1") : QStringLiteral("0"), C::DispCurAgio},
        {QStringLiteral("AR"), QStringLiteral("bZDMonth"), in.zdMonth ? QStringLiteral("True") : QStringLiteral("False"),
         C::ZdMonth},
        {side, QStringLiteral("iAlertStyle"), n(in.alertStyle), C::AlertStyle},
        {side, QStringLiteral("iAlertDays"), in.alertDays, C::AlertDays},
        {QStringLiteral("AA"), QStringLiteral("bRemote"), in.remote ? QStringLiteral("True") : QStringLiteral("False"),
         C::Remote},
    };
    // Unchecking keeps the old id in the account.
    if (in.remote)
        writes.append({QStringLiteral("AA"), QStringLiteral("cID"), in.remoteId, C::RemoteId});
    // iRegDateStyle is written on both sides. iBadAccDeal is written only on AR and only when
    // positive.
    writes.append({side, QStringLiteral("iRegDateStyle"), n(in.regDateStyle), C::RegDateStyle});
    if (ar && in.badAccDeal > 0)
        writes.append({side, QStringLiteral("iBadAccDeal"), n(in.badAccDeal), C::BadAccDeal});
    // The marker row keeps the expense type as the last character of its code.
    if (ar && !in.expenseType.isEmpty())
        writes.append({kExpenseMarker, QStringLiteral("ZZ"), in.expenseType.right(1), C::ExpenseType});
    return writes;
}

// The writes of `in` whose value the dialog did not show.
QList<OptionWrite> changedWrites(const EngineContext &ctx, const AccOptionsInput &in, const AccOptionsInput &shown)
{
    // A write counts as changed when no shown write has the same sysId, name and value. Alert days
    // shown as "30" and entered as "45" is one. A write that only the entered input makes, such as
    // cID after remote was checked, always counts as changed.
    const QList<OptionWrite> before = optionWrites(ctx, shown);
    QList<OptionWrite> changed;
    for (const OptionWrite &w : optionWrites(ctx, in)) {
        const bool same = std::any_of(before.cbegin(), before.cend(), [&w](const OptionWrite &b) {
            return b.sysId == w.sysId && b.name == w.name && b.value == w.value;
        });
        if (!same)
            changed << w;
    }
    return changed;
}

// Writes the value, or with `take` only takes the row for the transaction.
// A missing row is not created: that option keeps its default.
void writeOption(const EngineContext &ctx, const OptionWrite &w, bool take)
{
    // Marker writes go to Ap_VouchType: the name is the type code and the value is its cTypeClass.
    if (w.sysId == kExpenseMarker) {
        if (take)
            ctx.db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeClass = cTypeClass WHERE cTypeCode = ?"), {w.name});
        else
            ctx.db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeClass = ? WHERE cTypeCode = ?"), {w.value, w.name});
        return;
    }
    // In these queries the name comes before the system id in the parameter list.
    if (take)
        ctx.db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = cValue WHERE cName = ? AND cSysID = ?"),
                       {w.name, w.sysId});
    else
        ctx.db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cName = ? AND cSysID = ?"),
                       {w.value, w.name, w.sysId});
}

// The captions of the writes whose rows another user changed since they
// were read, joined; "" when none. The rows are taken first.
QString changedSinceRead(const EngineContext &ctx, const QList<OptionWrite> &writes, const ShownRows &rows)
{
    QStringList keys;
    for (const OptionWrite &w : writes) {
        // Every write's row is taken before changedSince runs, so the compare reads rows this
        // transaction already holds.
        writeOption(ctx, w, true);
        keys << w.key();
    }
    const QStringList changed = rows.changedSince(ctx.db, keys);
    QStringList captions;
    // Several writes can share a caption. Each caption is listed once and joined with 、.
    for (const OptionWrite &w : writes)
        if (changed.contains(w.key()) && !captions.contains(w.caption))
            captions << w.caption;
    return captions.join(QStringLiteral("、"));
}

// The first start: the start date, the months before it closed for the
// side, and the ledger rows and audits purchasing (sales) left behind.
void writeFirstStart(EngineContext &ctx, int month)
{
    const SessionContext &s = ctx.values();
    const bool ar = receivables(ctx);
    const QString side = ar ? QStringLiteral("AR") : QStringLiteral("AP");
    // Month 4 gives the first of April of the session year, written as yyyy-MM-dd.
    const QString date = QDate(s.iYear, month, 1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString key = SessionLoad::StartDateKey(side);
    // The start date row is updated first. Only when no row was updated is it inserted, with a
    // side-dependent cID.
    if (ctx.db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cName = ?"),
                       {date, side, key})
        == 0) {
        ctx.db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue,"
                                      " cDefault) VALUES (?, ?, ?, ?, 'Text', ?, '')"),
                       {side, ar ? QStringLiteral("11") : QStringLiteral("09"), key, QStringLiteral("启用日期"), date});
    }
    // checkedName lets only the two listed column names into the SQL text built with arg().
    const QString flag = KdDatabase::checkedName(QStringLiteral("bFlag_") + side,
                                                 {QStringLiteral("bFlag_AP"), QStringLiteral("bFlag_AR")});
    // Every period before the start month is flagged for the side, so month 4 flags periods 1 to
    // 3.
    ctx.db.Execute(QStringLiteral("UPDATE GL_mend SET %1 = 1 WHERE iPeriod < ?").arg(flag), {month});
    // AP with purchasing started: removes the ledger rows of unaudited purchase invoices before
    // marking some as audited. AR with sales started removes only the ledger rows of unaudited
    // sales invoices.
    if (!ar && s.bPUStarted) {
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE EXISTS (SELECT 1 FROM PurBillVouch a"
                                      " WHERE a.cPBVVerifier IS NULL AND Ap_Detail.cCoVouchType = a.cPBVBillType"
                                      " AND Ap_Detail.cCoVouchID = a.cPBVCode)"));
        // Only invoices nobody audited yet: an auditor already recorded stays.
        ctx.db.Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = ? WHERE cPBVVerifier IS NULL"
                                      " AND PBVID IN (SELECT PBVID FROM PurBillVouchs WHERE cClue LIKE 'IA%')"),
                       {s.cUserName});
    } else if (ar && s.bSAStarted) {
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE EXISTS (SELECT 1 FROM SaleBillVouch a"
                                      " WHERE a.cVerifier IS NULL AND Ap_Detail.cCoVouchType = a.cVouchType"
                                      " AND Ap_Detail.cCoVouchID = a.cSBVCode)"));
    }
}

} // namespace

AccOptionsView ReadAccOptionsView(EngineContext &ctx)
{
    const bool ar = receivables(ctx);
    AccOptionsView view;
    // The rows compared at save are read before the values shown: a change
    // between the two reads is refused at save rather than written over.
    view.rows.read(ctx.db,
                   QStringLiteral("SELECT cSysID, cName, cValue, cDefault FROM AccInformation WHERE cSysID = ?"
                                  " OR (cSysID = 'AR' AND cName = 'bZDMonth')"
                                  " OR (cSysID = 'AA' AND cName IN ('bRemote', 'cID'))"
                                  " UNION ALL SELECT '%1', cTypeCode, cTypeClass, NULL FROM Ap_VouchType"
                                  " WHERE cTypeCode = 'ZZ'")
                       .arg(kExpenseMarker),
                   {ctx.values().cFlag}, 2);
    SessionLoad::ReadAccPara(ctx.db, ctx.values().cFlag, view.options, ctx.messages);
    SessionContext shared;
    // The shared parameters go into a scratch SessionContext, and only the remote fields are taken
    // from it, so ctx's values stay unchanged.
    SessionLoad::ReadPubPara(ctx.db, shared, ctx.messages);
    view.remote = shared.bRemote;
    view.remoteId = shared.cRemoteID;
    // Both classification flags are true unless their row reads False.
    view.inventoryClassified = !readsFalse(optionValue(ctx, QStringLiteral("AA"), QStringLiteral("bGoodClass")));
    view.vendorsClassified = !readsFalse(
        optionValue(ctx, QStringLiteral("AA"), ar ? QStringLiteral("bCustClass") : QStringLiteral("bProvClass")));
    // bZDMonth is true only for exactly "True", in that case.
    view.zdMonth = optionValue(ctx, QStringLiteral("AR"), QStringLiteral("bZDMonth")).toString()
                   == QLatin1String("True");
    // A first start needs bCtlStl to be unset and the side to have no valid start date.
    view.firstStart = !ctx.values().bCtlStl && !startDateOf(ctx, ctx.values().cFlag).isValid();
    if (ar) {
        // The bad-debt choice is locked whenever BadDebt gives any reason.
        view.badDebtLocked = !BadDebt::ReadOnlyReason(ctx, view.options.iBadAccDeal).isEmpty();
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cFlag = 'R'"
                                                      " AND cTypeClass = '2' AND cTypeCode <> 'ZZ' ORDER BY cTypeCode"));
             r.Next();)
            view.expenseTypes.append({r.Text(QStringLiteral("cTypeCode")), r.Text(QStringLiteral("cTypeName"))});
        const QVariant chosen = ctx.db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = 'ZZ'"));
        // A NULL class leaves expenseType empty. Otherwise the "R" prefix restores the code whose
        // last character optionWrites stores.
        if (chosen.isValid() && !chosen.isNull())
            view.expenseType = QStringLiteral("R") + chosen.toString().trimmed();
    }
    return view;
}

StartMonthChoice ProposeStartMonth(const EngineContext &ctx)
{
    const SessionContext &s = ctx.values();
    const bool ar = receivables(ctx);
    const QString business = ar ? QStringLiteral("SA") : QStringLiteral("PU");
    const bool businessStarted = ar ? s.bSAStarted : s.bPUStarted;
    StartMonthChoice choice;
    const auto addMonths = [&](int from) {
        for (int m = from; m <= 12; ++m) {
            // The year is padded to four digits and the month to two, so month 3 gives the year
            // then "-03".
            choice.months << QStringLiteral("%1-%2").arg(s.iYear, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
            choice.monthNumbers << m;
        }
    };
    // When neither GL nor the business is started, the months run from the account's start month
    // in its first year, and from month 1 in later years.
    if (!s.bGLStarted && !businessStarted) {
        // Nothing fixes the month: the user picks it from the account's start on.
        addMonths(s.iYear == s.iAccStartYear ? qMax(1, s.iAccStartMonth) : 1);
        choice.selected = 0;
        return choice;
    }
    // Once anything is started, all twelve months are listed but the choice is disabled, and m is
    // worked out. Example: GL starts in month 3 with GL closed through 5 gives 6. A business start
    // of 4 leaves 6, and business closed through 7 gives 8, so index 7 is selected.
    addMonths(1);
    choice.enabled = false;
    int m = 0;
    if (s.bGLStarted) {
        const QDate gl = startDateOf(ctx, QStringLiteral("GL"));
        m = gl.isValid() && gl.year() == s.iYear ? gl.month() : 0;
        if (const int closed = LastClosedPeriod(ctx, QStringLiteral("GL")); closed >= m)
            m = closed + 1;
    }
    if (businessStarted) {
        const QDate start = startDateOf(ctx, business);
        if (start.isValid() && start.year() == s.iYear && start.month() >= m)
            m = start.month();
        if (const int closed = LastClosedPeriod(ctx, business); closed >= m)
            m = closed + 1;
    }
    // m reaches 13 when month 12 is closed. Then nothing can be chosen and selected is left as it
    // was.
    if (m >= 13) {
        choice.allClosed = true;
        return choice;
    }
    choice.selected = qMax(m, 1) - 1;
    return choice;
}

QString FormatRemoteId(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return text;
    // A number is rounded and padded to at least two digits: "3" gives "03", "2.6" gives "03" and
    // "123" stays "123". Any other text is returned unchanged.
    return QStringLiteral("%1").arg(qRound64(value), 2, 10, QLatin1Char('0'));
}

AccOptionsRefusal CheckAccOptions(EngineContext &ctx, const AccOptionsInput &in, int storedRegDateStyle)
{
    const auto refuse = [&ctx](AccOptionsRefusal refusal, const QString &text) {
        ctx.messages.add(text, MsgStyle::Information);
        return refusal;
    };
    if (in.remote && in.remoteId.isEmpty())
        return refuse(AccOptionsRefusal::RemoteEmpty, AccOptionText::RemoteEmpty);
    // Documents received from another station carry its id in front of their number.
    if (in.remote
        && ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_CloseBill WHERE bReceived <> 0 AND left(cVouchID, ?) = ?"
                                        " LIMIT 1"),
                         {int(in.remoteId.size()), in.remoteId})
               .isValid())
        return refuse(AccOptionsRefusal::RemoteTaken, AccOptionText::RemoteTaken);
    // Only a switch of regDateStyle from 1 to 0 is checked. The bound comes from the last closed
    // period, or from the day before period 1's date when nothing is closed.
    if (storedRegDateStyle == 1 && in.regDateStyle == 0) {
        const SessionContext &s = ctx.values();
        const QDate bound = s.iLastClosedPeriod > 0 ? GetPeriodDate(ctx, s.iLastClosedPeriod, false)
                                                    : GetPeriodDate(ctx, 1, true).addDays(-1);
        const bool ar = receivables(ctx);
        const bool unaudited =
            ar ? ctx.db.Scalar(QStringLiteral("SELECT 1 FROM SaleBillVouch WHERE cVerifier IS NULL AND dDate <= ?"
                                              " AND cChecker <> '' LIMIT 1"),
                               {bound})
                     .isValid()
               : ctx.db.Scalar(QStringLiteral("SELECT 1 FROM PurBillVouch WHERE cPBVVerifier IS NULL AND dPBVDate <= ?"
                                              " LIMIT 1"),
                               {bound})
                     .isValid();
        // Unaudited invoices, or Ap_Vouch rows of this cFlag without a checker, dated up to the
        // bound refuse the switch.
        if (unaudited
            || ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cCheckMan IS NULL AND dVouchDate <= ?"
                                            " AND cFlag = ? LIMIT 1"),
                             {bound, s.cFlag})
                   .isValid())
            return refuse(AccOptionsRefusal::RegDate, AccOptionText::RegDateClosed);
    }
    return AccOptionsRefusal::None;
}

AccOptionsSaved SaveAccOptions(EngineContext &ctx, const AccOptionsInput &in, const AccOptionsShown &shown,
                               bool firstStart)
{
    try {
        KdTransaction transaction(ctx.db);
        if (firstStart) {
            // Inside the transaction, a start date that another station has already written stops
            // the first start.
            if (startDateOf(ctx, ctx.values().cFlag).isValid()) {
                ctx.messages.add(AccOptionText::OtherStation, MsgStyle::Warning);
                return AccOptionsSaved::OtherStation;
            }
            if (in.startMonth < 1 || in.startMonth > 12) {
                ctx.messages.add(AccOptionText::NewYear, MsgStyle::Warning);
                return AccOptionsSaved::NoMonth;
            }
        }
        // Options shown from a copy that could not be read from the database
        // cannot be compared with what another user saved since.
        if (!shown.rows.isRead()) {
            ctx.messages.add(AccOptionText::NotRead, MsgStyle::Warning);
            return AccOptionsSaved::Failed;
        }
        // The compare runs before anything is written. Any row changed by another user refuses the
        // whole save, and no option is written.
        const QList<OptionWrite> writes = changedWrites(ctx, in, shown.input);
        if (const QString changed = changedSinceRead(ctx, writes, shown.rows); !changed.isEmpty()) {
            ctx.messages.add(ShownRows::changedText(changed), MsgStyle::Warning);
            return AccOptionsSaved::Changed;
        }
        // The first-start data and the option values are written in the same transaction and
        // committed together.
        if (firstStart)
            writeFirstStart(ctx, in.startMonth);
        for (const OptionWrite &w : writes)
            writeOption(ctx, w, false);
        transaction.commit();
        return AccOptionsSaved::Saved;
    } catch (const KdError &e) {
        // A KdError raised anywhere in the save gives Failed, with its description added to the
        // message.
        ctx.messages.add(AccOptionText::SaveFailed + e.description(), MsgStyle::Warning);
        return AccOptionsSaved::Failed;
    }
}
