/*
 * Builds the multi-column ledger of one subject for one counterparty. GetDlzColumns must run
 * first: it fills m_columns, which every other member reads. FillDlzGrid takes each column's
 * opening from Ap_Detail and writes an opening line. It then streams the counterparty's voucher
 * lines on the columns' leaf subjects, puts each amount in the column FindDlzColumn picks, and
 * closes every period with a month-sum line and a cumulative line. Each row sent to the sink also
 * appends one flag to `unposted`, keeping the two in step.
 */
#include "reports/multicolumn.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "kit/kddatabase.h"
#include "reports/queryitems.h"
#include "reports/subjectsql.h"
#include "reports/threecolumn.h"
#include "kit/kdlike.h"

#include <QHash>

namespace {

using namespace SubjSql;

// Side 1 is receivables; any other value is payables. The flag filters both code.cOther and
// Ap_Detail.cFlag.
QString sideFlag(int side) { return side == 1 ? QStringLiteral("AR") : QStringLiteral("AP"); }

// A column sum: what the cells showed, empty below a cent.
QString sumText(Money m) { return m.abs() < Money::fromString(QStringLiteral("0.01")) ? QString() : m.toGroupedString(2); }

// An amount as the grid shows it, two decimals.
Money shown(Money m) { return Money::fromString(m.toGroupedString(2).remove(QLatin1Char(','))); }

// The amount, foreign amount and quantity of one side (debit or credit), summed together over a
// month or over the range.
struct Triple
{
    Money amount, foreign;
    double quantity = 0;
    void add(Money a, Money f, double q)
    {
        amount += a;
        foreign += f;
        quantity += q;
    }
};

// The free items a subject shows in the digest.
QHash<QString, QVector<bool>> defineFlags(const EngineContext &ctx, const QStringList &codes)
{
    // One query per code. A code with no row in `code` gets ten false flags, so none of its free
    // items join the digest.
    QHash<QString, QVector<bool>> flags;
    for (const QString &code : codes) {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM code WHERE ccode = ?"), {code});
        QVector<bool> f(10, false);
        if (r.Next())
            for (int i = 0; i < 10; ++i)
                f[i] = r.Bool(QStringLiteral("bcDefine%1").arg(i + 1));
        flags.insert(code, f);
    }
    return flags;
}

QString digestOf(const KdReader &r, const QVector<bool> &defines)
{
    // Pieces follow the digest in this order: settlement, cn_id, date, person, then the subject's
    // flagged free items. Each non-null piece is joined with an underscore; for example, "付款" with
    // settlement "01" gives "付款_01".
    QString digest = r.Text(QStringLiteral("cDigest"));
    const auto piece = [&](const QString &text) { digest += QLatin1Char('_') + text; };
    if (!r.IsNull(QStringLiteral("csettle")))
        piece(r.Text(QStringLiteral("csettle")));
    if (!r.IsNull(QStringLiteral("cn_id")))
        piece(r.Text(QStringLiteral("cn_id")));
    const QDate date = r.Date(QStringLiteral("dt_date"));
    if (date.isValid())
        piece(date.toString(QStringLiteral("yyyy.MM.dd")));
    if (!r.IsNull(QStringLiteral("cName")))
        piece(r.Text(QStringLiteral("cName")));
    for (int i = 0; i < 10; ++i) {
        const QString field = QStringLiteral("cDefine%1").arg(i + 1);
        if (defines.value(i) && !r.IsNull(field))
            piece(r.Text(field));
    }
    // A leading asterisk marks a line whose ibook is not 1; FillDlzGrid reads it to flag the row
    // as unposted.
    if (r.Int(QStringLiteral("ibook")) != 1)
        digest.prepend(QLatin1Char('*'));
    return digest;
}

QString voucherNumber(const KdReader &r)
{
    // For example, ino_id 12 gives "0012", and with csign "记" the result is "记-0012". Without
    // ino_id only the sign is returned.
    const QString number = r.IsNull(QStringLiteral("ino_id"))
        ? QString()
        : QStringLiteral("%1").arg(r.Int(QStringLiteral("ino_id")), 4, 10, QLatin1Char('0'));
    if (r.IsNull(QStringLiteral("csign")))
        return number;
    return number.isEmpty() ? r.Text(QStringLiteral("csign")) : r.Text(QStringLiteral("csign")) + QLatin1Char('-') + number;
}

} // namespace

