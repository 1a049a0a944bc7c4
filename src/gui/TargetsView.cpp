/*
 * Shows a range of targets as a grid of coloured cells, filled in by a background job while the
 * window stays usable. Restart lays out blank cells and starts the job, whose threads touch no
 * widget: they post news and emit WorkPending, and the queued TakeArrivals merges that news into
 * Shown on the view's own thread. The grid and the legend keep no cells of their own but read
 * Shown through a reference to the view at each paint, so Shown must be filled before the grid is
 * laid out or its cursor set. Clicks and keys in the grid come back as cell indexes, which
 * ChooseCell turns into a target unless the window has moved on to another draw.
 */
#include "TargetsView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "DrawText.h"
#include "ScreenFit.h"
#include "draw/QuietSearch.h"

namespace {

// Colours that read without telling red from green: a reached target from
// pale yellow-green (few solutions) to dark blue (the most), on a log scale;
// reached and not counted yet, pale yellow; not worked out yet, grey dots; no
// expression reaches it, grey under a diagonal hatch, darker the further the
// nearest value that one does.
const QColor kCounting(255, 236, 160);
const QColor kUnknown(200, 200, 200);
// Expects a count above 0 and no greater than most, so that t stays within 0..1. With most = 999,
// a count of 31 gives log(32)/log(1000), about 0.50, the middle colour, where a linear scale would
// leave it almost at the light end.
QColor CountColour(int64_t count, int64_t most) {
    const double t =
        most <= 1 ? 1.0 : std::log1p(static_cast<double>(count)) / std::log1p(static_cast<double>(most));
    // Yellow-green-blue, light to dark.
    const QColor lo(199, 233, 180), mid(65, 182, 196), hi(8, 48, 107);
    // Blends channel by channel, u = 0 giving a and u = 1 giving b.
    const auto mix = [](const QColor& a, const QColor& b, double u) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * u),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * u),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * u));
    };
    // Each half of the scale is stretched to its own 0..1: t = 0.75 lies halfway between mid and
    // hi.
    return t < 0.5 ? mix(lo, mid, t * 2) : mix(mid, hi, t * 2 - 1);
}
// The grey falls from 235 with the log of the distance and stops at 125: distance 1 gives 218, and
// from 99 on the shade no longer changes.
QColor MissColour(int64_t distance) {
    const double t = std::min(1.0, std::log1p(static_cast<double>(distance)) / std::log(100.0));
    const int v = static_cast<int>(235 - 110 * t);
    return QColor(v, v, v);
}

// The distance from a target no expression reaches to the nearest one that is.
int64_t MissDistance(const TTargetCell& cell) {
    // -1 stands for no distance known: it stays when neither neighbour is Found. Callers must
    // allow for it, as PaintCell does by raising it to 1 and the grid by leaving the number out.
    int64_t d = -1;
    for (const TNearest& n : {cell.Below, cell.Above})
        if (n.State == TReachState::Found && (d < 0 || n.Distance < d)) d = n.Distance;
    return d;
}

// Starts from 1 rather than 0, so cells not counted yet, with their negative Count, cannot pull it
// down and CountColour never gets a scale without a top.
int64_t MostCounted(const std::vector<TTargetCell>& cells) {
    int64_t most = 1;
    for (const TTargetCell& c : cells) most = std::max(most, c.Count);
    return most;
}

// One cell as the grid and the legend paint it.
void PaintCell(QPainter& painter, const QRect& r, const TTargetCell& cell, int64_t most) {
    // The hatches are brushes with gaps, so the plain fill has to go first to give them their
    // background.
    switch (cell.Reach) {
        case TReachState::Unknown:
            painter.fillRect(r, QColor(240, 240, 240));
            painter.fillRect(r, QBrush(kUnknown.darker(130), Qt::Dense6Pattern));
            break;
        case TReachState::Found:
            painter.fillRect(r, cell.Count > 0 ? CountColour(cell.Count, most) : kCounting);
            break;
        case TReachState::None:
            painter.fillRect(r, MissColour(std::max<int64_t>(MissDistance(cell), 1)));
            painter.fillRect(r, QBrush(QColor(90, 90, 90), Qt::BDiagPattern));
            break;
    }
}

// Floor division: the row of a negative target starts below it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// "about 40 s", "about 3 min", "about 2 h"
QString RoughTime(double seconds) {
    // Each unit runs to 90 of the one before, so 89 s stays in seconds while 90 s rounds to "about
    // 2 min". Below one second it still says 1, never 0.
    if (seconds < 90) return QString("about %1 s").arg(std::max(1, static_cast<int>(std::lround(seconds))));
    if (seconds < 90 * 60) return QString("about %1 min").arg(std::lround(seconds / 60));
    return QString("about %1 h").arg(std::lround(seconds / 3600));
}

}  // namespace

