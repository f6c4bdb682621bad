/*
 * Renders a signature as readable text, naming the type and its name and size fields.
 */
#include "features/backup/file_signature.h"

#include "core/text_form.h"

namespace corvane::app {

QString FileSignature::toString() const {
  return TextForm(QStringLiteral("FileSignature")).field("name", name).field("size", size).text();
}

}  // namespace corvane::app
