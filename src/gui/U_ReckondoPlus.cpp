#include "U_ReckondoPlus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include "DrawText.h"
#include "ScreenFit.h"
#include "SearchLink.h"
#include "TargetsView.h"
#include "draw/Solvable.h"
#include "search/WorkerPool.h"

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

// Reference pixel sizes of the window's faces.
constexpr int kBasePixels = 16;
constexpr int kSmallPixels = 13;
constexpr int kOperatorPixels = 21;

// A face with the reference face's metrics where one is installed, else the system's.
QFont WindowFont(const QStringList& faces) {
    QFont f = QApplication::font();
    f.setFamilies(faces.isEmpty() ? QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), f.family()}
                                  : faces);
    f.setPixelSize(kBasePixels);
    return f;
}

// The longest texts the captions can show, for sizing their faces.
const char* const kLongestCount = "1000 solutions displayed";
const char* const kLongestAllCount = "of 2,147,483,646 in all";
const char* const kLongestTime = "9999.9 seconds,  1,234,567,890 expressions";
const char* const kLongestProgress = "100.0%  \u00B7  size 9 of 9  \u00B7  99:59:59";

// Whether w shows text within its box: word-wrapped labels by the lines they
// break into, group boxes by their title, the rest by what they ask for.
bool TextFits(QWidget* w, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->wordWrap()) {
            const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap,
                                                              text);
            return r.width() <= label->width() && r.height() <= label->height();
        }
        const QString was = label->text();
        label->setText(text);
        const bool fits = label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height();
        label->setText(was);
        return fits;
    }
    if (auto* bar = qobject_cast<QProgressBar*>(w))
        return bar->fontMetrics().horizontalAdvance(text) + 8 <= bar->width();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->minimumSizeHint().width() <= group->width();
    const QSize need = w->sizeHint();
    return need.width() <= w->width() && need.height() <= w->height();
}

// The face of w one pixel smaller at a time until text fits, to two thirds at most.
void ShrinkToFit(QWidget* w, const QString& text) {
    QFont f = w->font();
    const int start = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    for (int px = start; px >= start * 2 / 3; --px) {
        f.setPixelSize(px);
        w->setFont(f);
        if (TextFits(w, text)) return;
    }
}

// The solutions in all as a screen reader names them.
QString AllCountName(const QString& text) {
    return text.isEmpty() ? QString("Solutions in all") : "Solutions in all: " + text;
}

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

// "of 1,234 in all", with the locale's separators, also where it would leave them out.
QString InAllText(int64_t count) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return "of " + locale.toString(static_cast<qlonglong>(count)) + " in all";
}

// Targets a generator draws at most while "Solvable targets only" is checked.
constexpr size_t kSolvableDraws = 100;

// Candidates of size k over n values and `ops` operators: bracket shapes
// (Catalan number of k - 1) times operator rows times ordered selections.
double SizeWeight(int k, int n, int ops) {
    double w = 1;
    for (int i = 0; i < k - 1; ++i) w = w * 2 * (2 * i + 1) / (i + 2) * ops;
    for (int i = 0; i < k; ++i) w *= n - i;
    return w;
}

}  // namespace

