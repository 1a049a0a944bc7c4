// The questions the window answers about a draw: the solutions in all beside
// the count, the targets view, and generators that draw only solvable targets.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <set>

#include "TargetsView.h"
#include "FormDriver.h"
#include "U_ReckondoPlus.h"

namespace {


// reckondo-solve's standard output and error, as lines.
struct TSolved {
    QStringList Out, Err;
};

TSolved Solve(const QStringList& args) {
    QProcess solver;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    solver.setProcessEnvironment(env);
    solver.start(RECKONDO_SOLVE, args);
    if (!solver.waitForFinished(kWaitMs) || solver.exitStatus() != QProcess::NormalExit || solver.exitCode() != 0) {
        // Said, so that a solver that did not run is not read as "not reached".
        qWarning("reckondo-solve %s: %s, exit code %d", qPrintable(args.join(' ')), qPrintable(solver.errorString()),
                 solver.exitCode());
        return {};
    }
    TSolved s{QString::fromUtf8(solver.readAllStandardOutput()).split('\n'),
              QString::fromUtf8(solver.readAllStandardError()).split('\n')};
    s.Out.removeLast();
    s.Err.removeLast();
    return s;
}

// Whether the literal solver finds an expression of the values that reaches target.
bool LiteralReaches(const QList<int>& values, int target, const QString& ops = "+-*/") {
    QStringList args{"--literal", "-m", "1", "-o", ops, "-t", QString::number(target), "--"};
    for (const int v : values) args << QString::number(v);
    const TSolved s = Solve(args);
    return !s.Out.isEmpty() && s.Out[0] != "Closest:" && !s.Out[0].isEmpty();
}

// The same with "Use all input values", over the operators ops.
bool LiteralReachesAll(const QList<int>& values, int target, const QString& ops) {
    QStringList args{"--literal", "-a", "-m", "1", "-o", ops, "-t", QString::number(target), "--"};
    for (const int v : values) args << QString::number(v);
    const TSolved s = Solve(args);
    return !s.Out.isEmpty() && s.Out[0] != "Closest:" && !s.Out[0].isEmpty();
}

}  // namespace

class TargetsViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> Form;

    template <typename T>
    T* Find(const char* name) {
        return FindControl<T>(*Form, name);
    }

    void SetProblem(const QList<int>& values, int target, bool useAll = false) {
        EnterProblem(*Form, values, target, useAll);
    }

    bool RunToEnd() { return EvaluateToEnd(*Form); }

    QList<int> Values() {
        QList<int> v;
        for (int i = 1; i <= Find<QSpinBox>("Nbrvarsedt")->value(); ++i)
            v << Find<QSpinBox>(QByteArray("V" + QByteArray::number(i) + "Edt").constData())->value();
        return v;
    }

    // Opens the targets view over from..to and waits until it knows which are reached.
    TTargetsView* OpenView(int from, int to) {
        QTest::mouseClick(Find<QPushButton>("TargetsBtn"), Qt::LeftButton);
        TTargetsView* view = Form->Targets();
        if (!view) return nullptr;
        view->FromEdt->setValue(from);
        view->ToEdt->setValue(to);
        QTest::mouseClick(view->ShowBtn, Qt::LeftButton);
        const bool known = QTest::qWaitFor(
            [&] {
                for (const TTargetCell& c : view->Cells())
                    if (c.Reach == TReachState::Unknown) return false;
                return true;
            },
            kWaitMs);
        return known ? view : nullptr;
    }

