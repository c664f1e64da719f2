/*
 * Lays out the printed ledger book and plans its pages. The position of a format in kFormats is
 * the index that the width, stationery, template and page-row functions all switch on. The layout
 * builders set widths, alignments, captions and bands, then formatWidths hides the columns the
 * format does not use. PlanPages works on the laid-out rows and decides which of them print and
 * from which page number.
 */
#include "reports/ledgerbook.h"

#include <cmath>

namespace LedgerBook {

namespace {

// Index 0 amount, 1 foreign amount, 2 quantity amount, 3 quantity foreign.
const QStringList kFormats{QStringLiteral("金额式"), QStringLiteral("外币金额式"), QStringLiteral("数量金额式"),
                           QStringLiteral("数量外币式")};

} // namespace

ColWidths InitLedgerColWidths(const ZzBookOptions &o)
{
    // The order matches ColWidths' fields. For example, 14 amount digits give 1260 twips and 20
    // digest characters give 3600.
    return {90 * o.iAmountDigits, 180 * o.iDigestChars, 90 * o.iRateDigits,
            90 * o.iForeignDigits, 90 * o.iQtyDigits,   90 * o.iPriceDigits};
}

namespace {

// Bands and captions the three-column layouts share: the ledger line keeps
// the rate in cell 9 and the price in cell 10, each printed under its own
// caption.
void threeColumnCaptions(Layout &l, bool customers, int year)
{
    l.captions = {QStringLiteral("月"), QStringLiteral("日"), QStringLiteral("编码"), QStringLiteral("名称"),
                  QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("凭证号数"), QString(),
                  QStringLiteral("摘要"), QStringLiteral("汇率"), QStringLiteral("单价")};
    // The three groups after cells 0–10 make cells 11–19: debit 11–13, credit 14–16, balance
    // 17–19.
    for (int g = 0; g < 3; ++g)
        l.captions << QStringLiteral("数量") << QStringLiteral("外币") << QStringLiteral("金额");
    // Inserting the direction at 17 moves the balance group to 18–20. That gives 21 captions,
    // matching the 21 widths and the bands.
    l.captions.insert(17, QStringLiteral("方向"));
    l.bands = {{0, 1, QString::number(year) + QStringLiteral("年")},
               {2, 3, QStringLiteral("科目")},
               {4, 5, customers ? QStringLiteral("客户") : QStringLiteral("供应商")},
               {6, 6, QStringLiteral("凭证号数")},
               {7, 7, QString()},
               {8, 8, QStringLiteral("摘要")},
               {9, 9, QStringLiteral("汇率")},
               {10, 10, QStringLiteral("单价")},
               {11, 13, QStringLiteral("借方")},
               {14, 16, QStringLiteral("贷方")},
               {17, 17, QStringLiteral("方向")},
               {18, 20, QStringLiteral("余额")}};
}

// Widths of the format columns; false for an unknown format.
bool formatWidths(Layout &l, const QString &format, int qty, int foreignW, int amount)
{
    const int f = int(kFormats.indexOf(format));
    if (f < 0)
        return false;
    // For example, 数量外币式 (3) is both quantity and foreign, 外币金额式 (1) is foreign only, and 金额式 (0)
    // is neither.
    const bool quantity = f >= 2, foreign = f == 1 || f == 3;
    for (int col : {11, 14, 18})
        l.widths[col] = quantity ? qty : 0;
    for (int col : {12, 15, 19})
        l.widths[col] = foreign ? foreignW : 0;
    for (int col : {13, 16, 20})
        l.widths[col] = amount;
    if (!foreign)
        l.widths[9] = 0;     // rate
    if (!quantity)
        l.widths[10] = 0;    // unit price
    return true;
}

} // namespace

Layout InitZbPrnGrid2(bool customers, int year, const QString &format)
{
    Layout l;
    l.widths = {400, 400, 0, 0, 0, 0, 2000, 0, 1200, 1500, 1500, 0, 0, 0, 0, 0, 0, 260, 0, 0, 0};
    l.alignments = {1, 1, 1, 1, 1, 1, 1, 1, 1, 7, 7, 7, 7, 7, 7, 7, 7, 4, 7, 7, 7};
    threeColumnCaptions(l, customers, year);
    // The older layout puts the digest before the voucher number.
    l.captions[6] = l.bands[3].caption = QStringLiteral("摘要");
    l.captions[8] = l.bands[5].caption = QStringLiteral("凭证号数");
    // With an unknown format the format columns keep the zero widths set above, and rate and price
    // stay at 1500.
    formatWidths(l, format, 2000, 2000, 2000);
    return l;
}

Layout InitDlzPrnGrid(const QStringList &captions)
{
    Layout l;
    l.captions = {QStringLiteral("日期"), QStringLiteral("日期"), QStringLiteral("凭证号数"), QStringLiteral("摘要"),
                  QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("方向"), QStringLiteral("余额")};
    l.widths = {0, 1000, 1000, 2000, 2000, 2000, 260, 2000};
    l.alignments = {1, 1, 1, 1, 7, 7, 4, 7};
    for (const QString &caption : captions) {
        l.captions << caption;
        l.widths << 2000;
        l.alignments << 7;
    }
    for (int col = 0; col < l.captions.size(); ++col)
        l.bands.append({col, col, l.captions.at(col)});
    const int cols = int(l.captions.size());
    // Added after the loop, so `cols` already counts the subject columns appended from `captions`.
    l.bands.append({cols, cols + 1, QString()});
    return l;
}

bool SplitAtFirst(const QString &text, const QString &separator, QString &left, QString &right)
{
    // An empty separator is treated as not found.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0)
        return false;
    left = text.left(at);
    right = text.mid(at + 1);
    return true;
}

Layout InitZbPrnGrid(const ZzBookOptions &options, bool customers, int year, const QString &format)
{
    const ColWidths w = InitLedgerColWidths(options);
    Layout l;
    // Only digest, rate and price come from the book options here; the format columns are sized by
    // formatWidths.
    l.widths = {340, 340, 0, 0, 0, 0, 850, 0, w.digest, w.rate, w.price, 0, 0, 0, 0, 0, 0, 300, 0, 0, 0};
    l.alignments = {1, 1, 1, 1, 1, 1, 1, 1, 1, 7, 7, 7, 7, 7, 7, 7, 7, 4, 7, 7, 7};
    threeColumnCaptions(l, customers, year);
    formatWidths(l, format, w.qty, w.foreign, w.amount);
    return l;
}

int BookFormatNumber(const QString &kind, const QString &format)
{
    static const QStringList kinds{QStringLiteral("GLMxz"),   QStringLiteral("GLRjz"),   QStringLiteral("GLSl"),
                                   QStringLiteral("GLYeb"),   QStringLiteral("GLBmMxz"), QStringLiteral("GLXmMxz"),
                                   QStringLiteral("GLGrMxz"), QStringLiteral("GLCuMxz"), QStringLiteral("GLVeMxz")};
    // first[k] is the first of three consecutive numbers for kind k. The GLDl kinds use 18–20
    // outside this scheme.
    static const int first[] = {1, 4, 7, 10, 21, 24, 27, 30, 33};
    if (kind == QLatin1String("GLDlZ"))
        return 18;
    if (kind == QLatin1String("GLDlF"))
        return 19;
    if (kind == QLatin1String("GLDlQ"))
        return 20;
    const int k = int(kinds.indexOf(kind));
    const int f = int(kFormats.indexOf(format));
    // 数量外币式 has no number of its own, so it gives 0, as an unknown kind or format does.
    if (k < 0 || f < 0 || f > 2)
        return 0;
    // 金额式, 外币金额式, 数量金额式 in that order.
    return first[k] + f;
}

QString BookTemplateName(const QString &kind, const QString &format)
{
    static const QStringList own{QStringLiteral("GLXs"), QStringLiteral("GLRbb"), QStringLiteral("GLRbd")};
    if (own.contains(kind))
        return kind;
    // These kinds are matched case-insensitively, unlike the exact matches in BookFormatNumber.
    if (kind.compare(QLatin1String("GLDLZ"), Qt::CaseInsensitive) == 0
        || kind.compare(QLatin1String("GLDLF"), Qt::CaseInsensitive) == 0
        || kind.compare(QLatin1String("GLDLQ"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("GLDL");
    static const QStringList suffixes{QStringLiteral("Je"), QStringLiteral("Wb"), QStringLiteral("Sl"),
                                      QStringLiteral("SlWb")};
    const int f = int(kFormats.indexOf(format));
    // For example, GLMxz with 外币金额式 gives GLMxzWb; an unknown format returns the kind unchanged.
    return f < 0 ? kind : kind + suffixes.at(f);
}

QList<long> SplitNumList(int n, const QString &text)
{
    QList<long> values(n, 0);
    QString rest = text;
    for (int i = 0; i < n && !rest.isEmpty(); ++i) {
        const int comma = int(rest.indexOf(QLatin1Char(',')));
        const QString part = comma < 0 ? rest : rest.left(comma);
        // Each piece is trimmed, parsed as a double and rounded to the nearest whole number; a
        // piece that does not parse gives 0. For example, "12.6, 3,x" with n 4 gives 13, 3, 0, 0.
        values[i] = long(std::lround(part.trimmed().toDouble()));
        if (comma < 0)
            break;
        rest = rest.mid(comma + 1);
    }
    return values;
}

int GetStationeryKind(const QString &optionText)
{
    static const QStringList kinds{QStringLiteral("《帐簿套打格式》"), QStringLiteral("Tessan7.0连续套打"),
                                   QStringLiteral("Tessan7.0非连续套打"), QStringLiteral("上海连续套打"),
                                   QStringLiteral("上海非连续套打")};
    const int k = int(kinds.indexOf(optionText));
    // The list position is the kind, 0 to 4.
    return k < 0 ? 5 : k;
}

int PageRows(const ZzBookOptions &o, const QString &format)
{
    switch (kFormats.indexOf(format)) {
    case 1: return o.iPageRowsForeign;
    case 2: return o.iPageRowsQty;
    case 3: return o.iPageRowsQtyForeign;
    // 金额式 and any unknown format both take the amount format's rows.
    default: return o.iPageRowsAmount;
    }
}

PagePlan PlanPages(const QStringList &voucherKeys, int pageRows, int firstMonth, bool continuous, bool printLastPage)
{
    PagePlan plan;
    const int rows = int(voucherKeys.size());
    plan.endRow = rows;
    // With no rows or a non-positive page size, every row prints from page 1 and nothing is cut.
    if (pageRows <= 0 || rows == 0)
        return plan;
    if (continuous) {
        int first = -1;
        for (int r = 0; r < rows && first < 0; ++r) {
            const QStringList parts = voucherKeys.at(r).split(QLatin1Char(','));
            // parts[1] is the period of a voucher key; the blank keys of non-voucher lines are
            // skipped.
            if (!voucherKeys.at(r).trimmed().isEmpty() && parts.size() > 1 && parts.at(1).toInt() >= firstMonth)
                first = r;
        }
        // No voucher at or after firstMonth: endRow is set to firstRow (0), so the plan is empty.
        if (first < 0) {
            plan.endRow = plan.firstRow;
            return plan;
        }
        // For example, with 30 rows a page and the first voucher at row 65, before is 2, so
        // printing starts at row 60 on page 3.
        const int before = first / pageRows;
        plan.firstRow = before * pageRows;
        plan.startPage = before + 1;
    }
    // For example, 95 rows of 30 a page give endRow 90, holding back the 5-row last page.
    if (!printLastPage && rows % pageRows != 0) {
        plan.lastPageCut = true;
        plan.endRow = rows - rows % pageRows;
    }
    return plan;
}

} // namespace LedgerBook
