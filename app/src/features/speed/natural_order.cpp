#include "features/speed/natural_order.h"

namespace corvane::app {
namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digit run starting at `start`, without its leading zeros.
QStringView digitRun(const QString& text, qsizetype start, qsizetype& end) {
  end = start;
  while (end < text.size() && isAsciiDigit(text[end])) ++end;
  qsizetype first = start;
  while (first + 1 < end && text[first] == QLatin1Char('0')) ++first;
  return QStringView(text).mid(first, end - first);
}

}  // namespace

bool naturalLess(const QString& a, const QString& b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
      qsizetype endA = 0;
      qsizetype endB = 0;
      const QStringView numberA = digitRun(a, i, endA);
      const QStringView numberB = digitRun(b, j, endB);
      // Equal-length digit runs compare like numbers when compared as text; longer means larger.
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (const int order = numberA.compare(numberB); order != 0) return order < 0;
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace corvane::app
