#include "ledger/batchposting.h"

#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/locklease.h"
#include "common/progress.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/billloader.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <optional>

namespace {

// How long a batch run keeps the posting lock across its batches before it
// lets go and asks again: taking it is a commit of the task register, a
// disk sync, per batch otherwise, and others still get their turn.
constexpr int PostingLockSliceMs = 250;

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

// The row locks "审核" of the batch's documents that may be posted, taken
// together: by type, the ids this session now holds. Inside SQLite's write
// transaction nobody else can take one before the commit, so there the
// free ones are only looked up.
class BatchLocks
{
public:
    BatchLocks(EngineContext &ctx, const QHash<QString, QVariantList> &wanted) : m_ctx(ctx)
    {
        const QString task = QStringLiteral("审核");
        const bool wholeDatabase = ctx.db.Engine() == SqlEngine::SQLite;
        const QString user = ctx.values().cUserName;
        const QString station = GetStationName();
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            m_held[it.key()] = wholeDatabase ? UnheldVouchIDs(ctx, it.key(), task, it.value())
                                             : LockVouchIDs(ctx, it.key(), task, user, station, it.value());
    }
    bool holds(const QString &type, const QVariant &id) const { return m_held.value(type).contains(id.toString()); }
    // Only what the batch held: a document this session holds in a card
    // was passed over and keeps its lock.
    void release()
    {
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
            QVariantList ids;
            for (const QString &id : it.value())
                ids << id;
            UnLockVouchIDs(m_ctx, it.key(), ids);
        }
    }

private:
    EngineContext &m_ctx;
    QHash<QString, QSet<QString>> m_held;
};

// One batch inside its transaction: its documents read by one statement
// per type, checked and turned into entries in memory, and the entries of
// those that pass booked together: their rows by multi-row inserts, their
// verifiers by one statement per type. A document settled in cash at its
// audit, or linked to its purchasing voucher, books more than its own rows
// and is posted alone in its place. Each document still stands or falls
// alone: should the joint booking fail, its documents are posted one by one.
class BatchAudit
{
public:
    BatchAudit(EngineContext &ctx, const QVector<BatchDocument> &docs, int from, int to,
               QVector<BatchOutcome> &outcomes)
        : m_ctx(ctx), m_docs(docs), m_outcomes(outcomes), m_closed(ctx)
    {
        QHash<QString, QStringList> numbers;
        for (int i = from; i < to; ++i)
            numbers[docs[i].type] << docs[i].number;
        QHash<QString, QVariantList> wanted;
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
            QHash<QString, BillSource> &read = m_sources[it.key()];
            read = BillLoader::ReadOwnPostings(ctx, it.key(), it.value());
            for (const BillSource &s : std::as_const(read))
                if (!s.own.audited)
                    wanted[it.key()] << s.own.id;
        }
        // Taken inside the transaction: a card that asks for one of them
        // waits for the commit, then finds the document audited.
        m_locks.emplace(ctx, wanted);
    }

    // Checks and builds document i; one posted alone is booked at once.
    void take(int i)
    {
        const BatchDocument &doc = m_docs[i];
        BatchOutcome &out = m_outcomes[i];
        out.reached = true;
        const QString key = doc.type + QLatin1Char('\t') + BillLoader::KeyOf(doc.number);
        const BillSource *source = find(doc);
        if (!source)
            out.reason = BatchText::Vanished;
        else if (source->own.audited || m_taken.contains(key))
            out.reason = BatchText::Audited;
        else if (!m_locks->holds(doc.type, source->own.id))
            out.reason = VouchLockRefusal(m_ctx, BatchText::Locked, doc.type, source->own.id);
        else if (QString changed = ListedRowRefusal(m_ctx, doc.shown, QStringLiteral("审核")); !changed.isEmpty())
            out.reason = changed;
        else if (postedAlone(*source)) {
            m_taken.insert(key);
            book();
            postAlone(i, *source);
        } else {
            m_taken.insert(key);
            build(i, *source);
        }
    }

    // Books the entries built so far.
    void book()
    {
        if (m_pending.isEmpty())
            return;
        const QVector<int> pending = std::exchange(m_pending, {});
        clsBillList list = std::exchange(m_bills, {});
        KdSavepoint savepoint(m_ctx.db);
        try {
            QHash<QString, QStringList> stamps;
            for (int i : pending)
                stamps[m_docs[i].type] << m_docs[i].number;
            bool stamped = WriteBillList(m_ctx, list);
            for (auto it = stamps.cbegin(); stamped && it != stamps.cend(); ++it)
                stamped = SetVerifiers(m_ctx, it.key(), it.value());
            if (!stamped)
                throw KdError(BatchText::NotPosted);
            savepoint.commit();
        } catch (const KdError &) {
            savepoint.rollback();
            for (int i : pending)
                postAlone(i, *find(m_docs[i]));
            return;
        }
        for (int i : pending) {
            m_outcomes[i].cancelNo = OwnCancelNo(m_docs[i].type, m_docs[i].number);
            m_posted << i;
        }
    }

    void release() { m_locks->release(); }
    const QVector<int> &posted() const { return m_posted; }

