#pragma once

#include "common/subjectcodes.h"

#include <QHash>
#include <QVariant>
#include <array>
#include <functional>
#include <tuple>
#include <vector>

#include "detailrows.h"
#include "zdtypes.h"

#include <QStringList>

struct EngineContext;

// The session's voucher-making work rows: Ap_ZDTmp1 holds the built lines
// with their write-back targets and merge numbers, Ap_ZDTmp2 the merged
// lines, VouchTmpTable the lines staged for the voucher window. Every row
// carries the session id, so users making vouchers at the same time never
// see or clear each other's rows.
namespace ZDWork {
inline const QString Lines = QStringLiteral("Ap_ZDTmp1");
inline const QString Merged = QStringLiteral("Ap_ZDTmp2");
inline const QString Staging = QStringLiteral("VouchTmpTable");
// The staging layout without its identity column, in order.
const QStringList &stagingColumns();
// Empties the session's rows of all three tables, and those of sessions
// the task register no longer holds.
void clear(EngineContext &ctx);
qint64 sessionId(const EngineContext &ctx);
}

// Builds the lines of every request (repeats dropped), writes the non-zero ones into the
// session's work rows, merges them by the voucher styles, numbers the
// vouchers and stages them for the voucher window. False when a builder
// failed or no line resulted (nothing staged). One transaction; database
// failures throw KdError with nothing staged.
bool BuildZDLines(EngineContext &ctx, clsZDList &requests);

// While BuildZDLines runs, the answer of a lookup its builders repeat for
// many lines (a subject's item class, an inventory's product subjects) is
// kept under `key` for the rest of the run; outside a run `compute` runs
// every time.
QVariant RunCached(const QString &key, const std::function<QVariant()> &compute);
// The item class of a subject and the product subjects of an inventory,
// kept for the run.
QString RunSubjItemClass(const EngineContext &ctx, const QString &subject);
void RunInvSubjCodes(const EngineContext &ctx, const QString &invCode, InvSubjRec &rec);

// Keeps a lookup's answer for the rest of the run, read ahead for many
// requests at once; outside a run nothing is kept.
void RunKeep(const QString &key, const QVariant &value);
// Rows read ahead for the run under `key` (a document's lines, an
// operation's ledger rows); nullptr outside a run or when not read ahead.
const QList<DetailRow> *RunRows(const QString &key);
void RunKeepRows(const QString &key, QList<DetailRow> rows);
bool InRun();
// The key of something read ahead, by its kind and two codes, case folded
// as the database compares them.
QString RunKey(const QString &kind, const QString &a, const QString &b);

// What places a work row in the order that merges lines, and what a line
// must share with the line that opened a merge to join it.
struct MergeLine
{
    QString group;          // the voucher group, a number
    bool valueEdit = false;
    QString code;           // "" when none: such a line never joins
    bool debit = false;
    std::array<QString, 6> dims;   // customer, supplier, department, person, item, currency; "" when none
    double rate = 0;
    QString billSign, billId;
    int pos = 0;
};
// The merge number of each line, in the lines' order: the lines sorted as
// the engine sorts the work rows (with its own order of texts, read in one
// statement), each joining the merge before it or opening the next. Empty
// when the lines hold too many texts to rank in one statement.
QList<int> MergeNumbers(EngineContext &ctx, const QList<MergeLine> &lines);
// The merge numbers of the session's work rows as the engine sorts them,
// by row id.
QHash<qlonglong, int> EngineMergeNumbers(EngineContext &ctx);