TForm1::TForm1(QWidget* parent, const QStringList& faces) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle("Reckondo Plus!");
    Run.Engine = TEngine::Fast;
    Run.Fast.Threads = DefaultThreadCount();

    const QFont base = WindowFont(faces);
    setFont(base);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // The controls keep their places on a content of at least the reference
    // size; a smaller window scrolls it.
    Scroller = new QScrollArea(this);
    Scroller->setObjectName("Scroller");
    Scroller->setFrameShape(QFrame::NoFrame);
    Scroller->setWidgetResizable(true);
    Scroller->setFocusPolicy(Qt::NoFocus);
    Content = new QWidget;
    Content->setObjectName("Content");
    Content->setBackgroundRole(QPalette::Button);
    Content->setAutoFillBackground(true);
    Content->setMinimumSize(kReferenceWidth, kReferenceHeight);
    Scroller->setWidget(Content);
    Scroller->viewport()->setBackgroundRole(QPalette::Button);
    Content->installEventFilter(this);
    BuildHelpArea(base);
    BuildProblemSizeArea(base);
    BuildResultsArea(base);
    BuildValuesArea(base);
    BuildOptionsAndButtons(base);
    BuildFooter(base);
    SetTabOrder();
    PlaceControls();
    FitTexts();
    Built = true;

    connect(EvalBtn, &QPushButton::clicked, this, &TForm1::EvalBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TForm1::StopBtnClick);
    connect(Gen1Btn, &QPushButton::clicked, this, &TForm1::Gen1BtnClick);
    connect(Gen2Btn, &QPushButton::clicked, this, &TForm1::Gen2BtnClick);
    connect(Nbrvarsedt, &QSpinBox::valueChanged, this, &TForm1::NbrvarsedtChange);
    connect(StaticText1, &QLabel::linkActivated, this, &TForm1::StaticText1Click);
    connect(UseAllBox, &QCheckBox::toggled, this, [this](bool on) { LiveUseAll.store(on); });
    connect(Filterbox, &QCheckBox::toggled, this, [this](bool on) { LiveFilter.store(on); });
    connect(MaxToShow, &QSpinBox::valueChanged, this, [this](int v) { LiveMaxToShow.store(v); });
    connect(this, &TForm1::SearchPending, this, &TForm1::DrainSearch, Qt::QueuedConnection);
    connect(TargetsBtn, &QPushButton::clicked, this, &TForm1::TargetsBtnClick);
    connect(this, &TForm1::AllCountPending, this, &TForm1::TakeAllCount, Qt::QueuedConnection);
    connect(this, &TForm1::SolvablePending, this, &TForm1::TakeSolvable, Qt::QueuedConnection);
    // Whatever changes the problem may leave the results, or the targets view, behind.
    for (int i = 1; i <= 9; ++i) connect(VEdts[i], &QSpinBox::valueChanged, this, &TForm1::ProblemChanged);
    for (QSpinBox* spin : {TargetEdt, Nbrvarsedt}) connect(spin, &QSpinBox::valueChanged, this, &TForm1::ProblemChanged);
    for (QCheckBox* box : {PlusBox, MinusBox, TimesBox, DivideBox, UseAllBox, Filterbox})
        connect(box, &QCheckBox::toggled, this, &TForm1::ProblemChanged);
    ElapsedTick.setInterval(500);
    connect(&ElapsedTick, &QTimer::timeout, this, &TForm1::ShowProgressText);
    // Over Stop the pointer is a plain arrow: Stop is what still answers.
    StopBtn->installEventFilter(this);
    StaticText1->installEventFilter(this);

    FitScreen();
}

void TForm1::FitScreen() {
    // Every control has its place in the reference layout; a screen smaller
    // than that gets a window as large as it, which scrolls.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize reference(kReferenceWidth, kReferenceHeight);
    if (!screen) {
        setMinimumSize(reference);
        resize(reference);
        return;
    }
    const QRect room = RoomOnScreen(*screen);
    setMinimumSize(reference.boundedTo(room.size()));
    resize(reference.boundedTo(room.size()));
    move(PlaceCentred(size(), room.center(), *screen));
}

TForm1::~TForm1() {
    StopAllCount();
    StopSolvable();
    if (Worker.joinable()) {
        Run.RequestStop();
        Link->Cancel();
        Link->AcknowledgeMessage();
        Worker.join();
    }
    if (Busy) QApplication::restoreOverrideCursor();
}

void TForm1::BuildHelpArea(const QFont& base) {
    Memo1 = new QPlainTextEdit(Content);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFont(PixelFont(base, kSmallPixels, true));
    Memo1->setPlainText(QStringList(std::begin(kHelpLines), std::end(kHelpLines)).join('\n'));
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 0));
    p.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(p);
    Memo1->setAccessibleName("Help");
    Places.push_back({Memo1, 16, 8, 337, 408, TGrowX::Stay, TGrowY::Height});
}

void TForm1::BuildProblemSizeArea(const QFont& base) {
    Label1 = new QLabel("Nbr.  of input values", Content);
    Label1->setObjectName("Label1");
    Label1->setFont(PixelFont(base, kBasePixels, true));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Nbrvarsedt = MakeSpin(Content, "Nbrvarsedt", 1, 9, 6);
    // Arrows only: the text cannot be typed over.
    if (auto* edit = Nbrvarsedt->findChild<QLineEdit*>()) edit->setReadOnly(true);
    Nbrvarsedt->setAccessibleName("Number of input values");
    Label1->setBuddy(Nbrvarsedt);

    GroupBox1 = new QGroupBox("Operators", Content);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFont(PixelFont(base, kSmallPixels, true));
    const QFont opFont = PixelFont(base, kOperatorPixels, false);
    auto makeOp = [&](const char* name, const QString& caption, int top) {
        auto* box = new QCheckBox(caption, GroupBox1);
        box->setObjectName(name);
        box->setFont(opFont);
        box->setChecked(true);
        // The reference's 17 pixels cut a 21-pixel face: a full row each.
        Places.push_back({box, 16, top, 49, 30, TGrowX::Stay, TGrowY::Stay});
        return box;
    };
    PlusBox = makeOp("PlusBox", "+", 20);
    MinusBox = makeOp("MinusBox", "-", 50);
    TimesBox = makeOp("TimesBox", "X", 80);
    DivideBox = makeOp("DivideBox", "/", 110);

    Places.push_back({Label1, 368, 32, 81, 62, TGrowX::Stay, TGrowY::Stay});
    Places.push_back({Nbrvarsedt, 368, 96, 49, 30, TGrowX::Stay, TGrowY::Stay});
    // Taller and wider than the reference's 81 x 129, for the boxes' rows and the title.
    Places.push_back({GroupBox1, 368, 176, 92, 150, TGrowX::Stay, TGrowY::Stay});
}

