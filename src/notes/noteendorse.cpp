/*
 * Validates and posts the endorsement of a received note in two ways. CheckEndorsement holds the
 * shared field checks and adds vendor and closed-month checks when offsetPayables is set.
 * PostEndorsement forces the plain way and PostEndorsementOffset the offset way; both build the
 * same clsNoteCL request through endorseRequest and hand it to PostStep as step "9E". For the
 * offset way, EndorseeOpenPayables lists the rows a caller wraps in EndorseOffsets. The grid edits
 * that object's per-row amounts through enter and toggle, and its check decides to post, refuse or
 * ask about a prepayment before PostEndorsementOffset turns the filled rows into payable lines.
 */
#include "notes/noteendorse.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/sessionload.h"
#include "kit/kddatabase.h"
#include "ledger/noteposting.h"
#include "ledger/openitems.h"
#include "ledger/posting.h"
#include "notes/noteregister.h"

namespace Notes {

using Detail::Refuse;

namespace {

const QString kAP = QStringLiteral("AP");

// Resolves the typed endorsee through GetVenName with 1. An empty result means no vendor matched:
// PostEndorsement then keeps the typed name, and PostEndorsementOffset refuses.
QString vendorOf(EngineContext &ctx, const QString &endorsee)
{
    return GetVenName(ctx, endorsee.trimmed(), 1);
}

// Fills the fields both posting ways share: the note under the session's cFlag, the side's
// settlement type, the three typed amounts parsed by AmountOf, the date and the trimmed account.
// Callers pass the date parsed by CheckEndorsement, not the typed text.
clsNoteCL endorseRequest(EngineContext &ctx, const StepNote &note, const EndorseInput &in, const QDate &date)
{
    clsNoteCL r;
    r.cNote = clsDJ(ctx.values().cFlag, note.type, note.number);
    r.CJsd.cVouchType = SettleType(ctx);
    r.iJE = AmountOf(in.amount);
    r.iLX = AmountOf(in.interest);
    r.iFY = AmountOf(in.expense);
    r.dDate = date;
    r.cCode = in.account.trimmed();
    return r;
}

} // namespace

bool OffsetWayEnabled(EngineContext &ctx)
{
    // An invalid AP start date closes the offset way before the option is even read.
    if (!SessionLoad::OptionDate(SessionLoad::ReadSysStartDate(ctx.db, ctx.values().cAccId, kAP)).isValid())
        return false;
    const QString kept = ctx.db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'AA'"
                                                      " AND cName = 'iCtlStlProvid'"))
                             .toString()
                             .trimmed();
    // The way is open unless the AA option reads TRUE in any letter case, so a missing or blank
    // value leaves it open.
    return kept.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0;
}

StepCheck CheckEndorsement(EngineContext &ctx, const StepNote &note, const EndorseInput &in)
{
    // The date is checked first, and every later date test compares against c.date, the parsed
    // value, so a refusal here ends the checks.
    StepCheck c = Detail::StepDate(ctx, in.date, QStringLiteral("背书日期输入不合法"), QStringLiteral("背书日期"));
    if (!c.ok())
        return c;
    if (note.signDate.isValid() && c.date < note.signDate)
        return Refuse(QStringLiteral("背书日期应大于等于签发日"), StepField::Date);
    if (note.receiptDate.isValid() && c.date < note.receiptDate)
        return Refuse(QStringLiteral("背书日期应大于等于收到日期"), StepField::Date);
    if (in.amount.trimmed().isEmpty())
        return Refuse(QStringLiteral("请您输入背书金额"), StepField::Amount);
    if (AmountOf(in.amount) <= Money())
        return Refuse(QStringLiteral("背书金额应大于0"), StepField::Amount);
    if (in.endorsee.trimmed().isEmpty())
        return Refuse(QStringLiteral("请您输入被背书单位"), StepField::Party);
    // The offset way needs an endorsee that resolves as a vendor; the plain way accepts any
    // non-empty name.
    if (in.offsetPayables && GetVenName(ctx, in.endorsee.trimmed(), 0).isEmpty())
        return Refuse(QStringLiteral("被背书单位不存在"), StepField::Party);
    if (!in.offsetPayables) {
        // A payables control account only while the offset way is open.
        const QString account = CheckAccountRules(
            ctx, in.account,
            {{AccountRule::Leaf, QStringLiteral("对应科目应为末级科目")},
             {AccountRule::Local, QStringLiteral("对应科目应为本币科目")},
             {AccountRule::NotAr, QStringLiteral("对应科目不应是应收受控科目")}});
        if (!account.isEmpty())
            return Refuse(account, StepField::Account);
        // An AP-controlled account is refused only while OffsetWayEnabled holds; with that way
        // closed, the same account passes.
        if (SubjectOfCode(ctx, in.account.trimmed()).ctrlSys == kAP && OffsetWayEnabled(ctx))
            return Refuse(QStringLiteral("对应科目不应是应付受控科目"), StepField::Account);
    }
    if (in.offsetPayables) {
        const int closed = LastClosedPeriod(ctx, kAP);
        // Refused when the date falls in or before the last closed AP period. With period 3
        // closed, a date in period 3 is refused and one in period 4 passes.
        if (closed >= PeriodOf(ctx, c.date))
            return Refuse(QStringLiteral("应付系统") + QString::number(closed) + QStringLiteral("月已结账,不能执行此操作"),
                          StepField::Date);
    }
    return c;
}

