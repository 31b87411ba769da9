#pragma once
// The families every text of the program asks for, in order: the Windows program's font,
// the fonts the Debian package depends on, then the generic family, so that a system with
// none of them still picks a sans-serif font rather than whatever comes first.

#include <QString>
#include <QStringList>

namespace veltric {

inline const QStringList& font_families() {
    static const QStringList FAMILIES{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                      QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
    return FAMILIES;
}

// The same list as a CSS font-family value: named families quoted, the generic one bare.
inline QString css_font_families() {
    QStringList quoted;
    for (const QString& family : font_families()) {
        quoted << (family == QLatin1String("sans-serif") ? family : "'" + family + "'");
    }
    return quoted.join(QStringLiteral(", "));
}

} // namespace veltric
