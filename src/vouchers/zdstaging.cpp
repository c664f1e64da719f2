#include "zdstaging.h"

#include "keptsql.h"
#include "linebuilders.h"

#include "common/archivelookups.h"
#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "kit/kderror.h"
#include "kit/variants.h"
#include "kit/zzpubfun.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace ZDWork {

const QStringList &stagingColumns()
{
    static const QStringList columns = [] {
        QStringList c = QString::fromLatin1(
                            "csign ino_id inid cBill doutbilldate ccashier idoc ctext1 ctext2 cexch_name cDigest"
                            " ccode md mc md_f mc_f nfrat nd_s nc_s csettle cn_id dt_date cdept_id cperson_id"
                            " ccus_id csup_id citem_id cItem_Class cname ccode_equal bvouchedit bvouchaddordele"
                            " bvouchmoneyhold bvalueedit bcodeedit ccodecontrol bPCSedit bDeptedit bItemedit"
                            " bCussupInput coutaccset ioutyear coutsysname coutsysver ioutperiod coutsign"
                            " coutno_id doutdate coutbillsign coutid iflag")
                            .split(QLatin1Char(' '));
        for (int i = 1; i <= 10; ++i)
            c << QStringLiteral("cDefine%1").arg(i);
        return c;
    }();
    return columns;
}

qint64 sessionId(const EngineContext &ctx) { return ctx.values().iSessionId; }

namespace {

// The other sessions with rows in `table`, one index seek per session.
QList<qint64> otherSessions(EngineContext &ctx, const QString &table)
{
    QList<qint64> ids;
    QVariant next = ctx.db.Scalar(QStringLiteral("SELECT MIN(iSessionId) FROM %1").arg(table));
    while (next.isValid() && !next.isNull()) {
        const qint64 id = next.toLongLong();
        if (id != sessionId(ctx))
            ids << id;
        next = ctx.db.Scalar(QStringLiteral("SELECT MIN(iSessionId) FROM %1 WHERE iSessionId > ?").arg(table), {id});
    }
    return ids;
}

// The rows of runs whose session the task register no longer holds (it
// died, and was cleared as dead): left by a run killed before it cleared
// its own, they would stay for good and, on SQLite, keep every later run
// from emptying the tables whole.
void clearDeadSessions(EngineContext &ctx)
{
    if (!ctx.db.TableExists(QStringLiteral("kdsystem.Zy_Session")))
        return;
    QHash<qint64, bool> live;
    for (const QString &table : {Lines, Merged, Staging}) {
        for (const qint64 id : otherSessions(ctx, table)) {
            if (!live.contains(id))
                live.insert(id, ctx.db.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_Session WHERE iSession_Id = ?"),
                                              {id})
                                    .isValid());
            if (!live.value(id))
                ctx.db.Execute(QStringLiteral("DELETE FROM %1 WHERE iSessionId = ?").arg(table), {id});
        }
    }
}

} // namespace

void clear(EngineContext &ctx)
{
    if (ctx.db.Engine() == SqlEngine::PostgreSQL) {
        clearDeadSessions(ctx);
        for (const QString &table : {Lines, Merged, Staging})
            ctx.db.Execute(QStringLiteral("DELETE FROM %1 WHERE iSessionId = ?").arg(table), {sessionId(ctx)});
        return;
    }
    // SQLite empties a table whole by freeing its pages, without visiting
    // each row and index entry: done when no other row would go with them,
    // checked under the write lock.
    // The work rows are copies of what the account keeps anyway: zeroing
    // each freed page (the engine's secure delete) would only write them all
    // to the log once more. Rows left on pages still in use are zeroed.
    // The work tables are in the account file alone. The setting reads back
    // as 0, 1 or 2; only its name sets FAST again.
    const int secureDelete = ctx.db.Scalar(QStringLiteral("PRAGMA main.secure_delete")).toInt();
    ctx.db.Execute(QStringLiteral("PRAGMA main.secure_delete = FAST"));
    const auto restore = qScopeGuard([&] {
        try {
            ctx.db.Execute(QStringLiteral("PRAGMA main.secure_delete = %1")
                               .arg(secureDelete == 2 ? QStringLiteral("FAST") : QString::number(secureDelete)));
        } catch (const KdError &) {
            // the connection's setting is lost with the connection itself
        }
    });
    KdTransaction transaction(ctx.db);
    clearDeadSessions(ctx);
    for (const QString &table : {Lines, Merged, Staging}) {
        const bool others = ctx.db.Scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE iSessionId < ?)"
                                                         " OR EXISTS (SELECT 1 FROM %1 WHERE iSessionId > ?)"
                                                         " OR EXISTS (SELECT 1 FROM %1 WHERE iSessionId IS NULL)")
                                              .arg(table),
                                          {sessionId(ctx), sessionId(ctx)})
                                .toBool();
        if (others)
            ctx.db.Execute(QStringLiteral("DELETE FROM %1 WHERE iSessionId = ?").arg(table), {sessionId(ctx)});
        else
            ctx.db.Execute(QStringLiteral("DELETE FROM %1").arg(table));
    }
    transaction.commit();
}

} // namespace ZDWork

int DigestKind(const QString &procSign)
{
    static const QStringList kinds[] = {{"SA", "PU"}, {"AR", "AP"}, {"HX"}, {"ZZ"}, {"BZ"}, {"PJ"}, {"XJ"}, {"SY"}, {"HZ"}};
    for (int i = 0; i < 9; ++i) {
        if (kinds[i].contains(procSign.toUpper()))
            return i;
    }
    return -1;
}

namespace {

// The work rows' columns a merged line adds up; it keeps the largest of the rest.
const QStringList &summedColumns()
{
    static const QStringList sums{"md", "mc", "md_f", "mc_f", "nd_s", "nc_s"};
    return sums;
}

QString dotDate(const QDate &d) { return d.toString(QStringLiteral("yyyy.MM.dd")); }

QString defineValue(int index, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (index) {
    case 4:
    case 6: {
        const QDate d = value.toDate();
        return d.isValid() ? dotDate(d) : QString();
    }
    case 5:
    case 7: {
        bool ok = false;
        const double n = value.toString().toDouble(&ok);
        return ok && n != 0 ? value.toString() : QString();
    }
    default:
        return value.toString();
    }
}

// Lookups a run repeats for every line, read once per run.
struct RunCache
{
    QHash<int, QStringList> digestItems;
    QHash<QString, QString> typeNames;
    QHash<QString, QString> personNames;
    QHash<QString, QVariant> lookups;
    QHash<QString, QList<DetailRow>> rows;
};
thread_local RunCache *tRunCache = nullptr;
// Requests read ahead together: a few statements of a few hundred ids each.
constexpr long ReadAheadChunk = 500;

QString typeName(EngineContext &ctx, const QString &code)
{
    if (!tRunCache)
        return GetVouchTypeName(ctx, code, 0);
    auto it = tRunCache->typeNames.constFind(code);
    if (it == tRunCache->typeNames.constEnd())
        it = tRunCache->typeNames.insert(code, GetVouchTypeName(ctx, code, 0));
    return *it;
}

QString personName(EngineContext &ctx, const QString &code)
{
    if (code.isEmpty())
        return {};
    if (!tRunCache)
        return GetPersonName(ctx, code, 0);
    auto it = tRunCache->personNames.constFind(code);
    if (it == tRunCache->personNames.constEnd())
        it = tRunCache->personNames.insert(code, GetPersonName(ctx, code, 0));
    return *it;
}

QStringList digestItems(EngineContext &ctx, int kind)
{
    if (tRunCache && tRunCache->digestItems.contains(kind))
        return tRunCache->digestItems.value(kind);
    QStringList items;
    for (KdReader r = KeptQuery(ctx, QStringLiteral("SELECT cId FROM Ap_DigSet WHERE cFlag = ? AND iZdType = ?"
                                                    " AND bSelect = 1 ORDER BY Id"),
                                     {ctx.values().cFlag, kind});
         r.Next();)
        items << r.Text(QStringLiteral("cId")).trimmed();
    if (tRunCache)
        tRunCache->digestItems.insert(kind, items);
    return items;
}

} // namespace

