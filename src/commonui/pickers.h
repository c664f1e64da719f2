#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class FlexGrid;
class KdEdit;
class QListWidget;

// Picks one value of a user-defined document field from the list its
// caller fills. A double click or Enter on an entry takes it and closes.
class frmUserRef : public QDialog
{
    Q_OBJECT
public:
    explicit frmUserRef(QWidget *parent = nullptr);

    QString cValue;                 // the picked text; "" until one is taken
    QListWidget *List1() const { return m_list; }

    // The caller's round: the values listed under "<caption>参照"; the
    // picked value, "" when the user closed the list without one.
    static QString Pick(QWidget *parent, const QString &fieldCaption, const QStringList &values);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void take();

    QListWidget *m_list = nullptr;
};

// Picks one open receipt of a customer for the bad-debt recovery window and
// writes the choice straight into its fields: "Edit1(5)" settlement number,
// "Edit1(2)" amount, "Edit1(0)" customer, "Combo1" currency, "edtRate" rate.
// Its caller adds one "number<TAB>balance" row per receipt to the grid.
class frmKmRef : public QDialog
{
    Q_OBJECT
public:
    explicit frmKmRef(QWidget *recovery, QWidget *parent = nullptr);

    QString cDwCode;                // the customer whose receipts are listed
    FlexGrid *Grid() const { return m_grid; }

    void Command1_Click();          // OK: takes the current row
    void Command2_Click();          // cancel: empties what OK wrote
    void reject() override;         // Esc and the close box: as cancel

private:
    void setField(const char *name, const QString &text);
    void enableField(const char *name, bool enabled);

    QPointer<QWidget> m_recovery;
    FlexGrid *m_grid = nullptr;
};

// A customer's credit line, arrears and latest sale and receipt, for
// document entry. Its caption is the customer's name.
class frmKh : public QDialog
{
    Q_OBJECT
public:
    explicit frmKh(QWidget *parent = nullptr);

    QString cCusCode;

    // Fills the fields for cCusCode and shows the window modally.
    int Show();

    KdEdit *txtCreLine = nullptr;
    KdEdit *txtQkAmount = nullptr;
    KdEdit *txtJyDate = nullptr;
    KdEdit *txtJyAmount = nullptr;
    KdEdit *txtPayDate = nullptr;
    KdEdit *txtPayAmount = nullptr;

private:
    void load();
};