// Built in an order that matters: the children must exist before the layouts, the tab order and
// the connections use them. No work starts here; that waits for ShowDraw.
TTargetsView::TTargetsView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TargetsView");
    setWindowTitle("Targets");
    DrawLbl = new QLabel(this);
    DrawLbl->setObjectName("DrawLbl");
    DrawLbl->setWordWrap(true);
    QFont bold = DrawLbl->font();
    bold.setBold(true);
    DrawLbl->setFont(bold);
    OutOfDateLbl = new QLabel("The window's problem has changed: these are the targets of the draw above.", this);
    OutOfDateLbl->setObjectName("OutOfDateLbl");
    OutOfDateLbl->setWordWrap(true);
    RefreshBtn = new QPushButton("&Refresh", this);
    RefreshBtn->setObjectName("RefreshBtn");
    RefreshBtn->setToolTip("Show the targets of the window's problem");
    // Outside a dialog a push button ignores Enter unless autoDefault is set; with it, Enter on
    // the focused button counts as a click.
    RefreshBtn->setAutoDefault(true);

    auto* rangeLabel = new QLabel("Targets &from", this);
    FromEdt = new QSpinBox(this);
    FromEdt->setObjectName("FromEdt");
    FromEdt->setRange(-9999, 9999);
    FromEdt->setValue(100);
    FromEdt->setAccessibleName("Targets from");
    rangeLabel->setBuddy(FromEdt);
    auto* toLabel = new QLabel("t&o", this);
    ToEdt = new QSpinBox(this);
    ToEdt->setObjectName("ToEdt");
    ToEdt->setRange(-9999, 9999);
    ToEdt->setValue(999);
    ToEdt->setAccessibleName("Targets to");
    toLabel->setBuddy(ToEdt);
    ShowBtn = new QPushButton("&Show", this);
    ShowBtn->setObjectName("ShowBtn");
    ShowBtn->setAutoDefault(true);
    ReachOnlyBox = new QCheckBox("Reachability &only", this);
    ReachOnlyBox->setObjectName("ReachOnlyBox");
    ReachOnlyBox->setToolTip("Which targets are reached, without counting their solutions");

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    TargetGrid = new TTargetGrid(*this);
    TargetGrid->setObjectName("TargetGrid");
    GridArea = new QScrollArea(this);
    GridArea->setObjectName("GridArea");
    GridArea->setWidget(TargetGrid);
    // The grid sets its own size in Relayout; a scroll area that resized its widget would work
    // against that.
    GridArea->setWidgetResizable(false);
    GridArea->setFocusPolicy(Qt::NoFocus);
    // The viewport's size, not the window's, is what the cells have to fit, and it also changes
    // when a scroll bar comes or goes. The filter lets eventFilter see each change.
    GridArea->viewport()->installEventFilter(this);
    TargetsProgress = new QProgressBar(this);
    TargetsProgress->setObjectName("TargetsProgress");
    TargetsProgress->setAccessibleName("Targets counted");
    TargetsInfo = new QLabel(this);
    TargetsInfo->setObjectName("TargetsInfo");
    TargetsInfo->setWordWrap(true);
    TargetsLegend = new TTargetLegend(*this, this);
    TargetsLegend->setObjectName("TargetsLegend");

    auto* stale = new QHBoxLayout;
    stale->addWidget(OutOfDateLbl, 1);
    stale->addWidget(RefreshBtn);
    auto* range = new QHBoxLayout;
    range->addWidget(rangeLabel);
    range->addWidget(FromEdt);
    range->addWidget(toLabel);
    range->addWidget(ToEdt);
    range->addWidget(ShowBtn);
    range->addSpacing(12);
    range->addWidget(ReachOnlyBox);
    range->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(DrawLbl);
    column->addLayout(stale);
    column->addLayout(range);
    column->addWidget(GridArea, 1);
    column->addWidget(TargetsProgress);
    column->addWidget(TargetsInfo);
    column->addWidget(TargetsLegend);
    OutOfDateLbl->setVisible(false);
    RefreshBtn->setVisible(false);
    setTabOrder(FromEdt, ToEdt);
    setTabOrder(ToEdt, ShowBtn);
    setTabOrder(ShowBtn, ReachOnlyBox);
    setTabOrder(ReachOnlyBox, TargetGrid);

    connect(ShowBtn, &QPushButton::clicked, this, &TTargetsView::Restart);
    // ShowDraw gets a reference to the view's own WindowDraw here, so it must not clear or change
    // that member before it has copied the draw.
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { ShowDraw(WindowDraw, Threads); });
    connect(ReachOnlyBox, &QCheckBox::toggled, this, &TTargetsView::ReachOnlyToggled);
    // The connection has to be queued: the signal is emitted on a working thread, and TakeArrivals
    // changes widgets, which Qt allows only on the GUI thread.
    connect(this, &TTargetsView::WorkPending, this, &TTargetsView::TakeArrivals, Qt::QueuedConnection);
    connect(TargetGrid, &TTargetGrid::CellClicked, this, &TTargetsView::ChooseCell);
    // Keeps screen readers and the scroll position in step with the cell cursor. The description
    // is the hover text, so keyboard users get what the mouse shows; the event is sent by hand to
    // announce it, and the margins of a full cell keep the cell in view.
    connect(TargetGrid, &TTargetGrid::CursorMoved, this, [this](size_t i) {
        TargetGrid->setAccessibleDescription(HoverText(i));
        QAccessibleEvent event(TargetGrid, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
        const QRect r = TargetGrid->CellRect(i);
        GridArea->ensureVisible(r.center().x(), r.center().y(), r.width(), r.height());
    });
    resize(720, 760);
}

