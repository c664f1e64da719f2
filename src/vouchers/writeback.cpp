/*
 * Loads vouchers from the session's staging table (VouchTmpTable) or from GL_accvouch as GlVoucher
 * lines keyed by lower-case column name. RunWorkRows reads the session's merged work rows from
 * Ap_ZDTmp1 once, and savedRows joins them to a voucher's lines through the merge number carried
 * in each line's coutid, giving SavedRow records in i_id order with bcontrol and bsource flags
 * set. WritePzToDetail and WritePzToSource use those rows to write the voucher id and line values,
 * through JoinedWrites, into Ap_Detail, Ap_Note_Sub, Ar_BadPara, Ap_Vouch, Ap_CloseBill, Ap_Note
 * and the invoice tables. UpdateDetailFromPz renumbers ledger rows after a voucher's lines change,
 * taking the old line numbers that LoadGlVoucherToChange appends to coutid. UnlinkVoucher clears
 * all these links, and StageRedVoucher stages a negated copy of a posted voucher as its reversal.
 */
#include "writeback.h"

#include "keptsql.h"
#include "voucherrun.h"
#include "zdstaging.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/invoiceheadlocks.h"
#include "common/invoicelines.h"
#include "common/msgstyle.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/variants.h"

#include <QMap>

#include <algorithm>

namespace {

// A line's key: the column name in lower case. Names are ASCII, folded
// here in the one string made for the look-up.
QString lineKey(const char *column)
{
    // Fills a string of the exact length directly, so an all-ASCII name such as "cCode" becomes
    // "ccode" with a single allocation.
    const qsizetype size = qsizetype(qstrlen(column));
    QString key(size, Qt::Uninitialized);
    QChar *out = key.data();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(column[i]);
        // Any byte at or above 0x80 drops the fast path and lower-cases the whole name as Latin-1,
        // so such names still give a usable key.
        if (c >= 0x80)
            return QString::fromLatin1(column).toLower();
        *out++ = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : char16_t(c));
    }
    // Every byte was ASCII, so every slot of the uninitialised string has been written.
    return key;
}

} // namespace

// Looks a column up on one line by its lower-case key. A column missing from the map, such as a
// null one left out at load time, comes back as an invalid QVariant, which reads as null. The line
// index must be in range for at().
QVariant GlVoucher::value(int line, const char *column) const
{
    return lines.at(line).value(lineKey(column));
}

// A null or absent column reads as an empty string.
QString GlVoucher::text(int line, const char *column) const { return NullToEmpty(value(line, column)); }

namespace {

// Treats an empty string the same as null, so the bound parameter becomes SQL NULL instead of ''.
QVariant nullIfEmpty(const QVariant &v) { return v.isNull() || v.toString().isEmpty() ? QVariant() : v; }

// A subject whose cother is AR or AP in any case counts as a control subject; anything else,
// including an empty value, does not.
bool isControl(const QString &other)
{
    return other.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0
           || other.compare(QLatin1String("AP"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Moves a line's amount to the debit side (md, md_f, nd_s) or the credit side (mc, mc_f, nc_s) and
// clears the other side. The foreign amount is derived from whichever side was set before.
void SetLineAmount(QVariantMap &line, bool debit, Money amount)
{
    // Both lambdas read and write the map in place by column key; a missing key reads as the value
    // Money::fromVariant gives for an invalid QVariant.
    const auto money = [&](const char *key) { return Money::fromVariant(line.value(QLatin1String(key))); };
    const auto set = [&](const char *key, Money value) { line.insert(QLatin1String(key), QVariant::fromValue(value)); };
    const char *local = debit ? "md" : "mc";
    const char *foreign = debit ? "md_f" : "mc_f";
    // A zero amount clears only the chosen side's local and foreign amounts. The other side and
    // both quantities stay as they were.
    if (amount.isZero()) {
        set(local, Money());
        set(foreign, Money());
        return;
    }
    // The current amounts are taken from the debit side when it is non-zero, otherwise from the
    // credit side, so they are found whichever side the line used before.
    const Money oldLocal = money("md").isZero() ? money("mc") : money("md");
    const Money oldForeign = money("md_f").isZero() ? money("mc_f") : money("md_f");
    // Quantity is carried across to the new side. nd_s is used when non-zero, otherwise nc_s.
    const double quantity = line.value(QStringLiteral("nd_s")).toDouble() != 0 ? line.value(QStringLiteral("nd_s")).toDouble()
                                                                              : line.value(QStringLiteral("nc_s")).toDouble();
    const double rate = line.value(QStringLiteral("nfrat")).toDouble();
    Money newForeign;
    // With no exchange rate (nfrat is zero) the foreign amounts are set to a default Money.
    if (rate != 0) {
        // A merged line's amounts may stand at no single rate: its own ratio is kept.
        newForeign = !oldLocal.isZero() && !oldForeign.isZero()
                         ? oldForeign.multipliedBy(amount.toDouble() / oldLocal.toDouble(), 2)
                         : amount.dividedBy(rate, 2);
    }
    set("md", debit ? amount : Money());
    set("mc", debit ? Money() : amount);
    set("md_f", debit ? newForeign : Money());
    set("mc_f", debit ? Money() : newForeign);
    // The quantity is moved to the same side as the amount, and the other side's quantity is set
    // to 0.
    line.insert(QStringLiteral("nd_s"), debit ? quantity : 0.0);
    line.insert(QStringLiteral("nc_s"), debit ? 0.0 : quantity);
}

// Groups the session's staged lines into vouchers. Consecutive rows that share a coutno_id form
// one voucher, because the query sorts by coutno_id and then inid.
QVector<GlVoucher> LoadStagedVouchers(EngineContext &ctx)
{
    QVector<GlVoucher> vouchers;
    // A run's staged lines are mostly null columns: those are left out, a
    // line reads them back as null all the same.
    RowMaps maps;
    // Only the columns the staging code lists are selected, in its order.
    const QString cols = ZDWork::stagingColumns().join(QLatin1Char(','));
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT %1 FROM VouchTmpTable WHERE iSessionId = ?"
                                                  " ORDER BY coutno_id, inid").arg(cols),
                                   {ZDWork::sessionId(ctx)});
         r.Next();) {
        const QString number = r.Text(QStringLiteral("coutno_id"));
        // A new voucher starts whenever the number changes. Its header fields come from that
        // voucher's first (lowest inid) row; ino_id is not read here.
        if (vouchers.isEmpty() || vouchers.last().coutno_id != number) {
            GlVoucher v;
            v.coutno_id = number;
            v.csign = r.Text(QStringLiteral("csign"));
            v.iperiod = r.Int(QStringLiteral("ioutperiod"));
            v.dbill_date = r.Date(QStringLiteral("doutbilldate"));
            vouchers.append(v);
        }
        // The row becomes one line map; with true, null columns are left out of the map.
        vouchers.last().lines.append(maps.of(r, true));
    }
    return vouchers;
}

// Reads a saved voucher's lines in inid order. If no row matches, the result has only coutno_id
// set and an empty line list.
GlVoucher LoadGlVoucher(EngineContext &ctx, const QString &coutno_id)
{
    GlVoucher v;
    v.coutno_id = coutno_id;
    RowMaps maps;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM GL_accvouch WHERE coutno_id = ? ORDER BY inid"),
                                   {coutno_id});
         r.Next();) {
        // Header fields (csign, period, ino_id, bill date) are taken from the first line only.
        if (v.lines.isEmpty()) {
            v.csign = r.Text(QStringLiteral("csign"));
            v.iperiod = r.Int(QStringLiteral("iperiod"));
            v.ino_id = r.Int(QStringLiteral("ino_id"));
            v.dbill_date = r.Date(QStringLiteral("dbill_date"));
        }
        v.lines.append(maps.of(r, true));
    }
    return v;
}

