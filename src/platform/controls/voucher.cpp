/*
 * Implements the voucher card: a title, header fields with caption labels, and a VoucherGrid of
 * lines, all driven by a VoucherModel. The model's signals rebuild the card. templateOpened builds
 * the header fields, and later changes redo the grid and show the values again. Item indexes run
 * from 1 to HeaderCount for the header, then the body items, so grid column c is index
 * HeaderCount()+c. Each edit is checked for length, passed to the host through CellCheck, then
 * written to the model and shown formatted. In design mode, a VoucherDesign copy takes key and
 * mouse events and pushes changes back through designChanged.
 */
#include "platform/controls/voucher.h"

#include "kit/kderror.h"
#include "kit/kdtextwidths.h"
#include "kit/voucherdesign.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSpinBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QStyle>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// The lines' grid, with the cell locks the card sets by column. Enter and
// Tab take the cell and go on to the next cell the user may type in,
// passing over locked, hidden and computed ones; Shift+Tab goes back.
class VoucherGrid : public SuperGrid
{
public:
    using SuperGrid::SuperGrid;
    using GridBase::cellLockedAt;
    using GridBase::setCellLockedAt;

    // A cell takes typing when it is a data cell, is not locked, and has a width. Hidden columns
    // get width 0 in rebuildGrid, so they are passed over.
    bool enterable(int row, int col) const
    {
        return isDataCell(row, col) && !cellLockedAt(row, col) && colWidthPixels(col) > 0;
    }

    // Walks neighbourCell by `step` until it finds a cell that takes typing, or until
    // neighbourCell leaves the grid (x below 0), and returns that point. The guard allows one more
    // step than there are cells, so a grid with no such cell still stops, returning (-1,-1).
    // Points are (col, row).
    QPoint nextEnterable(int row, int col, int step) const
    {
        QPoint p(col, row);
        for (int guard = 0; guard < Rows() * Cols() + 1; ++guard) {
            p = neighbourCell(p.y(), p.x(), step);
            if (p.x() < 0 || enterable(p.y(), p.x()))
                return p;
        }
        return {-1, -1};
    }

    void moveOn(bool backwards)
    {
        const QPoint p = nextEnterable(Row(), Col(), backwards ? -1 : 1);
        if (p.x() >= 0)
            moveTo(p.y(), p.x());
    }

    // The cursor to a line's first cell that takes typing.
    void toLineStart(int row)
    {
        const QPoint p = nextEnterable(row, 0, 1);
        if (p.x() >= 0)
            moveTo(p.y(), p.x());
    }

    // Coming into the grid, the cursor stands where typing is taken.
    void toEnterable()
    {
        if (enterable(Row(), Col()))
            return;
        const QPoint p = nextEnterable(Row(), Col(), 1);
        if (p.x() >= 0)
            setCurrent(p.y(), p.x());
    }

protected:
    static bool isMoveKey(const QKeyEvent *key)
    {
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab
               || key->key() == Qt::Key_Backtab;
    }
    static bool backwards(const QKeyEvent *key)
    {
        return key->key() == Qt::Key_Backtab
               || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    }

    // Inside an open cell editor, Enter, Tab and Shift+Tab are swallowed. A plain Return goes to
    // SuperGrid instead, so the edit is committed through the usual check. The cursor moves on
    // only if the edit then closed. A refused value keeps the cell open and the cursor in place.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && EditState() != 0 && watched != this && IsCellEditor(watched)) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (isMoveKey(key)) {
                const bool back = backwards(key);
                QKeyEvent take(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                SuperGrid::eventFilter(watched, &take);
                if (EditState() == 0)
                    moveOn(back);
                return true;
            }
        }
        return SuperGrid::eventFilter(watched, event);
    }

    // With no editor open on a writable grid, the same keys jump to the next cell that takes
    // typing, instead of SuperGrid's own move.
    void handleKey(QKeyEvent *event) override
    {
        if (!ReadOnly() && isMoveKey(event)) {
            moveOn(backwards(event));
            event->accept();
            return;
        }
        SuperGrid::handleKey(event);
    }
};

const QColor lockedColor(224, 224, 224);
// The background of the totals row, set in rebuildGrid.
const QColor totalsColor(240, 240, 232);

// Money and Number items count as amounts: they are right-aligned, edited without commas, and
// printed right-aligned.
bool isAmount(const VoucherItemDef &def)
{
    return def.type == VoucherItemType::Money || def.type == VoucherItemType::Number;
}

// The lines' iQuantity and iPBVQuantity, and a document's own quantity and
// its open quantity (iAmount_s, iRAmount_s).
bool isQuantity(const VoucherItemDef &def)
{
    // For example, iQuantity matches by name and iAmount_s by its suffix; a Money item never
    // matches, whatever its name.
    return def.type == VoucherItemType::Number
           && (def.V_Name.contains(QLatin1String("Quantity"), Qt::CaseInsensitive)
               || def.V_Name.endsWith(QLatin1String("Amount_s"), Qt::CaseInsensitive));
}

// The characters a typed text field's column holds; 0 for no limit. A
// field with a reference button takes a name to look up: the save checks
// what it stores.
int columnWidth(VoucherModel &model, const VoucherItemDef &def)
{
    // Only a text item bound to a column and with style 0 is limited. Its width is looked up in
    // the body or head table, depending on where the item lives.
    if (def.column.isEmpty() || def.type != VoucherItemType::Text || def.style != 0)
        return 0;
    const VoucherTemplate &t = model.Template();
    try {
        return KdTextWidths::Of(model.DbConnection(), def.body ? t.bodyTable : t.headTable, def.column);
    } catch (const KdError &) {
        return 0;   // the save checks again
    }
}

// "#,##0.00" for amounts; 0 leaves the place empty as the card wants it.
QString grouped(const QString &value, int decimals)
{
    // Blank gives empty, and a text that is not a number is returned as typed. A negative decimals
    // value means 2.
    if (value.trimmed().isEmpty())
        return QString();
    bool ok = false;
    const Money m = Money::fromString(value, &ok);
    if (!ok)
        return value;
    return m.toGroupedString(decimals < 0 ? 2 : decimals);
}