QVariant RunCached(const QString &key, const std::function<QVariant()> &compute)
{
    if (!tRunCache)
        return compute();
    auto it = tRunCache->lookups.constFind(key);
    if (it == tRunCache->lookups.constEnd())
        it = tRunCache->lookups.insert(key, compute());
    return *it;
}

QString RunSubjItemClass(const EngineContext &ctx, const QString &subject)
{
    return RunCached(QStringLiteral("itemclass:") + subject, [&] { return QVariant(SubjItemClass(ctx, subject)); })
        .toString();
}

void RunInvSubjCodes(const EngineContext &ctx, const QString &invCode, InvSubjRec &rec)
{
    const QStringList codes = RunCached(QStringLiteral("invsubjects:") + invCode, [&] {
                                  InvSubjRec found;
                                  GetInvSubjCodes(ctx, invCode, found);
                                  return QVariant(QStringList{found.codes[0], found.codes[1], found.codes[2]});
                              }).toStringList();
    for (int i = 0; i < 3; ++i)
        rec.codes[size_t(i)] = codes.value(i);
}

void RunKeep(const QString &key, const QVariant &value)
{
    if (tRunCache)
        tRunCache->lookups.insert(key, value);
}

const QList<DetailRow> *RunRows(const QString &key)
{
    if (!tRunCache)
        return nullptr;
    const auto it = tRunCache->rows.constFind(key);
    return it == tRunCache->rows.constEnd() ? nullptr : &*it;
}

void RunKeepRows(const QString &key, QList<DetailRow> rows)
{
    if (tRunCache)
        tRunCache->rows.insert(key, std::move(rows));
}

bool InRun() { return tRunCache != nullptr; }

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString RunKey(const QString &kind, const QString &a, const QString &b)
{
    if (!isAscii(a) || !isAscii(b))
        return kind + QLatin1Char(':') + a.toUpper() + QLatin1Char('\t') + b.toUpper();
    // Codes are ASCII as a rule: folded here without the case tables that
    // every read-ahead key of a run would go through.
    QString key;
    key.reserve(kind.size() + a.size() + b.size() + 2);
    key += kind;
    key += QLatin1Char(':');
    key += a;
    key += QLatin1Char('\t');
    key += b;
    for (QChar *c = key.data() + kind.size(), *end = key.data() + key.size(); c != end; ++c)
        if (c->unicode() >= u'a' && c->unicode() <= u'z')
            *c = QChar(char16_t(c->unicode() - 32));
    return key;
}

void UpdateWorkRows(EngineContext &ctx, const WorkRowUpdate &update, const QVariantList &keys,
                    const QList<QVariantList> &values)
{
    constexpr qsizetype Batch = 200;
    for (qsizetype from = 0; from < keys.size(); from += Batch) {
        const qsizetype to = std::min(keys.size(), from + Batch);
        QStringList sets, marks;
        QVariantList params;
        for (qsizetype c = 0; c < update.columns.size(); ++c) {
            const QStringList typed = update.columns.at(c).split(QLatin1Char(' '));
            const QString value = typed.size() > 1 ? QStringLiteral("CAST(? AS %1)").arg(typed.at(1)) : QStringLiteral("?");
            QString cases = typed.at(0) + QStringLiteral(" = CASE ") + update.key;
            for (qsizetype i = from; i < to; ++i) {
                cases += QStringLiteral(" WHEN ? THEN ") + value;
                params << keys.at(i) << values.at(i).at(c);
            }
            sets << cases + QStringLiteral(" END");
        }
        if (!update.fixed.isEmpty()) {
            sets << update.fixed;
            params += update.fixedValues;
        }
        for (qsizetype i = from; i < to; ++i) {
            marks << QStringLiteral("?");
            params << keys.at(i);
        }
        QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4)")
                          .arg(update.table, sets.join(QStringLiteral(", ")), update.key, marks.join(QStringLiteral(", ")));
        if (!update.where.isEmpty()) {
            sql += QStringLiteral(" AND ") + update.where;
            params += update.whereValues;
        }
        KeptExecute(ctx, sql, params);
    }
}

QString GetLineDigest(EngineContext &ctx, const clsFL &line, const QString &procSign)
{
    const int kind = DigestKind(procSign);
    const QStringList items = kind >= 0 ? digestItems(ctx, kind) : QStringList();
    if (items.isEmpty())
        return typeName(ctx, line.cProcStyle);

    QString text;
    auto add = [&text](const QString &value, bool always = false) {
        if (always || !value.isEmpty())
            text += value + QLatin1Char('_');
    };
    const bool customer = !line.ccus_id.isEmpty();
    for (const QString &item : items) {
        const QString id = item.toLower();
        if (id == QLatin1String("coutbillsign")) {
            if (!line.coutbillsign.isEmpty())
                add(typeName(ctx, line.coutbillsign), true);
        } else if (id == QLatin1String("coutid")) {
            add(line.coutid);
        } else if (id == QLatin1String("doutdate")) {
            if (line.doutdate.isValid())
                add(dotDate(line.doutdate));
        } else if (id == QLatin1String("ccus_id")) {
            add(customer ? line.ccus_id : line.csup_id);
        } else if (id == QLatin1String("csup_id")) {
            add(!line.csup_id.isEmpty() ? line.csup_id : line.ccus_id);
        } else if (id == QLatin1String("ccusabbname") || id == QLatin1String("ccusname")) {
            const int mode = id == QLatin1String("ccusabbname") ? 2 : 0;
            if (customer)
                add(GetCusName(ctx, line.ccus_id, mode), true);
            else if (!line.csup_id.isEmpty())
                add(GetVenName(ctx, line.csup_id, mode), true);
        } else if (id == QLatin1String("cvenabbname") || id == QLatin1String("cvenname")) {
            const int mode = id == QLatin1String("cvenabbname") ? 2 : 0;
            if (!line.csup_id.isEmpty())
                add(GetVenName(ctx, line.csup_id, mode), true);
            else if (customer)
                add(GetCusName(ctx, line.ccus_id, mode), true);
        } else if (id == QLatin1String("cdept_id")) {
            add(line.cdept_id);
        } else if (id == QLatin1String("cdepname")) {
            if (!line.cdept_id.isEmpty())
                add(GetDepName(ctx, line.cdept_id, 0), true);
        } else if (id == QLatin1String("cname")) {
            add(line.cName);
        } else if (id == QLatin1String("cpersoncode")) {
            add(line.cperson_id);
        } else if (id == QLatin1String("citem_id")) {
            add(line.citem_id);
        } else if (id == QLatin1String("cn_id")) {
            add(line.cn_id);
        } else if (id == QLatin1String("cdigest")) {
            add(line.cDigest);
        } else if (id.startsWith(QLatin1String("cdefine"))) {
            const int n = id.mid(7).toInt();
            if (n >= 1 && n <= 10)
                add(defineValue(n, line.cDefine[size_t(n - 1)]));
        } else if (id == QLatin1String("citemname")) {
            add(ItemCodeName(ctx, line.cItem_Class, line.citem_id, 1));
        }
    }
    text.chop(1);
    if (ByteLen(text) > 60)
        text = ByteLeft(text, 60);
    return text.isEmpty() ? typeName(ctx, line.cProcStyle) : text;
}

