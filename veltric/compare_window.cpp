/*
 * Builds a window from two sides' checks and runs an application around it. show_compare_window
 * creates the application and applies the look before constructing CompareWindow, whose
 * constructor compares the sides once and feeds that one result to both the table and the
 * conclusion line, while each chart takes its report straight from its side. The contents are not
 * updated afterwards. The helpers return widgets without a parent, and the layout or scroll area
 * that receives them takes ownership.
 */
#include "veltric/compare_window.h"

#include "veltric/display_guard.h"
#include "veltric/window_role.h"
#include "veltric_core/look_geometry.h"
#include "veltric_visual/report_chart.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veltric {

namespace {

// Two charts side by side need more width than the main window; fitted like it otherwise.
constexpr int PREFERRED_WIDTH = 1180;
constexpr int PREFERRED_HEIGHT = 940;
// On a low screen the table scrolls rather than squeezing the charts flat.
constexpr int CHART_MIN_HEIGHT = 240;
constexpr int TABLE_MIN_HEIGHT = 120;

// The chart of a side's newest finished check, or a plain line when none finished.
class SideChart : public QWidget {
public:
    // The chart keeps its own report, so it does not depend on the CheckSide it came from. The
    // accessible description puts into words what paintEvent draws, with the same fallback line
    // when there is no report.
    explicit SideChart(std::optional<diagnostic::CalibrationReport> report)
        : report_(std::move(report)) {
        show_as(*this, ShownAs::chart);
        setMinimumHeight(CHART_MIN_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleDescription(report_ ? report_chart_text(*report_)
                                         : QStringLiteral("Could not finish"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (report_) {
            paint_report_chart(painter, QRectF(rect()), *report_);
            return;
        }
        painter.setPen(QColor("#a9bfd6"));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Could not finish"));
    }

private:
    std::optional<diagnostic::CalibrationReport> report_;
};

// Walks from the back, which gives the newest only if checks is ordered oldest first. Of three
// checks where only the last has no report, the second's is returned; an empty list gives nullopt.
std::optional<diagnostic::CalibrationReport> newest_report(const CheckSide& side) {
    for (auto check = side.checks.rbegin(); check != side.checks.rend(); ++check) {
        if (check->report) {
            return check->report;
        }
    }
    return std::nullopt;
}

QWidget* side_column(const char* name, const CheckSide& side) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The label is rich text, so the side's text is escaped; a "<" or "&" in it could otherwise be
    // read as markup.
    auto* label = new QLabel(QStringLiteral("<b>%1</b> · %2")
                                 .arg(QString::fromLatin1(name),
                                      QString::fromStdString(side_label(side)).toHtmlEscaped()));
    label->setObjectName(QStringLiteral("intro"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* chart = new SideChart(newest_report(side));
    // The name "A" gives "chart_a", the widget name the header promises.
    chart->setObjectName(QStringLiteral("chart_") + QString::fromLatin1(name).toLower());
    chart->setAccessibleName(QStringLiteral("Chart of check %1").arg(QString::fromLatin1(name)));
    layout->addWidget(chart, 1);
    return column;
}

QLabel* cell(const std::string& text, bool heading = false) {
    auto* label = new QLabel(QString::fromStdString(text));
    // Left to itself, QLabel guesses the format and would render a text that looks like HTML. With
    // plain text forced, the cells need no escaping.
    label->setTextFormat(Qt::PlainText);
    if (heading) {
        label->setObjectName(QStringLiteral("intro"));
    }
    return label;
}

// Measure | A | B, in a field-like panel.
QWidget* table(const Comparison& comparison) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("compare_table"));
    // The border is tied to the panel's object name so that it does not spread to the labels
    // inside, which are QFrames too. The second rule lets the panel's background show through
    // them.
    panel->setStyleSheet(QStringLiteral(
        "QFrame#compare_table{background:#142338;border:1px solid #2a425d;border-radius:8px;}"
        "QFrame#compare_table QLabel{background:transparent;}"));
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(3);
    grid->addWidget(cell("Measure", true), 0, 0);
    grid->addWidget(cell("A", true), 0, 1);
    grid->addWidget(cell("B", true), 0, 2);
    // Row 0 holds the headings. After the loop, row is the first free line: six measures fill rows
    // 1 to 6, and the note spans all three columns in row 7.
    int row = 1;
    for (const TableRow& r : comparison_table(comparison.a, comparison.b)) {
        grid->addWidget(cell(r.measure, true), row, 0);
        grid->addWidget(cell(r.a), row, 1);
        grid->addWidget(cell(r.b), row, 2);
        ++row;
    }
    auto* note = cell(BUFFER_ROWS_NOTE, true);
    note->setWordWrap(true);
    grid->addWidget(note, row, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return panel;
}

// Without a default case, a compiler can warn about an enumerator added later; until it gets a
// case, it falls through to the neutral colour at the end.
QString conclusion_colour(Conclusion conclusion) {
    switch (conclusion) {
    case Conclusion::better:
        return QStringLiteral("#37d9c2");
    case Conclusion::worse:
        return QStringLiteral("#ffb38a");
    case Conclusion::mixed:
        return QStringLiteral("#ffd27a");
    case Conclusion::no_clear_difference:
        break;
    }
    return QStringLiteral("#eaf3fc");
}

} // namespace

CompareWindow::CompareWindow(const LookValues& look, const CheckSide& a, const CheckSide& b,
                             QWidget* parent)
    : QWidget(parent) {
    give_windows_their_role();
    setWindowTitle(QStringLiteral("Orvalis \u2022 Compare checks"));
    const FittedSize size = fitted_window_size(look.available_width, look.available_height,
                                               PREFERRED_WIDTH, PREFERRED_HEIGHT);
    resize(size.width, size.height);

    const Comparison comparison = compare(a, b);
    auto* layout = new QVBoxLayout(this);
    if (look.compact) {
        layout->setContentsMargins(22, 14, 22, 14);
        layout->setSpacing(8);
    } else {
        layout->setContentsMargins(32, 26, 32, 26);
        layout->setSpacing(15);
    }
    layout->addWidget(brand(look));

    auto* title = new QLabel(QStringLiteral("Compare two checks"));
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);

    auto* charts = new QHBoxLayout;
    charts->setSpacing(look.compact ? 12 : 20);
    // Equal stretch gives both charts the same share of the spare width, so neither side looks
    // favoured.
    charts->addWidget(side_column("A", a), 1);
    charts->addWidget(side_column("B", b), 1);
    layout->addLayout(charts, 1);

    QWidget* panel = table(comparison);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(panel);
    // A hint of 298 gives 300: the area may shrink to 120 and scroll, but never grows past 300,
    // leaving extra height to the charts. A hint of 78 gives 80 for both limits, because the
    // minimum must not exceed the maximum.
    const int table_height = panel->sizeHint().height() + 2;
    scroll->setMinimumHeight(std::min(table_height, TABLE_MIN_HEIGHT));
    scroll->setMaximumHeight(table_height);
    // A screen reader meets the scroll bars of a table taller than the window.
    scroll->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the comparison table"));
    scroll->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Scroll the comparison table sideways"));
    layout->addWidget(scroll);

    // One arg() call fills all three places, so a "%1" inside the reason is not taken for a
    // placeholder. The conclusion's own text goes in unescaped and must stay free of markup
    // characters.
    conclusion_ =
        new QLabel(QStringLiteral("<b>Conclusion: <span style='color:%1'>%2</span></b> — %3")
                       .arg(conclusion_colour(comparison.conclusion),
                            QString::fromLatin1(conclusion_text(comparison.conclusion)),
                            QString::fromStdString(comparison.why).toHtmlEscaped()));
    conclusion_->setObjectName(QStringLiteral("conclusion"));
    conclusion_->setWordWrap(true);
    layout->addWidget(conclusion_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close_button = new QPushButton(QStringLiteral("&Close"));
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    // By Qt's default, closing the last window ends the event loop, so this also lets app.exec()
    // return in show_compare_window.
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
}

int show_compare_window(int argc, char** argv, const CheckSide& a, const CheckSide& b) {
    // A display named but out of reach ends with a hint instead of Qt's abort.
    std::optional<DisplayGuard> no_display(std::in_place, argc > 0 ? argv[0] : "veltric");
    QApplication app(argc, argv);
    // The guard spans only the QApplication constructor, where Qt connects to the display.
    no_display.reset();
    const LookValues look = read_look_values();
    apply_application_look(app, look);
    // Declared after app so that it is destroyed first, as a QWidget must not outlive its
    // QApplication. The look is applied earlier because the constructor already measures the
    // table's size hint.
    CompareWindow window(look, a, b);
    window.show();
    return app.exec();
}

} // namespace veltric