void TForm1::BuildResultsArea(const QFont& base) {
    Memo2 = new QPlainTextEdit(Content);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long expression scrolls sideways rather than breaking.
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo2->setPlainText("Solutions display here");
    Memo2->setAccessibleName("Results");

    ProgressBar = new QProgressBar(Content);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setFont(PixelFont(base, kSmallPixels, false));
    ProgressBar->setRange(0, 100000);
    ProgressBar->setTextVisible(true);
    ProgressBar->setAlignment(Qt::AlignCenter);
    ProgressBar->setVisible(false);
    ProgressBar->setAccessibleName("Search progress");
    Statuslbl = new QLabel(Content);
    Statuslbl->setObjectName("Statuslbl");
    Statuslbl->setFont(PixelFont(base, kSmallPixels, false));
    Statuslbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Statuslbl->setAccessibleName("Results status");

    Label2 = new QLabel("&Max solutions to show", Content);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MaxToShow = MakeSpin(Content, "MaxToShow", 1, 1000, 10);
    MaxToShow->setAccessibleName("Max solutions to show");
    Label2->setBuddy(MaxToShow);

    // The two captions keep their boxes whatever they say, so nothing moves when they change.
    Countlbl = new QLabel("Count", Content);
    Countlbl->setObjectName("Countlbl");
    Countlbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Timelbl = new QLabel("x.x seconds,    xxxxxxxx expressions", Content);
    Timelbl->setObjectName("Timelbl");
    Timelbl->setWordWrap(true);
    Timelbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Places.push_back({Memo2, 464, 8, 345, 289, TGrowX::Wider, TGrowY::Height});
    Places.push_back({ProgressBar, 464, 300, 345, 24, TGrowX::Wider, TGrowY::Down});
    Places.push_back({Statuslbl, 464, 300, 345, 24, TGrowX::Wider, TGrowY::Down});
    // Wider than the reference's 97 so that "Max solutions" keeps to one row.
    Places.push_back({Label2, 464, 328, 101, 41, TGrowX::Stay, TGrowY::Down});
    Places.push_back({MaxToShow, 568, 328, 64, 30, TGrowX::Stay, TGrowY::Down});
    // The solutions in all: in the row below the count, since the timing line
    // takes the room to its right.
    AllCountlbl = new QLabel(Content);
    AllCountlbl->setObjectName("AllCountlbl");
    AllCountlbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AllCountlbl->setAccessibleName(AllCountName({}));
    Places.push_back({Countlbl, 464, 376, 176, 20, TGrowX::Stay, TGrowY::Down});
    Places.push_back({AllCountlbl, 464, 396, 176, 20, TGrowX::Stay, TGrowY::Down});
    Places.push_back({Timelbl, 640, 336, 169, 57, TGrowX::Stay, TGrowY::Down});
}

void TForm1::BuildValuesArea(const QFont& base) {
    GroupBox2 = new QGroupBox("Values", Content);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setFont(PixelFont(base, kSmallPixels, true));
    const QFont fieldFont = PixelFont(base, kSmallPixels, false);
    for (int i = 1; i <= 9; ++i) {
        const QByteArray name = "V" + QByteArray::number(i) + "Edt";
        VEdts[i] = MakeSpin(GroupBox2, name.constData(), -999, 999, 4);
        VEdts[i]->setFont(fieldFont);
        VEdts[i]->setAccessibleName(QString("Value %1").arg(i));
        Places.push_back({VEdts[i], 24 + 64 * (i - 1), 24, 57, 26, TGrowX::Stay, TGrowY::Stay});
    }
    Label6 = new QLabel("Target", GroupBox2);
    Label6->setObjectName("Label6");
    Label6->setFont(PixelFont(base, kBasePixels, false));
    TargetEdt = MakeSpin(GroupBox2, "TargetEdt", -9999, 9999, 0);
    TargetEdt->setFont(fieldFont);
    TargetEdt->setAccessibleName("Target");
    Label6->setBuddy(TargetEdt);

    Places.push_back({GroupBox2, 16, 416, 793, 65, TGrowX::Wider, TGrowY::Down});
    Places.push_back({Label6, 648, 28, 52, 20, TGrowX::Right, TGrowY::Stay});
    Places.push_back({TargetEdt, 704, 24, 73, 26, TGrowX::Right, TGrowY::Stay});
}

