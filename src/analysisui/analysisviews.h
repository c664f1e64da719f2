#pragma once

#include <QString>

struct EngineContext;
class QWidget;

// The operator of an id or name, and a document opened by its type.
namespace Analysis {

// The name (mode 0) or the id (mode 1) of the operator whose id or name is
// the text; the last such operator of the list wins; "" when none.
QString GetOperatorText(const QString &text, int mode);

// Shows a document of the side read-only: true when the type belongs to
// the other side or no such document exists, false otherwise (also for a
// type that names no document).
bool ShowDocumentView(QWidget *parent, EngineContext &ctx, const QString &type, const QString &number,
                      const QString &dwCode = {});

} // namespace Analysis