private:
    const BillSource *find(const BatchDocument &doc) const
    {
        const auto type = m_sources.constFind(doc.type);
        if (type == m_sources.cend())
            return nullptr;
        const auto it = type->constFind(BillLoader::KeyOf(doc.number));
        return it == type->cend() ? nullptr : &it.value();
    }

    bool postedAlone(const BillSource &source) const
    {
        if (source.own.cashSettled)
            return true;
        const bool linked = source.clue && !source.clue->isNull() && !source.clue->toString().isEmpty();
        return linked && !m_ctx.isReceivables();
    }

    void build(int i, const BillSource &source)
    {
        const BatchDocument &doc = m_docs[i];
        const qsizetype before = m_ctx.messages.all().size();
        clsBill bill;
        QString why;
        bool ok = false;
        try {
            ok = BillLoader::BuildBill(m_ctx, source, OwnCancelNo(doc.type, doc.number),
                                       clsDJ(m_ctx.values().cFlag, source.type, source.number), bill, 0, source.type,
                                       &why);
        } catch (const KdError &e) {
            why = e.description();
        }
        const QString said = takeMessagesSince(m_ctx, before);
        if (!ok) {
            m_outcomes[i].reason = !why.isEmpty() ? why : !said.isEmpty() ? said : BatchText::NotPosted;
            return;
        }
        m_bills.Add(bill);
        m_pending << i;
    }

    // Posts one document in a savepoint of its own; its reason when refused.
    void postAlone(int i, const BillSource &source)
    {
        const BatchDocument &doc = m_docs[i];
        BatchOutcome &out = m_outcomes[i];
        const qsizetype before = m_ctx.messages.all().size();
        KdSavepoint savepoint(m_ctx.db);
        QString cancelNo = OwnCancelNo(doc.type, doc.number);
        QString why;
        bool ok = false;
        try {
            ok = PostOwnRows(m_ctx, source, true, cancelNo, &why);
        } catch (const KdError &e) {
            why = e.description();
        }
        const QString said = takeMessagesSince(m_ctx, before);
        if (!ok) {
            savepoint.rollback();
            out.reason = !why.isEmpty() ? why : !said.isEmpty() ? said : BatchText::NotPosted;
            return;
        }
        savepoint.commit();
        out.cancelNo = cancelNo;
        m_posted << i;
    }

    EngineContext &m_ctx;
    const QVector<BatchDocument> &m_docs;
    QVector<BatchOutcome> &m_outcomes;
    // Every document's month is checked against it: read once a batch,
    // inside its transaction and under the posting lock.
    LastClosedHeld m_closed;
    QHash<QString, QHash<QString, BillSource>> m_sources;   // by type, then BillLoader::KeyOf(number)
    std::optional<BatchLocks> m_locks;
    QSet<QString> m_taken;       // documents met already in this batch
    clsBillList m_bills;         // entries built, not yet booked
    QVector<int> m_pending;      // their documents
    QVector<int> m_posted;
};

} // namespace

QString ListedRowRefusal(EngineContext &ctx, const HeldDocument &shown, const QString &action)
{
    if (!shown.isWatched())
        return {};
    return shown.changeRefusal(ctx, {QString(), HeldDocument::changedSinceShownText(action), BatchText::Vanished});
}

QVector<BatchOutcome> AuditVouchBatch(EngineContext &ctx, const QVector<BatchDocument> &docs, int batchSize)
{
    QVector<BatchOutcome> outcomes(docs.size());
    ProgressRun progress(ctx, int(docs.size()), QStringLiteral("单据审核"));
    batchSize = qMax(1, batchSize);
    int next = 0;
    bool stopped = false;
    std::optional<NamedTaskLock> posting;
    QElapsedTimer held;
    while (next < docs.size() && !stopped) {
        const int from = next;
        const int to = int(qMin<qsizetype>(docs.size(), from + batchSize));
        if (!posting || held.hasExpired(PostingLockSliceMs)) {
            posting.reset();   // let go first: others may be waiting for it
            posting.emplace(ctx, TaskLock::Posting);
            held.start();
        }
        if (!posting->granted()) {
            // Someone else is still posting or saving after the wait.
            const QString reason = posting->refusal(PostText::LockBusy);
            posting.reset();
            for (int i = from; i < to; ++i) {
                outcomes[i].reached = true;
                outcomes[i].reason = reason;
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
            BatchAudit batch(ctx, docs, from, to, outcomes);
            int i = from;
            for (; i < to; ++i) {
                batch.take(i);
                lease.check();
                if (!progress.step(i + 1)) {
                    stopped = true;
                    ++i;
                    break;
                }
            }
            next = i;
            batch.book();
            batch.release();
            lease.confirm();
            transaction.commit();
            posted = batch.posted();
        } catch (const KdError &e) {
            posting.reset();   // the next batch asks again: the lock may be lost
            // The whole batch is undone: what it had posted or built is not
            // posted, and what it had not reached fails with it.
            for (int i = from; i < to; ++i) {
                BatchOutcome &out = outcomes[i];
                if (out.reached ? out.reason.isEmpty() : next <= from) {
                    out.reached = true;
                    out.cancelNo.clear();
                    out.reason = e.description();
                }
            }
            if (next <= from)
                next = to;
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
            out.done = CancelAuditVouch(ctx, docs[i].type, docs[i].number, {}, [&] {
                return ListedRowRefusal(ctx, docs[i].shown, QStringLiteral("弃审"));
            });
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
