#pragma once

#include <QList>
#include <QString>

class KdDatabase;

// The views of an account database over the subsidiary ledger, the module's
// documents and notes and the suite's invoices. Each exists for both sides:
// a receivables form (counterparty = customer, cFlag 'AR') and a payables
// form (counterparty = vendor, cFlag 'AP').
namespace Schema {

struct View
{
    QString name;
    QString select;     // the body, "SELECT ..."
};

const QList<View> &accountViews();

// Drops and creates every view, then writes the marks of the view version.
// The first set-up of an account (no version mark yet) also brings old rows
// to the form the views expect; a set-up after it never rewrites rows.
void createViews(KdDatabase &db);

} // namespace Schema
