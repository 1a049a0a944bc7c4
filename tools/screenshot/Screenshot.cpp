// Opens the window on the display and saves pictures of it, driven through its
// controls, one after another: before a search; a long search mid-way and once
// stopped; the game's example solved, then with a value changed (stale
// results), and at 1250 x 950; then the targets view of the example's values
// while it counts, once it has, out of date, and over -9999..9999.
// reckondo-screenshot OUT_DIR [--prefix P] [--short] [--dark] [--face FAMILY]
//   --short: only the solved example, ten solutions, stale results and the view
//   --dark: the Fusion style with a dark palette
//   --face: the window in that face alone

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QThread>

#include <cstdio>
#include <functional>

#include "TargetsView.h"
#include "U_ReckondoPlus.h"

namespace {

void SetProblem(TForm1& form, std::initializer_list<int> values, int target, bool useAll) {
    form.Nbrvarsedt->setValue(static_cast<int>(values.size()));
    int i = 1;
    for (int v : values) form.VEdts[i++]->setValue(v);
    form.TargetEdt->setValue(target);
    form.UseAllBox->setChecked(useAll);
}

// Runs the event loop until done() holds, or gives up after a few minutes.
bool WaitFor(const std::function<bool()>& done, int ms = 300000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A moment for a change to be painted.
void Settle() {
    QElapsedTimer clock;
    clock.start();
    WaitFor([&] { return clock.elapsed() >= 400; });
}

QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(120, 180, 255));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: reckondo-screenshot OUT_DIR [--prefix P] [--short] [--dark] [--face FAMILY]\n");
        return 2;
    }
    const QDir out(args[1]);
    QString prefix;
    QStringList faces;
    bool shortSet = false;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == "--prefix" && i + 1 < args.size()) prefix = args[++i];
        else if (args[i] == "--face" && i + 1 < args.size()) faces << args[++i];
        else if (args[i] == "--short") shortSet = true;
        else if (args[i] == "--dark") {
            QApplication::setStyle(QStyleFactory::create("Fusion"));
            QApplication::setPalette(DarkPalette());
        }
    }
    int status = 0;
    const auto save = [&](QWidget* w, const QString& name) {
        const QString path = out.filePath(prefix + name + ".png");
        if (!w->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            status = 1;
        }
    };
    const auto failed = [&](const char* what) {
        std::fprintf(stderr, "reckondo-screenshot: gave up waiting for %s\n", what);
        return 1;
    };

    TForm1 form(nullptr, faces);
    form.show();
    if (!WaitFor([&] { return form.isVisible(); })) return failed("the window");
    Settle();
    int runs = 0;
    QObject::connect(&form, &TForm1::SearchFinished, &app, [&] { ++runs; });
    const auto evaluate = [&] {
        const int before = runs;
        form.EvalBtn->click();
        return WaitFor([&] { return runs > before; });
    };

    if (!shortSet) {
        SetProblem(form, {25, 50, 75, 100, 3, 6}, 952, false);
        Settle();
        save(&form, "before");
        // A search of minutes: every value used, a target they miss, walked
        // without reasoning from the values' sets.
        SetProblem(form, {5, 5, 5, 10, 10, 10, 25, 25, 50}, 9837, true);
        form.SetValueChoice(TValueChoice::Off);
        const int started = runs;
        form.EvalBtn->click();
        if (!WaitFor([&] { return form.ProgressBar->text().endsWith("0:04") || runs > started; }))
            return failed("the long search");
        save(&form, "during");
        const int before = runs;
        form.StopBtn->click();
        if (!WaitFor([&] { return runs > before; })) return failed("the stop");
        Settle();
        save(&form, "stopped");
        form.SetValueChoice(TValueChoice::Auto);
    }
    SetProblem(form, {25, 50, 75, 100, 3, 6}, 952, false);
    if (!evaluate()) return failed("the example");
    Settle();
    save(&form, "after");
    if (shortSet) {
        SetProblem(form, {1, 2, 3, 4, 5, 6}, 21, false);
        if (!evaluate()) return failed("ten solutions");
        Settle();
        save(&form, "ten");
        SetProblem(form, {25, 50, 75, 100, 3, 6}, 952, false);
        if (!evaluate()) return failed("the example");
    }
    // The results stay, marked as the previous problem's.
    form.VEdts[1]->setValue(1);
    Settle();
    save(&form, "stale");
    form.VEdts[1]->setValue(25);
    if (!shortSet) {
        form.resize(1250, 950);
        Settle();
        save(&form, "large");
        form.resize(TForm1::kReferenceWidth, TForm1::kReferenceHeight);
    }

    form.TargetsBtn->click();
    TTargetsView* view = form.Targets();
    if (!view) return failed("the targets view");
    bool finished = false;
    QObject::connect(view, &TTargetsView::WorkFinished, &app, [&] { finished = true; });
    if (!shortSet) {
        if (!WaitFor([&] { return view->TargetsProgress->value() >= 300 || finished; }))
            return failed("the counts");
        save(view, "targets-counting");
    }
    if (!WaitFor([&] { return finished; })) return failed("the whole table");
    // The cell cursor on the example's target.
    view->TargetGrid->setFocus();
    view->TargetGrid->SetCursor(952 - 100);
    Settle();
    save(view, "targets");
    if (shortSet) return status;
    // The window moves on: the view says it is out of date.
    form.VEdts[1]->setValue(1);
    Settle();
    save(view, "targets-stale");
    form.VEdts[1]->setValue(25);
    // Every target there is, reachability alone.
    finished = false;
    view->ReachOnlyBox->setChecked(true);
    view->FromEdt->setValue(-9999);
    view->ToEdt->setValue(9999);
    view->ShowBtn->click();
    if (!WaitFor([&] { return finished; })) return failed("the wide table");
    Settle();
    save(view, "targets-wide");
    return status;
}