void TForm1::BuildOptionsAndButtons(const QFont& base) {
    // The ampersands give Alt shortcuts; the captions read as before.
    UseAllBox = new QCheckBox("&Use all input values", Content);
    UseAllBox->setObjectName("UseAllBox");
    UseAllBox->setToolTip("Always use all input values");
    Filterbox = new QCheckBox("&Filter solutions", Content);
    Filterbox->setObjectName("Filterbox");
    Filterbox->setChecked(true);
    // Its hint is not shown as a tooltip; screen readers still get it.
    Filterbox->setAccessibleDescription("Eliminate some duplicate solutions");

    const QFont buttonFont = PixelFont(base, kBasePixels, true);
    auto makeButton = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, Content);
        b->setObjectName(name);
        b->setFont(buttonFont);
        if (!hint.isEmpty()) b->setToolTip(hint);
        // Enter on a focused button presses that button, not Evaluate.
        b->setAutoDefault(true);
        return b;
    };
    // The ampersands only underline the mnemonic; the captions read as before.
    Gen1Btn = makeButton("Gen1Btn", "Generate &1", "Generate random problem");
    Gen2Btn = makeButton("Gen2Btn", "Generate &2", "Generate random \"Reckondo\" game problem");
    EvalBtn = makeButton("EvalBtn", "&Evaluate", {});
    StopBtn = makeButton("StopBtn", "Stop", {});
    StopBtn->setVisible(false);
    TargetsBtn = makeButton("TargetsBtn", "&Targets\u2026", "Which targets these values reach, and how many ways");
    SolvableBox = new QCheckBox("&Solvable targets only", Content);
    SolvableBox->setObjectName("SolvableBox");
    SolvableBox->setToolTip("Generate draws the target again until an expression reaches it");

    // Centred on the buttons' row, as tall as a check box needs.
    Places.push_back({UseAllBox, 32, 492, 177, 24, TGrowX::Stay, TGrowY::Down});
    Places.push_back({Filterbox, 224, 492, 140, 24, TGrowX::Stay, TGrowY::Down});
    Places.push_back({Gen1Btn, 400, 488, 113, 33, TGrowX::Right, TGrowY::Down});
    Places.push_back({Gen2Btn, 536, 488, 113, 33, TGrowX::Right, TGrowY::Down});
    Places.push_back({EvalBtn, 672, 488, 113, 33, TGrowX::Right, TGrowY::Down});
    // Stop lies on Evaluate's place, above it.
    Places.push_back({StopBtn, 672, 488, 113, 33, TGrowX::Right, TGrowY::Down});
    // Under both generators, which it serves; "Targets…" in the free room under the operators.
    Places.push_back({SolvableBox, 400, 527, 249, 24, TGrowX::Right, TGrowY::Down});
    Places.push_back({TargetsBtn, 368, 340, 92, 33, TGrowX::Stay, TGrowY::Stay});
}

void TForm1::BuildFooter(const QFont& base) {
    StaticText1 = new QLabel(Content);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setCursor(Qt::PointingHandCursor);
    StaticText1->setTextFormat(Qt::RichText);
    SetFooterText();
    // One Tab stop, the label itself: Enter or Space opens the link, and a
    // frame shows the focus.
    StaticText1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    StaticText1->setFocusPolicy(Qt::StrongFocus);
    StaticText1->setFont(PixelFont(base, kBasePixels, false));
    StaticText1->setToolTip(FooterUrl());
    StaticText1->setAccessibleName(QString(RECKONDO_FOOTER_TEXT));
    StaticText1->setAccessibleDescription(FooterUrl());
    Places.push_back({StaticText1, 0, 567, 829, 24, TGrowX::Wider, TGrowY::Down});
}

void TForm1::SetFooterText() {
    // The palette's link colour, which a dark palette makes light.
    StaticText1->setText(QString("<a href=\"%1\" style=\"color:%3; text-decoration:underline;\">%2</a>")
                             .arg(FooterUrl().toHtmlEscaped(), QString(RECKONDO_FOOTER_TEXT).toHtmlEscaped(),
                                  palette().color(QPalette::Link).name()));
}

