#pragma once

class GridBase;
class QWidget;

// Printing of the document list (report table 20): the grid without its
// mark column, titled by the list's caption and count; the export marks
// the amount columns as numbers.
namespace ListPrint {

constexpr int TableNumber = 20;

// 1 print, 2 preview, 3 export, 4 page set-up.
void PrnSet(QWidget *list, GridBase *grid, int printType);
// The list's margins into its template row (when it closes).
void SaveMargins(QWidget *list);

} // namespace ListPrint
