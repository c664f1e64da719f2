#pragma once

#include <QWidget>

// The opening-balance list: every opening document of the side that still
// carries a balance, one row per document and counterparty, with the net
// local total. The cards write their rows back into it.
class frmBegin : public QWidget
{
    Q_OBJECT
public:
    explicit frmBegin(QWidget *parent = nullptr);

    // 2: the next card starts a new document; 0: it shows the stored one.
    int VouchStatus = 0;
    bool bReadOnly = false;
    bool bRowReadOnly = false;
    QString cVouchFilter;
};