void TForm1::SetTabOrder() {
    // The form's order, except that the values run V1..V9 before the target,
    // as they stand on the screen.
    QWidget* order[] = {Nbrvarsedt, EvalBtn,  PlusBox,  MinusBox,  TimesBox,  DivideBox, VEdts[1],
                        VEdts[2],   VEdts[3], VEdts[4], VEdts[5],  VEdts[6],  VEdts[7],  VEdts[8],
                        VEdts[9],   TargetEdt, Memo1,   MaxToShow, UseAllBox, StopBtn,   Filterbox,
                        Gen1Btn,    Gen2Btn,  SolvableBox, TargetsBtn, Memo2, StaticText1};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::PlaceControls() {
    // The reference layout at the reference size. What the window gains in
    // width goes to the results, whose lines can be long (the help text is
    // broken by hand for its width); in height to both text areas, and the rows
    // below them move down. Nothing depends on what a control shows.
    const int dx = std::max(0, Content->width() - kReferenceWidth);
    const int dy = std::max(0, Content->height() - kReferenceHeight);
    for (const TPlace& p : Places) {
        int left = p.Left, width = p.Width, top = p.Top, height = p.Height;
        switch (p.GrowX) {
            case TGrowX::Stay: break;
            case TGrowX::Wider: width += dx; break;
            case TGrowX::Right: left += dx; break;
        }
        switch (p.GrowY) {
            case TGrowY::Stay: break;
            case TGrowY::Down: top += dy; break;
            case TGrowY::Height: height += dy; break;
        }
        p.Control->setGeometry(left, top, width, height);
    }
    // The status line is cut to its width, which a larger window changes.
    if (Built) ShowStatus();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Scroller->setGeometry(rect());
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && StaticText1) SetFooterText();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Content && type == QEvent::Resize) {
        PlaceControls();
    } else if (watched == StopBtn && (type == QEvent::Enter || type == QEvent::Leave)) {
        if (Busy) QApplication::changeOverrideCursor(type == QEvent::Enter ? Qt::ArrowCursor : Qt::BusyCursor);
    } else if (watched == StaticText1 && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        StaticText1->setFrameShape(type == QEvent::FocusIn ? QFrame::Box : QFrame::NoFrame);
    } else if (watched == StaticText1 && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            StaticText1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FitTexts() {
    // The places stay; each face shrinks until its longest text fits its box.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label6, UseAllBox, Filterbox, SolvableBox,
                                                      Gen1Btn, Gen2Btn, EvalBtn, StopBtn, TargetsBtn, GroupBox1,
                                                      GroupBox2, StaticText1}) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        ShrinkToFit(w, text);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{PlusBox, MinusBox, TimesBox, DivideBox}) ShrinkToFit(w, {});
    // The fields ask for their range's widest number.
    for (int i = 1; i <= 9; ++i) ShrinkToFit(VEdts[i], {});
    for (QWidget* w : std::initializer_list<QWidget*>{TargetEdt, MaxToShow, Nbrvarsedt}) ShrinkToFit(w, {});
    // The value fields share one face.
    for (int i = 2; i <= 9; ++i) VEdts[i]->setFont(VEdts[1]->font());
    ShrinkToFit(Countlbl, kLongestCount);
    // Count and in-all share one face.
    ShrinkToFit(AllCountlbl, kLongestAllCount);
    QFont counts = Countlbl->font();
    counts.setPixelSize(std::min(Countlbl->font().pixelSize(), AllCountlbl->font().pixelSize()));
    Countlbl->setFont(counts);
    AllCountlbl->setFont(counts);
    ShrinkToFit(Timelbl, kLongestTime);
    ShrinkToFit(ProgressBar, kLongestProgress);
    // The help text is broken by hand: its longest line must fit unbroken,
    // and all of its lines one above the other.
    QFont help = Memo1->font();
    const int width = Memo1->width() - 2 * Memo1->frameWidth() -
                      2 * static_cast<int>(Memo1->document()->documentMargin()) - 2;
    const int height = Memo1->height() - 2 * Memo1->frameWidth() - 2 * static_cast<int>(Memo1->document()->documentMargin());
    for (int px = kSmallPixels; px >= kSmallPixels * 2 / 3; --px) {
        help.setPixelSize(px);
        const QFontMetrics fm(help);
        int widest = 0;
        for (const char* line : kHelpLines) widest = std::max(widest, fm.horizontalAdvance(QString(line)));
        if (widest <= width && fm.lineSpacing() * static_cast<int>(std::size(kHelpLines)) <= height) break;
    }
    Memo1->setFont(help);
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
    // Operator signs.
    TimesBox->setText(QString(QChar(0x00D7)));
    DivideBox->setText(QString(QChar(0x00F7)));
    // Empty captions.
    Timelbl->clear();
    Countlbl->clear();
    // Value fields and lists: they exist from construction.
    // Visible value fields.
    NbrvarsedtChange();
    // Stop over Evaluate: the two share one place already.
    StopBtn->raise();
    // Seed.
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
    StopSolvable();
    const int n = Nbrvarsedt->value();
    for (int i = 1; i <= n; ++i) VEdts[i]->setValue(10 + Random(90));
    TargetEdt->setValue(10 + Random(90 * Nbrvarsedt->value()));
    if (!SolvableBox->isChecked()) return;
    std::vector<int32_t> targets{TargetEdt->value()};
    while (targets.size() < kSolvableDraws) targets.push_back(10 + Random(90 * Nbrvarsedt->value()));
    DrawSolvable(std::move(targets));
}

void TForm1::Gen2BtnClick() {
    StopSolvable();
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
    if (!SolvableBox->isChecked()) return;
    std::vector<int32_t> targets{TargetEdt->value()};
    while (targets.size() < kSolvableDraws) targets.push_back(100 + Random(900));
    DrawSolvable(std::move(targets));
}

