#pragma once
// The targets view: a picture of the draw. Every target of a range, one cell
// each, coloured by its solutions in all; a target no expression reaches is
// marked, with its distance to the nearest reachable value. Which targets are
// reached shows at once, the counts fill in on threads of their own, and all
// of it stops when the view closes. The view names the draw it shows and says
// when the window's problem is no longer that draw.

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <variant>
#include <vector>

#include "BackgroundJob.h"
#include "draw/TargetTable.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TTargetGrid;
class TTargetLegend;

// What the view's work tells on the way.
enum class TTargetsPhase : uint8_t { Reach, ReachOneByOne, Counting };
struct TTargetsTable {
    std::vector<TTargetCell> Cells;  // the whole range, reachability known where the sets could tell
};
struct TTargetsCell {
    size_t Index = 0;
    TTargetCell Cell;
};
// The share of the counts done where every cell is counted at once.
struct TTargetsShare {
    double Done = 0.0;
};
using TTargetsNews = std::variant<TTargetsPhase, TTargetsTable, TTargetsCell, TTargetsShare>;

class TTargetsView : public QWidget {
    Q_OBJECT

public:
    explicit TTargetsView(QWidget* parent = nullptr);
    ~TTargetsView() override;

    // Starts over for this draw, over the range in FromEdt..ToEdt.
    void ShowDraw(const TDraw& draw, int32_t threads);
    // The window's problem now: when it is not the draw shown, the view says
    // it is out of date, refuses clicks, and Refresh shows the new one.
    void WindowDrawChanged(const TDraw& draw);
    bool IsOutOfDate() const { return OutOfDate; }
    // Whether threads of the view still work on the table.
    bool IsWorking() const { return Job.Running(); }

    // The cells as the view has them so far, and what hovering one shows.
    const std::vector<TTargetCell>& Cells() const { return Shown; }
    QString HoverText(size_t index) const;
    // Evaluates cell index in the window, unless the view is out of date.
    void ChooseCell(size_t index);

    QLabel* DrawLbl;  // the draw the cells answer
    QLabel* OutOfDateLbl;
    QPushButton* RefreshBtn;
    QSpinBox* FromEdt;
    QSpinBox* ToEdt;
    QPushButton* ShowBtn;
    QCheckBox* ReachOnlyBox;  // "Reachability only": no counts
    QScrollArea* GridArea;
    TTargetGrid* TargetGrid;
    QProgressBar* TargetsProgress;
    QLabel* TargetsInfo;
    TTargetLegend* TargetsLegend;

signals:
    // A cell was chosen, by a click or by Enter on the cell cursor.
    void TargetChosen(int target);
    // The table is complete, or its work was stopped.
    void WorkFinished();
    // Emitted on a working thread when it has news or its result; queued, so
    // the view takes them on its own thread.
    void WorkPending();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Restart();
    void StopWork();
    void TakeArrivals();
    void TakeCell(size_t index, const TTargetCell& cell);
    void UpdateProgress();
    void ReachOnlyToggled(bool on);
    void PlaceOnScreen();

    TDraw Draw;
    TDraw WindowDraw;
    bool OutOfDate = false;
    bool Placed = false;
    int32_t Threads = 1;
    std::vector<TTargetCell> Shown;
    int64_t CountedCells = 0;
    int64_t ReachedCells = 0;
    bool ReachKnown = false;  // the table has come
    TTargetsPhase Phase = TTargetsPhase::Reach;
    // For the time left: when counting began, and how many were counted then.
    QElapsedTimer CountClock;
    int64_t CountedAtStart = 0;
    // Counted all at once: the share done, -1 when not told.
    double CountShare = -1.0;
    // true: every cell done; false: stopped.
    TBackgroundJob<bool, TTargetsNews> Job;
};

// The grid of cells itself: rows of 10, 20, 50 or 100 targets, each row
// starting at a multiple of its length, with a cell cursor for the keyboard.
class TTargetGrid : public QWidget {
    Q_OBJECT

public:
    explicit TTargetGrid(const TTargetsView& view, QWidget* parent = nullptr);

    // Lays the cells out for an area of this size; the grid may grow taller
    // than it, to be scrolled.
    void Relayout(QSize area);
    int Columns() const { return ColumnCount; }
    // A cell's width and height.
    int CellWidth() const { return CellW; }
    int CellHeight() const { return CellH; }
    // Where cell index lies, in the grid's own coordinates; -1 outside every cell.
    QRect CellRect(size_t index) const;
    int CellAt(const QPoint& p) const;
    size_t Cursor() const { return CursorIndex; }
    void SetCursor(size_t index);

signals:
    void CellClicked(size_t index);
    void CursorMoved(size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Left of the cells: each row's first target; above them: the column offsets.
    int Margin() const;
    int Header() const;
    // Cells before the first target in its row.
    int Lead() const;

    const TTargetsView& View;
    int ColumnCount = 10;
    int CellW = 16, CellH = 16;
    size_t CursorIndex = 0;
};

// The legend: a swatch for each kind of cell, and the scale of the counts.
class TTargetLegend : public QWidget {
    Q_OBJECT

public:
    explicit TTargetLegend(const TTargetsView& view, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TTargetsView& View;
};