// A number grouped with `decimals` places, or (none given) with those it
// is written with: "1000.5" as "1,000.5".
QString groupedAsWritten(const QString &value, int decimals)
{
    // The places come from the text when none are given. "1000.5" keeps 1, "12" keeps 0, and
    // "2.123456" is cut to 4. A blank or non-numeric text is returned as it came.
    const QString written = value.trimmed();
    bool ok = false;
    const Money m = Money::fromString(written, &ok);
    if (!ok || written.isEmpty())
        return value;
    if (decimals <= 0) {
        const qsizetype point = written.indexOf(QLatin1Char('.'));
        decimals = point < 0 ? 0 : std::min(4, int(written.size() - point - 1));
    }
    return m.toGroupedString(decimals);
}

// A column's width in twips as the design sets it: its characters, at
// least twice its caption's.
int designedColWidth(const VoucherItemDef &def)
{
    // For example, width 8 with a two-character caption gives max(8, 4) = 8 characters, and
    // 8*110+120 = 1000 twips.
    const int chars = qMax(def.width, int(def.V_CName.size()) * 2);
    return chars * 110 + 120;
}

// Printed header items go three label/value pairs to a table row.
constexpr int pairsPerRow = 3;
// The characters' width of the widest text column of a printed card;
// longer texts wrap.
constexpr int kPrintedTextChars = 10;
// The background of marked header fields and their labels in a design.
const QColor markedColor(255, 236, 179);

} // namespace

// A white card laid out top to bottom: title, header box, then the lines grid, which takes the
// spare height.
Voucher::Voucher(QWidget *parent) : QWidget(parent), m_model(new VoucherModel(this))
{
    setObjectName(QStringLiteral("Voucher"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleText"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    m_headerBox = new QWidget(this);
    m_headerBox->setObjectName(QStringLiteral("Header"));
    m_headerLayout = new QGridLayout(m_headerBox);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setHorizontalSpacing(6);
    m_headerLayout->setVerticalSpacing(6);
    layout->addWidget(m_headerBox);
    m_grid = new VoucherGrid(this);
    m_grid->setObjectName(QStringLiteral("Lines"));
    // The card filters the grid's events, so eventFilter sees its focus and the design keys.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);

    connect(m_model, &VoucherModel::templateOpened, this, &Voucher::build);
    connect(m_model, &VoucherModel::documentReset, this, [this] {
        rebuildGrid();
        showValues();
    });
    connect(m_model, &VoucherModel::valueChanged, this, &Voucher::showValue);
    connect(m_model, &VoucherModel::itemChanged, this, &Voucher::applyItem);
    connect(m_model, &VoucherModel::editStateChanged, this, [this] {
        applyStates();
        rebuildGrid();
        showValues();
    });
    // When the line came from typing into the entry row (m_updating is set around AddLine in
    // CellCheck), the grid is not rebuilt, which would close the cell being typed in. Instead a
    // new entry row goes under the line and gets each column's lock. The former entry row gets its
    // line number. Otherwise the whole grid is rebuilt.
    connect(m_model, &VoucherModel::lineAdded, this, [this](int line) {
        if (m_updating) {
            m_grid->AddItem(QString(), line + 1);   // a fresh entry row under the new line
            // it takes the columns' locks, or Enter would stop on names and computed figures
            auto *grid = static_cast<VoucherGrid *>(m_grid);
            for (int col = 1; col <= BodyCount(); ++col)
                grid->setCellLockedAt(line + 1, col, !ItemDefs(HeaderCount() + col).enabled);
            m_grid->SetTextMatrix(line, 0, QString::number(line));
            // A filler row goes, so the totals row stays in sight.
            if (totalsRow() - 1 > RowCount() + 1)
                m_grid->RemoveItem(totalsRow() - 1);
        }
        else {
            rebuildGrid();
            showValues();
        }
        emit RowAdded(0, line, 0);
    });
    connect(m_model, &VoucherModel::lineRemoved, this, [this] {
        rebuildGrid();
        showValues();
    });

    // The fixed number column (index 0) and the totals row are not checked.
    connect(m_grid, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int row, int col) {
        const int index = indexOfCol(col);
        if (index == 0 || row >= totalsRow())
            return;
        int line = row;
        // A row past the last line is the entry row; typing there creates the line first, and the
        // value is written to that line.
        if (line > RowCount()) {
            // Typing into the entry row begins a line; the card fills its defaults on RowAdded.
            m_updating = true;
            line = m_model->AddLine();
            m_updating = false;
        }
        if (!fitsColumn(index, text)) {
            cancel = 1;
            return;
        }
        const QString typed = text;
        int result = -1;
        // result stays -1 unless a handler sets it; only 0 refuses. The body flag is 1 here and 0
        // for header fields.
        emit CellCheck(index, text, result, line, 1);
        if (result == 0) {
            // The cell stays open on what was typed: a refused figure never
            // looks like one the line took.
            text = typed;
            cancel = 1;
            return;
        }
        // a quantity is kept as the number it is, whatever separators came with it
        if (isQuantity(ItemDefs(index)))
            text.remove(QLatin1Char(','));
        m_model->SetItemValue(index, line, text);
        // The cell then shows the value in its display form, grouped for money and quantities.
        text = display(ItemDefs(index), text);
        RecalcTotals();
    });
    // What an edit wrote may have widened columns, which the window then shows.
    connect(m_grid, &SuperGrid::EditStateChange, this, [this](bool editing) {
        if (!editing && !m_designMode)
            m_grid->WidenWindowToShowColumns();
    });
    // A number is edited without the separators it is shown with.
    connect(m_grid, &SuperGrid::EditStateChange, this, [this](bool editing) {
        // Only when an edit opens, in an amount column whose text has commas. If the whole text
        // was selected, it stays selected after the commas are removed, so typing still replaces
        // it.
        auto *editor = qobject_cast<QLineEdit *>(m_grid->Editor());
        const int index = indexOfCol(m_grid->Col());
        if (!editing || !editor || index == 0 || !isAmount(ItemDefs(index)) || !editor->text().contains(u','))
            return;
        const bool whole = editor->selectedText() == editor->text();
        editor->setText(editor->text().remove(QLatin1Char(',')));
        if (whole)
            editor->selectAll();
    });
    // A reference click in the grid passes the item index and the row as the line, with body 1;
    // the host may change `text`.
    connect(m_grid, &SuperGrid::RefClick, this, [this](QString &text, int row, int col) {
        int line = row, body = 1;
        emit RefClick(indexOfCol(col), text, line, body);
    });
    connect(m_grid, &SuperGrid::FillComboList, this, [this](int, int col, QStringList &list) {
        emit FillComboList(indexOfCol(col), list);
    });
    // The model follows the cursor's column for body columns. RowChange fires only when the cursor
    // moves onto a different real line. m_lastLine stops it repeating within a line, and it is not
    // sent for the entry, filler or totals rows.
    connect(m_grid, &GridBase::EnterCell, this, [this] {
        const int row = m_grid->Row();
        const int index = indexOfCol(m_grid->Col());
        if (index > 0)
            m_model->SetCurrentCol(ItemDefs(index).v_col);
        if (row != m_lastLine && row >= 1 && row <= RowCount()) {
            m_lastLine = row;
            m_model->SetCurrentIndex(0, row);
            emit RowChange(row);
        }
    });
}

Voucher::~Voucher() = default;

// --- set-up

QString Voucher::TitleText() const
{
    return m_title->text();
}

void Voucher::SetTitleText(const QString &text)
{
    m_title->setText(text);
}

// Keeps the colour code in m_titleColor and paints the title with the colour ColorCode gives for
// it.
void Voucher::SetTitleColor(long color)
{
    m_titleColor = color;
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, ColorCode::toColor(color));
    m_title->setPalette(pal);
}