GlVoucher LoadGlVoucherToChange(EngineContext &ctx, const QString &coutno_id)
{
    GlVoucher v = LoadGlVoucher(ctx, coutno_id);
    for (QVariantMap &line : v.lines) {
        // Lines with a null coutid did not come from a source document and are left as they are.
        const QVariant coutid = line.value(QStringLiteral("coutid"));
        if (!coutid.isNull())
            line.insert(QStringLiteral("coutid"),
                        coutid.toString() + QLatin1Char(' ') + QString::number(line.value(QStringLiteral("inid")).toInt()));
    }
    return v;
}

namespace {

// The columns of a work row that no save changes, as RunWorkRows keeps them.
const QStringList &keptWorkColumns()
{
    // The order here fixes the first slots of SavedRow::columns(). RunWorkRows::load selects these
    // columns in the same order, and savedRows copies them positionally into slots 0 onward.
    static const QStringList columns = QString::fromLatin1(
        "i_id coutbillsign coutid ccancelno cprocstyle ccus_id csup_id ilink ibillno_id ctablename cfieldname bprepay"
        " doutdate cperson_id md mc coutsysname").split(QLatin1Char(' '));
    return columns;
}

// Case-insensitive check of a style or sign's first character; an empty text never matches.
bool startsWith(const QString &text, char c)
{
    return text.startsWith(QLatin1Char(c), Qt::CaseInsensitive);
}

// True when style equals any of the given codes, ignoring case.
bool isStyle(const QString &style, std::initializer_list<const char *> styles)
{
    return std::any_of(styles.begin(), styles.end(),
                       [&](const char *s) { return style.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; });
}

} // namespace

// Slot order for SavedRow: the kept work columns first, then the columns filled from the voucher
// line and the chart. The slot constants such as i_id, coutsysname, ccode and bsource must match
// these positions, which the assertion checks at the two boundaries.
const QStringList &SavedRow::columns()
{
    // The work row's kept columns, then those the save gives it.
    static const QStringList columns =
        keptWorkColumns()
        + QString::fromLatin1("ccode citem_class citem_id cdigest cdept_id inid coutno_id csign ino_id ioutperiod"
                              " doutbilldate cdwcode cother bcontrol bsource")
              .split(QLatin1Char(' '));
    // The slots' names at the ends of both parts.
    Q_ASSERT(columns.size() == SlotCount && columns.at(i_id) == QLatin1String("i_id")
             && columns.at(coutsysname) == QLatin1String("coutsysname") && columns.at(ccode) == QLatin1String("ccode")
             && columns.at(bsource) == QLatin1String("bsource"));
    // Built once on first call and shared by every SavedRow.
    return columns;
}

// Looks a column up by name in any case. An unknown name gives index -1, and QList::value then
// returns an invalid QVariant.
QVariant SavedRow::Value(const QString &field) const
{
    return values.value(columns().indexOf(field.toLower()));
}

bool SavedRow::IsNull(int slot) const { return Variants::isAbsent(Value(slot)); }

bool SavedRow::Bool(int slot) const { return KdValues::flag(Value(slot)); }

// Reads every work row of the session that has a merge number, in i_id order. Kept column values
// go into fixed-size blocks, and rows that share a merge number are chained into a backward-linked
// list: a map gives each merge number's last row, and a per-row list gives the previous row with
// the same number (or -1).
void RunWorkRows::load(EngineContext &ctx)
{
    // SQLite reads the table in id order: through the merge number's index
    // it would sort all the run's rows again.
    const QString session = ctx.db.Engine() == SqlEngine::SQLite ? QStringLiteral("+iSessionId") : QStringLiteral("iSessionId");
    const qsizetype kept = keptWorkColumns().size();
    qsizetype row = 0;
    for (KdReader r = KeptQuery(ctx, QStringLiteral("SELECT cmergeno, %1 FROM Ap_ZDTmp1 WHERE %2 = ?"
                                                    " AND cmergeno IS NOT NULL ORDER BY i_id")
                                         .arg(keptWorkColumns().join(QStringLiteral(", ")), session),
                                    {ZDWork::sessionId(ctx)});
         r.Next(); ++row) {
        // A new block is opened every RowsPerBlock rows and reserved in full, so values are
        // appended without reallocation within a block.
        if (row % RowsPerBlock == 0) {
            m_blocks.append(QList<QVariant>());
            m_blocks.last().reserve(RowsPerBlock * kept);
        }
        QList<QVariant> &block = m_blocks.last();
        // Result column 0 is cmergeno, so the kept columns are read from index 1 through kept.
        for (int i = 1; i <= kept; ++i)
            block << r.Value(i);
        // A null merge number cannot occur because of the IS NOT NULL filter; NullToEmpty still
        // turns it into a usable hash key.
        const QString mergeNo = NullToEmpty(r.Value(0));
        const auto last = m_lastRowOfMergeNo.find(mergeNo);
        // Example: rows 0 (A), 1 (B), 2 (A) leave previous = [-1, -1, 0] and last = {A: 2, B: 1},
        // so A's rows are walked as 2 and then 0.
        if (last == m_lastRowOfMergeNo.end()) {
            m_previousRowOfMergeNo << -1;
            m_lastRowOfMergeNo.insert(mergeNo, row);
        } else {
            m_previousRowOfMergeNo << *last;
            *last = row;
        }
    }
    // Set so that savedRows loads only once per RunWorkRows object.
    m_loaded = true;
}

