#pragma once

#include "kit/kdbackend.h"
#include "kit/money.h"
#include "kit/variants.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The one place where the kit turns values into what its readers hand out:
// engine values into program values, and program values into texts,
// numbers, amounts, flags and dates for KdReader and KdRecordset alike.
namespace KdValues {

// A value as an engine returned it, for a column of the given kind. Money
// columns hold ten-thousandths: they come back as Money (an integer as its
// units, a numeric or double rounded half away from zero to whole units). A
// numeric that is whole (no decimal point) comes back as qint64, any other as
// double.
QVariant fromEngine(const QVariant &raw, KdBackend::ColumnKind kind, bool money);
// Whether fromEngine hands a column's values out as the engine gave them.
inline bool asGiven(KdBackend::ColumnKind kind, bool money)
{
    return !money && kind != KdBackend::ColumnKind::Numeric;
}

// What SetValue stores in a money field: Money from any number or text.
QVariant toMoney(const QVariant &value, const QString &field);

QString text(const QVariant &value);          // Null as "", Money with four decimals
qint64 whole(const QVariant &value);          // Null as 0, "12" and 12.0 as 12
double number(const QVariant &value);
// Money as it is; a double or a text read as yuan; an integer is refused
// (KdError): it is a count of units that was not named after a money column,
// or no amount at all.
Money amount(const QVariant &value, const QString &field);
bool flag(const QVariant &value);             // non-zero numbers, "1", "true"
QDate date(const QVariant &value);            // invalid for Null or non-dates
QDateTime dateTime(const QVariant &value);
// Find's rule: texts exactly; numbers, dates and flags by value.
bool same(const QVariant &stored, const QVariant &sought);
// Whether a stored value differs from another for an UPDATE.
bool differs(const QVariant &a, const QVariant &b);

} // namespace KdValues

// Field names of a result, looked up without regard to case (PostgreSQL
// reports them in lower case).
class KdColumns
{
public:
    void append(const QString &name, KdBackend::ColumnKind kind = KdBackend::ColumnKind::Dynamic, bool money = false)
    {
        m_keys << name.toLower();
        m_names << name;
        m_kinds << kind;
        m_money << money;
        m_index.clear();
        m_asked.clear();
        m_askedMore.clear();
    }
    // A reader asks for the same few names on every row: each spelling is
    // folded once.
    int indexOf(const QString &name) const
    {
        for (const auto &[asked, index] : m_asked)
            if (asked == name)
                return index;
        if (m_asked.size() < Few) {
            const int index = find(name.toLower());
            m_asked.append({name, index});
            return index;
        }
        const auto seen = m_askedMore.constFind(name);
        if (seen != m_askedMore.cend())
            return seen.value();
        const int index = find(name.toLower());
        m_askedMore.insert(name, index);
        return index;
    }
    int count() const { return int(m_names.size()); }
    const QString &name(int index) const { return m_names.at(index); }
    KdBackend::ColumnKind kind(int index) const { return m_kinds.at(index); }
    bool isMoney(int index) const { return m_money.at(index); }

private:
    // Few columns, and the first few names asked, are searched in place:
    // a hash costs every statement's result a large allocation.
    static constexpr qsizetype Few = 16;

    // A name given twice is its last column.
    int find(const QString &key) const
    {
        if (m_keys.size() <= Few) {
            for (qsizetype i = m_keys.size() - 1; i >= 0; --i)
                if (m_keys.at(i) == key)
                    return int(i);
            return -1;
        }
        if (m_index.isEmpty())
            for (qsizetype i = 0; i < m_keys.size(); ++i)
                m_index.insert(m_keys.at(i), int(i));
        return m_index.value(key, -1);
    }

    QStringList m_names;
    QStringList m_keys;   // the names in lower case
    QList<KdBackend::ColumnKind> m_kinds;
    QList<bool> m_money;
    mutable QHash<QString, int> m_index;   // by key, made when first needed
    mutable QList<std::pair<QString, int>> m_asked;
    mutable QHash<QString, int> m_askedMore;
};

// The typed accessors of a row, for any class with Value(const QString &).
template<typename Row>
class KdFieldAccess
{
public:
    bool IsNull(const QString &field) const { return Variants::isAbsent(row().Value(field)); }
    QString Text(const QString &field) const { return KdValues::text(row().Value(field)); }     // trailing blanks kept
    int Int(const QString &field) const { return int(KdValues::whole(row().Value(field))); }
    qint64 Long(const QString &field) const { return KdValues::whole(row().Value(field)); }
    double Double(const QString &field) const { return KdValues::number(row().Value(field)); }
    Money Amount(const QString &field) const { return KdValues::amount(row().Value(field), field); }
    bool Bool(const QString &field) const { return KdValues::flag(row().Value(field)); }
    QDate Date(const QString &field) const { return KdValues::date(row().Value(field)); }
    QDateTime DateTime(const QString &field) const { return KdValues::dateTime(row().Value(field)); }

    // By column number, for a loop over many rows that finds its columns once.
    QString Text(int column) const { return read(column, [](const QVariant &v) { return KdValues::text(v); }); }
    int Int(int column) const { return read(column, [](const QVariant &v) { return int(KdValues::whole(v)); }); }
    qint64 Long(int column) const { return read(column, [](const QVariant &v) { return KdValues::whole(v); }); }
    double Double(int column) const { return read(column, [](const QVariant &v) { return KdValues::number(v); }); }
    Money Amount(int column) const { return KdValues::amount(row().Value(column), row().FieldName(column)); }
    bool Bool(int column) const { return read(column, [](const QVariant &v) { return KdValues::flag(v); }); }
    QDate Date(int column) const { return read(column, [](const QVariant &v) { return KdValues::date(v); }); }

private:
    const Row &row() const { return static_cast<const Row &>(*this); }

    // The value read in place where the row lends it (a reader's value that
    // needs no conversion): a long list reads tens of thousands, and a copy
    // of each costs more than reading it.
    template<typename Read>
    auto read(int column, Read read) const
    {
        if constexpr (requires(const Row &r) { r.LentValue(0); }) {
            if (const QVariant *v = row().LentValue(column))
                return read(*v);
        }
        return read(row().Value(column));
    }
};