TDraw TForm1::CurrentDraw() const {
    TDraw d;
    d.Problem.Target = TargetEdt->value();
    d.Problem.Nbrvars = Nbrvarsedt->value();
    for (int i = 1; i <= d.Problem.Nbrvars; ++i) d.Problem.Values[i] = VEdts[i]->value();
    d.Problem.Plus = PlusBox->isChecked();
    d.Problem.Minus = MinusBox->isChecked();
    d.Problem.Times = TimesBox->isChecked();
    d.Problem.Divide = DivideBox->isChecked();
    d.UseAll = UseAllBox->isChecked();
    d.Filter = Filterbox->isChecked();
    return d;
}

void TForm1::DrawSolvable(std::vector<int32_t> targets) {
    // The values stay; which target to keep is worked out away from the window,
    // which shows the first draw meanwhile.
    SolvableTargets = std::move(targets);
    Solvable.Start(
        [draw = CurrentDraw(), targets = SolvableTargets, threads = Run.Fast.Threads](const TStop& stop) {
            return FirstSolvable(draw, targets, threads, stop);
        },
        [this] { emit SolvablePending(); });
}

void TForm1::StopSolvable() { Solvable.Stop(); }

void TForm1::TakeSolvable() {
    const std::optional<int32_t> first = Solvable.Take();
    if (!first) {
        // Stopped or taken already, or failed: then the first draw stays.
        if (const std::optional<std::string> error = Solvable.TakeError()) {
            QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), QString::fromStdString(*error));
            emit GeneratorFinished();
        }
        return;
    }
    if (*first >= 0) {
        TargetEdt->setValue(SolvableTargets[static_cast<size_t>(*first)]);
    } else {
        // None reached: the last draw stays, and the count's place says why.
        TargetEdt->setValue(SolvableTargets.back());
        Countlbl->setText(QString("None of %1 solvable").arg(SolvableTargets.size()));
        SetAllCountText({});
    }
    emit GeneratorFinished();
}

void TForm1::SetAllCountText(const QString& text) {
    AllCountlbl->setText(text);
    AllCountlbl->setAccessibleName(AllCountName(text));
}

void TForm1::ProblemChanged() {
    const TDraw now = CurrentDraw();
    Stale = ResultsDraw && !SameDraw(*ResultsDraw, now, true);
    ShowStatus();
    if (TargetsView) TargetsView->WindowDrawChanged(now);
}

void TForm1::ShowStatus() {
    // Results of another problem stay, greyed, under the name of theirs.
    QString text = StoppedText;
    if (Stale) {
        const QString of = DrawText(*ResultsDraw, true);
        text += text.isEmpty() ? "Results of " + of : " \u2014 results of " + of;
    } else if (!text.isEmpty()) {
        text += ": the search did not finish";
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Memo2, Countlbl, AllCountlbl, Timelbl}) {
        if (!Stale) {
            w->setPalette(QPalette());
            continue;
        }
        // Halfway to the background: grey on a light palette and on a dark one.
        QPalette p = w->palette();
        for (const auto& [role, under] : {std::pair{QPalette::Text, QPalette::Base},
                                          std::pair{QPalette::WindowText, QPalette::Window}})
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                const QColor a = p.color(group, role), b = p.color(group, under);
                p.setColor(group, role, QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2,
                                               (a.blue() + b.blue()) / 2));
            }
        w->setPalette(p);
    }
    Memo2->setAccessibleDescription(Stale ? "Results of the previous problem, " + DrawText(*ResultsDraw, true)
                                          : QString());
    Statuslbl->setText(Statuslbl->fontMetrics().elidedText(text, Qt::ElideRight, Statuslbl->width()));
    Statuslbl->setToolTip(text);
    Statuslbl->setAccessibleName(text.isEmpty() ? QString("Results status") : text);
    Statuslbl->setVisible(!text.isEmpty() && ProgressBar->isHidden());
}

void TForm1::TargetsBtnClick() {
    if (!TargetsView) {
        TargetsView = new TTargetsView(this);
        connect(TargetsView, &TTargetsView::TargetChosen, this, [this](int target) {
            TargetEdt->setValue(target);
            // While a search runs Evaluate is disabled: the target waits for the next one.
            EvalBtn->click();
        });
    }
    TargetsView->ShowDraw(CurrentDraw(), Run.Fast.Threads);
    TargetsView->show();
    TargetsView->raise();
    TargetsView->activateWindow();
}

void TForm1::StartAllCount() {
    SetAllCountText({});
    // Without an operator the run ended before its state was reset.
    if (OpsOf(RunProblem).empty() || Run.Summary().BestDiff != 0) {
        emit AllCountFinished();
        return;
    }
    const int32_t max = LiveMaxToShow.load();
    if (Run.Summary().ShownCount <= max && Run.Summary().End == TRunEnd::Done) {
        // Nothing stopped the run: it showed every solution there is.
        SetAllCountText(InAllText(Run.Summary().ShownCount));
        emit AllCountFinished();
        return;
    }
    // Stopped by the user, who asked for no more work.
    if (Run.Summary().ShownCount <= max) {
        emit AllCountFinished();
        return;
    }
    TDraw draw;
    draw.Problem = RunProblem;
    draw.UseAll = LiveUseAll.load();
    draw.Filter = LiveFilter.load();
    SetAllCountText("counting\u2026");
    AllCount.Start(
        [draw, threads = Run.Fast.Threads](const TStop& stop) {
            return CountSolutionsInAll(draw, draw.Problem.Target, threads, stop);
        },
        [this] { emit AllCountPending(); });
}