QString PostEndorsement(EngineContext &ctx, const StepNote &note, const EndorseInput &in, QString *error)
{
    // The check runs on a copy with offsetPayables cleared. Whatever the caller set, the plain
    // way's account rules apply and the vendor and closed-month checks are skipped.
    EndorseInput other = in;
    other.offsetPayables = false;
    const StepCheck check = CheckEndorsement(ctx, note, other);
    if (!check.ok()) {
        if (error)
            *error = check.message;
        return {};
    }
    clsNoteCL r = endorseRequest(ctx, note, other, check.date);
    // An endorsee who is no vendor is kept by the name typed.
    const QString vendor = vendorOf(ctx, in.endorsee);
    r.cDwCode = vendor.isEmpty() ? in.endorsee.trimmed() : vendor;
    return PostStep(ctx, QStringLiteral("9E"), r, note, error);
}

bool OffsetByLine(EngineContext &ctx)
{
    const QVariant mode = ctx.db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cID = '01'"));
    // Line mode only when the option trims to 3; a missing row or a non-number reads as document
    // mode.
    return mode.isValid() && mode.toString().trimmed().toInt() == 3;
}

QVector<OffsetRow> EndorseeOpenPayables(EngineContext &ctx, const QString &vendor, const QDate &date, bool byLine)
{
    OpenItems::Filter f;
    f.side = kAP;
    // Line grain yields one row per product line, so several rows can share a type name and
    // number; EndorseOffsets groups them back by that pair.
    f.grain = byLine ? OpenItems::Grain::Line : OpenItems::Grain::Document;
    f.kind = OpenItems::Kind::InvoicesAndDocuments;
    f.dwCode = vendor;
    f.exchName = ctx.values().cLocalExchName;
    f.bookedBy = date;
    f.byVouchDate = true;
    f.withNames = false;
    OpenItems::Query q = OpenItems::select(f);
    QVector<OffsetRow> rows;
    for (KdReader r = ctx.db.Query(q.sql + QStringLiteral(" ORDER BY dVouchDate, cVouchType, cVouchID"), q.params);
         r.Next();) {
        // Only rows whose cSign reads Z are kept.
        if (r.Text(QStringLiteral("cSign")).trimmed() != QLatin1String("Z"))
            continue;
        OffsetRow row;
        row.type = r.Text(QStringLiteral("cVouchType")).trimmed();
        row.typeName = r.Text(QStringLiteral("cTypeName")).trimmed();
        row.number = r.Text(QStringLiteral("cVouchID")).trimmed();
        row.date = r.Date(QStringLiteral("dVouchDate"));
        row.balance = r.Amount(QStringLiteral("iRAmount_f"));
        // Product, inventory code and line id are read only in line mode; in document mode they
        // keep their defaults, and PostEndorsementOffset passes them on as they are.
        if (byLine) {
            row.product = r.Text(QStringLiteral("cInvName")).trimmed();
            row.invCode = r.Text(QStringLiteral("cInvCode")).trimmed();
            row.lineId = long(r.Value(QStringLiteral("iBVid")).toLongLong());
        }
        rows << row;
    }
    return rows;
}

// m_amounts is sized from m_rows, not from rows, because rows has already been moved from. This
// relies on m_rows being declared before m_amounts. Every row starts empty.
EndorseOffsets::EndorseOffsets(QVector<OffsetRow> rows) : m_rows(std::move(rows)), m_amounts(m_rows.size())
{
}

Money EndorseOffsets::total() const
{
    // Empty rows add zero and red rows add negative amounts, so the total is net.
    Money sum;
    for (const auto &a : m_amounts)
        sum += a.value_or(Money());
    return sum;
}

QString EndorseOffsets::enter(int row, const QString &text)
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Money value = AmountOf(text);
    // Both refusals return before m_amounts is touched, so a refused row keeps its earlier amount.
    if (!value.isZero()) {
        if (value > m_rows.at(row).balance)
            return Text::OffsetAboveBalance;
        if (value < Money())
            return Text::OffsetNotPositive;
    }
    // Zero is stored as empty rather than as a zero amount, so amount() tells an untouched row
    // from a filled one.
    m_amounts[row] = value.isZero() ? std::nullopt : std::optional<Money>(value);
    followRedLines(row);
    return {};
}

QString EndorseOffsets::toggle(int row)
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // A red line is offset only along with its document's blue lines.
    if (m_rows.at(row).balance < Money())
        return Text::OffsetNotPositive;
    return enter(row, m_amounts.at(row) ? QString() : m_rows.at(row).balance.toString(2));
}

