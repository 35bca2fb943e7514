#include "admin/Accessibility.h"

#include <QtWidgets/QWidget>

namespace admin {

QString CaptionText(const QString& marked) {
    QString text;
    text.reserve(marked.size());
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] == QLatin1Char('&') && i + 1 < marked.size())
            ++i; // the marker goes; of "&&" one "&" stays
        text += marked[i];
    }
    return text;
}

std::optional<QChar> MnemonicOf(const QString& marked) {
    for (qsizetype i = 0; i + 1 < marked.size(); ++i) {
        if (marked[i] != QLatin1Char('&'))
            continue;
        if (marked[i + 1] != QLatin1Char('&'))
            return marked[i + 1].toUpper();
        ++i;
    }
    return std::nullopt;
}

QString WithMnemonic(std::string_view caption, QChar key) {
    QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].toUpper() == key.toUpper() && text[i] != QLatin1Char('&')) {
            text.insert(i, QLatin1Char('&'));
            break;
        }
    }
    return text;
}

void SetAccessibleNames(std::initializer_list<std::pair<QWidget*, std::string_view>> names) {
    for (const auto& [control, name] : names)
        control->setAccessibleName(AccessibleText(name));
}

QString AccessibleText(std::string_view text, const QString& arg) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return arg.isNull() ? shown : shown.arg(arg);
}

} // namespace admin
