#include "TargetsView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Colours: a reached target by its count, from few (light) to many (dark);
// not yet counted; not reached, darker the further the nearest value.
const QColor kCounting(214, 226, 240);
const QColor kUnknown(236, 236, 236);
QColor CountColour(int64_t count, int64_t most) {
    const double t = most <= 1 ? 1.0 : std::log1p(static_cast<double>(count)) / std::log1p(static_cast<double>(most));
    return QColor::fromHsvF(0.33, 0.25 + 0.6 * t, 0.95 - 0.45 * t);
}
QColor MissColour(int64_t distance) {
    const double t = std::min(1.0, std::log1p(static_cast<double>(distance)) / std::log(100.0));
    return QColor::fromHsvF(0.0, 0.35 + 0.4 * t, 0.85 - 0.35 * t);
}

// The distance from a target no expression reaches to the nearest one that is.
int64_t MissDistance(const TTargetCell& cell) {
    int64_t d = -1;
    for (const TNearest& n : {cell.Below, cell.Above})
        if (n.State == TReachState::Found && (d < 0 || n.Distance < d)) d = n.Distance;
    return d;
}

}  // namespace

TTargetsView::TTargetsView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TargetsView");
    setWindowTitle("Targets");
    auto* rangeLabel = new QLabel("Targets from", this);
    FromEdt = new QSpinBox(this);
    FromEdt->setObjectName("FromEdt");
    FromEdt->setRange(-9999, 9999);
    FromEdt->setValue(100);
    auto* toLabel = new QLabel("to", this);
    ToEdt = new QSpinBox(this);
    ToEdt->setObjectName("ToEdt");
    ToEdt->setRange(-9999, 9999);
    ToEdt->setValue(999);
    ShowBtn = new QPushButton("Show", this);
    ShowBtn->setObjectName("ShowBtn");
    TargetGrid = new TTargetGrid(*this, this);
    TargetGrid->setObjectName("TargetGrid");
    TargetsProgress = new QProgressBar(this);
    TargetsProgress->setObjectName("TargetsProgress");
    TargetsInfo = new QLabel(this);
    TargetsInfo->setObjectName("TargetsInfo");
    auto* legend = new QLabel(
        "Green: reached, darker for more solutions in all; blue: reached, not counted yet; "
        "red: no expression reaches it, darker the further the nearest value that one does. "
        "Hover for the numbers, click to evaluate.",
        this);
    legend->setObjectName("TargetsLegend");
    legend->setWordWrap(true);

    auto* range = new QHBoxLayout;
    range->addWidget(rangeLabel);
    range->addWidget(FromEdt);
    range->addWidget(toLabel);
    range->addWidget(ToEdt);
    range->addWidget(ShowBtn);
    range->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(range);
    column->addWidget(TargetGrid, 1);
    column->addWidget(TargetsProgress);
    column->addWidget(TargetsInfo);
    column->addWidget(legend);

    connect(ShowBtn, &QPushButton::clicked, this, &TTargetsView::Restart);
    connect(this, &TTargetsView::WorkPending, this, &TTargetsView::TakeArrivals, Qt::QueuedConnection);
    connect(TargetGrid, &TTargetGrid::CellClicked, this, [this](size_t i) {
        if (i < Shown.size()) emit TargetChosen(Shown[i].Target);
    });
    resize(720, 760);
}

TTargetsView::~TTargetsView() { StopWork(); }

void TTargetsView::ShowDraw(const TDraw& draw, int32_t threads) {
    Draw = draw;
    Threads = std::max(1, threads);
    Restart();
}

void TTargetsView::closeEvent(QCloseEvent* event) {
    StopWork();
    QWidget::closeEvent(event);
}

void TTargetsView::StopWork() {
    Stop.store(true);
    if (Worker.joinable()) Worker.join();
    WorkDone = true;
}

void TTargetsView::Restart() {
    StopWork();
    if (FromEdt->value() > ToEdt->value()) {
        const int from = ToEdt->value();
        ToEdt->setValue(FromEdt->value());
        FromEdt->setValue(from);
    }
    const int32_t from = FromEdt->value(), to = ToEdt->value();
    ++Generation;
    Shown.assign(static_cast<size_t>(to - from + 1), TTargetCell{});
    for (size_t i = 0; i < Shown.size(); ++i) Shown[i].Target = from + static_cast<int32_t>(i);
    CountedCells = ReachedCells = 0;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Arrived = TArrivals{};
        Arrived.Generation = Generation;
    }
    Stop.store(false);
    WorkDone = false;
    UpdateProgress();
    TargetGrid->update();
    // Even reachability takes seconds for a large draw: all of it runs here.
    Worker = std::thread([this, from, to, draw = Draw, threads = Threads] {
        TTargetTable table;
        TReachBudget budget;
        budget.Stop = &Stop;
        table.Start(draw, from, to, budget);
        {
            std::lock_guard<std::mutex> guard(Lock);
            Arrived.Reach = true;
            Arrived.Cells = table.Cells();
        }
        emit WorkPending();
        const auto post = [this](size_t i, const TTargetCell& cell) {
            {
                std::lock_guard<std::mutex> guard(Lock);
                Arrived.Updates.emplace_back(i, cell);
            }
            emit WorkPending();
        };
        table.FillReach(threads, Stop, post);
        table.FillCounts(threads, Stop, post);
        {
            std::lock_guard<std::mutex> guard(Lock);
            Arrived.Finished = true;
        }
        emit WorkPending();
    });
}