// The job's callbacks use this view, so its work is stopped before any member goes.
TTargetsView::~TTargetsView() { StopWork(); }

// Makes draw both the one shown and the window's, which is what clears the out-of-date state, then
// starts the table over. Threads is kept for Refresh and for later restarts, and is at least 1.
void TTargetsView::ShowDraw(const TDraw& draw, int32_t threads) {
    Draw = WindowDraw = draw;
    Threads = std::max(1, threads);
    OutOfDate = false;
    OutOfDateLbl->setVisible(false);
    RefreshBtn->setVisible(false);
    const QString text = DrawText(draw, false);
    DrawLbl->setText("Targets of " + text);
    setWindowTitle("Targets of " + text);
    Restart();
}

// WindowDraw is stored before the early return, so Refresh takes the latest draw even when the
// view was out of date already. Going back to the draw shown clears the notice without a restart,
// as its cells still hold.
void TTargetsView::WindowDrawChanged(const TDraw& draw) {
    WindowDraw = draw;
    const bool stale = !SameDraw(Draw, draw, false);
    // The notice, the button and the veil over the grid change only when the state flips.
    if (stale == OutOfDate) return;
    OutOfDate = stale;
    OutOfDateLbl->setVisible(stale);
    RefreshBtn->setVisible(stale);
    TargetGrid->update();
}

void TTargetsView::ChooseCell(size_t index) {
    // A click answers the draw shown: with the window on another, nothing.
    if (OutOfDate || index >= Shown.size()) return;
    emit TargetChosen(Shown[index].Target);
}

void TTargetsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placed once only, so a view that is hidden and shown again stays where the user moved it.
    if (!Placed) {
        Placed = true;
        PlaceOnScreen();
    }
}

void TTargetsView::PlaceOnScreen() {
    // Within the screen, centred on the window that opened it.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = RoomOnScreen(*screen);
    // The size is settled before the move, because PlaceCentred works from size().
    resize(size().boundedTo(room.size()));
    const QPoint centre = parentWidget() ? parentWidget()->frameGeometry().center() : room.center();
    move(PlaceCentred(size(), centre, *screen));
}

// Hiding the window would not end the threads, so closing stops them explicitly.
void TTargetsView::closeEvent(QCloseEvent* event) {
    StopWork();
    QWidget::closeEvent(event);
}

// Gets the keys the focused child did not take. The grid handles Enter itself, so an Enter on the
// cell cursor does not get here.
void TTargetsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A spin box lets Enter through once it has taken the text.
            QWidget* focus = focusWidget();
            // The focus can sit on the line edit inside a spin box rather than on the box, hence
            // the ancestor tests.
            if (focus && (focus == FromEdt || focus == ToEdt || FromEdt->isAncestorOf(focus) ||
                          ToEdt->isAncestorOf(focus))) {
                ShowBtn->click();
                return;
            }
            break;
        }
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

// Lays the cells out again for the new viewport size and only watches: the event still goes on to
// the viewport.
bool TTargetsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GridArea->viewport() && event->type() == QEvent::Resize)
        TargetGrid->Relayout(GridArea->viewport()->size());
    return QWidget::eventFilter(watched, event);
}

void TTargetsView::StopWork() { Job.Stop(); }

void TTargetsView::ReachOnlyToggled(bool on) {
    if (on) {
        // The counts so far stay; no more are made.
        if (IsWorking() && Phase == TTargetsPhase::Counting) {
            // Once the job is stopped, the progress line has to be redrawn and WorkFinished
            // emitted from here.
            StopWork();
            UpdateProgress();
            emit WorkFinished();
        }
        return;
    }
    // Counts wanted again: where some are missing, start over.
    const bool missing = std::any_of(Shown.begin(), Shown.end(), [](const TTargetCell& c) { return c.Count < 0; });
    if (!IsWorking() && missing) Restart();
}

