#pragma once

#include <QList>
#include <QString>

struct EngineContext;

// One settlement document (receipt or payment) as the read-only view shows
// it: every field a display text.
struct CloseBillView
{
    bool found = false;
    QString txtCust, txtJSDCode, txtCode, txtAmount, txtye, txtjsje, txtDate, CboCurClass, txtRate, txtNote,
        txtBankCode, txtDept, txtPsn, txtSumPrePay, CboSStyle, TxtItem, txtlrr, txthxr, txtDigest;
};

// A settlement of the browse set.
struct CloseBillKey
{
    QString cVouchID, cDwCode, cVouchType;
};

// The rows of a settlement of the side (a pay-for-others parent row left
// out); an empty counterparty code means any counterparty.
QList<CloseBillKey> CloseBillRows(const EngineContext &ctx, const QString &type, const QString &number,
                                  const QString &dwCode);

// Reads a settlement into its display texts; with several rows the last
// one read stays. `firstShow` chooses the window's first showing (original
// amounts, the settle style's name) over a browse step (local amounts, the
// style's code). Nothing found: `found` false and every text empty.
CloseBillView ReadCloseBillView(const EngineContext &ctx, const QString &type, const QString &number,
                                const QString &dwCode, bool firstShow);
