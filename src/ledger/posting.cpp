/*
 * Posts documents to the subsidiary ledger. LoadBill turns an invoice, a payable or receivable
 * voucher, or a settlement into a clsBill. CopyBill derives one bill from another, filling in its
 * co-document and payment terms. The Write functions turn bills or ready detail rows into
 * Ap_Detail rows through one DetailWriter per call, which batches the rows and sends the rest on
 * flush. RunPosting wraps a posting body in the Posting task lock and a retried transaction,
 * committing only when the body reports success. PeriodOf, IsPeriodOpen and OpenPeriodOf find a
 * date's account period and decide whether bookings may still go there.
 */
#include "ledger/posting.h"

#include "ledger/billloader.h"
#include "ledger/conversion.h"
#include "ledger/ledgervalues.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "common/locklease.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kdretry.h"
#include "kit/kderror.h"
#include "kit/taskservice.h"
#include "kit/zzpubfun.h"

#include <QHash>
#include <cmath>
#include <optional>

using LedgerValues::money;
using LedgerValues::money2;
using LedgerValues::sideOf;
using LedgerValues::textOrNull;

namespace {

const Money kHalfCent = Money::fromUnits(50);   // 0.005

// Null or empty values become Null; anything else is stored as its text, so a number passed here
// reaches the column as a string.
QVariant variantOrNull(const QVariant &value)
{
    return value.isNull() || value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
}
// Rounds half away from zero at the given decimal place through a power-of-ten scale: 3.14159 at 2
// decimals is 314.159, rounded to 314, giving 3.14; the result is still a binary double.
double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}
// True when either the local or the document-currency amount reaches half a cent in size, so a row
// of 0.004 and 0.004 is dropped while 0.005 in either one is written.
bool notNegligible(Money amount, Money amount_f) { return amount.abs() >= kHalfCent || amount_f.abs() >= kHalfCent; }

// What every kind of document gives a ledger entry alike.
void readHead(const EngineContext &ctx, KdReader &r, double rate, clsBill &bill)
{
    bill.cDigest = r.Text(QStringLiteral("cDigest"));
    bill.cDwCode = r.Text(QStringLiteral("cDwCode"));
    bill.cDeptCode = r.Text(QStringLiteral("cDeptCode"));
    bill.cPerson = r.Text(QStringLiteral("cPerson"));
    bill.cexch_name = r.Text(QStringLiteral("cexch_name"));
    // A nonzero rate from the caller overrides the document's own rate; 0 keeps the document's.
    bill.iexchrate = rate != 0 ? rate : r.Double(QStringLiteral("iExchRate"));
    bill.cFlag = r.Text(QStringLiteral("cFlag"));
    bill.cItem_Class = r.Text(QStringLiteral("cItem_Class"));
    bill.cItemCode = r.Text(QStringLiteral("cItemCode"));
    // The direction follows the module: receivables set bd_c, which puts the amounts on the debit
    // side in writeBillRow.
    bill.bd_c = ctx.isReceivables();
}

// Loads a settlement from the first Ap_CloseBill row of the document's type and number on the side
// derived from the request's cFlag, skipping rows with iPayForOther 1 (Null counts as 0); no row
// fails through BillLoader::NotFound.
bool loadCloseBill(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double rate,
                   QString *errText)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                             " AND cFlag = ? AND COALESCE(iPayForOther, 0) <> 1"),
                              {dj.cVouchType, dj.cVouchID, sideOf(ctx, dj.cFlag)});
    if (!r.Next())
        return BillLoader::NotFound(ctx, errText);
    // A settlement has one date: both the voucher and the register date take it, and the period is
    // derived from it.
    const QDate date = r.Date(QStringLiteral("dVouchDate"));
    bill.cVouchType = dj.cVouchType;
    bill.cVouchID = r.Text(QStringLiteral("cVouchID"));
    bill.dVouchDate = date;
    bill.dRegDate = date;
    bill.iPeriod = PeriodOf(ctx, date);
    readHead(ctx, r, rate, bill);
    bill.cSSCode = r.Text(QStringLiteral("cSSCode"));
    bill.bPrepay = r.Bool(QStringLiteral("bPrepay"));
    bill.cProcStyle = dj.cVouchType;
    bill.cCancelNo = cancelNo;
    // A zero document-currency amount in the request means the whole settlement, so both amounts
    // come from the row; otherwise the request's partial amounts are used as given.
    const bool whole = dj.iAmount_f.isZero();
    bill.iAmount = whole ? r.Amount(QStringLiteral("iAmount")) : dj.iAmount;
    bill.iAmount_f = whole ? r.Amount(QStringLiteral("iAmount_f")) : dj.iAmount_f;
    // With an explicit rate the local amount is recomputed from the document-currency amount,
    // replacing the stored or requested local amount.
    if (rate != 0)
        bill.iAmount = convertAt(ctx, bill.iAmount_f, bill.cexch_name, rate);
    return true;
}