void TForm1::StopAllCount() {
    if (!AllCount.Running()) return;
    AllCount.Stop();
    SetAllCountText({});
}

void TForm1::TakeAllCount() {
    const std::optional<TSolutionCount> count = AllCount.Take();
    if (!count) {
        // Stopped or taken already, or failed: a failure is told as the run's errors are.
        if (const std::optional<std::string> error = AllCount.TakeError()) {
            SetAllCountText({});
            QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), QString::fromStdString(*error));
            emit AllCountFinished();
        }
        return;
    }
    SetAllCountText(count->Complete ? InAllText(count->Count) : QString());
    emit AllCountFinished();
}

void TForm1::StaticText1Click() {
    if (!QDesktopServices::openUrl(QUrl(FooterUrl()))) ShowHelpBrowser();
}

void TForm1::ShowHelpBrowser() {
    // No browser took the page: show it in a window of our own.
    if (!HelpBrowser) {
        HelpBrowser = new QTextBrowser(this);
        HelpBrowser->setWindowFlag(Qt::Window);
        HelpBrowser->setObjectName("HelpBrowser");
        HelpBrowser->setWindowTitle("Reckondo Plus! help");
        HelpBrowser->setOpenExternalLinks(true);
        HelpBrowser->resize(640, 560);
        // Centred on the window, within the screen.
        if (const QScreen* s = screen()) {
            HelpBrowser->resize(HelpBrowser->size().boundedTo(RoomOnScreen(*s).size()));
            HelpBrowser->move(PlaceCentred(HelpBrowser->size(), frameGeometry().center(), *s));
        }
        const QUrl url(FooterUrl());
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            HelpBrowser->setSource(url);
        else
            HelpBrowser->setPlainText(url.toString());
    }
    HelpBrowser->show();
    HelpBrowser->raise();
    HelpBrowser->activateWindow();
}

