/*
 * Joins type name and message into what(), keeping the bare message for message().
 */
#include "features/disks/disk_exceptions.h"

namespace corvane::app {

DiskLayerException::DiskLayerException(const char* typeName, QString message)
    : std::runtime_error(std::string(typeName) + ": " + message.toStdString()), message_(std::move(message)) {}

}  // namespace corvane::app
