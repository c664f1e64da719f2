#pragma once

#include <QString>

struct EngineContext;

// The code of the first archive row whose name (or abbreviation) or code
// is `text`: kind "DW" the side's counterparties, "BM" departments, "ZY"
// persons, "FK" payment terms, "JS" settlement styles, "DJ" document types.
// "" for another kind, when nothing matches and on any database error.
QString FindArchiveCode(const EngineContext &ctx, const QString &text, const QString &kind);

// The module's variant code: "APP" with purchasing started, "APG" in
// simple mode, else "AP"; on the receivables side "ARS", "ARG", "AR".
QString GetSysVariantCode(const EngineContext &ctx);