// Sums the amounts typed on the positive rows of the edited row's document (same type name and
// number). Each red row of that document then takes, in grid order, as much of its negative
// balance as that sum still covers. Example: blue amount 100 and red balances -30 then -90: the
// first takes -30, leaving 70; the second takes max(-90, -70) = -70, leaving 0; any further red
// row is cleared.
void EndorseOffsets::followRedLines(int row)
{
    const OffsetRow &of = m_rows.at(row);
    const auto sameDocument = [&](const OffsetRow &r) { return r.typeName == of.typeName && r.number == of.number; };
    Money d;
    for (int i = 0; i < m_rows.size(); ++i)
        if (sameDocument(m_rows.at(i)) && m_rows.at(i).balance > Money() && m_amounts.at(i))
            d += *m_amounts.at(i);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!sameDocument(m_rows.at(i)) || m_rows.at(i).balance >= Money())
            continue;
        if (d > Money()) {
            const Money take = qMax(m_rows.at(i).balance, -d);
            m_amounts[i] = take;
            d += take;
        } else {
            m_amounts[i].reset();
        }
    }
}

// Refuses first when a filled blue row exceeds its balance. Otherwise it compares the net sum with
// the endorsed amount at two decimals: against 100, a sum of 100.004 posts, 100.01 is refused and
// 99.99 asks about a prepayment. message is written on every verdict but Post.
EndorseOffsets::Verdict EndorseOffsets::check(Money endorsed, QString *message) const
{
    Money sum;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_amounts.at(i))
            continue;
        if (m_rows.at(i).balance > Money() && m_rows.at(i).balance < *m_amounts.at(i)) {
            *message = Text::OffsetsAboveBalance;
            return Verdict::Refused;
        }
        sum += *m_amounts.at(i);
    }
    if (sum.rounded(2) == endorsed.rounded(2))
        return Verdict::Post;
    if (sum.rounded(2) > endorsed.rounded(2)) {
        *message = Text::OffsetsAboveEndorsed;
        return Verdict::Refused;
    }
    *message = Text::RestAsPrepay;
    return Verdict::AskPrepay;
}

QString PostEndorsementOffset(EngineContext &ctx, const StepNote &note, const EndorseInput &in,
                              const EndorseOffsets &offsets, QString *error)
{
    EndorseInput way = in;
    way.offsetPayables = true;
    // The check runs with offsetPayables forced on, so the vendor and closed-month checks apply
    // whatever the caller passed.
    const StepCheck check = CheckEndorsement(ctx, note, way);
    const QString vendor = vendorOf(ctx, in.endorsee);
    if (!check.ok() || vendor.isEmpty()) {
        if (error)
            *error = check.ok() ? QStringLiteral("被背书单位") + in.endorsee.trimmed() + QStringLiteral("不存在")
                                : check.message;
        return {};
    }
    clsNoteCL r = endorseRequest(ctx, note, way, check.date);
    // The offset way names no account; the payable lines below carry the postings.
    r.cCode.clear();
    KdReader n = ctx.db.Query(QStringLiteral("SELECT cDwCode FROM Ap_Note WHERE Auto_ID = ?"), {note.autoId});
    r.cDwCode = n.Next() ? n.Text(QStringLiteral("cDwCode")).trimmed() : QString();
    KdReader s = ctx.db.Query(QStringLiteral("SELECT cSSCode, cDigest FROM Ap_CloseBill WHERE cCoVouchID = ?"
                                             " AND cCoVouchType = ? AND cFlag = ?"),
                              {note.number, note.type, ctx.values().cFlag});
    // The settlement matched by the note's number, type and session flag lends its cSSCode and
    // cDigest; without one, both stay as endorseRequest left them.
    if (s.Next()) {
        r.cSSCode = s.Text(QStringLiteral("cSSCode")).trimmed();
        r.cDigest = s.Text(QStringLiteral("cDigest")).trimmed();
    }
    for (int i = 0; i < offsets.rows().size(); ++i) {
        const std::optional<Money> amount = offsets.amount(i);
        // Empty and zero rows are skipped, so an all-empty grid reaches the single prepayment line
        // below.
        if (!amount || amount->isZero())
            continue;
        const OffsetRow &row = offsets.rows().at(i);
        clsDJ line(kAP, row.type, row.number);
        line.cDwCode = vendor;
        line.iAmount = line.iAmount_f = *amount;
        line.cInvCode = row.invCode;
        line.iInvID = row.lineId;
        r.CApVouchs.Add(line);
    }
    // Nothing offset: the whole amount becomes the vendor's prepayment.
    if (r.CApVouchs.Count() == 0) {
        clsDJ line(kAP);
        line.cDwCode = vendor;
        r.CApVouchs.Add(line);
    }
    return PostStep(ctx, QStringLiteral("9E"), r, note, error);
}

} // namespace Notes