// Begins the table again from the fields and the current Draw. The old job is stopped first, since
// Shown and the totals it reports into are about to be replaced.
void TTargetsView::Restart() {
    StopWork();
    // A range typed backwards is swapped in the fields themselves, so 500 to 100 becomes 100 to
    // 500 and the user sees what is shown. After this to >= from, which the size of Shown relies
    // on.
    if (FromEdt->value() > ToEdt->value()) {
        const int from = ToEdt->value();
        ToEdt->setValue(FromEdt->value());
        FromEdt->setValue(from);
    }
    const int32_t from = FromEdt->value(), to = ToEdt->value();
    // Both ends count: 100 to 999 makes 900 cells. They get their targets at once, because the
    // grid takes its rows from the first target and can then draw the blank cells before the job
    // has reported.
    Shown.assign(static_cast<size_t>(to - from + 1), TTargetCell{});
    for (size_t i = 0; i < Shown.size(); ++i) Shown[i].Target = from + static_cast<int32_t>(i);
    CountedCells = ReachedCells = 0;
    ReachKnown = false;
    Phase = TTargetsPhase::Reach;
    // Also emits CursorMoved, whose handler reads the hover text of cell 0, so Shown has to be
    // filled by now.
    TargetGrid->SetCursor(0);
    TargetGrid->Relayout(GridArea->viewport()->size());
    // Even reachability takes seconds for a large draw: all of it runs on the job's threads.
    Job.Start(
        [from, to, draw = Draw, threads = Threads, counts = !ReachOnlyBox->isChecked()](
            const TStop& stop, const TBackgroundJob<bool, TTargetsNews>::TPost& post) {
            // Everything the job needs was copied into the lambda on the GUI thread, the check
            // box's state included, so nothing here reads a widget or a member of the view.
            TTargetTable table;
            TReachBudget budget;
            // Hands the stop flag to the reachability work as well, so that it can be told to stop
            // before there is a table.
            budget.Stop = &stop;
            table.Start(draw, from, to, budget, threads);
            // The table goes before any single cell: TakeArrivals replaces the whole of Shown with
            // it, which would wipe out cells that came earlier.
            post(TTargetsTable{table.Cells()});
            const auto cell = [&post](size_t i, const TTargetCell& c) { post(TTargetsCell{i, c}); };
            if (!table.ReachKnown()) {
                post(TTargetsPhase::ReachOneByOne);
                table.FillReach(threads, stop, cell);
            }
            // Counting comes last and is skipped after a stop, so the phase does not change for
            // work that will not be done.
            if (counts && !stop.load()) {
                post(TTargetsPhase::Counting);
                table.FillCounts(threads, stop, cell, [&post](double share) { post(TTargetsShare{share}); });
            }
            return !stop.load();
        },
        [this] { emit WorkPending(); });
    UpdateProgress();
}

// Merges one cell and adjusts the totals by the difference between the new state and the old. A
// Count going from -1 to 12 adds one to CountedCells; the same cell arriving again adds 0, so
// repeats are not counted twice.
void TTargetsView::TakeCell(size_t index, const TTargetCell& cell) {
    if (index >= Shown.size()) return;
    TTargetCell& shown = Shown[index];
    CountedCells += (cell.Count >= 0) - (shown.Count >= 0);
    ReachedCells += (cell.Reach == TReachState::Found) - (shown.Reach == TReachState::Found);
    shown = cell;
    TargetGrid->update(TargetGrid->CellRect(index));
}

// Works through a whole batch of news in the order it was posted, then refreshes the progress and
// the legend once for the batch instead of once per cell.
void TTargetsView::TakeArrivals() {
    // The result first: once it is there, all the news before it is queued.
    const std::optional<bool> done = Job.Take();
    for (TTargetsNews& news : Job.TakeNews()) {
        if (auto* phase = std::get_if<TTargetsPhase>(&news)) {
            Phase = *phase;
            if (Phase == TTargetsPhase::Counting) {
                // The time left is judged from the counting alone: the clock and the starting
                // number leave out the reachability work and any cells that came already counted.
                CountClock.start();
                CountedAtStart = CountedCells;
                CountShare = -1.0;
            }
        } else if (auto* table = std::get_if<TTargetsTable>(&news)) {
            Shown = std::move(table->Cells);
            ReachKnown = true;
            // The totals are taken afresh from the new table, as the differences TakeCell adds are
            // only right on top of a true start.
            CountedCells = ReachedCells = 0;
            for (const TTargetCell& c : Shown) {
                CountedCells += c.Count >= 0;
                ReachedCells += c.Reach == TReachState::Found;
            }
            // A repaint is enough: the layout depends on the number of cells and the first target,
            // and the table covers the range Restart laid out.
            TargetGrid->update();
        } else if (auto* cell = std::get_if<TTargetsCell>(&news)) {
            TakeCell(cell->Index, cell->Cell);
        } else if (auto* share = std::get_if<TTargetsShare>(&news)) {
            CountShare = share->Done;
        }
    }
    UpdateProgress();
    TargetsLegend->update();
    if (done) emit WorkFinished();
    // A table that failed keeps what it had shown, and says why.
    if (const std::optional<std::string> error = Job.TakeError()) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), QString::fromStdString(*error));
        emit WorkFinished();
    }
}

