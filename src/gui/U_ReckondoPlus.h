#pragma once
// The program's window: the problem's inputs, help and results, the buttons
// that start and stop a search and make random problems, and a footer link.

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "BackgroundJob.h"
#include "draw/QuietSearch.h"
#include "run/SearchRun.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTextBrowser;
class TSearchLink;
class TTargetsView;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The reference layout's size: the default and the smallest size of the window.
    static constexpr int kReferenceWidth = 829;
    static constexpr int kReferenceHeight = 591;

    // faces: the font families to try, first found first; empty for the
    // window's own choice (tests and pictures name one face alone).
    explicit TForm1(QWidget* parent = nullptr, const QStringList& faces = {});
    ~TForm1() override;

    // The address the footer opens: a build setting, by default the bundled help page.
    static QString FooterUrl();
    bool IsSearching() const { return Worker.joinable(); }
    // Threads for the searches to come.
    void SetThreads(int32_t threads) { Run.Fast.Threads = threads; }
    // Whether the searches to come may reason from reachable values first (tests
    // turn it off to get a search that takes minutes).
    void SetValueChoice(TValueChoice choice) { Run.Fast.Values = choice; }
    // The finished run, for reading its counts once no search is running.
    const TSearchRun& LastRun() const { return Run; }
    // Whether the solutions in all, or a solvable target, are being worked out.
    bool IsCountingAll() const { return AllCount.Running(); }
    bool IsDrawingSolvable() const { return Solvable.Running(); }
    // The values, operators and settings the controls hold now.
    TDraw CurrentDraw() const;
    // The targets view, once "Targets…" has opened it.
    TTargetsView* Targets() const { return TargetsView; }
    // Whether the results shown answer a problem other than the one the controls hold.
    bool ResultsAreStale() const { return Stale; }

    // Holds the controls; scrolls where the screen is smaller than the layout.
    QScrollArea* Scroller;
    QWidget* Content;

    // Controls, by their form names.
    QPlainTextEdit* Memo1;
    QLabel* Label1;
    QSpinBox* Nbrvarsedt;
    QGroupBox* GroupBox1;
    QCheckBox* PlusBox;
    QCheckBox* MinusBox;
    QCheckBox* TimesBox;
    QCheckBox* DivideBox;
    QPlainTextEdit* Memo2;
    QLabel* Label2;
    QSpinBox* MaxToShow;
    QLabel* Countlbl;
    QLabel* AllCountlbl;  // "of 1,234 in all", beside the count
    QProgressBar* ProgressBar;
    // In the progress bar's place once a run is over: where a stopped run
    // stopped, and which problem stale results answer.
    QLabel* Statuslbl;
    QLabel* Timelbl;
    QGroupBox* GroupBox2;
    std::array<QSpinBox*, 10> VEdts{};  // 1..9
    QLabel* Label6;
    QSpinBox* TargetEdt;
    QCheckBox* UseAllBox;
    QCheckBox* Filterbox;
    QPushButton* Gen1Btn;
    QPushButton* Gen2Btn;
    QPushButton* EvalBtn;
    QPushButton* StopBtn;
    QPushButton* TargetsBtn;
    QCheckBox* SolvableBox;  // the generators draw only targets an expression reaches
    QLabel* StaticText1 = nullptr;
    // The help page, shown here when no browser takes it; made on first need.
    QTextBrowser* HelpBrowser = nullptr;

signals:
    void SearchFinished();
    // Emitted on the search's thread when the link holds something for the
    // window; queued, so the window takes it on its own thread.
    void SearchPending();
    // From the threads that count all solutions and draw solvable targets, as SearchPending.
    void AllCountPending();
    void SolvablePending();
    // The solutions in all are shown (or were not needed); a generator's target is set.
    void AllCountFinished();
    void GeneratorFinished();

public slots:
    void EvalBtnClick();
    void StopBtnClick();
    void NbrvarsedtChange();
    void Gen1BtnClick();
    void Gen2BtnClick();
    void StaticText1Click();
    void TargetsBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How a control follows the window when it grows beyond the reference size.
    enum class TGrowX : uint8_t { Stay, Wider, Right };
    enum class TGrowY : uint8_t { Stay, Down, Height };
    struct TPlace {
        QWidget* Control;
        int Left, Top, Width, Height;  // at the reference size
        TGrowX GrowX;
        TGrowY GrowY;
    };

    // One builder per area of the window.
    void BuildHelpArea(const QFont& base);
    void BuildProblemSizeArea(const QFont& base);
    void BuildResultsArea(const QFont& base);
    void BuildValuesArea(const QFont& base);
    void BuildOptionsAndButtons(const QFont& base);
    void BuildFooter(const QFont& base);
    void SetTabOrder();
    void PlaceControls();
    // Font sizes from the face's metrics, so that each text fits its box.
    void FitTexts();
    void SetFooterText();
    // Opens wholly on the screen, at most as large as it.
    void FitScreen();

    void FormActivate();
    void ShowHelpBrowser();
    void WakeForSearch();
    void ShowProgress(const TProgress& progress);
    void ShowProgressText();
    // The controls changed: are the results still theirs, and the view's draw?
    void ProblemChanged();
    void ShowStatus();
    void SetAllCountText(const QString& text);
    Qt::CursorShape BusyShape() const;
    int Random(int m);
    void DrainSearch();
    void FinishSearch();
    void SetMemoLine(int index, const QString& text);
    void SetBusy(bool busy);
    void ShowStopButton(bool visible);
    // Solutions in all: started when a run ends, stopped by the next one.
    void StartAllCount();
    void StopAllCount();
    void TakeAllCount();
    // "Solvable targets only": the first of the targets drawn that an expression reaches.
    void DrawSolvable(std::vector<int32_t> targets);
    void StopSolvable();
    void TakeSolvable();

    bool Built = false;  // every control made
    bool Activated = false;
    bool CloseRequested = false;
    bool Busy = false;
    bool Draining = false;
    int Memo2Lines = 1;
    TProblem RunProblem;  // the problem of the running search, for weighing its progress
    std::optional<TDraw> ResultsDraw;  // the problem the results answer
    bool Stale = false;
    bool StopPressed = false;  // during this run
    QString StoppedText;       // "Stopped in size 7 of 9"
    std::optional<TProgress> LastProgress;
    double ProgressShare = 0;  // of the whole run
    QElapsedTimer RunClock;
    QTimer ElapsedTick;  // the bar's elapsed time while a run goes on

    std::mt19937 Rng;
    TSearchRun Run;
    std::unique_ptr<TSearchLink> Link;
    std::thread Worker;
    std::vector<TPlace> Places;
    TTargetsView* TargetsView = nullptr;  // a window of its own, a child of this one

    TBackgroundJob<TSolutionCount> AllCount;
    TBackgroundJob<int32_t> Solvable;
    std::vector<int32_t> SolvableTargets;

    // What the worker reads while it runs, kept in step with the controls.
    std::atomic<bool> LiveUseAll{false};
    std::atomic<bool> LiveFilter{true};
    std::atomic<int32_t> LiveMaxToShow{10};
};
