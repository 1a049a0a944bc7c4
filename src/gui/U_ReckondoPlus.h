#pragma once
// The program's window: the problem's inputs, help and results, the buttons
// that start and stop a search and make random problems, and a footer link.

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "search/SearchRun.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class TSearchLink;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The address the footer opens: a build setting, by default the bundled help page.
    static QString FooterUrl();
    bool IsSearching() const { return Worker.joinable(); }
    // Threads for the searches to come.
    void SetThreads(int32_t threads) { Run.Fast.Threads = threads; }
    // The finished run, for reading its counts once no search is running.
    const TSearchRun& LastRun() const { return Run; }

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
    QProgressBar* ProgressBar;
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
    QLabel* StaticText1;

signals:
    void SearchFinished();

public slots:
    void EvalBtnClick();
    void StopBtnClick();
    void NbrvarsedtChange();
    void Gen1BtnClick();
    void Gen2BtnClick();
    void StaticText1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void FormActivate();
    int Random(int m);
    void DrainSearch();
    void FinishSearch();
    void SetMemoLine(int index, const QString& text);
    void SetBusy(bool busy);

    bool Activated = false;
    bool CloseRequested = false;
    bool StopRequested = false;
    bool Busy = false;
    bool Draining = false;
    int Memo2Lines = 1;

    std::mt19937 Rng;
    TSearchRun Run;
    std::unique_ptr<TSearchLink> Link;
    std::thread Worker;
    QTimer* DrainTimer;

    // What the worker reads while it runs, kept in step with the controls.
    std::atomic<bool> LiveUseAll{false};
    std::atomic<bool> LiveFilter{true};
    std::atomic<int32_t> LiveMaxToShow{10};
};