void Voucher::SetSize(int widthTwips, int heightTwips)
{
    resize(Twips::toPixels(widthTwips, this), Twips::toPixels(heightTwips, this));
}

// The width is the columns' twips in pixels plus frame, scrollbar and 4 px, and at least the
// header's width. The height counts at least 8 grid rows. Rows past the end repeat the last row's
// height: with 5 rows, rows 5 to 7 are measured as row 4.
QSize Voucher::sizeHint() const
{
    int width = 0;
    for (int col = 0; col < m_grid->Cols(); ++col)
        width += Twips::toPixels(m_grid->ColWidth(col), this);
    width += m_grid->frameWidth() * 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    const QMargins margins = layout()->contentsMargins();
    width = qMax(width, m_headerBox->sizeHint().width()) + margins.left() + margins.right();
    // Every row of the lines shows, the totals row last.
    int lines = 0;
    for (int row = 0; row < qMax(m_grid->Rows(), 8); ++row)
        lines += Twips::toPixels(m_grid->RowHeight(qMin(row, m_grid->Rows() - 1)), this);
    const int height = m_title->sizeHint().height() + m_headerBox->sizeHint().height() + lines
                       + m_grid->frameWidth() * 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                       + margins.top() + margins.bottom() + layout()->spacing() * 2 + 8;
    return {width, height};
}

// m_redraw is remembered, so rebuildGrid can restore it after turning drawing off for its own
// work.
void Voucher::SetRedraw(bool redraw)
{
    m_redraw = redraw;
    setUpdatesEnabled(redraw);
    m_grid->SetRedraw(redraw);
}

void Voucher::ClearView(int)
{
    m_model->ClearView();
}

KdEdit *Voucher::Field(const QString &key) const
{
    return m_fields.value(m_model->ItemIndex(key));
}

// --- building the face