// Every column a ledger row may carry, in the order of the prepared insert.
const QStringList kDetailColumns = [] {
    // 36 fixed columns, then the ten cDefine columns, 46 in all; writeBillRow, WriteDetailList and
    // endRow must append values in exactly this order, since the insert binds them by position.
    QStringList cols{QStringLiteral("iPeriod"),   QStringLiteral("cVouchType"), QStringLiteral("cVouchSType"),
                     QStringLiteral("cVouchID"),  QStringLiteral("dVouchDate"), QStringLiteral("dRegDate"),
                     QStringLiteral("cDigest"),   QStringLiteral("cDwCode"),    QStringLiteral("cDeptCode"),
                     QStringLiteral("cPerson"),   QStringLiteral("cInvCode"),   QStringLiteral("iBVid"),
                     QStringLiteral("iPrice"),    QStringLiteral("cexch_name"), QStringLiteral("iExchRate"),
                     QStringLiteral("iDAmount"),  QStringLiteral("iDAmount_f"), QStringLiteral("iDAmount_s"),
                     QStringLiteral("iCAmount"),  QStringLiteral("iCAmount_f"), QStringLiteral("iCAmount_s"),
                     QStringLiteral("cFlag"),     QStringLiteral("cOrderNo"),   QStringLiteral("cPayCode"),
                     QStringLiteral("cSSCode"),   QStringLiteral("cProcStyle"), QStringLiteral("cCancelNo"),
                     QStringLiteral("bPrepay"),   QStringLiteral("iFlag"),      QStringLiteral("cCoVouchType"),
                     QStringLiteral("cCoVouchID"), QStringLiteral("cSign"),     QStringLiteral("cItem_Class"),
                     QStringLiteral("cItemCode"), QStringLiteral("cCode"),      QStringLiteral("ino_id")};
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("cDefine%1").arg(i);
    return cols;
}();

// The ledger rows of a writer call, sent as multi-row inserts of up to
// BatchRows rows, each statement kept for the connection, so a posting per
// document parses none of them again. On a server that is one round trip
// per batch of rows instead of one per row; a call of more rows than one
// insert holds (a batch of documents) copies them on PostgreSQL, where a
// wide insert costs the server more to bind than the rows to store. On
// SQLite a multi-row insert sets its statement up once for all its rows and
// keeps its place in the ledger's indexes from one row to the next, where
// rows coming in key order land beside the last without a search from the
// root. Rows keep their order, so their ids follow it.
class DetailWriter
{
public:
    explicit DetailWriter(EngineContext &ctx) : m_ctx(ctx) {}

    // One full batch is 64 × 46 = 2944 bound values.
    static constexpr int BatchRows = 64;

    // Each type's class is asked of GetTypeClass once per writer and kept, so a batch of one
    // type's documents looks it up once.
    QString typeClass(const QString &type)
    {
        auto it = m_classes.find(type);
        if (it == m_classes.end())
            it = m_classes.insert(type, GetTypeClass(m_ctx, type));
        return it.value();
    }

    // A row: its values up to ino_id, then the user-defined texts.
    void write(QVariantList &&row, const QVariant (&defines)[10])
    {
        // The row must hold exactly the 36 values up to ino_id; endRow adds the ten defines and
        // decides whether the batch is sent.
        startRow();
        m_pending.append(std::move(row));
        endRow(defines);
    }

    // Rows are made in place at the end of the rows waiting: startRow(),
    // the row's values up to ino_id, then endRow() with its user-defined
    // texts.
    void startRow()
    {
        // Room is reserved only when a batch starts: one row while a bulk copy is open, since each
        // row leaves at once, or a full batch otherwise.
        if (m_pending.isEmpty())
            m_pending.reserve(m_copy ? kDetailColumns.size() : BatchRows * kDetailColumns.size());
    }

