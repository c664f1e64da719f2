#pragma once

// The edit fields of the bad-debt dialogs: a field with its reference
// button (shown while the field has the focus), captions in a grid, and
// from/to pairs.

#include <QHash>
#include <QList>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QObject;
class QToolBar;
class QToolButton;
class QWidget;

class BadDebtFields
{
public:
    // Fields go on `owner`; `filter` watches their keys and focus and
    // `press` runs a field's button.
    BadDebtFields(QWidget *owner, QHash<QLineEdit *, QToolButton *> *buttons, QObject *filter,
                  std::function<void(QLineEdit *)> press);

    QLineEdit *edit(const QString &name, int width = 130) const;
    QComboBox *combo(const QString &name) const;
    QToolButton *button(QLineEdit *field, const QString &name) const;
    // 币种 (Combo1: the local currency first, selected) and its rate field
    // (edtRate), disabled until a foreign currency is chosen.
    std::pair<QComboBox *, QLineEdit *> currencyAndRate() const;
    // A caption, its control and the control's button at (r, c).
    void row(QGridLayout *grid, int r, int c, const QString &caption, QWidget *control,
             QToolButton *button = nullptr) const;
    // A caption and a from/to pair joined by heavy strokes on row r.
    void pair(QGridLayout *grid, int r, const QString &caption, QLineEdit *from, QToolButton *fromButton,
              QLineEdit *to, QToolButton *toButton) const;

private:
    QWidget *m_owner;
    QHash<QLineEdit *, QToolButton *> *m_buttons;
    QObject *m_filter;
    std::function<void(QLineEdit *)> m_press;
};

// Keys of toolbar buttons, which take no focus: each button's key and
// its shortcut, shown in its tool-tip.
void SetToolKeys(QToolBar *bar, std::initializer_list<std::pair<const char *, QKeySequence>> keys);

// Runs a bad-debt posting under the busy cursor, shows what it reported (a
// failure is told) and, after a success, offers the voucher of `procStyle`.
// The process number, "" on failure.
struct EngineContext;
QString PostAndOfferVoucher(const std::function<QString(EngineContext &)> &post, const QString &procStyle);

// Prints, previews or exports (PrnSet's modes) a bad-debt window's grid
// under its title, the amount columns marked for the export; nothing while
// the grid has only its heading row.
class GridBase;
void PrintBadDebtGrid(QWidget *window, GridBase *grid, const QString &title, int table, int prntype,
                      const QList<int> &amountColumns);

// Leaving a date field: its text normalised, "日期非法" when it is no date;
// an empty field passes.
bool NormalizeDateField(QLineEdit *field);

// The print mode of a toolbar key ("print", "preview", "out"); 0 for
// any other key.
int PrintModeOfKey(const QString &key);