// The shortest code length of each grade, in grade order, so index 0 is grade 1. FindDlzColumn
// cuts codes to these lengths to reach their ancestors.
QVector<int> SubjLevelLens(const EngineContext &ctx)
{
    QVector<int> lens;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT igrade, MIN(LENGTH(ccode)) AS len FROM code"
                                                  " WHERE igrade > 0 GROUP BY igrade ORDER BY igrade"));
         r.Next();)
        lens << r.Int(QStringLiteral("len"));
    return lens;
}

bool MultiColumnLedger::GetDlzColumns(int side, const QString &subject, bool bJeYe)
{
    // Cleared first, so an unknown subject or one without qualifying children leaves no columns.
    m_columns.clear();
    KdReader attr = m_ctx.db.Query(QStringLiteral("SELECT igrade, bproperty FROM code WHERE ccode = ?"), {subject});
    if (!attr.Next())
        return false;
    const int grade = attr.Int(QStringLiteral("igrade"));
    const bool debit = attr.Bool(QStringLiteral("bproperty"));
    // The columns are the codes one grade below the subject that carry the side's flag, in code
    // order. Each takes the next grid column from DlzCol::First, and all take the parent's
    // direction and the same bJeYe.
    for (KdReader r = m_ctx.db.Query(QStringLiteral("SELECT ccode, ccode_name FROM code WHERE ccode LIKE ? ESCAPE '!'"
                                                    " AND igrade = ? AND cOther = ? ORDER BY ccode"),
                                     {KdLikePrefix(subject), grade + 1, sideFlag(side)});
         r.Next();) {
        DlzColumn c;
        c.cCode = r.Text(QStringLiteral("ccode"));
        c.cName = r.Text(QStringLiteral("ccode_name"));
        c.iGridCol = DlzCol::First + int(m_columns.size());
        c.bDebit = debit;
        c.bJeYe = bJeYe;
        m_columns << c;
    }
    return !m_columns.isEmpty();
}

QStringList MultiColumnLedger::GetDlzLeafCodes() const
{
    QStringList leaves;
    for (const DlzColumn &c : m_columns)
        for (KdReader r = m_ctx.db.Query(QStringLiteral("SELECT ccode FROM code WHERE ccode LIKE ? ESCAPE '!' AND bend = 1"
                                                        " ORDER BY ccode"),
                                         {KdLikePrefix(c.cCode)});
             r.Next();)
            leaves << r.Text(QStringLiteral("ccode"));
    return leaves;
}

bool MultiColumnLedger::FindDlzColumn(const QString &code, bool debit, int &index, int &gridCol) const
{
    // The grade lengths are read from the database again on every call.
    const QVector<int> lens = SubjLevelLens(m_ctx);
    int level = -1;
    // The code's level is the deepest grade whose length equals the code's length. A code matching
    // no grade length finds no column.
    for (int i = int(lens.size()) - 1; i >= 0 && level < 0; --i)
        if (lens.at(i) == code.size())
            level = i;
    // Tries the code itself and then each shorter ancestor prefix, so the deepest ancestor that is
    // a column wins. For example, with lengths 4, 6 and 8, the code 11220101 tries 11220101,
    // 112201 and 1122.
    for (; level >= 0; --level) {
        const QString head = code.left(lens.at(level));
        for (int i = 0; i < m_columns.size(); ++i) {
            const DlzColumn &c = m_columns.at(i);
            // A bJeYe column only takes lines on its own side (debit for a debit column); other
            // columns take either side.
            if (c.cCode != head || (c.bJeYe && debit != c.bDebit))
                continue;
            index = i;
            gridCol = c.iGridCol;
            return true;
        }
    }
    return false;
}