void TTargetsView::TakeArrivals() {
    TArrivals got;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Arrived.Generation != Generation) return;
        got = std::move(Arrived);
        Arrived = TArrivals{};
        Arrived.Generation = Generation;
    }
    if (got.Reach) {
        Shown = std::move(got.Cells);
        CountedCells = ReachedCells = 0;
        for (const TTargetCell& c : Shown) {
            CountedCells += c.Count >= 0;
            ReachedCells += c.Reach == TReachState::Found;
        }
        TargetGrid->update();
    }
    for (const auto& [index, cell] : got.Updates) {
        if (index >= Shown.size()) continue;
        TTargetCell& shown = Shown[index];
        CountedCells += (cell.Count >= 0) - (shown.Count >= 0);
        ReachedCells += (cell.Reach == TReachState::Found) - (shown.Reach == TReachState::Found);
        shown = cell;
        TargetGrid->update(TargetGrid->CellRect(index));
    }
    if (got.Finished) {
        if (Worker.joinable()) Worker.join();
        WorkDone = true;
    }
    UpdateProgress();
    if (got.Finished) emit WorkFinished();
}

void TTargetsView::UpdateProgress() {
    const QLocale locale;
    TargetsProgress->setRange(0, static_cast<int>(Shown.size()));
    TargetsProgress->setValue(static_cast<int>(CountedCells));
    TargetsProgress->setFormat("%v of %m counted");
    QString info = locale.toString(static_cast<qlonglong>(ReachedCells)) + " of " +
                   locale.toString(static_cast<qlonglong>(Shown.size())) + " targets reached";
    if (!WorkDone) info += ", counting\u2026";
    TargetsInfo->setText(info);
}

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
                                           : QString("reached, counting\u2026"));
        case TReachState::None:
            break;
    }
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
    setMinimumSize(300, 300);
    setMouseTracking(true);
}

int TTargetGrid::Margin() const { return fontMetrics().horizontalAdvance("-9999") + 6; }

void TTargetGrid::Layout(int& columns, int& side) const {
    const size_t n = std::max<size_t>(View.Cells().size(), 1);
    const double w = std::max(1, width() - Margin()), h = std::max(1, height());
    // The most columns that still give square cells filling the height.
    columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) * w / h))));
    const int rows = static_cast<int>((n + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
    side = std::max(1, std::min(static_cast<int>(w) / columns, static_cast<int>(h) / rows));
}

QRect TTargetGrid::CellRect(size_t index) const {
    int columns = 1, side = 1;
    Layout(columns, side);
    const int c = static_cast<int>(index % static_cast<size_t>(columns));
    const int r = static_cast<int>(index / static_cast<size_t>(columns));
    return QRect(Margin() + c * side, r * side, side, side);
}

int TTargetGrid::CellAt(const QPoint& p) const {
    int columns = 1, side = 1;
    Layout(columns, side);
    const int x = p.x() - Margin();
    if (x < 0 || p.y() < 0 || x >= columns * side) return -1;
    const size_t i = static_cast<size_t>(p.y() / side) * static_cast<size_t>(columns) + static_cast<size_t>(x / side);
    return i < View.Cells().size() ? static_cast<int>(i) : -1;
}

void TTargetGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::vector<TTargetCell>& cells = View.Cells();
    int64_t most = 1;
    for (const TTargetCell& c : cells) most = std::max(most, c.Count);
    int columns = 1, side = 1;
    Layout(columns, side);
    // Each row's first target in the margin, where rows are tall enough to read.
    const int rowStep = std::max(1, (fontMetrics().height() + side - 1) / side);
    painter.setPen(palette().color(QPalette::WindowText));
    for (size_t i = 0; i < cells.size(); i += static_cast<size_t>(columns) * static_cast<size_t>(rowStep)) {
        const QRect r = CellRect(i);
        painter.drawText(QRect(0, r.top(), Margin() - 4, std::max(side, fontMetrics().height())),
                         Qt::AlignRight | Qt::AlignTop, QString::number(cells[i].Target));
    }
    QFont small = font();
    small.setPixelSize(std::max(6, side / 3));
    painter.setFont(small);
    const bool labels = side >= 24;
    for (size_t i = 0; i < cells.size(); ++i) {
        const TTargetCell& cell = cells[i];
        const QRect r = CellRect(i).adjusted(0, 0, -1, -1);
        QColor fill = kUnknown;
        QString label;
        if (cell.Reach == TReachState::None) {
            const int64_t d = MissDistance(cell);
            fill = MissColour(std::max<int64_t>(d, 1));
            if (d > 0) label = "\u00B1" + QString::number(d);
        } else if (cell.Reach == TReachState::Found) {
            fill = cell.Count > 0 ? CountColour(cell.Count, most) : kCounting;
            if (cell.Count > 0) label = QString::number(cell.Count);
        }
        painter.fillRect(r, fill);
        if (labels) {
            painter.setPen(fill.valueF() < 0.6 ? Qt::white : Qt::black);
            painter.drawText(r.adjusted(1, 1, -1, -side / 2), Qt::AlignCenter, QString::number(cell.Target));
            painter.drawText(r.adjusted(1, side / 2, -1, -1), Qt::AlignCenter, label);
        }
    }
}

void TTargetGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int i = CellAt(event->position().toPoint());
    if (i >= 0) emit CellClicked(static_cast<size_t>(i));
}

bool TTargetGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = CellAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), View.HoverText(static_cast<size_t>(i)), this, CellRect(static_cast<size_t>(i)));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
