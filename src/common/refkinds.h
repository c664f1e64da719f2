#pragma once

#include <QString>

struct EngineContext;

// The reference kinds of fields that take a code of a base archive: the
// same numbers serve the reference window (SelectRef, SelectRefEx) and the
// leaf test.
struct RefKind
{
    int kind = -1;
    QString archive;        // archive or table the window lists
    QString query;          // rows of a plain table; "" for an archive window
    QString captions;       // captions of the query's columns, comma-separated
    QString filter;         // condition of SelectRefEx, without "where"
    QString codeColumn;     // leaf test: the code and its leaf flag; "" when none
    QString leafColumn;
    bool archiveWindow = false;   // the suite's own archive window (counterparties, inventories, persons)

    bool isValid() const { return kind >= 0; }
};

// An invalid kind for a number the reference does not handle.
RefKind GetRefKind(int kind);

// The leaf flag of a code of a coded archive; False when the code is not
// found or the kind keeps no leaf flag.
bool IsLeafCode(const EngineContext &ctx, const QString &code, int kind);