// Rebuilds the bar and the text entirely from the view's state, so it can be called after any
// change to that state. What it shows depends on the phase, on whether the job runs and on the
// check box.
void TTargetsView::UpdateProgress() {
    const QLocale locale;
    const auto number = [&](int64_t v) { return locale.toString(static_cast<qlonglong>(v)); };
    const int64_t total = static_cast<int64_t>(Shown.size());
    TargetsProgress->setRange(0, static_cast<int>(Shown.size()));
    if (ReachOnlyBox->isChecked()) {
        // Without counts the bar tells how many are worked out.
        const auto known = std::count_if(Shown.begin(), Shown.end(),
                                         [](const TTargetCell& c) { return c.Reach != TReachState::Unknown; });
        TargetsProgress->setValue(static_cast<int>(known));
        TargetsProgress->setFormat("%v of %m worked out");
    } else if (CountShare >= 0.0 && IsWorking()) {
        // Counted all at once: the share done, as cells, until they come (a
        // few at a time: the bar never goes back to the cells come so far).
        const double atOnce =
            static_cast<double>(CountedAtStart) + CountShare * static_cast<double>(total - CountedAtStart);
        // With 100 of 900 cells counted at the start and a share of 0.25, the bar stands at 100 +
        // 0.25 * 800 = 300, or at CountedCells if that is higher.
        TargetsProgress->setValue(static_cast<int>(std::max(static_cast<double>(CountedCells), atOnce)));
        TargetsProgress->setFormat("%p% counted");
    } else {
        TargetsProgress->setValue(static_cast<int>(CountedCells));
        TargetsProgress->setFormat("%v of %m counted");
    }
    QString info;
    if (!ReachKnown) {
        info = IsWorking() ? QString("Working out which of %1 targets are reached\u2026").arg(number(total))
                           : QString("Stopped before reachability was worked out");
    } else {
        info = number(ReachedCells) + " of " + number(total) + " targets reached";
        if (IsWorking() && Phase == TTargetsPhase::ReachOneByOne) {
            info += ", checking target by target\u2026";
        } else if (IsWorking() && Phase == TTargetsPhase::Counting) {
            info += ", counting solutions\u2026";
            // The share of the counting done: the cells counted since it
            // began, or where all are counted at once, the share it tells.
            const int64_t since = CountedCells - CountedAtStart;
            // Cells that have come are preferred to the reported share. The divisor is at least 1,
            // which covers a range with nothing left to count when counting began.
            const double done = since == 0 && CountShare > 0.0
                                    ? CountShare
                                    : static_cast<double>(since) / static_cast<double>(std::max<int64_t>(1, total - CountedAtStart));
            // The estimate assumes a steady pace: 200 of 800 cells in 30 s is 0.25 done, so 30 *
            // 0.75 / 0.25 = 90 s remain, shown as "about 2 min left". An invalid clock counts as 0
            // s and gives no estimate.
            const double seconds = CountClock.isValid() ? CountClock.elapsed() / 1000.0 : 0.0;
            // An estimate once the counts so far say something about the rest.
            if (done > 0.0 && done < 1.0 && seconds >= 2.0)
                info += " " + RoughTime(seconds * (1.0 - done) / done) + " left";
        } else if (CountedCells < total) {
            info += ReachOnlyBox->isChecked() ? ", not counted (reachability only)" : ", counting stopped";
        } else {
            info += ", all counted";
        }
    }
    TargetsInfo->setText(info);
}

// Serves the tooltip and the accessible description alike. An index out of range gives an empty
// string.
QString TTargetsView::HoverText(size_t index) const {
    if (index >= Shown.size()) return QString();
    const TTargetCell& cell = Shown[index];
    const QLocale locale;
    QString text = QString::number(cell.Target) + ": ";
    switch (cell.Reach) {
        case TReachState::Unknown:
            return text + "not worked out yet";
        case TReachState::Found:
            return text + (cell.Count >= 0 ? locale.toString(static_cast<qlonglong>(cell.Count)) + " solutions in all"
                                           : QString("reached, not counted yet"));
        case TReachState::None:
            break;
    }
    // Reached only for a target no expression gives. A full text reads "137: no expression reaches
    // it; nearest 136 below (1 away), 140 above (3 away)"; a side that is not Found is left out.
    text += "no expression reaches it";
    QStringList sides;
    if (cell.Below.State == TReachState::Found)
        sides << QString("%1 below (%2 away)").arg(cell.Below.Value).arg(cell.Below.Distance);
    if (cell.Above.State == TReachState::Found)
        sides << QString("%1 above (%2 away)").arg(cell.Above.Value).arg(cell.Above.Distance);
    if (!sides.isEmpty()) text += "; nearest " + sides.join(", ");
    return text;
}

TTargetGrid::TTargetGrid(const TTargetsView& view, QWidget* parent) : QWidget(parent), View(view) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Targets grid");
}

// Wide enough for the first row of -9999..9999, which starts at -10000.
int TTargetGrid::Margin() const { return fontMetrics().horizontalAdvance("-10000") + 8; }
int TTargetGrid::Header() const { return fontMetrics().height() + 2; }

