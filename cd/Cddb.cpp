/*
 * Runs the network side of the disc lookup in TCddb. This covers HTTP queries, reads, site lists
 * and submissions through one QNetworkAccessManager, line commands over a CDDBP socket, and mail
 * submissions over an SMTP socket driven one reply at a time. An HTTP request starts in StartGet
 * or http_submit, which set the request state, keep the reply in reply_ and start one timer. Every
 * end, whether finished, aborted, late or too large, passes through HttpOnRequestDone, which sorts
 * it into a TRequestEnd and hands the body to HandleReply or the reason to FailRequest. Only one
 * HTTP reply runs at a time. Socket lines go one by one to HandleLine.
 */
#include "cd/Cddb.h"

#include "audioinfo/TextCodec.h"
#include "platform/MessageBox.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>
#include <QWidget>

#include <charconv>

namespace {

// Why a request was ended from here.
constexpr const char* kTimedOut = "timed out";
// HttpOnRequestDone tells these reasons apart by their text, so they must differ from each other
// and from "aborted", which http_Abort passes.
constexpr const char* kReplyTooLarge = "reply too large";

// The proxy the system's settings name for a request (on Linux: http_proxy, no_proxy), if any.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// 1..65535 in decimal; 0 for an empty text, -1 for anything else.
int PortNumber(std::string_view text) {
    // Examples: "8880" gives 8880. "0" and "70000" give -1 by range, "80x" gives -1 because
    // parsing stops before the end, and "" gives 0, which callers take as "use the default port".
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
    // Examples: "[::1]:8080" gives host ::1 and port 8080. "cddb.example:80" gives that host and
    // port 80. An address with more than one colon and no brackets stays whole as the host and
    // uses the given port. "[::1]x" fails.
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
    // An empty host, as from ":80" or "[]", or an invalid port makes the split fail.
    return !host.isEmpty() && number >= 0;
}

} // namespace

TCddb::TCddb(QObject* owner)
    : QObject(owner), http_(new QNetworkAccessManager(this)), socket_(new QTcpSocket(this)),
      smtp_(new QTcpSocket(this)) {
    connect(socket_, &QTcpSocket::connected, this, [this] { RequestState = kConnected; });
    connect(socket_, &QTcpSocket::readyRead, this, &TCddb::SocketReadyRead);
    // The closed message is reported only when a session was running, so a close after the state
    // was reset says nothing.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (RequestState != kNoSession)
            Report(CMConnectionClosed);
        RequestState = kNoSession;
    });
    connect(smtp_, &QTcpSocket::readyRead, this, &TCddb::SmtpReadyRead);
    // Errors count only while a mail is being sent. Step 0 means the connection itself failed.
    connect(smtp_, &QTcpSocket::errorOccurred, this, [this] {
        if (RequestState == kMailRunning)
            SmtpFail(smtpStep_ == 0 ? "Connect" : "Mail", smtp_->errorString().toStdString());
    });
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { Abort(QLatin1String(kTimedOut)); });
    // The default handler shows the error in a message box over the parent, if the parent is a
    // widget.
    OnLocalLogError = [this](const std::string& title, const std::string& text) {
        ShowMessageBox(qobject_cast<QWidget*>(parent()), QString::fromStdString(text),
                       QString::fromStdString(title), MsgIcon::Error);
    };
}

