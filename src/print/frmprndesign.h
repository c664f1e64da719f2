#pragma once

#include "print/kdprntemplate.h"

#include <QDialog>

class QLineEdit;
class QTableWidget;

// The designer of a document print template: the title, and for the head
// and the lines which fields print, in what order, under which caption
// and how wide.
class frmPrnDesign : public QDialog
{
    Q_OBJECT
public:
    explicit frmPrnDesign(const KdPrnTemplate::Template &t, QWidget *parent = nullptr);

    // The template as the dialog now has it.
    KdPrnTemplate::Template edited() const;

    QTableWidget *table(int section) const { return m_tables[section]; }
    // Moves the current row of a section's table by `step` (-1 up, 1 down).
    void moveRow(int section, int step);

private:
    void fill(int section);

    KdPrnTemplate::Template m_template;
    QLineEdit *txtTitle = nullptr;
    QTableWidget *m_tables[2] = {nullptr, nullptr};
};