// Points at the first kept value of a row. Example: row RowsPerBlock + 3 lies in block 1 at offset
// 3 × kept. The next kept values follow contiguously.
const QVariant *RunWorkRows::keptValues(qsizetype row) const
{
    return m_blocks.at(row / RowsPerBlock).constData() + (row % RowsPerBlock) * keptWorkColumns().size();
}

// Fetches a chart subject once per code and caches it. A code missing from Code is cached with
// known false, so it is not queried again.
const RunWorkRows::Subject &RunWorkRows::subject(EngineContext &ctx, const QString &code)
{
    auto it = m_subjects.constFind(code);
    if (it != m_subjects.constEnd())
        return *it;
    // Looked up as the lines spell the code: the engine's own comparison
    // finds the subject, as the join of the work rows with the chart did.
    Subject found;
    KdReader r = KeptQuery(ctx, QStringLiteral("SELECT cother, bcus, bsup FROM Code WHERE ccode = ?"), {code});
    // Only the first matching Code row is used. The flags count as set only when bcus or bsup is
    // exactly 1.
    if (r.Next()) {
        found.known = true;
        found.other = r.Value(QStringLiteral("cother"));
        found.customers = r.Int(QStringLiteral("bcus")) == 1;
        found.suppliers = r.Int(QStringLiteral("bsup")) == 1;
    }
    return *m_subjects.insert(code, found);
}

// Builds the rows a saved voucher writes back: one SavedRow for each work row whose merge number
// appears on one of the voucher's lines. Line values come from the last line that names the merge
// number, and the rows come back sorted by i_id. The work rows are loaded on first use.
QList<SavedRow> RunWorkRows::savedRows(EngineContext &ctx, const GlVoucher &voucher)
{
    if (!m_loaded)
        load(ctx);
    // Keys as the lines hold them: no key string is made per look-up.
    const auto value = [&](int line, const QString &key) { return voucher.lines.at(line).value(key); };
    const auto text = [&](int line, const QString &key) { return NullToEmpty(value(line, key)); };
    // What each merge group learns: the last line naming it.
    QHash<QString, int> lineOfMergeNo;
    QStringList mergeNos;
    // Lines with a null coutid take part in no merge group.
    for (int i = 0; i < voucher.lines.size(); ++i) {
        if (value(i, QStringLiteral("coutid")).isNull())
            continue;
        // The merge number follows the source id padded to 30 bytes.
        const QString mergeNo = ByteMid(text(i, QStringLiteral("coutid")), 31);
        if (!lineOfMergeNo.contains(mergeNo))
            mergeNos << mergeNo;
        lineOfMergeNo.insert(mergeNo, i);
    }
    struct Saved
    {
        qlonglong id;
        SavedRow row;
    };
    QList<Saved> saved;
    const SessionContext &s = ctx.values();
    const bool simple = s.bCtlStl;
    const bool receivables = s.cFlag == QLatin1String("AR");
    const QStringList &columns = SavedRow::columns();
    // Slot indices are looked up by name once (the statics below) rather than hard-coded, so they
    // follow the order of SavedRow::columns().
    const auto slot = [](const char *name) { return SavedRow::columns().indexOf(QLatin1String(name)); };
    static const qsizetype kept = keptWorkColumns().size();
    static const qsizetype iId = slot("i_id"), billSign = slot("coutbillsign"), style = slot("cprocstyle"),
                           customer = slot("ccus_id"), supplier = slot("csup_id"), link = slot("ilink"),
                           code = slot("ccode"), itemClass = slot("citem_class"), item = slot("citem_id"),
                           digest = slot("cdigest"), dept = slot("cdept_id"), lineNo = slot("inid"),
                           voucherId = slot("coutno_id"), word = slot("csign"), number = slot("ino_id"),
                           period = slot("ioutperiod"), date = slot("doutbilldate"), dwCode = slot("cdwcode"),
                           other = slot("cother"), control = slot("bcontrol"), source = slot("bsource");
    // One row template per merge group. Its line-given slots are set once, and its kept slots and
    // derived flags are overwritten for each work row.
    for (const QString &mergeNo : mergeNos) {
        const int i = lineOfMergeNo.value(mergeNo);
        const QString lineCode = text(i, QStringLiteral("ccode"));
        // The subject is looked up by the line's code exactly as written; an empty code is looked
        // up too.
        const Subject &subj = subject(ctx, lineCode);
        // What the line gives each of its rows; the rest of a row is its own.
        QVariantList row(columns.size());
        row[code] = lineCode;
        row[itemClass] = nullIfEmpty(value(i, QStringLiteral("citem_class")));
        row[item] = nullIfEmpty(value(i, QStringLiteral("citem_id")));
        row[digest] = text(i, QStringLiteral("cdigest"));
        row[dept] = nullIfEmpty(value(i, QStringLiteral("cdept_id")));
        row[lineNo] = value(i, QStringLiteral("inid")).toInt();
        row[voucherId] = voucher.coutno_id;
        row[word] = voucher.csign;
        row[number] = voucher.ino_id;
        row[period] = voucher.iperiod;
        row[date] = voucher.dbill_date;
        row[other] = subj.other;
        // A line counts as a control line only when its subject is in the chart and its cother is
        // AR or AP.
        const bool isControlLine = subj.known && isControl(NullToEmpty(subj.other));
        // Its rows from the last back: they are put in id order below.
        for (qsizetype w = m_lastRowOfMergeNo.value(mergeNo, -1); w >= 0; w = m_previousRowOfMergeNo.at(w)) {
            const QVariant *values = keptValues(w);
            for (qsizetype c = 0; c < kept; ++c)
                row[c] = values[c];
            // The unit code is the customer when one is set, otherwise the supplier.
            row[dwCode] = row.at(customer).isNull() ? row.at(supplier) : row.at(customer);
            // The rows without a subject of the chart stay in the list of
            // operations but take no control or source write-back.
            const QString rowStyle = KdValues::text(row.at(style));
            const int rowLink = int(KdValues::whole(row.at(link)));
            // Example: ilink 5 counts as linked; ilink 3, or a null ilink (which reads as 0), does
            // not.
            const bool linked = !Variants::isAbsent(row.at(link))
                                && (rowLink == 0 || rowLink == 1 || rowLink == 5 || rowLink == 6);
            // Only when the session's bCtlStl is set: receivables rows whose style starts with '2'
            // on a customer subject, or payables rows whose style starts with '0' on a supplier
            // subject.
            const bool simpleControl = simple && (receivables ? startsWith(rowStyle, '2') && subj.customers
                                                              : startsWith(rowStyle, '0') && subj.suppliers);
            // A row writes back when it is a control or simple-control row whose style is not 9P,
            // or when its bill sign starts with '4', or when its style is XJ.
            const bool writesBack = (!isStyle(rowStyle, {"9P"}) && (isControlLine || simpleControl))
                                    || startsWith(KdValues::text(row.at(billSign)), '4') || isStyle(rowStyle, {"XJ"});
            const bool ofSourceStyle = startsWith(rowStyle, '0') || startsWith(rowStyle, '2') || startsWith(rowStyle, 'R')
                                       || startsWith(rowStyle, 'P')
                                       || isStyle(rowStyle, {"9P", "XJ", "TP", "9H", "9I", "9J", "9E", "9C"});
            row[control] = isControlLine ? 1 : 0;
            // bsource needs all four conditions. bcontrol depends only on the line's subject, so
            // rows of a non-control line can still write to their source.
            row[source] = subj.known && linked && writesBack && ofSourceStyle ? 1 : 0;
            // The sort key is taken from i_id before the row is stored, because the walk above
            // visits rows newest first.
            saved.append({KdValues::whole(row.at(iId)), SavedRow{{}, row}});
        }
    }
    // Restores ascending i_id order across all merge groups. The sort is not stable, so rows with
    // equal ids keep no particular order.
    std::sort(saved.begin(), saved.end(), [](const Saved &a, const Saved &b) { return a.id < b.id; });
    QList<SavedRow> rows;
    rows.reserve(saved.size());
    for (Saved &one : saved)
        rows << std::move(one.row);
    return rows;
}

