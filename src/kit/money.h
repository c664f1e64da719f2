#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>

// An amount of money: fixed point with four decimals, held as a 64-bit count
// of ten-thousandths. Rounding is half away from zero, as accountants expect.
//
// In the database every money column holds these units as an integer, on
// both engines, so SQL sums and comparisons are exact. Bind a Money
// (QVariant::fromValue), never a double; write no money literal but 0 in SQL
// (bind the threshold: "ABS(x) < ?"); read with KdRecordset::Amount(); name a
// computed amount after a money column ("SUM(iMoney) AS iMoney"). The schema's
// side is at Schema::ColumnType::Money (src/db/schematable.h).
//
// Arithmetic never wraps: a result beyond the 64-bit range throws KdError
// ("金额超出范围"), so a posting or an import rolls back with the message
// instead of booking a wrapped figure.
class Money
{
public:
    static constexpr std::int64_t Scale = 10000;
    // The most a money column holds: ±99,999,999,999.9999.
    static constexpr std::int64_t MaxColumnUnits = 999'999'999'999'999;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { Money m; m.m_units = units; return m; }
    static Money fromDouble(double value);               // rounded to four decimals
    // "1,234.5", "-0.005", full-width "１２３．４５" too; ok false (and 0) for
    // anything else: exponents, misplaced commas, other scripts' digits, and
    // amounts beyond the ±99,999,999,999.9999 a money column holds.
    static Money fromString(const QString &text, bool *ok = nullptr);
    static Money fromVariant(const QVariant &value);      // Null and "" give 0

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / Scale; }
    QString toString(int decimals = 2) const;             // "1234.50": no grouping
    QString toGroupedString(int decimals = 2) const;      // "1,234.50"
    QString toGroupedOrBlank(int decimals = 2) const;     // as grouped; "" for zero, as books print it
    QVariant toVariant() const;                           // for binding: the kit binds the units

    Money rounded(int decimals) const;                    // half away from zero
    Money abs() const { return m_units < 0 ? -*this : *this; }
    Money multipliedBy(double factor, int decimals = 4) const;
    Money dividedBy(double divisor, int decimals = 4) const;
    bool isZero() const { return m_units == 0; }
    constexpr bool fitsColumn() const { return m_units >= -MaxColumnUnits && m_units <= MaxColumnUnits; }

    constexpr Money operator-() const { return Money() - *this; }
    constexpr Money operator+(Money o) const
    {
        Money r;
        if (__builtin_add_overflow(m_units, o.m_units, &r.m_units))
            throwOutOfRange();
        return r;
    }
    constexpr Money operator-(Money o) const
    {
        Money r;
        if (__builtin_sub_overflow(m_units, o.m_units, &r.m_units))
            throwOutOfRange();
        return r;
    }
    Money &operator+=(Money o) { return *this = *this + o; }
    Money &operator-=(Money o) { return *this = *this - o; }
    constexpr auto operator<=>(const Money &) const = default;

    // The overflow of any money arithmetic: throws KdError.
    [[noreturn]] static void throwOutOfRange();

private:
    std::int64_t m_units = 0;
};

Q_DECLARE_METATYPE(Money)

// `count` units of the last of `decimals` (at most 30) decimals as text
// ("1,234.50" for 123450 and 2), its whole part grouped by thousands where
// asked.
QString fixedPointText(std::uint64_t count, int decimals, bool grouped, bool negative);