namespace {

QVariant dateOrNull(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }

// A built line held until the run's merge numbers are known, with what its
// work row takes from its request: half the memory of the row, which is
// made only to be read or written.
struct HeldLine
{
    clsFL line;
    QString digest;
    QDate billDate;
    int pos = 0;
};

// Built lines held until written, in blocks of dozens, each block freed
// once written: a line is too large for the allocator's quick sizes, and
// one allocation a line costs a run of tens of thousands dearly. A block
// stays under the size the allocator maps from the system on its own, so
// a written block's memory goes back to the heap for the rows made next
// rather than to the system, to be faulted in afresh.
class HeldLines
{
public:
    void push_back(HeldLine line)
    {
        if (m_blocks.empty() || m_blocks.back().size() == BlockLines) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(BlockLines);
        }
        m_blocks.back().push_back(std::move(line));
        ++m_size;
    }
    const HeldLine &front() const { return m_blocks.front().at(m_first); }
    void pop_front()
    {
        --m_size;
        if (++m_first == m_blocks.front().size()) {
            m_blocks.pop_front();
            m_first = 0;
        }
    }
    bool empty() const { return m_blocks.empty(); }
    qsizetype size() const { return m_size; }
    template<typename F>
    void forEach(F &&f) const
    {
        for (size_t b = 0; b < m_blocks.size(); ++b)
            for (size_t i = b == 0 ? m_first : 0; i < m_blocks[b].size(); ++i)
                f(m_blocks[b][i]);
    }

private:
    static constexpr size_t BlockLines = 64 * 1024 / sizeof(HeldLine);
    std::deque<std::vector<HeldLine>> m_blocks;
    size_t m_first = 0;
    qsizetype m_size = 0;
};

void blankDimensions(EngineContext &ctx, clsFL &line);

// The line takes its person's name and its summary, then loses the
// dimensions its subject does not keep.
HeldLine holdLine(EngineContext &ctx, clsFL &line, const clsZD &request, int pos)
{
    line.cName = personName(ctx, line.cperson_id);
    QString digest = GetLineDigest(ctx, line, request.cProcSign);
    blankDimensions(ctx, line);
    return {std::move(line), std::move(digest), request.dBillDate, pos};
}

// The values of the work row of a held line, in the order of kLineColumns.
QVariantList lineRow(EngineContext &ctx, const HeldLine &held, int period, int year)
{
    const clsFL &line = held.line;
    const bool debit = !line.md.isZero();
    const double nd = debit ? (line.nd_s != 0 ? line.nd_s : line.nc_s) : 0;
    const double nc = debit ? 0 : (line.nc_s != 0 ? line.nc_s : line.nd_s);
    const bool foreign = line.nfrat != 0;
    // Room for every column and the merge number, appended in place: a run
    // makes tens of thousands of rows.
    QVariantList v;
    v.reserve(67);
    v << ctx.values().cAccId << year << ctx.values().cFlag << dateOrNull(held.billDate) << period
      << ctx.values().cUserName << 1
      << line.coutsign << QString::number(line.coutno_id) << qlonglong(line.inid) << dateOrNull(line.doutdate)
      << line.coutbillsign << line.coutid << line.cSign
      << QVariant::fromValue(line.md) << QVariant::fromValue(line.mc)
      << QVariant::fromValue(foreign ? line.md_f : Money())
      << QVariant::fromValue(foreign ? line.mc_f : Money()) << line.nfrat << nd << nc
      << line.bvouchedit << line.bvouchAddordele << line.bvouchmoneyhold << line.bvalueedit << line.bcodeedit
      << line.ccodecontrol << line.bPCSedit << line.bDeptedit << line.bItemedit << line.bCusSupInput
      << line.cBlueID << line.cTableName << line.cFieldName << line.iBillno_id << line.cProcNo << line.bTaxFlag
      << line.cProcStyle << line.cCancelNo << line.bPrepay << qlonglong(line.iLink)
      << EmptyToNull(line.cCode) << EmptyToNull(line.csettle) << EmptyToNull(line.cn_id)
      << EmptyToNull(line.cdept_id) << EmptyToNull(line.ccus_id) << EmptyToNull(line.csup_id)
      << EmptyToNull(line.citem_id) << EmptyToNull(line.cItem_Class) << EmptyToNull(line.cperson_id)
      << EmptyToNull(line.cName) << held.digest << dateOrNull(line.dt_date) << held.pos << ZDWork::sessionId(ctx);
    for (const QVariant &d : line.cDefine)
        v << (d.isNull() || d.toString().isEmpty() ? QVariant() : QVariant(d.toString()));
    return v;
}

const QString kLineColumns = QStringLiteral(
    "coutaccset, ioutyear, coutsysname, doutbilldate, ioutperiod, cBill, idoc,"
    " coutsign, coutno_id, inid, doutdate, coutbillsign, coutid, csign, md, mc, md_f, mc_f, nfrat, nd_s, nc_s,"
    " bvouchedit, bvouchaddordele, bvouchmoneyhold, bvalueedit, bcodeedit, ccodecontrol, bPCSedit, bDeptedit,"
    " bItemedit, bCussupInput, cBlueID, cTableName, cFieldname, iBillno_id, cprocno, btaxflag, cprocstyle,"
    " ccancelno, bprepay, iLink, ccode, csettle, cn_id, cdept_id, ccus_id, csup_id, citem_id, cItem_Class,"
    " cperson_id, cname, cDigest, dt_date, iPos, iSessionId, cDefine1, cDefine2, cDefine3, cDefine4,"
    " cDefine5, cDefine6, cDefine7, cDefine8, cDefine9, cDefine10");

// The built lines go into the first work table by the kit's bulk insert
// (COPY on PostgreSQL), inside the run's transaction, with their merge
// numbers when those are known already.
class LineInserts
{
public:
    LineInserts(EngineContext &ctx, bool withMergeNo)
        : m_columns([withMergeNo] {
              QStringList columns;
              for (const QString &c : kLineColumns.split(QLatin1Char(',')))
                  columns << c.trimmed();
              if (withMergeNo)
                  columns << QStringLiteral("cmergeno");
              return columns;
          }()),
          m_insert(ctx.db, QStringLiteral("Ap_ZDTmp1"), m_columns)
    {
    }
    const QStringList &columns() const { return m_columns; }
    void add(const QVariantList &row) { m_insert.AddRow(row); }
    void flush() { m_insert.Finish(); }

private:
    QStringList m_columns;
    KdBulkInsert m_insert;
};

// Which dimensions the subject of a line does not keep, by the code as
// the line spells it: looked up with the engine's own comparison, a run's
// codes once each. A flag that is not set blanks nothing.
struct Blanks
{
    bool customer = false, supplier = false, department = false, person = false, item = false;
};

Blanks blanksOf(EngineContext &ctx, const QVariant &code)
{
    if (Variants::isAbsent(code))
        return {};
    const QVariantList found = RunCached(QStringLiteral("blanks:") + code.toString(), [&] {
        Blanks b;
        for (KdReader r = KeptQuery(ctx, QStringLiteral("SELECT bcus, bsup, bdept, bperson, cass_item FROM Code WHERE ccode = ?"),
                                    {code});
             r.Next();) {
            const auto zero = [&](const char *flag) {
                return !r.IsNull(QLatin1String(flag)) && r.Int(QLatin1String(flag)) == 0;
            };
            b.customer = b.customer || zero("bcus");
            b.supplier = b.supplier || zero("bsup");
            b.department = b.department || (zero("bdept") && zero("bperson"));
            b.person = b.person || zero("bperson");
            b.item = b.item || r.IsNull(QStringLiteral("cass_item"));
        }
        return QVariant(QVariantList{b.customer, b.supplier, b.department, b.person, b.item});
    }).toList();
    return {found.at(0).toBool(), found.at(1).toBool(), found.at(2).toBool(), found.at(3).toBool(), found.at(4).toBool()};
}

int lineColumn(const char *name)
{
    static const QStringList columns = [] {
        QStringList c;
        for (const QString &column : kLineColumns.split(QLatin1Char(',')))
            c << column.trimmed().toLower();
        return c;
    }();
    return int(columns.indexOf(QLatin1String(name)));
}

// Blanks the dimensions the line's subject does not keep, before the row
// is written: a department stays on a subject kept by person.
void blankDimensions(EngineContext &ctx, clsFL &line)
{
    const Blanks b = blanksOf(ctx, EmptyToNull(line.cCode));
    if (ctx.options().iMakeShtStyle == 3) {
        if (b.customer)
            line.ccus_id.clear();
        if (b.supplier)
            line.csup_id.clear();
    }
    if (b.department)
        line.cdept_id.clear();
    if (b.person)
        line.cperson_id.clear();
    if (b.item) {
        line.cItem_Class.clear();
        line.citem_id.clear();
    }
}

// The dimensions lines must share to merge.
const char *const kMergeDims[] = {"ccus_id", "csup_id", "cdept_id", "cperson_id", "citem_id", "cexch_name"};

