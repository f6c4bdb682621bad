/*
 * Exceptions the disk layer throws; each subclass passes its own type name so what() starts with
 * it, and the format and unmount failures also carry the disk they were about. UnimplementedError
 * stands apart as a std::logic_error.
 */
#pragma once
// Failures of the disk layer. what() and toString() give the text form "{Type}: {message}".
#include <QString>

#include <stdexcept>

#include "features/disks/disk_info.h"

namespace corvane::app {

class DiskLayerException : public std::runtime_error {
 public:
  const QString& message() const { return message_; }
  QString toString() const { return QString::fromUtf8(what()); }

 protected:
  // Protected, so only the named subclasses below can be built; message is kept without the type
  // prefix.
  DiskLayerException(const char* typeName, QString message);

 private:
  QString message_;
};

// Thrown by invert for a failed erase or restore, carrying the disk it ran on.
class DiskFormatException : public DiskLayerException {
 public:
  DiskFormatException(DiskInfo disk, QString message)
      : DiskLayerException("DiskFormatException", std::move(message)), disk_(std::move(disk)) {}
  const DiskInfo& disk() const { return disk_; }

 private:
  DiskInfo disk_;
};

class ServiceException : public DiskLayerException {
 public:
  explicit ServiceException(QString message) : DiskLayerException("ServiceException", std::move(message)) {}
};

class UnmountException : public DiskLayerException {
 public:
  UnmountException(DiskInfo disk, QString message)
      : DiskLayerException("UnmountException", std::move(message)), disk_(std::move(disk)) {}
  const DiskInfo& disk() const { return disk_; }

 private:
  DiskInfo disk_;
};

class MountException : public DiskLayerException {
 public:
  explicit MountException(QString message) : DiskLayerException("MountException", std::move(message)) {}
};

class EjectException : public DiskLayerException {
 public:
  explicit EjectException(QString message) : DiskLayerException("EjectException", std::move(message)) {}
};

// An operation the registered backend does not offer (the default backend offers none).
class UnimplementedError : public std::logic_error {
 public:
  // Not a DiskLayerException, so a handler for that base does not catch it; "reload()" gives
  // "UnimplementedError: reload() has not been implemented."
  explicit UnimplementedError(const QString& operation)
      : std::logic_error("UnimplementedError: " + operation.toStdString() + " has not been implemented.") {}
};

}  // namespace corvane::app
