#include "ledger/batchposting.h"

#include "common/enginecontext.h"
#include "common/locklease.h"
#include "common/progress.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"

#include <QHash>
#include <QSet>

namespace {

struct DocumentState
{
    QVariant id;
    bool audited = false;
};

QString placeholders(int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1String(", "));
}

// The id and audit state of the batch's documents, read in one statement
// per type (the tables' keys lead with the type), keyed by type + "\t" +
// number.
QHash<QString, DocumentState> readDocuments(EngineContext &ctx, const QVector<BatchDocument> &docs, int from, int to)
{
    QHash<QString, QVariantList> byType;
    for (int i = from; i < to; ++i)
        byType[docs[i].type] << docs[i].number;
    QHash<QString, DocumentState> found;
    for (auto it = byType.cbegin(); it != byType.cend(); ++it) {
        QString select;
        QVariantList params;
        switch (GetVouchKind(it.key())) {
        case VouchKind::PurInvoice:
            select = QStringLiteral("SELECT PBVID AS id, cPBVBillType AS cType, cPBVCode AS cCode,"
                                    " cPBVVerifier AS cCheck FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode IN");
            break;
        case VouchKind::SaleInvoice:
            select = QStringLiteral("SELECT SBVID AS id, cVouchType AS cType, cSBVCode AS cCode, cVerifier AS cCheck"
                                    " FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode IN");
            break;
        case VouchKind::Receivable:
        case VouchKind::Payable:
            select = QStringLiteral("SELECT Auto_ID AS id, cVouchType AS cType, cVouchID AS cCode, cCheckMan AS cCheck"
                                    " FROM Ap_Vouch WHERE cFlag = ? AND cVouchType = ? AND cVouchID IN");
            params << ctx.values().cFlag;
            break;
        default:
            continue;
        }
        params << it.key();
        params += it.value();
        for (KdReader r = ctx.db.Query(select + QStringLiteral(" (") + placeholders(int(it.value().size()))
                                           + QStringLiteral(")"),
                                       params);
             r.Next();)
            found.insert(r.Text(QStringLiteral("cType")) + QLatin1Char('\t') + r.Text(QStringLiteral("cCode")),
                         {r.Value(QStringLiteral("id")), !r.Value(QStringLiteral("cCheck")).isNull()});
    }
    return found;
}

// Takes the messages added since `before` out of the log: a document's
// refusal belongs to its row of the failure list, not to a box of its own.
// Gives the last of them.
QString takeMessagesSince(EngineContext &ctx, qsizetype before)
{
    const QVector<EngineMessage> all = ctx.messages.takeAll();
    QString last;
    for (qsizetype m = 0; m < all.size(); ++m) {
        if (m < before)
            ctx.messages.add(all[m].text, all[m].style, all[m].title);
        else if (!all[m].text.isEmpty())
            last = all[m].text;
    }
    return last;
}

// Posts one document inside the batch's transaction, in a savepoint of its
// own; false with the reason.
bool postOne(EngineContext &ctx, const BatchDocument &doc, BatchOutcome &out)
{
    const qsizetype before = ctx.messages.all().size();
    KdSavepoint savepoint(ctx.db);
    QString cancelNo = OwnCancelNo(doc.type, doc.number);
    QString why;
    bool ok = false;
    try {
        const int kind = GetVouchKind(doc.type);
        ok = kind == VouchKind::PurInvoice || kind == VouchKind::SaleInvoice
                 ? PostInvoiceRows(ctx, doc.type, doc.number, true, cancelNo, &why)
                 : PostApVouchRows(ctx, doc.type, doc.number, cancelNo, &why);
    } catch (const KdError &e) {
        why = e.description();
        ok = false;
    }
    const QString said = takeMessagesSince(ctx, before);
    if (!ok) {
        savepoint.rollback();
        out.reason = !why.isEmpty() ? why : !said.isEmpty() ? said : BatchText::NotPosted;
        return false;
    }
    savepoint.commit();
    out.cancelNo = cancelNo;
    return true;
}

