// The window when memory runs out during a search: what the run showed stays,
// the error shows in a message box, and the window goes on working.

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "BackgroundJob.h"
#include "FormDriver.h"

namespace {

// While set, a large allocation away from the window's thread fails, as it
// would once the process has used what it may: from 64 KB, less than the
// shapes of eight values (82 KB), which the search of nine values below
// makes after the lines of seven.
std::atomic<bool> gStarve{false};
std::thread::id gWindowThread;
constexpr std::size_t kLarge = std::size_t{1} << 16;

void* Allocate(std::size_t size) {
    if (gStarve.load(std::memory_order_relaxed) && size >= kLarge && std::this_thread::get_id() != gWindowThread)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

class WindowErrorTest : public QObject {
    Q_OBJECT

private slots:
    void outOfMemoryKeepsTheLinesAndTheWindow() {
        gWindowThread = std::this_thread::get_id();
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* memo = FindControl<QPlainTextEdit>(form, "Memo2");
        QString boxText, shownAtBox;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &form, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->text();
                shownAtBox = memo->toPlainText();
                box->accept();
            }
        });
        watch.start(20);
        // Nine values: the search shows lines before a larger size's tables cannot be had.
        EnterProblem(form, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9999);
        form.SetThreads(2);
        gStarve.store(true);
        QVERIFY(EvaluateToEnd(form));
        gStarve.store(false);
        QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), kWaitMs);
        QCOMPARE(boxText, QString("Out of memory"));
        // What the run had shown stays as it was.
        QVERIFY2(shownAtBox.contains(" = "), qPrintable(shownAtBox));
        QCOMPARE(memo->toPlainText(), shownAtBox);
        QVERIFY(FindControl<QPushButton>(form, "EvalBtn")->isEnabled());
        QVERIFY(!FindControl<QPushButton>(form, "StopBtn")->isVisible());
        // And the next search runs as any other.
        EnterProblem(form, {2, 5}, 7);
        QVERIFY(EvaluateToEnd(form));
        QTRY_COMPARE(memo->toPlainText().trimmed(), QString("2+5 = 7"));
    }

    void backgroundWorkThatFailsHandsOverItsError() {
        // The count in all, the solvable draw and the targets table run as such jobs:
        // an error of theirs must reach the window instead of ending the program.
        const struct {
            std::function<int()> Work;
            const char* Error;
        } cases[] = {
            {[]() -> int { throw std::bad_alloc(); }, "Out of memory"},
            {[]() -> int { throw std::runtime_error("no more threads"); }, "no more threads"},
        };
        for (const auto& c : cases) {
            TBackgroundJob<int> job;
            std::atomic<bool> ready{false};
            job.Start([&c](const std::atomic<bool>&) { return c.Work(); }, [&ready] { ready.store(true); });
            QTRY_VERIFY_WITH_TIMEOUT(ready.load(), kWaitMs);
            QVERIFY(!job.Take());
            QCOMPARE(job.TakeError(), std::optional<std::string>(c.Error));
            QVERIFY(!job.TakeError());  // once
            QVERIFY(!job.Running());
        }
    }
};

QTEST_MAIN(WindowErrorTest)
#include "WindowErrorTest.moc"