void Voucher::build()
{
    // Deletes the previous header widgets and builds one label and one KdEdit per header item. A
    // title is taken from the template only when none has been set.
    qDeleteAll(m_fields);
    qDeleteAll(m_labels);
    m_fields.clear();
    m_labels.clear();
    if (m_title->text().isEmpty())
        m_title->setText(m_model->Template().title);
    // A design starts from a fresh VoucherDesign copy, with no selection and no marks. This is
    // skipped while designChanged is pushing its own template back, so the current design and its
    // changes survive.
    if (m_designMode && !m_applyingDesign) {
        m_design = std::make_unique<VoucherDesign>(m_model->Template());
        m_design->NoteStoredState(m_model->DbConnection());
        m_selected = 0;
        m_marked.clear();
    }
    for (int i = 1; i <= HeaderCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        auto *label = new QLabel(def.V_CName, m_headerBox);
        label->setObjectName(def.key + QStringLiteral("_Label"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        KdEdit::Kind kind = KdEdit::TextField;
        if (def.type == VoucherItemType::Date)
            kind = KdEdit::DateField;
        else if (def.style == 1)
            kind = KdEdit::CodeField;
        // Amounts are typed as text: the card's check refuses what is no number
        // instead of the field dropping keys unseen.
        auto *field = new KdEdit(kind, m_headerBox);
        field->setObjectName(def.key);
        if (isAmount(def))
            field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The minimum width is the item's width in '0' characters, kept between 8 and 24, plus 24
        // px; a width of 30 counts as 24.
        field->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * qBound(8, def.width, 24) + 24);
        // A locked field is not checked. Otherwise checkHeader's refusal sets cancel.
        connect(field, &KdEdit::Validate, this, [this, i](bool &cancel) {
            KdEdit *f = m_fields.value(i);
            if (f && !f->Locked() && !checkHeader(i, f->Text()))
                cancel = true;
        });
        connect(field, &KdEdit::ButtonClick, this, [this, i] { headerRefClick(i); });
        // In a design, both the field and its label send their keys and clicks to designEvent.
        if (m_designMode) {
            field->installEventFilter(this);
            label->installEventFilter(this);
        }
        m_fields.insert(i, field);
        m_labels.insert(i, label);
    }
    applyStates();
    rebuildGrid();
    showValues();
}

// Visible header fields at their places (in order, three pairs a row, for
// a template never designed); the tab order goes row by row.
void Voucher::applyStates()
{
    // Only the layout items are deleted; the widgets stay owned by the header box and are placed
    // again below.
    while (m_headerLayout->count() > 0)
        delete m_headerLayout->takeAt(0);
    const QVector<QPoint> places = m_model->Template().headerPlaces();
    QList<QPair<QPoint, int>> shown;
    for (int i = 1; i <= HeaderCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        KdEdit *field = m_fields.value(i);
        QLabel *label = m_labels.value(i);
        if (!field)
            continue;
        field->setVisible(def.visible);
        label->setVisible(def.visible);
        label->setText(def.V_CName);
        // A field is locked when the card is not editing or when its item is disabled.
        const bool locked = !editing() || !def.enabled;
        field->SetLocked(locked);
        // Tab and Enter pass over a locked field, so nothing typed is lost
        // there; a design goes through every field.
        field->setFocusPolicy(locked && !m_designMode ? Qt::ClickFocus : Qt::StrongFocus);
        if (!def.visible)
            continue;
        // An item with no stored place gets QVector::value's default (0,0).
        const QPoint place = places.value(i - 1);
        // Each header column takes two layout columns: the label at 2x and the field at 2x+1.
        m_headerLayout->addWidget(label, place.y(), place.x() * 2);
        m_headerLayout->addWidget(field, place.y(), place.x() * 2 + 1);
        shown.append({QPoint(place.x(), place.y()), i});
    }
    // Sorted by row, then column, so Tab goes across each row before moving down.
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QWidget *previous = nullptr;
    for (const auto &entry : shown) {
        QWidget *field = m_fields.value(entry.second);
        if (previous)
            setTabOrder(previous, field);
        previous = field;
    }
    // Only the field columns stretch, so labels keep their own width.
    const int columns = m_model->Template().headerColumns();
    for (int c = 0; c < columns; ++c)
        m_headerLayout->setColumnStretch(c * 2 + 1, 1);
    // Tab from the last visible field goes into the lines.
    if (previous)
        setTabOrder(previous, m_grid);
    if (m_designMode)
        paintMarks();
}

// A body item's change redraws the grid. A header item's change places the fields again and shows
// that one value.
void Voucher::applyItem(int v_index)
{
    if (ItemDefs(v_index).body) {
        rebuildGrid();
        showValues();
    }
    else {
        applyStates();
        showValue(v_index, 0);
    }
}

int Voucher::totalsRow() const
{
    return m_grid->Rows() - 1;
}

// For example, with 5 header items, grid column 2 is item 7. Column 0, or any column past the
// body, gives 0.
int Voucher::indexOfCol(int col) const
{
    const int index = HeaderCount() + col;
    return col >= 1 && col <= BodyCount() ? index : 0;
}

// The format string has "^" for the number column, then each body caption prefixed with ">" for
// amounts and "<" otherwise.
void Voucher::rebuildGrid()
{
    auto *grid = static_cast<VoucherGrid *>(m_grid);
    grid->SetRedraw(false);
    QStringList captions{QStringLiteral("^")};
    for (int i = HeaderCount() + 1; i <= m_model->ItemCount(); ++i)
        captions << (isAmount(ItemDefs(i)) ? QStringLiteral(">") : QStringLiteral("<")) + ItemDefs(i).V_CName;
    grid->SetFormatString(captions.join(QLatin1Char('|')));
    grid->SetFixedCols(1);
    // The number column is as wide as the totals caption plus 12 px.
    grid->SetColWidth(0, Twips::fromPixels(fontMetrics().horizontalAdvance(QStringLiteral("合计")) + 12, this));
    // Lines, an entry row while editing, filler rows so the card keeps its
    // shape, and the totals row.
    const int entry = editing() ? 1 : 0;
    // For example, editing with 2 lines gives 1 entry row and max(0, 6-2-1) = 3 fillers, so
    // 1+2+1+3+1 = 8 rows with totals in row 7. With 10 lines and no editing there are no fillers,
    // and 12 rows.
    const int filler = qMax(0, 6 - RowCount() - entry);
    grid->SetRows(1 + RowCount() + entry + filler + 1);
    const int totals = totalsRow();
    for (int col = 1; col <= BodyCount(); ++col) {
        const VoucherItemDef &def = ItemDefs(HeaderCount() + col);
        grid->SetColWidth(col, def.visible ? designedColWidth(def) : 0);
        // Numbers are typed as text too: the card's check refuses a text
        // that is no number with a message.
        const int kind = def.type == VoucherItemType::Integer ? SuperGrid::WholeNumberInput : SuperGrid::TextInput;
        // no cut at the column's width: a longer text is refused with a word
        grid->DefineCol(col, 0, def.style == 1 ? 1 : 0, kind, def.decimals < 0 ? 2 : def.decimals);
        grid->SetColStyle(col, def.style == 2 ? SuperGrid::DropDownStyle : 0);
        for (int row = 1; row <= totals; ++row) {
            // Filler rows and the totals row are always locked; disabled items are locked on every
            // row; the entry row takes typing like a line.
            const bool filled = row > RowCount() + entry || row == totals;
            grid->setCellLockedAt(row, col, filled || !def.enabled);
            grid->SetCellBackColor(row, col, row == totals ? totalsColor : Qt::white);
        }
    }
    for (int row = 1; row < totals; ++row)
        grid->SetTextMatrix(row, 0, row <= RowCount() ? QString::number(row) : QString());
    grid->SetTextMatrix(totals, 0, QStringLiteral("合计"));
    grid->SetReadOnly(!editing());
    grid->SetRedraw(m_redraw);
    RecalcTotals();
}

// --- values

QString Voucher::display(const VoucherItemDef &def, const QString &value) const
{
    if (def.type == VoucherItemType::Money)
        return grouped(value, def.decimals);
    if (isQuantity(def))
        return groupedAsWritten(value, -1);
    return value;
}

// m_updating stops showValue from adding up the totals after every cell; the totals are computed
// once at the end. Rows after the lines are blanked, then the columns are fitted to the new texts.
void Voucher::showValues()
{
    m_updating = true;
    for (int i = 1; i <= HeaderCount(); ++i)
        showValue(i, 0);
    for (int line = 1; line <= RowCount(); ++line)
        for (int i = HeaderCount() + 1; i <= m_model->ItemCount(); ++i)
            showValue(i, line);
    for (int row = RowCount() + 1; row < totalsRow(); ++row)
        for (int col = 1; col <= BodyCount(); ++col)
            m_grid->SetTextMatrix(row, col, QString());
    m_updating = false;
    RecalcTotals();
    fitColumns();
}

// Outside a design every column is as wide as its heading and its texts,
// and one the user types into keeps room for what is typed there; the
// window then grows, as far as the screen allows, to show the columns side
// by side.
void Voucher::fitColumns()
{
    // A design keeps the widths designedColWidth gives, so width changes show as they are made.
    if (m_designMode)
        return;
    m_grid->FitColsToText();
    // room for a seven-figure amount, as the grid pads its texts
    const int typedRoom = Twips::fromPixels(
        m_grid->fontMetrics().horizontalAdvance(QStringLiteral("0,000,000.00")) + 12, m_grid);
    // For example, a column designed at 1000 twips, with typedRoom at 1100, is kept at least 1000
    // twips wide even when its texts are shorter.
    for (int col = 1; editing() && col <= BodyCount(); ++col) {
        const VoucherItemDef &def = ItemDefs(HeaderCount() + col);
        if (def.visible && def.enabled)
            m_grid->SetColWidth(col, qMax(m_grid->ColWidth(col), qMin(designedColWidth(def), typedRoom)));
    }
    m_grid->WidenWindowToShowColumns();
}

// A header item goes to its field. A body item goes to its line's cell, and a line outside the
// card is ignored. A single amount change outside a bulk update adds up the totals again.
void Voucher::showValue(int v_index, int line)
{
    const VoucherItemDef &def = ItemDefs(v_index);
    if (!def.body) {
        if (KdEdit *field = m_fields.value(v_index))
            field->setText(display(def, m_model->ItemValue(v_index)));
        return;
    }
    if (line >= 1 && line <= RowCount())
        m_grid->SetTextMatrix(line, def.v_col, display(def, m_model->ItemValue(v_index, line)));
    if (!m_updating && isAmount(def))
        RecalcTotals();
}

void Voucher::RecalcTotals()
{
    const int totals = totalsRow();
    // A grid with only its heading row has no totals row to fill.
    if (totals < 1)
        return;
    for (int col = 1; col <= BodyCount(); ++col) {
        const VoucherItemDef &def = ItemDefs(HeaderCount() + col);
        // Unit prices and rates do not add up; amounts and taxes
        // (iOriTaxPrice, iTaxPrice) do.
        const bool sums = def.type == VoucherItemType::Money
                          && !def.V_Name.contains(QLatin1String("UnitPrice"), Qt::CaseInsensitive)
                          && !def.V_Name.contains(QLatin1String("Cost"), Qt::CaseInsensitive);
        const bool quantity = isQuantity(def);
        QString text;
        const Money total = m_model->ColumnTotal(def.key);
        // A zero total, or a column that is neither a summed amount nor a quantity, shows empty.
        // The text is cut back from four decimals: trailing zeros go, then a bare point, so
        // 1234.5000 becomes 1234.5.
        if ((sums || quantity) && !total.isZero()) {
            QString plain = total.toString(4);
            while (plain.endsWith(QLatin1Char('0')))
                plain.chop(1);
            if (plain.endsWith(QLatin1Char('.')))
                plain.chop(1);
            // A quantity total shows the decimals its lines show, grouped
            // as the amounts beside it are.
            text = sums ? display(def, plain) : groupedAsWritten(plain, def.decimals);
        }
        m_grid->SetTextMatrix(totals, col, text);
    }
}

bool Voucher::fitsColumn(int v_index, const QString &text)
{
    const VoucherItemDef &def = ItemDefs(v_index);
    const int width = columnWidth(*m_model, def);
    // Code points are counted, not UTF-16 units, so a character outside the BMP counts once. A
    // width of 0 means there is no limit.
    if (width == 0 || text.toUcs4().size() <= width)
        return true;
    showMessage(KdTextWidths::TooLong(def.V_CName, width), 48);
    return false;
}

bool Voucher::checkHeader(int v_index, QString text)
{
    const VoucherItemDef &def = ItemDefs(v_index);
    const QString stored = m_model->ItemValue(v_index);
    if (text == stored || text == display(def, stored))
        return true;
    if (!fitsColumn(v_index, text))
        return false;   // the field keeps what was typed, to be shortened
    const QString typed = text;
    int result = -1;
    emit CellCheck(v_index, text, result, 0, 0);
    KdEdit *field = m_fields.value(v_index);
    if (result == 0) {
        if (field)
            field->setText(typed);
        return false;
    }
    if (isAmount(def))
        text.remove(QLatin1Char(','));
    m_model->SetItemValue(v_index, text);
    if (field)
        field->setText(display(def, m_model->ItemValue(v_index)));
    return true;
}

void Voucher::headerRefClick(int v_index)
{
    KdEdit *field = m_fields.value(v_index);
    if (!field || field->FieldKind() == KdEdit::DateField)
        return;     // the calendar wrote the day; leaving the field checks it
    QString text = field->Text();
    int line = 0, body = 0;
    emit RefClick(v_index, text, line, body);
    // The field is checked only when the reference lookup changed its text.
    if (text != field->Text())
        checkHeader(v_index, text);
}

// --- lines and cursor

int Voucher::AddLine()
{
    // Ends any open edit first, so pending typing is checked before the line is added.
    EndCellEdit();
    return m_model->AddLine();
}

void Voucher::EnterLine(int line)
{
    if (!editing() || line < 1 || line > RowCount())
        return;
    auto *grid = static_cast<VoucherGrid *>(m_grid);
    // Taken before the focus moves: HeadToBody fires only when the focus was outside the grid.
    const bool fromHead = !grid->hasFocus() && !grid->isAncestorOf(QApplication::focusWidget());
    grid->toLineStart(line);
    grid->setFocus(Qt::OtherFocusReason);
    if (fromHead)
        emit HeadToBody();
}

bool Voucher::DeleteLine(int line)
{
    return m_model->DeleteLine(line);
}

// Section 0 is the body, so ShowCursor will go to the grid; any other section means a header
// field.
void Voucher::SetCurrentIndex(int section, int value)
{
    m_model->SetCurrentIndex(section, value);
    m_cursorInBody = section == 0;
}

void Voucher::SetCurrentCol(int v_col)
{
    m_model->SetCurrentCol(v_col);
    m_cursorInBody = true;
}

void Voucher::ShowCursor()
{
    if (m_cursorInBody) {
        const int line = CurrentIndex(0), col = CurrentCol();
        // A stored line or column outside the lines leaves the grid cursor where it is; the grid
        // still takes the focus.
        if (line >= 1 && line < totalsRow() && col >= 1 && col <= BodyCount()) {
            m_grid->SetRow(line);
            m_grid->SetCol(col);
        }
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (KdEdit *field = m_fields.value(CurrentIndex(1))) {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
}

// Returns the grid's EndEdit result while a cell is open. For a focused, unlocked header field it
// returns 2 when checkHeader accepts and 1 when it refuses. With nothing being typed it returns 2.
int Voucher::EndCellEdit()
{
    if (m_grid->EditState() != 0)
        return m_grid->EndEdit();
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        if (it.value()->hasFocus() && !it.value()->Locked())
            return checkHeader(it.key(), it.value()->Text()) ? 2 : 1;
    }
    return 2;
}

bool Voucher::IsTyping() const
{
    if (m_grid->EditState() != 0)
        return true;
    // A header field counts as typing only while focused and modified.
    for (const KdEdit *field : m_fields)
        if (field->hasFocus() && field->isModified())
            return true;
    return false;
}

void Voucher::SetCellColor(int line, int v_col, const QColor &color)
{
    if (line >= 1 && line <= RowCount() && v_col >= 1 && v_col <= BodyCount())
        m_grid->SetCellBackColor(line, v_col, color);
}

// Design handling comes first. When the grid gains focus while editing, its cursor moves to a cell
// that takes typing. HeadToBody fires only for Tab, Backtab and mouse focus. EnterLine and
// ShowCursor use OtherFocusReason, and EnterLine emits HeadToBody itself.
bool Voucher::eventFilter(QObject *watched, QEvent *event)
{
    if (m_designMode && m_design && designEvent(watched, event))
        return true;
    if (watched == m_grid && event->type() == QEvent::FocusIn) {
        if (editing())
            static_cast<VoucherGrid *>(m_grid)->toEnterable();
        auto *focus = static_cast<QFocusEvent *>(event);
        if (focus->reason() == Qt::TabFocusReason || focus->reason() == Qt::BacktabFocusReason
            || focus->reason() == Qt::MouseFocusReason)
            emit HeadToBody();
    }
    return QWidget::eventFilter(watched, event);
}

// --- printing

void Voucher::PrintOut(QPrinter &printer)
{
    // The card is printed as HTML. First come the title and the visible header items, three pairs
    // a row, with a last short row closed. Then come the visible body columns with each line and
    // the totals row. Column widths are worked out inside the callback from the printer font's
    // metrics.
    auto esc = [](const QString &t) { return t.toHtmlEscaped(); };
    QString html = QStringLiteral("<h2 align='center'>%1</h2><table width='100%' cellpadding='3'>").arg(esc(TitleText()));
    int place = 0;
    for (int i = 1; i <= HeaderCount(); ++i) {
        const VoucherItemDef &def = ItemDefs(i);
        if (!def.visible)
            continue;
        if (place % pairsPerRow == 0)
            html += QStringLiteral("<tr>");
        html += QStringLiteral("<td align='right'>%1：</td>").arg(esc(QString(def.V_CName)))
                + RTPrn::TableCellHtml(display(def, m_model->ItemValue(i)), isAmount(def));
        if (++place % pairsPerRow == 0)
            html += QStringLiteral("</tr>");
    }
    if (place % pairsPerRow != 0)
        html += QStringLiteral("</tr>");
    html += QStringLiteral("</table><br>");
    QList<int> shown;
    for (int i = HeaderCount() + 1; i <= m_model->ItemCount(); ++i) {
        if (ItemDefs(i).visible)
            shown << i;
    }
    // The lines' texts as printed: lines, then the totals row.
    QList<QStringList> rows;
    for (int line = 1; line <= RowCount(); ++line) {
        QStringList cells;
        for (int i : shown)
            cells << display(ItemDefs(i), m_model->ItemValue(i, line));
        rows << cells;
    }
    QStringList totals;
    for (int i : shown)
        totals << (i == shown.first() ? QStringLiteral("合计") : m_grid->TextMatrix(totalsRow(), ItemDefs(i).v_col));
    rows << totals;
    RTPrn::PrintHtml(printer, font(), [&](const QFontMetricsF &metrics, qreal) {
        // Each column takes a share of the width by its heading and texts,
        // and a text up to a few words wide is never broken (a longer one
        // counts as that wide and wraps): the amounts, never broken either,
        // would otherwise squeeze the texts to a character a line. Where
        // they do not fit, the type gets smaller.
        const qreal longest = metrics.horizontalAdvance(QString(kPrintedTextChars, QChar(0x56FD)));
        QList<qreal> widths;
        for (int c = 0; c < shown.size(); ++c) {
            qreal width = metrics.horizontalAdvance(ItemDefs(shown[c]).V_CName);
            for (const QStringList &cells : rows)
                width = std::max(width, std::min(longest, metrics.horizontalAdvance(cells[c])));
            widths << width + 2 * metrics.averageCharWidth();   // the cell's padding and rules
        }
        const qreal total = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
        QString table = RTPrn::TableStartHtml(3) + QStringLiteral("<tr>");
        for (int c = 0; c < shown.size(); ++c)
            table += RTPrn::HeadingCellHtml(ItemDefs(shown[c]).V_CName, std::max(1, qRound(widths[c] * 100 / total)));
        table += QStringLiteral("</tr>");
        for (int r = 0; r < rows.size(); ++r) {
            table += QStringLiteral("<tr>");
            for (int c = 0; c < shown.size(); ++c)
                table += RTPrn::TableCellHtml(rows[r][c], r == rows.size() - 1 ? c > 0 : isAmount(ItemDefs(shown[c])),
                                              metrics.horizontalAdvance(rows[r][c]) <= longest);
            table += QStringLiteral("</tr>");
        }
        return html + table + QStringLiteral("</table>");
    });
}

void Voucher::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("VoucherPreview"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { RTPrn::PaintMappingPdfText(*p, [this](QPrinter &printer) { PrintOut(printer); }); });
    ModalSeam::execDialog(&dialog);
}

// Prints at once to a new high-resolution QPrinter, with no print dialog shown.
void Voucher::PrintVouch()
{
    QPrinter printer(QPrinter::HighResolution);
    RTPrn::PaintMappingPdfText(printer, [this](QPrinter &p) { PrintOut(p); });
}

void Voucher::PageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    QPageSetupDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("VoucherPageSetup"));
    ModalSeam::execDialog(&dialog);
}

