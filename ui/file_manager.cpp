#include "ui/file_manager.h"

#if KELVANE_HAVE_QT_DBUS
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#endif

namespace kelvane {

bool ShowInFileManager(const std::string& path) {
#if KELVANE_HAVE_QT_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // The URI of the path's bytes, so that a name that is not UTF-8 still names its entry.
    const QByteArray encoded =
        QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size()))
            .toPercentEncoding("/");
    const QString uri = QStringLiteral("file://") + QString::fromLatin1(encoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    // A file manager that is installed but not running is started by the bus.
    constexpr int kAnswerMs = 3000;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMs);
    return reply.type() == QDBusMessage::ReplyMessage;
#else
    static_cast<void>(path);
    return false;
#endif
}

}  // namespace kelvane