// The blank places before the first target, from 0 to ColumnCount - 1. For 103 in rows of 10 it is
// 3; for -7, floor division puts the row's start at -10 and gives 3 too, where plain division
// would give a negative lead.
int TTargetGrid::Lead() const {
    if (View.Cells().empty()) return 0;
    const int64_t first = View.Cells().front().Target;
    return static_cast<int>(first - FloorDiv(first, ColumnCount) * ColumnCount);
}

// Chooses the row length and cell size, then resizes the grid. It reads the view's cells, so it
// has to run again when the range changes as well as when the area does.
void TTargetGrid::Relayout(QSize area) {
    const int64_t n = std::max<int64_t>(static_cast<int64_t>(View.Cells().size()), 1);
    const int64_t first = View.Cells().empty() ? 0 : View.Cells().front().Target;
    const int w = std::max(1, area.width() - Margin() - 2), h = std::max(1, area.height() - Header() - 2);
    constexpr int kLargest = 48, kSmallest = 6;
    // Of the row lengths, the one with the largest cells that show the whole
    // range: as wide as the rows allow, as tall as the rows fit up to square,
    // at least a third of their width (wide cells hold their numbers where
    // square ones could not). Where none does, the longest rows, scrolled.
    int bestColumns = 100, bestWidth = -1, bestHeight = -1;
    // For 100..999 in 600 by 600 pixels: 10 columns need 90 rows of 6 pixels, too flat for cells
    // 60 wide; 20 columns give 30 by 13; 50 give 12 by 12; 100 give 6 by 6. The largest area wins,
    // so 20 columns.
    for (const int c : {10, 20, 50, 100}) {
        const int64_t lead = first - FloorDiv(first, c) * c;
        const int64_t rows = (lead + n + c - 1) / c;
        const int cw = std::min(kLargest * 3 / 2, w / c);
        const int ch = static_cast<int>(std::min<int64_t>({kLargest, cw, h / rows}));
        if (ch < kSmallest || ch * 3 < cw) continue;
        // The starting sizes of -1 multiply to 1, which any cell that passed the test above
        // exceeds, so the first fitting row length is taken.
        if (cw * ch > bestWidth * bestHeight) {
            bestWidth = cw;
            bestHeight = ch;
            bestColumns = c;
        }
    }
    // No row length fitted: 100 columns stay, with square cells of at least 6 pixels, and the grid
    // outgrows the area.
    if (bestWidth < 0) bestWidth = bestHeight = std::clamp(w / 100, kSmallest, kLargest);
    ColumnCount = bestColumns;
    CellW = bestWidth;
    CellH = bestHeight;
    // Lead() reads ColumnCount, so the new row length has to be stored before this. The division
    // rounds up to count a last row that is only partly filled.
    const int64_t rows = (Lead() + n + ColumnCount - 1) / ColumnCount;
    // At least as large as the area, so the grid covers the viewport even when its cells do not.
    resize(std::max(area.width(), Margin() + ColumnCount * CellW + 2),
           std::max<int64_t>(area.height(), Header() + rows * CellH + 2));
    update();
}

// With a first target of 103 and rows of 10, index 8 is place 3 + 8 = 11: row 1, column 1, where
// target 111 belongs.
QRect TTargetGrid::CellRect(size_t index) const {
    const int64_t p = Lead() + static_cast<int64_t>(index);
    const int c = static_cast<int>(p % ColumnCount);
    const int r = static_cast<int>(p / ColumnCount);
    return QRect(Margin() + c * CellW, Header() + r * CellH, CellW, CellH);
}

// The reverse of CellRect, giving -1 for the margin, the header and the blank places before the
// first and after the last target.
int TTargetGrid::CellAt(const QPoint& p) const {
    const int x = p.x() - Margin(), y = p.y() - Header();
    // Negative offsets are turned away before dividing, as integer division would round them into
    // the first row or column. The right edge is tested too, or a point beyond it would count as a
    // cell of the next row.
    if (x < 0 || y < 0 || x >= ColumnCount * CellW) return -1;
    const int64_t i = static_cast<int64_t>(y / CellH) * ColumnCount + x / CellW - Lead();
    return i >= 0 && i < static_cast<int64_t>(View.Cells().size()) ? static_cast<int>(i) : -1;
}

// Clamps to the last cell and does nothing on an empty grid. CursorMoved is emitted even when the
// index stays the same; focusInEvent and Restart use that to renew the description.
void TTargetGrid::SetCursor(size_t index) {
    const size_t n = View.Cells().size();
    if (n == 0) return;
    const size_t old = CursorIndex;
    CursorIndex = std::min(index, n - 1);
    // The focus frame is drawn with a 3-pixel pen and spills over the cell, so the area repainted
    // is wider than the cell.
    update(CellRect(old).adjusted(-2, -2, 2, 2));
    update(CellRect(CursorIndex).adjusted(-2, -2, 2, 2));
    emit CursorMoved(CursorIndex);
}