// Lists each distinct operation (process style, cancel number, period) once, in order of first
// appearance. Strings are compared ignoring case, so "9c"/"X1" and "9C"/"x1" count as one
// operation.
QList<SavedOperation> OperationsOf(const QList<SavedRow> &rows)
{
    QList<SavedOperation> operations;
    for (const SavedRow &row : rows) {
        const SavedOperation op{row.Text(SavedRow::cprocstyle), row.Text(SavedRow::ccancelno),
                                row.Value(SavedRow::ioutperiod)};
        const bool known = std::any_of(operations.cbegin(), operations.cend(), [&](const SavedOperation &o) {
            return o.procStyle.compare(op.procStyle, Qt::CaseInsensitive) == 0
                   && o.cancelNo.compare(op.cancelNo, Qt::CaseInsensitive) == 0 && o.period == op.period;
        });
        if (!known)
            operations << op;
    }
    return operations;
}

namespace {

// Updates of an operation's ledger rows that would run one after another,
// written as one statement per batch: each column takes the value of the
// last update whose condition the row meets. No condition reads a column
// an update writes, so the outcome is that of the updates in their order,
// and a row is rewritten once.
class LedgerRowWrites
{
public:
    struct Set
    {
        QString column;
        QVariant value;
        bool keptWhenNull = false;   // a null value leaves the column as it is
    };
    // Conditions are added in run order. A later add wins for any column it sets on rows that both
    // conditions match.
    void add(const QString &condition, const QVariantList &conditionValues, const QList<Set> &sets)
    {
        m_writes.append({condition, conditionValues, sets});
    }

    // `cancelNos`: every condition names one of these process numbers, so
    // the index on them finds the rows.
    void run(JoinedWrites &out, const QVariantList &cancelNos) const
    {
        // Writes per statement: their conditions repeat for every column.
        constexpr qsizetype Batch = 50;
        // Example: 120 writes run as three statements of 50, 50 and 20. Each batch is resolved on
        // its own, so a later batch still overrides an earlier one for the same row.
        for (qsizetype from = 0; from < m_writes.size(); from += Batch)
            runBatch(out, cancelNos, m_writes.mid(from, Batch));
    }

private:
    struct Write
    {
        QString condition;
        QVariantList conditionValues;
        QList<Set> sets;
    };

    // Builds one UPDATE for a batch. Each column becomes a CASE over the writes that set it, the
    // WHEN branches ordered from the last write to the first, so the first true branch is the
    // latest write. Rows that no branch matches keep the column through ELSE.
    static void runBatch(JoinedWrites &out, const QVariantList &cancelNos, const QList<Write> &writes)
    {
        // Columns are collected in first-seen order, with no duplicates.
        QStringList columns;
        for (const Write &w : writes)
            for (const Set &set : w.sets)
                if (!columns.contains(set.column))
                    columns << set.column;
        QStringList sets, conditions;
        QVariantList params;
        for (const QString &column : columns) {
            QString cases;
            for (qsizetype i = writes.size() - 1; i >= 0; --i) {
                for (const Set &set : writes.at(i).sets) {
                    // A keep-when-null set with an absent value adds no branch, so that column
                    // falls through to an earlier write or keeps its current value.
                    if (set.column != column || (set.keptWhenNull && Variants::isAbsent(set.value)))
                        continue;
                    cases += QStringLiteral(" WHEN %1 THEN ?").arg(writes.at(i).condition);
                    // Parameters are appended in the same order as the placeholders in the text:
                    // each branch's condition values, then its value.
                    params += writes.at(i).conditionValues;
                    params << set.value;
                }
            }
            if (!cases.isEmpty())
                sets << QStringLiteral("%1 = CASE%2 ELSE %1 END").arg(column, cases);
        }
        // When every set was skipped there is nothing to write, and no statement runs.
        if (sets.isEmpty())
            return;
        // The WHERE parameters come after all SET parameters: the cancel numbers first, then each
        // write's condition values in the order the conditions are joined.
        params += cancelNos;
        for (const Write &w : writes) {
            conditions << w.condition;
            params += w.conditionValues;
        }
        out.execute(QStringLiteral("Ap_Detail"), QStringLiteral("UPDATE Ap_Detail SET %1 WHERE cCancelNo IN (%2) AND (%3)")
                             .arg(sets.join(QStringLiteral(", ")), KdPlaceholders(cancelNos.size()),
                                  conditions.join(QStringLiteral(" OR "))),
                    params);
    }