TCddb::~TCddb() {
    // The handlers may belong to a window that is going away: a request ended now tells no one.
    if (reply_) {
        // Disconnecting first keeps the finished signal that abort emits from reaching
        // HttpOnRequestDone on an object being destroyed.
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

// Returns -1 for empty parameters, an invalid server or a running request, and 0 once the GET is
// sent. The request line is reported and logged before the running check, so a refused request
// still shows in the exchange log.
int TCddb::StartGet(const std::string& parameters, std::string_view startText, std::int32_t state) {
    if (parameters.empty())
        return -1;
    QUrl url = ServerUrl(QString::fromStdString(ServerAdditionalAddr));
    if (url.isEmpty())
        return -1;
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

    QNetworkRequest request = ServerRequest(url);
    request.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    request.setMaximumRedirectsAllowed(5);
    // An empty proxy address means the system proxy for each request. Otherwise a fixed HTTP proxy
    // is used, on port 80 when ProxyPort is empty or not valid.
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
    AwaitReply(http_->get(request));
    return 0;
}

// Host and port go into the URL as its parts, checked by QUrl, never pasted into the text.
QUrl TCddb::ServerUrl(const QString& path) {
    QString host;
    int port = 0;
    QUrl url;
    url.setScheme("http");
    // When the split fails, host stays empty, the check below reports CMInvalidServer, and the
    // empty URL tells callers to stop.
    if (SplitServer(ServerAddr, ServerPort, host, port)) {
        // In strict mode a host with characters not allowed in a host name is rejected, which
        // leaves url.host() empty.
        url.setHost(host, QUrl::StrictMode);
        if (port > 0)
            url.setPort(port);
        url.setPath(path);
    }
    if (host.isEmpty() || url.host().isEmpty() || !url.isValid()) {
        Report(CMInvalidServer);
        return {};
    }
    return url;
}

QNetworkRequest TCddb::ServerRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Mozilla/4.0 (compatible; ICS)");
    return request;
}

// The reply ends in HttpOnRequestDone: when it is complete, too large, or late.
void TCddb::AwaitReply(QNetworkReply* reply) {
    reply_ = reply;
    connect(reply_, &QNetworkReply::finished, this, &TCddb::HttpOnRequestDone);
    // A reply is ended as soon as either the bytes received or the announced total pass the cap. A
    // total of -1, meaning unknown, never passes it.
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        const auto cap = static_cast<qint64>(kMaxReplyBytes);
        if (received > cap || total > cap)
            Abort(QLatin1String(kReplyTooLarge));
    });
    // One single-shot timer serves every request. It is restarted here and stopped in
    // HttpOnRequestDone.
    timeout_.start(TimeoutMs);
}

void TCddb::Abort(const QString& reason) {
    if (!reply_)
        return;
    abortReason_ = reason;
    // The reason is stored before the abort, so HttpOnRequestDone can sort the end by it.
    reply_->abort(); // ends in HttpOnRequestDone
}

namespace {

// The kind of a failure the network layer reports.
TRequestEnd EndOfNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return TRequestEnd::NoConnection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TRequestEnd::TimedOut;
    default:
        return TRequestEnd::Failed;
    }
}

} // namespace