ZzBalance MultiColumnLedger::GetDlzBeginBalance(const QString &code, int fromMonth, const QString &counterparty,
                                                bool yearSums) const
{
    QVariantList params;
    // Only rows before the from-month: the period sums come out 0 and the
    // closing is the opening.
    const QString sql = QStringLiteral("SELECT %1 FROM Ap_Detail t INNER JOIN code ON code.ccode = t.cCode"
                                       " WHERE t.iFlag < 5 AND t.cDwCode IS NOT NULL AND t.iSignSeq < ?"
                                       " AND t.cDwCode = ? AND t.cCode LIKE ? ESCAPE '!'")
                            .arg(valueList(m_ctx.values().cLocalExchName, params, fromMonth));
    // These follow in placeholder order: the period bound, the counterparty and the code prefix.
    params << fromMonth << counterparty << KdLikePrefix(code);
    ZzBalance b;
    KdReader r = m_ctx.db.Query(sql, params);
    // No row gives an all-zero balance.
    if (!r.Next())
        return b;
    const Money mbb = units(r, QStringLiteral("mbb"));
    // mBegin holds the size and cBeginDir the direction, while mEnd below stays signed.
    b.mBegin = mbb.abs();
    b.cBeginDir = debitDirection(mbb);
    b.mBegin_f = units(r, QStringLiteral("mbb_f"));
    b.nBegin_s = r.Double(QStringLiteral("nbb_s"));
    b.mDebit = units(r, QStringLiteral("mdd"));
    b.mCredit = units(r, QStringLiteral("mcc"));
    b.mDebit_f = units(r, QStringLiteral("mdd_f"));
    b.mCredit_f = units(r, QStringLiteral("mcc_f"));
    b.nDebit_s = r.Double(QStringLiteral("ndd_s"));
    b.nCredit_s = r.Double(QStringLiteral("ncc_s"));
    b.mEnd = mbb + b.mDebit - b.mCredit;
    b.cEndDir = mbb.isZero() ? QStringLiteral("平") : QStringLiteral("借");
    b.mEnd_f = b.mBegin_f + b.mDebit_f - b.mCredit_f;
    b.nEnd_s = b.nBegin_s + b.nDebit_s - b.nCredit_s;
    // FillDlzGrid asks for the year sums whenever fromMonth is not 1.
    if (yearSums) {
        b.mYearDebit = units(r, QStringLiteral("Sumd"));
        b.mYearCredit = units(r, QStringLiteral("Sumc"));
        b.mYearDebit_f = units(r, QStringLiteral("Sumd_f"));
        b.mYearCredit_f = units(r, QStringLiteral("Sumc_f"));
        b.nYearDebit_s = r.Double(QStringLiteral("Sumd_s"));
        b.nYearCredit_s = r.Double(QStringLiteral("Sumc_s"));
    }
    return b;
}

QStringList MultiColumnLedger::columnCaptions() const
{
    QStringList captions;
    for (const DlzColumn &c : m_columns)
        captions << c.cName + QLatin1Char('(') + c.cCode + QLatin1Char(')');
    return captions;
}

