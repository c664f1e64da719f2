#pragma once

#include <QString>

struct EngineContext;
class QWidget;

// The one document viewer of the module: a settlement (receipt or
// payment) in the read-only settlement view, an invoice or another payable
// (receivable) document in the read-only document view, modally. `type`
// is the type code; `dwCode` narrows settlements to a counterparty and may
// be empty. False, with nothing shown, when no such document exists: the
// caller then says "未找到符合条件的原始单据！".
bool ShowVouchDocument(QWidget *parent, EngineContext &ctx, const QString &side, const QString &type,
                       const QString &number, const QString &dwCode);