// What numbers the voucher of a work row: its merge, and what orders and
// names the merged line.
struct NumberingLine
{
    int merge = 0;
    QString group, procNo, sign, outId;
    Money md;
    int pos = 0;
};
// The work rows of a run as they are written, with their merge numbers,
// folded into their merged lines as SQLite's aggregate folds them: amounts
// and quantities added, the process number and position the smallest, the
// rest the largest, of equals the first written. Unusable on PostgreSQL and
// for a value whose storing or comparing SQLite would do otherwise.
// A merge keeps its first row shared, not copied: most merges hold one row.
class MergedWorkRows
{
public:
    // `columns` names the work rows' values in order; a merged column
    // missing from them takes the work table's default.
    MergedWorkRows(EngineContext &ctx, const QStringList &columns);
    ~MergedWorkRows();
    void add(int merge, const QVariantList &row);
    bool usable() const { return m_usable; }
    // Writes the merged lines into Ap_ZDTmp2 in the aggregate's order,
    // each merge's voucher number, line number and padded id from
    // `places`; false, with nothing written, when unusable.
    bool insert(EngineContext &ctx, const QHash<int, std::tuple<QString, int, QString>> &places) const;

private:
    // The last three take the merge's voucher place.
    enum class Fold : quint8 { Largest, Smallest, Sum, Key, VoucherNo, LineNo, OutId };
    struct Column
    {
        int source = -1;        // index in a work row; -1 takes `fallback`
        Fold fold = Fold::Largest;
        char affinity = 'B';    // SQLite's: I(nteger), N(umeric), R(eal), T(ext), B(lob)
        QVariant fallback;      // the column's declared default
    };
    struct Sum
    {
        qint64 whole = 0;
        double floating = 0;
        bool approx = false;    // a fraction was added: the floating sum is the answer
        bool any = false;
        bool money = false;
    };
    struct Merge
    {
        int number = 0;
        QVariantList row;       // the first row's values, then the folded ones
        std::vector<Sum> sums;
    };
    bool open(Merge &m, const QVariantList &row);
    bool fold(Merge &m, const QVariantList &row);
    static bool addToSum(Sum &total, const QVariant &v, char affinity);
    const QVariant &valueOf(const Column &c, const QVariantList &row) const
    {
        return c.source >= 0 ? row.at(c.source) : c.fallback;
    }
    std::vector<Column> m_columns;
    QStringList m_names;
    QList<int> m_sumColumns;
    std::vector<Merge> m_merges;
    QHash<int, qsizetype> m_at;
    bool m_usable = true;
};

// Merges the session's work rows into Ap_ZDTmp2 with their voucher
// numbers, the merged lines ordered in memory from `lines` (one per work
// row) as the engine orders them. False, with nothing written, when only
// the engine's own scan can tell a merged line's text (texts it ranks equal
// that differ within a merge) or a line has no process number.
// With `rows`, SQLite writes the merged lines from them when it can.
bool MergeNumberedInMemory(EngineContext &ctx, const QList<NumberingLine> &lines, const MergedWorkRows *rows = nullptr);
// The same by the engine's aggregate and sort; false when there is no work row.
bool MergeNumberedByEngine(EngineContext &ctx);
// The same on SQLite with each merged line written once: the merges'
// numbers drawn from a narrow aggregate of their keys, then looked up by
// the aggregate that writes the merged lines.
bool MergeNumberedInOneWrite(EngineContext &ctx);

// Sets `columns` of many work rows picked by `key`, a few hundred rows a
// statement rather than one each: `values` holds one value per column per
// key. A column named with a type ("inid INTEGER") takes its value cast.
// `fixed` ("a = ?, b = ?") is set on all of them; `where` narrows them.
struct WorkRowUpdate
{
    QString table;
    QString key;
    QStringList columns;
    QString fixed = {};
    QVariantList fixedValues = {};
    QString where = {};
    QVariantList whereValues = {};
};
void UpdateWorkRows(EngineContext &ctx, const WorkRowUpdate &update, const QVariantList &keys,
                    const QList<QVariantList> &values);

// The summary of a line from the digest items chosen for the category's
// kind; at most 60 bytes; the type name of the operation when none.
QString GetLineDigest(EngineContext &ctx, const clsFL &line, const QString &procSign);

// The voucher-making kind of a category for the digest settings; -1 when none.
int DigestKind(const QString &procSign);
