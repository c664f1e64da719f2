#pragma once

#include <QString>
#include <QStringList>

class FlexGrid;
class HeaderCtl;
class RTPrn;

// The printed ledger books on their controls: the layouts of the print
// grid and its two-level header, and the print set-up of a book kind by
// the general ledger's stored templates or its pre-printed stationery.

// The three-column book of customers (`cusorSup` 0) or vendors (any other
// value) in an output format.
void InitZbPrnGrid(int cusorSup, FlexGrid *grid, HeaderCtl *header, const QString &format);
// The older three-column layout with fixed widths.
void InitZbPrnGrid2(FlexGrid *grid, HeaderCtl *header, const QString &format);
// The printed multi-column ledger with a column per caption.
void InitDlzPrnGrid(FlexGrid *grid, HeaderCtl *header, const QStringList &columnCaptions);

// Sets the print control up for a book kind ("GLCuMxz", "GLVeMxz", ...)
// and output format and stores what the user chose: the stationery's page
// offsets, or the template's print setting.
void SetBookFormat(RTPrn *prn, const QString &kind, const QString &format = QStringLiteral("金额式"),
                   bool stationery = false);
// Applies a template's stored print setting, asks for the page and stores
// what the user confirmed.
void SetPrnTemplate(const QString &templateName, RTPrn *prn);
