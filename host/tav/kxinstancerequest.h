#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What a start of an application asks of the process that already runs it:
// to come to the front, to open files, or to make a new blank document.
struct KxInstanceRequest
{
    enum class Kind { Activate, Open, NewDocument };

    Kind kind = Kind::Activate;
    // Absolute paths, for Open.
    QStringList files;
    // The display the start was made on (KxInstanceChannel::displayKey);
    // empty when the asker did not say (a desktop launcher on the bus).
    QString display;
    // The desktop's launch token: X11 startup notification, Wayland activation.
    QString startupId;
    QString activationToken;

    static KxInstanceRequest open(const QStringList& files);
    // The launch tokens a start was given in its environment, and this display.
    void takeLaunchEnvironment();

    // The local socket's form, one line of JSON.
    QByteArray toLine() const;
    static std::optional<KxInstanceRequest> fromLine(const QByteArray& line, QString* error);
    // The platform-data dictionary of org.freedesktop.Application.
    QVariantMap platformData() const;
    void setPlatformData(const QVariantMap& data);
};