void TCddb::HttpOnRequestDone() {
    timeout_.stop();
    // reply_ is cleared before any handler runs, so a handler may start the next request. A call
    // with no reply left returns at once.
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    if (reply == nullptr)
        return;
    // The reply is deleted later, not now, because this runs inside its own finished signal.
    reply->deleteLater();
    QString failure = abortReason_;
    abortReason_.clear();
    // Example: "timed out" gives TimedOut. "aborted" from http_Abort, or any other reason, gives
    // Failed.
    TRequestEnd end = failure == QLatin1String(kTimedOut)        ? TRequestEnd::TimedOut
                      : failure == QLatin1String(kReplyTooLarge) ? TRequestEnd::TooLarge
                                                                 : TRequestEnd::Failed;
    QByteArray body;
    if (failure.isEmpty()) {
        // An error page is no reply of the server's program, whatever its body says.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The HTTP status is checked before reply->error(), which Qt also sets for such statuses,
        // so they are sorted by code. 404 gives "404 Not Found" as NotCddbReply, and 503 gives
        // ServerError.
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            failure = QString::number(status.toInt()) + " " +
                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            end = status.toInt() >= 500 ? TRequestEnd::ServerError : TRequestEnd::NotCddbReply;
        } else if (reply->error() != QNetworkReply::NoError) {
            failure = reply->errorString();
            end = EndOfNetworkError(reply->error());
        } else {
            // Reading one byte past the cap finds a body over the limit that the progress check
            // did not catch.
            body = reply->read(static_cast<qint64>(kMaxReplyBytes) + 1);
            if (static_cast<std::size_t>(body.size()) > kMaxReplyBytes) {
                failure = QLatin1String(kReplyTooLarge);
                end = TRequestEnd::TooLarge;
            }
        }
    }
    if (!failure.isEmpty()) {
        FailRequest(failure.toStdString(), end);
        return;
    }
    HandleReply(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

void TCddb::Connect() {
    // Nothing happens for any server type other than CDDBP.
    if (ServerType != CDDBP)
        return;
    QString host;
    int port = 0;
    if (!SplitServer(ServerAddr, ServerPort, host, port)) {
        Report(CMInvalidServer);
        return;
    }
    socket_->abort();
    // A port of 0, meaning none was given, connects to 8880.
    socket_->connectToHost(host, static_cast<quint16>(port > 0 ? port : 8880));
}

void TCddb::Disconnect() {
    Report(CMClosingConnection);
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->disconnectFromHost();
    Report(CMConnectionClosed);
}

int TCddb::SendLine(const std::string& line) {
    // A command is one line: a value holding a line break would add a command of its own.
    const std::string text = HeaderValue(line) + "\r\n";
    // An unconnected socket counts as a failed send, as does a write that returns -1. Otherwise
    // the result is the number of bytes written.
    const qint64 sent = socket_->state() == QAbstractSocket::UnconnectedState
                            ? -1
                            : socket_->write(text.data(), static_cast<qint64>(text.size()));
    if (sent < 0) {
        Report(CMSocketSendFail);
        return -1;
    }
    Exchange(text);
    return static_cast<int>(sent);
}

int TCddb::SendHello() {
    // Connect only starts the connection, and the hello line is written right after it, while the
    // socket may still be connecting.
    if (!HasSession())
        Connect();
    const int sent = SendLine("cddb hello " + UserHostFromEmail(EmailUser) + " " + ClientName +
                              " " + ClientVersion);
    if (sent >= 0) {
        RequestState = kHelloSent;
        Report(CMSendingHello);
    }
    return sent;
}

// Reports why a line command cannot be sent now.
bool TCddb::SessionReady(bool needLogin) {
    if (!HasSession()) {
        Report(CMNotConnected);
        return false;
    }
    if (needLogin && !LoggedIn) {
        Report(CMNotLoggedIn);
        return false;
    }
    return true;
}

int TCddb::GetSites() {
    if (!HasSession())
        Connect();
    const int sent = SendLine("sites");
    // Unlike the other commands, a failed send here still sets a state, kSitesFailed.
    BeginRequest(sent >= 0 ? kSitesSent : kSitesFailed);
    if (sent >= 0)
        Report(CMGettingSites);
    return sent;
}

int TCddb::Proto() {
    if (!SessionReady(false))
        return -1;
    const int sent = SendLine("proto 5");
    if (sent >= 0) {
        RequestState = kProtoSent;
        Report(CMSettingProto);
    }
    return sent;
}

int TCddb::Query() {
    if (!SessionReady(true))
        return -1;
    const int sent = SendLine(FormQueryCommand(CDInfo.TOC));
    if (sent >= 0) {
        BeginRequest(kQuerySent);
        Report(CMQueryingCD);
    }
    return sent;
}

int TCddb::Read() {
    if (!SessionReady(true))
        return -1;
    const std::string target = ReadTarget();
    if (target.empty())
        return -1;
    const int sent = SendLine("cddb read " + target);
    if (sent >= 0) {
        BeginRequest(kReadSent);
        Report(CMReadingInfo);
    }
    return sent;
}

int TCddb::Quit() {
    if (!SessionReady(false))
        return -1;
    const int sent = SendLine("quit");
    if (sent >= 0) {
        // Both messages are reported as soon as the quit line is sent. The disconnected handler
        // later resets the state when the server closes.
        RequestState = kQuitSent;
        Report(CMQuitting);
        Report(CMClosingConnection);
    }
    return sent;
}

void TCddb::SocketReadyRead() {
    while (socket_->canReadLine()) {
        // Each read takes at most kMaxReplyLine + 2 bytes, room for CR LF. A longer line comes
        // back in pieces. Each line is converted from Latin-1 to UTF-8 before it is handled.
        const QByteArray line = socket_->readLine(static_cast<qint64>(kMaxReplyLine) + 2);
        HandleLine(Latin1ToUtf8(
            std::string_view(line.constData(), static_cast<std::size_t>(line.size()))));
    }
    // A line longer than any reply: the peer is not a CDDB server.
    if (socket_->bytesAvailable() > static_cast<qint64>(kMaxReplyLine))
        socket_->abort();
}

int TCddb::http_sites() {
    if (ServerType != HTTP) {
        Report(CMServerNotHTTP);
        return -1;
    }
    // Sites over HTTP builds its own parameters with the hello and protocol level 5.
    return StartGet("cmd=sites&hello=" + Hello() + "&proto=5", CMGettingSites, kSitesSent);
}

int TCddb::http_submit() {
    if (ServerType != HTTP) {
        Report(CMServerNotHTTP);
        return -1;
    }
    const QUrl url = ServerUrl(QStringLiteral("/~cddb/submit.cgi"));
    if (url.isEmpty())
        return -1;
    Report(SubmissionType == TEST ? CMTestSubmitting : CMSubmitting);
    Exchange(url.toString(QUrl::FullyEncoded).toStdString() + "\r\n");
    if (reply_) {
        RequestState = kRequestFailed;
        Report(std::string(CMHttpCliPostFail) + "another request is running\"");
        return -1;
    }
    QNetworkRequest request = ServerRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    for (const auto& [name, value] : SubmissionHeaders())
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Submissions always go without a proxy. StartGet sets its proxy again on each call.
    http_->setProxy(QNetworkProxy::NoProxy);
    BeginRequest(kSubmissionSent);
    AwaitReply(http_->post(request, QByteArray::fromStdString(SubmissionBody())));
    return 0;
}

int TCddb::smtp_submit() {
    // The recipient is taken once, when the submission starts, and used for both RCPT TO and the
    // To header.
    smtpRecipient_ = MailRecipient();
    Report(SubmissionType == TEST ? CMTestSubmitting : CMSubmitting);
    QString host;
    int port = 0;
    // A port given as "smtp" is taken as 25.
    if (!SplitServer(MailServerAddress, MailServerPort == "smtp" ? "25" : MailServerPort, host,
                     port)) {
        RequestState = kMailFailed;
        Report(std::string(CMInvalidServer));
        return -1;
    }
    RequestState = kMailRunning;
    smtpStep_ = 0;
    smtp_->abort();
    smtp_->connectToHost(host, static_cast<quint16>(port > 0 ? port : 25));
    return 0;
}

void TCddb::SmtpFail(const char* step, const std::string& error) {
    RequestState = kMailFailed;
    std::string text(CMSmtpCliFail);
    // CMSmtpCliFail must hold two "%s". The first takes the step's name and the second the error.
    text.replace(text.find("%s"), 2, step);
    text.replace(text.find("%s"), 2, error);
    Report(text);
    smtp_->abort();
}

void TCddb::SmtpReadyRead() {
    while (RequestState == kMailRunning && smtp_->canReadLine()) {
        // trimmed drops the CR LF, so the code and the '-' sit at the same place in every line.
        const std::string line = smtp_->readLine(4096).trimmed().toStdString();
        Exchange(line);
        // In a reply of several lines such as "250-first" then "250 last", only the last line is
        // checked against the step.
        if (line.size() > 3 && line[3] == '-')
            continue; // more lines of the same reply follow
        const auto send = [this](const std::string& text) {
            Exchange(text);
            smtp_->write(text.data(), static_cast<qint64>(text.size()));
        };
        const std::string sender = HeaderValue(EmailUser);
        // Each step: the reply it waits for, its name for errors, what it sends next.
        static constexpr const char* kSteps[] = {"Connect", "Helo", "Mail", "Mail",
                                                 "Mail",    "Mail", "Quit"};
        static constexpr const char* kCodes[] = {"220", "250", "250", "250", "354", "250", "221"};
        // Any other code ends the mail, naming the step and the server's line.
        if (!line.starts_with(kCodes[smtpStep_])) {
            SmtpFail(kSteps[smtpStep_], line);
            return;
        }
        // The switch acts on the step just checked, and smtpStep_ already points to the next one.
        switch (smtpStep_++) {
        case 0:
            send("HELO localhost\r\n");
            break;
        case 1:
            send("MAIL FROM:<" + sender + ">\r\n");
            break;
        case 2:
            send("RCPT TO:<" + smtpRecipient_ + ">\r\n");
            break;
        case 3:
            send("DATA\r\n");
            break;
        case 4: {
            std::string message = "From: " + sender + " <" + sender + ">\r\n" +
                                  "X-Cddbd-Note: " + HeaderValue(GetNoteToUser()) + "\r\n" +
                                  "To: " + smtpRecipient_ + "\r\n" + "Subject: " + MailSubject() +
                                  "\r\n" + "MIME-Version: 1.0\r\n" +
                                  "Content-Type: text/plain; charset=iso-8859-1\r\n\r\n";
            // A body line that starts with "." gets one more dot, so the server does not take it
            // for the ending line, which is the lone ".".
            for (const std::string& bodyLine : SplitStreamLines(MailBody()))
                message += (bodyLine.starts_with(".") ? "." : "") + Utf8ToLatin1(bodyLine) + "\r\n";
            send(message + ".\r\n");
            break;
        }
        case 5:
            send("QUIT\r\n");
            break;
        default:
            // After the 221 the state leaves kMailRunning, so the loop stops and smtpStep_ goes no
            // further.
            Report(CMSubmissionSent);
            RequestState = kSubmissionAccepted;
            smtp_->disconnectFromHost();
            break;
        }
    }
}