    QList<Write> m_writes;
};

// The voucher id on every ledger row of the operations: transfers and note
// endorsements touch both sides.
void linkOperationRows(LedgerRowWrites &writes, const QString &voucherId, const QString &side,
                       const QList<SavedOperation> &operations)
{
    // Transfers and note endorsements (9I, 9J, 9E, TP) match their ledger rows by cancel number
    // alone. Every other style also requires cFlag to equal the session's side.
    static const QStringList bothSides{"9I", "9J", "9E", "TP"};
    // Keyed by the period's string form, so operations of one period share a single write, in the
    // QMap's sorted key order.
    QMap<QString, QVariant> periods;   // the operations of one period go together
    QMap<QString, QVariantList> sideOnly, both;
    for (const SavedOperation &op : operations) {
        const QString period = op.period.toString();
        periods.insert(period, op.period);
        (bothSides.contains(op.procStyle.toUpper()) ? both : sideOnly)[period] << op.cancelNo;
    }
    for (auto it = periods.cbegin(); it != periods.cend(); ++it) {
        // Each write sets cPZID to the voucher and iSignSeq to the period. These writes are added
        // after the per-row writes, so they win for rows that both match.
        const QList<LedgerRowWrites::Set> sets{{QStringLiteral("cPZID"), voucherId},
                                               {QStringLiteral("iSignSeq"), it.value()}};
        // Example: operations (0, X1, period 3) and (TP, X2, period 3) give one write for X1
        // restricted to the side, and one for X2 without that restriction.
        if (const QVariantList numbers = sideOnly.value(it.key()); !numbers.isEmpty())
            writes.add(QStringLiteral("(cFlag = ? AND cCancelNo IN (%1))").arg(KdPlaceholders(numbers.size())),
                       QVariantList{side} + numbers, sets);
        if (const QVariantList numbers = both.value(it.key()); !numbers.isEmpty())
            writes.add(QStringLiteral("cCancelNo IN (%1)").arg(KdPlaceholders(numbers.size())), numbers, sets);
    }
}

// The ledger's own copies of control lines that stand for no ledger row
// yet, in work-row order.
void insertLedgerCopies(EngineContext &ctx, JoinedWrites &writes, const QString &voucherId, const QList<SavedRow> &rows)
{
    // Builds a single multi-row INSERT. Each row is a literal iFlag of 3 followed by 25
    // placeholders, one for each remaining listed column.
    QStringList marks;
    QVariantList params;
    for (const SavedRow &r : rows) {
        const int link = r.Int(SavedRow::ilink);
        // Only control rows with ilink 3 or 6 get a copy; a null ilink is skipped even though it
        // would read as 0.
        if (r.Int(SavedRow::bcontrol) == 0 || r.IsNull(SavedRow::ilink) || (link != 3 && link != 6))
            continue;
        marks << QStringLiteral("(3, %1)").arg(KdPlaceholders(25));
        const QVariant period = r.Value(SavedRow::ioutperiod);
        const QVariant sign = r.Value(SavedRow::coutbillsign);
        const QVariant id = r.Value(SavedRow::coutid);
        const QVariant md = r.Value(SavedRow::md);
        const QVariant mc = r.Value(SavedRow::mc);
        // The order must follow the column list: period fills both iPeriod and iSignSeq, the bill
        // sign fills cVouchSType, cVouchType and cCoVouchType, the foreign amounts repeat the
        // local md and mc, and cFlag takes coutsysname.
        params << period << period << sign << sign << id << sign << id << r.Value(SavedRow::doutdate)
               << r.Value(SavedRow::doutbilldate) << voucherId << r.Value(SavedRow::ccode)
               << r.Value(SavedRow::cdigest) << r.Value(SavedRow::cdwcode)
               << r.Value(SavedRow::cdept_id) << r.Value(SavedRow::cperson_id)
               << r.Value(SavedRow::citem_class) << r.Value(SavedRow::citem_id)
               << ctx.values().cLocalExchName << md << mc << md << mc << r.Value(SavedRow::coutsysname)
               << r.Value(SavedRow::cprocstyle) << r.Value(SavedRow::ccancelno);
    }
    // With no qualifying row no statement is issued, which avoids an INSERT with an empty VALUES
    // list.
    if (marks.isEmpty())
        return;
    writes.execute(QStringLiteral("Ap_Detail"), QStringLiteral(
          "INSERT INTO Ap_Detail (iFlag, iPeriod, iSignSeq, cVouchSType, cVouchType, cVouchID, cCoVouchType, cCoVouchID,"
          " dVouchDate, dRegDate, cPZID, cCode, cDigest, cDwCode, cDeptCode, cPerson, cItem_Class, cItemCode, cexch_name,"
          " iDAmount, iCAmount, iDAmount_f, iCAmount_f, cFlag, cProcStyle, cCancelNo) VALUES %1")
          .arg(marks.join(QStringLiteral(", "))),
          params);
}

} // namespace