void TForm1::StopBtnClick() {
    if (IsSearching()) StopPressed = true;
    Run.RequestStop();
    if (Link) Link->Cancel();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: a running search ends at its next group boundary, and the
    // window closes as soon as it has.
    Run.RequestStop();
    if (Link) Link->Cancel();
    if (IsSearching()) {
        CloseRequested = true;
        event->ignore();
        return;
    }
    StopAllCount();
    StopSolvable();
    if (TargetsView) TargetsView->close();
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
    // The last run's count in all is of no more use.
    StopAllCount();
    SetAllCountText({});
    const TDraw draw = CurrentDraw();
    const TProblem& problem = draw.Problem;
    const QLocale locale;
    const TNumberFormat format{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
    LiveUseAll.store(draw.UseAll);
    LiveFilter.store(draw.Filter);
    LiveMaxToShow.store(MaxToShow->value());
    RunProblem = problem;
    StopPressed = false;
    StoppedText.clear();
    LastProgress.reset();
    ProgressShare = 0;
    // Without an operator the run shows nothing new: the results stay the last run's.
    if (problem.Plus || problem.Minus || problem.Times || problem.Divide) ResultsDraw = draw;
    ProblemChanged();

    Link = std::make_unique<TSearchLink>(problem, format, LiveUseAll, LiveFilter, LiveMaxToShow,
                                         [this] { WakeForSearch(); });
    Run.Stop = &Link->CancelFlag();
    ProgressBar->setValue(0);
    ProgressBar->setFormat("");
    if (problem.Plus || problem.Minus || problem.Times || problem.Divide) {
        // Stop takes the focus before Evaluate goes: a key pressed next stops
        // the search rather than landing on whatever control follows.
        StopBtn->setVisible(true);
        StopBtn->raise();
        StopBtn->setFocus(Qt::OtherFocusReason);
        ProgressBar->setVisible(true);
        EvalBtn->setEnabled(false);
        RunClock.start();
        ElapsedTick.start();
        ShowProgressText();
    }
    ShowStatus();
    TSearchLink* link = Link.get();
    try {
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
    } catch (const std::system_error& e) {
        // No thread for the search: the error is told as one of the run's.
        link->ReportError(e.what());
        link->MarkFinished();
    }
}

void TForm1::WakeForSearch() {
    // Worker thread: only posts; the window takes the queue on its own thread.
    // A signal rather than invokeMethod with a functor: the functor would be
    // made here and read there through Qt's own locks, which the thread
    // sanitizer cannot see.
    emit SearchPending();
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
    // The arrow with an hourglass: the window still answers.
    if (busy)
        QApplication::setOverrideCursor(BusyShape());
    else
        QApplication::restoreOverrideCursor();
}

Qt::CursorShape TForm1::BusyShape() const {
    const bool overStop = StopBtn->isVisible() && StopBtn->rect().contains(StopBtn->mapFromGlobal(QCursor::pos()));
    return overStop ? Qt::ArrowCursor : Qt::BusyCursor;
}

void TForm1::ShowStopButton(bool visible) {
    if (visible) {
        StopBtn->setVisible(true);
        ProgressBar->setVisible(true);
        StopBtn->raise();
        return;
    }
    // Evaluate comes back first and takes the focus from Stop, so that it never
    // falls to the next control on the way.
    EvalBtn->setEnabled(true);
    if (StopBtn->hasFocus()) EvalBtn->setFocus(Qt::OtherFocusReason);
    StopBtn->setVisible(false);
    ProgressBar->setVisible(false);
    ShowStatus();
}

void TForm1::ShowProgress(const TProgress& p) {
    // Share of the whole run's candidates: each size weighs what it holds, so
    // the last size, which holds nearly all of them, fills nearly all the bar.
    const int n = RunProblem.Nbrvars;
    const int ops = int{RunProblem.Plus} + RunProblem.Minus + RunProblem.Times + RunProblem.Divide;
    double done = 0, total = 0;
    for (int k = p.FirstSize; k <= p.LastSize; ++k) {
        const double w = SizeWeight(k, n, ops);
        total += w;
        if (k < p.Size) done += w;
        if (k == p.Size && p.GroupsInSize > 0) done += w * static_cast<double>(p.GroupsDone) / p.GroupsInSize;
    }
    ProgressShare = total > 0 ? done / total : 0;
    LastProgress = p;
    ProgressBar->setValue(static_cast<int>(ProgressBar->maximum() * ProgressShare));
    ShowProgressText();
}

void TForm1::ShowProgressText() {
    if (ProgressBar->isHidden()) return;
    // Hundredths under 1%, tenths under 10%: a search of hours still moves.
    const double percent = 100 * ProgressShare;
    QString text = QLocale().toString(percent, 'f', percent < 1 ? 2 : percent < 10 ? 1 : 0) + "%";
    if (LastProgress) text += QString("  \u00B7  size %1 of %2").arg(LastProgress->Size).arg(LastProgress->LastSize);
    const qint64 seconds = RunClock.isValid() ? RunClock.elapsed() / 1000 : 0;
    const QString clock = seconds >= 3600 ? QString("%1:%2:%3")
                                                .arg(seconds / 3600)
                                                .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                                                .arg(seconds % 60, 2, 10, QChar('0'))
                                          : QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
    text += "  \u00B7  " + clock;
    ProgressBar->setFormat(text);
    ProgressBar->setAccessibleDescription(text);
}

void TForm1::DrainSearch() {
    // A message box below runs its own event loop; a wake-up that comes in
    // meanwhile is served by the loop here once the box has closed.
    if (!Link || Draining) return;
    Draining = true;
    bool finished = false;
    for (;;) {
        TLinkBatch batch = Link->TakePending();
        for (const TWindowOp& op : batch.Ops) {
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
                    ShowStopButton(op.Flag);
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
                    ShowStopButton(false);
                    QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), text);
                    break;
            }
        }
        if (batch.Progress) ShowProgress(*batch.Progress);
        // Finished with nothing after it: this batch was the last.
        if (batch.Finished) {
            finished = true;
            break;
        }
        // Without a message box no wake-up was swallowed: the next one comes by itself.
        const bool boxShown = std::any_of(batch.Ops.begin(), batch.Ops.end(), [](const TWindowOp& op) {
            return op.Kind == TWindowOp::Message || op.Kind == TWindowOp::Error;
        });
        if (!boxShown) break;
    }
    Draining = false;
    if (finished) FinishSearch();
}

void TForm1::FinishSearch() {
    if (Worker.joinable()) Worker.join();
    Link.reset();
    ElapsedTick.stop();
    // Stopped by the user, not by the maximum: the lines are not the whole answer.
    if (StopPressed && Run.Summary().End != TRunEnd::Done && Run.Summary().ShownCount <= LiveMaxToShow.load())
        StoppedText = LastProgress ? QString("Stopped in size %1 of %2").arg(LastProgress->Size).arg(LastProgress->LastSize)
                                   : QString("Stopped");
    ShowStopButton(false);
    // After a message box (or an error) the focus may sit anywhere; after a run
    // Evaluate has it already, unless the user put it elsewhere.
    if (!focusWidget() || !focusWidget()->isVisible() || !focusWidget()->isEnabled())
        EvalBtn->setFocus(Qt::OtherFocusReason);
    SetBusy(false);
    StartAllCount();
    emit SearchFinished();
    if (CloseRequested) close();
}
