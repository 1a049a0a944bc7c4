#pragma once
// The targets view: a picture of the draw. Every target of a range, one cell
// each, coloured by its solutions in all; a target no expression reaches is
// marked, with its distance to the nearest reachable value. Which targets are
// reached shows at once, the counts fill in on threads of their own, and all
// of it stops when the view closes.

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "draw/TargetTable.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TTargetGrid;

class TTargetsView : public QWidget {
    Q_OBJECT

public:
    explicit TTargetsView(QWidget* parent = nullptr);
    ~TTargetsView() override;

    // Starts over for this draw, over the range in FromEdt..ToEdt.
    void ShowDraw(const TDraw& draw, int32_t threads);
    // Whether threads of the view still work on the table.
    bool IsWorking() const { return Worker.joinable() && !WorkDone; }

    // The cells as the view has them so far, and what hovering one shows.
    const std::vector<TTargetCell>& Cells() const { return Shown; }
    QString HoverText(size_t index) const;

    QSpinBox* FromEdt;
    QSpinBox* ToEdt;
    QPushButton* ShowBtn;
    TTargetGrid* TargetGrid;
    QProgressBar* TargetsProgress;
    QLabel* TargetsInfo;

signals:
    // A cell was clicked.
    void TargetChosen(int target);
    // The table is complete, or its work was stopped.
    void WorkFinished();
    // Emitted on a working thread when it has queued something; queued, so
    // the view takes it on its own thread.
    void WorkPending();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the working threads hand over, taken under Lock.
    struct TArrivals {
        uint64_t Generation = 0;
        bool Reach = false;  // Cells holds the whole table
        std::vector<TTargetCell> Cells;
        std::vector<std::pair<size_t, TTargetCell>> Updates;
        bool Finished = false;
    };

    void Restart();
    void StopWork();
    void TakeArrivals();
    void UpdateProgress();

    TDraw Draw;
    int32_t Threads = 1;
    std::vector<TTargetCell> Shown;
    int64_t CountedCells = 0;
    int64_t ReachedCells = 0;
    // Each start has its own number: what an older one still posts is dropped.
    uint64_t Generation = 0;
    std::thread Worker;
    std::atomic<bool> Stop{false};
    bool WorkDone = true;
    std::mutex Lock;
    TArrivals Arrived;
};

// The grid of cells itself.
class TTargetGrid : public QWidget {
    Q_OBJECT

public:
    explicit TTargetGrid(const TTargetsView& view, QWidget* parent = nullptr);

    // Where cell index lies, in the grid's own coordinates; -1 outside every cell.
    QRect CellRect(size_t index) const;
    int CellAt(const QPoint& p) const;

signals:
    void CellClicked(size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Columns and the side of a cell for the current size, right of the margin
    // that holds each row's first target.
    void Layout(int& columns, int& side) const;
    int Margin() const;

    const TTargetsView& View;
};
