#pragma once

// The freedb client: the disc in the active drive looked up on a CDDB server over HTTP. Requests
// return at once; replies arrive through the event loop and are told through OnStatusMessage,
// OnDataExchange and OnMatch, the entry read ending in CDInfo (see CddbCore.h).

#include "cd/CddbCore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QTcpSocket;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

class TCddb : public QObject, public TCddbCore {
    Q_OBJECT
public:
    explicit TCddb(QObject* owner = nullptr);
    ~TCddb() override;

    // An HTTP proxy for the requests; without an address, the system's proxy settings hold.
    std::string ProxyAddress;
    std::string ProxyPort;
    std::string ProxyUsername;
    std::string ProxyPassword;
    // A request that has not ended after this long fails.
    int TimeoutMs = 10000;

    // 0 when the request was sent, -1 when not (the reason went to OnStatusMessage). ServerAddr
    // may carry its own ":port", which then stands for ServerPort.
    int http_query();
    int http_read();
    // Ends the running request; it fails.
    void http_Abort();
    bool IsBusy() const { return !reply_.isNull(); }

    // The line session (ServerType CDDBP) at ServerAddr:ServerPort. Commands return the bytes
    // sent, or -1 when not sent (the reason went to OnStatusMessage); replies move RequestState.
    void Connect();
    void Disconnect();
    int SendHello();
    int GetSites();
    int Proto();
    int Query();
    int Read();
    int Quit();
    // The site list over HTTP (into Servers) and the submission of EntryLines by HTTP POST to
    // the server's submit.cgi or by mail through MailServerAddress: 0 when started, else -1.
    int http_sites();
    int http_submit();
    int smtp_submit();

private:
    int SendLine(const std::string& line);
    bool HasSession() const { return RequestState >= 0; }
    bool SessionReady(bool needLogin);
    void SocketReadyRead();
    void SmtpReadyRead();
    void SmtpFail(const char* step, const std::string& error);
    int StartGet(const std::string& parameters, std::string_view startText, std::int32_t state);
    QUrl ServerUrl(const QString& path);
    static QNetworkRequest ServerRequest(const QUrl& url);
    void AwaitReply(QNetworkReply* reply);
    void HttpOnRequestDone();
    void Abort(const QString& reason);

    QNetworkAccessManager* http_;
    QPointer<QNetworkReply> reply_;
    QTimer timeout_;
    QTcpSocket* socket_;
    QTcpSocket* smtp_;
    int smtpStep_ = 0;
    std::string smtpRecipient_;
    QString abortReason_;
};