private slots:
    void init() {
        Form = std::make_unique<TForm1>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }

    void cleanup() { Form.reset(); }

    void allCountFollowsTheCount() {
        // Every solution shown: the count in all is the count itself, at once.
        SetProblem({25, 50, 75, 100, 3, 6}, 952);
        QVERIFY(RunToEnd());
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString("2 solutions displayed"));
        QCOMPARE(Find<QLabel>("AllCountlbl")->text(), QString("of 2 in all"));
        // Stopped by the maximum: counted in the background, as the literal
        // solver shows them with a maximum above the count.
        Find<QCheckBox>("Filterbox")->setChecked(false);
        Find<QSpinBox>("MaxToShow")->setValue(1);
        QSignalSpy counted(Form.get(), &TForm1::AllCountFinished);
        QVERIFY(RunToEnd());
        QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, kWaitMs);
        const TSolved all = Solve({"--literal", "--no-filter", "-m", "1000", "-t", "952", "25", "50", "75", "100", "3", "6"});
        QVERIFY(!all.Err.isEmpty());
        const QString shown = all.Err[0].section(' ', 0, 0);
        QCOMPARE(Find<QLabel>("AllCountlbl")->text(), "of " + shown + " in all");
        // Thousands separators, as the timing line has them.
        SetProblem({1, 2, 3, 4, 5, 6}, 21);
        QVERIFY(RunToEnd());
        QTRY_VERIFY_WITH_TIMEOUT(!Form->IsCountingAll(), kWaitMs);
        QVERIFY2(QRegularExpression(R"(^of \d{1,3}(,\d{3})+ in all$)").match(Find<QLabel>("AllCountlbl")->text()).hasMatch(),
                 qPrintable(Find<QLabel>("AllCountlbl")->text()));
        // Nothing exact: nothing in all.
        SetProblem({3, 5}, 100);
        QVERIFY(RunToEnd());
        QCOMPARE(Find<QLabel>("AllCountlbl")->text(), QString());
        QVERIFY(!Form->IsCountingAll());
    }

    void nextEvaluateCancelsTheCount() {
        // Nine values: the count in all is a whole nine-value search, minutes long.
        SetProblem({1, 2, 3, 4, 5, 6, 7, 8, 9}, 100);
        Find<QSpinBox>("MaxToShow")->setValue(1);
        QVERIFY(RunToEnd());
        QVERIFY(Form->IsCountingAll());
        QCOMPARE(Find<QLabel>("AllCountlbl")->text(), QString("counting\u2026"));
        // The window stays usable meanwhile.
        QVERIFY(Find<QPushButton>("EvalBtn")->isEnabled());
        SetProblem({2, 5}, 7);
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        QTest::mouseClick(Find<QPushButton>("EvalBtn"), Qt::LeftButton);
        QVERIFY(!Form->IsCountingAll() || done.count() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        QCOMPARE(Find<QLabel>("AllCountlbl")->text(), QString("of 1 in all"));
    }

    void targetsViewShowsEveryTarget() {
        QTest::mouseClick(Find<QPushButton>("TargetsBtn"), Qt::LeftButton);
        QVERIFY(Form->Targets());
        QCOMPARE(Form->Targets()->FromEdt->value(), 100);
        QCOMPARE(Form->Targets()->ToEdt->value(), 999);
        QCOMPARE(Form->Targets()->FromEdt->minimum(), -9999);
        QCOMPARE(Form->Targets()->ToEdt->maximum(), 9999);
        // 2 and 3, both used, make -1, 1, 5 and 6, each one way.
        SetProblem({2, 3}, 0, true);
        TTargetsView* view = OpenView(-3, 8);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsWorking(), kWaitMs);
        QCOMPARE(view->Cells().size(), size_t{12});
        const std::set<int> reached = {-1, 1, 5, 6};
        for (size_t i = 0; i < view->Cells().size(); ++i) {
            const TTargetCell& cell = view->Cells()[i];
            QCOMPARE(cell.Target, -3 + static_cast<int>(i));
            QCOMPARE(cell.Reach == TReachState::Found, reached.count(cell.Target) == 1);
            QCOMPARE(cell.Count, reached.count(cell.Target) ? 1 : 0);
        }
        QCOMPARE(view->HoverText(7), QString("4: no expression reaches it; nearest 1 below (3 away), 5 above (1 away)"));
        QCOMPARE(view->HoverText(8), QString("5: 1 solutions in all"));
        QCOMPARE(view->HoverText(10), QString("7: no expression reaches it; nearest 6 below (1 away)"));
        QCOMPARE(view->TargetsProgress->value(), 12);
        // Hovering shows the same text.
        QHelpEvent hover(QEvent::ToolTip, view->TargetGrid->CellRect(7).center(),
                         view->TargetGrid->mapToGlobal(view->TargetGrid->CellRect(7).center()));
        QApplication::sendEvent(view->TargetGrid, &hover);
        QTRY_COMPARE(QToolTip::text(), view->HoverText(7));
        // A reversed range is taken the right way round.
        view->FromEdt->setValue(3);
        view->ToEdt->setValue(1);
        QTest::mouseClick(view->ShowBtn, Qt::LeftButton);
        QCOMPARE(view->Cells().size(), size_t{3});
        QCOMPARE(view->Cells().front().Target, 1);
    }

    void clickingACellSetsTheTargetAndEvaluates() {
        SetProblem({25, 50, 75, 100, 3, 6}, 0);
        TTargetsView* view = OpenView(100, 999);
        QVERIFY(view);
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        QTest::mouseClick(view->TargetGrid, Qt::LeftButton, {}, view->TargetGrid->CellRect(952 - 100).center());
        QCOMPARE(Find<QSpinBox>("TargetEdt")->value(), 952);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
        const TSolved solved = Solve({"--literal", "-t", "952", "25", "50", "75", "100", "3", "6"});
        QCOMPARE(Find<QPlainTextEdit>("Memo2")->toPlainText().split('\n'), solved.Out);
    }

    void closingTheViewStopsItsWork() {
        // Nine values: each count takes seconds, the table many minutes (seven
        // values, once minutes, are counted in about a second now).
        SetProblem({25, 50, 75, 100, 3, 6, 1, 2, 4}, 0);
        TTargetsView* view = OpenView(100, 999);
        QVERIFY(view);
        QVERIFY(view->IsWorking());
        view->close();
        // Its threads have ended by the time it is closed, short of the whole table.
        QVERIFY(!view->IsWorking());
        QVERIFY(view->TargetsProgress->value() < 900);
        // Opened again, it starts over.
        QTest::mouseClick(Find<QPushButton>("TargetsBtn"), Qt::LeftButton);
        QVERIFY(view->IsWorking());
    }


    void viewNamesItsDrawAndFollowsTheWindow() {
        SetProblem({25, 50, 75, 100, 3, 6}, 0);
        TTargetsView* view = OpenView(100, 199);
        QVERIFY(view);
        QCOMPARE(view->DrawLbl->text(), QString("Targets of 25 50 75 100 3 6"));
        QCOMPARE(view->windowTitle(), view->DrawLbl->text());
        QVERIFY(!view->IsOutOfDate());
        QVERIFY(!view->RefreshBtn->isVisible());
        // The window moves on: the view says so and takes no click.
        Find<QSpinBox>("V1Edt")->setValue(1);
        QVERIFY(view->IsOutOfDate());
        QVERIFY(view->OutOfDateLbl->isVisible());
        QVERIFY(view->RefreshBtn->isVisible());
        QSignalSpy chosen(view, &TTargetsView::TargetChosen);
        QTest::mouseClick(view->TargetGrid, Qt::LeftButton, {}, view->TargetGrid->CellRect(40).center());
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(Find<QSpinBox>("TargetEdt")->value(), 0);
        QVERIFY(!Form->IsSearching());
        // The target alone is no other draw.
        Find<QSpinBox>("V1Edt")->setValue(25);
        QVERIFY(!view->IsOutOfDate());
        Find<QSpinBox>("TargetEdt")->setValue(500);
        QVERIFY(!view->IsOutOfDate());
        // One click shows the window's draw, operators and "Use all input values".
        Find<QSpinBox>("V1Edt")->setValue(1);
        Find<QCheckBox>("DivideBox")->setChecked(false);
        Find<QCheckBox>("UseAllBox")->setChecked(true);
        QTest::mouseClick(view->RefreshBtn, Qt::LeftButton);
        QVERIFY(!view->IsOutOfDate());
        QCOMPARE(view->DrawLbl->text(), QString("Targets of 1 50 75 100 3 6, + \u2212 \u00D7, all values used"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsWorking(), kWaitMs);
        for (const int t : {100, 143, 199}) {
            const TTargetCell& cell = view->Cells()[static_cast<size_t>(t - 100)];
            QCOMPARE(cell.Target, t);
            QCOMPARE(cell.Reach == TReachState::Found, LiteralReachesAll({1, 50, 75, 100, 3, 6}, t, "+-*"));
        }
        // Enter in From or To shows that range; Esc closes the view.
        view->FromEdt->setValue(10);
        view->ToEdt->setValue(20);
        view->ToEdt->setFocus();
        QTest::keyClick(view->ToEdt, Qt::Key_Return);
        QCOMPARE(view->Cells().size(), size_t{11});
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!view->isVisible());
        QVERIFY(!view->IsWorking());
    }

    void gridRowsStartAtRoundNumbers() {
        SetProblem({25, 50, 75, 100, 3, 6}, 0);
        QTest::mouseClick(Find<QPushButton>("TargetsBtn"), Qt::LeftButton);
        TTargetsView* view = Form->Targets();
        QVERIFY(view);
        const std::vector<std::pair<int, int>> ranges = {{100, 999}, {-9999, 9999}, {-3, 8}, {123, 4567}};
        for (const auto& [from, to] : ranges) {
            view->FromEdt->setValue(from);
            view->ToEdt->setValue(to);
            QTest::mouseClick(view->ShowBtn, Qt::LeftButton);
            const TTargetGrid* grid = view->TargetGrid;
            const int c = grid->Columns(), side = grid->CellWidth();
            const QString range = QString("%1..%2: %3 columns of %4 x %5 px").arg(from).arg(to).arg(c).arg(side).arg(grid->CellHeight());
            QVERIFY2(c == 10 || c == 20 || c == 50 || c == 100, qPrintable(range));
            // Cells large enough to see and to point at.
            QVERIFY2(side >= 6 && grid->CellHeight() >= 6 && grid->CellHeight() <= side, qPrintable(range));
            // Every cell in the column of its last digits, so that rows start at multiples of c.
            const auto column = [c](int t) { return ((t % c) + c) % c; };
            const int x0 = grid->CellRect(0).x() - column(from) * side;
            for (size_t i = 0; i < view->Cells().size(); ++i) {
                const int t = from + static_cast<int>(i);
                const QRect r = grid->CellRect(i);
                if (r.x() != x0 + column(t) * side) QFAIL(qPrintable(range + QString(": %1 out of its column").arg(t)));
                if (i % 97 == 0 && grid->CellAt(r.center()) != static_cast<int>(i))
                    QFAIL(qPrintable(range + QString(": %1 not found at its place").arg(t)));
            }
            // All of it can be scrolled to.
            const QRect last = grid->CellRect(view->Cells().size() - 1);
            QVERIFY2(grid->rect().contains(last), qPrintable(range));
        }
        view->close();
    }

    void keyboardMovesACellCursor() {
        SetProblem({25, 50, 75, 100, 3, 6}, 0);
        TTargetsView* view = OpenView(100, 199);
        QVERIFY(view);
        // Tab reaches the grid.
        view->ReachOnlyBox->setFocus();
        QTest::keyClick(view->ReachOnlyBox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view->TargetGrid);
        const int columns = view->TargetGrid->Columns();
        QTest::keyClick(view->TargetGrid, Qt::Key_Right);
        QTest::keyClick(view->TargetGrid, Qt::Key_Right);
        QTest::keyClick(view->TargetGrid, Qt::Key_Down);
        const size_t at = static_cast<size_t>(2 + columns);
        QCOMPARE(view->TargetGrid->Cursor(), at);
        // A screen reader hears the cell under the cursor.
        QCOMPARE(view->TargetGrid->accessibleDescription(), view->HoverText(at));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->TargetGrid)->text(QAccessible::Name), QString("Targets grid"));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->FromEdt)->text(QAccessible::Name), QString("Targets from"));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->ToEdt)->text(QAccessible::Name), QString("Targets to"));
        // Left from the first cell stays there.
        QTest::keyClick(view->TargetGrid, Qt::Key_Home);
        QTest::keyClick(view->TargetGrid, Qt::Key_Left);
        QCOMPARE(view->TargetGrid->Cursor(), size_t{0});
        QTest::keyClick(view->TargetGrid, Qt::Key_Down);
        QTest::keyClick(view->TargetGrid, Qt::Key_Right);
        QTest::keyClick(view->TargetGrid, Qt::Key_Right);
        // Enter evaluates that cell's target.
        QSignalSpy done(Form.get(), &TForm1::SearchFinished);
        QTest::keyClick(view->TargetGrid, Qt::Key_Return);
        QCOMPARE(Find<QSpinBox>("TargetEdt")->value(), static_cast<int>(100 + at));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
    }

    void aTableCountedAtOnceShowsTheShareDone() {
        // Nine values with the filter: every target is counted at once, in
        // seconds, and no cell has its count until all do. The bar shows the
        // share done meanwhile, rising, and ends on the cells counted.
        SetProblem({25, 50, 75, 100, 3, 6, 1, 2, 4}, 0);
        std::vector<int> shown;
        TTargetsView* view = OpenView(100, 999);
        QVERIFY(view);
        connect(view->TargetsProgress, &QProgressBar::valueChanged, view, [&](int v) {
            if (view->TargetsProgress->format() == "%p% counted") shown.push_back(v);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!shown.empty() && shown.back() > 0, kWaitMs);
        QVERIFY(view->IsWorking());
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsWorking(), kWaitMs);
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        QVERIFY(shown.front() < 900);
        QCOMPARE(view->TargetsProgress->format(), QString("%v of %m counted"));
        QCOMPARE(view->TargetsProgress->value(), 900);
        QVERIFY(view->TargetsInfo->text().endsWith("all counted"));
    }

    void bigTablesSayWhatRunsAndOfferAWayOut() {
        // Nine values without the filter: the counts come target by target,
        // the table takes many seconds. (With the filter the whole range is
        // counted at once, in a few seconds.)
        SetProblem({25, 50, 75, 100, 3, 6, 1, 2, 4}, 0);
        Find<QCheckBox>("Filterbox")->setChecked(false);
        QTest::mouseClick(Find<QPushButton>("TargetsBtn"), Qt::LeftButton);
        TTargetsView* view = Form->Targets();
        QVERIFY(view);
        view->FromEdt->setValue(100);
        view->ToEdt->setValue(999);
        QTest::mouseClick(view->ShowBtn, Qt::LeftButton);
        // Before the table comes: which phase runs, and no "reached" count yet.
        QCOMPARE(view->TargetsInfo->text(), QString("Working out which of 900 targets are reached\u2026"));
        QTRY_VERIFY_WITH_TIMEOUT(view->TargetsInfo->text().contains("counting solutions\u2026"), kWaitMs);
        QVERIFY(view->TargetsInfo->text().contains(" targets reached"));
        // Once counts have come for a while, the time left.
        static const QRegularExpression left(R"(about \d+ (s|min|h) left$)");
        QTRY_VERIFY_WITH_TIMEOUT(left.match(view->TargetsInfo->text()).hasMatch(), kWaitMs);
        // Reachability only: the counting stops, what is known stays.
        QSignalSpy finished(view, &TTargetsView::WorkFinished);
        view->ReachOnlyBox->click();
        QVERIFY(!view->IsWorking());
        QCOMPARE(finished.count(), 1);
        QVERIFY(view->TargetsInfo->text().endsWith("not counted (reachability only)"));
        for (const TTargetCell& c : view->Cells()) QVERIFY(c.Reach != TReachState::Unknown);
        // Shown again with it checked: reachability alone, and nothing counted.
        QTest::mouseClick(view->ShowBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->IsWorking(), kWaitMs);
        for (const TTargetCell& c : view->Cells()) {
            QVERIFY(c.Reach != TReachState::Unknown);
            QCOMPARE(c.Count, c.Reach == TReachState::Found ? int64_t{-1} : int64_t{0});
        }
        view->close();
    }

    void solvableTargetsOnly() {
        auto* solvable = Find<QCheckBox>("SolvableBox");
        QVERIFY(!solvable->isChecked());
        // Unchecked, the generators draw as ever and check nothing.
        QSignalSpy generated(Form.get(), &TForm1::GeneratorFinished);
        Form->Gen2BtnClick();
        QVERIFY(!Form->IsDrawingSolvable());
        QCOMPARE(generated.count(), 0);

        solvable->setChecked(true);
        for (int round = 0; round < 3; ++round) {
            Form->Gen2BtnClick();
            QTRY_COMPARE_WITH_TIMEOUT(generated.count(), round + 1, kWaitMs);
            const int t = Find<QSpinBox>("TargetEdt")->value();
            QVERIFY(t >= 100 && t <= 999);
            QVERIFY2(LiteralReaches(Values(), t), qPrintable(QString::number(t)));
        }
        // Generate 1 with its own range.
        Find<QSpinBox>("Nbrvarsedt")->setValue(3);
        Form->Gen1BtnClick();
        QTRY_COMPARE_WITH_TIMEOUT(generated.count(), 4, kWaitMs);
        const int t1 = Find<QSpinBox>("TargetEdt")->value();
        QVERIFY(t1 >= 10 && t1 <= 279);
        QVERIFY2(LiteralReaches(Values(), t1), qPrintable(QString::number(t1)));

        // Nothing can be reached without operators: the last draw stays, and the count's place says so.
        for (const char* box : {"PlusBox", "MinusBox", "TimesBox", "DivideBox"}) Find<QCheckBox>(box)->setChecked(false);
        Form->Gen2BtnClick();
        QTRY_COMPARE_WITH_TIMEOUT(generated.count(), 5, kWaitMs);
        QCOMPARE(Find<QLabel>("Countlbl")->text(), QString("None of 100 solvable"));
        QVERIFY(Find<QLabel>("Countlbl")->sizeHint().width() <= Find<QLabel>("Countlbl")->width());
        const int t2 = Find<QSpinBox>("TargetEdt")->value();
        QVERIFY(t2 >= 100 && t2 <= 999);
    }
};

QTEST_MAIN(TargetsViewTest)
#include "TargetsViewTest.moc"
