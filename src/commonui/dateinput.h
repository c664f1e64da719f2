#pragma once

#include <QString>
#include <QVariant>

// A date typed by the user as module date text (see NormalizedDateText);
// "" when it is none, with "日期不能为空!" or "日期非法!" shown only when
// `showMessage` is set.
QString NormalizeDate(const QVariant &value, bool showMessage);

// The same date in the form the date fields and report headings show:
// "2026-12-14".
QString NormalizeShownDate(const QVariant &value, bool showMessage);