// Writes the voucher into the ledger. Control rows update their matching Ap_Detail rows, and note
// steps also update Ap_Note_Sub right away. Each operation's rows are then tied to the voucher,
// ledger copies are inserted for control rows with ilink 3 or 6, and provisions get the voucher id
// on Ar_BadPara.
void WritePzToDetail(EngineContext &ctx, JoinedWrites &out, const QString &voucherId, const QList<SavedRow> &rows)
{
    // Ledger rows and note steps of the lines on control subjects.
    static const QStringList noteSteps{"9A", "9B", "9C", "9D", "9E", "TP"};
    LedgerRowWrites writes;
    for (const SavedRow &r : rows) {
        // Rows of non-control lines take no part in the per-row writes, though their operations
        // are still linked below.
        if (r.Int(SavedRow::bcontrol) == 0)
            continue;
        // The unit is matched on the customer for AR subjects and on the supplier for all others.
        const bool receivable = r.Text(SavedRow::cother).compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0;
        // A ledger row is matched by co-voucher type and id, cancel number, unit and iFlag equal
        // to the row's ilink. The set list takes the line's values, and the line number goes into
        // ino_id.
        writes.add(QStringLiteral("(cCoVouchType = ? AND cCoVouchID = ? AND cCancelNo = ? AND cDwCode = ? AND iFlag = ?)"),
                   {r.Text(SavedRow::coutbillsign), r.Text(SavedRow::coutid),
                    r.Text(SavedRow::ccancelno),
                    r.Text(receivable ? SavedRow::ccus_id : SavedRow::csup_id),
                    r.Int(SavedRow::ilink)},
                   {{QStringLiteral("cCode"), r.Value(SavedRow::ccode)},
                    {QStringLiteral("iSignSeq"), r.Value(SavedRow::ioutperiod)},
                    {QStringLiteral("cItem_Class"), r.Value(SavedRow::citem_class)},
                    {QStringLiteral("cItemCode"), r.Value(SavedRow::citem_id)},
                    {QStringLiteral("cDigest"), r.Value(SavedRow::cdigest)},
                    {QStringLiteral("cDeptCode"), r.Value(SavedRow::cdept_id), true},
                    {QStringLiteral("ino_id"), r.Value(SavedRow::inid)}});
        // Only the steps of a note have rows there.
        if (!noteSteps.contains(r.Text(SavedRow::cprocstyle).toUpper()))
            continue;
        // The note sub-row is found through the row's ibillno_id as cLink, together with the
        // process style and cancel number.
        out.execute(QStringLiteral("Ap_Note_Sub"), QStringLiteral("UPDATE Ap_Note_Sub SET cPZID = ?, cCode = ? WHERE cLink = ? AND cProcStyle = ?"
                                        " AND cCancelNo = ?"),
                         {voucherId, r.Value(SavedRow::ccode), r.Text(SavedRow::ibillno_id), r.Text(SavedRow::cprocstyle),
                          r.Text(SavedRow::ccancelno)});
    }
    const QList<SavedOperation> operations = OperationsOf(rows);
    linkOperationRows(writes, voucherId, ctx.values().cFlag, operations);
    // Distinct cancel numbers bound every ledger update to the operations' rows. Comparison here
    // is exact, while OperationsOf ignores case.
    QVariantList cancelNos;
    for (const SavedOperation &op : operations)
        if (!cancelNos.contains(op.cancelNo))
            cancelNos << op.cancelNo;
    // Runs the per-row writes and the operation writes as merged statements, in the order they
    // were added.
    writes.run(out, cancelNos);
    // Made after the update: they carry the voucher already.
    insertLedgerCopies(ctx, out, voucherId, rows);
    // Only a provision's number is on the parameter row.
    QVariantList provisions;
    // Only 9F operations in any case are collected, each cancel number once.
    for (const SavedOperation &op : operations)
        if (op.procStyle.compare(QLatin1String("9F"), Qt::CaseInsensitive) == 0 && !provisions.contains(op.cancelNo))
            provisions << op.cancelNo;
    if (!provisions.isEmpty())
        out.execute(QStringLiteral("Ar_BadPara"), QStringLiteral("UPDATE Ar_BadPara SET cPZID = ? WHERE cCancelNo IN (%1)").arg(KdPlaceholders(provisions.size())),
                    QVariantList{voucherId} + provisions);
}

namespace {

// The heads of the invoices the rows write back to, taken before any of
// their heads or lines: the joined statements leave the order to the server.
void takeInvoiceHeadsOfRows(EngineContext &ctx, const QList<SavedRow> &rows)
{
    // Runs first for purchase and then for sale invoices, so each side's heads are taken in one
    // call.
    for (const bool sale : {false, true}) {
        const InvoiceLineColumns &t = InvoiceLineColumnsOf(sale);
        const QString head = QLatin1String(t.head), lines = QLatin1String(t.lines), key = QLatin1String(t.key);
        QList<qlonglong> heads, lineIds;
        for (const SavedRow &r : rows) {
            // 9C rows are skipped because WritePzToSource updates Ap_Vouch for them, not an
            // invoice.
            if (r.Int(SavedRow::bsource) == 0 || r.Text(SavedRow::cprocstyle).toUpper() == QLatin1String("9C"))
                continue;
            const QString table = r.Text(SavedRow::ctablename);
            // A non-numeric ibillno_id converts to 0.
            const qlonglong id = r.Text(SavedRow::ibillno_id).toLongLong();
            // A row names a head either through the head table or through the lines table's head
            // key column. Any other field on the lines table names a single line.
            if (table.compare(head, Qt::CaseInsensitive) == 0
                || (table.compare(lines, Qt::CaseInsensitive) == 0
                    && r.Text(SavedRow::cfieldname).compare(key, Qt::CaseInsensitive) == 0))
                heads << id;
            else if (table.compare(lines, Qt::CaseInsensitive) == 0)
                lineIds << id;
        }
        // Called for both sides even when a side collected no ids.
        TakeInvoiceHeadsOf(ctx.db, sale, heads, lineIds);
    }
}

} // namespace

