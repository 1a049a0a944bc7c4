#include "U_ReckondoPlus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <new>

#include "SearchLink.h"

#ifndef RECKONDO_FOOTER_TEXT
#define RECKONDO_FOOTER_TEXT "Reckondo Plus! \xE2\x80\x94 help and about"
#endif
#ifndef RECKONDO_FOOTER_URL
#define RECKONDO_FOOTER_URL ""
#endif

namespace {

const char* const kHelpLines[] = {
    "Reckondo is a British TV program (or ",
    "programme)  with an anagram verbal segment ",
    "and an \"expression search\"  mathematical ",
    "segment. The objective is to rearrange some or ",
    "all of six semi-randomly selected numbers into ",
    "a parenthisized arithmetic expression whose ",
    "value is  closest to a given target value.",
    "",
    "This program solves generalized expression ",
    "search problems through brute force searching. ",
    " ",
    "In this version, operators may be optionally ",
    "excluded and up to 9 input values are allowed.",
    "",
    "The \"Use all input values\" checkbox omits ",
    "solutions that do not use all input values.  --- ",
    "The \"Filter solutions\" checkbox  tries (not  very ",
    "successfully) to avoid displaying duplicate ",
    "solutions.",
    "",
    "The \"Generate1\" button creates a random ",
    "problem with the number of values specified by ",
    "the user.   \"Generate2\" makes a random  6 ",
    "value  problem  using the same rules as the ",
    "\"Reckondo\" TV program.",
    " ",
};

// How often the window takes what a running search has queued for it.
constexpr int kDrainIntervalMs = 15;

QFont PixelFont(const QFont& base, int pixels, bool bold) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle("Reckondo Plus!");
    Run.Engine = TEngine::Fast;
    Run.Fast.Threads = DefaultThreadCount();
    BuildControls();

    DrainTimer = new QTimer(this);
    DrainTimer->setInterval(kDrainIntervalMs);
    connect(DrainTimer, &QTimer::timeout, this, &TForm1::DrainSearch);

    connect(EvalBtn, &QPushButton::clicked, this, &TForm1::EvalBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TForm1::StopBtnClick);
    connect(Gen1Btn, &QPushButton::clicked, this, &TForm1::Gen1BtnClick);
    connect(Gen2Btn, &QPushButton::clicked, this, &TForm1::Gen2BtnClick);
    connect(Nbrvarsedt, &QSpinBox::valueChanged, this, &TForm1::NbrvarsedtChange);
    connect(StaticText1, &QLabel::linkActivated, this, &TForm1::StaticText1Click);
    connect(UseAllBox, &QCheckBox::toggled, this, [this](bool on) { LiveUseAll.store(on); });
    connect(Filterbox, &QCheckBox::toggled, this, [this](bool on) { LiveFilter.store(on); });
    connect(MaxToShow, &QSpinBox::valueChanged, this, [this](int v) { LiveMaxToShow.store(v); });

    resize(829, 591);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
    if (Worker.joinable()) {
        Run.RequestStop();
        if (Link) Link->AcknowledgeMessage();
        Worker.join();
    }
    if (Busy) QApplication::restoreOverrideCursor();
}

