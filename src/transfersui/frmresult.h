#pragma once

// "红票对冲结果": the pairs of an automatic red offset, red row above its
// blue row; OK books each pair on its own.

#include "transfers/redoffset.h"

#include <QDialog>

class QPushButton;
class SuperGrid;

class frmResult : public QDialog
{
    Q_OBJECT
public:
    // `common` gives the counterparty, currency, rate and date of every pair.
    frmResult(const QVector<RedOffset::Pair> &pairs, const RedOffset::Offset &common, QWidget *parent = nullptr);

    enum { ColSide = 0, ColType = 1, ColId = 2, ColInv = 3, ColAmount = 4, Cols = 5 };

    void ok();
    void print();

    bool ran() const { return m_ran; }      // OK has run
    int posted() const { return m_posted; }
    int failed() const { return m_failed; }

private:
    QVector<RedOffset::Pair> m_pairs;
    RedOffset::Offset m_common;
    SuperGrid *SuperGrid1 = nullptr;
    QPushButton *cmdOk = nullptr, *cmdPrint = nullptr, *cmdCancel = nullptr;
    bool m_ran = false;
    int m_posted = 0, m_failed = 0;
};
