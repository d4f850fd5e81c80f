#pragma once

// A CDDB server of the test's own on 127.0.0.1 that answers each request as the test says,
// also in the ways a broken or hostile server would.

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

struct Response {
    // Answer: the body with its length. Silent: no answer at all. CutShort: a length the body
    // does not reach. Streamed: the body without a length. Endless: data until the client
    // hangs up. Drip: one byte at a time, slowly, never ending.
    enum Mode { Answer, Silent, CutShort, Streamed, Endless, Drip };
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body = {};
    Mode mode = Answer;
    QByteArray contentType = "text/plain";
    QByteArray extraHeaders = {}; // each ending in CR LF
};
Q_DECLARE_METATYPE(Response)

inline Response Text(const QByteArray& body) {
    return Response{200, "OK", body};
}

inline Response Silent() {
    Response response;
    response.mode = Response::Silent;
    return response;
}

// A CDDB server on 127.0.0.1: records each request (path and percent-decoded parameters) and
// answers it as `respond` says.
class FakeCddbServer : public QObject {
public:
    struct Request {
        QByteArray target; // as the request line had it
        QString path;
        QMap<QString, QString> parameters;
        QByteArray headers;
    };

    FakeCddbServer() {
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }

    std::function<Response(const Request&)> respond = [](const Request&) {
        return Text("500 Command syntax error\r\n");
    };
    QList<Request> requests;

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        request.headers = buffer.left(end);
        request.target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        QByteArray target = request.target;
        if (target.startsWith("http://")) // through a proxy: the whole URL
            target = target.mid(target.indexOf('/', 7));
        const qsizetype question = target.indexOf('?');
        request.path = QString::fromUtf8(target.left(question));
        for (const QByteArray& pair : target.mid(question + 1).split('&')) {
            const auto decode = [](QByteArray text) {
                return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
            };
            const qsizetype equals = pair.indexOf('=');
            request.parameters[decode(pair.left(equals))] =
                equals < 0 ? QString() : decode(pair.mid(equals + 1));
        }
        buffer.clear();
        requests << request;
        const Response response = respond(request);
        if (response.mode == Response::Silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                          response.reason + "\r\nContent-Type: " + response.contentType +
                          "\r\nConnection: close\r\n" + response.extraHeaders;
        if (response.mode == Response::CutShort)
            head += "Content-Length: " + QByteArray::number(response.body.size() + 1000) + "\r\n";
        else if (response.mode == Response::Answer)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        socket->write(head + "\r\n" + response.body);
        if (response.mode == Response::Endless || response.mode == Response::Drip)
            KeepSending(socket, response.mode == Response::Drip);
        else
            socket->disconnectFromHost();
    }

    // Sends on until the client hangs up (bounded, so that a test never runs away).
    void KeepSending(QTcpSocket* socket, bool drip) {
        auto* timer = new QTimer(socket);
        timer->setInterval(drip ? 50 : 0);
        QPointer<QTcpSocket> guard(socket);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [guard, timer, drip, sent] {
            constexpr qint64 kLimit = qint64(200) << 20;
            if (!guard || guard->state() != QAbstractSocket::ConnectedState || *sent > kLimit) {
                timer->stop();
                return;
            }
            if (!drip && guard->bytesToWrite() > (1 << 20))
                return;
            const QByteArray chunk = drip ? QByteArray("x") : QByteArray(64 * 1024, 'x');
            *sent += guard->write(chunk);
        });
        timer->start();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};