// What places each held line in the merge order: the values its work row
// takes.
QList<MergeLine> mergeLinesOf(const HeldLines &held)
{
    QList<MergeLine> lines;
    lines.reserve(held.size());
    held.forEach([&lines](const HeldLine &h) {
        const clsFL &line = h.line;
        MergeLine &k = lines.emplaceBack();
        k.group = QString::number(line.coutno_id);
        k.valueEdit = line.bvalueedit;
        k.code = line.cCode;
        k.debit = !line.md.isZero();
        // In the order of kMergeDims; the builders never fill a currency name.
        k.dims = {line.ccus_id, line.csup_id, line.cdept_id, line.cperson_id, line.citem_id, QString()};
        k.rate = line.nfrat;
        k.billSign = line.coutbillsign;
        k.billId = line.coutid;
        k.pos = h.pos;
    });
    return lines;
}

// What numbers the voucher of a work row.
NumberingLine numberingLineOf(const QVariantList &row, int merge)
{
    static const int group = lineColumn("coutno_id"), procNo = lineColumn("cprocno"), sign = lineColumn("coutsign"),
                     outId = lineColumn("coutid"), md = lineColumn("md"), pos = lineColumn("ipos");
    return {merge, NullToEmpty(row.at(group)), NullToEmpty(row.at(procNo)), NullToEmpty(row.at(sign)),
            NullToEmpty(row.at(outId)), row.at(md).value<Money>(), row.at(pos).toInt()};
}

// Numbers lines in merge order: a line joins the merge its opener started
// when it shares the group, the kind of subject, the subject (a line
// without one never joins), the side and the dimensions, and where
// vouchers go by document, the document.
class MergeCounter
{
public:
    explicit MergeCounter(const AccPara &para) : m_para(para) {}
    int next(const MergeLine &k)
    {
        const bool perDocument = k.valueEdit ? m_para.iMakeShtStyle == 2 : m_para.iCtlMakeShtStyle == 2;
        const bool joins = m_merge > 0 && k.group == m_opener.group && k.valueEdit == m_opener.valueEdit
                           && !k.code.isEmpty() && k.code == m_opener.code && k.debit == m_opener.debit
                           && k.dims == m_opener.dims
                           && (!perDocument || (k.billSign == m_opener.billSign && k.billId == m_opener.billId));
        if (!joins) {
            ++m_merge;
            m_opener = k;
        }
        return m_merge;
    }

private:
    const AccPara &m_para;
    MergeLine m_opener;
    int m_merge = 0;
};

// Texts one statement ranks; a run with more keeps the engine's own merge.
constexpr qsizetype MaxRankedTexts = 30000;

// Many values as one bound parameter, a JSON array: a statement with tens
// of thousands of parameters costs PostgreSQL more to plan than to run.
QString jsonParameter(const QJsonArray &values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// The rows of jsonParameter's array as a table; `columns` names each
// element's fields in order with their SQL type, or one column when the
// elements are texts.
QString jsonRows(EngineContext &ctx, const QList<std::pair<QString, QString>> &columns)
{
    const bool pg = ctx.db.Engine() == SqlEngine::PostgreSQL;
    if (columns.size() == 1)
        return pg ? QStringLiteral("(SELECT CAST(e AS %1) AS %2 FROM json_array_elements_text(CAST(? AS json)) AS j(e))")
                        .arg(columns.first().second, columns.first().first)
                  : QStringLiteral("(SELECT value AS %1 FROM json_each(?))").arg(columns.first().first);
    QStringList fields;
    for (qsizetype i = 0; i < columns.size(); ++i)
        fields << (pg ? QStringLiteral("CAST(e->>%1 AS %2) AS %3").arg(i).arg(columns.at(i).second, columns.at(i).first)
                      : QStringLiteral("value->>%1 AS %2").arg(i).arg(columns.at(i).first));
    return pg ? QStringLiteral("(SELECT %1 FROM json_array_elements(CAST(? AS json)) AS j(e))").arg(fields.join(QStringLiteral(", ")))
              : QStringLiteral("(SELECT %1 FROM json_each(?))").arg(fields.join(QStringLiteral(", ")));
}

// SQLite's own order of texts, known without asking it: their UTF-8
// bytes, with NOCASE folding the ASCII letters alone. None for a text it
// would not store as it is.
std::optional<QHash<QString, int>> sqliteTextRanks(const QSet<QString> &distinct, bool noCase)
{
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(size_t(distinct.size()));
    for (const QString &text : distinct) {
        if (!text.isValidUtf16())
            return std::nullopt;
        QByteArray key = text.toUtf8();
        if (noCase)
            for (char &c : key)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
        keyed.emplace_back(std::move(key), text);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QHash<QString, int> ranks;
    ranks.reserve(distinct.size());
    int rank = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i == 0 || keyed[i].first != keyed[i - 1].first)
            ++rank;
        ranks.insert(keyed[i].second, rank);
    }
    return ranks;
}

// The place of each text in the engine's own order of the work rows' texts
// (equal texts share a place: on PostgreSQL those that differ in case
// only): as the merge order's COALESCE(text, '') sorts them, or with
// `asColumn` as a text column itself sorts and compares (case aside on
// SQLite too); none when there are too many for one statement.
std::optional<QHash<QString, int>> textRanks(EngineContext &ctx, const QSet<QString> &distinct, bool asColumn = false)
{
    if (distinct.size() > MaxRankedTexts)
        return std::nullopt;
    if (ctx.db.Engine() == SqlEngine::SQLite)
        return sqliteTextRanks(distinct, asColumn);
    const QJsonArray texts = QJsonArray::fromStringList(QStringList(distinct.cbegin(), distinct.cend()));
    // Typed as the work rows' texts: case aside on PostgreSQL. On SQLite a
    // bare column compares case aside too, COALESCE of it by bytes.
    const bool pg = ctx.db.Engine() == SqlEngine::PostgreSQL;
    const QString order = asColumn && !pg ? QStringLiteral("x COLLATE NOCASE") : QStringLiteral("x");
    QHash<QString, int> ranks;
    ranks.reserve(texts.size());
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT x, DENSE_RANK() OVER (ORDER BY %1) FROM %2 AS t")
                                       .arg(order, jsonRows(ctx, {{QStringLiteral("x"), QStringLiteral("citext")}})),
                                   {jsonParameter(texts)});
         r.Next();)
        ranks.insert(NullToEmpty(r.Value(0)), r.Value(1).toInt());
    // Every text must come back as it went: the lines look their texts up.
    for (const QString &text : distinct)
        if (!ranks.contains(text))
            return std::nullopt;
    return ranks;
}

std::optional<QHash<QString, int>> textRanks(EngineContext &ctx, const QList<MergeLine> &lines)
{
    QSet<QString> distinct;
    for (const MergeLine &k : lines) {
        distinct << k.code << k.billSign << k.billId;
        for (const QString &d : k.dims)
            distinct << d;
    }
    return textRanks(ctx, distinct);
}

} // namespace

QList<int> MergeNumbers(EngineContext &ctx, const QList<MergeLine> &lines)
{
    if (lines.isEmpty())
        return {};
    const std::optional<QHash<QString, int>> ranks = textRanks(ctx, lines);
    if (!ranks)
        return {};
    // The merge order's keys, as the engine would compare them.
    struct Place
    {
        qlonglong group;
        int valueEdit, code, debit;
        std::array<int, 6> dims;
        double rate;
        int billSign, billId, pos;
        qsizetype line;
        auto key() const { return std::tie(group, valueEdit, code, debit, dims, rate, billSign, billId, pos, line); }
    };
    QList<Place> order;
    order.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const MergeLine &k = lines.at(i);
        Place p{k.group.toLongLong(), k.valueEdit ? 0 : 1, ranks->value(k.code), k.debit ? 1 : 0, {}, k.rate,
                ranks->value(k.billSign), ranks->value(k.billId), k.pos, i};
        for (size_t d = 0; d < p.dims.size(); ++d)
            p.dims[d] = ranks->value(k.dims[d]);
        order << p;
    }
    std::sort(order.begin(), order.end(), [](const Place &a, const Place &b) { return a.key() < b.key(); });
    QList<int> numbers(lines.size());
    MergeCounter counter(ctx.options());
    for (const Place &p : order)
        numbers[p.line] = counter.next(lines.at(p.line));
    return numbers;
}

