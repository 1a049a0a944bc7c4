// Opens the window on the display and saves pictures of it, driven through its
// controls: before a search, during one, after the game's example problem is
// solved, and the same at 1250 x 950; then the targets view of the example's
// values while its counts fill in and once they are all in.
// reckondo-screenshot OUT_DIR

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Reckondo Plus!");
    if (argc < 2) {
        std::fprintf(stderr, "usage: reckondo-screenshot OUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    int status = 0;
    TForm1 form;
    form.show();

    auto grab = [&](const char* name) {
        const QPixmap shot = form.grab();
        if (!shot.save(out.filePath(name))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(name)));
            status = 1;
        }
    };
    // Pictures are taken a moment after a change, once it has been painted.
    auto later = [&](auto step) { QTimer::singleShot(400, &app, step); };

    int stage = 0;
    QTimer progressWatch;
    progressWatch.setInterval(50);
    QObject::connect(&progressWatch, &QTimer::timeout, &app, [&] {
        if (form.ProgressBar->value() < 20) return;
        progressWatch.stop();
        grab("during.png");
        form.StopBtn->click();
    });
    QObject::connect(&form, &TForm1::SearchFinished, &app, [&] {
        if (++stage == 1) {
            // Stopped: now the game's example, to the end.
            SetProblem(form, {25, 50, 75, 100, 3, 6}, 952, false);
            form.EvalBtn->click();
            return;
        }
        later([&] {
            grab("after.png");
            form.resize(1250, 950);
            later([&] {
                grab("large.png");
                form.resize(TForm1::kReferenceWidth, TForm1::kReferenceHeight);
                form.TargetsBtn->click();
                TTargetsView* view = form.Targets();
                auto grabView = [&out, &status, view](const char* name) {
                    if (!view->grab().save(out.filePath(name))) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(name)));
                        status = 1;
                    }
                };
                // Part-way: a third of the counts in.
                auto* counting = new QTimer(&app);
                counting->setInterval(10);
                QObject::connect(counting, &QTimer::timeout, &app, [counting, view, grabView] {
                    if (view->TargetsProgress->value() < 300) return;
                    counting->stop();
                    grabView("targets-counting.png");
                });
                counting->start();
                QObject::connect(view, &TTargetsView::WorkFinished, &app, [&, counting, grabView] {
                    counting->stop();
                    later([&, grabView] {
                        grabView("targets.png");
                        app.quit();
                    });
                });
            });
        });
    });

    later([&] {
        SetProblem(form, {25, 50, 75, 100, 3, 6}, 952, false);
        later([&] {
            grab("before.png");
            // A search that runs until it is stopped: every value, a target they miss.
            SetProblem(form, {5, 5, 5, 10, 10, 10, 25, 25, 50}, 9837, true);
            form.EvalBtn->click();
            progressWatch.start();
        });
    });
    app.exec();
    return status;
}
