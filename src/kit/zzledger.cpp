/*
 * Reads and saves general-ledger options as text rows in AccInformation, and builds the ledgers'
 * print layout, total captions and balances. The integer and flag options fall back to their
 * struct defaults when a stored value is missing or not a number. Print settings are kept as one
 * comma-joined text of six parts under a per-template name. LayBookPages pages rows already built
 * and carries sums and balances across page breaks. SubjBalance adds GL_accass openings and
 * GL_accvouch lines into a ZzBalance.
 */
#include "kit/zzledger.h"

#include "kit/kddatabase.h"
#include "kit/kdlike.h"

#include <algorithm>

Money ZzBalance::signedOpening(int fromMonth) const
{
    // From month 1 the year's opening applies; later, the closing computed for the month stands
    // in. A credit ("贷") opening of 100 gives -100; a "平" one gives zero either way.
    const bool begin = fromMonth == 1;
    const QString dir = begin ? cBeginDir : cEndDir;
    const Money value = begin ? mBegin : mEnd;
    return dir == QStringLiteral("借") ? value : -value;
}

namespace ZzLedger {

namespace {

const QString kGL = QStringLiteral("GL");

int intOption(KdDatabase &db, const QString &name, int fallback)
{
    bool ok = false;
    const int value = GetOption(db, kGL, name).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool flagOption(KdDatabase &db, const QString &name, bool fallback)
{
    const QString text = GetOption(db, kGL, name).trimmed();
    if (text.isEmpty())
        return fallback;
    // Anything other than "true" in any case or "1" reads as false, including the "False"
    // SaveBookOptions writes.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// Every digit-count and page-row option by its name, for reading and saving.
struct IntField
{
    const char *name;
    int ZzBookOptions::*field;
};
// Reading and saving both loop over this one table, so a field listed here is read and saved under
// the same name.
const IntField kBookInts[] = {
    {"iAmountDigits", &ZzBookOptions::iAmountDigits},   {"iDigestChars", &ZzBookOptions::iDigestChars},
    {"iRateDigits", &ZzBookOptions::iRateDigits},       {"iForeignDigits", &ZzBookOptions::iForeignDigits},
    {"iQtyDigits", &ZzBookOptions::iQtyDigits},         {"iPriceDigits", &ZzBookOptions::iPriceDigits},
    {"iPageRowsAmount", &ZzBookOptions::iPageRowsAmount}, {"iPageRowsForeign", &ZzBookOptions::iPageRowsForeign},
    {"iPageRowsQty", &ZzBookOptions::iPageRowsQty},     {"iPageRowsQtyForeign", &ZzBookOptions::iPageRowsQtyForeign},
};

QString prnSetName(const QString &templateName) { return QStringLiteral("PrnSet_") + templateName; }

bool isSumLine(const QStringList &row, int keyCol) { return !row.value(keyCol).trimmed().isEmpty(); }

bool isMonthEnd(const QStringList &row, int digestCol)
{
    const QString digest = row.value(digestCol).trimmed();
    return digest.startsWith(QStringLiteral("本月合计")) || digest.startsWith(QStringLiteral("当前合计"));
}

} // namespace

QString GetOption(KdDatabase &db, const QString &system, const QString &name)
{
    return db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cName = ?"),
                     {system, name})
        .toString();
}

void SetOption(KdDatabase &db, const QString &system, const QString &name, const QString &value)
{
    KdTransaction tx(db);
    // Updates an existing row, and inserts one only when no row matched.
    if (db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cName = ?"),
                   {value, system, name})
        == 0)
        db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cName, cValue) VALUES (?, ?, ?)"),
                   {system, name, value});
    tx.commit();
}

ZzLedgerStyle ReadLedgerStyle(KdDatabase &db)
{
    ZzLedgerStyle s;
    const QString head = GetOption(db, kGL, QStringLiteral("cHeadFont")).trimmed();
    const QString body = GetOption(db, kGL, QStringLiteral("cBodyFont")).trimmed();
    if (!head.isEmpty())
        s.cHeadFont = head;
    if (!body.isEmpty())
        s.cBodyFont = body;
    s.iHeadFontSize = intOption(db, QStringLiteral("iHeadFontSize"), s.iHeadFontSize);
    s.iHeadHeight = intOption(db, QStringLiteral("iHeadHeight"), s.iHeadHeight);
    s.iBodyFontSize = intOption(db, QStringLiteral("iBodyFontSize"), s.iBodyFontSize);
    s.iRowHeight = intOption(db, QStringLiteral("iRowHeight"), s.iRowHeight);
    return s;
}