QHash<qlonglong, int> EngineMergeNumbers(EngineContext &ctx)
{
    KdReader r = KeptQuery(ctx, QStringLiteral(
          "SELECT i_id, coutno_id, bvalueedit, ccode, md, ccus_id, csup_id, cdept_id, cperson_id, citem_id,"
          " cexch_name, coutbillsign, coutid FROM Ap_ZDTmp1 WHERE iSessionId = ?"
          " ORDER BY CAST(coutno_id AS INTEGER), CASE WHEN bvalueedit = 0 THEN 1 ELSE 0 END, COALESCE(ccode, ''),"
          " CASE WHEN md = 0 THEN 0 ELSE 1 END, COALESCE(ccus_id, ''), COALESCE(csup_id, ''), COALESCE(cdept_id, ''),"
          " COALESCE(cperson_id, ''), COALESCE(citem_id, ''), COALESCE(cexch_name, ''), nfrat,"
          " COALESCE(coutbillsign, ''), COALESCE(coutid, ''), iPos"),
          {ZDWork::sessionId(ctx)});
    QHash<qlonglong, int> numbers;
    MergeCounter counter(ctx.options());
    while (r.Next()) {
        MergeLine k;
        k.group = r.Text(QStringLiteral("coutno_id"));
        k.valueEdit = r.Bool(QStringLiteral("bvalueedit"));
        k.code = r.Text(QStringLiteral("ccode"));
        k.debit = !r.Amount(QStringLiteral("md")).isZero();
        for (size_t d = 0; d < k.dims.size(); ++d)
            k.dims[d] = r.Text(QLatin1String(kMergeDims[d]));
        k.billSign = r.Text(QStringLiteral("coutbillsign"));
        k.billId = r.Text(QStringLiteral("coutid"));
        numbers.insert(r.Value(QStringLiteral("i_id")).toLongLong(), counter.next(k));
    }
    return numbers;
}

namespace {

// The merge numbers drawn by the engine's own sort and written into the
// session's work rows.
void assignMergeNumbers(EngineContext &ctx)
{
    const QHash<qlonglong, int> numbers = EngineMergeNumbers(ctx);
    QVariantList ids;
    QList<QVariantList> values;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        ids << it.key();
        values << QVariantList{QString::number(it.value())};
    }
    UpdateWorkRows(ctx, {QStringLiteral("Ap_ZDTmp1"), QStringLiteral("i_id"), {QStringLiteral("cmergeno")}}, ids, values);
}

// The merged line's columns from its work rows: amounts and quantities
// added, the rest their largest value, unless `given` names the column's
// expression.
QString mergedColumns(const QHash<QString, QString> &given = {})
{
    const QStringList &sums = summedColumns();
    QStringList selects;
    for (const QString &c : ZDWork::stagingColumns())
        selects << given.value(c, (sums.contains(c) ? QStringLiteral("SUM(%1)") : QStringLiteral("MAX(%1)")).arg(c));
    return selects.join(QLatin1Char(','));
}

// %1 the staging columns, %2 their merged values, %3 the process number,
// %4 the work rows' source.
const QString kMergedInsert = QStringLiteral("INSERT INTO Ap_ZDTmp2 (%1, cmergeno, cprocno, iPos, iSessionId)"
                                             " SELECT %2, cmergeno, %3, MIN(iPos), MAX(iSessionId) FROM %4"
                                             " WHERE iSessionId = ?");

void mergeIntoSecond(EngineContext &ctx)
{
    ctx.db.Execute(kMergedInsert.arg(ZDWork::stagingColumns().join(QLatin1Char(',')), mergedColumns(),
                                     QStringLiteral("MIN(cprocno)"), ZDWork::Lines)
                       + QStringLiteral(" GROUP BY cmergeno"),
                   {ZDWork::sessionId(ctx)});
}

QString paddedId(const QString &id, const QString &mergeNo)
{
    QString text = ByteLeft(id, 30);
    text += QString(30 - ByteLen(text), QLatin1Char(' '));
    return text + mergeNo;
}

// A merged line read in voucher order: what opens a voucher and names the line.
struct OrderedMerge
{
    QVariant key;
    QString group, sign, outId, mergeNo;
};

// A merged line's voucher number, its line number in the voucher and its
// document id padded before its merge number.
struct VoucherPlace
{
    QVariant key;
    QString number;
    int inid = 0;
    QString outId;
};

QList<OrderedMerge> readOrderedMerges(KdReader &r, const QString &key)
{
    QList<OrderedMerge> merges;
    while (r.Next())
        merges.append({r.Value(key), r.Text(QStringLiteral("coutno_id")), r.Text(QStringLiteral("coutsign")),
                       r.Text(QStringLiteral("coutid")), r.Text(QStringLiteral("cmergeno"))});
    return merges;
}

// Draws the voucher numbers: a new voucher at every change of group or
// category, its lines numbered from 1.
QList<VoucherPlace> drawVoucherNumbers(EngineContext &ctx, const QList<OrderedMerge> &merges)
{
    QList<VoucherPlace> places;
    places.reserve(merges.size());
    QList<bool> opens;
    int counter = 0;
    for (qsizetype i = 0; i < merges.size(); ++i) {
        const OrderedMerge &m = merges.at(i);
        const bool opening = i == 0 || m.group != merges.at(i - 1).group || m.sign != merges.at(i - 1).sign;
        if (opening)
            counter = 1;
        opens << opening;
        places.append({m.key, {}, counter++, paddedId(m.outId, m.mergeNo)});
    }
    if (places.isEmpty())
        return places;
    // The numbers of all the run's vouchers in one draw.
    const QStringList numbers = GetCancelNos(ctx, QStringLiteral("PZ"), int(opens.count(true)));
    qsizetype next = 0;
    for (qsizetype i = 0; i < places.size(); ++i)
        places[i].number = numbers.at(opens.at(i) ? next++ : next - 1);
    return places;
}

// Numbers the merged lines in place, debit lines first in each voucher.
bool numberVouchers(EngineContext &ctx)
{
    KdReader r = KeptQuery(ctx, QStringLiteral(
          "SELECT i_id, coutno_id, coutsign, coutid, cmergeno FROM Ap_ZDTmp2 WHERE iSessionId = ?"
          " ORDER BY CAST(coutno_id AS INTEGER), cprocno, CASE WHEN md = 0 THEN 1 ELSE 0 END, iPos"),
          {ZDWork::sessionId(ctx)});
    const QList<VoucherPlace> places = drawVoucherNumbers(ctx, readOrderedMerges(r, QStringLiteral("i_id")));
    if (places.isEmpty())
        return false;
    QVariantList ids;
    QList<QVariantList> values;
    for (const VoucherPlace &p : places) {
        ids << p.key;
        values << QVariantList{p.number, p.inid, p.outId};
    }
    UpdateWorkRows(ctx,
                   {QStringLiteral("Ap_ZDTmp2"), QStringLiteral("i_id"),
                    {QStringLiteral("coutno_id"), QStringLiteral("inid INTEGER"), QStringLiteral("coutid")}},
                   ids, values);
    return true;
}

// The voucher places of a run's merges, keyed by merge number, while its
// merged lines are written; a table of the connection, made once.
const QString kMergePlaces = QStringLiteral("zd_merge_places");

void keepMergePlaces(EngineContext &ctx, const QList<VoucherPlace> &places)
{
    // Checked first: a CREATE has the kit reload its money columns.
    if (!ctx.db.TableExists(kMergePlaces))
        ctx.db.Execute(QStringLiteral("CREATE TEMP TABLE %1 (m VARCHAR(20) COLLATE NOCASE PRIMARY KEY,"
                                      " n VARCHAR(30), i INTEGER, c VARCHAR(60)) WITHOUT ROWID")
                           .arg(kMergePlaces));
    else
        ctx.db.Execute(QStringLiteral("DELETE FROM %1").arg(kMergePlaces));
    KdBulkInsert insert(ctx.db, kMergePlaces, {QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("c")});
    for (const VoucherPlace &p : places)
        insert.AddRow({p.key, p.number, p.inid, p.outId});
    insert.Finish();
}

