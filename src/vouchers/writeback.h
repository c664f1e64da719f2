#pragma once

#include "detailrows.h"
#include "kit/money.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QVector>

struct EngineContext;
class JoinedWrites;

// One general-ledger voucher as the voucher window saves it: its lines
// keyed by the staging column names (lower case).
struct GlVoucher
{
    QString coutno_id;          // the interface number the lines were staged under
    QString csign;              // voucher word
    int iperiod = 0;
    int ino_id = 0;             // given when saved
    QDate dbill_date;
    QVector<QVariantMap> lines;

    QVariant value(int line, const char *column) const;
    QString text(int line, const char *column) const;
};

// A new local amount for a voucher line on the debit or the credit side:
// the transaction-currency amount follows it at the line's own ratio (by
// its rate when it had none) and moves to the same side, as does the
// quantity. A zero amount clears only that side.
void SetLineAmount(QVariantMap &line, bool debit, Money amount);

// The vouchers staged for this session, each with its lines in line order.
QVector<GlVoucher> LoadStagedVouchers(EngineContext &ctx);
// A saved voucher of the general ledger by its interface number; no lines
// when there is none.
GlVoucher LoadGlVoucher(EngineContext &ctx, const QString &coutno_id);

// A saved voucher as a change opens it: each line's source id carries the
// line's number after a blank, so that a save moves the ledger rows with
// their lines. The mark lives in memory only: a session that dies with the
// window open leaves the general ledger as it was.
GlVoucher LoadGlVoucherToChange(EngineContext &ctx, const QString &coutno_id);

// A work row as a save writes it back (RunWorkRows::savedRows): its values
// by the slots of columns(), read by slot (or by name, as a reader's row).
struct SavedRow : KdFieldAccess<SavedRow>
{
    // The slots of columns(), in its order: the work row's kept columns,
    // then those the save gives it.
    enum Slot : int {
        i_id, coutbillsign, coutid, ccancelno, cprocstyle, ccus_id, csup_id, ilink, ibillno_id, ctablename,
        cfieldname, bprepay, doutdate, cperson_id, md, mc, coutsysname,
        ccode, citem_class, citem_id, cdigest, cdept_id, inid, coutno_id, csign, ino_id, ioutperiod,
        doutbilldate, cdwcode, cother, bcontrol, bsource, SlotCount
    };
    QVariantList values;

    static const QStringList &columns();
    QVariant Value(const QString &field) const;
    const QVariant &Value(int slot) const { return values.at(slot); }
    bool IsNull(int slot) const;
    bool Bool(int slot) const;
    using KdFieldAccess::IsNull;
    using KdFieldAccess::Bool;
};

// The work rows of a voucher-making run as its saves write them back, read
// once at the run's first save and kept with the ids of the vouchers the
// run saved: a save learns its rows from memory rather than writing the
// voucher into them and reading them back.
class RunWorkRows
{
public:
    // The work rows of the voucher's merge groups as the save leaves them
    // (a merge number named twice takes its last line): the voucher's
    // number, line, subject, item, department and summary, each with
    // "bControl" (on a control subject) and "bSource" (its source document
    // takes the voucher), in work-row order. Database failures throw KdError.
    QList<SavedRow> savedRows(EngineContext &ctx, const GlVoucher &voucher);
    // After a save committed: the voucher is one of the run's.
    void remember(const QString &voucherId) { m_saved.insert(voucherId.toUpper()); }
    // The ids (upper case) of the vouchers the run saved.
    const QSet<QString> &saved() const { return m_saved; }

private:
    struct Subject
    {
        bool known = false;   // in the chart of subjects
        QVariant other;       // cother
        bool customers = false, suppliers = false;
    };
    void load(EngineContext &ctx);
    // The columns a save does not change of a work row, by its place in
    // reading order.
    const QVariant *keptValues(qsizetype row) const;
    const Subject &subject(EngineContext &ctx, const QString &code);

    bool m_loaded = false;
    // The kept values of the work rows in reading order, a block of rows to
    // an allocation: a list per row costs the run tens of thousands of mallocs.
    static constexpr qsizetype RowsPerBlock = 128;
    QList<QList<QVariant>> m_blocks;
    // The rows of a merge number, chained from its last row back.
    QHash<QString, qsizetype> m_lastRowOfMergeNo;
    QList<qsizetype> m_previousRowOfMergeNo;   // per row; -1 at a merge number's first
    QHash<QString, Subject> m_subjects;   // by the code as the lines spell it
    QSet<QString> m_saved;
};

// The write-back of a saved voucher of a voucher-making run (in the
// caller's transaction; database failures throw KdError), from its work
// rows (RunWorkRows::savedRows), its writes through `out`:
// the ledger rows of its lines on control subjects are updated, new ledger
// rows made for control lines that ask for one, and the voucher id set on
// every ledger row of its operations;
void WritePzToDetail(EngineContext &ctx, JoinedWrites &out, const QString &voucherId, const QList<SavedRow> &rows);
// the source documents (invoices, documents, settlements, notes) get the
// voucher id and the subjects the user chose.
void WritePzToSource(EngineContext &ctx, JoinedWrites &out, const QString &voucherId, const QList<SavedRow> &rows);

// An operation a saved voucher stands for, with the voucher's period.
struct SavedOperation
{
    QString procStyle;
    QString cancelNo;
    QVariant period;
};
// The distinct operations of a voucher's work rows, in their order.
QList<SavedOperation> OperationsOf(const QList<SavedRow> &rows);
// After a saved voucher was changed: its ledger rows take the new line
// numbers, subjects, items, summaries and departments. Each row moves once
// from the number it had before, however the lines changed places. The
// reason, with nothing written, when a line's source id carries no line
// number to read; "" otherwise.
QString UpdateDetailFromPz(EngineContext &ctx, const GlVoucher &voucher);
// When the red reversal of voucher `voucherId` is saved: every document and
// ledger row loses the voucher, its control-account ledger rows go.
void UnlinkVoucher(EngineContext &ctx, const QString &voucherId);

// Stages the red reversal of a saved voucher under a new number ("APHC"):
// its lines negated, the summary "冲销凭证(<word>-<number>)". "" with a
// message when the voucher does not exist or is not yet posted.
QString StageRedVoucher(EngineContext &ctx, const QString &voucherId);

// The counterparty of a note; "" when there is none.
QString GetNoteDwCode(EngineContext &ctx, const QString &type, const QString &id);
