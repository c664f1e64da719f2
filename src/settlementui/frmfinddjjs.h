#pragma once

#include "kit/money.h"

#include <QDialog>
#include <functional>

class FlexGrid;
class QToolBar;

// How one document of a query's result list was settled, one row per
// operation with the balance left after it. The opener sets the members
// and shows the window modally; it loads at once and closes on Esc, on
// Quit and when it loses the focus.
class FrmFindDjJS : public QDialog
{
    Q_OBJECT
public:
    explicit FrmFindDjJS(QWidget *parent = nullptr);

    // Set by the opener before Form_Load.
    int indx = 1;               // 1 invoices, 2 payable or receivable documents, 3 settlement documents
    QString cVouchType;
    QString cVouchID;
    QString cDwCode;
    Money iZJe;
    Money iZJe_f;
    QString cBiZh;              // accepted, not used
    int ix = 0, iy = 0, iw = 0, ih = 0;
    // The result list's value of a column in its current row (the print heading).
    std::function<QString(const QString &column)> getColValue;

    // Lays the grid out, lists the operations and sizes the window.
    void Form_Load();
    // 1 print, 2 preview, 3 export.
    void PrnSet(int prntype);
    // Loads and shows the window modally.
    int Show();

    FlexGrid *grid() const { return MGrid1; }

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ButtonClick(const QString &key);

    QToolBar *Toolbar1 = nullptr;
    FlexGrid *MGrid1 = nullptr;
};
