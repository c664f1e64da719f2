/*
 * Declares a dialog built from line edits, check boxes, a combo and buttons, with a find action
 * that loads MergeOffset lines into an eleven-column grid (a copy is kept in m_lines), tick-all
 * and tick-none actions, and ok to confirm. It also holds a counterparty lock, a refusal flag and
 * a task string, and it overrides done and eventFilter.
 */
#pragma once

// "应付冲应付" ("应收冲应收" on the receivables side): the open items of a
// transferring party moved, line by line, to a receiving party.

#include "transfers/mergeoffset.h"
#include "transfersui/offsetframe.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class SuperGrid;

class frmBZ : public QDialog
{
    Q_OBJECT
public:
    explicit frmBZ(QWidget *parent = nullptr);
    ~frmBZ() override;

    // Grid column indices. Cols is the column count (11), not a column.
    enum { ColInv = 0, ColLine = 1, ColType = 2, ColId = 3, ColDate = 4, ColDigest = 5, ColInvName = 6, ColDir = 7,
           ColAmount = 8, ColBalance = 9, ColMerge = 10, Cols = 11 };

    void find();
    void selectAll();
    void selectNone();
    void ok();
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);
    QString codeOf(const QString &text) const;
    void fill(const QVector<MergeOffset::Line> &lines);
    void empty();
    void sumMerged();
    bool checkAmount(int row, QString &text);

    QLineEdit *edtDate = nullptr, *edtDw1 = nullptr, *edtDw2 = nullptr, *edtRate = nullptr, *edtDept = nullptr,
              *edtPsn = nullptr;
    QCheckBox *ChkHk = nullptr, *ChkPre = nullptr, *ChkYsk = nullptr;
    QComboBox *cmdBz = nullptr;
    QPushButton *cmdFind = nullptr, *cmdAll = nullptr, *cmdNone = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr;
    SuperGrid *SuperGrid1 = nullptr;
    // The tool button paired with each line edit, looked up by that edit.
    QHash<QLineEdit *, QToolButton *> m_buttons;
    QVector<MergeOffset::Line> m_lines;
    OffsetFrame::CounterpartyLock m_lock;
    bool m_refused = false;
    QString m_task;
};