// Writes the voucher id and line values back to each source document a row flags with bsource.
// Which table is updated is chosen by style 9C first, then by the row's table name in upper case.
// Rows naming any other table are skipped. Invoice heads are taken before any write.
void WritePzToSource(EngineContext &ctx, JoinedWrites &out, const QString &voucherId, const QList<SavedRow> &rows)
{
    // The session's side (cFlag) restricts most updates to documents of that side.
    const QString side = ctx.values().cFlag;
    takeInvoiceHeadsOfRows(ctx, rows);
    for (const SavedRow &r : rows) {
        if (r.Int(SavedRow::bsource) == 0)
            continue;
        const QString table = r.Text(SavedRow::ctablename).toUpper();
        const QString field = r.Text(SavedRow::cfieldname);
        const QString key = r.Text(SavedRow::ibillno_id);
        const QVariant code = r.Value(SavedRow::ccode);
        // Empty item class and item become NULL in the source tables.
        const QVariant itemClass = nullIfEmpty(r.Value(SavedRow::citem_class));
        const QVariant item = nullIfEmpty(r.Value(SavedRow::citem_id));
        const QString billSign = r.Text(SavedRow::coutbillsign);
        const QString billId = r.Text(SavedRow::coutid);
        const int link = r.Int(SavedRow::ilink);
        const QString style = r.Text(SavedRow::cprocstyle).toUpper();
        // The key column comes from the line: only the keys the builders name.
        if (style == QLatin1String("9C")) {
            // A note transferred out: the document the transfer made.
            out.execute(QStringLiteral("Ap_Vouch"), QStringLiteral("UPDATE Ap_Vouch SET cCode = ?, cPZID = ?, cItem_Class = ?, cItemCode = ?"
                                            " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                             {code, voucherId, itemClass, item, billSign, billId, side});
        } else if (table == QLatin1String("AP_VOUCH")) {
            // The key column comes from the row's cfieldname, checked against the names given.
            const QString column = KdDatabase::checkedName(field, {QStringLiteral("Auto_ID"), QStringLiteral("cLink")});
            out.execute(QStringLiteral("Ap_Vouch"), QStringLiteral("UPDATE Ap_Vouch SET cCode = ?, cPZID = ?, cItem_Class = ?, cItemCode = ?"
                                            " WHERE %1 = ?").arg(column),
                             {code, voucherId, itemClass, item, key});
        } else if (table == QLatin1String("PURBILLVOUCH") || table == QLatin1String("SALEBILLVOUCH")) {
            // Purchase and sale invoices share this branch, with names chosen by the table prefix.
            const bool purchase = table.startsWith(QLatin1String("PUR"));
            const QString head = purchase ? QStringLiteral("PurBillVouch") : QStringLiteral("SaleBillVouch");
            const QString column = KdDatabase::checkedName(field, {purchase ? QStringLiteral("PBVID") : QStringLiteral("SBVID")});
            // The head gets the code and item, and its lines get the voucher id and bill date as
            // cClue and dSignDate. Both updates are keyed by the same column and a numeric id.
            out.execute(head, QStringLiteral("UPDATE %1 SET cHeadCode = ?, cItem_Class = ?, cItemCode = ? WHERE %2 = ?")
                                 .arg(head, column),
                             {code, itemClass, item, key.toLongLong()});
            // The lines table name is the head name with "s" appended, for example PurBillVouch to
            // PurBillVouchs.
            out.execute(head + QLatin1Char('s'), QStringLiteral("UPDATE %1s SET cClue = ?, dSignDate = ? WHERE %2 = ?").arg(head, column),
                             {voucherId, r.Value(SavedRow::doutbilldate), key.toLongLong()});
        } else if (table == QLatin1String("PURBILLVOUCHS") || table == QLatin1String("SALEBILLVOUCHS")) {
            const bool purchase = table.startsWith(QLatin1String("PUR"));
            const QString column = KdDatabase::checkedName(
                field, purchase ? QStringList{QStringLiteral("ID"), QStringLiteral("PBVID")}
                                : QStringList{QStringLiteral("AutoID"), QStringLiteral("SBVID")});
            const QString lines = purchase ? QStringLiteral("PurBillVouchs") : QStringLiteral("SaleBillVouchs");
            // A row that names the lines table updates only the lines matched by the chosen
            // column, not the head.
            out.execute(lines, QStringLiteral("UPDATE %1 SET cClue = ?, dSignDate = ? WHERE %2 = ?").arg(lines, column),
                             {voucherId, r.Value(SavedRow::doutbilldate), key.toLongLong()});
        } else if (table == QLatin1String("AP_CLOSEBILL")) {
            // The branches are tested in order, so a link-6 row takes the first branch even when
            // it is a prepayment.
            const bool prepay = r.Bool(SavedRow::bprepay);
            const QString other = r.Text(SavedRow::cother);
            if (link == 6) {
                // For link 6 the note is updated only when the row's subject is AR or AP.
                if (isControl(other)) {
                    out.execute(QStringLiteral("Ap_Note"), QStringLiteral("UPDATE Ap_Note SET cCode = ?, cItem_Class = ?, cItemCode = ?"
                                                    " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cFlag = ?"),
                                     {code, itemClass, item, billSign, billId, side});
                }
                out.execute(QStringLiteral("Ap_CloseBill"), QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cCode = ?, csItemCode = ?"
                                                " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                                 {voucherId, code, item, billSign, billId, side});
            } else if (!prepay && link == 5) {
                // Link 5 skips closing rows whose iPayForOther is 1.
                out.execute(QStringLiteral("Ap_CloseBill"), QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cCode = ?, csItemCode = ?"
                                                " WHERE cVouchType = ? AND cVouchID = ? AND iPayForOther <> 1 AND cFlag = ?"),
                                 {voucherId, code, item, billSign, billId, side});
            } else if (!prepay && style == QLatin1String("9H")) {
                // 9H sets only the voucher id and leaves the codes alone.
                out.execute(QStringLiteral("Ap_CloseBill"), QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ? WHERE cVouchType = ? AND cVouchID = ?"
                                                " AND iPayForOther <> 1 AND cFlag = ?"),
                                 {voucherId, billSign, billId, side});
            } else if (prepay) {
                // Transfers 9I, 9J and 9E look for their closing rows under the subject's cother
                // side. Other prepayments use the session's side.
                const bool transfer = QStringList{"9I", "9J", "9E"}.contains(style);
                out.execute(QStringLiteral("Ap_CloseBill"), QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ?, cPreCode = ?, cItem_Class = ?,"
                                                " cItemCode = ? WHERE cVouchType = ? AND cVouchID = ?"
                                                " AND (cDwCode = ? OR iPayForOther = 0) AND iPayForOther <> 1 AND cFlag = ?"),
                                 {voucherId, code, itemClass, item, billSign, billId, r.Text(SavedRow::cdwcode),
                                  transfer ? other : side});
            }
        }
    }
}

// Renumbers a changed voucher's ledger rows and copies the line values into them. Each line's old
// number is read from the suffix LoadGlVoucherToChange added to coutid. Returns an error text
// naming the 1-based line when a suffix cannot be read, and an empty string on success.
QString UpdateDetailFromPz(EngineContext &ctx, const GlVoucher &voucher)
{
    const QString side = ctx.values().cFlag;
    QList<int> formers;
    for (int i = 0; i < voucher.lines.size(); ++i) {
        // A line with no source id has no ledger rows, and 0 marks it to be skipped.
        if (voucher.value(i, "coutid").isNull()) {
            formers << 0;
            continue;
        }
        // The number follows the last blank: a source id may hold one.
        const QString coutid = voucher.text(i, "coutid");
        const int mark = coutid.lastIndexOf(QLatin1Char(' '));
        bool ok = false;
        // Example: "ABC 12 7" gives 7. "ABC" (no blank), "ABC x" or "ABC 0" stops the whole call
        // before any update is run.
        const int former = mark < 0 ? 0 : coutid.mid(mark + 1).toInt(&ok);
        if (!ok || former <= 0)
            return VoucherText::UnreadableLine.arg(i + 1);
        formers << former;
    }
    // Rows move to the negative of their new number first, so that a row
    // moved by one line is not caught again by the next.
    for (int i = 0; i < voucher.lines.size(); ++i) {
        if (formers.at(i) == 0)
            continue;
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET ino_id = ?, cCode = ?, cItem_Class = ?, cItemCode = ?,"
                                      " cDigest = ?, cDeptCode = ? WHERE ino_id = ? AND cPZID = ? AND cFlag = ?"),
                       {-voucher.value(i, "inid").toInt(), voucher.value(i, "ccode"),
                        nullIfEmpty(voucher.value(i, "citem_class")), nullIfEmpty(voucher.value(i, "citem_id")),
                        voucher.value(i, "cdigest"), nullIfEmpty(voucher.value(i, "cdept_id")), formers.at(i),
                        voucher.coutno_id, side});
    }
    // The final step flips every negative ino_id of this voucher and side back to positive,
    // completing the renumbering.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET ino_id = -ino_id WHERE cPZID = ? AND cFlag = ? AND ino_id < 0"),
                   {voucher.coutno_id, side});
    return {};
}

