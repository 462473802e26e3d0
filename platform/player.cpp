#include "platform/player.h"

#include <QUrl>

namespace vinylo::platform {
namespace {

WebMediaUrl Refused(const QString& why) {
    return {QString(), why};
}

}  // namespace

WebMediaUrl CheckWebMediaUrl(const QString& url) {
    // The engine picks its stream by the text before "://" and takes anything
    // without one for a path, so the text itself must start with the scheme.
    const bool webPrefix = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!webPrefix)
        return Refused(QStringLiteral("不是 http 或 https 地址"));
    for (const QChar c : url) {
        if (c.category() == QChar::Other_Control)
            return Refused(QStringLiteral("地址含有控制字符"));
    }
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return Refused(QStringLiteral("地址无法解析（%1）").arg(parsed.errorString()));
    if (parsed.host().isEmpty())
        return Refused(QStringLiteral("地址没有主机名"));
    return {parsed.toString(QUrl::FullyEncoded), QString()};
}

bool IsWebMediaUrl(const QString& url) {
    return CheckWebMediaUrl(url).refusal.isEmpty();
}

}  // namespace vinylo::platform
