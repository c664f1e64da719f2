#pragma once

#include "documents/queryconditions.h"

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The frame the invoice, document and settlement condition dialogs share:
// labelled fields on a grid, reference and calendar buttons (F2 presses the
// button of the field that has the focus), Enter through a fixed cycle,
// date fields checked as they are left, and the checks of the confirmation.
class QueryDialog : public QDialog
{
    Q_OBJECT
public:
    // The operators of the account (users holding a right of the side, and
    // its administrators): index 120 only. An Integer value receives their
    // number, a list value their rows (id, name, department, false).
    static bool GetAccInfo(int index, QVariant &value);

protected:
    QueryDialog(const QString &name, const QString &caption, QWidget *parent);

    // The fields the document and settlement dialogs share, by their names.
    struct CommonFields
    {
        QComboBox *Combtype = nullptr, *CombExch = nullptr, *EdtCZY = nullptr, *EdtSHR = nullptr;
        QLineEdit *EdtDj1 = nullptr, *EdtDj2 = nullptr, *EdtJe1 = nullptr, *EdtJe2 = nullptr;
        QLineEdit *EdtYe1 = nullptr, *EdtYe2 = nullptr, *EdtDate1 = nullptr, *EdtDate2 = nullptr;
        QLineEdit *EdtDW = nullptr, *EdtBM = nullptr, *EdtYWY = nullptr;
    };
    // Where a dialog's own field (its terms or settlement style) stands among
    // the counterparty, department and person, in the order its Enter cycle
    // takes them: the block reads row by row in that order.
    enum class OwnField { BesideCounterparty, BelowCounterparty };
    // Rows 0 to 4: type names of `typeClass` and `typeFlag` after "所有类型",
    // currency, number, amount, balance and date ranges; rows 5 and 6 the
    // counterparty, department and person around the cell of the own field,
    // which is given back (its caption goes in the column before); the
    // operator lists on row 7 under `checkCaption`.
    QPoint buildCommonFields(CommonFields &f, const QString &typeClass, const QString &typeFlag,
                             const QString &checkCaption, OwnField own);
    // Dates, counterparty, department, person, amounts, in this order.
    bool checkCommonFields(const CommonFields &f);
    void readCommonFields(const CommonFields &f, QueryConditions &c) const;

    QLabel *addLabel(int row, int col, const QString &caption);
    QLineEdit *addEdit(int row, int col, const QString &name, int span = 1);
    QComboBox *addCombo(int row, int col, const QString &name, int span = 1);
    QCheckBox *addCheck(int row, int col, const QString &name, const QString &caption);
    // A caption, the lower bound, "到" and the upper bound on one row: fields
    // `name` + "1" and `name` + "2".
    void addRange(int row, const QString &caption, const QString &name, QLineEdit *&first, QLineEdit *&second);
    // A button beside the field that fills it; F2 in the field presses it.
    QToolButton *addRefButton(QLineEdit *field, const QString &name, int kind);
    QToolButton *addCalendarButton(QLineEdit *field, const QString &name, const QString &title);
    QToolButton *addButton(QLineEdit *field, const QString &name, std::function<void()> click);
    void markDateField(QLineEdit *field);
    void setEnterCycle(const QList<QWidget *> &cycle);
    // OK (the default) and Cancel under the fields.
    void addOkCancel(const QString &okName, const QString &cancelName, const QString &okText,
                     const QString &cancelText);
    void fillOperators(QComboBox *first, QComboBox *second);

    // The checks of the confirmation: each failure shows its message, puts
    // the focus on the field and gives false.
    bool refuse(QWidget *field, const QString &message);
    bool checkDate(QLineEdit *field);
    // Replaces a filled field by `normalize` of its text; "" refuses.
    bool checkCode(QLineEdit *field, const std::function<QString(const QString &)> &normalize,
                   const QString &message);
    bool checkAmount(QLineEdit *field);
    // Ends the three queries' tasks and begins this one's.
    bool beginQueryTask(const QString &code);
    // The shared fields into the conditions.
    static QDate dateOf(const QLineEdit *field);
    static QString listEntry(const QComboBox *combo);   // "" for the first entry or none

    bool eventFilter(QObject *watched, QEvent *event) override;

    QGridLayout *m_grid = nullptr;
    QPushButton *m_ok = nullptr;

private:
    void leaveDateField(QLineEdit *field);
    void pickDate(QLineEdit *field, const QString &title);
    static QString loginDateMessage();

    QHash<QLineEdit *, QToolButton *> m_buttons;
    QList<QLineEdit *> m_dates;
    QList<QWidget *> m_cycle;
    bool m_checkingDate = false;
};
