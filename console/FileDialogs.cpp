/*
 * Splits a bar-separated filter string into description and pattern pairs and rebuilds each pair
 * in Qt's notation.
 */
#include "console/FileDialogs.h"

namespace corvane::console {

QStringList NameFilters(const QString& Filter) {
  const QStringList Parts = Filter.split(QLatin1Char('|'));
  QStringList Filters;
  // A last part without a partner is dropped. "Logs (*.log)|*.log|All files|*.*" gives "Logs
  // (*.log)" and "All files (*)".
  for (qsizetype Part = 0; Part + 1 < Parts.size(); Part += 2) {
    QString Description = Parts[Part];
    // A description that shows its patterns already gets them from the pattern part.
    if (const qsizetype Open = Description.indexOf(QLatin1Char('(')); Open >= 0) {
      Description = Description.left(Open).trimmed();
    }
    QStringList Patterns = Parts[Part + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& Pattern : Patterns) {
      if (Pattern == QLatin1String("*.*")) Pattern = QStringLiteral("*");
    }
    Filters.append(QStringLiteral("%1 (%2)").arg(Description, Patterns.join(QLatin1Char(' '))));
  }
  return Filters;
}

}  // namespace corvane::console
