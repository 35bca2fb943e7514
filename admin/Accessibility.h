#pragma once
// What keyboard and screen-reader users rely on besides the captions: the mnemonic marker "&" in a
// caption (which the system's own texts do not hold), and the accessible names of controls whose
// caption does not say what they are (the texts themselves are in resources/AccessibleNames.h).

#include <QtCore/QString>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

class QWidget;

namespace admin {

/// A caption as the system's texts give it: the mnemonic marker taken out, "&&" standing for "&".
QString CaptionText(const QString& marked);
/// The key of a caption's mnemonic, in upper case; none when it has no marker.
std::optional<QChar> MnemonicOf(const QString& marked);
/// `caption` (one of the system's texts) with the marker before its first `key`, in either case;
/// a literal "&" is escaped. Without such a letter it has no mnemonic.
QString WithMnemonic(std::string_view caption, QChar key);

/// Gives each control its accessible name.
void SetAccessibleNames(std::initializer_list<std::pair<QWidget*, std::string_view>> names);
/// A text of resources/AccessibleNames.h as the toolkit shows it; `%1` is replaced by `arg`.
QString AccessibleText(std::string_view text, const QString& arg = {});

} // namespace admin