ZzBookOptions ReadBookOptions(KdDatabase &db)
{
    ZzBookOptions o;
    for (const IntField &f : kBookInts)
        o.*f.field = intOption(db, QLatin1String(f.name), o.*f.field);
    o.bContinuous = flagOption(db, QStringLiteral("bContinuous"), o.bContinuous);
    o.bStationery = flagOption(db, QStringLiteral("bStationery"), o.bStationery);
    return o;
}

void SaveBookOptions(KdDatabase &db, const ZzBookOptions &o)
{
    KdTransaction tx(db);
    for (const IntField &f : kBookInts)
        SetOption(db, kGL, QLatin1String(f.name), QString::number(o.*f.field));
    SetOption(db, kGL, QStringLiteral("bContinuous"), o.bContinuous ? QStringLiteral("True") : QStringLiteral("False"));
    SetOption(db, kGL, QStringLiteral("bStationery"), o.bStationery ? QStringLiteral("True") : QStringLiteral("False"));
    tx.commit();
}

QStringList GetPrnSet(KdDatabase &db, const QString &templateName)
{
    QStringList setting = GetOption(db, kGL, prnSetName(templateName)).split(QLatin1Char(','));
    // A missing option splits into one empty part, so it also yields six empty texts.
    if (setting.size() != 6)
        setting = QStringList(6, QString());
    return setting;
}

void SavePrnSet(KdDatabase &db, const QString &templateName, const QStringList &setting)
{
    // Cut or padded to exactly six parts, so GetPrnSet reads it back.
    QStringList six = setting.mid(0, 6);
    while (six.size() < 6)
        six << QString();
    SetOption(db, kGL, prnSetName(templateName), six.join(QLatin1Char(',')));
}

void LayBookPages(QList<QStringList> &rows, int pageRows, const QList<int> &sumCols, const QList<int> &balCols,
                  int digestCol, int keyCol)
{
    // A page needs room for its carried lines and one line of its own.
    if (pageRows < 3 || rows.size() <= pageRows)
        return;
    // Carried lines are as wide as the widest row, so every sum and balance column has a cell.
    const int cols = int(std::max_element(rows.cbegin(), rows.cend(), [](const QStringList &a, const QStringList &b) {
                             return a.size() < b.size();
                         })->size());
    QList<QStringList> laid;
    QVector<Money> sums(sumCols.size());
    QStringList balance;
    auto carried = [&](const QString &digest) {
        QStringList line(cols, QString());
        line[digestCol] = digest;
        for (int i = 0; i < sumCols.size(); ++i)
            line[sumCols.at(i)] = sums.at(i).isZero() ? QString() : sums.at(i).toGroupedString(2);
        for (int i = 0; i < balCols.size(); ++i)
            line[balCols.at(i)] = balance.value(i);
        return line;
    };
    int next = 0;
    while (next < rows.size()) {
        const bool first = laid.isEmpty();
        if (!first)
            laid << carried(QStringLiteral("承前页"));
        // Every page but the first gives one row to its 承前页 line. A page that is not last also
        // keeps a row for 过次页. With ten rows and four a page, pages take 3, 2, 2 and 3 rows, each
        // page four rows long.
        const int room = pageRows - (first ? 0 : 1);
        const int left = int(rows.size()) - next;
        // The last page holds the rest; others keep a line for 过次页.
        const int take = left <= room ? left : room - 1;
        for (int i = 0; i < take; ++i, ++next) {
            const QStringList &row = rows.at(next);
            laid << row;
            if (isSumLine(row, keyCol)) {
                for (int c = 0; c < sumCols.size(); ++c)
                    sums[c] += Money::fromString(row.value(sumCols.at(c)).remove(QLatin1Char(',')));
            }
            // A row with either of the first two balance cells filled becomes the balance carried;
            // rows with both blank leave the previous balance.
            if (!row.value(balCols.value(0)).trimmed().isEmpty() || !row.value(balCols.value(1)).trimmed().isEmpty()) {
                balance.clear();
                for (int c : balCols)
                    balance << row.value(c);
            }
            // A month-end total line resets the sums after it is laid, so the next page carries
            // only the new month.
            if (isMonthEnd(row, digestCol))
                std::fill(sums.begin(), sums.end(), Money());
        }
        if (next < rows.size())
            laid << carried(QStringLiteral("过次页"));
    }
    rows = laid;
}

QString MonthSumLabel(int period, int lastClosed)
{
    // 13 means no period is closed, so every period reads as open.
    const int closed = lastClosed == 13 ? 0 : lastClosed;
    // With lastClosed 3, period 4 is open and reads 当前合计, and period 3 reads 本月合计; period 0 is
    // always open.
    return period == 0 || period > closed ? QStringLiteral("当前合计") : QStringLiteral("本月合计");
}