void TForm1::BuildControls() {
    const QFont base = PixelFont(font(), 16, false);
    setFont(base);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFont(PixelFont(base, 13, true));
    Memo1->setPlainText(QStringList(std::begin(kHelpLines), std::end(kHelpLines)).join('\n'));
    {
        QPalette p = Memo1->palette();
        p.setColor(QPalette::Base, QColor(255, 255, 0));
        p.setColor(QPalette::Text, Qt::black);
        Memo1->setPalette(p);
    }
    // The two text areas share the width in the form's proportions, whatever their content.
    Memo1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    Memo1->setMinimumWidth(240);

    Label1 = new QLabel("Nbr.  of input values", this);
    Label1->setObjectName("Label1");
    Label1->setFont(PixelFont(base, 16, true));
    Label1->setWordWrap(true);
    Label1->setFixedWidth(81);
    Nbrvarsedt = MakeSpin(this, "Nbrvarsedt", 1, 9, 6);
    // Arrows only: the text cannot be typed over.
    if (auto* edit = Nbrvarsedt->findChild<QLineEdit*>()) edit->setReadOnly(true);
    Label1->setBuddy(Nbrvarsedt);
    Nbrvarsedt->setFixedWidth(56);

    GroupBox1 = new QGroupBox("Operators", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFont(PixelFont(base, 13, true));
    auto makeOp = [&](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, GroupBox1);
        box->setObjectName(name);
        box->setFont(PixelFont(base, 21, false));
        box->setChecked(true);
        return box;
    };
    PlusBox = makeOp("PlusBox", "+");
    MinusBox = makeOp("MinusBox", "-");
    TimesBox = makeOp("TimesBox", "X");
    DivideBox = makeOp("DivideBox", "/");
    auto* opsLayout = new QVBoxLayout(GroupBox1);
    for (QCheckBox* b : {PlusBox, MinusBox, TimesBox, DivideBox}) opsLayout->addWidget(b);
    GroupBox1->setFixedWidth(81);

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setPlainText("Solutions display here");
    Memo2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    Memo2->setMinimumWidth(200);

    Label2 = new QLabel("Max solutions to show", this);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    Label2->setFixedWidth(120);
    MaxToShow = MakeSpin(this, "MaxToShow", 1, 1000, 10);
    Label2->setBuddy(MaxToShow);

    Countlbl = new QLabel("Count", this);
    Countlbl->setObjectName("Countlbl");
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 1000);
    ProgressBar->setTextVisible(true);
    ProgressBar->setVisible(false);
    Timelbl = new QLabel("x.x seconds,    xxxxxxxx expressions", this);
    Timelbl->setObjectName("Timelbl");
    Timelbl->setWordWrap(true);
    Timelbl->setFixedWidth(140);

    GroupBox2 = new QGroupBox("Values", this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setFont(PixelFont(base, 13, true));
    auto* valuesLayout = new QHBoxLayout(GroupBox2);
    for (int i = 1; i <= 9; ++i) {
        const QByteArray name = "V" + QByteArray::number(i) + "Edt";
        VEdts[i] = MakeSpin(GroupBox2, name.constData(), -999, 999, 4);
        VEdts[i]->setFont(PixelFont(base, 13, false));
        VEdts[i]->setMinimumWidth(57);
        VEdts[i]->setAccessibleName(QString("Value %1").arg(i));
        valuesLayout->addWidget(VEdts[i]);
    }
    valuesLayout->addStretch(1);
    Label6 = new QLabel("Target", GroupBox2);
    Label6->setObjectName("Label6");
    Label6->setFont(PixelFont(base, 16, false));
    TargetEdt = MakeSpin(GroupBox2, "TargetEdt", -9999, 9999, 0);
    TargetEdt->setFont(PixelFont(base, 13, false));
    TargetEdt->setMinimumWidth(73);
    Label6->setBuddy(TargetEdt);
    valuesLayout->addWidget(Label6);
    valuesLayout->addWidget(TargetEdt);

    UseAllBox = new QCheckBox("Use all input values", this);
    UseAllBox->setObjectName("UseAllBox");
    UseAllBox->setToolTip("Always use all input values");
    Filterbox = new QCheckBox("Filter solutions", this);
    Filterbox->setObjectName("Filterbox");
    Filterbox->setChecked(true);
    // Its hint is not shown as a tooltip; screen readers still get it.
    Filterbox->setAccessibleDescription("Eliminate some duplicate solutions");

    const QFont buttonFont = PixelFont(base, 16, true);
    auto makeButton = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        b->setMinimumSize(113, 33);
        if (!hint.isEmpty()) b->setToolTip(hint);
        return b;
    };
    Gen1Btn = makeButton("Gen1Btn", "Generate 1", "Generate random problem");
    Gen2Btn = makeButton("Gen2Btn", "Generate 2", "Generate random \"Reckondo\" game problem");
    EvalBtn = makeButton("EvalBtn", "Evaluate", {});
    StopBtn = makeButton("StopBtn", "Stop", {});
    StopBtn->setVisible(false);
    // Hidden, it still keeps Evaluate's place, ready to cover it.
    {
        QSizePolicy policy = StopBtn->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        StopBtn->setSizePolicy(policy);
    }

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFixedHeight(24);
    StaticText1->setCursor(Qt::PointingHandCursor);
    StaticText1->setTextFormat(Qt::RichText);
    StaticText1->setText(QString("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline;\">%2</a>")
                             .arg(FooterUrl().toHtmlEscaped(), QString(RECKONDO_FOOTER_TEXT).toHtmlEscaped()));
    StaticText1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    StaticText1->setFont(PixelFont(base, 16, false));
    StaticText1->setToolTip(FooterUrl());

    // Accessible names for everything a screen reader cannot name from a caption.
    Nbrvarsedt->setAccessibleName("Number of input values");
    TargetEdt->setAccessibleName("Target");
    MaxToShow->setAccessibleName("Max solutions to show");
    Memo1->setAccessibleName("Help");
    Memo2->setAccessibleName("Results");
    ProgressBar->setAccessibleName("Search progress");

    // Layout: help on the left, the number of values and the operators in a
    // narrow column, results on the right; values, options and buttons below.
    auto* middle = new QVBoxLayout;
    middle->addSpacing(24);
    middle->addWidget(Label1);
    middle->addWidget(Nbrvarsedt);
    middle->addSpacing(48);
    middle->addWidget(GroupBox1);
    middle->addStretch(1);

    auto* under = new QGridLayout;
    under->addWidget(Label2, 0, 0);
    under->addWidget(MaxToShow, 0, 1, Qt::AlignTop);
    under->addWidget(Timelbl, 0, 2, 2, 1, Qt::AlignTop);
    under->addWidget(Countlbl, 1, 0);
    under->addWidget(ProgressBar, 1, 1);
    under->setColumnStretch(2, 1);
    under->setContentsMargins(0, 24, 0, 0);

    auto* right = new QVBoxLayout;
    right->addWidget(Memo2, 1);
    right->addLayout(under);

    auto* top = new QHBoxLayout;
    top->addWidget(Memo1, 337);
    top->addLayout(middle, 0);
    top->addLayout(right, 345);
    top->setSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->addSpacing(16);
    buttons->addWidget(UseAllBox);
    buttons->addWidget(Filterbox);
    buttons->addStretch(1);
    buttons->addWidget(Gen1Btn);
    buttons->addWidget(Gen2Btn);
    // Stop shares Evaluate's place and lies on top of it.
    auto* evalStop = new QGridLayout;
    evalStop->setContentsMargins(0, 0, 0, 0);
    evalStop->addWidget(EvalBtn, 0, 0);
    evalStop->addWidget(StopBtn, 0, 0);
    buttons->addLayout(evalStop);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 20, 4);
    body->addLayout(top, 1);
    body->addWidget(GroupBox2);
    body->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(StaticText1);

    // Tab order of the form.
    QWidget* order[] = {Nbrvarsedt, EvalBtn,   PlusBox,  MinusBox,  TimesBox,  DivideBox, VEdts[1], VEdts[2],
                        VEdts[3],   VEdts[4],  VEdts[5], VEdts[6],  TargetEdt, VEdts[7],  VEdts[8], VEdts[9],
                        Memo1,      MaxToShow, UseAllBox, StopBtn,  Filterbox, Gen1Btn,   Gen2Btn,  Memo2,
                        StaticText1};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QString TForm1::FooterUrl() {
    const QString configured = QString::fromUtf8(RECKONDO_FOOTER_URL);
    if (!configured.isEmpty()) return configured;
    // The help page sits beside the program in the build tree and under
    // share/ of wherever it is installed.
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& rel : {QStringLiteral("share/reckondo-plus/help.html"),
                               QStringLiteral("../share/reckondo-plus/help.html")}) {
        const QFileInfo page(bin.filePath(rel));
        if (page.exists()) return QUrl::fromLocalFile(page.canonicalFilePath()).toString();
    }
    return QUrl::fromLocalFile(bin.filePath("../share/reckondo-plus/help.html")).toString();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first time the window comes up, before it is painted or focused.
    if (!Activated) {
        Activated = true;
        FormActivate();
    }
}