    void endRow(const QVariant (&defines)[10])
    {
        // Empty user-defined texts are stored as Null.
        for (const QVariant &define : defines)
            m_pending.emplaceBack(variantOrNull(define));
        // Once a copy is open, each finished row goes to it at once and the list is emptied for
        // the next.
        if (m_copy) {
            m_copy->AddRow(m_pending);
            m_pending.clear();
            return;
        }
        // Rows wait until a full batch of 64 has been collected.
        if (m_pending.size() < BatchRows * kDetailColumns.size())
            return;
        if (m_ctx.db.Engine() != SqlEngine::PostgreSQL) {
            // The list keeps its room for the next statement's rows.
            m_ctx.db.KeptStatement(insertSql(BatchRows)).Execute(m_pending);
            m_pending.clear();
            return;
        }
        // On PostgreSQL the first full batch opens a bulk copy instead, and the waiting rows are
        // handed to it in slices of 46 values; every later row of this writer goes straight to the
        // copy, so a call of fewer than 64 rows never opens one.
        m_copy.emplace(m_ctx.db, QStringLiteral("Ap_Detail"), kDetailColumns);
        const QVariantList pending = std::exchange(m_pending, {});
        for (qsizetype at = 0; at < pending.size(); at += kDetailColumns.size())
            m_copy->AddRow(pending.mid(at, kDetailColumns.size()));
    }

    // Sends the rows still waiting; every writer call ends with it.
    void flush()
    {
        // An open copy is finished first; its rows never stay waiting, so the list is then empty.
        if (m_copy) {
            m_copy->Finish();
            m_copy.reset();
        }
        if (m_pending.isEmpty())
            return;
        // The remainder is 1 to 63 rows, since full batches leave in endRow: 100 rows on SQLite
        // leave 36 rows (1656 values) for a 36-row insert.
        const int rows = int(m_pending.size() / kDetailColumns.size());
        m_ctx.db.KeptStatement(insertSql(rows)).Execute(std::exchange(m_pending, {}));
    }

    // The row of an entry or of one of its lines.
    void writeBillRow(const clsBill &b, const clsBillInv *line)
    {
        // An entry without lines has its quantity rounded to the account's quantity decimals; a
        // line's quantity is written as the line holds it.
        const int quanDec = m_ctx.values().iQuanDecDgt;
        const Money amount = line ? line->iAmount : b.iAmount;
        const Money amount_f = line ? line->iAmount_f : b.iAmount_f;
        const QVariant quantity = line ? line->iAmount_s : roundTo(b.iAmount_s, quanDec);
        // The other side is 0, never Null: balances are sums of credit - debit.
        QVariant dA = money(Money()), dAf = dA, cA = dA, cAf = dA, dAs = 0.0, cAs = 0.0;
        (b.bd_c ? dA : cA) = money2(amount);
        (b.bd_c ? dAf : cAf) = money2(amount_f);
        (b.bd_c ? dAs : cAs) = quantity;
        startRow();
        const auto add = [this](auto &&value) { m_pending.emplaceBack(std::forward<decltype(value)>(value)); };
        add(b.iPeriod);
        add(b.cVouchType);
        // cVouchSType reuses the class the loader stored when it belongs to this very type, and
        // only otherwise asks the writer's cache.
        add(!b.cLoadedType.isEmpty() && b.cLoadedType == b.cVouchType ? b.cLoadedTypeClass : typeClass(b.cVouchType));
        add(b.cVouchID);
        add(b.dVouchDate);
        add(b.dRegDate);
        add(textOrNull(b.cDigest));
        add(b.cDwCode);
        add(textOrNull(b.cDeptCode));
        add(textOrNull(b.cPerson));
        // Item code, line id and price belong to line rows; an entry's own row leaves them Null.
        add(line ? QVariant(line->cInvCode) : QVariant());
        add(line ? QVariant(qlonglong(line->iInvID)) : QVariant());
        add(line ? money(line->iPrice) : QVariant());
        add(b.cexch_name);
        add(b.iexchrate);
        // Taken in debit-then-credit order (amount, document-currency amount, quantity) to match
        // iDAmount through iCAmount_s.
        for (QVariant *amount : {&dA, &dAf, &dAs, &cA, &cAf, &cAs})
            add(std::move(*amount));
        add(b.cFlag);
        add(textOrNull(b.cOrderNo));
        add(textOrNull(b.cPayCode));
        add(textOrNull(b.cSSCode));
        add(b.cProcStyle);
        add(b.cCancelNo);
        // Only an entry's own row carries the prepayment mark; line rows always store 0.
        add(!line && b.bPrepay ? 1 : 0);
        add(line ? int(line->iFlag) : b.iFlag);
        // Without a co-document the row points at its own document.
        add(b.cCovouchType.isEmpty() ? b.cVouchType : b.cCovouchType);
        add(b.cCoVouchID.isEmpty() ? b.cVouchID : b.cCoVouchID);
        add(textOrNull(b.cSign));
        add(variantOrNull(b.cItem_Class));
        add(variantOrNull(b.cItemCode));
        // cCode and ino_id stay Null in bill rows.
        add(QVariant());
        add(QVariant());
        endRow(b.cDefine);
    }

