#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct EngineContext;

// A document a window holds under its row lock (LockVouch) for a change or
// a delete, and the state of its rows as the window read them. Between the
// window's check and its save the session may have been cleared as dead by
// another session (a silent network, a paused machine) and the lock taken,
// the document audited, written off or changed by someone else. So every
// save or delete made under a row lock asks refusal() inside its own
// transaction, before it writes.
class HeldDocument
{
public:
    struct Texts
    {
        QString busy;      // another clerk holds the lock now (named after it)
        QString changed;   // the rows differ from what the window read
        QString gone;      // the rows are gone
    };
    static const Texts &documentTexts();   // "此单据正在被其他人操作…" and its kin

    HeldDocument() = default;
    // `type` and `id` as the lock was taken (LockVouchID).
    HeldDocument(const QString &type, const QVariant &id);

    bool isNull() const { return m_id.isEmpty(); }
    bool isWatched() const { return !m_sql.isEmpty(); }
    const QString &type() const { return m_type; }
    const QString &id() const { return m_id; }

    // The rows the save relies on (the head, its lines), read now, as the
    // window shows them: where it fills itself, before any lock, so that a
    // change another clerk saves between the display and the lock is seen.
    // Read again by sinceShown() and refusal(). KdError on a database failure.
    void watch(EngineContext &ctx, const QString &sql, const QVariantList &params);

    // The stamp of rows as one statement read them, a row at a time: a list
    // stamps each row (or each document's rows) as the statement that fills
    // its page reads them, with no query of its own.
    class Stamp
    {
    public:
        Stamp() : m_hash(QCryptographicHash::Sha256) {}
        // A reader's or a recordset's current row.
        template <typename Row>
        void addRow(const Row &r)
        {
            for (int i = 0; i < r.FieldCount(); ++i)
                addValue(r.Value(i));
            endRow();
        }
        bool hasRows() const { return m_rows; }
        QByteArray result() const { return m_hash.result(); }

    private:
        void addValue(const QVariant &value);
        void endRow();

        QCryptographicHash m_hash;
        bool m_rows = false;
    };
    // The watch of rows a list showed: `shown` is their Stamp::result(), and
    // `sql` reads the same rows again, column for column, as sinceShown()
    // and refusal() compare them.
    void watchAsShown(const QString &sql, const QVariantList &params, const QByteArray &shown);
    // Reads the watched rows again as they stand now: after the window's
    // own save, when it keeps the lock.
    void rewatch(EngineContext &ctx);

    // What became of the watched rows since the window showed them. Asked
    // once 修改 has the lock: on Changed the window shows the rows as they
    // now stand, rewatch()es them and tells the clerk changedSinceShownText()
    // once; on Gone it lets the lock go. KdError on a database failure.
    enum class Since { Unchanged, Changed, Gone };
    Since sinceShown(EngineContext &ctx) const;
    // "此单据已被其他人修改，现在显示的是修改后的内容，请核对后再<action>。"
    static QString changedSinceShownText(const QString &action = QStringLiteral("修改"));

    // "" while this session still holds the lock and the watched rows read
    // as they did; else what to tell the user. Holds the lock row for the
    // rest of the transaction, so that a session clearing this one as dead
    // waits for its commit. KdError on a database failure.
    QString refusal(EngineContext &ctx, const Texts &texts = documentTexts()) const;
    // "" while the watched rows read as they did, else texts.changed or
    // texts.gone; asks no lock, for a caller holding it its own way.
    QString changeRefusal(EngineContext &ctx, const Texts &texts) const;

private:
    QString m_type;
    QString m_id;
    QString m_sql;
    QVariantList m_params;
    QByteArray m_stamp;
    bool m_hadRows = false;
};

// The refusal of a lock that nobody holds any longer: the session was
// cleared as dead while the window was open.
extern const QString kLockLostText;

// Once the task register tells that this session was cleared as dead and
// came back, frees every row lock still naming it: others could take them
// meanwhile, so no window of the session may rely on them. Outside a
// transaction only (a rollback would bring them back); true when it freed
// them now, so that the caller tells the user once.
bool DropLocksOfRevivedSession(EngineContext &ctx);
// True while a revival has not yet been followed by DropLocksOfRevivedSession.
bool SessionRevivalPending(EngineContext &ctx);