// Removes every tie to the voucher. Invoice heads are taken first, the ledger copies it created
// (iFlag 3) are deleted, and the voucher id and the codes it wrote are cleared elsewhere.
void UnlinkVoucher(EngineContext &ctx, const QString &voucherId)
{
    const QVariantList v{voucherId};
    // The heads are taken through the invoice lines that still carry the voucher, so this must
    // happen before cClue is cleared.
    TakeInvoiceHeads(ctx.db, ctx.isReceivables(),
                     ctx.isReceivables() ? QStringLiteral("SELECT SBVID FROM SaleBillVouchs WHERE cClue = ?")
                                         : QStringLiteral("SELECT PBVID FROM PurBillVouchs WHERE cClue = ?"),
                     v);
    if (ctx.isReceivables()) {
        // The heads are cleared before the lines, because the sub-select finds the heads through
        // the lines' cClue.
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouch SET cHeadCode = NULL WHERE SBVID IN"
                                      " (SELECT SBVID FROM SaleBillVouchs WHERE cClue = ?)"), v);
        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouchs SET cClue = NULL, dSignDate = NULL WHERE cClue = ?"), v);
    } else {
        ctx.db.Execute(QStringLiteral("UPDATE PurBillVouch SET cHeadCode = NULL WHERE PBVID IN"
                                      " (SELECT PBVID FROM PurBillVouchs WHERE cClue = ?)"), v);
        ctx.db.Execute(QStringLiteral("UPDATE PurBillVouchs SET cClue = NULL, dSignDate = NULL WHERE cClue = ?"), v);
    }
    // A provision voucher is tied by its id alone, whichever side made it.
    ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET cPZID = NULL WHERE cPZID = ?"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Vouch SET cPZID = NULL WHERE cPZID = ?"), v);
    // Closing bills also lose cPreCode, which the prepayment write-back sets.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = NULL, cPreCode = NULL WHERE cPZID = ?"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Note_Sub SET cPZID = NULL, cCode = NULL WHERE cPZID = ?"), v);
    // The copies are deleted while they still carry cPZID, before the next update clears it on
    // every remaining row.
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cPZID = ? AND iFlag = 3"), v);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL, cCode = NULL WHERE cPZID = ?"), v);
}

// Stages a reversal of a posted voucher under a new APHC cancel number. Every line is copied into
// VouchTmpTable with amounts and quantities negated and session fields filled in. Returns the new
// number, or an empty string after adding a message when the voucher is missing, unposted or
// already reversed.
QString StageRedVoucher(EngineContext &ctx, const QString &voucherId)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT ibook, cbook FROM GL_accvouch WHERE coutno_id = ?"), {voucherId});
    // Existence and posting state are judged on the first line returned.
    if (!r.Next()) {
        ctx.messages.add(QStringLiteral("凭证未发现！"), MsgStyle::Stop);
        return {};
    }
    if (!IsPostedVoucher(r.Value(QStringLiteral("ibook")), r.Value(QStringLiteral("cbook")))) {
        ctx.messages.add(QStringLiteral("未记账凭证不能执行冲销功能！"), MsgStyle::Information);
        return {};
    }
    // The reader is released before any further query runs.
    r = KdReader();
    if (IsReversedVoucher(ctx, voucherId)) {
        ctx.messages.add(QStringLiteral("此凭证已冲销,不能再次冲销！"), MsgStyle::Information);
        return {};
    }
    const SessionContext &s = ctx.values();
    // The number is drawn before the copy and becomes the staged lines' coutno_id.
    const QString number = GetCancelNo(ctx, QStringLiteral("APHC"));
    QStringList targets, selects;
    static const QStringList negated{"md", "mc", "md_f", "mc_f", "nd_s", "nc_s"};
    // Columns taken from the session are bound as "?". coutsysver is set to NULL, and the digest
    // is built from the original csign and ino_id. Keys are lower case to match the lowered column
    // names.
    const QMap<QString, QString> given{
        {"cbill", "?"}, {"doutbilldate", "?"}, {"coutaccset", "?"}, {"ioutyear", "?"}, {"coutsysname", "?"},
        {"coutsysver", "NULL"}, {"ioutperiod", "?"}, {"coutno_id", "?"},
        {"cdigest", "'冲销凭证(' || csign || '-' || CAST(ino_id AS VARCHAR(10)) || ')'"}};
    // Every staging column is copied. Columns that are neither given nor negated are copied
    // unchanged from GL_accvouch.
    for (const QString &c : ZDWork::stagingColumns()) {
        targets << c;
        const QString lower = c.toLower();
        if (given.contains(lower))
            selects << given.value(lower);
        else if (negated.contains(lower))
            selects << QStringLiteral("-%1").arg(c);
        else
            selects << c;
    }
    QVariantList params;
    // Must walk the columns in the same order as the first loop and push exactly one value for
    // each "?" in the given map (seven in all), so that values line up with the placeholders.
    for (const QString &c : ZDWork::stagingColumns()) {
        const QString lower = c.toLower();
        if (lower == QLatin1String("cbill")) params << s.cUserName;
        else if (lower == QLatin1String("doutbilldate")) params << s.dLoginDate;
        else if (lower == QLatin1String("coutaccset")) params << s.cAccId;
        else if (lower == QLatin1String("ioutyear")) params << s.iYear;
        else if (lower == QLatin1String("coutsysname")) params << s.cFlag;
        else if (lower == QLatin1String("ioutperiod")) params << (s.iLoginMonth > 0 ? s.iLoginMonth : s.dLoginDate.month());
        else if (lower == QLatin1String("coutno_id")) params << number;
    }
    // The last two values bind the session id in the SELECT list and the voucher id in WHERE, in
    // that order.
    params << ZDWork::sessionId(ctx) << voucherId;
    ctx.db.Execute(QStringLiteral("INSERT INTO VouchTmpTable (%1, iSessionId) SELECT %2, ? FROM GL_accvouch"
                                  " WHERE coutno_id = ? ORDER BY inid")
                       .arg(targets.join(QLatin1Char(',')), selects.join(QLatin1Char(','))),
                   params);
    return number;
}

// Returns the note's unit code for the session's side, or an empty string when no note matches.
QString GetNoteDwCode(EngineContext &ctx, const QString &type, const QString &id)
{
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cDwCode FROM Ap_Note WHERE cVouchType = ? AND cVouchID = ?"
                                                    " AND cFlag = ?"),
                                     {type, id, ctx.values().cFlag}));
}