// On SQLite: the merged lines written once, each with its voucher place
// keyed by its merge number.
void insertPlacedMerges(EngineContext &ctx, const QList<VoucherPlace> &places)
{
    keepMergePlaces(ctx, places);
    // The work rows lead in merge order, so the aggregate needs no sort.
    ctx.db.Execute(kMergedInsert.arg(ZDWork::stagingColumns().join(QLatin1Char(',')),
                                     mergedColumns({{QStringLiteral("coutno_id"), QStringLiteral("MAX(v.n)")},
                                                    {QStringLiteral("inid"), QStringLiteral("MAX(v.i)")},
                                                    {QStringLiteral("coutid"), QStringLiteral("MAX(v.c)")}}),
                                     QStringLiteral("MIN(cprocno)"),
                                     ZDWork::Lines + QStringLiteral(" CROSS JOIN ") + kMergePlaces + QStringLiteral(" AS v"))
                       + QStringLiteral(" AND v.m = cmergeno GROUP BY cmergeno"),
                   {ZDWork::sessionId(ctx)});
}

// The largest of a merge's texts in the engine's order (the smallest by
// negated ranks); `tied` once two texts the engine ranks equal differ,
// when only its scan could tell which it keeps.
struct LargestText
{
    QString text;
    int rank = std::numeric_limits<int>::min();
    bool tied = false;
    void add(const QString &t, int r)
    {
        if (r > rank) {
            text = t;
            rank = r;
            tied = false;
        } else if (r == rank && t != text) {
            tied = true;
        }
    }
};

// A merged line as the engine's aggregate makes it, with what orders it.
struct MergedLine
{
    int merge = 0;
    QString group;
    qlonglong groupNo = 0;   // read once: the sort compares it often
    Money md;
    int pos = 0;
    LargestText procNo, sign, outId;   // procNo the smallest
    auto order() const { return std::make_tuple(groupNo, -procNo.rank, md.isZero() ? 1 : 0, pos); }
};

// The merged lines of `lines` in the order numberVouchers reads them;
// none when the engine alone can tell a value.
std::optional<QList<MergedLine>> mergedInOrder(EngineContext &ctx, const QList<NumberingLine> &lines)
{
    QSet<QString> texts;
    for (const NumberingLine &l : lines) {
        // A merge without a process number sorts where the engine puts nulls.
        if (l.procNo.isEmpty())
            return std::nullopt;
        texts << l.procNo << l.sign << l.outId;
    }
    const std::optional<QHash<QString, int>> ranks = textRanks(ctx, texts, true);
    if (!ranks)
        return std::nullopt;
    // A merge per line at most: room made once.
    QHash<int, qsizetype> at;
    at.reserve(lines.size());
    QList<MergedLine> merged;
    merged.reserve(lines.size());
    for (const NumberingLine &l : lines) {
        auto it = at.constFind(l.merge);
        if (it == at.constEnd()) {
            it = at.insert(l.merge, merged.size());
            merged.append({l.merge, l.group, l.group.toLongLong(), {}, l.pos, {}, {}, {}});
        }
        MergedLine &m = merged[*it];
        m.procNo.add(l.procNo, -ranks->value(l.procNo));
        m.md += l.md;
        m.pos = std::min(m.pos, l.pos);
        m.sign.add(l.sign, ranks->value(l.sign));
        m.outId.add(l.outId, ranks->value(l.outId));
    }
    for (const MergedLine &m : merged)
        if (m.procNo.tied || m.sign.tied || m.outId.tied)
            return std::nullopt;
    std::sort(merged.begin(), merged.end(), [](const MergedLine &x, const MergedLine &y) { return x.order() < y.order(); });
    return merged;
}

} // namespace

// ---- merged lines made as SQLite's aggregate makes them ------------------

