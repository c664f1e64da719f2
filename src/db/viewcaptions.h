#pragma once

#include <QString>

// The captions of the views a custom report may read and of their columns,
// in the side's words (供应商 or 客户). Empty for a name without one.
namespace Schema {

QString ViewCaption(const QString &view);
QString ColumnCaption(const QString &column, bool receivables);

// A view's caption, else a column's.
QString CaptionOf(const QString &name, bool receivables);

} // namespace Schema
