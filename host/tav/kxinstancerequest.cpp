/*
 * Builds a start request and carries it in two forms: a JSON line for the local socket and a
 * dictionary for the bus. toLine and fromLine are a pair, as are platformData and setPlatformData,
 * and both pairs share the key names below. The bus dictionary holds only display and tokens;
 * action and files travel there as the method called and its arguments.
 */
#include "kxinstancerequest.h"

#include "kxinstancechannel.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kStartupId = QStringLiteral("desktop-startup-id");
const QString kActivationToken = QStringLiteral("activation-token");
// Ours: which display the asker is on.
const QString kDisplay = QStringLiteral("x-dedoru6-display");

// These words are the ones fromLine accepts; change both together.
const char* kindWord(KxInstanceRequest::Kind kind)
{
    switch (kind) {
    case KxInstanceRequest::Kind::Open: return "open";
    case KxInstanceRequest::Kind::NewDocument: return "new-document";
    case KxInstanceRequest::Kind::Activate: break;
    }
    return "activate";
}
} // namespace

KxInstanceRequest KxInstanceRequest::open(const QStringList& files)
{
    KxInstanceRequest request;
    // Without files there is nothing to open, and fromLine refuses such an Open, so the request
    // only asks to come to the front.
    request.kind = files.isEmpty() ? Kind::Activate : Kind::Open;
    request.files = files;
    request.display = KxInstanceChannel::displayKey();
    return request;
}

// Leaves kind and files as they are. A second call finds the variables gone and would empty the
// tokens.
void KxInstanceRequest::takeLaunchEnvironment()
{
    display = KxInstanceChannel::displayKey();
    // Meant for this start only; a process the shell starts later must not reuse them.
    startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

QByteArray KxInstanceRequest::toLine() const
{
    QJsonObject object;
    object.insert(QStringLiteral("action"), QLatin1String(kindWord(kind)));
    object.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
    object.insert(kDisplay, display);
    // An absent key reads back as an empty string in fromLine, so leaving out empty tokens loses
    // nothing.
    if (!startupId.isEmpty())
        object.insert(kStartupId, startupId);
    if (!activationToken.isEmpty())
        object.insert(kActivationToken, activationToken);
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // and ends the message.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<KxInstanceRequest> KxInstanceRequest::fromLine(const QByteArray& line, QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<KxInstanceRequest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed(), &parse);
    if (!doc.isObject())
        return fail(QStringLiteral("not a request: %1").arg(parse.errorString()));
    const QJsonObject object = doc.object();
    KxInstanceRequest request;
    const QString action = object.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("open"))
        request.kind = Kind::Open;
    else if (action == QLatin1String("new-document"))
        request.kind = Kind::NewDocument;
    else if (action != QLatin1String("activate"))
        return fail(QStringLiteral("unknown action \"%1\"").arg(action));
    // A missing list counts as empty. An entry that is not a string reads as empty and, like a
    // relative path, refuses the whole request.
    for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray()) {
        const QString file = value.toString();
        // The asker made them absolute; a relative name would depend on our folder.
        if (file.isEmpty() || QDir::isRelativePath(file))
            return fail(QStringLiteral("not an absolute path: \"%1\"").arg(file));
        // "/a/../b" becomes "/b".
        request.files << QDir::cleanPath(file);
    }
    if (request.kind == Kind::Open && request.files.isEmpty())
        return fail(QStringLiteral("nothing to open"));
    request.display = object.value(kDisplay).toString();
    request.startupId = object.value(kStartupId).toString();
    request.activationToken = object.value(kActivationToken).toString();
    return request;
}

QVariantMap KxInstanceRequest::platformData() const
{
    QVariantMap data;
    data.insert(kDisplay, display);
    if (!startupId.isEmpty())
        data.insert(kStartupId, startupId);
    if (!activationToken.isEmpty())
        data.insert(kActivationToken, activationToken);
    return data;
}

// Keys that are absent set their field to empty instead of keeping the old value; kind and files
// are not touched.
void KxInstanceRequest::setPlatformData(const QVariantMap& data)
{
    display = data.value(kDisplay).toString();
    startupId = data.value(kStartupId).toString();
    activationToken = data.value(kActivationToken).toString();
}