    void writeBill(const clsBill &b)
    {
        // An entry without lines writes one row of its own amounts. One with lines writes only the
        // lines, never a head row, and skips each line whose amounts are both below half a cent.
        if (b.InvList->Count() == 0) {
            if (notNegligible(b.iAmount, b.iAmount_f))
                writeBillRow(b, nullptr);
            return;
        }
        // The line list is indexed from 1.
        for (long i = 1; i <= b.InvList->Count(); ++i) {
            const clsBillInv &line = b.InvList->item(i);
            if (notNegligible(line.iAmount, line.iAmount_f))
                writeBillRow(b, &line);
        }
    }

private:
    // The insert of 1 to BatchRows rows, each text built once.
    static const QString &insertSql(int rows)
    {
        // Built once per process: texts[n] is the insert of n row groups for n from 1 to 64, and
        // texts[0] is an empty text, so rows must lie in 1..64.
        static const QVector<QString> texts = [] {
            QStringList marks;
            for (int i = 0; i < kDetailColumns.size(); ++i)
                marks << QStringLiteral("?");
            const QString row = QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
            const QString head =
                QStringLiteral("INSERT INTO Ap_Detail (%1) VALUES ").arg(kDetailColumns.join(QLatin1String(", ")));
            QVector<QString> all{QString()};
            QString values = row;
            // Each pass stores the current text, then widens values by one more group, so texts[1]
            // has one group and texts[64] has 64.
            for (int n = 1; n <= BatchRows; ++n, values += QStringLiteral(", ") + row)
                all << head + values;
            return all;
        }();
        return texts.at(rows);
    }

    EngineContext &m_ctx;
    QVariantList m_pending;
    std::optional<KdBulkInsert> m_copy;
    QHash<QString, QString> m_classes;
};

} // namespace

void ShowPostResult(EngineContext &ctx, bool ok)
{
    if (ok)
        ctx.messages.add(PostText::Done, MsgStyle::Information);
    else
        ctx.messages.add(PostText::Failed, MsgStyle::Stop);
}

