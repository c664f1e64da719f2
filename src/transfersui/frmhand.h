#pragma once

// "手工对冲": the red document under frmRed's current row offset against
// blue document lines with amounts typed per line; a blue document's
// negative lines are netted by what its positive lines take.

#include "transfers/redoffset.h"

#include <QDialog>

class frmRed;
class QLabel;
class QPushButton;
class SuperGrid;

class frmHand : public QDialog
{
    Q_OBJECT
public:
    explicit frmHand(frmRed &red);

    // The red list's columns, the offset amount typed in the last.
    enum { ColMain = 0, ColLine = 1, ColType = 2, ColId = 3, ColDate = 4, ColInv = 5, ColBalance = 6, ColAmount = 7,
           Cols = 8 };

    // Reads the counterparty's blue lines; false when there are none.
    bool load();
    void ok();
    void toggleInv();
    // Double-click on a line: its balance taken, or its amount emptied.
    void toggleRow(int row);

private:
    // The amount typed on a line: refused above the balance or below 0.
    bool checkAmount(int row, QString &text);
    // The negative lines of the row's document take what its positive
    // lines leave; then the total.
    void afterAmount(int row);
    void sum();
    int totalRow() const;

    frmRed &m_red;
    QVector<RedOffset::OpenDoc> m_blues;
    SuperGrid *SuperGrid1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr, *cmdInv = nullptr;
};
