/*
 * Renders a found file as readable text: its path, its top-level destination and its signature in
 * the signature's own form.
 */
#include "features/backup/found_file.h"

#include "core/text_form.h"

namespace corvane::app {

QString FoundFile::toString() const {
  return TextForm(QStringLiteral("FoundFile"))
      .field("absolutePath", absolutePath)
      .field("destination", destination)
      .field("signature", signature)
      .text();
}

}  // namespace corvane::app