namespace {

// A value as SQLite stores and compares it: its class (null, number, text)
// and, for texts, whether the column compares them case aside.
struct StoredValue
{
    enum Kind : quint8 { Null, Integer, Real, Text, Date } kind = Null;
    qint64 integer = 0;
    double real = 0;
    const QString *text = nullptr;
    qint64 day = 0;
};

// SQLite's order of texts: UTF-8 bytes, which is code point order, with
// NOCASE folding the ASCII letters alone; a shorter text that starts the
// longer comes first.
int compareTexts(const QString &a, const QString &b, bool noCase)
{
    const auto key = [noCase](char16_t c) -> uint {
        if (noCase && c >= u'A' && c <= u'Z')
            return c - u'A' + u'a';
        // surrogates (code points past the BMP) after the rest of the BMP
        if (c >= 0xD800 && c < 0xE000)
            return c + 0x2000u;
        return c >= 0xE000 ? c - 0x800u : c;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint x = key(a.at(i).unicode()), y = key(b.at(i).unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

MergedWorkRows::MergedWorkRows(EngineContext &ctx, const QStringList &columns)
{
    if (ctx.db.Engine() != SqlEngine::SQLite) {
        m_usable = false;
        return;
    }
    // The declared types and defaults of the work table, which set how a
    // bound value is stored and compared.
    QHash<QString, std::pair<QString, QVariant>> declared;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT name, type, dflt_value FROM pragma_table_info('Ap_ZDTmp1')"));
         r.Next();)
        declared.insert(r.Text(QStringLiteral("name")).toLower(),
                        {r.Text(QStringLiteral("type")).toUpper(), r.Value(QStringLiteral("dflt_value"))});
    const auto affinityOf = [](const QString &type) {
        if (type.contains(QLatin1String("INT")))
            return 'I';
        if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
            return 'T';
        if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
            return 'B';
        if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
            return 'R';
        return 'N';
    };
    const QStringList &sums = summedColumns();
    QStringList names = ZDWork::stagingColumns();
    names << QStringLiteral("cmergeno") << QStringLiteral("cprocno") << QStringLiteral("iPos") << QStringLiteral("iSessionId");
    QStringList lower;
    for (const QString &c : columns)
        lower << c.toLower();
    for (const QString &name : names) {
        const QString key = name.toLower();
        const auto it = declared.constFind(key);
        if (it == declared.constEnd()) {
            m_usable = false;
            return;
        }
        Column c;
        c.source = int(lower.indexOf(key));
        c.affinity = affinityOf(it->first);
        if (sums.contains(key))
            c.fold = Fold::Sum;
        else if (key == QLatin1String("coutno_id"))
            c.fold = Fold::VoucherNo;
        else if (key == QLatin1String("inid"))
            c.fold = Fold::LineNo;
        else if (key == QLatin1String("coutid"))
            c.fold = Fold::OutId;
        else if (key == QLatin1String("cmergeno"))
            c.fold = Fold::Key;
        else if (key == QLatin1String("cprocno") || key == QLatin1String("ipos"))
            c.fold = Fold::Smallest;
        if (c.source < 0) {
            // A default other than none or a whole number is left to the engine.
            const QVariant &d = it->second;
            bool whole = false;
            const qlonglong n = d.toString().toLongLong(&whole);
            if (!d.isNull() && !whole) {
                m_usable = false;
                return;
            }
            c.fallback = d.isNull() ? QVariant() : QVariant(n);
            if (c.fold == Fold::Key) {
                m_usable = false;
                return;
            }
        }
        if (c.fold == Fold::Sum)
            m_sumColumns << int(m_columns.size());
        m_columns.push_back(std::move(c));
        m_names << name;
    }
}

MergedWorkRows::~MergedWorkRows() = default;

namespace {

// The same text held twice: equal without comparing.
bool sameText(const QVariant &a, const QVariant &b)
{
    if (a.metaType().id() != QMetaType::QString || b.metaType().id() != QMetaType::QString)
        return false;
    const QString &x = *static_cast<const QString *>(a.constData());
    const QString &y = *static_cast<const QString *>(b.constData());
    return x.constData() == y.constData() && x.size() == y.size();
}

// The value as SQLite stores it bound into a column of `affinity`; false
// when it would convert it or compare it in a way not mirrored here.
// `checked`: a text already found fit to store.
bool storedAs(const QVariant &v, char affinity, StoredValue &out, bool checked = false)
{
    out = {};
    if (v.isNull())   // also a value of no type
        return true;
    const bool numeric = affinity == 'I' || affinity == 'N';
    // Read in place by type: a run stores millions of values.
    const void *data = v.constData();
    switch (const int type = v.metaType().id()) {
    case QMetaType::QString:
        out.kind = StoredValue::Text;
        out.text = static_cast<const QString *>(data);
        return affinity == 'T' && (checked || out.text->isValidUtf16());
    case QMetaType::Double:
        out.kind = StoredValue::Real;
        out.real = *static_cast<const double *>(data);
        return affinity == 'R';
    case QMetaType::Int:
        out.kind = StoredValue::Integer;
        out.integer = *static_cast<const int *>(data);
        return numeric;
    case QMetaType::LongLong:
        out.kind = StoredValue::Integer;
        out.integer = *static_cast<const qlonglong *>(data);
        return numeric;
    case QMetaType::Bool:
        out.kind = StoredValue::Integer;
        out.integer = *static_cast<const bool *>(data) ? 1 : 0;
        return numeric;
    case QMetaType::QDate: {
        const QDate &d = *static_cast<const QDate *>(data);
        if (!d.isValid())
            return true;
        // stored as its text, which orders as the day does within these years
        out.kind = StoredValue::Date;
        out.day = d.toJulianDay();
        return (affinity == 'N' || affinity == 'T') && d.year() >= 1 && d.year() <= 9999;
    }
    default:
        if (type == qMetaTypeId<Money>()) {
            out.kind = StoredValue::Integer;
            out.integer = static_cast<const Money *>(data)->units();
            return numeric;
        }
        if (!Variants::isIntegralType(type))
            return false;
        out.kind = StoredValue::Integer;
        out.integer = v.toLongLong();
        return numeric;
    }
}

// SQLite's comparison of two stored values of one column: nulls, then
// numbers, then texts; false when it cannot be told here.
bool compareStored(const StoredValue &a, const StoredValue &b, bool noCase, int &order)
{
    const auto rank = [](StoredValue::Kind k) { return k == StoredValue::Null ? 0 : (k == StoredValue::Integer || k == StoredValue::Real ? 1 : 2); };
    const int ra = rank(a.kind), rb = rank(b.kind);
    if (ra != rb) {
        order = ra < rb ? -1 : 1;
        return true;
    }
    if (a.kind == StoredValue::Integer && b.kind == StoredValue::Integer)
        order = a.integer == b.integer ? 0 : (a.integer < b.integer ? -1 : 1);
    else if (a.kind == StoredValue::Real && b.kind == StoredValue::Real)
        order = a.real == b.real ? 0 : (a.real < b.real ? -1 : 1);
    else if (ra == 1)
        return false;   // a whole number against a fraction: not needed here
    else if (a.kind == StoredValue::Text && b.kind == StoredValue::Text)
        order = compareTexts(*a.text, *b.text, noCase);
    else if (a.kind == StoredValue::Date && b.kind == StoredValue::Date)
        order = a.day == b.day ? 0 : (a.day < b.day ? -1 : 1);
    else
        return false;
    return true;
}

} // namespace

void MergedWorkRows::add(int merge, const QVariantList &row)
{
    if (!m_usable)
        return;
    const auto at = m_at.constFind(merge);
    if (at != m_at.constEnd()) {
        m_usable = fold(m_merges[size_t(*at)], row);
        return;
    }
    m_at.insert(merge, qsizetype(m_merges.size()));
    Merge m;
    m.number = merge;
    m.sums.resize(size_t(m_sumColumns.size()));
    m_usable = open(m, row);
    m_merges.push_back(std::move(m));
}

// A merge's first row: each value checked and kept as it is, the sums
// started.
bool MergedWorkRows::open(Merge &m, const QVariantList &row)
{
    m.row = row;
    size_t sum = 0;
    for (const Column &c : m_columns) {
        if (c.fold >= Fold::VoucherNo)
            continue;
        const QVariant &v = valueOf(c, row);
        if (c.fold == Fold::Sum) {
            if (!addToSum(m.sums[sum++], v, c.affinity))
                return false;
            continue;
        }
        StoredValue value;
        if (!storedAs(v, c.affinity, value))
            return false;
        // one spelling of the merge's own number
        if (c.fold == Fold::Key && (value.kind != StoredValue::Text || *value.text != QString::number(m.number)))
            return false;
    }
    return true;
}

// A later row of a merge: its sums added, and its value taken where it
// is the larger (the smaller), nulls aside. The merge's row is copied on
// the first value taken, the writer's row left as it was.
bool MergedWorkRows::fold(Merge &m, const QVariantList &row)
{
    size_t sum = 0;
    for (const Column &c : m_columns) {
        if (c.fold >= Fold::VoucherNo)
            continue;
        const QVariant &v = valueOf(c, row);
        if (c.fold == Fold::Sum) {
            if (!addToSum(m.sums[sum++], v, c.affinity))
                return false;
            continue;
        }
        if (c.source < 0)
            continue;   // the default, checked with the first row
        const QVariant &best = m.row.at(c.source);
        if (sameText(v, best))
            continue;
        StoredValue value, current;
        if (!storedAs(v, c.affinity, value))
            return false;
        if (value.kind == StoredValue::Null && c.fold != Fold::Key)
            continue;
        storedAs(best, c.affinity, current, true);
        if (c.fold == Fold::Key) {
            if (value.kind != StoredValue::Text || *value.text != *current.text)
                return false;
            continue;
        }
        int order = 0;
        if (current.kind != StoredValue::Null) {
            if (!compareStored(value, current, c.affinity == 'T', order))
                return false;
            if (c.fold == Fold::Largest ? order <= 0 : order >= 0)
                continue;
        }
        m.row[c.source] = v;
    }
    return true;
}

// As SQLite adds: the floating sum kept beside the exact one.
bool MergedWorkRows::addToSum(Sum &total, const QVariant &v, char affinity)
{
    StoredValue value;
    if (!storedAs(v, affinity, value))
        return false;
    if (value.kind == StoredValue::Null)
        return true;
    total.any = true;
    if (value.kind == StoredValue::Integer) {
        total.floating += double(value.integer);
        if (!total.approx && qAddOverflow(total.whole, value.integer, &total.whole))
            return false;
        total.money = total.money || v.metaType() == QMetaType::fromType<Money>();
        return true;
    }
    if (value.kind == StoredValue::Real) {
        total.floating += value.real;
        total.approx = true;
        return true;
    }
    return false;
}

bool MergedWorkRows::insert(EngineContext &ctx, const QHash<int, std::tuple<QString, int, QString>> &places) const
{
    if (!m_usable || m_merges.empty())
        return false;
    for (const Merge &m : m_merges)
        if (!places.contains(m.number))
            return false;
    // In the order of the work rows' index on the merge number, as the
    // engine's aggregate writes them.
    std::vector<std::pair<QByteArray, const Merge *>> ordered;
    ordered.reserve(m_merges.size());
    for (const Merge &m : m_merges)
        ordered.emplace_back(QByteArray::number(m.number), &m);
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    KdBulkInsert insert(ctx.db, ZDWork::Merged, m_names);
    for (const auto &[key, m] : ordered) {
        const auto &[number, inid, outId] = *places.constFind(m->number);
        QVariantList row;
        row.reserve(qsizetype(m_columns.size()));
        size_t sum = 0;
        for (const Column &c : m_columns) {
            switch (c.fold) {
            case Fold::VoucherNo:
                row << number;
                break;
            case Fold::LineNo:
                row << inid;
                break;
            case Fold::OutId:
                row << outId;
                break;
            case Fold::Sum: {
                const Sum &total = m->sums[sum++];
                if (!total.any)
                    row << QVariant();
                else if (total.approx)
                    row << total.floating;
                else
                    row << (total.money ? QVariant::fromValue(Money::fromUnits(total.whole)) : QVariant(total.whole));
                break;
            }
            default:
                row << valueOf(c, m->row);
            }
        }
        insert.AddRow(row);
    }
    insert.Finish();
    return true;
}

namespace {

// Merged lines joined with their voucher number, line number, padded
// document id and process number, each merge an element of `numbered`.
void insertNumberedMerges(EngineContext &ctx, const QJsonArray &numbered)
{
    const QString numbers = jsonRows(ctx, {{QStringLiteral("m"), QStringLiteral("citext")},
                                           {QStringLiteral("n"), QStringLiteral("text")},
                                           {QStringLiteral("i"), QStringLiteral("INTEGER")},
                                           {QStringLiteral("c"), QStringLiteral("text")},
                                           {QStringLiteral("p"), QStringLiteral("text")}});
    ctx.db.Execute(kMergedInsert.arg(ZDWork::stagingColumns().join(QLatin1Char(',')),
                                     mergedColumns({{QStringLiteral("coutno_id"), QStringLiteral("MAX(v.n)")},
                                                    {QStringLiteral("inid"), QStringLiteral("MAX(v.i)")},
                                                    {QStringLiteral("coutid"), QStringLiteral("MAX(v.c)")}}),
                                     QStringLiteral("MAX(v.p)"),
                                     // v leads: SQLite would read all of v once per work row
                                     numbers + QStringLiteral(" AS v CROSS JOIN Ap_ZDTmp1"))
                       + QStringLiteral(" AND cmergeno = v.m GROUP BY cmergeno"),
                   {jsonParameter(numbered), ZDWork::sessionId(ctx)});
}

} // namespace

bool MergeNumberedInMemory(EngineContext &ctx, const QList<NumberingLine> &lines, const MergedWorkRows *rows)
{
    const std::optional<QList<MergedLine>> merged = mergedInOrder(ctx, lines);
    if (!merged || merged->isEmpty())
        return false;
    QList<OrderedMerge> ordered;
    ordered.reserve(merged->size());
    for (const MergedLine &m : *merged) {
        const QString mergeNo = QString::number(m.merge);
        ordered.append({mergeNo, m.group, m.sign.text, m.outId.text, mergeNo});
    }
    const QList<VoucherPlace> places = drawVoucherNumbers(ctx, ordered);
    if (ctx.db.Engine() != SqlEngine::PostgreSQL) {
        if (rows) {
            QHash<int, std::tuple<QString, int, QString>> placed;
            placed.reserve(places.size());
            for (qsizetype i = 0; i < places.size(); ++i)
                placed.insert(merged->at(i).merge, {places.at(i).number, places.at(i).inid, places.at(i).outId});
            if (rows->insert(ctx, placed))
                return true;
        }
        insertPlacedMerges(ctx, places);
        return true;
    }
    QJsonArray numbered;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const VoucherPlace &p = places.at(i);
        numbered.append(QJsonArray{p.key.toString(), p.number, p.inid, p.outId, merged->at(i).procNo.text});
    }
    insertNumberedMerges(ctx, numbered);
    return true;
}

bool MergeNumberedByEngine(EngineContext &ctx)
{
    mergeIntoSecond(ctx);
    return numberVouchers(ctx);
}

bool MergeNumberedInOneWrite(EngineContext &ctx)
{
    // The merges in the order numberVouchers reads their merged lines:
    // each sort key is the merged line's own value.
    KdReader r = KeptQuery(ctx, QStringLiteral(
          "SELECT cmergeno, MAX(coutno_id) AS coutno_id, MAX(coutsign) AS coutsign, MAX(coutid) AS coutid"
          " FROM Ap_ZDTmp1 WHERE iSessionId = ? GROUP BY cmergeno"
          " ORDER BY CAST(MAX(coutno_id) AS INTEGER), MIN(cprocno) COLLATE NOCASE,"
          " CASE WHEN SUM(md) = 0 THEN 1 ELSE 0 END, MIN(iPos)"),
          {ZDWork::sessionId(ctx)});
    const QList<VoucherPlace> places = drawVoucherNumbers(ctx, readOrderedMerges(r, QStringLiteral("cmergeno")));
    if (places.isEmpty())
        return false;
    insertPlacedMerges(ctx, places);
    return true;
}

namespace {

void copyToStaging(EngineContext &ctx)
{
    const QString cols = ZDWork::stagingColumns().join(QLatin1Char(','));
    ctx.db.Execute(QStringLiteral("INSERT INTO VouchTmpTable (%1, iSessionId) SELECT %1, iSessionId FROM Ap_ZDTmp2"
                                  " WHERE iSessionId = ?")
                       .arg(cols),
                   {ZDWork::sessionId(ctx)});
}

} // namespace

bool BuildZDLines(EngineContext &ctx, clsZDList &requests)
{
    DropRepeatedRequests(requests);
    if (requests.Count() == 0)
        return false;
    const SessionContext &s = ctx.values();
    const QDate first = requests.item(1).dBillDate;
    int period = first.month();
    if (ctx.pubFun && ctx.pubFun->Periods().Count() > 0)
        period = ctx.pubFun->GetPeriod(first);
    const int year = s.dLoginDate.year();

    RunCache cache;
    tRunCache = &cache;
    struct Reset { ~Reset() { tRunCache = nullptr; } } reset;
    ctx.db.BeginTrans();
    try {
        ZDWork::clear(ctx);
        HeldLines held;
        int pos = 0;
        for (long i = 1; i <= requests.Count(); ++i) {
            if ((i - 1) % ReadAheadChunk == 0) {
                // What the next requests need, read for them all at once.
                tRunCache->rows.clear();
                QList<const clsZD *> chunk;
                for (long k = i; k <= requests.Count() && k < i + ReadAheadChunk; ++k)
                    chunk << &requests.item(k);
                ReadAheadRequests(ctx, chunk);
            }
            const clsZD &request = requests.item(i);
            clsFLList lines;
            if (!BuildVoucherLines(ctx, request, lines)) {
                ctx.db.RollbackTrans();
                return false;
            }
            for (long k = 1; k <= lines.Count(); ++k) {
                if (lines.item(k).isZero())
                    continue;
                held.push_back(holdLine(ctx, lines.item(k), request, ++pos));
            }
        }
        // The merge numbers go in with the rows; the engine draws them
        // afterwards only when the run has too many texts to rank.
        const QList<int> numbers = MergeNumbers(ctx, mergeLinesOf(held));
        QList<NumberingLine> numbering;
        numbering.reserve(numbers.size());
        LineInserts inserts(ctx, !numbers.isEmpty());
        std::optional<MergedWorkRows> mergedRows;
        if (!numbers.isEmpty() && ctx.db.Engine() == SqlEngine::SQLite)
            mergedRows.emplace(ctx, inserts.columns());
        for (qsizetype r = 0; !held.empty(); ++r) {
            QVariantList row = lineRow(ctx, held.front(), period, year);
            held.pop_front();
            if (!numbers.isEmpty()) {
                row << QString::number(numbers.at(r));
                numbering << numberingLineOf(row, numbers.at(r));
                if (mergedRows)
                    mergedRows->add(numbers.at(r), row);
            }
            inserts.add(row);
        }
        inserts.flush();
        if (numbers.isEmpty())
            assignMergeNumbers(ctx);
        // The run numbers its vouchers from the rows it holds, unless only
        // the engine's aggregate can tell their texts; SQLite then still
        // writes each merged line once, from the rows it held when it can.
        const bool numbered = (!numbering.isEmpty() && MergeNumberedInMemory(ctx, numbering, mergedRows ? &*mergedRows : nullptr))
            || (ctx.db.Engine() == SqlEngine::PostgreSQL ? MergeNumberedByEngine(ctx) : MergeNumberedInOneWrite(ctx));
        if (!numbered) {
            ctx.db.RollbackTrans();
            return false;
        }
        copyToStaging(ctx);
        ctx.db.CommitTrans();
    } catch (...) {
        ctx.db.RollbackTrans();
        throw;
    }
    return true;
}