void MultiColumnLedger::FillDlzGrid(int side, bool includeUnposted, int fromMonth, int toMonth,
                                    const QString &counterparty, ReportSink &sink, QList<bool> &unposted) const
{
    sink.progress(QStringLiteral("正在准备相关数据，请稍候 ..."));
    const int n = int(m_columns.size());
    const QStringList leaves = GetDlzLeafCodes();
    const QHash<QString, QVector<bool>> defines = defineFlags(m_ctx, leaves);
    sink.progress(QStringLiteral("正在处理多栏账的期初余额 ..."));

    // Openings: each column's, signed debit positive, and on its own side.
    QVector<Money> columnOpening(n), monthSum(n), cumSum(n);
    Money opening;
    Triple cumDebit, cumCredit;
    bool anyColumnOpening = false;
    // A fromMonth of 0 skips the openings, leaving the total opening and every cumulative start at
    // zero.
    for (int i = 0; i < n && fromMonth != 0; ++i) {
        const DlzColumn &c = m_columns.at(i);
        const ZzBalance b = GetDlzBeginBalance(c.cCode, fromMonth, counterparty, fromMonth != 1);
        const Money signedOpening = b.signedOpening(fromMonth);
        opening += signedOpening;
        cumDebit.add(b.mYearDebit, b.mYearDebit_f, b.nYearDebit_s);
        cumCredit.add(b.mYearCredit, b.mYearCredit_f, b.nYearCredit_s);
        // Credit columns flip the sign so each column shows its opening positive on its own side.
        // The total opening keeps the sign it was summed with.
        columnOpening[i] = c.bDebit ? signedOpening : -signedOpening;
        anyColumnOpening = anyColumnOpening || !signedOpening.isZero();
        // A bJeYe column's cumulative starts at its own side's year sum; a balance column's starts
        // at its opening.
        cumSum[i] = c.bJeYe ? (c.bDebit ? b.mYearDebit : b.mYearCredit) : columnOpening[i];
    }
    // The first column stands for all of them, since GetDlzColumns gives every column the same
    // bJeYe.
    const bool balanceAnalysis = n > 0 && !m_columns.first().bJeYe;
    // Every row also pushes its flag into `unposted`, so row indices in the sink and the list
    // match.
    const auto addRow = [&](const QStringList &cells, bool green) {
        sink.addRow(cells.join(QLatin1Char('\t')));
        unposted << green;
    };
    // In balance analysis the line also shows when column openings cancel. For example, +100 and
    // −100 give a zero total but still print.
    if (!opening.isZero() || (balanceAnalysis && anyColumnOpening)) {
        QStringList cells{QString(), QString(), QString(),
                          fromMonth == 1 ? QStringLiteral("上年结转") : QStringLiteral("期初余额"), QString(), QString(),
                          debitDirection(opening), opening.abs().toGroupedOrBlank()};
        // Without balance analysis the opening line has no column cells.
        if (balanceAnalysis)
            for (const Money &m : std::as_const(columnOpening))
                cells << m.toGroupedOrBlank();
        addRow(cells, false);
    }

    // The voucher lines of the counterparty on the leaves.
    const QString flag = sideFlag(side);
    // Parameter order follows the placeholders: period bounds, side flag, counterparty, then the
    // leaves of the IN list.
    QVariantList params{fromMonth, toMonth, flag, counterparty};
    QStringList marks;
    for (const QString &leaf : leaves) {
        marks << QStringLiteral("?");
        params << leaf;
    }
    // With no leaves the IN list is NULL, which matches no line, so at most the opening line
    // appears.
    if (marks.isEmpty())
        marks << QStringLiteral("NULL");
    const QString sql = QStringLiteral(
        "SELECT a.cDwCode AS cDw, a.iSignSeq AS iperiod, a.cCode AS ccode, a.cexch_name, a.cDigest,"
        " a.dVouchDate AS dt_date, b.csign, a.cPerson AS cName, a.cSSCode AS csettle,"
        " a.iDAmount AS md, a.iDAmount_f AS md_f, a.iCAmount AS mc, a.iCAmount_f AS mc_f,"
        " a.iDAmount_s AS nd_s, a.iCAmount_s AS nc_s, a.cDefine1, a.cDefine2, a.cDefine3, a.cDefine4, a.cDefine5,"
        " a.cDefine6, a.cDefine7, a.cDefine8, a.cDefine9, a.cDefine10, b.dbill_date, b.ino_id, b.cn_id, b.ibook"
        " FROM Ap_Detail a INNER JOIN GL_accvouch b ON a.cPZID = b.coutno_id"
        " WHERE a.iSignSeq >= ? AND a.iSignSeq <= ? AND a.iFlag < 5 AND a.cFlag = ? AND a.cCode IS NOT NULL"
        " AND (b.iflag = 2 OR b.iflag IS NULL)%1 AND b.inid = 1 AND a.cDwCode = ? AND a.cCode IN (%2)"
        " ORDER BY b.dbill_date, a.iSignSeq, b.ino_id, a.Auto_ID")
                            .arg(includeUnposted ? QString() : QStringLiteral(" AND b.ibook = 1"),
                                 marks.join(QLatin1Char(',')));

    // `balance` runs across all lines from the opening. `monthBalance` is the balance after the
    // current month's last line.
    Money balance = opening, monthBalance, cumBalance = opening;
    Triple monthDebit, monthCredit;
    QString lastSubject;
    // Folds the month's totals into the cumulative ones, then writes the month-sum line and the
    // cumulative line.
    const auto closeMonth = [&](int period) {
        cumDebit.add(monthDebit.amount, monthDebit.foreign, monthDebit.quantity);
        cumCredit.add(monthCredit.amount, monthCredit.foreign, monthCredit.quantity);
        cumBalance = monthBalance;
        for (int i = 0; i < n; ++i)
            cumSum[i] += monthSum[i];
        const QString periodText = PeriodText(m_ctx, period - 1);
        QStringList month{QString(), periodText, QString(), ThreeColumn::GetMonthSumCaption(m_ctx, period),
                          monthDebit.amount.toGroupedOrBlank(), monthCredit.amount.toGroupedOrBlank(), debitDirection(monthBalance),
                          monthBalance.abs().toGroupedOrBlank()};
        for (const Money &m : std::as_const(monthSum))
            month << sumText(m);
        addRow(month, false);
        // The leaf test and the last posted period both use the subject of the last line read.
        const bool leaf = m_ctx.db.Scalar(QStringLiteral("SELECT bend FROM code WHERE ccode = ?"), {lastSubject}).toBool();
        const int lastPost = GetMaxPostPeriod(m_ctx, lastSubject, counterparty);
        QStringList cum{QString(), periodText, QString(), ThreeColumn::GetYearSumCaption(m_ctx, period, lastPost, leaf),
                        cumDebit.amount.toGroupedOrBlank(), cumCredit.amount.toGroupedOrBlank(), debitDirection(cumBalance),
                        cumBalance.abs().toGroupedOrBlank()};
        for (const Money &m : std::as_const(cumSum))
            cum << sumText(m);
        addRow(cum, false);
    };

    int period = -1;
    for (KdReader r = m_ctx.db.Query(sql, params); r.Next();) {
        const int rowPeriod = r.Int(QStringLiteral("iperiod"));
        // A line of a different period than the previous one closes the previous month before this
        // line is handled.
        if (period >= 0 && rowPeriod != period) {
            closeMonth(period);
            // A stop keeps the months shown so far.
            if (sink.stopRequested()) {
                sink.progress(QString());
                return;
            }
            // Only the month totals reset here; `balance` carries on.
            monthDebit = monthCredit = Triple();
            monthBalance = Money();
            monthSum.fill(Money());
        }
        period = rowPeriod;
        const QString subject = r.Text(QStringLiteral("ccode"));
        lastSubject = subject;
        const Money md = r.Amount(QStringLiteral("md"));
        const Money mc = r.Amount(QStringLiteral("mc"));
        sink.progress(QStringLiteral("正在处理( 科目:%1%2%3 )的第 %4 号凭证")
                          .arg(subject, flag == QLatin1String("AR") ? QStringLiteral(" 客户:") : QStringLiteral(" 供应商:"),
                               counterparty, voucherNumber(r)));
        balance += md - mc;
        const QString digest = digestOf(r, defines.value(subject));
        const QDate date = r.Date(QStringLiteral("dbill_date"));
        QStringList cells{QString(), ShownDateText(date),
                          voucherNumber(r), digest, md.toGroupedOrBlank(), mc.toGroupedOrBlank(), debitDirection(balance),
                          balance.abs().toGroupedOrBlank()};
        for (int i = 0; i < n; ++i)
            cells << QString();
        // A line whose subject maps to no column keeps its column cells blank but still counts in
        // the debit, credit and balance.
        int index = -1, gridCol = 0;
        if (FindDlzColumn(subject, !md.isZero(), index, gridCol)) {
            const DlzColumn &c = m_columns.at(index);
            // On its own side the amount shows as it is. On the other side a balance column shows
            // it negated and a bJeYe column leaves it blank. For example, a credit of 50 on a
            // debit balance column shows −50.
            const bool ownSide = (!md.isZero() && c.bDebit) || (!mc.isZero() && !c.bDebit);
            // When both amounts are non-zero, the debit is taken.
            const Money line = md.isZero() ? mc : md;
            Money value;
            if (ownSide)
                value = line;
            else if (!c.bJeYe)
                value = -line;
            if (!value.isZero()) {
                cells[gridCol] = value.toGroupedOrBlank();
                monthSum[index] += shown(value);
            }
        }
        // The row is flagged as unposted when its digest starts with the asterisk that digestOf
        // adds.
        addRow(cells, digest.startsWith(QLatin1Char('*')));
        monthDebit.add(md, r.Amount(QStringLiteral("md_f")), r.Double(QStringLiteral("nd_s")));
        monthCredit.add(mc, r.Amount(QStringLiteral("mc_f")), r.Double(QStringLiteral("nc_s")));
        monthBalance = balance;
    }
    // Closes the last month; with no lines no month rows are written.
    if (period >= 0)
        closeMonth(period);
    sink.progress(QString());
}