// --- design

int Voucher::fieldIndexOf(QObject *watched) const
{
    // Finds the header index owning a field or its label, or 0 for any other object.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        if (it.value() == watched || m_labels.value(it.key()) == watched)
            return it.key();
    }
    return 0;
}

// The keys of the design commands where a field or a column is chosen:
// Delete hides it, Insert shows a hidden one, F2 sets it, F6 saves,
// Ctrl+H and Ctrl+U align the marked fields.
static QString designCommandOf(const QKeyEvent *key)
{
    // Only Ctrl alone gives an alignment command. With any other modifier than none or keypad, no
    // command is given.
    if (key->modifiers() == Qt::ControlModifier)
        return key->key() == Qt::Key_H ? QStringLiteral("Horizon")
               : key->key() == Qt::Key_U ? QStringLiteral("Upright")
                                         : QString();
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return {};
    switch (key->key()) {
    case Qt::Key_Delete: return QStringLiteral("Ditem");
    case Qt::Key_Insert: return QStringLiteral("Aitem");
    case Qt::Key_F2: return QStringLiteral("UpTab");
    case Qt::Key_F6: return QStringLiteral("VoucherSave");
    default: return {};
    }
}

// Only the grid and the header fields and labels are handled; all other events go on as usual.
// Command keys come first; for the grid, the current column becomes the selection. In the grid,
// Ctrl+Left and Ctrl+Right move the selected column. On fields, Space toggles a mark, Ctrl+arrows
// move the field, and a left press selects, marks with Ctrl, or starts a drag that the release
// drops.
bool Voucher::designEvent(QObject *watched, QEvent *event)
{
    const bool grid = watched == m_grid;
    if (!grid && fieldIndexOf(watched) == 0)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const QString command = designCommandOf(static_cast<QKeyEvent *>(event));
        if (!command.isEmpty()) {
            if (grid)
                m_selected = indexOfCol(m_grid->Col());
            DesignCommand(command);
            return true;
        }
    }
    if (grid && event->type() == QEvent::FocusIn) {
        m_selected = indexOfCol(m_grid->Col());
        return false;
    }
    if (grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            const int step = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
            if (step != 0) {
                m_selected = indexOfCol(m_grid->Col());
                DesignMove(0, step);
                return true;
            }
        }
        return false;
    }
    const int index = fieldIndexOf(watched);
    if (index == 0)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        m_selected = index;
        return false;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space) {
            SetMarked(index, !m_marked.contains(index));
            return true;
        }
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        const QHash<int, QPoint> steps{{Qt::Key_Left, {-1, 0}}, {Qt::Key_Right, {1, 0}},
                                       {Qt::Key_Up, {0, -1}},   {Qt::Key_Down, {0, 1}}};
        if (!steps.contains(key->key()))
            return false;
        m_selected = index;
        // The hash holds (cols, rows) as (x, y), so y is passed as rows and x as cols.
        DesignMove(steps.value(key->key()).y(), steps.value(key->key()).x());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_selected = index;
        if (mouse->modifiers() & Qt::ControlModifier) {
            SetMarked(index, !m_marked.contains(index));
            return true;
        }
        // The press is swallowed, so the focus is set here by hand to select the field.
        m_dragged = index;
        m_fields.value(index)->setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The drag is cleared on every release, even one that is ignored.
        const int dragged = std::exchange(m_dragged, 0);
        if (dragged == 0 || mouse->button() != Qt::LeftButton)
            return false;
        // Dropped on a place of the header: the field goes there.
        const QPoint at = m_headerBox->mapFromGlobal(mouse->globalPosition().toPoint());
        // Layout columns come in label/field pairs, so a drop in layout column 5 lands in header
        // column 5/2 = 2.
        for (int row = 0; row < m_headerLayout->rowCount(); ++row) {
            for (int col = 0; col < m_headerLayout->columnCount(); ++col) {
                if (!m_headerLayout->cellRect(row, col).contains(at))
                    continue;
                m_selected = dragged;
                if (m_design->MoveTo(dragged, row, col / 2))
                    designChanged(dragged);
                return true;
            }
        }
        // A drop outside every cell is swallowed and changes nothing.
        return true;
    }
    default:
        return false;
    }
}