// Returns the cancel number the body left, or an empty text when the lock is refused, check fails,
// the body declines or an error is thrown; errors and refusals go to errText when given, else to
// the messages.
QString RunPosting(EngineContext &ctx, QString cancelNo, const std::function<bool(QString &)> &body, QString *errText,
                   bool showMsg, bool *lockBusy, const std::function<bool()> &check)
{
    NamedTaskLock lock(ctx, TaskLock::Posting);
    // lockBusy tells a lock refused without an error (busy) apart from a failed register.
    if (lockBusy)
        *lockBusy = !lock.granted() && lock.error().isEmpty();
    if (!lock.granted()) {
        // Refused: another user is still posting or saving after the wait,
        // or the register failed.
        const bool busy = lock.error().isEmpty();
        const QString text = lock.refusal(PostText::LockBusy);
        if (errText)
            *errText = text;
        else
            ctx.messages.add(text, busy ? MsgStyle::Information : MsgStyle::Stop);
        return {};
    }
    // check runs once under the lock, before any try; a false check returns an empty text with no
    // message, even when showMsg is set.
    bool ok = false;
    try {
        // Under the lock no other posting can change what it read.
        if (check && !check())
            return {};
        // The body reads what it books inside the transaction, so a try the
        // server ended as a conflict is run again from the start.
        const QString given = cancelNo;
        ok = KdRetried(ctx.db, [&] {
            // Each try starts from the caller's cancel number, so a value the body assigned during
            // a failed try is not carried over.
            cancelNo = given;
            KdTransaction transaction(ctx.db);
            const bool booked = body(cancelNo);
            // A session taken for dead may have lost the lock to another, whose
            // bookings could have interleaved with these rows: LockLost.
            if (booked)
                LockLease(ctx, TaskLock::Posting).confirm();
            // A declined body rolls back; KdRetried then yields false, so the function returns an
            // empty text.
            if (booked)
                transaction.commit();
            else
                transaction.rollback();
            return booked;
        });
    } catch (const KdError &e) {
        // Database errors report their description and other standard exceptions their what()
        // text; both end the posting with an empty result and no result message.
        if (errText)
            *errText = e.description();
        else
            ctx.messages.add(e.description(), MsgStyle::Stop);
        return {};
    } catch (const std::exception &e) {
        const QString text = QString::fromStdString(e.what());
        if (errText)
            *errText = text;
        else
            ctx.messages.add(text, MsgStyle::Stop);
        return {};
    }
    // The result message appears only when the posting ran to the end, whether it booked or
    // declined.
    if (showMsg)
        ShowPostResult(ctx, ok);
    return ok ? cancelNo : QString();
}

int PeriodOf(const EngineContext &ctx, const QDate &date)
{
    // A period calendar, when present, decides the period.
    if (ctx.pubFun)
        return ctx.pubFun->GetPeriod(date);
    // Without a calendar the account year runs by calendar months.
    return date.isValid() && date.year() == ctx.values().iYear ? date.month() : 0;
}

bool IsPeriodOpen(const EngineContext &ctx, int period, const QString &otherSide)
{
    // Period 0 or below, which PeriodOf gives for a date outside the account year, and periods
    // already closed for this session are never open.
    if (period <= 0 || period <= SessionLastClosedPeriod(ctx))
        return false;
    // Checked against the other side, a period must also lie after that side's last closed one:
    // with this side closed through 3 and the other through 5, period 4 is open on its own but
    // closed against the other side, and 6 is open for both.
    return otherSide.isEmpty() || otherSide == ctx.values().cFlag || period > LastClosedPeriod(ctx, otherSide);
}

bool IsSettlementMonthOpen(const EngineContext &ctx, const QVariant &autoId)
{
    const QVariant period = ctx.db.Scalar(QStringLiteral("SELECT iPeriod FROM Ap_CloseBill WHERE Auto_ID = ?"), {autoId});
    // A settlement with no row or no period counts as open.
    return !period.isValid() || period.isNull() || IsPeriodOpen(ctx, period.toInt());
}

bool OpenPeriodOf(EngineContext &ctx, const QDate &date, int &period, const QString &otherSide)
{
    // The period is returned even when it is closed; only the result tells whether it may be
    // booked.
    period = PeriodOf(ctx, date);
    if (IsPeriodOpen(ctx, period, otherSide))
        return true;
    ctx.messages.add(PostText::PeriodClosed, MsgStyle::Stop);
    return false;
}

bool LoadBill(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double iexchrate,
              const QString &procStyle, QString *errText)
{
    // The document's kind picks its reader: invoices and payable or receivable vouchers go through
    // BuildBill, settlements are loaded at once by loadCloseBill, and any other kind fails without
    // an error text.
    const int kind = GetVouchKind(dj.cVouchType);
    BillSource source;
    switch (kind) {
    case VouchKind::SaleInvoice:
    case VouchKind::PurInvoice: {
        // One invoice line is read only when the request names an item code; otherwise the whole
        // invoice.
        const std::optional<long> line = dj.cInvCode.isEmpty() ? std::nullopt : std::optional<long>(dj.iInvID);
        if (!BillLoader::ReadInvoice(ctx, dj.cVouchType, dj.cVouchID, line, source))
            return BillLoader::NotFound(ctx, errText);
        break;
    }
    case VouchKind::Receivable:
    case VouchKind::Payable:
        if (!BillLoader::ReadApVouch(ctx, dj.cVouchType, dj.cVouchID, source))
            return BillLoader::NotFound(ctx, errText);
        break;
    case VouchKind::Receipt:
    case VouchKind::Payment:
        return loadCloseBill(ctx, cancelNo, dj, bill, iexchrate, errText);
    default:
        return false;
    }
    return BillLoader::BuildBill(ctx, source, cancelNo, dj, bill, iexchrate, procStyle, errText);
}

