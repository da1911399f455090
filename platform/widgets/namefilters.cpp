#include "platform/widgets/namefilters.h"

#include <QString>

namespace platform::widgets {

QStringList NameFilters(std::string_view filter) {
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty()) break;
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // Qt's "*.*" matches only names with a dot.
        for (QString& pattern : patterns)
            if (pattern == u"*.*") pattern = QStringLiteral("*");
        // Qt reads the patterns from the parentheses at the end of the text.
        const QString suffix = u'(' + patterns.join(u' ') + u')';
        filters << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return filters;
}

}  // namespace platform::widgets