// Paints in layers: labels, cells, the veil of an out-of-date draw, and last the focus frame,
// which so stays clear on top of the veil.
void TTargetGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const std::vector<TTargetCell>& cells = View.Cells();
    const int64_t most = MostCounted(cells);
    const QColor text = palette().color(QPalette::WindowText);
    // Column offsets above, every tenth where the cells are narrow.
    painter.setPen(text);
    const int widest = fontMetrics().horizontalAdvance("+" + QString::number(ColumnCount - 1)) + 4;
    // The loop goes from wide steps to narrow ones and the last that fits stays. With labels 25
    // pixels wide, 6-pixel cells get one every 5 columns and 30-pixel cells one each.
    int step = 10;
    for (const int st : {5, 2, 1})
        if (st * CellW >= widest) step = st;
    for (int c = 0; c < ColumnCount; c += step)
        painter.drawText(QRect(Margin() + c * CellW, 0, CellW * step, Header()), Qt::AlignLeft | Qt::AlignBottom,
                         "+" + QString::number(c));
    // Each row's first target in the margin, where rows are tall enough to read.
    if (!cells.empty()) {
        const int64_t first = cells.front().Target;
        const int64_t rowStart = FloorDiv(first, ColumnCount) * ColumnCount;
        // Rounded up so the labels do not overlap: a 16-pixel font on 6-pixel rows labels every
        // third row.
        const int rowStep = std::max(1, (fontMetrics().height() + CellH - 1) / CellH);
        const int64_t rows = (Lead() + static_cast<int64_t>(cells.size()) + ColumnCount - 1) / ColumnCount;
        for (int64_t r = 0; r < rows; r += rowStep) {
            const QRect row(0, Header() + static_cast<int>(r) * CellH, Margin() - 4,
                            std::max(CellH, fontMetrics().height()));
            if (!row.intersects(event->rect())) continue;
            painter.drawText(row, Qt::AlignRight | Qt::AlignTop, QString::number(rowStart + r * ColumnCount));
        }
    }
    QFont small = font();
    // Sized from the cell: 30 by 13 gives min(9, 11) = 9 pixels. The limits keep it between 7 and
    // 13, and where even that is too wide or too tall the number is left out below.
    small.setPixelSize(std::clamp(std::min(CellH * 3 / 4, CellW * 3 / 8), 7, 13));
    painter.setFont(small);
    const QFontMetrics fm(small);
    const bool twoLines = CellH >= 2 * fm.height() + 2;
    for (size_t i = 0; i < cells.size(); ++i) {
        // One pixel less on the right and at the bottom leaves a thin gap between neighbouring
        // cells.
        const QRect r = CellRect(i).adjusted(0, 0, -1, -1);
        if (!r.intersects(event->rect())) continue;
        const TTargetCell& cell = cells[i];
        PaintCell(painter, r, cell, most);
        const QString number = QString::number(cell.Target);
        if (fm.horizontalAdvance(number) > r.width() - 2 || fm.ascent() > r.height()) continue;
        // Used only to choose the colour of the text: white on the dark end of the count scale,
        // black elsewhere. The light grey covers the cells without a count, which therefore get
        // black.
        const QColor fill = cell.Reach == TReachState::Found && cell.Count > 0 ? CountColour(cell.Count, most)
                                                                               : QColor(230, 230, 230);
        painter.setPen(fill.lightnessF() < 0.5 ? Qt::white : Qt::black);
        if (!twoLines) {
            painter.drawText(r, Qt::AlignCenter, number);
            continue;
        }
        // Stays empty for a reached cell without a count, for one not worked out, and for a miss
        // with no known distance; the lower half then shows nothing.
        QString second;
        if (cell.Reach == TReachState::Found && cell.Count > 0) second = QString::number(cell.Count);
        if (cell.Reach == TReachState::None && MissDistance(cell) > 0) second = "\u00B1" + QString::number(MissDistance(cell));
        painter.drawText(r.adjusted(1, 1, -1, -r.height() / 2), Qt::AlignHCenter | Qt::AlignBottom, number);
        if (fm.horizontalAdvance(second) <= r.width() - 2)
            painter.drawText(r.adjusted(1, r.height() / 2, -1, -1), Qt::AlignHCenter | Qt::AlignTop, second);
    }
    if (View.IsOutOfDate()) {
        // Another draw's answers: faded, and no click takes them.
        QColor veil = palette().color(QPalette::Window);
        veil.setAlpha(150);
        painter.fillRect(rect(), veil);
    }
    if (hasFocus() && CursorIndex < cells.size()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(CellRect(CursorIndex).adjusted(-1, -1, 0, 0));
    }
}

// The cursor moves before CellClicked is emitted, so whoever handles the click finds it on the
// chosen cell.
void TTargetGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int i = CellAt(event->position().toPoint());
    if (i < 0) return;
    SetCursor(static_cast<size_t>(i));
    emit CellClicked(static_cast<size_t>(i));
}

