/*
 * Turns the query dialog's typed conditions into one parameterised SELECT over the side's note
 * view. BuildNoteQuery appends a clause and its bound value for each given field, and resolves
 * names to codes through the archive lookups. It returns a refusal with a focus field as soon as a
 * department or a pair of bounds fails. Note numbers compare by value when every given bound is
 * digits only, through CompareNoteNumbers for the check and appendNumberBound for the SQL, so the
 * two agree.
 */
#include "notes/notequery.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/money.h"

#include <QRegularExpression>

namespace Notes {

namespace {

bool digitsOnly(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Keeps at least one character, so "000" becomes "0" and "007" becomes "7".
QString withoutLeadingZeros(const QString &digits)
{
    int i = 0;
    while (i < digits.size() - 1 && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

// The number a text starts with: reading stops at the first character that
// cannot belong to it ("1,500" reads 1).
QString leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]*(\\.[0-9]*)?"));
    // Example: " -12.5kg" reads "-12.5". A text that starts with a letter matches only the empty
    // prefix and reads "0", as do a lone sign or dot.
    const QString n = number.match(text.trimmed()).captured(0);
    return n.isEmpty() || n == QLatin1String("+") || n == QLatin1String("-") || n == QLatin1String(".")
               ? QStringLiteral("0")
               : n;
}

// One range of the statement: the column, how a typed bound is bound, and
// its refusal when the bounds are the wrong way round.
struct Range
{
    QString column, from, to;
    enum Kind { Amount, Rate, Date } kind;
    QString message;
    FindField focus;
};

// Binds the bound in the column's own type: amounts as Money, rates as double, dates through
// TypedDate.
QVariant boundValue(const Range &r, const QString &text)
{
    switch (r.kind) {
    case Range::Amount:
        return QVariant::fromValue(Money::fromString(leadingNumber(text)));
    case Range::Rate:
        return leadingNumber(text).toDouble();
    case Range::Date:
        return TypedDate(text);
    }
    return {};
}

bool wrongWayRound(const Range &r)
{
    // Compares the bounds in the same form boundValue binds them, so a pair accepted here also
    // binds in order.
    if (r.kind == Range::Date)
        return TypedDate(r.from) > TypedDate(r.to);
    if (r.kind == Range::Rate)
        return leadingNumber(r.to).toDouble() < leadingNumber(r.from).toDouble();
    return Money::fromString(leadingNumber(r.to)) < Money::fromString(leadingNumber(r.from));
}

// A note number at or beyond a bound in reading order: numbers of digits
// only by their value, so that "99" to "100" lists 99 and 100.
void appendNumberBound(NoteStatement &out, const QString &bound, bool lower, bool natural)
{
    const QString op = lower ? QStringLiteral(">") : QStringLiteral("<");
    if (!natural) {
        out.sql += QStringLiteral(" AND cVouchID %1= ?").arg(op);
        out.params << bound;
        return;
    }
    // Compares the stored number's length without leading zeros first, then its text at equal
    // length. Example: lower bound "099" gives key "99": "100" passes on length 3 > 2, "98" fails
    // on text at equal length, and "0099" passes as "99".
    const QString key = withoutLeadingZeros(bound);
    out.sql += QStringLiteral(" AND (LENGTH(LTRIM(cVouchID, '0')) %1 ? OR (LENGTH(LTRIM(cVouchID, '0')) = ?"
                              " AND LTRIM(cVouchID, '0') %1= ?))")
                   .arg(op);
    out.params << int(key.size()) << int(key.size()) << key;
}

} // namespace

QStringList NoteStates(bool receivables)
{
    // Only the receivables side offers discount, endorsement and return; both lists begin with a
    // blank entry and end with the unprocessed one.
    if (receivables)
        return {QStringLiteral(" "),    QStringLiteral("贴现"), QStringLiteral("背书"), QStringLiteral("转出"),
                QStringLiteral("结算"), QStringLiteral("计息"), QStringLiteral("退票"), QStringLiteral("未处理")};
    return {QString(), QStringLiteral("转出"), QStringLiteral("结算"), QStringLiteral("计息"), QStringLiteral("未处理")};
}

int CompareNoteNumbers(const QString &a, const QString &b)
{
    // Example: "099" and "100" become "99" and "100", and the shorter sorts first, giving -1.
    // "A99" against "100" falls back to plain text comparison.
    if (digitsOnly(a) && digitsOnly(b)) {
        const QString x = withoutLeadingZeros(a), y = withoutLeadingZeros(b);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        return QString::compare(x, y);
    }
    return QString::compare(a, b);
}

QString BuildNoteQuery(const EngineContext &ctx, const NoteConditions &c, NoteStatement &out, FindField *focus)
{
    const auto refuse = [&](FindField field, const QString &text) {
        if (focus)
            *focus = field;
        return text;
    };
    // Focus is reset first so that a returned empty string always comes with None.
    if (focus)
        *focus = FindField::None;
    const bool ar = ctx.isReceivables();
    // out is cleared on every call; after a refusal it holds a partly built statement that must
    // not be run.
    out = {};
    out.sql = QStringLiteral("SELECT * FROM %1 WHERE cFlag = ?").arg(ar ? QStringLiteral("Ap_NoteCust")
                                                                        : QStringLiteral("Ap_NoteVend"));
    out.params << ctx.values().cFlag;

    static const QHash<QString, QString> codes{{QStringLiteral("贴现"), QStringLiteral("9D")},
                                               {QStringLiteral("背书"), QStringLiteral("9E")},
                                               {QStringLiteral("转出"), QStringLiteral("9C")},
                                               {QStringLiteral("结算"), QStringLiteral("9A")},
                                               {QStringLiteral("计息"), QStringLiteral("9B")},
                                               {QStringLiteral("退票"), QStringLiteral("TP")}};
    const QString state = c.state.trimmed();
    const bool unprocessed = state == QStringLiteral("未处理");
    if (unprocessed) {
        // Unprocessed means a positive remaining amount still equal to the face or the endorsed
        // amount; this clause binds no value.
        out.sql += QStringLiteral(" AND (iAmount1 = iRAmount OR iEndorAmount = iRAmount) AND iRAmount > 0");
    } else if (codes.contains(state)) {
        out.sql += QStringLiteral(" AND cProcStyle = ?");
        out.params << codes.value(state);
    }
    if (c.kindName.trimmed() == QStringLiteral("商业承兑汇票"))
        out.sql += QStringLiteral(" AND cVouchType = '51'");
    else if (c.kindName.trimmed() == QStringLiteral("银行承兑汇票"))
        out.sql += QStringLiteral(" AND cVouchType = '50'");

    const auto equals = [&](const QString &column, const QString &value) {
        out.sql += QStringLiteral(" AND %1 = ?").arg(column);
        out.params << value;
    };
    // Counterparty, endorser and person are turned into codes by their lookups with 1 before
    // binding; the endorser counts on the receivables side only.
    if (!c.dw.trimmed().isEmpty())
        equals(QStringLiteral("cDwCode"), GetDwNameEx(ctx, c.dw.trimmed(), 1));
    if (ar && !c.endorser.trimmed().isEmpty())
        equals(QStringLiteral("cEndorser"), GetDwNameEx(ctx, c.endorser.trimmed(), 1));
    if (!c.bank.trimmed().isEmpty())
        equals(QStringLiteral("cBank1"), c.bank.trimmed());
    if (!c.dept.trimmed().isEmpty()) {
        const QString code = GetDepName(ctx, c.dept.trimmed(), 1);
        // A department that is not a leaf refuses the whole query.
        if (!IsDepEnd(ctx, code))
            return refuse(FindField::Dept, QStringLiteral("部门应为末级部门"));
        equals(QStringLiteral("cDeptCode"), code);
    }
    if (!c.person.trimmed().isEmpty())
        equals(QStringLiteral("cPerson"), GetPersonName(ctx, c.person.trimmed(), 1));

    const QString numberFrom = c.numberFrom.trimmed(), numberTo = c.numberTo.trimmed();
    if (!numberFrom.isEmpty() && !numberTo.isEmpty() && CompareNoteNumbers(numberFrom, numberTo) > 0)
        return refuse(FindField::NumberFrom, QStringLiteral("票据编号起始值应小于等于终止值"));
    // Value comparison is used only when every given number bound is digits only; one bound with
    // other characters switches both to plain text comparison.
    const bool natural = (numberFrom.isEmpty() || digitsOnly(numberFrom)) && (numberTo.isEmpty() || digitsOnly(numberTo));
    if (!numberFrom.isEmpty())
        appendNumberBound(out, numberFrom, true, natural);
    if (!numberTo.isEmpty())
        appendNumberBound(out, numberTo, false, natural);

    QList<Range> ranges{
        {QStringLiteral("iAmount1"), c.faceFrom, c.faceTo, Range::Amount, QStringLiteral("票据面值起始值应小于等于终止值"),
         FindField::None},
    };
    if (ar)
        ranges << Range{QStringLiteral("iEndorAmount"), c.endorsedFrom, c.endorsedTo, Range::Amount,
                        QStringLiteral("背书金额起始值应小于等于终止值"), FindField::None};
    ranges << Range{QStringLiteral("dSignDate"), c.signFrom, c.signTo, Range::Date,
                    QStringLiteral("签发日期起始值应小于等于终止值"), FindField::SignFrom}
           << Range{QStringLiteral("dExpireDate"), c.expireFrom, c.expireTo, Range::Date,
                    QStringLiteral("到期日起始值应小于等于终止值"), FindField::ExpireFrom};
    if (ar)
        ranges << Range{QStringLiteral("dReceiptDate"), c.receiptFrom, c.receiptTo, Range::Date,
                        QStringLiteral("收到日期起始值应小于等于终止值"), FindField::ReceiptTo};
    ranges << Range{QStringLiteral("iRate"), c.rateFrom, c.rateTo, Range::Rate,
                    QStringLiteral("票据利率起始值应小于等于终止值"), FindField::None};
    // Expense and interest ranges are left out for the unprocessed state.
    if (!unprocessed)
        ranges << Range{QStringLiteral("iExpense"), c.expenseFrom, c.expenseTo, Range::Amount,
                        QStringLiteral("费用起始值应小于等于终止值"), FindField::ExpenseFrom}
               << Range{QStringLiteral("iIntrest"), c.interestFrom, c.interestTo, Range::Amount,
                        QStringLiteral("利息起始值应小于等于终止值"), FindField::None};
    for (Range r : ranges) {
        r.from = r.from.trimmed();
        r.to = r.to.trimmed();
        // The first range whose bounds are the wrong way round refuses, with that range's own
        // focus; several ranges carry FindField::None.
        if (!r.from.isEmpty() && !r.to.isEmpty() && wrongWayRound(r))
            return refuse(r.focus, r.message);
        // Both bounds inclusive, whether one or both are given.
        if (!r.from.isEmpty()) {
            out.sql += QStringLiteral(" AND %1 >= ?").arg(r.column);
            out.params << boundValue(r, r.from);
        }
        if (!r.to.isEmpty()) {
            out.sql += QStringLiteral(" AND %1 <= ?").arg(r.column);
            out.params << boundValue(r, r.to);
        }
    }
    // Receipt date first, then note and row id, so a note's rows stay together in step order.
    out.sql += QStringLiteral(" ORDER BY dReceiptDate, Auto_ID, ID");
    return {};
}

} // namespace Notes
