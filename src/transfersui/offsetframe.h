#pragma once

// What the offset windows share: the date field and its checks, the
// counterparty lock, the rate proposal and the money cells of their grids.

#include "kit/money.h"

#include <QDate>
#include <QString>

#include <QHash>

#include <functional>
#include <initializer_list>

class QComboBox;
class QEvent;
class QLineEdit;
class QObject;
class QToolButton;
class QWidget;
class SuperGrid;
struct EngineContext;

namespace OffsetFrame {

bool receivables();                                        // the session's side flag is "AR"
QString bySide(const char *ap, const char *ar);            // the side's text
QString money(Money amount);                               // "1,234.50"
Money cellMoney(const SuperGrid *grid, int row, int col);
// Locks or frees one cell through the grid's current cell.
void lockCell(SuperGrid *grid, int row, int col, bool locked);
inline const QString kTotal = QStringLiteral("合  计");

// Leaving the total field: a negative or unreadable total is refused and
// emptied, a good one shown with its separators.
void checkTotalField(QLineEdit *field);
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

// The keys and focus of a window's edit fields: Enter in a field or a
// combo box moves on, F2 presses the field's reference button, the button
// shows while its field has the focus, and leaving a field runs `check`
// unless the focus went to its button or to `cancel`; a refusal brings the
// focus back. True when the event is taken.
struct FieldEvents
{
    QWidget *form = nullptr;
    QWidget *cancel = nullptr;
    const QHash<QLineEdit *, QToolButton *> *buttons = nullptr;
    std::function<bool(QLineEdit *)> check;
    std::function<void(QLineEdit *)> press;

    bool filter(QObject *watched, QEvent *event) const;
};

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
