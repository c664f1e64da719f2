#pragma once

#include "settlement/writeoffgrid.h"

#include <QObject>

class FlexGrid;
class SuperGrid;
struct EngineContext;

// The write-off grid of the settlement form: `sGrid` lists the open items
// of the write-off (row 0 the headings, ten blank rows after the data) and
// takes the amounts; the one-row grid `Grid` under it shows the totals.
// The rows and their arithmetic live in the model; this object shows them
// in the form's two grids and hands the model the user's cells, clicks and
// moves.
class HxGrid : public QObject
{
    Q_OBJECT
public:
    HxGrid(SuperGrid *sGrid, FlexGrid *totals, QObject *parent = nullptr);

    WriteOffGrid &model() { return m_model; }
    SuperGrid *sGrid() const { return m_grid; }
    FlexGrid *totals() const { return m_totals; }

    // Headings, widths by the mode and options, no rows.
    void InitHxGrid();
    // Loads the counterparty's open items; a failed load asks for a
    // narrower filter (AskHxFilter) and loads again with it.
    void LoadVouch(const QString &dwCode, bool writeOffState = true);
    void AskHxFilter();
    void SetReadOnly(bool readOnly);

    // The model's rows into the grid, and only the amounts and totals.
    void showRows();
    void showAmounts();
    void SumGrid();

    int dataRows() const { return m_model.count(); }
    // The form emptied the grid by itself: the model follows.
    void sync();

signals:
    void amountsChanged();

private:
    void cellCheck(QString &text, int &cancel, int row, int col);
    void applyWidths();
    void fitColumns();
    void followColumns();

    WriteOffGrid m_model;
    SuperGrid *m_grid = nullptr;
    FlexGrid *m_totals = nullptr;
    int m_lastRow = -1;
};
