#pragma once

// What the offset windows share: the date field and its checks, the
// counterparty lock, the rate proposal and the money cells of their grids.

#include "kit/money.h"

#include <QDate>
#include <QString>

#include <initializer_list>

class QComboBox;
class QLineEdit;
class SuperGrid;
struct EngineContext;

namespace OffsetFrame {

QString money(Money amount);                               // "1,234.50"
Money cellMoney(const SuperGrid *grid, int row, int col);
// Locks or frees one cell through the grid's current cell.
void lockCell(SuperGrid *grid, int row, int col, bool locked);
inline const QString kTotal = QStringLiteral("合  计");

// Leaving the date field: "请输入日期", "日期非法" or the date normalised.
bool checkDateField(QLineEdit *field);
// The processing-date checks of a date field (an empty one takes the login
// date), shown; false when refused, the focus back on the field unless the
// date is only after the login date.
bool checkProcessDate(QLineEdit *field);
// The field's date, the login date when it is empty.
QDate dateOf(const QLineEdit *field);

// Proposes the rate of the chosen currency into the rate fields: the local
// currency empties and disables them, a foreign one enables them and
// writes the general ledger's rate of the date when one is kept.
void proposeRate(const QString &currency, const QDate &date, std::initializer_list<QLineEdit *> rates);

// The counterparty lock a list holds ("91" vendor, "90" customer), moved
// when the list is read for another counterparty, freed on release.
class CounterpartyLock
{
public:
    explicit CounterpartyLock(QString type) : m_type(std::move(type)) {}
    ~CounterpartyLock() { release(); }
    CounterpartyLock(const CounterpartyLock &) = delete;
    CounterpartyLock &operator=(const CounterpartyLock &) = delete;

    // Takes the lock of `code` shown as `text`; a refusal shows the text
    // followed by "被其他用户锁定". The previous lock goes once the new one is
    // held.
    bool take(const QString &text, const QString &code);
    void release();
    const QString &text() const { return m_text; }
    const QString &code() const { return m_code; }

private:
    QString m_type, m_text, m_code;
};

} // namespace OffsetFrame
