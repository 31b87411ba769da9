#include "veltric/look.h"

#include "platform/desktop_identity.h"
#include "veltric_core/look_geometry.h"
#include "veltric_core/program.h"
#include "veltric_visual/font_families.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace veltric {

namespace {

QString branding_file(const char* name) {
    return QString::fromStdString((ROOT() / "assets" / "branding" / name).string());
}

} // namespace

// The values are matched to the LookSizes fields by position. All of them are plain integers, so
// reordering the struct without reordering both lists would compile and silently swap sizes.
LookSizes look_sizes(bool compact) {
    if (compact) {
        return {13, 26, 8, 7, 40, 24};
    }
    return {14, 30, 12, 10, 48, 28};
}

LookValues look_values_for(int available_width, int available_height) {
    const FittedSize fitted = fitted_window_size(available_width, available_height);
    return {available_width, available_height, fitted.width, fitted.height, fitted.compact};
}

LookValues read_look_values() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is no geometry to ask for; the zero size still goes through the same
    // fitting, so callers get a complete set of values.
    if (screen == nullptr) {
        return look_values_for(0, 0);
    }
    // The available geometry leaves out space reserved by the desktop, such as a task bar, so the
    // window is fitted to what it can really use.
    const QRect area = screen->availableGeometry();
    return look_values_for(area.width(), area.height());
}

QString style_sheet(bool compact) {
    const LookSizes s = look_sizes(compact);
    return QStringLiteral(
               "QWidget{background:#0b1424;color:#eaf3fc;font-family:%5;"
               "font-size:%1px;}"
               "QLabel#title{font-size:%2px;font-weight:700;}"
               "QLabel#intro{color:#a9bfd6;}"
               // Focus marks of at least 3:1 against what they replace: a button's edge, in
               // the window's colour, turns to the text colour (16.9:1), a field's border to
               // the accent (6:1 against #2a425d) and one pixel wider. The edge and the
               // thinner padding keep every size as it was without them.
               "QPushButton{background:#37d9c2;color:#071b25;padding:%3px 20px;"
               "border:2px solid #0b1424;border-radius:10px;font-weight:700;}"
               "QPushButton:focus{border-color:#eaf3fc;}"
               "QPushButton:disabled{background:#253449;color:#7b92a8;}"
               "QComboBox,QTextBrowser{background:#142338;border:1px solid #2a425d;"
               "border-radius:8px;padding:%4px;}"
               "QComboBox:focus,QTextBrowser:focus{border:2px solid #37d9c2;padding:%6px;}"
               // Without these two the platform style draws its own square button, which
               // sticks out of the field's rounded right edge; a styled button needs its own
               // arrow picture.
               "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:center right;"
               "width:22px;border:0;background:transparent;}"
               "QComboBox::down-arrow{image:url(:/veltric/combo_arrow.xpm);}"
               // Qt sizes a progress bar by its font and ignores "height" on the widget
               // itself; the maximum keeps it the intended 5 pixels.
               "QProgressBar{border:0;background:#182b43;height:5px;max-height:5px;"
               "border-radius:2px;}"
               "QProgressBar::chunk{background:#37d9c2;}"
               // Scroll bars in the same dark look as the fields they sit in.
               "QScrollBar:vertical{background:#142338;width:10px;border:0;margin:0;}"
               "QScrollBar:horizontal{background:#142338;height:10px;border:0;margin:0;}"
               "QScrollBar::handle{background:#2f4a68;border-radius:4px;}"
               "QScrollBar::handle:hover{background:#3d5f84;}"
               "QScrollBar::handle:vertical{min-height:28px;margin:0 2px;}"
               "QScrollBar::handle:horizontal{min-width:28px;margin:2px 0;}"
               "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:0;"
               "background:none;}"
               "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
        .arg(s.base_font)
        .arg(s.title_font)
        .arg(std::max(0, s.button_vpad - 2))
        .arg(s.field_pad)
        .arg(css_font_families())
        .arg(std::max(0, s.field_pad - 1));
}

QWidget* brand(const LookValues& look, QWidget* parent) {
    const LookSizes s = look_sizes(look.compact);
    // Plain Qt ownership: the labels and the layout belong to the header, the header to the
    // caller's layout.
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(s.logo_side, s.logo_side);
    logo->setAccessibleName(QStringLiteral("Orvalis logo"));
    const QPixmap picture(branding_file("Orvalis_icon.png"));
    if (!picture.isNull()) {
        logo->setPixmap(picture.scaled(s.logo_side, s.logo_side, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
    }
    row->addWidget(logo);

    auto* name = new QLabel(QStringLiteral("Orvali<span style='color:#25c7ff'>s</span>"), header);
    name->setTextFormat(Qt::RichText);
    name->setObjectName(QStringLiteral("brand"));
    name->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:700;").arg(s.brand_font));
    row->addWidget(name);
    row->addStretch();
    return header;
}

void set_application_identity(QApplication& app) {
    app.setApplicationName(QStringLiteral("Orvalis Veltric"));
    // The desktop entry's id ties the window to its launcher (Wayland's app id, and under X11
    // the entry's StartupWMClass matches the window's WM_CLASS "veltric").
    const platform::DesktopIdentity& identity = platform::desktop_identity();
    QGuiApplication::setDesktopFileName(QString::fromUtf8(identity.desktop_file_name));
    const QIcon file_icon(branding_file(identity.icon_file));
    app.setWindowIcon(*identity.theme_icon == '\0'
                          ? file_icon
                          : QIcon::fromTheme(QString::fromUtf8(identity.theme_icon), file_icon));
}

// Replaces the application's whole style sheet, so rules set there earlier are lost.
void set_application_style(QApplication& app, const LookValues& look) {
    app.setStyleSheet(style_sheet(look.compact));
}

// For callers that already hold look values; window mode runs the two steps separately because it
// reads the screen between them.
void apply_application_look(QApplication& app, const LookValues& look) {
    set_application_identity(app);
    set_application_style(app, look);
}

} // namespace veltric
