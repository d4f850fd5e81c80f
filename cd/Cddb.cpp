#include "cd/Cddb.h"

#include "audioinfo/TextCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <charconv>

namespace {

// The proxy the system's settings name for a request (on Linux: http_proxy, no_proxy), if any.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// 1..65535 in decimal; 0 for an empty text, -1 for anything else.
int PortNumber(std::string_view text) {
    if (text.empty())
        return 0;
    int port = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, port);
    return ec == std::errc() && ptr == end && text.front() != '-' && port >= 1 && port <= 65535
               ? port
               : -1;
}

// Host and port of "host", "host:port", "[v6 address]" or "[v6 address]:port"; a port in the
// address stands for `port`. False when the address or a port is not valid.
bool SplitServer(std::string_view address, std::string_view port, QString& host, int& number) {
    address = Trim(address);
    std::string_view name = address;
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos)
            return false;
        name = address.substr(1, close - 1);
        const std::string_view rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = address.find(':');
               colon != std::string_view::npos &&
               address.find(':', colon + 1) == std::string_view::npos) {
        name = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    host = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    number = PortNumber(Trim(port));
    return !host.isEmpty() && number >= 0;
}

} // namespace

TCddb::TCddb(QObject* owner) : QObject(owner), http_(new QNetworkAccessManager(this)) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { Abort("timed out"); });
}

TCddb::~TCddb() {
    // The handlers may belong to a window that is going away: a request ended now tells no one.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

int TCddb::http_query() {
    return StartGet(QueryParameters(), CMQueryingCD, kQuerySent);
}

int TCddb::http_read() {
    return StartGet(ReadParameters(), CMReadingInfo, kReadSent);
}

void TCddb::http_Abort() {
    Abort("aborted");
}

int TCddb::StartGet(const std::string& parameters, std::string_view startText, std::int32_t state) {
    if (parameters.empty())
        return -1;
    // Host and port go into the URL as its parts, checked by QUrl, never pasted into the text.
    QString host;
    int port = 0;
    QUrl url;
    url.setScheme("http");
    if (SplitServer(ServerAddr, ServerPort, host, port)) {
        url.setHost(host, QUrl::StrictMode);
        if (port > 0)
            url.setPort(port);
        url.setPath(QString::fromStdString(ServerAdditionalAddr));
    }
    if (host.isEmpty() || url.host().isEmpty() || !url.isValid()) {
        Report(CMInvalidServer);
        return -1;
    }
    url.setQuery(QString::fromStdString(parameters));
    const std::string text = "http://" + url.authority(QUrl::FullyEncoded).toStdString() +
                             url.path(QUrl::FullyEncoded).toStdString() + "?" + parameters;
    Report(startText);
    Exchange(text + "\r\n");
    if (reply_) {
        // The running request keeps its state: its reply is still wanted.
        Report(std::string(CMHttpCliGetFail) + "another request is running\"");
        return -1;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Mozilla/4.0 (compatible; ICS)");
    request.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    request.setMaximumRedirectsAllowed(5);
    if (ProxyAddress.empty()) {
        http_->setProxyFactory(new SystemProxyFactory);
    } else {
        const int proxyPort = PortNumber(Trim(ProxyPort));
        http_->setProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QString::fromStdString(ProxyAddress),
            static_cast<quint16>(proxyPort > 0 ? proxyPort : 80),
            QString::fromStdString(ProxyUsername), QString::fromStdString(ProxyPassword)));
    }

    BeginRequest(state);
    reply_ = http_->get(request);
    connect(reply_, &QNetworkReply::finished, this, &TCddb::HttpOnRequestDone);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        const auto cap = static_cast<qint64>(kMaxReplyBytes);
        if (received > cap || total > cap)
            Abort("reply too large");
    });
    timeout_.start(TimeoutMs);
    return 0;
}

void TCddb::Abort(const QString& reason) {
    if (!reply_)
        return;
    abortReason_ = reason;
    reply_->abort(); // ends in HttpOnRequestDone
}

void TCddb::HttpOnRequestDone() {
    timeout_.stop();
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    if (reply == nullptr)
        return;
    reply->deleteLater();
    QString failure = abortReason_;
    abortReason_.clear();
    QByteArray body;
    if (failure.isEmpty()) {
        // An error page is no reply of the server's program, whatever its body says.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            failure = QString::number(status.toInt()) + " " +
                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        } else if (reply->error() != QNetworkReply::NoError) {
            failure = reply->errorString();
        } else {
            body = reply->read(static_cast<qint64>(kMaxReplyBytes) + 1);
            if (static_cast<std::size_t>(body.size()) > kMaxReplyBytes)
                failure = "reply too large";
        }
    }
    if (!failure.isEmpty()) {
        FailRequest(failure.toStdString());
        return;
    }
    HandleReply(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}