// Moves are computed as signed numbers, so a step before the first cell shows as negative. One
// that leaves the range is ignored rather than clamped: Up in the first row does nothing. Left and
// Right run on across row ends.
void TTargetGrid::keyPressEvent(QKeyEvent* event) {
    const size_t n = View.Cells().size();
    const int64_t at = static_cast<int64_t>(CursorIndex);
    int64_t to = at;
    switch (event->key()) {
        case Qt::Key_Left: to = at - 1; break;
        case Qt::Key_Right: to = at + 1; break;
        case Qt::Key_Up: to = at - ColumnCount; break;
        case Qt::Key_Down: to = at + ColumnCount; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = static_cast<int64_t>(n) - 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (CursorIndex < n) emit CellClicked(CursorIndex);
            return;
        default:
            // The base class leaves the key unaccepted, so Escape can travel up to the view and
            // close it.
            QWidget::keyPressEvent(event);
            return;
    }
    if (n > 0 && to >= 0 && to < static_cast<int64_t>(n)) SetCursor(static_cast<size_t>(to));
}

void TTargetGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Setting the same index again repaints the frame and renews the description, which may be
    // older than the cell's latest count.
    SetCursor(CursorIndex);
}

void TTargetGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool TTargetGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = CellAt(help->pos());
        // The cell's rectangle goes with the text, so Qt hides the tooltip once the mouse leaves
        // that cell.
        if (i >= 0)
            QToolTip::showText(help->globalPos(), View.HoverText(static_cast<size_t>(i)), this,
                               CellRect(static_cast<size_t>(i)));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

TTargetLegend::TTargetLegend(const TTargetsView& view, QWidget* parent) : QWidget(parent), View(view) {
    setAccessibleName("Legend");
    setAccessibleDescription(
        "Blue-green: reached, darker for more solutions in all; yellow: reached, not counted yet; "
        "grey dots: not worked out yet; hatched grey: no expression reaches it, darker the further the nearest "
        "value that one does. Hover for the numbers, click or Enter to evaluate.");
}

QSize TTargetLegend::sizeHint() const {
    const int line = fontMetrics().height() + 6;
    // Four rows of text, as paintEvent draws them, plus a little space above and below: a 16-pixel
    // font gives 4 * 22 + 4 = 92.
    return QSize(300, 4 * line + 4);
}

void TTargetLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height() + 6, box = fm.height();
    const int64_t most = MostCounted(View.Cells());
    const QLocale locale;
    painter.setPen(palette().color(QPalette::WindowText));
    // The pen position, shared by reference: swatch and words each draw at x and move it on, so
    // the order of calls is the order on screen. A new row sets x back to 0 and adds a line to y.
    int x = 0, y = 2;
    const auto swatch = [&](const TTargetCell& cell) {
        const QRect r(x, y + 1, box, box);
        PaintCell(painter, r, cell, most);
        // PaintCell is followed by a frame in the text colour, so the palest swatches still stand
        // out from the window.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        x += box + 4;
    };
    const auto words = [&](const QString& s) {
        painter.drawText(QRect(x, y, width() - x, line), Qt::AlignLeft | Qt::AlignTop, s);
        x += fm.horizontalAdvance(s) + 14;
    };
    // Row 1: the scale of the counts, few to most.
    TTargetCell reached;
    reached.Reach = TReachState::Found;
    words("Solutions in all:");
    const bool counted = std::any_of(View.Cells().begin(), View.Cells().end(), [](const TTargetCell& c) { return c.Count > 0; });
    if (!counted) words("none counted yet");
    std::vector<int64_t> scale;
    // Only rising values of at least 1 are kept. A most of 250 gives 1, 2, 25, 250; a most of 50
    // gives 1, 5, 50, as 50 / 100 is 0; a most of 1 gives a single swatch.
    for (const int64_t c : {int64_t{1}, most / 100, most / 10, most})
        if (counted && c >= 1 && (scale.empty() || c > scale.back())) scale.push_back(c);
    for (const int64_t c : scale) {
        reached.Count = c;
        swatch(reached);
        words(locale.toString(static_cast<qlonglong>(c)));
    }
    // Row 2: reached, not counted; not worked out.
    x = 0;
    y += line;
    // The loop above leaves the last count in this cell; a negative one makes PaintCell use the
    // pale yellow again.
    reached.Count = -1;
    swatch(reached);
    words("reached, not counted yet");
    TTargetCell unknown;
    swatch(unknown);
    words("not worked out yet");
    // Row 3: not reached, near and far.
    x = 0;
    y += line;
    TTargetCell missed;
    missed.Reach = TReachState::None;
    // Distances of 1 and 100 show the two ends of the scale: 1 is the lightest grey a miss gets,
    // and 100 is already past the point where MissColour stops darkening.
    missed.Below = {TReachState::Found, 0, 1};
    swatch(missed);
    missed.Below.Distance = 100;
    swatch(missed);
    words("no expression reaches it (darker: further from one that does)");
    x = 0;
    y += line;
    words("Hover for the numbers; click, or Enter on the cell cursor, to evaluate.");
}
