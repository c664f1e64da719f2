#pragma once

// The cancel-operation windows: the condition dialog and the list of
// booked operations, undone one counterparty at a time.

#include "ledger/cancelops.h"

#include <QDialog>
#include <QVector>
#include <QWidget>

class MessageLog;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class SuperGrid;

// "取消操作条件": the kind of operation and the conditions of the list.
class frmCancelTJ : public QDialog
{
    Q_OBJECT
public:
    explicit frmCancelTJ(QWidget *parent = nullptr);
    ~frmCancelTJ() override;

    // OK: checks the conditions, fills the list (the open one, or a new
    // one that takes over the rights task) and closes.
    void ok();
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Checks a field's text; false with its message shown.
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);

    QLineEdit *m_dw = nullptr;
    QLineEdit *m_dept = nullptr;
    QLineEdit *m_psn = nullptr;
    QLineEdit *m_date1 = nullptr;
    QLineEdit *m_date2 = nullptr;
    QLineEdit *m_amount1 = nullptr;
    QLineEdit *m_amount2 = nullptr;
    QComboBox *m_type = nullptr;
    QWidget *m_exit = nullptr;
    QWidget *m_ok = nullptr;
    QHash<QLineEdit *, QToolButton *> m_buttons;
    QVector<CancelOpType> m_types;
    QString m_task;
    bool m_ended = false;
};

// "取消操作": the listed operations; Ok undoes the selected ones.
class frmCancel : public QWidget
{
    Q_OBJECT
public:
    explicit frmCancel(QWidget *parent = nullptr);
    ~frmCancel() override;

    void fill(CancelOpType type, const QString &typeText, const QString &dwText, const QVector<CancelOpRow> &rows);
    void selectAll(bool selected);
    void toggle(int row);
    void addKeys(QToolBar *toolbar);
    void undoSelected();
    void find();

private:
    // The result of an Ok as the user reads it: how many were selected,
    // undone and refused, and each refusal with its reason.
    static QString undoSummary(int selected, const QStringList &failures);
    // One refused row: what it is and why (the undo's messages, taken).
    QString failureLine(int row, MessageLog &log) const;

    SuperGrid *m_grid = nullptr;
    QLabel *m_type = nullptr;
    QLabel *m_dw = nullptr;
    QVector<CancelOpRow> m_rows;    // data row r of the grid is m_rows[r - 1]
    QString m_task;
};