// Only header items can be marked. removeAll keeps each index once, and a new mark goes last. The
// first marked field is the one an alignment keeps selected.
void Voucher::SetMarked(int v_index, bool marked)
{
    if (v_index < 1 || v_index > HeaderCount())
        return;
    m_marked.removeAll(v_index);
    if (marked)
        m_marked << v_index;
    paintMarks();
}

// A design shows its fields in the design's colour, read-only as they are,
// and the marked ones with their captions highlighted.
void Voucher::paintMarks()
{
    // A label fills its background only while marked, so unmarked labels show the card's white.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const bool marked = m_marked.contains(it.key());
        QPalette pal = it.value()->palette();
        pal.setColor(QPalette::Base, marked ? markedColor : m_fieldBackColor);
        it.value()->setPalette(pal);
        QLabel *label = m_labels.value(it.key());
        label->setAutoFillBackground(marked);
        QPalette labelPal = label->palette();
        labelPal.setColor(QPalette::Window, markedColor);
        label->setPalette(labelPal);
    }
}

bool Voucher::IsDesignModified() const
{
    return m_design && m_design->IsModified();
}

// The face shows the design again, the chosen field keeping the focus.
void Voucher::designChanged(int select)
{
    m_applyingDesign = true;
    m_model->SetTemplate(m_design->Template());
    m_applyingDesign = false;
    if (select == 0) {
        // A hidden field's place goes to the first field in tab order.
        for (QWidget *w = m_headerBox->nextInFocusChain(); w && w != m_headerBox; w = w->nextInFocusChain()) {
            const int index = fieldIndexOf(w);
            if (index > 0 && w->isVisible()) {
                select = index;
                break;
            }
        }
    }
    m_selected = select;
    // A body item is selected by moving the grid to its column. A hidden header field is not given
    // the focus.
    if (select > HeaderCount()) {
        m_grid->setFocus(Qt::OtherFocusReason);
        m_grid->SetCol(ItemDefs(select).v_col);
        m_selected = select;
    } else if (KdEdit *field = m_fields.value(select)) {
        if (field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    }
}

bool Voucher::DesignMove(int rows, int cols)
{
    if (!m_design || m_selected == 0)
        return false;
    const bool body = ItemDefs(m_selected).body;
    if (!m_design->Move(m_selected, rows, cols))
        return false;
    // A body column changed places with its neighbour: it keeps the choice.
    designChanged(body ? m_selected + cols : m_selected);
    return true;
}

int Voucher::showMessage(const QString &text, int style)
{
    return ModalSeam::messageBox(this, window()->windowTitle(), text, style);
}

void Voucher::chooseItemToShow()
{
    // Lists each hidden item with a head or body tag. Activating an entry accepts, like OK, and
    // the chosen item is shown and selected.
    const QList<int> hidden = m_design->HiddenItems();
    if (hidden.isEmpty()) {
        showMessage(QStringLiteral("没有可以增加的项目。"), 64);
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("VoucherAddItem"));
    dialog.setWindowTitle(QStringLiteral("增加项目"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstItems"));
    for (int index : hidden) {
        // The template's items are zero-based, while item indexes start at 1.
        const VoucherItemDef &def = m_design->Template().items.at(index - 1);
        auto *entry = new QListWidgetItem(
            def.V_CName.simplified() + (def.body ? QStringLiteral("（表体）") : QStringLiteral("（表头）")), list);
        entry->setData(Qt::UserRole, index);
    }
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确认"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(280, 360);
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted || !list->currentItem())
        return;
    const int index = list->currentItem()->data(Qt::UserRole).toInt();
    m_design->Show(index);
    designChanged(index);
}

// Width is 1 to 60 characters, and a stored width below 1 starts at 1. A blank caption is refused
// after the dialog has closed, and nothing is changed.
bool Voucher::editItemSettings(int v_index)
{
    const VoucherItemDef &def = m_design->Template().items.at(v_index - 1);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("VoucherItemSettings"));
    dialog.setWindowTitle(QStringLiteral("项目设置"));
    auto *form = new QFormLayout(&dialog);
    auto *caption = new QLineEdit(def.V_CName, &dialog);
    caption->setObjectName(QStringLiteral("txtCaption"));
    caption->setMaxLength(40);
    auto *width = new QSpinBox(&dialog);
    width->setObjectName(QStringLiteral("txtWidth"));
    width->setRange(1, 60);
    width->setValue(qMax(1, def.width));
    form->addRow(QStringLiteral("标题："), caption);
    form->addRow(QStringLiteral("宽度（字符）："), width);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确认"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    dialog.setMinimumWidth(300);
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
        return false;
    if (caption->text().trimmed().isEmpty()) {
        showMessage(QStringLiteral("项目标题不能为空。"), 48);
        return false;
    }
    m_design->SetCaption(v_index, caption->text());
    m_design->SetWidth(v_index, width->value());
    designChanged(v_index);
    return true;
}

// The key is matched without regard to case. The result is 0 when done, and -1 when there is no
// design, the command is unknown, or it was refused or not saved.
int Voucher::DesignCommand(const QString &key)
{
    if (!m_design)
        return -1;
    const QString k = key.toUpper();
    if (k == QLatin1String("HORIZON") || k == QLatin1String("UPRIGHT")) {
        if (m_marked.size() < 2) {
            showMessage(QStringLiteral("请先用Ctrl+单击或空格键选择两个以上要对齐的项目。"), 64);
            return -1;
        }
        // The marks are copied before designChanged and put back after, so the same fields stay
        // marked for a further alignment.
        const QList<int> marked = m_marked;
        if (k == QLatin1String("HORIZON"))
            m_design->AlignRow(marked);
        else
            m_design->AlignColumn(marked);
        designChanged(marked.first());
        m_marked = marked;
        paintMarks();
        return 0;
    }
    if (k == QLatin1String("AITEM")) {
        chooseItemToShow();
        return 0;
    }
    if (k == QLatin1String("DITEM") || k == QLatin1String("UPTAB")) {
        if (m_selected == 0) {
            showMessage(QStringLiteral("请先选择项目。"), 64);
            return -1;
        }
        if (k == QLatin1String("UPTAB"))
            return editItemSettings(m_selected) ? 0 : -1;
        // Hide returns a reason to refuse; an empty text means the item is hidden. The selection
        // then moves to the first visible field.
        const QString refused = m_design->Hide(m_selected);
        if (!refused.isEmpty()) {
            showMessage(refused, 48);
            return -1;
        }
        m_marked.removeAll(m_selected);
        designChanged(0);
        return 0;
    }
    if (k == QLatin1String("VOUCHERSAVE")) {
        try {
            // The first save does not overwrite. It fails when the stored format has changed since
            // the design noted it. Only a Yes answer then saves with overwrite, and any failure
            // ends in the not-saved message.
            if (!m_design->Save(m_model->DbConnection())
                && (showMessage(QStringLiteral("单据格式在打开以后已被其他用户修改并保存，要用本次的设计覆盖吗？"), 36)
                        != ModalSeam::Yes
                    || !m_design->Save(m_model->DbConnection(), true))) {
                showMessage(QStringLiteral("单据格式没有保存。"), 64);
                return -1;
            }
        } catch (const KdError &error) {
            showMessage(QStringLiteral("单据格式没有保存：") + error.description(), 48);
            return -1;
        }
        showMessage(QStringLiteral("单据格式已保存。"), 64);
        return 0;
    }
    return -1;
}
