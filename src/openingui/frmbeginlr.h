#pragma once

#include <QWidget>

// The opening document card: one opening invoice, other payable document,
// prepayment or note at a time on the document control.
class frmBeginLr : public QWidget
{
    Q_OBJECT
public:
    explicit frmBeginLr(QWidget *parent = nullptr);
    ~frmBeginLr() override;
};
