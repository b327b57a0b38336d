/*
 * Turns typed text into a URL: strict parsing first, Qt's user-input guess when that gives no
 * usable address.
 */
#include "renderer/engine/qt_address.h"

#include <QString>

namespace engine {

QUrl FixedUpAddress(const std::string& text) {
    const QString address = QString::fromStdString(text);
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || address.startsWith('/'))
        url = QUrl::fromUserInput(address, QString(), QUrl::AssumeLocalFile);
    return url;
}

}  // namespace engine
