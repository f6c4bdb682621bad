#pragma once
// The text form of records in log lines: "TypeName(field: value, other: value)".
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <string>
#include <vector>

namespace corvane::app {

template <typename T>
concept HasToString = requires(const T& value) {
  { value.toString() } -> std::convertible_to<QString>;
};

// A type outside the app's records gets a text form by an overload of textOf in its own namespace.
inline QString textOf(const QString& value) { return value; }
inline QString textOf(const char* value) { return QString::fromUtf8(value); }
inline QString textOf(const std::string& value) { return QString::fromStdString(value); }
inline QString textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

template <typename T>
  requires(std::integral<T> && !std::same_as<T, bool>)
QString textOf(T value) {
  return QString::number(value);
}

// The shortest text that reads back as the same number, with ".0" on whole numbers ("2.0", "0.1").
inline QString textOf(double value) {
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  const bool whole = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
                     !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
  return whole ? text + QStringLiteral(".0") : text;
}

template <HasToString T>
QString textOf(const T& value) {
  return value.toString();
}

// Declared before any definition that nests them: Qt and std types find no textOf by argument lookup.
template <typename T>
QString textOf(const std::optional<T>& value);
template <typename T>
QString textOf(const QList<T>& items);
template <typename T>
QString textOf(const std::vector<T>& items);

template <typename T>
QString textOf(const std::optional<T>& value) {
  return value ? textOf(*value) : QStringLiteral("null");
}

// Lists print as "[a, b]".
template <typename Range>
QString listTextOf(const Range& items) {
  QStringList texts;
  for (const auto& item : items) {
    texts.append(textOf(item));
  }
  return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename T>
QString textOf(const QList<T>& items) {
  return listTextOf(items);
}

template <typename T>
QString textOf(const std::vector<T>& items) {
  return listTextOf(items);
}

// Builds the text form field by field:
//   TextForm("CopyProgress").field("copiedBytes", copiedBytes).field("totalBytes", totalBytes).text()
class TextForm {
 public:
  explicit TextForm(const QString& typeName) : text_(typeName + QLatin1Char('(')) {}

  template <typename T>
  TextForm& field(const char* name, const T& value) {
    if (!first_) {
      text_ += QStringLiteral(", ");
    }
    first_ = false;
    text_ += QString::fromUtf8(name) + QStringLiteral(": ") + textOf(value);
    return *this;
  }

  QString text() const { return text_ + QLatin1Char(')'); }

 private:
  QString text_;
  bool first_ = true;
};

}  // namespace corvane::app