void TForm1::FormActivate() {
    // 1-2.
    TimesBox->setText(QString(QChar(0x00D7)));
    DivideBox->setText(QString(QChar(0x00F7)));
    Timelbl->clear();
    Countlbl->clear();
    // 3-4: the value fields and the run's lists exist from construction.
    // 5.
    NbrvarsedtChange();
    // 6: StopBtn already shares EvalBtn's place in the layout.
    StopBtn->raise();
    // 7.
    Rng.seed(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
}

void TForm1::NbrvarsedtChange() {
    for (int i = 1; i <= 9; ++i) {
        const int n = Nbrvarsedt->value();
        VEdts[i]->setVisible(i <= n);
        VEdts[i]->setValue(i);
    }
}

int TForm1::Random(int m) { return std::uniform_int_distribution<int>(0, m - 1)(Rng); }

void TForm1::Gen1BtnClick() {
    const int n = Nbrvarsedt->value();
    for (int i = 1; i <= n; ++i) VEdts[i]->setValue(10 + Random(90));
    TargetEdt->setValue(10 + Random(90 * Nbrvarsedt->value()));
}

void TForm1::Gen2BtnClick() {
    // The game's pool: two of each of 1..10, one each of 25, 50, 75, 100.
    std::array<int, 25> pool{};
    for (int i = 1; i <= 20; ++i) pool[i] = (i + 1) / 2;
    for (int j = 1; j <= 4; ++j) pool[20 + j] = 25 * j;
    Nbrvarsedt->setValue(6);
    // A partial shuffle: six distinct pool positions, each order equally likely.
    int left = 24;
    for (int j = 1; j <= 6; ++j) {
        const int p = 1 + Random(left);
        VEdts[j]->setValue(pool[p]);
        pool[p] = pool[left];
        --left;
    }
    TargetEdt->setValue(100 + Random(900));
}

void TForm1::StaticText1Click() { QDesktopServices::openUrl(QUrl(FooterUrl())); }

void TForm1::StopBtnClick() {
    StopRequested = true;
    Run.RequestStop();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: a running search ends at its next group boundary, and the
    // window closes as soon as it has.
    StopRequested = true;
    Run.RequestStop();
    if (IsSearching()) {
        CloseRequested = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!IsSearching()) {
                EvalBtn->click();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (IsSearching()) {
                StopBtn->click();
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::EvalBtnClick() {
    // One search at a time: the running one owns the tables.
    if (IsSearching()) return;
    TProblem problem;
    problem.Target = TargetEdt->value();
    problem.Nbrvars = Nbrvarsedt->value();
    for (int i = 1; i <= problem.Nbrvars; ++i) problem.Values[i] = VEdts[i]->value();
    problem.Plus = PlusBox->isChecked();
    problem.Minus = MinusBox->isChecked();
    problem.Times = TimesBox->isChecked();
    problem.Divide = DivideBox->isChecked();
    const QLocale locale;
    const TNumberFormat format{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
    LiveUseAll.store(UseAllBox->isChecked());
    LiveFilter.store(Filterbox->isChecked());
    LiveMaxToShow.store(MaxToShow->value());

    Link = std::make_unique<TSearchLink>(problem, format, LiveUseAll, LiveFilter, LiveMaxToShow);
    EvalBtn->setEnabled(false);
    StopRequested = false;
    ProgressBar->setValue(0);
    ProgressBar->setFormat("");
    TSearchLink* link = Link.get();
    Worker = std::thread([this, link] {
        try {
            Run.Execute(*link);
        } catch (const std::bad_alloc&) {
            link->ReportError("Out of memory");
        } catch (const std::exception& e) {
            link->ReportError(e.what());
        }
        link->MarkFinished();
    });
    DrainTimer->start();
}

void TForm1::SetMemoLine(int index, const QString& text) {
    QTextBlock block = Memo2->document()->findBlockByNumber(index);
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void TForm1::SetBusy(bool busy) {
    if (busy == Busy) return;
    Busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::DrainSearch() {
    if (!Link || Draining) return;
    Draining = true;
    for (const TWindowOp& op : Link->TakePending()) {
        const QString text = QString::fromStdString(op.Text);
        switch (op.Kind) {
            case TWindowOp::MemoClear:
                Memo2->clear();
                Memo2Lines = 0;
                break;
            case TWindowOp::MemoAppend:
                // The memo tells no lines from one empty line: count them here.
                if (Memo2Lines == 0) {
                    Memo2->setPlainText(text);
                } else {
                    QTextCursor cursor(Memo2->document());
                    cursor.movePosition(QTextCursor::End);
                    cursor.insertBlock();
                    cursor.insertText(text);
                }
                ++Memo2Lines;
                break;
            case TWindowOp::MemoSetLine:
                SetMemoLine(op.Index, text);
                break;
            case TWindowOp::CountCaption:
                Countlbl->setText(text);
                break;
            case TWindowOp::TimeCaption:
                Timelbl->setText(text);
                break;
            case TWindowOp::ShowStop:
                StopBtn->setVisible(op.Flag);
                ProgressBar->setVisible(op.Flag);
                if (op.Flag) {
                    StopBtn->raise();
                    // The run clears its stop flag when it starts; a stop asked
                    // for before that must not be lost.
                    if (StopRequested) Run.RequestStop();
                }
                break;
            case TWindowOp::BusyCursor:
                SetBusy(op.Flag);
                break;
            case TWindowOp::Message: {
                QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, this);
                box.setObjectName("MessageBox");
                box.exec();
                Link->AcknowledgeMessage();
                break;
            }
            case TWindowOp::Error:
                SetBusy(false);
                StopBtn->setVisible(false);
                QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), text);
                break;
        }
    }
    if (const auto progress = Link->TakeProgress()) {
        const TProgress& p = *progress;
        const int share = p.GroupsInSize > 0 ? static_cast<int>(p.GroupsDone * 1000 / p.GroupsInSize) : 0;
        ProgressBar->setValue(share);
        ProgressBar->setFormat(QString("Size %1 of %2: %p%").arg(p.Size).arg(p.LastSize));
    }
    Draining = false;
    if (Link->IsFinished()) FinishSearch();
}

void TForm1::FinishSearch() {
    DrainTimer->stop();
    Worker.join();
    Link.reset();
    ProgressBar->setVisible(false);
    EvalBtn->setEnabled(true);
    SetBusy(false);
    emit SearchFinished();
    if (CloseRequested) close();
}
