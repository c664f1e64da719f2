#pragma once

// "红票对冲": a counterparty's open red documents, offset against the blue
// documents they reverse (automatically, through frmResult) or against
// blue documents picked by hand (frmHand).

#include "transfers/redoffset.h"
#include "transfersui/offsetframe.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class SuperGrid;

class frmRed : public QDialog
{
    Q_OBJECT
public:
    explicit frmRed(QWidget *parent = nullptr);
    ~frmRed() override;

    enum { ColMain = 0, ColLine = 1, ColType = 2, ColId = 3, ColDate = 4, ColInv = 5, ColBalance = 6, ColOffset = 7,
           Cols = 8 };

    void find();            // cmdFind
    void automatic();       // cmdAuto
    void hand();            // cmdHand
    void toggleInv();       // cmdInv
    void done(int result) override;

    // What the dialogs of the offset read: the list's counterparty,
    // currency and rate, the offset date, and the red lines as listed.
    QString dwCode() const { return m_lock.code(); }
    QString currency() const;
    bool localCurrency() const;
    double rate() const;            // 1 in the local currency, four decimals otherwise
    QDate offsetDate() const;
    RedOffset::Search search() const;
    const QVector<RedOffset::OpenDoc> &reds() const { return m_reds; }
    SuperGrid *list() const { return SuperGrid1; }

    // One document line in columns 1 to 6 of a red or blue list.
    static void fillRow(SuperGrid *grid, int row, const RedOffset::OpenDoc &doc);

    // The rows of the red document under the current row.
    QVector<int> currentDocumentRows() const;
    // After a booked offset: each row's balance falls by its amount in the
    // offset column, which is emptied; rows with nothing left go.
    void settleOffsets();
    void clearOffsets();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);
    // The date checks of the automatic and manual offsets, with the rate
    // of a foreign currency; the list's currency chosen again first.
    bool checkBeforeOffset();
    void fill(const QVector<RedOffset::OpenDoc> &docs);
    void empty();
    void listedButtons(bool enabled);
    QString shownCounterparty() const;

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *edtRate = nullptr, *EdtDept = nullptr, *EdtPerson = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *cmdFind = nullptr, *cmdAuto = nullptr, *cmdHand = nullptr, *cmdInv = nullptr, *cmdCancel = nullptr;
    SuperGrid *SuperGrid1 = nullptr;
    QHash<QLineEdit *, QToolButton *> m_buttons;
    QVector<RedOffset::OpenDoc> m_reds;
    OffsetFrame::CounterpartyLock m_lock;
    QString lblMoney;               // the currency the list was read in
    QString m_task;
};