// The row locks "审核" of the batch's documents that may be posted, taken
// together: by type, the ids this session now holds.
class BatchLocks
{
public:
    BatchLocks(EngineContext &ctx, const QVector<BatchDocument> &docs, int from, int to,
               const QHash<QString, DocumentState> &states)
        : m_ctx(ctx)
    {
        for (int i = from; i < to; ++i) {
            const auto it = states.constFind(docs[i].type + QLatin1Char('\t') + docs[i].number);
            if (it != states.constEnd() && !it->audited)
                m_wanted[docs[i].type] << it->id;
        }
        const QString user = ctx.values().cUserName;
        const QString station = GetStationName();
        for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
            m_held[it.key()] = LockVouchIDs(ctx, it.key(), QStringLiteral("审核"), user, station, it.value());
    }
    bool holds(const QString &type, const QVariant &id) const { return m_held.value(type).contains(id.toString()); }
    void release()
    {
        for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
            UnLockVouchIDs(m_ctx, it.key(), it.value());
    }

private:
    EngineContext &m_ctx;
    QHash<QString, QVariantList> m_wanted;
    QHash<QString, QSet<QString>> m_held;
};

} // namespace

QVector<BatchOutcome> AuditVouchBatch(EngineContext &ctx, const QVector<BatchDocument> &docs, int batchSize)
{
    QVector<BatchOutcome> outcomes(docs.size());
    ProgressRun progress(ctx, int(docs.size()), QStringLiteral("单据审核"));
    batchSize = qMax(1, batchSize);
    int next = 0;
    bool stopped = false;
    while (next < docs.size() && !stopped) {
        const int from = next;
        const int to = int(qMin<qsizetype>(docs.size(), from + batchSize));
        NamedTaskLock posting(ctx, TaskLock::Posting);
        if (!posting.granted()) {
            // Someone else is still posting or saving after the wait.
            for (int i = from; i < to; ++i) {
                outcomes[i].reached = true;
                outcomes[i].reason = posting.error().isEmpty() ? PostText::LockBusy : posting.error();
                if (!progress.step(i + 1)) {
                    stopped = true;
                    next = i + 1;
                    break;
                }
            }
            if (!stopped)
                next = to;
            continue;
        }
        QVector<int> posted;
        try {
            KdTransaction transaction(ctx.db);
            LockLease lease(ctx, TaskLock::Posting);
            const QHash<QString, DocumentState> states = readDocuments(ctx, docs, from, to);
            // Taken inside the transaction: a card that asks for one of them
            // waits for the commit, then finds the document audited.
            BatchLocks locks(ctx, docs, from, to, states);
            int i = from;
            for (; i < to; ++i) {
                const BatchDocument &doc = docs[i];
                BatchOutcome &out = outcomes[i];
                out.reached = true;
                const auto it = states.constFind(doc.type + QLatin1Char('\t') + doc.number);
                if (it == states.constEnd())
                    out.reason = BatchText::Vanished;
                else if (it->audited)
                    out.reason = BatchText::Audited;
                else if (!locks.holds(doc.type, it->id))
                    out.reason = BatchText::Locked;
                else if (postOne(ctx, doc, out))
                    posted << i;
                lease.check();
                if (!progress.step(i + 1)) {
                    stopped = true;
                    ++i;
                    break;
                }
            }
            next = i;
            locks.release();
            lease.confirm();
            transaction.commit();
        } catch (const KdError &e) {
            // The whole batch is undone: what it had posted is not posted,
            // and what it had not reached fails with it.
            for (int i : posted) {
                outcomes[i].cancelNo.clear();
                outcomes[i].reason = e.description();
            }
            posted.clear();
            if (next <= from) {
                for (int i = from; i < to; ++i)
                    if (!outcomes[i].reached) {
                        outcomes[i].reached = true;
                        outcomes[i].reason = e.description();
                    }
                next = to;
            }
        }
        for (int i : posted)
            outcomes[i].done = true;
    }
    return outcomes;
}

QVector<BatchOutcome> CancelAuditVouchBatch(EngineContext &ctx, const QVector<BatchDocument> &docs)
{
    QVector<BatchOutcome> outcomes(docs.size());
    ProgressRun progress(ctx, int(docs.size()), QStringLiteral("单据弃审"));
    for (int i = 0; i < docs.size(); ++i) {
        BatchOutcome &out = outcomes[i];
        out.reached = true;
        const qsizetype before = ctx.messages.all().size();
        try {
            out.done = CancelAuditVouch(ctx, docs[i].type, docs[i].number);
        } catch (const KdError &e) {
            ctx.messages.add(e.description(), MsgStyle::Stop);
            out.done = false;
        }
        const QString reason = takeMessagesSince(ctx, before);
        if (!out.done)
            out.reason = reason.isEmpty() ? BatchText::NotCancelled : reason;
        if (!progress.step(i + 1))
            break;
    }
    return outcomes;
}