QString CumSumLabel(int period, int lastClosed, int lastMonth, bool leaf)
{
    const int closed = lastClosed == 13 ? 0 : lastClosed;
    if (period == 0 || period > closed)
        return QStringLiteral("当前累计");
    // A leaf's closed period is the year's end only at the ledger's last month; for other
    // subjects, only at the last closed period. With lastClosed 5 and a non-leaf, period 5 gives
    // 本年累计 and period 4 gives "累    计".
    const bool yearEnd = leaf ? period == lastMonth : period == closed;
    return yearEnd ? QStringLiteral("本年累计") : QStringLiteral("累    计");
}

ZzBalance SubjBalance(KdDatabase &db, bool customers, const QString &subject, int month, const QString &counterparty,
                      bool yearSums, bool includeUnposted)
{
    // The counterparty column is one of two fixed names, never user text.
    const QString column = customers ? QStringLiteral("ccus_id") : QStringLiteral("csup_id");
    // Matches the subject itself and, through the escaped LIKE prefix, its child subjects, for the
    // one counterparty.
    const QVariantList key{subject, KdLikePrefix(subject), counterparty};
    Money opening, openingF;
    double openingS = 0;
    {
        KdReader r = db.Query(QStringLiteral("SELECT SUM(mb) AS mb, SUM(mb_f) AS mb_f, SUM(nb_s) AS nb_s FROM GL_accass"
                                             " WHERE (ccode = ? OR ccode LIKE ? ESCAPE '!') AND %1 = ? AND iperiod = 1")
                                  .arg(column),
                              key);
        if (r.Next()) {
            opening = r.Amount(QStringLiteral("mb"));
            openingF = r.Amount(QStringLiteral("mb_f"));
            openingS = r.Double(QStringLiteral("nb_s"));
        }
    }
    ZzBalance b;
    QString sql = QStringLiteral("SELECT iperiod, SUM(md) AS md, SUM(mc) AS mc, SUM(md_f) AS md_f, SUM(mc_f) AS mc_f,"
                                 " SUM(nd_s) AS nd_s, SUM(nc_s) AS nc_s FROM GL_accvouch"
                                 " WHERE (ccode = ? OR ccode LIKE ? ESCAPE '!') AND %1 = ? AND iperiod <= ?"
                                 " AND (iflag IS NULL OR iflag <> 1)")
                      .arg(column);
    if (!includeUnposted)
        sql += QStringLiteral(" AND ibook = 1");
    sql += QStringLiteral(" GROUP BY iperiod");
    QVariantList params = key;
    params << month;
    for (KdReader r = db.Query(sql, params); r.Next();) {
        const int period = int(r.Long(QStringLiteral("iperiod")));
        const Money md = r.Amount(QStringLiteral("md")), mc = r.Amount(QStringLiteral("mc"));
        const Money mdF = r.Amount(QStringLiteral("md_f")), mcF = r.Amount(QStringLiteral("mc_f"));
        const double ndS = r.Double(QStringLiteral("nd_s")), ncS = r.Double(QStringLiteral("nc_s"));
        // The query stops at `month`, so every period from `month` on here is `month` itself. With
        // month 3, a debit of 100 in period 1 goes to the opening and one of 40 in period 3 to
        // mDebit.
        if (period < month) {
            opening += md - mc;
            openingF += mdF - mcF;
            openingS += ndS - ncS;
        } else {
            b.mDebit += md, b.mCredit += mc, b.mDebit_f += mdF, b.mCredit_f += mcF;
            b.nDebit_s += ndS, b.nCredit_s += ncS;
        }
        // The year sums take every period up to and including the month, 140 in that example.
        if (yearSums) {
            b.mYearDebit += md, b.mYearCredit += mc, b.mYearDebit_f += mdF, b.mYearCredit_f += mcF;
            b.nYearDebit_s += ndS, b.nYearCredit_s += ncS;
        }
    }
    b.cBeginDir = opening > Money() ? QStringLiteral("借") : opening < Money() ? QStringLiteral("贷") : QStringLiteral("平");
    // The amount opening is kept unsigned with its direction, while the foreign and quantity
    // openings stay signed.
    b.mBegin = opening.abs();
    b.mBegin_f = openingF;
    b.nBegin_s = openingS;
    // Uses the signed opening, not mBegin, so a credit opening lowers the closing.
    b.mEnd = opening + b.mDebit - b.mCredit;
    // The closing is signed debit positive: "借" reads it as it stands.
    b.cEndDir = b.mEnd.isZero() ? QStringLiteral("平") : QStringLiteral("借");
    b.mEnd_f = openingF + b.mDebit_f - b.mCredit_f;
    b.nEnd_s = openingS + b.nDebit_s - b.nCredit_s;
    return b;
}

} // namespace ZzLedger