void CopyBill(EngineContext &ctx, const clsBill &source, clsBill &target)
{
    target = source;    // shares the line list
    // The co-document defaults to the source's own type and number.
    if (target.cCovouchType.isEmpty())
        target.cCovouchType = source.cVouchType;
    if (target.cCoVouchID.isEmpty())
        target.cCoVouchID = source.cVouchID;
    const QString type = target.cCovouchType;
    // A pay code already set, or co-document type 48 or 49, is kept as it is without a lookup.
    if (!target.cPayCode.isEmpty() || type == QLatin1String("48") || type == QLatin1String("49"))
        return;
    QString sql;
    switch (GetVouchKind(type)) {
    case VouchKind::PurInvoice:
        sql = QStringLiteral("SELECT cPayCode FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?");
        break;
    case VouchKind::SaleInvoice:
        sql = QStringLiteral("SELECT cPayCode FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?");
        break;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        sql = QStringLiteral("SELECT cPayCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?");
        break;
    default:
        return;
    }
    // The pay code comes from the co-document's own table, chosen by invoice or voucher kind;
    // other kinds keep the pay code unchanged.
    target.cPayCode = ctx.db.Scalar(sql, {type, target.cCoVouchID}).toString();
}

bool WriteBill(EngineContext &ctx, const clsBill &bill)
{
    // One writer per call, flushed before returning, so every row of the bill is sent before the
    // caller goes on.
    DetailWriter writer(ctx);
    writer.writeBill(bill);
    writer.flush();
    return true;
}

bool WriteBillList(EngineContext &ctx, const clsBillList &list)
{
    if (list.Count() == 0)
        return true;
    DetailWriter writer(ctx);
    // All the bills share one writer, so rows of many documents fill the same batches and, on
    // PostgreSQL, can go through one bulk copy.
    for (long i = 1; i <= list.Count(); ++i)
        writer.writeBill(list.item(i));
    writer.flush();
    return true;
}

bool WriteDetailList(EngineContext &ctx, const ClsDetailList &list)
{
    if (list.Count() == 0)
        return true;
    DetailWriter writer(ctx);
    for (long i = 1; i <= list.Count(); ++i) {
        const ClsDetail &d = list.item(i);
        // Values follow the column order up to ino_id; unlike a bill row, item class and item code
        // go through textOrNull, and cInvCode, iBVid and iPrice are written whatever the row
        // holds.
        QVariantList row{d.iPeriod,
                         d.cVouchType,
                         writer.typeClass(d.cVouchType),
                         d.cVouchID,
                         d.dVouchDate,
                         d.dRegDate,
                         textOrNull(d.cDigest),
                         d.cDwCode,
                         textOrNull(d.cDeptCode),
                         textOrNull(d.cPerson),
                         textOrNull(d.cInvCode),
                         qlonglong(d.iBVid),
                         money(d.iPrice),
                         d.cexch_name,
                         d.iexchrate,
                         money2(d.iDAmount), money2(d.iDAmount_f), d.iDAmount_s,
                         money2(d.iCAmount), money2(d.iCAmount_f), d.iCAmount_s,
                         d.cFlag,
                         textOrNull(d.cOrderNo),
                         textOrNull(d.cPayCode),
                         textOrNull(d.cSSCode),
                         d.cProcStyle,
                         d.cCancelNo,
                         d.bPrepay ? 1 : 0,
                         d.iFlag,
                         d.cCovouchType.isEmpty() ? d.cVouchType : d.cCovouchType,
                         d.cCoVouchID.isEmpty() ? d.cVouchID : d.cCoVouchID,
                         textOrNull(d.cSign),
                         textOrNull(d.cItem_Class),
                         textOrNull(d.cItemCode),
                         textOrNull(d.cCode),
                         d.ino_id};
        writer.write(std::move(row), d.cDefine);
    }
    writer.flush();
    return true;
}
