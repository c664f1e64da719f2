#pragma once

// What the offset windows share: the date field and its checks, the
// counterparty lock, the rate proposal and the money cells of their grids.

#include "common/msgstyle.h"
#include "kit/money.h"

#include <QDate>
#include <QString>

#include <QHash>

#include <functional>
#include <initializer_list>

class QComboBox;
class QEvent;
class QHBoxLayout;
class QLineEdit;
class QObject;
class QPushButton;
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
bool checkDateField(QLineEdit *field, int icon = MsgStyle::Information);
// The processing-date checks of a date field (an empty one takes the login
// date), shown with `words` in front ("转账日期", "对冲日期"); false when
// refused, the focus back on the field unless the date is only after the
// login date. A text that is no date gets `invalid` when one is given.
bool checkProcessDate(QLineEdit *field, const QString &words = QStringLiteral("转账日期"),
                      int icon = MsgStyle::Information, const QString &invalid = {});
// The field's date, the login date when it is empty.
QDate dateOf(const QLineEdit *field);

// Proposes the rate of the chosen currency into the rate fields: the local
// currency empties and disables them, a foreign one enables them and
// writes the general ledger's rate of the date when one is kept.
void proposeRate(const QString &currency, const QDate &date, std::initializer_list<QLineEdit *> rates);

// The controls of a window's fields, made alike: an edit field watched by
// `filter`, its reference button (hidden until the field has the focus,
// pressed by F2 through FieldEvents) and a push button.
QLineEdit *newField(QWidget *parent, const QString &name, QObject *filter, int width = 130);
QToolButton *newRefButton(QWidget *parent, QLineEdit *field, const QString &name,
                          QHash<QLineEdit *, QToolButton *> &buttons, const std::function<void()> &pressed);
QPushButton *newButton(QWidget *parent, const QString &name, const QString &text);

// A list of documents: "SuperGrid1", a heading row and one blank row, the
// columns of `format` at `widths` twips.
SuperGrid *newListGrid(QWidget *parent, const QString &format, std::initializer_list<int> widths);
// A dialog's foot: `left` (if any) at the left, OK and cancel at the right.
QHBoxLayout *footButtons(QWidget *left, QPushButton *ok, QPushButton *cancel);

// The calendar beside a date field, titled `caption`: the date chosen is
// written into the field, which takes the focus back.
void pickDateInto(QWidget *parent, QLineEdit *field, const QString &caption);
// The reference window of a field's kind written into it; the field takes
// the focus back.
void pickInto(QLineEdit *field, int refKind);
// Leaving a department or person field: the name found for the text, or
// `refusal` shown with `icon` and false.
bool checkDeptField(QLineEdit *field, const QString &refusal, int icon);
bool checkPersonField(QLineEdit *field, const QString &refusal, int icon);
// The code of a department or person field's text, "" for an empty field.
QString deptCodeOf(const QLineEdit *field);
QString personCodeOf(const QLineEdit *field);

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
    // `auth` says what the lock is held for ("转账" offsets, "坏账" bad debts).
    explicit CounterpartyLock(QString type, int icon = MsgStyle::Information, QString auth = QStringLiteral("转账"))
        : m_type(std::move(type)), m_auth(std::move(auth)), m_icon(icon)
    {
    }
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
    QString m_type, m_auth, m_text, m_code;
    int m_icon;
};

// The lock type of the side's counterparties: "91" vendors, "90" customers.
QString counterpartyLockType();

} // namespace OffsetFrame
