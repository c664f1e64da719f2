#pragma once

#include <QString>

struct EngineContext;
class QWidget;

// The source document of an analysis row, read-only: its type, number,
// date, counterparty and amounts from the ledger, or from the document
// itself while it is not yet posted. False when no document matches.
bool ShowVouchDocument(QWidget *parent, EngineContext &ctx, const QString &side, const QString &type,
                       const QString &number, const QString &dwCode);
